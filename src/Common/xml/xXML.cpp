#include "Common/xml/xXML.h"
#include "platform/CodePage.h"
#include "platform/NameCompare.h"
#include "platform/NumParse.h"
#include <algorithm>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define QS_XML_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QS_XML_ASAN 1
#endif
#endif
#ifdef QS_XML_ASAN
#include <sanitizer/asan_interface.h>
#endif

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
    size_t delta = cap > 64 ? cap / 4 : (cap > 8 ? 16 : 4);
    FList.reserve(cap + delta);
}

PAttrRec TStrAttrHash::GetItem(int Index)
{
    if (Index < 0 || Index >= Count())
        throw ExmlListIndexError(Index);
    return &FList[size_t(Index)];
}

const TAttrRec& TStrAttrHash::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw ExmlListIndexError(Index);
    return FList[size_t(Index)];
}

void TStrAttrHash::Add(QByteArray AKey, QString AValue)
{
    if (FList.size() == FList.capacity())
        Grow();
    FList.push_back(TAttrRec { std::move(AKey), std::move(AValue) });
}

void TStrAttrHash::Put(const QByteArray& AKey, const QString& AValue)
{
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
    TList copy;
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
        auto& [node, i] = stack.back();
        if (i >= node->Count()) {
            stack.pop_back();
            continue;
        }
        TxmlNode* child = node->GetNodes(i++);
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
    return ++FEnum < FNode->Count();
}

TxmlNode* TxmlNodeEnumerator::Current() const
{
    return FNode->GetNodes(FEnum);
}

// --- node memory --------------------------------------------------------------------------------------

namespace {

// Free slots are poisoned in sanitizer builds, so a use of a freed node is still reported.
inline void Poison(void* p, size_t n)
{
#ifdef QS_XML_ASAN
    ASAN_POISON_MEMORY_REGION(p, n);
#else
    (void)p, (void)n;
#endif
}
inline void Unpoison(void* p, size_t n)
{
#ifdef QS_XML_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
    (void)p, (void)n;
#endif
}

// The blocks stay for the life of the process, listed here: a node made on one thread may be freed on
// another, so no thread's pool can give its blocks back.
std::vector<char*>& Blocks()
{
    static auto* blocks = new std::vector<char*>;
    return *blocks;
}
std::mutex BlocksLock;

// Size classes of 16 bytes up to 256 bytes, each with its own free list and block being carved up.
class TSmallPool {
public:
    static constexpr size_t Step = 16, Classes = 16, Largest = Step * Classes;
    void* Get(size_t Size)
    {
        TClass& c = FClass[Index(Size)];
        const size_t slot = (Index(Size) + 1) * Step;
        if (TFree* f = c.Free) {
            Unpoison(f, slot);
            c.Free = f->Next;
            return f;
        }
        if (c.Next == c.End)
            NewBlock(c, slot);
        char* p = c.Next;
        c.Next += slot;
        Unpoison(p, slot);
        return p;
    }
    void Put(void* p, size_t Size)
    {
        TClass& c = FClass[Index(Size)];
        TFree* f = static_cast<TFree*>(p);
        f->Next = c.Free;
        c.Free = f;
        Poison(f, (Index(Size) + 1) * Step);
    }

private:
    struct TFree {
        TFree* Next;
    };
    struct TClass {
        TFree* Free = nullptr;
        char* Next = nullptr;
        char* End = nullptr;
    };
    static size_t Index(size_t Size) { return Size == 0 ? 0 : (Size - 1) / Step; }
    static void NewBlock(TClass& c, size_t slot)
    {
        constexpr size_t blockSize = 65536;
        const size_t count = blockSize / slot;
        char* block = static_cast<char*>(::operator new(count* slot));
        {
            std::lock_guard<std::mutex> lock(BlocksLock);
            Blocks().push_back(block);
        }
        Poison(block, count * slot);
        c.Next = block;
        c.End = block + count * slot;
    }
    TClass FClass[Classes];
};

thread_local TSmallPool SmallPool;

} // namespace

void* XmlMemory::Get(size_t Size)
{
    return Size <= TSmallPool::Largest ? SmallPool.Get(Size) : ::operator new(Size);
}

void XmlMemory::Put(void* Block, size_t Size) noexcept
{
    if (!Block)
        return;
    if (Size <= TSmallPool::Largest)
        SmallPool.Put(Block, Size);
    else
        ::operator delete(Block);
}

void* TxmlNode::operator new(size_t Size)
{
    return XmlMemory::Get(Size);
}

void TxmlNode::operator delete(void* Node, size_t Size)
{
    XmlMemory::Put(Node, Size);
}

// --- node: lifetime and structure ---------------------------------------------------------------------

TxmlNode::TxmlNode(TxmlNode* Parent)
    : FValid(Parent == nullptr)
{
    if (Parent)
        Parent->AppendChild(this);
}

TxmlNode::~TxmlNode()
{
    if (FWatched)
        NotifyXMLNodeDestroyed(this);
    // Frees the subtree from its last leaves upward, walking the child lists themselves, so neither the
    // call stack nor a work list grows with the depth or size of the tree.
    TxmlNode* cur = this;
    while (true) {
        if (!cur->FNodes.empty()) {
            TxmlNode* c = cur->FNodes.back();
            if (!c->FNodes.empty()) {
                cur = c;
                continue;
            }
            cur->FNodes.pop_back();
            delete c;
        } else {
            if (cur == this)
                break;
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
    FNodes.push_back(Child);
    Child->FParent = this;
}

void TxmlNode::DetachChild(TxmlNode* Child)
{
    // The most recent child is the usual one to go (the reader, WriteList), so search from the end.
    auto it = std::find(FNodes.rbegin(), FNodes.rend(), Child);
    if (it != FNodes.rend())
        FNodes.erase(std::next(it).base());
    Child->FParent = nullptr;
}

TStrAttrHash& TxmlNode::EnsureAttr()
{
    FHasAttr = true;
    return FAttrList;
}

bool TxmlNode::IsAncestorOf(const TxmlNode* Node) const
{
    for (const TxmlNode* p = Node ? Node->FParent : nullptr; p; p = p->FParent)
        if (p == this)
            return true;
    return false;
}

TxmlNode* TxmlNode::GetNodes(int Index) const
{
    if (Index < 0)
        throw ExmlListIndexError(Index);
    return Index < Count() ? FNodes[size_t(Index)] : nullptr;
}

void TxmlNode::Clear()
{
    TNodes children;
    children.swap(FNodes);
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
    if (Node)
        Node->SetParent(this);
    return Node;
}

TxmlNode* TxmlNode::Insert(int Index)
{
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
    if (Node && Node->FParent == this) {
        DetachChild(Node);
        delete Node;
    }
}

void TxmlNode::Remove()
{
    if (FParent)
        FParent->DetachChild(this);
    delete this;
}

void TxmlNode::Move(int iFrom, int iTo)
{
    if (iFrom < 0 || iFrom >= Count())
        throw ExmlListIndexError(iFrom);
    if (iTo < 0 || iTo >= Count())
        throw ExmlListIndexError(iTo);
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
    if (FParent)
        FParent->DetachChild(this);
    if (Value)
        Value->AppendChild(this);
}

TxmlNode* TxmlNode::GetNextSibling() const
{
    if (!FParent)
        return nullptr;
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
    for (const QByteArray& part : NodePath.split('\\'))
        if (!part.isEmpty())
            names.push_back(part);
    return names;
}

TxmlNode* TxmlNode::GetNode(const QByteArray& NodePath, bool bCreate)
{
    std::vector<QByteArray> names = SplitPath(NodePath);
    if (names.empty())
        return nullptr;
    TxmlNode* node = this;
    for (const QByteArray& name : names) {
        TxmlNode* next = node->FindNode(name);
        if (!next) {
            if (!bCreate)
                return nullptr;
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

// Where a decoding stopped: Written characters were put out, Read characters taken in. Stopped is set
// in UTF-16 text at a surrogate, or at a reference that stands for a byte from 128 up, which has no
// character of its own: only a trip through 8 bits says what those become.
struct TUnescaped {
    qsizetype Written = 0;
    qsizetype Read = 0;
    bool Stopped = false;
};
template <class C> static TUnescaped UnescapeTo(const C* s, qsizetype n, C* o, bool Wide, qsizetype From = 0);
static qsizetype NextSpecial(const char* s, qsizetype i, qsizetype n, bool Wide);
static qsizetype NextSpecial(const char16_t* s, qsizetype i, qsizetype n, bool Wide);

// The part from b to e. Shared texts (the reader hands one copy of a repeated text to every node) are
// copied rather than detached whole, and an empty result holds no memory.
template <class S> static S TrimmedInPlace(S Text, qsizetype b, qsizetype e)
{
    if (b == 0 && e == Text.size())
        return Text;
    if (b == e)
        return S();
    if (!Text.isDetached())
        return Text.mid(b, e - b);
    Text.truncate(e);
    Text.remove(0, b);
    return Text;
}

// Trimmed first, then decoded: blanks that references produce stay.
static void PrepareAttrValue(QString& Value)
{
    const qsizetype n = Value.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(Value.constData());
    qsizetype b = 0, e = n;
    while (b < e && p[b] <= 32)
        ++b;
    while (e > b && p[e - 1] <= 32)
        --e;
    const qsizetype first = NextSpecial(p, b, e, true);
    if (first == e) {
        Value = TrimmedInPlace(std::move(Value), b, e);
        return;
    }
    // Decoded in place, the text moved to the front as it goes.
    char16_t* d = reinterpret_cast<char16_t*>(Value.data());
    const TUnescaped u = UnescapeTo(d + b, e - b, d, true, first - b);
    if (!u.Stopped) {
        Value.truncate(u.Written);
        return;
    }
    // What was decoded stands; the rest goes through 8 bits, where bytes may join their neighbours
    // into other characters.
    QByteArray bytes = CodePage::FromUnicode(QStringView(d, u.Written));
    bytes += XMLUnescape(CodePage::FromUnicode(QStringView(d + b + u.Read, e - b - u.Read)));
    Value = CodePage::ToUnicode(bytes);
}

void TxmlNode::Prepare()
{
    if (FPrepared)
        return;
    FPrepared = true;
    if (!FValue.isEmpty()) {
        // Decoded first, then trimmed: blanks that references produce at the ends go too. Decoding
        // never lengthens a text, so it runs in place. The byte-preserving code page maps characters
        // 0..32 to bytes 0..32 and nothing else to them, so trimming the 8-bit form gives what trimming
        // the UTF-16 form and converting back would.
        const qsizetype amp = NextSpecial(FValue.constData(), 0, FValue.size(), false);
        if (amp < FValue.size()) {
            char* d = FValue.data();
            FValue.truncate(UnescapeTo(d, FValue.size(), d, false, amp).Written);
        }
        qsizetype b = 0, e = FValue.size();
        while (b < e && IsTrimByte(FValue[b]))
            ++b;
        while (e > b && IsTrimByte(FValue[e - 1]))
            --e;
        FValue = TrimmedInPlace(std::move(FValue), b, e);
    }
    if (FHasAttr)
        for (TAttrRec& r : FAttrList)
            PrepareAttrValue(r.Value);
}

QByteArray TxmlNode::GetValue()
{
    Prepare();
    return FValue;
}

QString TxmlNode::GetValues(QByteArrayView Name)
{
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
    if (!FHasAttr)
        return false;
    for (const TAttrRec& r : FAttrList)
        if (SameNameA(r.Name, Name))
            return true;
    return false;
}

// --- character references -----------------------------------------------------------------------------

// Decodes references from s into o, which has room for n characters; o may be s itself, since decoding
// never lengthens a text and never writes ahead of what it has read. In UTF-16 text (Wide) decoding stops
// before a surrogate and before a reference that stands for a byte from 128 up. Decoding starts at From,
// which must not lie inside a reference.
// The position of the next "&" from i, or n; in UTF-16 text (Wide) also of the next surrogate.
static qsizetype NextSpecial(const char* s, qsizetype i, qsizetype n, bool)
{
    const void* a = std::memchr(s + i, '&', size_t(n - i));
    return a ? static_cast<const char*>(a) - s : n;
}
static qsizetype NextSpecial(const char16_t* s, qsizetype i, qsizetype n, bool Wide)
{
    if (!Wide) {
        const qsizetype a = QStringView(s + i, n - i).indexOf(u'&');
        return a < 0 ? n : i + a;
    }
    // Four characters at a time: a lane equal to "&", or whose top five bits make a surrogate.
    constexpr quint64 ones = 0x0001000100010001ULL, highs = 0x8000800080008000ULL;
    auto anyZero = [](quint64 v) { return ((v - ones) & ~v & highs) != 0; };
    for (; i + 4 <= n; i += 4) {
        quint64 x;
        std::memcpy(&x, s + i, sizeof x);
        if (anyZero(x ^ 0x0026002600260026ULL)
            || anyZero((x & 0xF800F800F800F800ULL) ^ 0xD800D800D800D800ULL))
            break;
    }
    for (; i < n; ++i)
        if (s[i] == u'&' || (s[i] & 0xF800) == 0xD800)
            return i;
    return n;
}

template <class C> static TUnescaped UnescapeTo(const C* s, qsizetype n, C* o, bool Wide, qsizetype From)
{
    auto starts = [&](qsizetype at, const char* w, qsizetype len) {
        if (at + len > n)
            return false;
        for (qsizetype k = 0; k < len; ++k)
            if (s[at + k] != C(static_cast<unsigned char>(w[k])))
                return false;
        return true;
    };
    // Before From nothing needs decoding; when o is s nothing moves there either.
    if (o != s && From > 0)
        std::memmove(o, s, size_t(From) * sizeof(C));
    qsizetype w = From, i = From;
    auto isSurrogate = [&](qsizetype k) { return Wide && k < n && (char16_t(s[k]) & 0xF800) == 0xD800; };
    while (i < n) {
        // The run up to the next "&" as it is; nothing moves until the first reference is decoded.
        const qsizetype amp = NextSpecial(s, i, n, Wide);
        if (o + w != s + i && amp > i)
            std::memmove(o + w, s + i, size_t(amp - i) * sizeof(C));
        w += amp - i;
        i = amp;
        if (i >= n)
            break;
        if (s[i] != C('&'))
            return { w, i, true }; // a surrogate
        if (i + 1 < n) {
            const char* ref = nullptr;
            char ch = 0;
            switch (s[i + 1]) {
            case C('a'):
                ref = "&amp;", ch = '&';
                break;
            case C('l'):
                ref = "&lt;", ch = '<';
                break;
            case C('g'):
                ref = "&gt;", ch = '>';
                break;
            case C('q'):
                ref = "&quot;", ch = '"';
                break;
            case C('n'):
                ref = "&nbsp;", ch = ' ';
                break;
            default:
                break;
            }
            if (ref) {
                const qsizetype len = qsizetype(std::strlen(ref));
                if (starts(i, ref, len)) {
                    o[w++] = C(ch);
                    i += len;
                    continue;
                }
            }
        }
        if (i + 1 < n && s[i + 1] == C('#')) {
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
                    return { w, i, true };
                o[w++] = C(byte);
                i = semi < n ? semi + 1 : n;
                continue;
            }
            // Too large: "&#" and the character after "#" stay, and decoding resumes after it.
            if (isSurrogate(i + 2))
                return { w, i, true };
            o[w++] = C('&');
            o[w++] = C('#');
            i += 2;
            if (i < n)
                o[w++] = s[i++];
            continue;
        }
        // Any other "&" is copied with the character after it, which is not examined.
        if (isSurrogate(i + 1))
            return { w, i, true };
        o[w++] = s[i++];
        if (i < n)
            o[w++] = s[i++];
    }
    return { w, n, false };
}

QByteArray XMLUnescape(const QByteArray& Text)
{
    QByteArray out(Text.size(), Qt::Uninitialized);
    out.truncate(UnescapeTo(Text.constData(), Text.size(), out.data(), false).Written);
    return out;
}

void XMLEscapeAppend(QByteArray& out, QByteArrayView Text)
{
    const char* s = Text.data();
    const qsizetype n = Text.size();
    qsizetype run = 0, i = 0;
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
        if (Text[i] == QLatin1Char('&')) {
            if (++i < Text.size())
                out += Text[i];
        } else {
            out += Text[i];
        }
    }
    return out;
}
