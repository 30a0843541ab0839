// Finding children by attribute values, merging trees and copying subtrees.
#include "CodePage.h"
#include "NameCompare.h"
#include "xStrUtils.h"
#include "xXML.h"
#include "xXMLParser.h"

using NameCompare::SameNameA;
using NameCompare::SameNameB;
using NameCompare::SameNameC;

namespace {

// Ampersands are removed from both sides before SameNameB compares them, so two labels that differ
// only in their '&' marks count as equal.
bool SameStripped(const QString& a, const QString& b)
{
    return SameNameB(StripAmpersands(a), StripAmpersands(b));
}

// With AttrName given, only that one attribute is compared. Otherwise both lists must hold the
// same number of entries, and each name in Node must be found in Node2 with an equal stripped
// value. For example, {a=1, b=2} matches {b=2, a=1}.
bool SameAttributes(TxmlNode* Node, TxmlNode* Node2, QByteArrayView AttrName)
{
    if (Node->Attr() == Node2->Attr())
        return true; // both without a list, or the very same list
    if (!AttrName.isEmpty())
        return SameStripped(Node2->GetValues(AttrName), Node->GetValues(AttrName));
    if (!Node->Attr() || !Node2->Attr() || Node->Attr()->Count() != Node2->Attr()->Count())
        return false;
    // Both nodes are prepared before their lists are read.
    Node->Prepare();
    Node2->Prepare();
    for (const TAttrRec& a : *Node->Attr()) {
        const TAttrRec* b = Node2->Attr()->GetAttr(a.Name);
        if (!b || !SameStripped(a.Value, b->Value))
            return false;
    }
    return true;
}

struct TAttrLine {
    QByteArray Name;
    QString Value;
};

// "name=value" lines separated by CR, LF or CR LF.
std::vector<TAttrLine> SplitAttrLines(const QString& Attr)
{
    std::vector<TAttrLine> lines;
    if (Attr.isEmpty())
        return lines;
    QString text = Attr;
    // CR LF is replaced before lone CR. The other order would turn each CR LF into two breaks and
    // add an empty line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList parts = text.split(QLatin1Char('\n'));
    // A final line break adds no line.
    if (!parts.isEmpty() && parts.back().isEmpty() && text.endsWith(QLatin1Char('\n')))
        parts.removeLast();
    for (const QString& line : parts) {
        qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without '=' is still kept, as an entry with an empty name and an empty value.
        if (eq < 0)
            lines.push_back({ QByteArray(), QString() });
        else
            lines.push_back({ CodePage::FromUnicode(QStringView(line).left(eq)), line.mid(eq + 1) });
    }
    return lines;
}

// Every line must match. An empty list matches any node.
bool MatchAttributes(TxmlNode* Node, const std::vector<TAttrLine>& Lines)
{
    for (const TAttrLine& l : Lines)
        if (!SameStripped(Node->GetValues(l.Name), l.Value))
            return false;
    return true;
}

// True for the same node, or when either node lies on the other's chain of ancestors.
bool IsRelated(const TxmlNode* a, const TxmlNode* b)
{
    return a == b || a->IsAncestorOf(b) || b->IsAncestorOf(a);
}

// A detached copy of Node's name, value, attributes, type and subtree.
std::unique_ptr<TxmlNode> Snapshot(TxmlNode* Node)
{
    // The copy has no parent, and the returned unique_ptr is its only owner.
    auto copy = std::make_unique<TxmlNode>(nullptr);
    copy->Assign(Node);
    return copy;
}

} // namespace

// Returns the first child whose ampersand-stripped name matches Node's and whose attributes pass
// SameAttributes. A null Node finds nothing. The const_cast is needed because SameAttributes
// prepares both nodes.
TxmlNode* TxmlNode::FindNode(const TxmlNode* Node, QByteArrayView AttrName) const
{
    if (!Node)
        return nullptr;
    const QString name = StripAmpersands(CodePage::ToUnicode(Node->FName));
    for (TxmlNode* c : FNodes)
        if (SameNameB(StripAmpersands(CodePage::ToUnicode(c->FName)), name)
            && SameAttributes(const_cast<TxmlNode*>(Node), c, AttrName))
            return c;
    return nullptr;
}

// Returns the first child with a matching name that also has each "name=value" line of Attr. An
// empty Attr matches any child of that name. Unlike the node overload, names here are compared
// without stripping ampersands.
TxmlNode* TxmlNode::FindNode(QByteArrayView NodeName, const QString& Attr) const
{
    const std::vector<TAttrLine> lines = SplitAttrLines(Attr);
    for (TxmlNode* c : FNodes)
        if (SameNameB(QByteArrayView(c->FName), NodeName) && MatchAttributes(c, lines))
            return c;
    return nullptr;
}

TxmlNode* TxmlNode::FindNodeByAttr(QByteArrayView NodeName, QByteArrayView Attr, const QString& Value) const
{
    const QString want = StripAmpersands(Value);
    for (TxmlNode* c : FNodes) {
        // An empty NodeName lets any child name through, so only the attribute decides.
        if (!NodeName.isEmpty() && !SameNameB(QByteArrayView(c->FName), NodeName))
            continue;
        if (SameNameB(StripAmpersands(c->GetValues(Attr)), want))
            return c;
    }
    return nullptr;
}

TxmlNode* TxmlNode::FindNodeByAttr2(QByteArrayView NodeName, QByteArrayView Attr, const QString& Value) const
{
    // Builds one "Attr=Value" line, so the attribute test goes through the same splitting and
    // matching as the line-based FindNode.
    const std::vector<TAttrLine> lines
        = SplitAttrLines(CodePage::ToUnicode(Attr.toByteArray()) + QLatin1Char('=') + Value);
    for (TxmlNode* c : FNodes) {
        if (!NodeName.isEmpty() && !SameNameB(QByteArrayView(c->FName), NodeName))
            continue;
        if (MatchAttributes(c, lines))
            return c;
    }
    return nullptr;
}

TxmlNode* TxmlNode::FindNodeByAttrRecursive(
    const QString& NodeName, const QString& Attr, const QString& Value) const
{
    const QByteArray name = CodePage::FromUnicode(NodeName), attr = CodePage::FromUnicode(Attr);
    // Direct children are searched before FirstInDescendants is asked, with the same child search,
    // for the first non-null result below them.
    if (TxmlNode* n = FindNodeByAttr2(name, attr, Value))
        return n;
    return FirstInDescendants(
        [&](const TxmlNode* child) { return child->FindNodeByAttr2(name, attr, Value); });
}

TxmlNode* TxmlNode::GetNodeAttr(
    const QByteArray& NodePath, QByteArrayView Attr, const QByteArray& Value) const
{
    // Path words are separated by backslashes. For "A\B\C", the search steps into child A, then
    // its child B, and then looks among B's children named C.
    const QString path = CodePage::ToUnicode(NodePath);
    const TSysCharSet slash = CharSet("\\");
    const int words = WordCount(path, slash);
    const TxmlNode* node = this;
    for (int i = 1; i < words; ++i) {
        node = node->FindNode(CodePage::FromUnicode(ExtractWord(path, i, slash)));
        // A missing intermediate step ends the search with null.
        if (!node)
            return nullptr;
    }
    // An empty path gives an empty last word, and then children of any name qualify.
    const QString last = words > 0 ? ExtractWord(path, words, slash) : QString();
    const QString want = CodePage::ToUnicode(Value);
    for (TxmlNode* c : node->FNodes) {
        if (!last.isEmpty() && !SameNameC(CodePage::ToUnicode(c->FName), last))
            continue;
        const QString have = c->GetValues(Attr);
        // An empty wanted value matches only a child whose attribute value is empty, and a
        // non-empty one never matches an empty value.
        if (have.isEmpty() != want.isEmpty())
            continue;
        if (have.isEmpty() || SameNameB(have, want))
            return c;
    }
    return nullptr;
}

// Children of Node with no counterpart under this node (per FindNode with AttrName) are moved
// here. Children that do match are merged pair by pair, depth first. Matched source children stay
// behind in Node.
void TxmlNode::Merge(TxmlNode* Node, const QByteArray& AttrName)
{
    if (!Node)
        return;
    // Merging a node into itself or into its own subtree would walk and move nodes forever.
    if (Node == this || Node->IsAncestorOf(this))
        throw ExmlCycleError();
    std::vector<std::pair<TxmlNode*, TxmlNode*>> work { { this, Node } };
    while (!work.empty()) {
        auto [target, source] = work.back();
        work.pop_back();
        std::vector<std::pair<TxmlNode*, TxmlNode*>> nested;
        size_t i = 0;
        // i is not advanced after a move, because SetParent takes the child out of source's list
        // and the next child slides into slot i.
        while (i < source->FNodes.size()) {
            TxmlNode* c = source->FNodes[i];
            // A child moved earlier in this loop is already in target. So with two same-named
            // source children X and X and no X in target, the first is moved and the second then
            // merges into it.
            if (TxmlNode* counterpart = target->FindNode(c, AttrName)) {
                nested.emplace_back(counterpart, c);
                ++i;
            } else {
                c->SetParent(target);
            }
        }
        // Keep the order of a recursive merge: the first pair is merged first.
        work.insert(work.end(), nested.rbegin(), nested.rend());
    }
}

void TxmlNode::AddFile(const QString& FileName, const QByteArray& AttrName)
{
    // What Merge does not move stays in doc and is freed when doc leaves scope.
    std::unique_ptr<TxmlNode> doc = LoadXMLFile(FileName);
    Merge(doc.get(), AttrName);
}

// Each source node is matched to a child of its new parent by name and "Name" attribute, and a
// child is added only when none exists. Value and type are then overwritten, and attributes too if
// the source has any. With AddNode, Node itself is copied as a child; without it, only its
// children are copied into this node.
void TxmlNode::CopyNode(TxmlNode* Node, bool AddNode)
{
    if (!Node)
        return;
    // Copying from this node's own line of ancestors or descendants would read what the copy changes.
    std::unique_ptr<TxmlNode> snapshot;
    // Copying from a related node reads from a detached snapshot, so the nodes being written are
    // never also being read.
    if (IsRelated(this, Node)) {
        snapshot = Snapshot(Node);
        Node = snapshot.get();
    }
    struct Step {
        TxmlNode* Target;
        TxmlNode* Source;
    };
    std::vector<Step> work;
    // Children are pushed in reverse so the stack hands them out in their original order.
    auto pushChildren = [&](TxmlNode* target, TxmlNode* source) {
        for (auto it = source->FNodes.rbegin(); it != source->FNodes.rend(); ++it)
            work.push_back({ target, *it });
    };
    if (AddNode)
        work.push_back({ this, Node });
    else
        pushChildren(this, Node);
    while (!work.empty()) {
        auto [parent, src] = work.back();
        work.pop_back();
        const QString v = src->GetValues("Name");
        TxmlNode* target = parent->FindNodeByAttr(src->FName, "Name", v);
        if (!target)
            target = parent->Add(src->FName);
        src->Prepare();
        target->FValue = src->FValue;
        target->FPrepared = true;
        target->FNodeType = src->FNodeType;
        // A source without attributes leaves the target's existing attributes in place.
        if (src->FHasAttr)
            target->EnsureAttr().Assign(src->FAttrList);
        pushChildren(target, src);
    }
}

// Always appends new children, without looking for existing ones, in pre-order using an explicit
// stack instead of recursion.
void TxmlNode::CopyChildrenFrom(const TxmlNode* Source)
{
    std::vector<std::pair<TxmlNode*, const TxmlNode*>> work;
    for (auto it = Source->FNodes.rbegin(); it != Source->FNodes.rend(); ++it)
        work.emplace_back(this, *it);
    while (!work.empty()) {
        auto [parent, src] = work.back();
        work.pop_back();
        TxmlNode* copy = parent->Add(src->FName);
        const_cast<TxmlNode*>(src)->Prepare();
        copy->FValue = src->FValue;
        copy->FPrepared = true;
        copy->FNodeType = src->FNodeType;
        if (src->FHasAttr)
            copy->EnsureAttr().Assign(src->FAttrList);
        for (auto it = src->FNodes.rbegin(); it != src->FNodes.rend(); ++it)
            work.emplace_back(copy, *it);
    }
}

// Replaces this node's name, value, type, attributes and children with those of Node.
void TxmlNode::Assign(TxmlNode* Node)
{
    if (!Node || Node == this)
        return;
    // Clear would free a descendant before it is read, and copying an ancestor would copy the copy as it
    // grows; take a detached copy first.
    std::unique_ptr<TxmlNode> snapshot;
    if (IsRelated(this, Node)) {
        snapshot = std::make_unique<TxmlNode>(nullptr);
        // The snapshot has no parent and is unrelated to Node, so this inner Assign never takes
        // the snapshot path again.
        snapshot->Assign(Node);
        Node = snapshot.get();
    }
    Clear();
    FName = Node->FName;
    Node->Prepare();
    FValue = Node->FValue;
    FPrepared = true;
    FNodeType = Node->FNodeType;
    if (Node->FHasAttr)
        EnsureAttr().Assign(Node->FAttrList);
    CopyChildrenFrom(Node);
}

// Builds space-separated name="value" pairs, for example a="1" b="x&amp;y". Values are converted
// to code page bytes and then XML-escaped, and names are written as they are. A node without
// attributes gives an empty result.
QByteArray TxmlNode::AttrText()
{
    Prepare();
    QByteArray out;
    if (!FHasAttr)
        return out;
    QByteArray scratch;
    bool first = true;
    for (const TAttrRec& a : FAttrList) {
        if (!first)
            out += ' ';
        first = false;
        out += a.Name;
        out += "=\"";
        scratch.clear();
        CodePage::AppendFromUnicode(scratch, a.Value);
        XMLEscapeAppend(out, scratch);
        out += '"';
    }
    return out;
}

// After CR and LF are trimmed from both ends, every line loses as many leading characters as the
// first line has leading spaces. For example, "\n  a\n    b\n" becomes "a\r\n  b\r\n", with CR LF
// after every line, the last included. An empty value gives an empty result.
QByteArray TxmlNode::OutDentValue()
{
    const QByteArray v = GetValue();
    if (v.isEmpty())
        return QByteArray();
    QString text = TrimCharsCopy(CodePage::ToUnicode(v), CharSet("\r\n"));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype k = 0;
    while (k < lines.front().size() && lines.front()[k] == QLatin1Char(' '))
        ++k;
    QString out;
    for (const QString& line : lines) {
        out += line.mid(k);
        out += QLatin1String("\r\n");
    }
    return CodePage::FromUnicode(out);
}
