// The counted wrappers behind the XML node interfaces, and the access through
// which the wrapper layer and the settings store reach the document node behind
// an IXMLNode. A wrapper notices when its node has been destroyed and raises
// EXMLNodeFreed instead of touching freed memory.
#pragma once
#include "Common/xml/xXML.h"
#include "Common/xml/xXMLIntf.h"
#include "platform/QsException.h"
#include <memory>

// A wrapper used after the document destroyed its node.
class EXMLNodeFreed : public Exception {
public:
  EXMLNodeFreed();
};

// An IXMLNode that does not come from this layer, where the layer needs the
// node behind it.
class EXMLInvalidCast : public Exception {
public:
  EXMLInvalidCast();
};

// A non-owning reference to a document node that knows whether the node still
// exists.
class TxmlNodeRef {
public:
  TxmlNodeRef() = default;
  explicit TxmlNodeRef(TxmlNode *Node);
  // The node; nullptr for an empty reference; raises EXMLNodeFreed when the
  // node was destroyed.
  TxmlNode *Get() const;
  // The node, or nullptr when empty or destroyed.
  TxmlNode *GetIfAlive() const { return Alive() ? FNode : nullptr; }
  bool Alive() const { return FNode && FAlive && *FAlive; }
  bool IsEmpty() const { return FNode == nullptr; }

private:
  TxmlNode *FNode = nullptr;
  std::shared_ptr<const bool> FAlive;
};

class IXMLNodeAccess {
public:
  virtual ~IXMLNodeAccess() = default;
  virtual TxmlNode *Get_TXMLNode() = 0;
  // From now on this wrapper shows the node behind Value.
  virtual void Set_TXMLNode(const IXMLNodePtr &Value) = 0;
};

// The node behind Node; nullptr for nullptr. Raises EXMLInvalidCast for a
// foreign IXMLNode.
TxmlNode *UnwrapXMLNode(const IXMLNodePtr &Node);

class TXMLNodeWrap : public IXMLNode, public IXMLNodeAccess {
public:
  explicit TXMLNodeWrap(TxmlNode *Node);
  // A new wrapper of Node, or nullptr for nullptr.
  static IXMLNodePtr Create(TxmlNode *Node);
  IXMLNodePtr GetNodeByName(const QString &Name) {
    return FindNode(Name, false);
  }

  TxmlNode *Get_TXMLNode() override;
  void Set_TXMLNode(const IXMLNodePtr &Value) override;

  QString GetPath() override;
  IXMLNodePtr GetNode(int Index) override;
  QString GetName() override;
  void SetName(const QString &Value) override;
  QString GetValues(const QString &Name) override;
  void SetValues(const QString &Name, const QString &Value) override;
  bool GetValueBool(const QString &Name) override;
  void SetValueBool(const QString &Name, bool Value) override;
  qint32 GetValueInt(const QString &Name) override;
  void SetValueInt(const QString &Name, qint32 Value) override;
  QString GetValue() override;
  void SetValue(const QString &Value) override;
  IAttributeListPtr GetAttr() override;
  IXMLNodePtr GetParent() override;
  void SetParent(const IXMLNodePtr &Value) override;
  TXMLDateTime GetValueDate(const QString &Name) override;
  void SetValueDate(const QString &Name, TXMLDateTime Value) override;
  bool ValueExists(const QString &Attr) override;
  int Count() override;
  void Clear() override;
  IXMLNodePtr Insert(int Index) override;
  void Delete(int Index) override;
  void Delete(const QString &Name) override;
  void Remove() override;
  void Swap(const IXMLNodePtr &Node) override;
  IXMLNodePtr FindNode(const QString &NodeName, bool bCreate) override;
  IXMLNodePtr FindNodeByAttr(const QString &NodeName, const QString &Attr,
                             const QString &Value, bool bCreate) override;
  IXMLNodePtr FindNodeByAttrRecursive(const QString &NodeName,
                                      const QString &Attr,
                                      const QString &Value) override;
  quint64 GetEnumValue(const QString &Name, const QString &EnumNames,
                       quint64 Default) override;
  void SetEnumValue(const QString &Name, const QString &EnumNames,
                    quint64 Value) override;
  quint32 GetOrdValue(const QString &Name, const QString &EnumNames,
                      quint32 Default) override;
  void SetOrdValue(const QString &Name, const QString &EnumNames,
                   quint32 Value) override;
  IXMLNodePtr Add() override;
  IXMLNodePtr Add(const QString &Name) override;
  void CopyNode(const IXMLNodePtr &Node, bool AddNode) override;
  void AddFile(const QString &FileName, const QString &AttrName) override;
  void SaveToFile(const QString &FileName) override;
  void LoadFromFile(const QString &FileName) override;
  bool IsName(const QString &Name) override;
  INodeListPtr List(const QString &Name) override;
  void Assign(const IXMLNodePtr &Node) override;
  void Sort(const QString &AttrName, bool Desc) override;

private:
  TxmlNode *Node() const;

  TxmlNodeRef FNode;
  IAttributeListPtr FAttr;
};

class TAttributeList : public IAttributeList {
public:
  explicit TAttributeList(TxmlNode *Node);
  void SetText(const QString &Value) override;
  QString GetText() override;
  QString GetValue(const QString &Name) override;
  void SetValue(const QString &Name, const QString &Value) override;
  QString GetItem(int Index) override;
  QString GetName(int Index) override;
  int Count() override;
  void Clear() override;

private:
  TxmlNodeRef FNode;
};

// The children of one node that bear one name. Count and GetNode follow the
// live children.
class TNodeListWrap : public INodeList {
public:
  TNodeListWrap(TxmlNode *Root, const QString &Name);
  IXMLNodeEnumeratorPtr GetEnumerator() override;
  IXMLNodePtr GetNode(int Index) override;
  int Count() override;

  class TEnumerator : public IXMLNodeEnumerator {
  public:
    TEnumerator(const TxmlNodeRef &Root, const QByteArray &Name);
    void *GetCurrentUntyped() override;
    bool MoveNext() override;
    void Reset() override { FCurrentIndex = -1; }
    IXMLNodePtr GetCurrent() override;

  private:
    TxmlNodeRef FRoot;
    int FCurrentIndex = -1;
    QByteArray FName;
  };

private:
  TxmlNodeRef FRoot;
  QByteArray FName;
};
