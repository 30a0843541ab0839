// Finding children by attribute values, merging trees and copying subtrees.
#include "Common/xStrUtils.h"
#include "Common/xml/xXML.h"
#include "Common/xml/xXMLParser.h"
#include "platform/CodePage.h"
#include "platform/NameCompare.h"
#include <algorithm>
#include <memory>
#include <span>
#include <unordered_map>

using NameCompare::SameNameA;
using NameCompare::SameNameB;
using NameCompare::SameNameC;

namespace {

bool SameStripped(const QString& a, const QString& b)
{
    return SameNameB(StripAmpersands(a), StripAmpersands(b));
}

bool SameAttributes(TxmlNode* Node, TxmlNode* Node2, QByteArrayView AttrName)
{
    if (Node->Attr() == Node2->Attr())
        return true; // both without a list, or the very same list
    if (!AttrName.isEmpty())
        return SameStripped(Node2->GetValues(AttrName), Node->GetValues(AttrName));
    if (!Node->Attr() || !Node2->Attr() || Node->Attr()->Count() != Node2->Attr()->Count())
        return false;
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
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList parts = text.split(QLatin1Char('\n'));
    // A final line break adds no line.
    if (!parts.isEmpty() && parts.back().isEmpty() && text.endsWith(QLatin1Char('\n')))
        parts.removeLast();
    for (const QString& line : parts) {
        qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            lines.push_back({ QByteArray(), QString() });
        else
            lines.push_back({ CodePage::FromUnicode(QStringView(line).left(eq)), line.mid(eq + 1) });
    }
    return lines;
}

bool MatchAttributes(TxmlNode* Node, const std::vector<TAttrLine>& Lines)
{
    for (const TAttrLine& l : Lines)
        if (!SameStripped(Node->GetValues(l.Name), l.Value))
            return false;
    return true;
}

bool IsRelated(const TxmlNode* a, const TxmlNode* b)
{
    return a == b || a->IsAncestorOf(b) || b->IsAncestorOf(a);
}

// A detached copy of Node's name, value, attributes, type and subtree.
std::unique_ptr<TxmlNode> Snapshot(TxmlNode* Node)
{
    auto copy = std::make_unique<TxmlNode>(nullptr);
    copy->Assign(Node);
    return copy;
}

// Finds merge counterparts without scanning every child of the target. Each child is filed under a hash
// that two nodes share whenever SameAttributes pairs them (a necessary condition, not a sufficient one:
// hashes may collide), so a lookup checks only the children filed under its hash, in child order, with
// the full comparison.
class TMergeIndex {
public:
    struct TKeys {
        quint64 Shape = 0; // name, and without AttrName the length of the attribute list
        quint64 Exact = 0; // with the attribute values as well
        bool Distinct = true; // the exact key finds every match: the attribute names are distinct
    };

    // Children by hash: each hash leads to a chain of children in child order. Open addressing in one
    // array, so filing a child allocates nothing most of the time.
    class TChain {
    public:
        // Keys keep 32 bits and a slot only the chain's first entry, which knows the last: the table stays
        // small, and a collision only adds a candidate to check. Entries are filed in child order, one
        // per child, so an entry's number is its child's position.
        struct TSlot {
            quint32 Key;
            int First = -1; // -1: the slot is free
        };
        struct TEntry {
            int Next;
            int Last; // in the first entry of a chain
        };
        std::vector<TEntry> Entries;

        void Reserve(size_t Count)
        {
            size_t size = 16;
            while (3 * size < 4 * Count)
                size *= 2;
            if (size > Slots.size())
                Rehash(size);
            Entries.reserve(Count);
        }
        // Large merges look up more keys than the caches hold; asking for a slot early lets the waits
        // of several lookups overlap.
        void Prefetch(quint64 FullKey) const
        {
            if (!Slots.empty())
                __builtin_prefetch(&Slots[size_t(quint32(FullKey)) & (Slots.size() - 1)]);
        }
        const TSlot* Lookup(quint64 FullKey) const
        {
            const quint32 Key = quint32(FullKey);
            if (Slots.empty())
                return nullptr;
            const size_t mask = Slots.size() - 1;
            for (size_t i = size_t(Key) & mask;; i = (i + 1) & mask) {
                const TSlot& s = Slots[i];
                if (s.First < 0)
                    return nullptr;
                if (s.Key == Key)
                    return &s;
            }
        }
        void Add(quint64 FullKey)
        {
            const quint32 Key = quint32(FullKey);
            if (4 * (Entries.size() + 1) > 3 * Slots.size())
                Rehash(std::max<size_t>(16, 2 * Slots.size()));
            const int e = int(Entries.size());
            Entries.push_back({ -1, e });
            TSlot& s = Place(Key);
            if (s.First < 0) {
                s.Key = Key;
                s.First = e;
            } else {
                TEntry& first = Entries[size_t(s.First)];
                Entries[size_t(first.Last)].Next = e;
                first.Last = e;
            }
        }

    private:
        TSlot& Place(quint32 Key)
        {
            const size_t mask = Slots.size() - 1;
            for (size_t i = size_t(Key) & mask;; i = (i + 1) & mask)
                if (Slots[i].First < 0 || Slots[i].Key == Key)
                    return Slots[i];
        }
        void Rehash(size_t Size)
        {
            std::vector<TSlot> old(Size);
            old.swap(Slots);
            for (const TSlot& s : old)
                if (s.First >= 0)
                    Place(s.Key) = s;
        }
        std::vector<TSlot> Slots;
    };

    struct TChildren {
        TChain Exact;
        // Only for searched nodes with repeated attribute names; made when the first one comes.
        std::unique_ptr<TChain> ByShape;
    };

    using TNodesView = std::span<TxmlNode* const>;
    // Large merges read more nodes than the caches hold: a node some places ahead is asked for early,
    // so that the waits overlap.
    static void PrefetchNode(TNodesView Nodes, size_t i)
    {
        if (i + 16 < Nodes.size())
            __builtin_prefetch(Nodes[i + 16]);
    }

    explicit TMergeIndex(QByteArrayView AttrName)
        : FAttrName(AttrName)
    {
    }

    TKeys KeysOf(TxmlNode* Node) const
    {
        TKeys k;
        k.Shape = HashName(Node->Name());
        if (!FAttrName.isEmpty()) {
            k.Exact = Mix(k.Shape, HashStripped(Node->GetValues(FAttrName)));
            return k;
        }
        const TStrAttrHash* attr = Node->Attr();
        k.Shape = Mix(k.Shape, attr ? quint64(attr->Count()) + 1 : 0);
        k.Exact = k.Shape;
        if (!attr)
            return k;
        // The values in any order (a sum of their hashes): when the searched node's attribute names are
        // distinct, every attribute of a match answers exactly one of them.
        Node->Prepare();
        quint64 sum = 0;
        for (const TAttrRec& a : *attr)
            sum += Mix(HashStripped(a.Value), 0x2545F4914F6CDD1DULL);
        k.Exact = Mix(k.Shape, sum);
        k.Distinct = !HasDuplicateNames(attr);
        return k;
    }

    // The index of Target's children, made at the first call, with room for Extra more.
    TChildren& Open(TxmlNode* Target, size_t Extra)
    {
        auto [it, made] = FIndex.try_emplace(Target);
        TChildren& index = it->second;
        index.Exact.Reserve(index.Exact.Entries.size() + (made ? size_t(Target->Count()) : 0) + Extra);
        if (made) {
            // Keys a block at a time, each slot asked for a few keys before it is filled.
            constexpr size_t Block = 128, Ahead = 16;
            quint64 keys[Block];
            const TNodesView children(Target->begin(), Target->end());
            for (size_t i = 0; i < children.size(); i += Block) {
                const size_t n = std::min(Block, children.size() - i);
                for (size_t j = 0; j < n; ++j) {
                    PrefetchNode(children, i + j);
                    keys[j] = KeysOf(children[i + j]).Exact;
                }
                for (size_t j = 0; j < std::min(n, Ahead); ++j)
                    index.Exact.Prefetch(keys[j]);
                for (size_t j = 0; j < n; ++j) {
                    if (j + Ahead < n)
                        index.Exact.Prefetch(keys[j + Ahead]);
                    index.Exact.Add(keys[j]);
                }
            }
        }
        return index;
    }

    // What Target->FindNode(Node, AttrName) answers; Index is Open(Target).
    TxmlNode* Find(TxmlNode* Target, TChildren& Index, TxmlNode* Node, const TKeys& Keys) const
    {
        if (!Keys.Distinct && !Index.ByShape) {
            Index.ByShape = std::make_unique<TChain>();
            for (TxmlNode* c : *Target)
                Index.ByShape->Add(KeysOf(c).Shape);
        }
        const TChain& chain = Keys.Distinct ? Index.Exact : *Index.ByShape;
        const TChain::TSlot* slot = chain.Lookup(Keys.Distinct ? Keys.Exact : Keys.Shape);
        if (!slot)
            return nullptr;
        QString name;
        for (int e = slot->First; e >= 0; e = chain.Entries[size_t(e)].Next) {
            TxmlNode* c = Target->begin()[e];
            if (name.isNull())
                name = StripAmpersands(CodePage::ToUnicode(Node->Name()));
            if (SameNameB(StripAmpersands(CodePage::ToUnicode(c->Name())), name)
                && SameAttributes(Node, c, FAttrName))
                return c;
        }
        return nullptr;
    }

    // Node has just been appended to the children of the target that Index stands for.
    static void Appended(TChildren& Index, const TKeys& Keys)
    {
        Index.Exact.Add(Keys.Exact);
        if (Index.ByShape)
            Index.ByShape->Add(Keys.Shape);
    }

private:
    static quint64 Mix(quint64 h, quint64 v)
    {
        h = (h ^ v) * 0x9E3779B97F4A7C15ULL;
        return h ^ (h >> 31);
    }
    // The text as rule B sees it after StripAmpersands: ampersands dropped (each keeps the character after
    // it), ASCII letters lowered.
    template <class C> static quint64 HashStripped(const C* p, qsizetype n)
    {
        quint64 h = 0x51ED270B27F3D1C5ULL;
        qsizetype len = 0;
        for (qsizetype i = 0; i < n; ++i) {
            char16_t c = char16_t(p[i]);
            if (c == u'&') {
                if (++i >= n)
                    break;
                c = char16_t(p[i]);
            }
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + 32);
            h = Mix(h, c);
            ++len;
        }
        return Mix(h, quint64(len));
    }
    static quint64 HashStripped(const QString& Text)
    {
        return HashStripped(reinterpret_cast<const char16_t*>(Text.utf16()), Text.size());
    }
    static quint64 HashName(const QByteArray& Name)
    {
        if (CodePage::IsAscii(Name.constData(), Name.size()))
            return HashStripped(reinterpret_cast<const unsigned char*>(Name.constData()), Name.size());
        return HashStripped(CodePage::ToUnicode(Name));
    }
    // Pairwise, by the name rule itself; long lists count as having duplicates, which only costs a scan.
    static bool HasDuplicateNames(const TStrAttrHash* Attr)
    {
        if (Attr->Count() > 64)
            return true;
        for (int i = 0; i < Attr->Count(); ++i)
            for (int j = i + 1; j < Attr->Count(); ++j)
                if (SameNameA(Attr->GetItem(i).Name, Attr->GetItem(j).Name))
                    return true;
        return false;
    }

    QByteArrayView FAttrName;
    std::unordered_map<TxmlNode*, TChildren> FIndex;
};

} // namespace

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
        if (!NodeName.isEmpty() && !SameNameB(QByteArrayView(c->FName), NodeName))
            continue;
        if (SameNameB(StripAmpersands(c->GetValues(Attr)), want))
            return c;
    }
    return nullptr;
}

TxmlNode* TxmlNode::FindNodeByAttr2(QByteArrayView NodeName, QByteArrayView Attr, const QString& Value) const
{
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
    if (TxmlNode* n = FindNodeByAttr2(name, attr, Value))
        return n;
    return FirstInDescendants(
        [&](const TxmlNode* child) { return child->FindNodeByAttr2(name, attr, Value); });
}

TxmlNode* TxmlNode::GetNodeAttr(
    const QByteArray& NodePath, QByteArrayView Attr, const QByteArray& Value) const
{
    const QString path = CodePage::ToUnicode(NodePath);
    const TSysCharSet slash = CharSet("\\");
    const int words = WordCount(path, slash);
    const TxmlNode* node = this;
    for (int i = 1; i < words; ++i) {
        node = node->FindNode(CodePage::FromUnicode(ExtractWord(path, i, slash)));
        if (!node)
            return nullptr;
    }
    const QString last = words > 0 ? ExtractWord(path, words, slash) : QString();
    const QString want = CodePage::ToUnicode(Value);
    for (TxmlNode* c : node->FNodes) {
        if (!last.isEmpty() && !SameNameC(CodePage::ToUnicode(c->FName), last))
            continue;
        const QString have = c->GetValues(Attr);
        if (have.isEmpty() != want.isEmpty())
            continue;
        if (have.isEmpty() || SameNameB(have, want))
            return c;
    }
    return nullptr;
}

void TxmlNode::Merge(TxmlNode* Node, const QByteArray& AttrName)
{
    if (!Node)
        return;
    // Merging a node into itself or into its own subtree would walk and move nodes forever.
    if (Node == this || Node->IsAncestorOf(this))
        throw ExmlCycleError();
    // When Node lies inside this tree a move can change any child list; search those the plain way. In
    // the usual case the two trees are apart: targets only gain children, sources only lose them.
    const bool inside = IsAncestorOf(Node);
    TMergeIndex index(AttrName);
    std::vector<std::pair<TxmlNode*, TxmlNode*>> work { { this, Node } };
    while (!work.empty()) {
        auto [target, source] = work.back();
        work.pop_back();
        std::vector<std::pair<TxmlNode*, TxmlNode*>> nested;
        if (inside) {
            size_t i = 0;
            while (i < source->FNodes.size()) {
                TxmlNode* c = source->FNodes[i];
                if (TxmlNode* counterpart = target->FindNode(c, AttrName)) {
                    nested.emplace_back(counterpart, c);
                    ++i;
                } else {
                    c->SetParent(target);
                }
            }
        } else {
            // Children that stay are collected and put back at once: taking each moved child out of
            // the list on its own would shift the rest every time.
            TNodes& list = source->FNodes;
            TMergeIndex::TChildren& targetIndex = index.Open(target, list.size());
            // Keys are worked out a block ahead, so that the lookups can ask for their slots early while
            // the block's nodes are still in the cache.
            constexpr size_t Block = 128, Ahead = 16;
            std::vector<TMergeIndex::TKeys> keys(std::min(list.size(), Block));
            // Children that stay move up to the front of the list in place, those that move go at once:
            // taking each moved child out of the list on its own would shift the rest every time.
            size_t kept = 0, i = 0;
            bool moved = false;
            try {
                for (; i < list.size(); ++i) {
                    moved = false;
                    const size_t k = i % Block;
                    if (k == 0) {
                        const size_t end = std::min(i + Block, list.size());
                        for (size_t j = i; j < end; ++j) {
                            TMergeIndex::PrefetchNode({ list.data(), list.size() }, j);
                            keys[j - i] = index.KeysOf(list[j]);
                        }
                        for (size_t j = i; j < std::min(end, i + Ahead); ++j)
                            targetIndex.Exact.Prefetch(keys[j - i].Exact);
                    }
                    // A few lookups ahead: more at once would only be dropped.
                    if (k + Ahead < keys.size() && i + Ahead < list.size())
                        targetIndex.Exact.Prefetch(keys[k + Ahead].Exact);
                    TxmlNode* c = list[i];
                    if (TxmlNode* counterpart = index.Find(target, targetIndex, c, keys[k])) {
                        nested.emplace_back(counterpart, c);
                        list[kept++] = c;
                    } else {
                        target->FNodes.push_back(c);
                        c->FParent = target;
                        moved = true;
                        TMergeIndex::Appended(targetIndex, keys[k]);
                    }
                }
            } catch (...) {
                // Every child keeps exactly one parent list: those that moved leave this one.
                list.erase(list.begin() + qsizetype(kept), list.begin() + qsizetype(i + (moved ? 1 : 0)));
                throw;
            }
            list.resize(kept);
        }
        // Keep the order of a recursive merge: the first pair is merged first.
        work.insert(work.end(), nested.rbegin(), nested.rend());
    }
}

void TxmlNode::AddFile(const QString& FileName, const QByteArray& AttrName)
{
    std::unique_ptr<TxmlNode> doc = LoadXMLFile(FileName);
    Merge(doc.get(), AttrName);
}

void TxmlNode::CopyNode(TxmlNode* Node, bool AddNode)
{
    if (!Node)
        return;
    // Copying from this node's own line of ancestors or descendants would read what the copy changes.
    std::unique_ptr<TxmlNode> snapshot;
    if (IsRelated(this, Node)) {
        snapshot = Snapshot(Node);
        Node = snapshot.get();
    }
    struct Step {
        TxmlNode* Target;
        TxmlNode* Source;
    };
    std::vector<Step> work;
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
        if (src->FHasAttr)
            target->EnsureAttr().Assign(src->FAttrList);
        pushChildren(target, src);
    }
}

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

void TxmlNode::Assign(TxmlNode* Node)
{
    if (!Node || Node == this)
        return;
    // Clear would free a descendant before it is read, and copying an ancestor would copy the copy as it
    // grows; take a detached copy first.
    std::unique_ptr<TxmlNode> snapshot;
    if (IsRelated(this, Node)) {
        snapshot = std::make_unique<TxmlNode>(nullptr);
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
