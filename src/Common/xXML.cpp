/*
 * Implements the XML node tree, its attribute lists, node lists and character-reference decoding.
 * Each node owns its children through raw pointers in FNodes and points back through FParent, and
 * the structural operations (AppendChild, DetachChild, SetParent, Insert, Delete, Clear) keep both
 * links in step. Text and attribute values are stored as read and are decoded lazily: Prepare runs
 * once per node, on the first value read or attribute write, expanding references and trimming
 * blanks. Attributes live in TStrAttrHash, a vector searched linearly with SameNameA. The decoder
 * UnescapeTo serves both the 8-bit node values and the UTF-16 attribute values.
 */
#include "xXML.h"
#include "CodePage.h"
#include "NameCompare.h"
#include "NumParse.h"
#include <algorithm>
#include <cstring>

using NameCompare::SameNameA;
using NameCompare::SameNameB;

const char* const XMLDefaultComment = "created by Brackwell XML package";

ExmlListIndexError::ExmlListIndexError(qsizetype index)
    : Exception(QStringLiteral("List index out of bounds (%1)").arg(index))
{
}

ExmlCycleError::ExmlCycleError()
    : Exception(QStringLiteral("An XML node cannot be moved into its own subtree"))
{
}

// --- attribute list -----------------------------------------------------------------------------------

void TStrAttrHash::Grow()
{
    size_t cap = FList.capacity();
    // Capacity grows by a quarter above 64 entries and by 16 above 8, otherwise by 4. Starting
    // from 0 this gives 4, 8, 12, 28, 44, 60, 76, then 95.
    size_t delta = cap > 64 ? cap / 4 : (cap > 8 ? 16 : 4);
    FList.reserve(cap + delta);
}

PAttrRec TStrAttrHash::GetItem(int Index)
{
    if (Index < 0 || Index >= Count())
        throw ExmlListIndexError(Index);
    // The pointer stays valid only until an Add that grows the list, because reserve moves the
    // records.
    return &FList[size_t(Index)];
}

const TAttrRec& TStrAttrHash::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw ExmlListIndexError(Index);
    return FList[size_t(Index)];
}

void TStrAttrHash::Add(const QByteArray& AKey, const QString& AValue)
{
    if (FList.size() == FList.capacity())
        Grow();
    FList.push_back(TAttrRec { AKey, AValue });
}

void TStrAttrHash::Put(const QByteArray& AKey, const QString& AValue)
{
    // Put overwrites the first record whose name matches under SameNameA, so it never creates a
    // duplicate name; Add appends without checking.
    if (PAttrRec r = GetAttr(AKey))
        r->Value = AValue;
    else
        Add(AKey, AValue);
}

PAttrRec TStrAttrHash::GetAttr(QByteArrayView AKey)
{
    for (TAttrRec& r : FList)
        if (SameNameA(r.Name, AKey))
            return &r;
    return nullptr;
}

QString TStrAttrHash::Get(QByteArrayView AKey) const
{
    for (const TAttrRec& r : FList)
        if (SameNameA(r.Name, AKey))
            return r.Value;
    // A missing name yields a null QString.
    return QString();
}

void TStrAttrHash::Clear()
{
    FList.clear();
}

void TStrAttrHash::Assign(const TStrAttrHash& Hash)
{
    if (&Hash == this)
        return;
    // The copy is built completely before it is swapped in, so FList is replaced only once copying
    // has finished.
    std::vector<TAttrRec> copy;
    copy.reserve(Hash.FList.size());
    copy.insert(copy.end(), Hash.FList.begin(), Hash.FList.end());
    FList.swap(copy);
}

// --- node lists and enumerators -----------------------------------------------------------------------

TxmlNodeList::TxmlNodeList(TxmlNode* AParent, QByteArrayView AName, bool bRecurse)
{
    if (!AParent)
        return;
    // Pre-order walk with an explicit stack, so deep trees cannot exhaust the call stack.
    std::vector<std::pair<const TxmlNode*, int>> stack { { AParent, 0 } };
    while (!stack.empty()) {
        // Each stack entry holds a node and the index of its next child; node and i are used
        // before emplace_back, which may move the entries.
        auto& [node, i] = stack.back();
        if (i >= node->Count()) {
            stack.pop_back();
            continue;
        }
        TxmlNode* child = node->GetNodes(i++);
        // Matches are collected in document order. The start node itself is never tested, and
        // without bRecurse only its direct children are.
        if (child->IsName(AName))
            FList.push_back(child);
        if (bRecurse && child->Count() > 0)
            stack.emplace_back(child, 0);
    }
}

TxmlNode* TxmlNodeList::GetNode(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw ExmlListIndexError(Index);
    return FList[size_t(Index)];
}

std::unique_ptr<TxmlNodeListEnumerator> TxmlNodeList::GetEnumerator() const
{
    return std::make_unique<TxmlNodeListEnumerator>(this);
}

bool TxmlNodeEnumerator::MoveNext()
{
    // Each call advances to the next child and reports whether it exists; Current then fetches it
    // through GetNodes.
    return ++FEnum < FNode->Count();
}

TxmlNode* TxmlNodeEnumerator::Current() const
{
    return FNode->GetNodes(FEnum);
}

// --- node: lifetime and structure ---------------------------------------------------------------------

TxmlNode::TxmlNode(TxmlNode* Parent)
    : FValid(Parent == nullptr)
{
    // FValid starts true only for a parentless node. Add() then marks its new child valid, while
    // Add(Name) leaves it false.
    if (Parent)
        Parent->AppendChild(this);
}

TxmlNode::~TxmlNode()
{
    // A watched node reports its destruction first, while it and its subtree are still intact.
    if (FWatched)
        NotifyXMLNodeDestroyed(this);
    // Frees the subtree from its last leaves upward, walking the child lists themselves, so neither the
    // call stack nor a work list grows with the depth or size of the tree.
    TxmlNode* cur = this;
    while (true) {
        if (!cur->FNodes.empty()) {
            TxmlNode* c = cur->FNodes.back();
            // A child that has children of its own is descended into instead of being deleted. As
            // a result, delete only runs on childless nodes, so their own destructor loop ends at
            // once.
            if (!c->FNodes.empty()) {
                cur = c;
                continue;
            }
            cur->FNodes.pop_back();
            delete c;
        } else {
            if (cur == this)
                break;
            // cur is the last entry of its parent's list because the walk descended through
            // back(), so pop_back unlinks exactly it.
            TxmlNode* up = cur->FParent;
            up->FNodes.pop_back();
            delete cur;
            cur = up;
        }
    }
}

void TxmlNode::AppendChild(TxmlNode* Child)
{
    // Room for three costs no more than room for one (the allocator's smallest block holds three
    // pointers) and saves two reallocations for the usual small element.
    if (FNodes.capacity() == 0)
        FNodes.reserve(3);
    // Child is not taken out of an earlier parent's list here, so it must be parentless or
    // detached first, as SetParent does.
    FNodes.push_back(Child);
    Child->FParent = this;
}

void TxmlNode::DetachChild(TxmlNode* Child)
{
    // The most recent child is the usual one to go (the reader, WriteList), so search from the end.
    auto it = std::find(FNodes.rbegin(), FNodes.rend(), Child);
    // std::next(it).base() is the forward iterator to the same element. A child that is not in the
    // list still has its parent cleared.
    if (it != FNodes.rend())
        FNodes.erase(std::next(it).base());
    Child->FParent = nullptr;
}

TStrAttrHash& TxmlNode::EnsureAttr()
{
    // FHasAttr gates attribute reads and the attribute pass in Prepare, so attribute writes go
    // through here.
    FHasAttr = true;
    return FAttrList;
}

bool TxmlNode::IsAncestorOf(const TxmlNode* Node) const
{
    // The walk starts at Node's parent, so a node is not its own ancestor and a null Node gives
    // false.
    for (const TxmlNode* p = Node ? Node->FParent : nullptr; p; p = p->FParent)
        if (p == this)
            return true;
    return false;
}

TxmlNode* TxmlNode::GetNodes(int Index) const
{
    if (Index < 0)
        throw ExmlListIndexError(Index);
    // An index past the end yields nullptr, while a negative one throws.
    return Index < Count() ? FNodes[size_t(Index)] : nullptr;
}

void TxmlNode::Clear()
{
    std::vector<TxmlNode*> children;
    children.swap(FNodes);
    // The list is emptied before any child is deleted. Each child loses its parent link and then
    // frees its own subtree in its destructor.
    for (TxmlNode* c : children) {
        c->FParent = nullptr;
        delete c;
    }
}

TxmlNode* TxmlNode::Add()
{
    TxmlNode* n = new TxmlNode(this);
    n->FValid = true;
    return n;
}

TxmlNode* TxmlNode::Add(const QByteArray& Name)
{
    TxmlNode* n = new TxmlNode(this);
    n->FName = Name;
    return n;
}

TxmlNode* TxmlNode::Add(TxmlNode* Node)
{
    // Moves an existing node and its subtree under this one; SetParent throws ExmlCycleError when
    // this node lies inside Node's subtree.
    if (Node)
        Node->SetParent(this);
    return Node;
}

TxmlNode* TxmlNode::Insert(int Index)
{
    // Index may equal Count, which appends. The node is linked by hand because AppendChild can
    // only append.
    if (Index < 0 || Index > Count())
        throw ExmlListIndexError(Index);
    TxmlNode* n = new TxmlNode(nullptr);
    n->FValid = true;
    n->FParent = this;
    FNodes.insert(FNodes.begin() + Index, n);
    return n;
}

void TxmlNode::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        throw ExmlListIndexError(Index);
    TxmlNode* n = FNodes[size_t(Index)];
    FNodes.erase(FNodes.begin() + Index);
    n->FParent = nullptr;
    delete n;
}

void TxmlNode::Delete(QByteArrayView Name)
{
    for (size_t i = 0; i < FNodes.size(); ++i)
        if (FNodes[i]->IsName(Name)) {
            Delete(int(i));
            return;
        }
}

void TxmlNode::Delete(TxmlNode* Node)
{
    // A node that is not a direct child is left untouched.
    if (Node && Node->FParent == this) {
        DetachChild(Node);
        delete Node;
    }
}

void TxmlNode::Remove()
{
    if (FParent)
        FParent->DetachChild(this);
    // The node frees itself and its whole subtree, so no pointer to it may be used afterwards.
    delete this;
}

void TxmlNode::Move(int iFrom, int iTo)
{
    if (iFrom < 0 || iFrom >= Count())
        throw ExmlListIndexError(iFrom);
    if (iTo < 0 || iTo >= Count())
        throw ExmlListIndexError(iTo);
    // Both indexes refer to the list before the move, and iTo is the final position: moving 0 to 2
    // in [a,b,c] erases a and inserts it at 2, giving [b,c,a].
    TxmlNode* n = FNodes[size_t(iFrom)];
    FNodes.erase(FNodes.begin() + iFrom);
    FNodes.insert(FNodes.begin() + iTo, n);
}

void TxmlNode::SetParent(TxmlNode* Value)
{
    if (Value == FParent)
        return;
    // A node placed below itself would form a cycle that nothing could free or walk.
    if (Value == this || IsAncestorOf(Value))
        throw ExmlCycleError();
    // Detaching before appending keeps the node in at most one child list. A null Value leaves the
    // node parentless, with no parent to free it.
    if (FParent)
        FParent->DetachChild(this);
    if (Value)
        Value->AppendChild(this);
}

TxmlNode* TxmlNode::GetNextSibling() const
{
    if (!FParent)
        return nullptr;
    // Index(false) is the position among all siblings, found by a linear search of the parent's
    // list.
    int i = Index(false);
    return i + 1 < FParent->Count() ? FParent->FNodes[size_t(i + 1)] : nullptr;
}

TxmlNode* TxmlNode::GetPrevSibling() const
{
    if (!FParent)
        return nullptr;
    int i = Index(false);
    return i > 0 ? FParent->FNodes[size_t(i - 1)] : nullptr;
}

int TxmlNode::Index(bool bSameName) const
{
    if (!FParent)
        return -1;
    // With bSameName the result counts the earlier siblings whose names match under SameNameB, so
    // the second <item> among mixed siblings gives 1; without it the plain position is returned.
    int same = 0;
    for (size_t i = 0; i < FParent->FNodes.size(); ++i) {
        const TxmlNode* s = FParent->FNodes[i];
        if (s == this)
            return bSameName ? same : int(i);
        if (bSameName && SameNameB(QByteArrayView(s->FName), QByteArrayView(FName)))
            ++same;
    }
    return -1;
}

QByteArray TxmlNode::GetPath() const
{
    std::vector<const TxmlNode*> chain;
    for (const TxmlNode* n = this; n; n = n->FParent)
        chain.push_back(n);
    QByteArray path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // A separator goes before every name except the root's. A nameless root therefore still
        // yields a leading backslash, as in \a\b.
        if (!path.isEmpty() || it != chain.rbegin())
            path += '\\';
        path += (*it)->FName;
    }
    return path;
}

bool TxmlNode::IsName(QByteArrayView Name) const
{
    return SameNameA(FName, Name);
}

bool TxmlNode::Check(bool& Result) const
{
    std::vector<const TxmlNode*> stack { this };
    while (!stack.empty()) {
        const TxmlNode* n = stack.back();
        stack.pop_back();
        stack.insert(stack.end(), n->FNodes.begin(), n->FNodes.end());
    }
    Result = true;
    return true;
}

// --- lookup -------------------------------------------------------------------------------------------

TxmlNode* TxmlNode::FindNode(QByteArrayView NodeName, TFindNodeOptions Options) const
{
    // An empty name returns this node itself.
    if (NodeName.isEmpty())
        return const_cast<TxmlNode*>(this);
    for (TxmlNode* c : FNodes)
        if (c->IsName(NodeName))
            return c;
    if (!(Options & fnRecursive))
        return nullptr;
    // Each level tests all its children before descending into them in order.
    return FirstInDescendants([&](const TxmlNode* child) -> TxmlNode* {
        for (TxmlNode* g : child->FNodes)
            if (g->IsName(NodeName))
                return g;
        return nullptr;
    });
}

TxmlNode* TxmlNode::FindNode(QByteArrayView NodeName, int& Index) const
{
    // The search resumes after Index, so starting from -1 and passing the updated Index back
    // visits each match in turn. Index changes only when a match is found.
    for (int i = std::max(Index + 1, 0); i < Count(); ++i)
        if (FNodes[size_t(i)]->IsName(NodeName)) {
            Index = i;
            return FNodes[size_t(i)];
        }
    return nullptr;
}

TxmlNode* TxmlNode::OpenNode(const QByteArray& NodeName)
{
    if (TxmlNode* n = FindNode(NodeName))
        return n;
    return Add(NodeName);
}

// The names of a path, split at "\" without empty names.
static std::vector<QByteArray> SplitPath(const QByteArray& NodePath)
{
    std::vector<QByteArray> names;
    // Empty parts come from leading, trailing or doubled backslashes and are dropped, so such
    // paths name the same nodes as the plain form.
    for (const QByteArray& part : NodePath.split('\\'))
        if (!part.isEmpty())
            names.push_back(part);
    return names;
}

TxmlNode* TxmlNode::GetNode(const QByteArray& NodePath, bool bCreate)
{
    std::vector<QByteArray> names = SplitPath(NodePath);
    // An empty path, or one made only of backslashes, gives nullptr rather than this node.
    if (names.empty())
        return nullptr;
    TxmlNode* node = this;
    for (const QByteArray& name : names) {
        TxmlNode* next = node->FindNode(name);
        if (!next) {
            if (!bCreate)
                return nullptr;
            // With bCreate a missing step is added as a valid node, and the walk continues into
            // it.
            next = node->Add();
            next->FName = name;
        }
        node = next;
    }
    return node;
}

IxmlNodeListPtr TxmlNode::List(QByteArrayView Name, bool bRecurse)
{
    return std::make_shared<TxmlNodeList>(this, Name, bRecurse);
}

std::unique_ptr<TxmlNodeEnumerator> TxmlNode::GetEnumerator() const
{
    return std::make_unique<TxmlNodeEnumerator>(this);
}

// --- values -------------------------------------------------------------------------------------------

static inline bool IsTrimByte(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

// The byte-preserving code page maps characters 0..32 to bytes 0..32 and nothing else to them, so trimming
// the 8-bit form gives what trimming the UTF-16 form and converting back would.
static QByteArray TrimBytes(const QByteArray& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsTrimByte(s[b]))
        ++b;
    while (e > b && IsTrimByte(s[e - 1]))
        --e;
    if (b == 0 && e == s.size())
        return s;
    return s.mid(b, e - b);
}

static bool NeedsAttrDecode(const QString& v)
{
    if (v.isEmpty())
        return false;
    // Prepare must act on a value that has a blank or control character at either end, an
    // ampersand, or a surrogate.
    if (v.front().unicode() <= 32 || v.back().unicode() <= 32)
        return true;
    for (QChar c : v) {
        char16_t u = c.unicode();
        // Surrogates take the slow path: only a trip through 8 bits says what they become.
        if (u == '&' || (u >= 0xD800 && u <= 0xDFFF))
            return true;
    }
    return false;
}

template <class C> static qsizetype UnescapeTo(const C* s, qsizetype n, C* o, bool Wide);

void TxmlNode::Prepare()
{
    if (FPrepared)
        return;
    // FPrepared is set before the work, so each node is decoded at most once. SetValues calls
    // Prepare before Put, so a value it stores is kept exactly as given.
    FPrepared = true;
    if (!FValue.isEmpty()) {
        // Decoded first, then trimmed: blanks that references produce at the ends go too.
        QByteArray v = FValue.contains('&') ? XMLUnescape(FValue) : FValue;
        FValue = TrimBytes(v);
    }
    if (FHasAttr)
        for (TAttrRec& r : FAttrList) {
            if (!NeedsAttrDecode(r.Value))
                continue;
            // Trimmed first, then decoded: blanks that references produce stay.
            qsizetype b = 0, e = r.Value.size();
            while (b < e && r.Value[b].unicode() <= 32)
                ++b;
            while (e > b && r.Value[e - 1].unicode() <= 32)
                --e;
            QStringView t = QStringView(r.Value).mid(b, e - b);
            bool surrogates = false;
            for (QChar c : t)
                surrogates |= c.isSurrogate();
            if (!surrogates) {
                // Without surrogates the trip through 8 bits changes nothing, so decode in place.
                QString out(t.size(), Qt::Uninitialized);
                // Decoding never lengthens a text, so out can be sized to t. A result of -1 falls
                // through to the 8-bit path below.
                qsizetype w = UnescapeTo(t.utf16(), t.size(), reinterpret_cast<char16_t*>(out.data()), true);
                if (w >= 0) {
                    out.truncate(w);
                    r.Value = out;
                    continue;
                }
            }
            r.Value = CodePage::ToUnicode(XMLUnescape(CodePage::FromUnicode(t)));
        }
}

QByteArray TxmlNode::GetValue()
{
    Prepare();
    return FValue;
}

QString TxmlNode::GetValues(QByteArrayView Name)
{
    // Without attributes Prepare is not called, so asking for a missing attribute leaves the text
    // value undecoded.
    if (!FHasAttr)
        return QString();
    Prepare();
    return FAttrList.Get(Name);
}

void TxmlNode::SetValues(const QByteArray& Name, const QString& Value)
{
    EnsureAttr();
    Prepare();
    FAttrList.Put(Name, Value);
}

bool TxmlNode::ValueExists(QByteArrayView Name) const
{
    // Only names are compared, and names are never decoded, so Prepare is not needed here.
    if (!FHasAttr)
        return false;
    for (const TAttrRec& r : FAttrList)
        if (SameNameA(r.Name, Name))
            return true;
    return false;
}

// --- character references -----------------------------------------------------------------------------

// Decodes references from s into o, which has room for n characters (decoding never lengthens a text).
// For UTF-16 text (Wide) a reference that stands for a byte from 128 up has no character of its own;
// the result is then -1 and the caller decodes the 8-bit form instead.
template <class C> static qsizetype UnescapeTo(const C* s, qsizetype n, C* o, bool Wide)
{
    // starts checks whether the ASCII reference w begins at position at, without reading past n.
    auto starts = [&](qsizetype at, const char* w) {
        const qsizetype len = qsizetype(std::strlen(w));
        if (at + len > n)
            return false;
        for (qsizetype k = 0; k < len; ++k)
            if (s[at + k] != C(static_cast<unsigned char>(w[k])))
                return false;
        return true;
    };
    static const struct {
        const char* Ref;
        char Ch;
    } named[] = { { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&nbsp;", ' ' } };
    qsizetype w = 0, i = 0;
    while (i < n) {
        const C c = s[i];
        if (c != C('&')) {
            o[w++] = c;
            ++i;
            continue;
        }
        bool done = false;
        for (const auto& e : named)
            if (starts(i, e.Ref)) {
                o[w++] = C(e.Ch);
                i += qsizetype(std::strlen(e.Ref));
                done = true;
                break;
            }
        if (done)
            continue;
        if (i + 1 < n && s[i + 1] == C('#')) {
            // The digits run to the next ';' or to the end of the text; characters from 0x80 up
            // are passed to NumParse::PrefixToInt as 0x7f.
            qsizetype numStart = i + 2, semi = numStart;
            while (semi < n && s[semi] != C(';'))
                ++semi;
            QByteArray digits(semi - numStart, Qt::Uninitialized);
            for (qsizetype k = numStart; k < semi; ++k)
                digits[k - numStart] = (quint32(s[k]) < 0x80) ? char(s[k]) : '\x7f';
            bool fits = true;
            const int64_t v = NumParse::PrefixToInt(digits, &fits);
            // A number beyond 32 bits counts as too large, like any other above 127.
            if (fits && v <= 127) {
                const unsigned char byte = static_cast<unsigned char>(v & 0xFF);
                if (Wide && byte >= 0x80)
                    return -1;
                o[w++] = C(byte);
                // Without a closing ';' the reference consumes the rest of the text.
                i = semi < n ? semi + 1 : n;
                continue;
            }
            // Too large: "&#" and the character after "#" stay, and decoding resumes after it.
            o[w++] = C('&');
            o[w++] = C('#');
            i += 2;
            if (i < n)
                o[w++] = s[i++];
            continue;
        }
        // A '&' that starts no known reference is copied together with the character after it, so
        // that character is never taken as a reference start: '&&amp;' stays as it is.
        o[w++] = c;
        ++i;
        if (i < n)
            o[w++] = s[i++];
    }
    return w;
}

QByteArray XMLUnescape(const QByteArray& Text)
{
    // The buffer has the input's size because decoding never lengthens; it is then cut to the
    // count written.
    QByteArray out(Text.size(), Qt::Uninitialized);
    out.truncate(UnescapeTo(Text.constData(), Text.size(), out.data(), false));
    return out;
}

void XMLEscapeAppend(QByteArray& out, QByteArrayView Text)
{
    const char* s = Text.data();
    const qsizetype n = Text.size();
    qsizetype run = 0, i = 0;
    // Unchanged runs are appended in one step each. A zero byte ends the text, and each byte goes
    // to XMLEntity as a code from 0 to 255.
    for (; i < n && s[i] != '\0'; ++i) {
        if (const char* rep = XMLEntity(char16_t(uchar(s[i])))) {
            out.append(s + run, i - run);
            out.append(rep);
            run = i + 1;
        }
    }
    out.append(s + run, i - run);
}

QString XMLEscape(QStringView Text)
{
    QString out;
    out.reserve(Text.size());
    for (QChar c : Text) {
        // A zero character ends the text, as it does in XMLEscapeAppend.
        if (c.unicode() == 0)
            break;
        if (const char* rep = XMLEntity(c.unicode()))
            out += QLatin1String(rep);
        else
            out += c;
    }
    return out;
}

QString StripAmpersands(const QString& Text)
{
    if (!Text.contains(QLatin1Char('&')))
        return Text;
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        // Each '&' is dropped and the character after it is kept, so '&&' becomes '&' and a
        // trailing '&' disappears.
        if (Text[i] == QLatin1Char('&')) {
            if (++i < Text.size())
                out += Text[i];
        } else {
            out += Text[i];
        }
    }
    return out;
}
