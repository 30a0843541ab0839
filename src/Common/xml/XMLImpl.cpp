/*
 * Gives callers interface objects for TxmlNode trees (TXMLNodeWrap, TAttributeList, TNodeListWrap
 * and its enumerator) that hold a TxmlNodeRef rather than a bare pointer, so a node freed behind a
 * wrapper's back is detected instead of touched. The first TxmlNodeRef to a node registers a
 * shared bool token for it, and NotifyXMLNodeDestroyed clears that token when the node dies. Every
 * wrapper call goes through Node() or Alive(), which throw EXMLNodeFreed once the token is false.
 * Text crosses the boundary through Ansi and Wide, which convert between QString and code page
 * bytes. UnwrapXMLNode turns an interface back into its node through IXMLNodeAccess.
 */
#include "Common/xml/XMLImpl.h"
#include "Common/xStrUtils.h"
#include "platform/CodePage.h"
#include "platform/NumParse.h"
#include <QRegularExpression>
#include <mutex>
#include <unordered_map>

namespace {
// Liveness tokens of the nodes that wrappers watch. A node is entered on first
// watch and reports its destruction (NotifyXMLNodeDestroyed); unwatched nodes
// cost nothing.
struct TWatchRegistry {
  std::mutex Lock;
  // A token stays true while its node lives and is shared by every TxmlNodeRef to that node.
  std::unordered_map<const TxmlNode *, std::shared_ptr<bool>> Tokens;
};

TWatchRegistry &Registry() {
  // Never destroyed: nodes may die during static destruction and still report.
  static TWatchRegistry *registry = new TWatchRegistry;
  return *registry;
}

std::shared_ptr<const bool> WatchNode(TxmlNode *Node) {
  auto &r = Registry();
  std::lock_guard guard(r.Lock);
  // operator[] inserts an empty pointer the first time a node is seen. The token is then created,
  // and the node is marked so that it reports its destruction.
  auto &token = r.Tokens[Node];
  if (!token) {
    token = std::make_shared<bool>(true);
    Node->SetWatched();
  }
  return token;
}

QByteArray Ansi(const QString &Text) { return CodePage::FromUnicode(Text); }
QString Wide(const QByteArray &Text) { return CodePage::ToUnicode(Text); }
} // namespace

// The token is set false before the entry is erased, so refs that still hold it see the node as
// dead. A new node later placed at the same address gets a fresh token.
void NotifyXMLNodeDestroyed(const TxmlNode *Node) {
  auto &r = Registry();
  std::lock_guard guard(r.Lock);
  const auto it = r.Tokens.find(Node);
  if (it == r.Tokens.end())
    return;
  *it->second = false;
  r.Tokens.erase(it);
}

EXMLNodeFreed::EXMLNodeFreed()
    : Exception(
          QStringLiteral("The XML node of this reference no longer exists")) {}

EXMLInvalidCast::EXMLInvalidCast()
    : Exception(QStringLiteral("Invalid class typecast")) {}

// A null node gets no token.
TxmlNodeRef::TxmlNodeRef(TxmlNode *Node)
    : FNode(Node), FAlive(Node ? WatchNode(Node) : nullptr) {}

// A null ref returns null, and a non-null ref whose node has died throws.
TxmlNode *TxmlNodeRef::Get() const {
  if (FNode && !Alive())
    throw EXMLNodeFreed();
  return FNode;
}

// A null interface gives null. An interface not implemented by IXMLNodeAccess throws
// EXMLInvalidCast.
TxmlNode *UnwrapXMLNode(const IXMLNodePtr &Node) {
  if (!Node)
    return nullptr;
  auto *access = dynamic_cast<IXMLNodeAccess *>(Node.get());
  if (!access)
    throw EXMLInvalidCast();
  return access->Get_TXMLNode();
}

namespace {
TxmlNode *NeedNode(const IXMLNodePtr &Node) {
  TxmlNode *n = UnwrapXMLNode(Node);
  if (!n)
    throw Exception(QStringLiteral("An XML node is required"));
  return n;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------

TXMLNodeWrap::TXMLNodeWrap(TxmlNode *Node) : FNode(Node) {}

// A missing node becomes a null interface, not a wrapper around null.
IXMLNodePtr TXMLNodeWrap::Create(TxmlNode *Node) {
  return Node ? std::make_shared<TXMLNodeWrap>(Node) : nullptr;
}

TxmlNode *TXMLNodeWrap::Node() const {
  TxmlNode *n = FNode.Get();
  if (!n)
    throw EXMLNodeFreed();
  return n;
}

TxmlNode *TXMLNodeWrap::Get_TXMLNode() { return Node(); }

void TXMLNodeWrap::Set_TXMLNode(const IXMLNodePtr &Value) {
  FNode = TxmlNodeRef(NeedNode(Value));
  // The attribute list shows the node this wrapper wraps.
  FAttr.reset();
}

QString TXMLNodeWrap::GetPath() { return Wide(Node()->GetPath()); }

IXMLNodePtr TXMLNodeWrap::GetNode(int Index) {
  TxmlNode *n = Node();
  // An index at or past Count gives null instead of throwing.
  if (Index >= n->Count())
    return nullptr;
  return Create(n->GetNodes(Index));
}

QString TXMLNodeWrap::GetName() { return Wide(Node()->Name()); }

void TXMLNodeWrap::SetName(const QString &Value) {
  Node()->SetName(Ansi(Value));
}

QString TXMLNodeWrap::GetValues(const QString &Name) {
  return GetAttr()->GetValue(Name);
}

void TXMLNodeWrap::SetValues(const QString &Name, const QString &Value) {
  GetAttr()->SetValue(Name, Value);
}

// True only for "1" or "True"; any other text, an empty one included, gives false.
bool TXMLNodeWrap::GetValueBool(const QString &Name) {
  return IsTextInArray(GetValues(Name),
                       {QStringLiteral("1"), QStringLiteral("True")});
}

void TXMLNodeWrap::SetValueBool(const QString &Name, bool Value) {
  SetValues(Name, Value ? QStringLiteral("True") : QStringLiteral("False"));
}

// Text that StrToIntDef cannot parse gives 0.
qint32 TXMLNodeWrap::GetValueInt(const QString &Name) {
  return NumParse::StrToIntDef(GetValues(Name), 0);
}

void TXMLNodeWrap::SetValueInt(const QString &Name, qint32 Value) {
  SetValues(Name, QString::number(Value));
}

QString TXMLNodeWrap::GetValue() { return Wide(Node()->GetValue()); }

void TXMLNodeWrap::SetValue(const QString &Value) {
  Node()->SetValue(Ansi(Value));
}

// Created on first use and cached until Set_TXMLNode rebinds the wrapper.
IAttributeListPtr TXMLNodeWrap::GetAttr() {
  if (!FAttr)
    FAttr = std::make_shared<TAttributeList>(Node());
  return FAttr;
}

IXMLNodePtr TXMLNodeWrap::GetParent() { return Create(Node()->Parent()); }

void TXMLNodeWrap::SetParent(const IXMLNodePtr &Value) {
  TxmlNode *parent = NeedNode(Value);
  Node()->SetParent(parent);
}

TXMLDateTime TXMLNodeWrap::GetValueDate(const QString &Name) {
  return Node()->GetValueDate(Ansi(Name));
}

void TXMLNodeWrap::SetValueDate(const QString &Name, TXMLDateTime Value) {
  Node()->SetValueDate(Ansi(Name), Value);
}

bool TXMLNodeWrap::ValueExists(const QString &Attr) {
  return Node()->ValueExists(Ansi(Attr));
}

int TXMLNodeWrap::Count() { return Node()->Count(); }

void TXMLNodeWrap::Clear() { Node()->Clear(); }

IXMLNodePtr TXMLNodeWrap::Insert(int Index) {
  return Create(Node()->Insert(Index));
}

void TXMLNodeWrap::Delete(int Index) {
  TxmlNode *n = Node();
  if (Index < 0 || Index >= n->Count())
    throw ExmlListIndexError(Index);
  n->Delete(Index);
}

void TXMLNodeWrap::Delete(const QString &Name) {
  Node()->Delete(QByteArrayView(Ansi(Name)));
}

void TXMLNodeWrap::Remove() {
  TxmlNode *n = Node();
  // A node without parent is a document root that its owner frees; destroying
  // it here would free it twice.
  if (!n->Parent())
    throw Exception(QStringLiteral("A document root cannot be removed"));
  n->Remove();
}

void TXMLNodeWrap::Swap(const IXMLNodePtr &Node) {
  TxmlNode *self = this->Node();
  TxmlNode *other = NeedNode(Node);
  TxmlNode *parent = self->Parent();
  // Both nodes must share a non-null parent, so document roots cannot be swapped.
  if (!parent || other->Parent() != parent)
    throw Exception(
        QStringLiteral("Nodes to swap must be children of one parent"));
  int i = self->Index(false);
  int j = other->Index(false);
  if (i == j)
    return;
  // With i < j, moving the later node to i puts the earlier one at i + 1, and the second move
  // takes it to j. For example, [A,B,C,D] with i=1, j=3 becomes [A,D,B,C] and then [A,D,C,B].
  if (i > j)
    std::swap(i, j);
  parent->Move(j, i);
  parent->Move(i + 1, j);
}

IXMLNodePtr TXMLNodeWrap::FindNode(const QString &NodeName, bool bCreate) {
  return Create(Node()->GetNode(Ansi(NodeName), bCreate));
}

IXMLNodePtr TXMLNodeWrap::FindNodeByAttr(const QString &NodeName,
                                         const QString &Attr,
                                         const QString &Value, bool bCreate) {
  TxmlNode *n = Node();
  const QByteArray name = Ansi(NodeName);
  const QByteArray attr = Ansi(Attr);
  // NodeName may be a backslash path; see GetNodeAttr.
  if (TxmlNode *found = n->GetNodeAttr(name, attr, Ansi(Value)))
    return Create(found);
  if (!bCreate)
    return nullptr;
  // A node is created only for a plain name, directly under this node, with the searched attribute
  // set to Value.
  if (NodeName.contains(QLatin1Char('\\')))
    throw Exception(QStringLiteral("not implemented"));
  TxmlNode *created = n->Add(name);
  created->SetValues(attr, Value);
  return Create(created);
}

IXMLNodePtr TXMLNodeWrap::FindNodeByAttrRecursive(const QString &NodeName,
                                                  const QString &Attr,
                                                  const QString &Value) {
  return Create(Node()->FindNodeByAttrRecursive(NodeName, Attr, Value));
}

quint64 TXMLNodeWrap::GetEnumValue(const QString &Name,
                                   const QString &EnumNames, quint64 Default) {
  return Node()->GetEnumValue(Ansi(Name), Ansi(EnumNames), Default);
}

void TXMLNodeWrap::SetEnumValue(const QString &Name, const QString &EnumNames,
                                quint64 Value) {
  Node()->SetEnumValue(Ansi(Name), Ansi(EnumNames), Value);
}

quint32 TXMLNodeWrap::GetOrdValue(const QString &Name, const QString &EnumNames,
                                  quint32 Default) {
  return Node()->GetOrdValue(Ansi(Name), Ansi(EnumNames), Default);
}

void TXMLNodeWrap::SetOrdValue(const QString &Name, const QString &EnumNames,
                               quint32 Value) {
  Node()->SetOrdValue(Ansi(Name), Ansi(EnumNames), Value);
}

IXMLNodePtr TXMLNodeWrap::Add() { return Create(Node()->Add()); }

IXMLNodePtr TXMLNodeWrap::Add(const QString &Name) {
  return Create(Node()->Add(Ansi(Name)));
}

void TXMLNodeWrap::CopyNode(const IXMLNodePtr &Node, bool AddNode) {
  TxmlNode *source = NeedNode(Node);
  this->Node()->CopyNode(source, AddNode);
}

void TXMLNodeWrap::AddFile(const QString &FileName, const QString &AttrName) {
  Node()->AddFile(FileName, Ansi(AttrName));
}

void TXMLNodeWrap::SaveToFile(const QString &FileName) {
  Node()->SaveToFile(FileName);
}

void TXMLNodeWrap::LoadFromFile(const QString &FileName) {
  Node()->LoadFromFile(FileName);
}

bool TXMLNodeWrap::IsName(const QString &Name) {
  return Node()->IsName(Ansi(Name));
}

// The list shows only the children of this node that have the given name.
INodeListPtr TXMLNodeWrap::List(const QString &Name) {
  return std::make_shared<TNodeListWrap>(Node(), Name);
}

void TXMLNodeWrap::Assign(const IXMLNodePtr &Node) {
  TxmlNode *source = NeedNode(Node);
  this->Node()->Assign(source);
}

void TXMLNodeWrap::Sort(const QString &AttrName, bool Desc) {
  Node()->Sort(Ansi(AttrName), Desc);
}

// ---------------------------------------------------------------------------------------------------------

TAttributeList::TAttributeList(TxmlNode *Node) : FNode(Node) {}

namespace {
// Throws for a null ref as well as for a freed node.
TxmlNode *Alive(const TxmlNodeRef &Ref) {
  TxmlNode *n = Ref.Get();
  if (!n)
    throw EXMLNodeFreed();
  return n;
}

// Throws the index error when the node has no attribute list or Index lies outside it.
const TAttrRec &AttrAt(TxmlNode *Node, int Index) {
  const TStrAttrHash *attr = Node->Attr();
  if (!attr || Index < 0 || Index >= attr->Count())
    throw ExmlListIndexError(Index);
  return attr->GetItem(Index);
}
} // namespace

// Sets each "name=value" line, so attributes the text leaves out are kept, not removed.
void TAttributeList::SetText(const QString &Value) {
  TxmlNode *n = Alive(FNode);
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  for (const QString &line : Value.split(lineBreak)) {
    const int eq = line.indexOf(QLatin1Char('='));
    // A line without a name sets nothing: an attribute without a name cannot be
    // written back.
    if (eq <= 0)
      continue;
    n->SetValues(Ansi(line.left(eq)), line.mid(eq + 1));
  }
}

QString TAttributeList::GetText() { return Wide(Alive(FNode)->AttrText()); }

QString TAttributeList::GetValue(const QString &Name) {
  return Alive(FNode)->GetValues(Ansi(Name));
}

void TAttributeList::SetValue(const QString &Name, const QString &Value) {
  Alive(FNode)->SetValues(Ansi(Name), Value);
}

QString TAttributeList::GetItem(int Index) {
  TxmlNode *n = Alive(FNode);
  n->Prepare();
  const TAttrRec &rec = AttrAt(n, Index);
  // Gives the attribute as "name=value".
  return Wide(rec.Name) + QLatin1Char('=') + rec.Value;
}

QString TAttributeList::GetName(int Index) {
  return Wide(AttrAt(Alive(FNode), Index).Name);
}

// A node without an attribute list counts as empty.
int TAttributeList::Count() {
  const TStrAttrHash *attr = Alive(FNode)->Attr();
  return attr ? attr->Count() : 0;
}

void TAttributeList::Clear() {
  if (TStrAttrHash *attr = Alive(FNode)->Attr())
    attr->Clear();
}

// ---------------------------------------------------------------------------------------------------------

TNodeListWrap::TNodeListWrap(TxmlNode *Root, const QString &Name)
    : FRoot(Root), FName(Ansi(Name)) {}

IXMLNodeEnumeratorPtr TNodeListWrap::GetEnumerator() {
  return std::make_shared<TEnumerator>(FRoot, FName);
}

// Index counts only children with the list's name. With children [a, b, a] and Name a, Index 1
// gives the third child. An Index past the last match throws.
IXMLNodePtr TNodeListWrap::GetNode(int Index) {
  TxmlNode *root = Alive(FRoot);
  int seen = 0;
  for (TxmlNode *child : *root)
    if (child->IsName(FName) && seen++ == Index)
      return TXMLNodeWrap::Create(child);
  throw ExmlListIndexError(Index);
}

int TNodeListWrap::Count() {
  TxmlNode *root = Alive(FRoot);
  int count = 0;
  for (TxmlNode *child : *root)
    if (child->IsName(FName))
      ++count;
  return count;
}

TNodeListWrap::TEnumerator::TEnumerator(const TxmlNodeRef &Root,
                                        const QByteArray &Name)
    : FRoot(Root), FName(Name) {}

void *TNodeListWrap::TEnumerator::GetCurrentUntyped() {
  throw Exception(QStringLiteral("Wrong method call"));
}

bool TNodeListWrap::TEnumerator::MoveNext() {
  // FindNode works on a copy of the position. FCurrentIndex takes the new value only when a match
  // is found, so a failed step leaves it unchanged.
  int index = FCurrentIndex;
  if (!Alive(FRoot)->FindNode(FName, index))
    return false;
  FCurrentIndex = index;
  return true;
}

IXMLNodePtr TNodeListWrap::TEnumerator::GetCurrent() {
  // Gives null before any match, and also when the stored position lies beyond the current
  // children.
  if (FCurrentIndex < 0)
    return nullptr;
  TxmlNode *root = Alive(FRoot);
  if (FCurrentIndex >= root->Count())
    return nullptr;
  return TXMLNodeWrap::Create(root->GetNodes(FCurrentIndex));
}
