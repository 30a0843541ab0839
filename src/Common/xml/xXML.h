// The in-memory XML document: a tree of TxmlNode elements and comments with ordered children and ordered
// attributes, decoded lazily on first use. Every file the program keeps (scheme, server list, desktop
// settings, wizard descriptions) is read into and written from this tree.
#pragma once
#include "platform/QsException.h"
#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QIODevice;
class TxmlNode;

enum TxmlNodeType : quint8 { xnText = 0, xnComment = 1 };

enum TFindNodeOptionType { fnRecursive = 0x1 };
Q_DECLARE_FLAGS(TFindNodeOptions, TFindNodeOptionType)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFindNodeOptions)

enum TWriteXMLOptionType {
    wxoUseDefComment = 0x1,
    wxoWriteXMLHeader = 0x2,
    wxoWriteEmptyAttributes = 0x4,
    wxoCloseInvalidTags = 0x8,
};
Q_DECLARE_FLAGS(TWriteXMLOptions, TWriteXMLOptionType)
Q_DECLARE_OPERATORS_FOR_FLAGS(TWriteXMLOptions)

// The options every file of the program is written with.
constexpr TWriteXMLOptions::Int DefaultWriteXMLOptions
    = wxoUseDefComment | wxoWriteXMLHeader | wxoCloseInvalidTags;

// The comment line the writer puts at the top of each file; a comment with this text is never written back.
extern const char* const XMLDefaultComment;

// A position outside a child list, node list or attribute list.
class ExmlListIndexError : public Exception {
public:
    explicit ExmlListIndexError(qsizetype index);
};

// A structural change that would make a node its own ancestor.
class ExmlCycleError : public Exception {
public:
    ExmlCycleError();
};

// A node the file format cannot hold: an element without a name has no tag to carry its value and
// attributes, so writing it would lose them.
class ExmlWriteError : public Exception {
public:
    using Exception::Exception;
};

// A date-time value that is not a number or lies outside the years 1 to 9999.
class ExmlDateError : public Exception {
public:
    explicit ExmlDateError(double Value);
};

// Memory for nodes and their small arrays (children, attributes): a document holds them by the hundred
// thousand, so they come from large blocks in size classes and are reused through free lists, which
// spares the general allocator's work and overhead for each of them.
namespace XmlMemory {
void* Get(size_t Size);
void Put(void* Block, size_t Size) noexcept;
} // namespace XmlMemory

template <class T> struct TXmlAllocator {
    using value_type = T;
    TXmlAllocator() noexcept = default;
    template <class U> TXmlAllocator(const TXmlAllocator<U>&) noexcept { }
    T* allocate(size_t n) { return static_cast<T*>(XmlMemory::Get(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { XmlMemory::Put(p, n * sizeof(T)); }
    template <class U> bool operator==(const TXmlAllocator<U>&) const noexcept { return true; }
};

struct TAttrRec {
    QByteArray Name;
    QString Value;
};
using PAttrRec = TAttrRec*;

// Ordered attribute list; despite its name an array. Names match without regard to case, first wins.
class TStrAttrHash {
public:
    TStrAttrHash() = default;
    TStrAttrHash(const TStrAttrHash&) = delete;
    TStrAttrHash& operator=(const TStrAttrHash&) = delete;

    int Count() const { return int(FList.size()); }
    int Capacity() const { return int(FList.capacity()); }
    PAttrRec GetItem(int Index);
    const TAttrRec& GetItem(int Index) const;
    PAttrRec Items(int Index) { return GetItem(Index); }

    void Add(QByteArray AKey, QString AValue);
    void Put(const QByteArray& AKey, const QString& AValue);
    QString Get(QByteArrayView AKey) const;
    PAttrRec GetAttr(QByteArrayView AKey);
    void Clear();
    void Assign(const TStrAttrHash& Hash);
    void Swap(TStrAttrHash& Other) { FList.swap(Other.FList); }
    // Moves the records of From, emptied, into this empty list, which takes exactly the room they need;
    // From keeps its room for the next use.
    void TakeExact(TStrAttrHash& From)
    {
        FList.reserve(From.FList.size());
        for (TAttrRec& r : From.FList)
            FList.push_back(std::move(r));
        From.FList.clear();
    }

    using TList = std::vector<TAttrRec, TXmlAllocator<TAttrRec>>;
    TList::iterator begin() { return FList.begin(); }
    TList::iterator end() { return FList.end(); }
    TList::const_iterator begin() const { return FList.begin(); }
    TList::const_iterator end() const { return FList.end(); }

private:
    void Grow();
    TList FList;
};

// A snapshot of nodes; it does not own them and must not outlive them.
class TxmlNodeListEnumerator;
class IxmlNodeList {
public:
    virtual ~IxmlNodeList() = default;
    virtual TxmlNode* GetNode(int Index) const = 0;
    virtual int Count() const = 0;
    virtual std::unique_ptr<TxmlNodeListEnumerator> GetEnumerator() const = 0;

    std::vector<TxmlNode*>::const_iterator begin() const { return Items().begin(); }
    std::vector<TxmlNode*>::const_iterator end() const { return Items().end(); }
    virtual const std::vector<TxmlNode*>& Items() const = 0;
};
using IxmlNodeListPtr = std::shared_ptr<IxmlNodeList>;

class TxmlNodeList : public IxmlNodeList {
public:
    TxmlNodeList(TxmlNode* AParent, QByteArrayView AName, bool bRecurse);
    TxmlNode* GetNode(int Index) const override;
    int Count() const override { return int(FList.size()); }
    std::unique_ptr<TxmlNodeListEnumerator> GetEnumerator() const override;
    const std::vector<TxmlNode*>& Items() const override { return FList; }

private:
    std::vector<TxmlNode*> FList;
};

class TxmlNodeListEnumerator {
public:
    explicit TxmlNodeListEnumerator(const IxmlNodeList* List)
        : FList(List)
    {
    }
    bool MoveNext() { return ++FIndex < FList->Count(); }
    TxmlNode* Current() const { return FList->GetNode(FIndex); }

private:
    const IxmlNodeList* FList;
    int FIndex = -1;
};

// Enumerates the live children of one node.
class TxmlNodeEnumerator {
public:
    explicit TxmlNodeEnumerator(const TxmlNode* Node)
        : FNode(Node)
    {
    }
    bool MoveNext();
    TxmlNode* Current() const;

private:
    const TxmlNode* FNode;
    int FEnum = -1;
};

class TxmlNode {
public:
    explicit TxmlNode(TxmlNode* Parent = nullptr);
    // Frees the subtree without recursion, so a deeply nested document cannot exhaust the stack. A node
    // that still has a parent must be detached first (Remove, Delete).
    ~TxmlNode();
    TxmlNode(const TxmlNode&) = delete;
    TxmlNode& operator=(const TxmlNode&) = delete;

    // --- properties
    bool Valid() const { return FValid; }
    int LineNumber() const { return FLineNumber; }
    bool Prepared() const { return FPrepared; }
    const QByteArray& Name() const { return FName; }
    void SetName(const QByteArray& Value) { FName = Value; }
    QByteArray Value() { return GetValue(); }
    QByteArray GetValue();
    // Stores the text as it stands; it is decoded only when the node has not been prepared yet.
    void SetValue(const QByteArray& Value) { FValue = Value; }
    TxmlNodeType NodeType() const { return FNodeType; }
    void SetNodeType(TxmlNodeType Value) { FNodeType = Value; }
    TxmlNode* Parent() const { return FParent; }
    // Raises ExmlCycleError, changing nothing, when Value is this node or lies below it.
    void SetParent(TxmlNode* Value);
    QByteArray Path() const { return GetPath(); }
    QByteArray GetPath() const;
    // The attribute list, or nullptr while the node never had one. Direct use does not decode values.
    TStrAttrHash* Attr() const { return FHasAttr ? const_cast<TStrAttrHash*>(&FAttrList) : nullptr; }
    QString Values(QByteArrayView Name) { return GetValues(Name); }
    QString GetValues(QByteArrayView Name);
    void SetValues(const QByteArray& Name, const QString& Value);
    bool ValueExists(QByteArrayView Name) const;
    // Decodes character references of the value and attribute values and trims them, once.
    void Prepare();

    // --- structure
    int Count() const { return int(FNodes.size()); }
    TxmlNode* GetNodes(int Index) const;
    TxmlNode* Nodes(int Index) const { return GetNodes(Index); }
    void Clear();
    TxmlNode* Add();
    TxmlNode* Add(const QByteArray& Name);
    TxmlNode* Add(const char* Name) { return Add(QByteArray(Name)); }
    TxmlNode* AddNode(const QByteArray& NodeName) { return Add(NodeName); }
    TxmlNode* Add(TxmlNode* Node);
    TxmlNode* Insert(int Index);
    void Delete(int Index);
    void Delete(QByteArrayView Name);
    void Delete(const char* Name) { Delete(QByteArrayView(Name)); }
    void Delete(TxmlNode* Node);
    void Remove();
    void Move(int iFrom, int iTo);
    TxmlNode* GetNextSibling() const;
    TxmlNode* GetPrevSibling() const;
    int Index(bool bSameName = false) const;
    bool IsName(QByteArrayView Name) const;
    bool Check(bool& Result) const;
    void Sort(const QByteArray& AttrName, bool Desc) { }
    bool IsAncestorOf(const TxmlNode* Node) const;
    // Marks a node that counted wrappers refer to; its destruction is then reported to them.
    void SetWatched() { FWatched = true; }

    // --- lookup
    TxmlNode* FindNode(QByteArrayView NodeName, TFindNodeOptions Options = TFindNodeOptions()) const;
    TxmlNode* FindNode(QByteArrayView NodeName, int& Index) const;
    TxmlNode* Find(QByteArrayView NodeName) const { return FindNode(NodeName); }
    TxmlNode* OpenNode(const QByteArray& NodeName);
    TxmlNode* GetNode(const QByteArray& NodePath, bool bCreate = false);
    IxmlNodeListPtr List(QByteArrayView Name, bool bRecurse = false);
    std::unique_ptr<TxmlNodeEnumerator> GetEnumerator() const;
    using TNodes = std::vector<TxmlNode*, TXmlAllocator<TxmlNode*>>;
    TNodes::const_iterator begin() const { return FNodes.begin(); }
    TNodes::const_iterator end() const { return FNodes.end(); }

    // --- typed values
    bool GetValueBool(QByteArrayView Name);
    void SetValueBool(const QByteArray& Name, bool Value);
    int32_t GetValueInt(QByteArrayView Name);
    void SetValueInt(const QByteArray& Name, int32_t Value);
    // Days since 30 December 1899, time of day as the fraction.
    double GetValueDate(QByteArrayView Name);
    // Raises ExmlDateError, changing nothing, for a value that is not a date of the years 1 to 9999.
    void SetValueDate(const QByteArray& Name, double Value);
    quint64 GetEnumValue(QByteArrayView Name, const QByteArray& EnumNames, quint64 Default);
    void SetEnumValue(const QByteArray& Name, const QByteArray& EnumNames, quint64 Value);
    quint32 GetOrdValue(QByteArrayView Name, const QByteArray& EnumNames, quint32 Default);
    void SetOrdValue(const QByteArray& Name, const QByteArray& EnumNames, quint32 Value);
    void ReadList(QStringList& Strings);
    void WriteList(const QStringList& Strings, int Count = 0);

    // --- search, merge and copy
    TxmlNode* FindNode(const TxmlNode* Node, QByteArrayView AttrName) const;
    TxmlNode* FindNode(QByteArrayView NodeName, const QString& Attr) const;
    TxmlNode* FindNodeByAttr(QByteArrayView NodeName, QByteArrayView Attr, const QString& Value) const;
    TxmlNode* FindNodeByAttr2(QByteArrayView NodeName, QByteArrayView Attr, const QString& Value) const;
    TxmlNode* FindNodeByAttrRecursive(
        const QString& NodeName, const QString& Attr, const QString& Value) const;
    TxmlNode* GetNodeAttr(const QByteArray& NodePath, QByteArrayView Attr, const QByteArray& Value) const;
    // Raises ExmlCycleError, changing nothing, when Node is this node or one of its ancestors.
    void Merge(TxmlNode* Node, const QByteArray& AttrName);
    void AddFile(const QString& FileName, const QByteArray& AttrName);
    // Both copy from a detached snapshot when Node is this node, an ancestor or a descendant.
    void CopyNode(TxmlNode* Node, bool AddNode);
    void Assign(TxmlNode* Node);
    QByteArray AttrText();
    QByteArray OutDentValue();

    // --- file format
    void LoadFromFile(const QString& FileName, const QByteArray& Encoding = QByteArray());
    // The writers raise ExmlWriteError, before anything is written, for an element without a name that
    // holds a value or attributes; given Dropped, they write the rest instead, that element as its
    // children alone, and add a description of what was left out to Dropped. SaveToFile writes
    // atomically: the file is replaced only once every byte is on the disk; otherwise it stays as it was
    // and EFCreateError names the file and the reason. SaveToStream raises it when the stream (a file's
    // buffer included) does not take every byte.
    void SaveToFile(const QString& FileName, const QByteArray& Encoding = QByteArray(),
        TWriteXMLOptions Options = TWriteXMLOptions(DefaultWriteXMLOptions), QStringList* Dropped = nullptr);
    void SaveToStream(QIODevice& Stream, const QByteArray& Encoding = QByteArray(),
        TWriteXMLOptions Options = TWriteXMLOptions(DefaultWriteXMLOptions), QStringList* Dropped = nullptr);
    // The bytes SaveToStream would write.
    QByteArray SaveToBytes(const QByteArray& Encoding = QByteArray(),
        TWriteXMLOptions Options = TWriteXMLOptions(DefaultWriteXMLOptions), QStringList* Dropped = nullptr);
    void SaveToStrings(QStringList& List, int Level, TWriteXMLOptions Options);

private:
    friend class TxmlParser;
    friend class TxmlWriter;
    void DetachChild(TxmlNode* Child);
    void AppendChild(TxmlNode* Child);
    TStrAttrHash& EnsureAttr();
    void CopyChildrenFrom(const TxmlNode* Source);
    // Calls Test on every descendant in document order and returns its first non-null answer. Without
    // recursion, so that deep documents cannot overflow the stack.
    template <typename F> TxmlNode* FirstInDescendants(F Test) const
    {
        std::vector<std::pair<const TxmlNode*, size_t>> stack { { this, 0 } };
        while (!stack.empty()) {
            auto& [node, i] = stack.back();
            if (i >= node->FNodes.size()) {
                stack.pop_back();
                continue;
            }
            const TxmlNode* child = node->FNodes[i++];
            if (TxmlNode* found = Test(child))
                return found;
            if (!child->FNodes.empty())
                stack.emplace_back(child, 0);
        }
        return nullptr;
    }

    bool FPrepared = false;
    TxmlNodeType FNodeType = xnText;
    bool FValid = false;
    bool FWatched = false;
    // The attribute list is kept in the node (one allocation less per element); FHasAttr tells an empty
    // list from none.
    bool FHasAttr = false;
    int FLineNumber = -1;
    QByteArray FValue;
    QByteArray FName;
    TxmlNode* FParent = nullptr;
    TNodes FNodes;
    TStrAttrHash FAttrList;

public:
    // Nodes come by the thousand and are freed together: they are carved from large blocks and reused
    // through a free list, which spares the general allocator's work and overhead per node.
    static void* operator new(size_t Size);
    static void operator delete(void* Node, size_t Size);
};

// Reports the destruction of a watched node to the wrappers of the node interfaces (unit XMLImpl).
void NotifyXMLNodeDestroyed(const TxmlNode* Node);

// Reads an XML file into a new document root named "Root"; a missing file gives an empty root.
std::unique_ptr<TxmlNode> LoadXMLFile(const QString& FileName);

// Character references: "&amp;", "&lt;", "&gt;", "&quot;", "&nbsp;" and "&#n;" up to 127.
QByteArray XMLUnescape(const QByteArray& Text);
QString XMLEscape(QStringView Text);
// The entity that stands for c in written text, or nullptr when c is written as it is.
inline const char* XMLEntity(char16_t c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    default:
        return nullptr;
    }
}
// Appends the escaped 8-bit text (up to its first zero byte) to out.
void XMLEscapeAppend(QByteArray& out, QByteArrayView Text);
QString StripAmpersands(const QString& Text);
