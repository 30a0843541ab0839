// Counted interfaces over the nodes of an XML document: a node, the same-named children of a node and
// the attributes of a node. Wrappers never own what they show; the document does.
#pragma once
#include <QString>
#include <QtGlobal>
#include <memory>

class IXMLNode;
class INodeList;
class IAttributeList;
class IXMLNodeEnumerator;
using IXMLNodePtr = std::shared_ptr<IXMLNode>;
using INodeListPtr = std::shared_ptr<INodeList>;
using IAttributeListPtr = std::shared_ptr<IAttributeList>;
using IXMLNodeEnumeratorPtr = std::shared_ptr<IXMLNodeEnumerator>;

// Days since 30 December 1899 with the time of day as the fraction.
using TXMLDateTime = double;

class IXMLNode {
public:
    virtual ~IXMLNode() = default;
    virtual QString GetPath() = 0;
    // nullptr when Index is not below Count.
    virtual IXMLNodePtr GetNode(int Index) = 0;
    virtual QString GetName() = 0;
    virtual void SetName(const QString& Value) = 0;
    virtual QString GetValues(const QString& Name) = 0;
    virtual void SetValues(const QString& Name, const QString& Value) = 0;
    // Written as "True"/"False"; "1" and "True" in any case read true.
    virtual bool GetValueBool(const QString& Name) = 0;
    virtual void SetValueBool(const QString& Name, bool Value) = 0;
    virtual qint32 GetValueInt(const QString& Name) = 0;
    virtual void SetValueInt(const QString& Name, qint32 Value) = 0;
    virtual QString GetValue() = 0;
    virtual void SetValue(const QString& Value) = 0;
    virtual IAttributeListPtr GetAttr() = 0;
    virtual IXMLNodePtr GetParent() = 0;
    virtual void SetParent(const IXMLNodePtr& Value) = 0;
    virtual TXMLDateTime GetValueDate(const QString& Name) = 0;
    virtual void SetValueDate(const QString& Name, TXMLDateTime Value) = 0;
    virtual bool ValueExists(const QString& Attr) = 0;
    virtual int Count() = 0;
    virtual void Clear() = 0;
    virtual IXMLNodePtr Insert(int Index) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Delete(const QString& Name) = 0;
    virtual void Remove() = 0;
    virtual void Swap(const IXMLNodePtr& Node) = 0;
    virtual IXMLNodePtr FindNode(const QString& NodeName, bool bCreate) = 0;
    virtual IXMLNodePtr FindNodeByAttr(
        const QString& NodeName, const QString& Attr, const QString& Value, bool bCreate)
        = 0;
    virtual IXMLNodePtr FindNodeByAttrRecursive(
        const QString& NodeName, const QString& Attr, const QString& Value)
        = 0;
    virtual quint64 GetEnumValue(const QString& Name, const QString& EnumNames, quint64 Default) = 0;
    virtual void SetEnumValue(const QString& Name, const QString& EnumNames, quint64 Value) = 0;
    virtual quint32 GetOrdValue(const QString& Name, const QString& EnumNames, quint32 Default) = 0;
    virtual void SetOrdValue(const QString& Name, const QString& EnumNames, quint32 Value) = 0;
    virtual IXMLNodePtr Add() = 0;
    virtual IXMLNodePtr Add(const QString& Name) = 0;
    virtual void CopyNode(const IXMLNodePtr& Node, bool AddNode) = 0;
    virtual void AddFile(const QString& FileName, const QString& AttrName) = 0;
    virtual void SaveToFile(const QString& FileName) = 0;
    virtual void LoadFromFile(const QString& FileName) = 0;
    virtual bool IsName(const QString& Name) = 0;
    virtual INodeListPtr List(const QString& Name) = 0;
    virtual void Assign(const IXMLNodePtr& Node) = 0;
    virtual void Sort(const QString& AttrName, bool Desc) = 0;
};

class IAttributeList {
public:
    virtual ~IAttributeList() = default;
    // Lines "name=value"; attributes the text does not name stay.
    virtual void SetText(const QString& Value) = 0;
    // name="value" pairs separated by one blank, values escaped as in a file.
    virtual QString GetText() = 0;
    virtual QString GetValue(const QString& Name) = 0;
    virtual void SetValue(const QString& Name, const QString& Value) = 0;
    virtual QString GetItem(int Index) = 0;
    virtual QString GetName(int Index) = 0;
    virtual int Count() = 0;
    virtual void Clear() = 0;
};

// Walks the live children of a node that bear one name.
class IXMLNodeEnumerator {
public:
    virtual ~IXMLNodeEnumerator() = default;
    // The untyped access of the enumerator protocol; always refused.
    virtual void* GetCurrentUntyped() = 0;
    virtual bool MoveNext() = 0;
    virtual void Reset() = 0;
    virtual IXMLNodePtr GetCurrent() = 0;
};

class INodeList {
public:
    virtual ~INodeList() = default;
    virtual IXMLNodeEnumeratorPtr GetEnumerator() = 0;
    virtual IXMLNodePtr GetNode(int Index) = 0;
    virtual int Count() = 0;
};
