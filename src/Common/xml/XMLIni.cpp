/*
 * Implements the settings store on a TxmlNode tree. Keys are walked level by level from the root
 * or, with a leading "\", from the current key held in FNode, and values are attributes of that
 * key. Every public operation runs its work inside Guard, so any exception becomes INI_FAIL and
 * only FlushError and ReadError keep a reason. The tree is read whole when a file name is set and
 * written only by DoFlush, either to the stream or atomically to the file. The current key and
 * bookmarks are TxmlNodeRef, so an element destroyed under them raises EXMLNodeFreed or reads as
 * gone rather than being touched.
 */
#include "Common/xml/XMLIni.h"
#include "Common/GraphUtils.h"
#include "Common/xStrUtils.h"
#include "Common/xml/xXMLParser.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/NameCompare.h"
#include "platform/NumParse.h"
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>

namespace {
// Element and attribute names reach the tree as code-page bytes; attribute values are passed on as
// QString.
QByteArray Ansi(const QString& Text)
{
    return CodePage::FromUnicode(Text);
}

// Every failure inside an operation becomes the one failing status; callers
// raise with IniCheck.
template <class F> TIniStatus Guard(F&& Body)
{
    // catch (...) also takes exceptions that are not Exception, so a caller cannot tell any two
    // failures apart.
    try {
        Body();
        return INI_OK;
    } catch (...) {
        return INI_FAIL;
    }
}

// Empty parts are skipped, so "\A\\B\" gives A, B; the leading "\" matters only to WalkStart and
// Resolve.
QStringList KeyLevels(const QString& Key)
{
    return Key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// Lines cut at CR, LF or CR LF; a final line break adds no empty line.
QStringList TextLines(const QString& Text)
{
    // One trailing empty part is dropped: "a\r\nb\n" gives a, b; "a\n\n" gives a and one empty
    // line; "" gives no lines.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = Text.split(lineBreak);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Strips code units up to 32 (space and control characters) from both ends; ReadList relies on
// this to drop its final "\r\n".
QString TrimControls(const QString& Text)
{
    qsizetype b = 0, e = Text.size();
    while (b < e && Text[b].unicode() <= 32)
        ++b;
    while (e > b && Text[e - 1].unicode() <= 32)
        --e;
    return Text.mid(b, e - b);
}

// A field that does not parse as an integer gives Default, so each coordinate falls back on its
// own.
int PointField(const QString& Text, int N, const char* Delimiters, int Default)
{
    int32_t value = 0;
    return NumParse::TryStrToInt(ExtractWord(Text, N, CharSet(Delimiters)), value) ? value : Default;
}
} // namespace

IniException::IniException()
    : Exception(QStringLiteral("Open key before writing"))
{
}

// Where a key resolves without creating anything: the deepest existing element
// and the levels that a creating walk would append below it.
struct TXMLIni::TResolved {
    // Never null: Resolve starts it from NeedRoot or NeedKey, which raise instead.
    TxmlNode* Deepest = nullptr;
    // Level names below Deepest that do not exist yet, in key order.
    QStringList Missing;

    // Whether the element this stands for is Other's element or one of its
    // ancestors.
    bool Contains(const TResolved& Other) const
    {
        // An existing element contains Other when Other stops at it or below it, whatever Other
        // still has missing.
        if (Missing.isEmpty())
            return Other.Deepest == Deepest || Deepest->IsAncestorOf(Other.Deepest);
        // With missing levels, Other lies inside only if it stops at the same element and
        // continues with these names: {X, [A]} contains {X, [A, B]} but not {X, [B]}.
        if (Other.Deepest != Deepest || Other.Missing.size() < Missing.size())
            return false;
        for (qsizetype i = 0; i < Missing.size(); ++i)
            if (!NameCompare::SameNameA(Ansi(Missing[i]), Ansi(Other.Missing[i])))
                return false;
        return true;
    }
};

TXMLIni::TXMLIni(const QString& FileName)
{
    try {
        // An empty FileName equals the empty FFileName, so DoSetFileName returns at once and no
        // tree is made; a read failure is kept in ReadError.
        DoSetFileName(FileName);
    } catch (...) {
        // An unreadable file leaves the store without a tree; it writes nothing
        // until a file name is set.
    }
}

TXMLIni::TXMLIni(QIODevice* Stream)
    : FStream(Stream)
{
    TxmlParser parser;
    // With no stream the parser reads nothing.
    if (Stream)
        parser.LoadFromStream(*Stream);
    // Held by shared_ptr so stores built from this one keep the tree alive after this store is
    // gone.
    FOwnedTree = std::shared_ptr<TxmlNode>(parser.TakeRoot());
    FRoot = TxmlNodeRef(FOwnedTree.get());
    FNode = FRoot;
}

TXMLIni::TXMLIni(TxmlNode* Node)
    : FRoot(Node)
{
}

TXMLIni::TXMLIni(IXMLIni& XMLIni)
{
    // A store of this class shares ownership of the tree; the stream and read-only flag are not
    // carried over.
    if (auto* other = dynamic_cast<TXMLIni*>(&XMLIni)) {
        FFileName = other->FFileName;
        FNewMode = other->FNewMode;
        FOwnedTree = other->FOwnedTree;
        FRoot = other->FRoot;
        FNode = other->FNode;
        return;
    }
    // A foreign store is read through its interface; UnwrapXMLNode raises EXMLInvalidCast for
    // nodes not from this layer, and no ownership is shared, so that tree must outlive this store.
    IXMLNodePtr root, current;
    IniCheck(XMLIni.GetRoot(root));
    IniCheck(XMLIni.GetCurrent(current));
    IniCheck(XMLIni.GetFileName(FFileName));
    FRoot = TxmlNodeRef(UnwrapXMLNode(root));
    FNode = TxmlNodeRef(UnwrapXMLNode(current));
}

TXMLIni::~TXMLIni() = default;

TxmlNode* TXMLIni::NeedRoot() const
{
    // Get raises EXMLNodeFreed if the root was destroyed.
    TxmlNode* root = FRoot.Get();
    if (!root)
        throw Exception(QStringLiteral("The settings store has no document"));
    return root;
}

TxmlNode* TXMLIni::NeedKey() const
{
    // The root itself is an acceptable key here.
    TxmlNode* key = FNode.Get();
    if (!key)
        throw IniException();
    return key;
}

TxmlNode* TXMLIni::ValueKey() const
{
    TxmlNode* key = FNode.Get();
    // Values and key removal refuse the root as well, so nothing is written as an attribute of the
    // document root.
    if (!key || key == FRoot.GetIfAlive())
        throw IniException();
    return key;
}

void TXMLIni::DoSetFileName(const QString& FileName)
{
    // Pending changes are written before the store switches away, and before the same-name check
    // below.
    if (!FFileName.isEmpty() || FStream)
        DoFlush();
    if (FileName == FFileName)
        return;
    // State is cleared before reading, so a failed read leaves no tree and no bookmarks into the
    // old one.
    FStream = nullptr;
    FFileName = FileName;
    FNode = TxmlNodeRef();
    FRoot = TxmlNodeRef();
    FOwnedTree.reset();
    FBookmarks.clear();
    FReadError.clear();
    // An empty name is a file that does not exist: an empty tree, which Flush never writes anywhere.
    try {
        mode_t mode = 0;
        const std::optional<QByteArray> bytes = ReadWholeFile(FileName, &mode);
        TxmlParser parser(nullptr);
        if (bytes)
            parser.LoadFromBuffer(bytes->constData(), bytes->size());
        FOwnedTree = std::shared_ptr<TxmlNode>(parser.TakeRoot());
        // Only permission bits of the read file are kept; a file that was not read is written
        // later with 0666.
        FNewMode = bytes ? (mode & 0777) : 0666;
    } catch (const Exception& e) {
        // The rethrow skips the assignments below, so FRoot and FNode stay empty after a failed
        // read.
        FReadError = e.Message();
        throw;
    }
    FRoot = TxmlNodeRef(FOwnedTree.get());
    FNode = FRoot;
}

bool TXMLIni::DoFlush()
{
    FFlushError.clear();
    // Read-only and no live root return false with FlushError left empty: nothing was due to be
    // written.
    if (FReadOnly)
        return false;
    TxmlNode* root = FRoot.GetIfAlive();
    if (!root)
        return false;
    // What the file cannot hold (an element without a name that holds a value or attributes, a name the
    // reader would take otherwise) is left out and reported: the settings around it are saved all the same.
    QStringList dropped;
    // Runs only after a successful write, so dropped parts of a failed write are not reported.
    auto report = [&] {
        for (const QString& what : dropped)
            qWarning("Settings \"%s\": %s was not saved", qUtf8Printable(FFileName), qUtf8Printable(what));
    };
    try {
        // A stream takes precedence over the file name; it is written at its current position.
        if (FStream) {
            root->SaveToStream(*FStream, QByteArray(), TWriteXMLOptions(DefaultWriteXMLOptions), &dropped);
            report();
            return true;
        }
        if (FFileName.isEmpty())
            return false;
        const QString folder = QFileInfo(FFileName).absolutePath();
        // Missing folders on the way to the file are created first.
        MakeFolderPath(folder);
        // A file that went away meanwhile comes back no more open than the one that was read.
        WriteFileAtomically(FFileName,
            root->SaveToBytes(QByteArray(), TWriteXMLOptions(DefaultWriteXMLOptions), &dropped), FNewMode);
        report();
        return true;
    } catch (const Exception& e) {
        // Only Exception and std::exception are caught and recorded; any other exception leaves
        // Flush.
        FFlushError = e.Message();
    } catch (const std::exception& e) {
        FFlushError = QString::fromLocal8Bit(e.what());
    }
    return false;
}

TIniStatus TXMLIni::SetFileName(const QString& FileName)
{
    return Guard([&] { DoSetFileName(FileName); });
}

TIniStatus TXMLIni::GetFileName(QString& Result)
{
    Result = FFileName;
    return INI_OK;
}

TIniStatus TXMLIni::GetReadOnly(bool& Result)
{
    Result = FReadOnly;
    return INI_OK;
}

TIniStatus TXMLIni::SetKeyNode(const IXMLNodePtr& Node)
{
    // A null Node gives an empty key; a foreign node makes the call fail.
    return Guard([&] { FNode = TxmlNodeRef(UnwrapXMLNode(Node)); });
}

TIniStatus TXMLIni::GetKeyNode(IXMLNodePtr& Result)
{
    // An empty key gives a null Result; a destroyed key makes the call fail.
    return Guard([&] { Result = TXMLNodeWrap::Create(FNode.Get()); });
}

TIniStatus TXMLIni::GetCurrent(IXMLNodePtr& Result)
{
    return GetKeyNode(Result);
}

TIniStatus TXMLIni::GetRoot(IXMLNodePtr& Result)
{
    return Guard([&] { Result = TXMLNodeWrap::Create(FRoot.Get()); });
}

TIniStatus TXMLIni::SetRoot(const IXMLNodePtr& Node)
{
    // Only the root reference changes; the current key and the owned tree stay as they were.
    return Guard([&] { FRoot = TxmlNodeRef(UnwrapXMLNode(Node)); });
}

TIniStatus TXMLIni::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    return INI_OK;
}

TIniStatus TXMLIni::GetBookmark(qint32& Result)
{
    // Bookmark numbers are 1-based indexes into FBookmarks and 0 means no key; entries are never
    // removed, so numbers stay stable.
    return Guard([&] {
        TxmlNode* key = FNode.Get();
        if (!key) {
            Result = 0;
            return;
        }
        // A live bookmark on the same element is reused: with [A, B] and B current the result is
        // 2; with C current, C is added as 3.
        for (size_t i = 0; i < FBookmarks.size(); ++i)
            if (FBookmarks[i].GetIfAlive() == key) {
                Result = qint32(i + 1);
                return;
            }
        FBookmarks.push_back(FNode);
        Result = qint32(FBookmarks.size());
    });
}

TIniStatus TXMLIni::SetBookmark(qint32 Value)
{
    return Guard([&] {
        // Bookmark 0 clears the current key.
        if (Value == 0) {
            FNode = TxmlNodeRef();
            return;
        }
        // Out of range or on a destroyed element fails and leaves the current key unchanged.
        if (Value < 0 || size_t(Value) > FBookmarks.size() || !FBookmarks[size_t(Value) - 1].Alive())
            throw Exception(QStringLiteral("Unknown bookmark"));
        FNode = FBookmarks[size_t(Value) - 1];
    });
}

TIniStatus TXMLIni::SectionClear()
{
    return Guard([&] {
        TxmlNode* key = ValueKey();
        // Children and attributes are removed; the element stays and remains current.
        key->Clear();
        if (TStrAttrHash* attr = key->Attr())
            attr->Clear();
    });
}

TIniStatus TXMLIni::SectionDelete()
{
    return Guard([&] {
        TxmlNode* key = ValueKey();
        // The current key is dropped before its element is removed; an element without a parent
        // stays in the tree.
        FNode = TxmlNodeRef();
        if (key->Parent())
            key->Remove();
    });
}

TIniStatus TXMLIni::SectionCount(qint32& Result)
{
    return Guard([&] {
        TxmlNode* key = FNode.Get();
        const TStrAttrHash* attr = key ? key->Attr() : nullptr;
        // Counts attributes, not child keys; no key gives 0, and the root is allowed here.
        Result = attr ? attr->Count() : 0;
    });
}

TIniStatus TXMLIni::Flush(bool& Written)
{
    // Always INI_OK; whether anything was written is told by Written and FlushError.
    Written = DoFlush();
    return INI_OK;
}

TIniStatus TXMLIni::Reload()
{
    return Guard([&] { DoSetFileName(FFileName); });
}

TIniStatus TXMLIni::Check(bool& Result)
{
    return Guard([&] { NeedRoot()->Check(Result); });
}

TIniStatus TXMLIni::AddItem(qint32)
{
    return Guard([&] { throw Exception(QStringLiteral("not implemented")); });
}

TIniStatus TXMLIni::MergeFileName(const QString&)
{
    return INI_OK;
}

TxmlNode* TXMLIni::WalkStart(const QString& Key)
{
    // Called first even for relative keys, so a store without a document fails either way.
    TxmlNode* root = NeedRoot();
    // A relative key needs an open key (IniException otherwise).
    if (Key.startsWith(QLatin1Char('\\')))
        return NeedKey();
    // An absolute key makes the root current before the walk.
    FNode = TxmlNodeRef(root);
    return root;
}

TIniStatus TXMLIni::FindKey(const QString& Key, bool& Found)
{
    // The deepest element found stays current even when the walk stops early: "A\B\C" with only
    // A\B present leaves A\B current and Found false.
    return Guard([&] {
        TxmlNode* cur = WalkStart(Key);
        bool found = true;
        for (const QString& level : KeyLevels(Key)) {
            TxmlNode* child = cur->FindNode(Ansi(level));
            if (!child) {
                found = false;
                break;
            }
            cur = child;
        }
        FNode = TxmlNodeRef(cur);
        Found = found;
    });
}

bool TXMLIni::DoOpenKey(const QString& Key, bool CanCreate, int Index)
{
    TxmlNode* cur = WalkStart(Key);
    const QStringList levels = KeyLevels(Key);
    for (qsizetype i = 0; i < levels.size(); ++i) {
        const QByteArray name = Ansi(levels[i]);
        TxmlNode* child;
        if (i + 1 < levels.size()) {
            // Intermediate levels take the first child of that name; only the last level uses
            // Index, with anything below -1 treated as -1.
            child = cur->FindNode(name);
        } else {
            int index = std::max(Index, -1);
            child = cur->FindNode(name, index);
        }
        if (!child) {
            if (!CanCreate) {
                // Unlike FindKey, a failed open leaves no key current.
                FNode = TxmlNodeRef();
                return false;
            }
            // Each missing level is created, so "A\B" with neither present makes both.
            child = cur->Add(name);
        }
        cur = child;
        FNode = TxmlNodeRef(cur);
    }
    // A key with no levels ("" or "\") leaves the start element current.
    FNode = TxmlNodeRef(cur);
    return true;
}

TIniStatus TXMLIni::OpenKey(const QString& Key, bool CanCreate, qint32 Index, bool& Opened)
{
    return Guard([&] { Opened = DoOpenKey(Key, CanCreate, Index); });
}

TIniStatus TXMLIni::OpenKey(const QString& Key, const QString& Attr, bool CanCreate, bool& Opened)
{
    return Guard([&] {
        TxmlNode* cur = WalkStart(Key);
        const QStringList levels = KeyLevels(Key);
        // A key with no levels counts as found at its start.
        TxmlNode* found = levels.isEmpty() ? cur : nullptr;
        for (qsizetype i = 0; i < levels.size() && cur; ++i) {
            const QByteArray name = Ansi(levels[i]);
            // The walk stops at the first level not found, leaving found null.
            cur = i + 1 < levels.size() ? cur->FindNode(name) : cur->FindNode(name, Attr);
            found = cur;
        }
        if (found) {
            FNode = TxmlNodeRef(found);
            Opened = true;
            return;
        }
        FNode = TxmlNodeRef();
        Opened = false;
        if (!CanCreate)
            return;
        // Creation opens the parent path with creation and adds the last level anew: "A\B" opens
        // "A\", "\B" the current key, "B" the root.
        QString key = Key;
        if (key.endsWith(QLatin1Char('\\')))
            key.chop(1);
        const qsizetype slash = key.lastIndexOf(QLatin1Char('\\'));
        const QString last = key.mid(slash + 1);
        // A key ending in an empty level, such as "" or "A\\", creates nothing and reports not
        // opened.
        if (last.isEmpty())
            return;
        Opened = DoOpenKey(key.left(slash + 1), true, -1);
        if (!Opened)
            return;
        // Added even when an element of that name exists, since the search failed only on Attr.
        TxmlNode* created = NeedKey()->Add(Ansi(last));
        // The new element takes the first "name=value" of Attr; later lines are not
        // attributes of it.
        const QString first = TextLines(Attr).value(0);
        const qsizetype eq = first.indexOf(QLatin1Char('='));
        // A line without "=" is taken whole as the attribute name.
        const QString attrName = eq < 0 ? first : first.left(eq);
        if (!attrName.isEmpty())
            created->SetValues(Ansi(attrName), ExtractWord(first, 2, CharSet("=")));
        FNode = TxmlNodeRef(created);
    });
}

TXMLIni::TResolved TXMLIni::Resolve(const QString& Key, const TResolved* Current) const
{
    // Touches neither the tree nor the current key.
    TResolved r;
    const QStringList levels = KeyLevels(Key);
    if (Key.startsWith(QLatin1Char('\\'))) {
        // A relative key resolves from Current, since MoveKey opens OldKey, making it current,
        // before it opens NewKey.
        if (Current) {
            r = *Current;
        } else {
            r.Deepest = NeedKey();
        }
    } else {
        r.Deepest = NeedRoot();
    }
    for (const QString& level : levels) {
        // Once one level is missing, nothing below it can exist, so later levels are added to
        // Missing unsearched.
        TxmlNode* child = r.Missing.isEmpty() ? r.Deepest->FindNode(Ansi(level)) : nullptr;
        if (child)
            r.Deepest = child;
        else
            r.Missing << level;
    }
    return r;
}

TIniStatus TXMLIni::MoveKey(const QString& OldKey, const QString& NewKey, IXMLNodePtr& Result)
{
    return Guard([&] {
        // A key cannot move into its own subtree, nor onto one of its ancestors:
        // clearing the target would destroy the key being moved. Refuse before
        // anything is created or changed.
        const TResolved oldKey = Resolve(OldKey, nullptr);
        const TResolved newKey = Resolve(NewKey, &oldKey);
        if (oldKey.Contains(newKey) || newKey.Contains(oldKey))
            throw Exception(QStringLiteral("A key cannot be moved into its own subtree"));
        // OldKey is created if absent and becomes the start of a relative NewKey.
        DoOpenKey(OldKey, true, -1);
        TxmlNode* o = NeedKey();
        DoOpenKey(NewKey, true, -1);
        // The root is refused as a target.
        TxmlNode* n = ValueKey();
        n->Clear();
        if (TStrAttrHash* attr = n->Attr())
            attr->Clear();
        // The cleared target is placed beside the old key, then the names are swapped: old "S\A",
        // new "S\B" leaves A's content under B and an empty A, which is current and returned.
        if (n->Parent() != o->Parent())
            n->SetParent(o->Parent());
        const QByteArray name = n->Name();
        n->SetName(o->Name());
        o->SetName(name);
        FNode = TxmlNodeRef(n);
        Result = TXMLNodeWrap::Create(n);
    });
}

TIniStatus TXMLIni::WriteString(const QString& Name, const QString& Value)
{
    return Guard([&] { ValueKey()->SetValues(Ansi(Name), Value); });
}

QString TXMLIni::DoReadString(const QString& Name, const QString& Default) const
{
    // An attribute holding "" reads as Default, the same as a missing one.
    const QString value = ValueKey()->GetValues(Ansi(Name));
    return value.isEmpty() ? Default : value;
}

TIniStatus TXMLIni::ReadString(const QString& Name, const QString& Default, QString& Result)
{
    return Guard([&] { Result = DoReadString(Name, Default); });
}

TIniStatus TXMLIni::WriteInteger(const QString& Name, qint32 Value)
{
    return WriteString(Name, QString::number(Value));
}

TIniStatus TXMLIni::ReadInteger(const QString& Name, qint32 Default, qint32& Result)
{
    return Guard([&] {
        int32_t value = 0;
        // Read with an empty default, so a missing or non-numeric value gives Default.
        Result = NumParse::TryStrToInt(DoReadString(Name, QString()), value) ? value : Default;
    });
}

TIniStatus TXMLIni::WriteBool(const QString& Name, bool Value)
{
    return WriteString(Name, Value ? QStringLiteral("True") : QStringLiteral("False"));
}

TIniStatus TXMLIni::ReadBool(const QString& Name, bool Default, bool& Result)
{
    return Guard([&] {
        const QString text = DoReadString(Name, QString());
        // Any non-empty text goes to TextToBool.
        Result = text.isEmpty() ? Default : TextToBool(text);
    });
}

TIniStatus TXMLIni::ReadRect(const QString& Name, const QRect& Default, QRect& Result)
{
    return Guard([&] {
        // Default is written in the stored form, so a missing value parses to it: (10,20) to
        // (109,219) gives "[10,20,109,219]".
        const QString fallback = QStringLiteral("[%1,%2,%3,%4]")
                                     .arg(Default.left())
                                     .arg(Default.top())
                                     .arg(Default.right())
                                     .arg(Default.bottom());
        QRect r;
        StrToRect(DoReadString(Name, fallback), Default, r);
        Result = r;
    });
}

TIniStatus TXMLIni::WriteRect(const QString& Name, const QRect& Value)
{
    // Stores right and bottom, not width and height: QRect(0, 0, 100, 50) gives "[0,0,99,49]".
    return WriteString(Name,
        QStringLiteral("[%1,%2,%3,%4]")
            .arg(Value.left())
            .arg(Value.top())
            .arg(Value.right())
            .arg(Value.bottom()));
}

TIniStatus TXMLIni::ReadPoint(const QString& Name, const QPoint& Default, QPoint& Result)
{
    return Guard([&] {
        const QString text = DoReadString(Name, QString());
        Result = QPoint(PointField(text, 1, ",[", Default.x()), PointField(text, 2, ",]", Default.y()));
    });
}

TIniStatus TXMLIni::WritePoint(const QString& Name, const QPoint& Value)
{
    // Stored as "[x,y]", the form ReadPoint reads back.
    return WriteString(Name, QStringLiteral("[%1,%2]").arg(Value.x()).arg(Value.y()));
}

TIniStatus TXMLIni::WriteList(const QString& Name, const QString& Text, qint32 Count)
{
    return Guard([&] {
        // Lists are allowed under the root; the first child of that name is reused, otherwise one
        // is added.
        TxmlNode* key = NeedKey();
        const QByteArray name = Ansi(Name);
        TxmlNode* list = key->FindNode(name);
        if (!list)
            list = key->Add(name);
        list->WriteList(TextLines(Text), Count);
    });
}

TIniStatus TXMLIni::ReadList(const QString& Name, QString& Result)
{
    return Guard([&] {
        // A missing list gives an empty Result without failing.
        TxmlNode* list = NeedKey()->FindNode(Ansi(Name));
        if (!list) {
            Result.clear();
            return;
        }
        QString text;
        // Each item's value is followed by "\r\n" and the end is trimmed, so items "a", "b" give
        // "a\r\nb".
        for (TxmlNode* item : *list)
            text += CodePage::ToUnicode(item->GetValue()) + QStringLiteral("\r\n");
        Result = TrimControls(text);
    });
}

TIniStatus TXMLIni::ReadOrdValue(
    const QString& Name, const QString& EnumNames, qint32 Default, qint32& Result)
{
    // Default and result cross between signed and unsigned bit for bit, so -1 comes back as -1;
    // reading is allowed at the root, unlike writing.
    return Guard(
        [&] { Result = qint32(NeedKey()->GetOrdValue(Ansi(Name), Ansi(EnumNames), quint32(Default))); });
}

TIniStatus TXMLIni::WriteOrdValues(const QString& Name, const QString& EnumNames, qint32 Value)
{
    return Guard([&] { ValueKey()->SetOrdValue(Ansi(Name), Ansi(EnumNames), quint32(Value)); });
}

TIniStatus TXMLIni::Sort(qint32)
{
    return INI_OK;
}
