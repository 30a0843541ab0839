// The project data module: folders, documents, bus and image lists.
#include "project/dmProject.h"
#include "Common/MessageBus.h"
#include "Common/PathUtils.h"
#include "Common/wizard/cmWizard.h"
#include "Common/xml/XMLIni.h"
#include "Common/xml/xXML.h"
#include "Common/xml/xXMLParser.h"
#include "db/DBConnectProp.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/QsException.h"
#include "project/DBProducer.h"
#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

TProjectData* ProjectData = nullptr;
IMessageBusEx* ProjectBus = nullptr;

namespace {

const char* const TreeImages[]
    = { "database", "database_disabled", "table", "view", "index", "column", "field_binary", "field_numeric",
          "field_text", "field_date", "field_key", "folder", "server", "index_column" };
const char* const SQLEditImages[] = { "sqlrun", "show_null", "refresh", "structure" };

template <size_t N>
std::unique_ptr<TPngImageList> MakeImageList(const char* Folder, const char* const (&names)[N])
{
    auto list = std::make_unique<TPngImageList>();
    for (const char* name : names)
        list->Add(QString::fromLatin1(name),
            ProgramImage(QString::fromLatin1(Folder) + QLatin1Char('/') + QString::fromLatin1(name)));
    return list;
}

// Whether the lenient reader took in the whole file. It rejects nothing, but an element whose end never
// came stays invalid: the file ended inside it (cut off, or noise that happens to hold a "<"), or a hand
// edit left it open and the elements after it became its children. An end tag that closed nothing sent
// what followed to the top. Either way the file says less than its writer meant, and so does one that
// ends inside a tag or a comment. Text outside of every element is noise too; our writer puts none there.
bool IsWholeDocument(TxmlNode& Root, bool Truncated, bool UnmatchedEndTag)
{
    if (Truncated || UnmatchedEndTag)
        return false;
    // Without recursion: a list of entries that all lack their "/" nests as deep as it is long.
    std::vector<const TxmlNode*> stack(Root.begin(), Root.end());
    while (!stack.empty()) {
        const TxmlNode* node = stack.back();
        stack.pop_back();
        if (node->NodeType() != xnComment && !node->Valid())
            return false;
        stack.insert(stack.end(), node->begin(), node->end());
    }
    return Root.GetValue().trimmed().isEmpty();
}

// The last node the reader made: the element whose start tag the input ended in, when it did.
TxmlNode* LastNode(TxmlNode& Root)
{
    TxmlNode* node = &Root;
    while (node->Count() > 0)
        node = node->Nodes(node->Count() - 1);
    return node == &Root ? nullptr : node;
}

// Whether a list of databases can be taken from a file that was not read whole: it holds the list
// element with at least one entry.
bool HoldsEntries(TxmlNode& Root)
{
    TxmlNode* list = Root.Find("servers");
    return list && list->Find("server");
}

bool IsEntry(const TxmlNode* Node)
{
    return Node->NodeType() != xnComment && Node->IsName("server");
}

// Makes every "server" element of the document an entry of the list: a child of the first top-level
// "servers" element (made when there is none), in the order the file gave them. The reader may have put
// one anywhere: inside an entry left open, or at the top after an end tag that closed the list early.
// Listed from there, it would be saved where the next start cannot see it, and removing the entry that
// holds it would take it along. Everything else stays where the reader put it; an entry keeps what else
// it holds. The list's other children keep their places among the entries.
void GatherEntries(TxmlNode& Root)
{
    TxmlNode* list = Root.Find("servers");
    // The entries and the list's other children with their places in the document, and the nodes that
    // hold entries. Without recursion: a list of entries that all lack their "/" nests as deep as it is
    // long.
    std::vector<std::pair<TxmlNode*, size_t>> entries;
    std::vector<std::pair<TxmlNode*, size_t>> others;
    std::vector<TxmlNode*> parents;
    bool gathered = true;
    size_t place = 0;
    std::vector<TxmlNode*> stack { &Root };
    while (!stack.empty()) {
        TxmlNode* node = stack.back();
        stack.pop_back();
        bool holdsEntries = false;
        for (int i = node->Count() - 1; i >= 0; --i) {
            TxmlNode* child = node->Nodes(i);
            holdsEntries = holdsEntries || IsEntry(child);
            stack.push_back(child);
        }
        if (holdsEntries) {
            parents.push_back(node);
            gathered = gathered && node == list;
        }
        if (node == &Root)
            continue;
        ++place;
        if (IsEntry(node))
            entries.emplace_back(node, place);
        else if (node->Parent() == list)
            others.emplace_back(node, place);
    }
    if (gathered)
        return;
    if (!list)
        list = Root.Add("servers");
    if (std::find(parents.begin(), parents.end(), list) == parents.end())
        parents.push_back(list);
    // Each of them gives up all its children at once (from the last, which leaves fastest) and takes
    // back the ones that stay. An entry may hold another, so all leave before any is placed.
    std::vector<std::vector<TxmlNode*>> kept(parents.size());
    for (size_t p = 0; p < parents.size(); ++p) {
        TxmlNode* parent = parents[p];
        while (parent->Count() > 0) {
            TxmlNode* child = parent->Nodes(parent->Count() - 1);
            child->SetParent(nullptr);
            if (parent != list && !IsEntry(child))
                kept[p].push_back(child);
        }
    }
    for (size_t p = 0; p < parents.size(); ++p)
        for (auto it = kept[p].rbegin(); it != kept[p].rend(); ++it)
            parents[p]->Add(*it);
    std::vector<std::pair<TxmlNode*, size_t>> placed;
    placed.reserve(entries.size() + others.size());
    std::merge(entries.begin(), entries.end(), others.begin(), others.end(), std::back_inserter(placed),
        [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& node : placed)
        list->Add(node.first);
}

// The list that Bytes hold, and whether the reader took them in whole; nullptr when they give none.
std::unique_ptr<TxmlNode> ParseServers(const QByteArray& Bytes, bool& Whole)
{
    Whole = false;
    // Our files are 8-bit text: a NUL byte means UTF-16, another program's file or noise.
    if (Bytes.contains('\0'))
        return nullptr;
    TxmlParser parser;
    parser.LoadFromBuffer(Bytes.constData(), Bytes.size());
    const bool truncated = parser.Truncated();
    const bool cutStartTag = parser.EndedInStartTag();
    const bool unmatched = parser.UnmatchedEndTag();
    std::unique_ptr<TxmlNode> root = parser.TakeRoot();
    if (IsWholeDocument(*root, truncated, unmatched)) {
        Whole = true;
        GatherEntries(*root);
        return root;
    }
    // A hand edit or a cut last line: the list is what the reader took in. An element in whose start tag
    // the file ended is left out, since its path may be cut too. One whose start tag is complete holds
    // all its data, whether it closed itself or the file ends anywhere in its end tag or in the list's.
    TxmlNode* last = cutStartTag ? LastNode(*root) : nullptr;
    if (last && last->NodeType() != xnComment && !last->Valid())
        last->Parent()->Delete(last);
    GatherEntries(*root);
    if (!HoldsEntries(*root))
        return nullptr;
    return root;
}

// Stem, or Stem with a number, whichever nothing has yet or is a file that holds Bytes already (Holds).
// A name that anything else has (a folder, a pipe, a link, a file that cannot be read) is passed over.
QString CopyName(const QString& Stem, const QByteArray& Bytes, bool& Holds)
{
    Holds = false;
    QString name = Stem;
    for (int n = 2; PathExists(name); ++n) {
        struct stat st;
        if (lstat(CodePage::EncodeName(name).constData(), &st) == 0 && S_ISREG(st.st_mode)
            && st.st_size == Bytes.size()) {
            try {
                if (ReadWholeFile(name) == Bytes) {
                    Holds = true;
                    break;
                }
            } catch (const Exception&) {
            }
        }
        name = Stem + QLatin1Char('-') + QString::number(n);
    }
    return name;
}

// The whole file; nullopt when there is none (a link to nothing included). What is no file (a folder, a
// named pipe) raises ENotAFile without being opened, so a pipe in the list's place never holds up the
// program. Mode receives the file's permissions when there is one.
std::optional<QByteArray> ReadServersFile(const QString& File, std::optional<mode_t>& Mode)
{
    mode_t mode = 0;
    std::optional<QByteArray> bytes = ReadWholeFile(File, &mode);
    if (bytes)
        Mode = mode & 0777;
    return bytes;
}

// The permissions of the list, which every file made from it or beside it keeps within: a private list
// (it may hold scrambled passwords) has private copies. A list that is gone gives a private mode.
mode_t ListMode(const QString& File)
{
    struct stat st;
    return stat(CodePage::EncodeName(File).constData(), &st) == 0 ? (st.st_mode & 0777) : 0600;
}

// Why no file can be made beside the lock: QLockFile tells only that it failed. The probe, a file of
// a lock's size under a name of its own, meets what the lock met (no permission, a read-only or full
// disk, no folder); 0 when it can be made after all.
int WhyNoLock(const QByteArray& Lock)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray probe = Lock + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        int error = WriteAndSync(fd, QByteArray(256, 'x')) ? 0 : errno;
        if (::close(fd) != 0 && error == 0 && errno != EINTR)
            error = errno;
        ::unlink(probe.constData());
        return error;
    }
    return 0;
}

// What a lock in the way says of its holder, read as QLockFile writes it: a process id, the program, the
// host's name and id, and the id of the host's boot.
struct TLockHolder {
    qint64 Pid = 0;
    QByteArray Host;
    QByteArray HostId;
    QByteArray BootId;
};

// The holder that the open lock Fd names; nullopt when it names none (empty, or not a lock of ours).
std::optional<TLockHolder> ReadLockHolder(int Fd)
{
    QByteArray text;
    char chunk[1024];
    for (ssize_t n; text.size() < 8192 && (n = ::read(Fd, chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        text.append(chunk, n);
    }
    const QList<QByteArray> lines = text.split('\n');
    bool ok = false;
    TLockHolder holder;
    holder.Pid = lines.value(0).toLongLong(&ok);
    if (!ok || holder.Pid <= 0)
        return std::nullopt;
    holder.Host = lines.value(2);
    holder.HostId = lines.value(3);
    holder.BootId = lines.value(4);
    return holder;
}

// Whether the holder may still give the lock back: a process of this host and boot that still runs, or
// one of another host, which cannot be told from here. The same reading as QLockFile's.
bool HolderMayRun(const TLockHolder& Holder)
{
    bool sameHost = Holder.Host.isEmpty() || QString::fromUtf8(Holder.Host) == QSysInfo::machineHostName();
    if (!Holder.HostId.isEmpty() && !QSysInfo::machineUniqueId().isEmpty())
        sameHost = Holder.HostId == QSysInfo::machineUniqueId();
    if (!sameHost)
        return true;
    if (!Holder.BootId.isEmpty() && Holder.BootId != QSysInfo::bootUniqueId())
        return false;
    return ::kill(pid_t(Holder.Pid), 0) == 0 || errno != ESRCH;
}

// The lock beside "servers.xml" under which every window of the program reads, changes and writes the
// list, so that none writes over what another saved meanwhile. A window that died holding it leaves a
// lock that is taken over (at once when its process is gone, after a while when it was on another host).
// A lock that can never give way to this process is told at once instead of waited on.
class TServersLock {
public:
    TServersLock(const QString& File, bool Required)
        : FName(File + QStringLiteral(".lock"))
        , FLock(FName)
    {
        // The lock is read to learn who holds it: a pipe or a folder in its place would hold up the
        // program or never give way, so it is left alone and no lock is taken.
        const QByteArray name = CodePage::EncodeName(FName);
        struct stat st;
        if (lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
            if (!Required)
                return;
            throw Exception(
                QStringLiteral("Cannot create file \"%1\". %2").arg(FName, NotAFileReason(st.st_mode)));
        }
        FLock.setStaleLockTime(StaleMs);
        if (TakeLock(File, name))
            return;
        if (!Required)
            return;
        if (!FStuck.isEmpty())
            throw Exception(FStuck);
        if (FLock.error() == QLockFile::LockFailedError)
            throw Exception(
                QStringLiteral("Another window of the program keeps the list locked (\"%1\").").arg(FName));
        const int error = WhyNoLock(name);
        throw Exception(
            QStringLiteral("Cannot create file \"%1\". %2")
                .arg(FName, error ? qt_error_string(error) : QStringLiteral("It could not be written")));
    }

private:
    // Waits for the lock as long as another window may take to save, and makes it, when it does, as
    // open to others as the list is and no more: it names this process and its host. The mask is
    // narrowed only while each try runs, so anything else made meanwhile can only be more private.
    bool TakeLock(const QString& File, const QByteArray& Name)
    {
        const mode_t list = ListMode(File);
        const QDeadlineTimer deadline(WaitMs);
        int unnamed = 0;
        for (int pause = 10;; pause = std::min(pause * 2, 500)) {
            bool locked = false;
            {
                // The lock is written too: past a file size limit it must fail as on a full disk.
                const TFileSizeSignalGuard noSignal;
                const mode_t mask = ::umask(0777);
                ::umask(mask | (0777 & ~list));
                locked = FLock.tryLock(0);
                ::umask(mask);
            }
            if (locked)
                return true;
            if (FLock.error() != QLockFile::LockFailedError)
                return false;
            FStuck = WhyStuck(Name, unnamed);
            if (!FStuck.isEmpty() || deadline.hasExpired())
                return false;
            QThread::msleep(std::min<qint64>(pause, std::max<qint64>(1, deadline.remainingTime())));
        }
    }

    // Why the lock in the way never gives way to this process; empty while waiting may help. One that
    // cannot be read says nothing of its holder and is left alone. QLockFile takes over the lock of a
    // holder that is gone by opening it for writing and removing it: when this process may do neither,
    // only a holder that may still run can give it back. A lock that names no holder may be one that is
    // being written: it is looked at twice.
    QString WhyStuck(const QByteArray& Name, int& Unnamed) const
    {
        // Not waiting on what took the lock's place meanwhile: the open never waits, and only a file is read.
        const int fd = ::open(Name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return errno == ENOENT
                ? QString()
                : QStringLiteral("Cannot open file \"%1\". %2").arg(FName, qt_error_string(errno));
        struct stat st;
        std::optional<TLockHolder> holder;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            holder = ReadLockHolder(fd);
        ::close(fd);
        int denied = faccessat(AT_FDCWD, Name.constData(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
        if (denied == 0) {
            const qsizetype slash = Name.lastIndexOf('/');
            const QByteArray folder = slash < 0 ? QByteArray(".") : Name.left(std::max<qsizetype>(1, slash));
            denied = faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
        }
        if (denied == 0 || denied == ENOENT)
            return QString();
        if (holder ? HolderMayRun(*holder) : ++Unnamed < 2)
            return QString();
        return QStringLiteral("Cannot remove file \"%1\", which no running window of the program holds. %2")
            .arg(FName, qt_error_string(denied));
    }

    static constexpr int StaleMs = 10000;
    static constexpr int WaitMs = 12000;
    QString FName;
    QLockFile FLock;
    // Why the lock can never be taken; empty when waiting may still help.
    QString FStuck;
};

// Moves the children of From to the end of Into, in order.
void MoveChildren(TxmlNode& From, TxmlNode& Into)
{
    std::vector<TxmlNode*> nodes;
    nodes.reserve(size_t(From.Count()));
    // From the last one: a child leaves its parent's list fastest from the end.
    while (From.Count() > 0) {
        TxmlNode* node = From.Nodes(From.Count() - 1);
        node->SetParent(nullptr);
        nodes.push_back(node);
    }
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        Into.Add(*it);
}

// A notice that is not told yet joins the ones to tell: a list read again after a failed save is found
// damaged again.
void Tell(QStringList& Notices, const QString& Notice)
{
    if (!Notices.contains(Notice))
        Notices << Notice;
}

// Changes to the list are not saved while the file is as it is, for Why: start-up tells the user at once,
// a later change in the error it raises.
void Refuse(QString& Locked, QStringList& Notices, bool Startup, const QString& Why)
{
    Locked = Why;
    if (Startup)
        Tell(Notices, Why);
}

// What start-up or a change tells of something that is no file in the list's place.
QString NotAFileNotice(const QString& File, const ENotAFile& Error)
{
    return QStringLiteral("The list of databases \"%1\" could not be read. It is not a file (%2), so it "
                          "stays in its place and changes to the list are not saved while it is there.")
        .arg(File, Error.Reason());
}

std::unique_ptr<TxmlNode> NewDocument()
{
    auto root = std::make_unique<TxmlNode>();
    root->SetName("Root");
    return root;
}

} // namespace

TProjectData::TProjectData(TProjectDataSetup Setup)
    : FSetup(std::move(Setup))
{
}

TProjectData::~TProjectData()
{
    if (ProjectBus == Bus())
        ProjectBus = nullptr;
    if (ProjectData == this)
        ProjectData = nullptr;
    // The desktop store writes nothing when released; only Flush writes it.
    FDesktopIni.reset();
    FXML.reset();
    FServers.reset();
    FBus.reset();
}

IMessageBusEx* TProjectData::Bus() const
{
    return FBus.get();
}

void TProjectData::DataModuleCreate()
{
    ProjectData = this;
    const QString appFolder = FSetup.AppFolder.isEmpty() ? GetAppFolder() : FSetup.AppFolder;
    FXMLPath = IncludeTrailingSlash(appFolder) + QStringLiteral("XML/");
    const QString appData = FSetup.AppDataFolder.isEmpty() ? GetAppDataFolder() : FSetup.AppDataFolder;
    FDataPath = IncludeTrailingSlash(appData) + QStringLiteral("Fernhollow/") + FSetup.ProductCode
        + QLatin1Char('/');
    FBus = std::make_unique<TMessageBus>();
    ProjectBus = FBus.get();
    FilTree = MakeImageList("tree", TreeImages);
    FilSQLEdit = MakeImageList("sqledit", SQLEditImages);
    InitXMLScheme();
    if (XMLScheme.isEmpty())
        XMLScheme = FSetup.ProductCode;
    if (XMLScheme.isEmpty())
        throw EAssertionFailed(QStringLiteral("Assertion failure"), "dmProject", 64);
    QDir().mkpath(FDataPath); // a failure shows when the server list is first saved
    FXML = LoadXMLFile(FXMLPath + XMLScheme + QStringLiteral(".xml"));
    ReadServers();
    FDesktopIni = std::make_shared<TXMLIni>(FDataPath + QStringLiteral("desktop.xml"));
}

QString TProjectData::ServersFileName() const
{
    return FDataPath + QStringLiteral("servers.xml");
}

void TProjectData::ReadServers()
{
    const QString file = ServersFileName();
    // Reading alone needs no lock, since every write replaces the file whole: a start on a list read whole
    // never waits on one. A repair (a copy kept beside, a move aside) waits for a window that is writing
    // the list, and takes the file as it is under the lock.
    std::optional<TServersLock> lock;
    std::optional<QByteArray> unlocked;
    std::unique_ptr<TxmlNode> parsed;
    bool whole = false;
    for (;;) {
        FServersFile.reset();
        FServersKnown = true;
        std::unique_ptr<TxmlNode> root;
        try {
            FServersFile = ReadServersFile(file, FServersMode);
            if (!FServersFile) {
                FServers = NewDocument();
                return;
            }
            if (!lock) {
                unlocked = FServersFile;
                parsed = ParseServers(*FServersFile, whole);
                if (parsed && whole) {
                    FServers = std::move(parsed);
                    return;
                }
                lock.emplace(file, false);
                continue;
            }
            if (FServersFile != unlocked)
                parsed = ParseServers(*FServersFile, whole);
            root = TakeServersFile(*FServersFile, std::move(parsed), whole, true);
        } catch (const ENotAFile& e) {
            // A folder, a pipe or a device is not ours to move: it stays, and no list is saved over it.
            FServersKnown = false;
            Refuse(FServersLocked, FStartupNotices, true, NotAFileNotice(file, e));
        } catch (const Exception&) {
            if (!lock) {
                lock.emplace(file, false);
                continue;
            }
            // A file that cannot be read gives no list, as noise does.
            FServersKnown = false;
            MoveServersFileAside(true);
        }
        if (!root) {
            // The file went aside (or stays, locked, in its place): the program starts with no list.
            if (FServersLocked.isEmpty()) {
                FServersFile.reset();
                FServersKnown = true;
            }
            root = NewDocument();
        }
        FServers = std::move(root);
        return;
    }
}

std::unique_ptr<TxmlNode> TProjectData::TakeServersFile(
    const QByteArray& Bytes, std::unique_ptr<TxmlNode> Root, bool Whole, bool Startup)
{
    FServersLocked.clear();
    std::unique_ptr<TxmlNode> root = std::move(Root);
    if (root && Whole)
        return root;
    const QString file = ServersFileName();
    QStringList& notices = Startup ? FStartupNotices : FChangeNotices;
    if (root) {
        // The file as it was stays beside it, since the next save writes only what was read.
        bool kept = false;
        const QString copy = CopyName(file + QStringLiteral(".bak"), Bytes, kept);
        const QString what
            = QStringLiteral("The list of databases \"%1\" was not complete; the program lists the "
                             "databases it could read from it.")
                  .arg(file);
        // Written whole or not at all: a full disk must not leave a cut copy that passes for the kept one.
        // It may hold scrambled passwords: it is open to no one the list is not open to.
        QString why;
        if (!kept) {
            try {
                WriteFileAtomically(copy, Bytes, ListMode(file));
                kept = true;
            } catch (const Exception& e) {
                why = e.Message();
            }
        }
        if (kept) {
            Tell(
                notices, what + QStringLiteral(" A copy of the file as it was is kept in \"%1\".").arg(copy));
        } else {
            Refuse(FServersLocked, notices, Startup,
                what
                    + QStringLiteral(
                        " No copy of the file could be made beside it (%1), so changes to the list are "
                        "not saved while it is there.")
                          .arg(why));
        }
        return root;
    }
    MoveServersFileAside(Startup);
    return nullptr;
}

void TProjectData::MoveServersFileAside(bool Startup)
{
    // The list is the user's: keep the file as it is, beside its place.
    const QString file = ServersFileName();
    QStringList& notices = Startup ? FStartupNotices : FChangeNotices;
    const QDateTime now = FSetup.Clock ? FSetup.Clock() : QDateTime::currentDateTime();
    const QString stem
        = file + QStringLiteral(".unreadable-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    const QString what = QStringLiteral("The list of databases \"%1\" could not be read.").arg(file);
    // A file the user may not write stays where it is: moved aside, the next save would put a new list
    // in its place.
    const int denied
        = faccessat(AT_FDCWD, CodePage::EncodeName(file).constData(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
    if (denied != 0 && denied != ENOENT) {
        Refuse(FServersLocked, notices, Startup,
            what
                + QStringLiteral(
                    " It may not be written (%1), so it stays in its place and changes to the list "
                    "are not saved while it is there.")
                      .arg(qt_error_string(denied)));
        return;
    }
    // The list written in its place is open to no one this one was not open to: the entries it keeps
    // came from here.
    struct stat st;
    const bool known = stat(CodePage::EncodeName(file).constData(), &st) == 0;
    if (::rename(CodePage::EncodeName(file).constData(), CodePage::EncodeName(aside).constData()) == 0) {
        if (known)
            FServersMode = st.st_mode & 0777;
        const QString then = Startup ? QStringLiteral("and the program starts with an empty list")
                                     : QStringLiteral("and the program keeps the list it shows");
        Tell(notices, what + QStringLiteral(" It was moved to \"%1\", %2.").arg(aside, then));
    } else {
        Refuse(FServersLocked, notices, Startup,
            what
                + QStringLiteral(" It could not be moved aside either (%1), so changes to the list are not "
                                 "saved while it is there.")
                      .arg(qt_error_string(errno)));
    }
}

QStringList TProjectData::TakeStartupNotices()
{
    return std::exchange(FStartupNotices, {});
}

QStringList TProjectData::TakeChangeNotices()
{
    return std::exchange(FChangeNotices, {});
}

bool TProjectData::UpdateServers(const QString& What, const std::function<bool(TxmlNode& Root)>& Change,
    const std::function<void(TxmlNode& Root)>& Undo)
{
    if (!FServers)
        throw Exception(QStringLiteral("The server list was not read at start-up"));
    const QString file = ServersFileName();
    try {
        // Gone since the start, or never made: the lock and the list need it, and a folder that cannot be
        // made is told with its own reason.
        MakeFolderPath(FDataPath);
        TServersLock lock(file, true);
        std::optional<QByteArray> disk;
        try {
            disk = ReadServersFile(file, FServersMode);
        } catch (const ENotAFile& e) {
            // Put there while the program runs: no list is saved over it while it is there.
            FServersKnown = false;
            Refuse(FServersLocked, FChangeNotices, false, NotAFileNotice(file, e));
            throw Exception(FServersLocked);
        }
        // The list another window saved since this one last read or wrote the file, when it did.
        std::unique_ptr<TxmlNode> fresh;
        if (!FServersKnown || disk != FServersFile || !FServersLocked.isEmpty()) {
            // What kept the list from being saved went with the file.
            if (!disk)
                FServersLocked.clear();
            if (disk) {
                bool whole = false;
                std::unique_ptr<TxmlNode> parsed = ParseServers(*disk, whole);
                fresh = TakeServersFile(*disk, std::move(parsed), whole, false);
            } else {
                fresh = NewDocument();
            }
            if (!FServersLocked.isEmpty())
                throw Exception(FServersLocked);
            // A file that gave no list went aside: the list in memory goes on in its place.
            if (!fresh) {
                FServersFile.reset();
                FServersKnown = true;
            }
        }
        TxmlNode& list = fresh ? *fresh : *FServers;
        const bool changed = Change(list);
        if (changed) {
            try {
                // Written anew when it went aside or away: no more open than the list it replaces.
                WriteFileAtomically(file, list.SaveToBytes(), FServersMode.value_or(0666));
            } catch (...) {
                // Memory stays what the file still holds.
                if (!fresh)
                    Undo(list);
                throw;
            }
            try {
                FServersFile = ReadServersFile(file, FServersMode);
                FServersKnown = true;
            } catch (const Exception&) {
                FServersKnown = false; // read again at the next change
            }
        } else if (fresh) {
            FServersFile = disk;
            FServersKnown = true;
        }
        if (fresh) {
            FServers->Clear();
            MoveChildren(*fresh, *FServers);
        }
        return changed || fresh;
    } catch (const Exception& e) {
        throw Exception(What + QStringLiteral(": the list of databases could not be saved.\n") + e.Message());
    }
}

bool TProjectData::RemoveServer(const QString& ServerName)
{
    TxmlNode* list = nullptr;
    std::unique_ptr<TxmlNode> removed;
    int position = -1;
    return UpdateServers(
        QStringLiteral("\"%1\" was not removed").arg(ServerName),
        [&](TxmlNode& Root) {
            list = Root.Find("servers");
            if (!list)
                return false;
            for (int i = 0; i < list->Count(); ++i) {
                TxmlNode* node = list->Nodes(i);
                // As the tree lists it: the path as its connection reads it, of a class it knows.
                if (!node->IsName("server")
                    || CodePage::DecodeName(CodePage::FromUnicode(node->GetValues("server"))) != ServerName
                    || node->GetValues("class").isEmpty() || !FindServerItemClass(node->GetValues("class")))
                    continue;
                position = i;
                node->SetParent(nullptr);
                removed.reset(node);
                return true;
            }
            return false;
        },
        [&](TxmlNode&) {
            list->Add(removed.release());
            list->Move(list->Count() - 1, position);
        });
}

QImage ProgramImage(const QString& Name)
{
    return QImage(QStringLiteral(":/images/") + Name + QStringLiteral(".png"))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage BadgedImage(const QString& Base, const QString& Badge, QSize Size)
{
    QImage image(Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QImage base = ProgramImage(Base);
    // The base keeps its drawn size (scaling would blur its lines), centred a little up and left.
    p.drawImage(QPoint(std::max(0, (Size.width() - base.width()) / 2 - 1), 0), base);
    if (!Badge.isEmpty()) {
        const QImage badge = ProgramImage(Badge);
        p.drawImage(QPoint(Size.width() - badge.width(), Size.height() - badge.height()), badge);
    }
    return image;
}

bool TProjectData::RunWizard(TxmlNode* XML, TCustomProperties* Properties)
{
    TCustomWizard wizard;
    wizard.Build(XML);
    return wizard.Execute(Properties);
}

void PublishConnection(const QString& Subject, TDBConnectProperties* Connect)
{
    if (ProjectBus)
        ProjectBus->Publish(Subject, ObjectToVariant(Connect));
}
