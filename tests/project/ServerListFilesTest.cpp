// What lies in the server list's place and beside it: a named pipe, a folder, a socket or a device is
// left where it is and told with its reason, links are kept, a save past the file size limit leaves the
// program running, a private list has no file beside it or after it that others could read, and a lock
// that can never give way is told at once and left alone.
#include "Common/xml/xXML.h"
#include "Common/xml/xXMLParser.h"
#include "CoreFixture.h"
#include "FileSizeLimit.h"
#include "NotAFile.h"
#include "platform/QsException.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace CoreFixture;
using namespace notafile;

namespace {

QStringList Listed(TxmlNode* Root)
{
    QStringList result;
    if (TxmlNode* list = Root ? Root->Find("servers") : nullptr)
        for (TxmlNode* server : *list)
            result << server->GetValues("server");
    return result;
}

QStringList ListedIn(const QString& File)
{
    return Listed(LoadXMLFile(File).get());
}

QByteArray ListOf(const QStringList& Paths)
{
    QByteArray bytes = "<?xml version=\"1.0\"?>\r\n<servers>\r\n";
    for (const QString& path : Paths)
        bytes += "  <server class=\"SQLite\" server=\"" + path.toUtf8() + "\" />\r\n";
    return bytes + "</servers>\r\n";
}

// Everything in Folder, pipes and sockets included.
QStringList Entries(const QString& Folder)
{
    return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

mode_t TypeOf(const QString& Path, bool FollowLinks)
{
    struct stat st { };
    const QByteArray name = QFile::encodeName(Path);
    if ((FollowLinks ? stat(name.constData(), &st) : lstat(name.constData(), &st)) != 0)
        return 0;
    return st.st_mode & S_IFMT;
}

mode_t ModeOf(const QString& Path)
{
    struct stat st { };
    stat(QFile::encodeName(Path).constData(), &st);
    return st.st_mode & 07777;
}

QString AddError(TFileProjectData& Module, const QString& Path)
{
    try {
        Module.AddServer(Path);
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

class ServerListFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAll(); }
    std::unique_ptr<TSQLiteProjectData> Open() { return CreateProjectData<TSQLiteProjectData>(Box.Setup()); }
    QString Data() const { return Box.DataFolder(); }
    QString ServersFile() const { return Box.DataFolder() + QStringLiteral("servers.xml"); }
    QString NotAFile(const char* Reason) const
    {
        return QStringLiteral("The list of databases \"%1\" could not be read. It is not a file (%2), so it "
                              "stays in its place and changes to the list are not saved while it is there.")
            .arg(ServersFile(), QLatin1String(Reason));
    }
    TSandbox Box;
};

// Whether found at start or put there while the program runs, what is not a file in the list's place is
// never opened in a way that waits (a pipe held the program, and the list's lock, for good), never moved
// aside or replaced, and every add says which file and why until a list is there again.
TEST_F(ServerListFiles, WhatIsNoFileInTheListsPlaceStaysAndIsToldWithItsReason)
{
    const QString notAdded
        = QStringLiteral("\"/data/new.db\" was not added: the list of databases could not be saved.\n");
    for (const TThing& thing : Things) {
        for (const bool atStart : { true, false }) {
            SCOPED_TRACE(std::string(thing.Name) + (atStart ? " at start" : " while running"));
            QDir(Data()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(Data()));
            std::unique_ptr<TSQLiteProjectData> module;
            if (!atStart) {
                module = Open();
                module->AddServer(QStringLiteral("/data/a.db"));
                QFile::remove(ServersFile());
            }
            thing.Make(ServersFile());
            const QStringList before = Entries(Data());
            TPipeWatchdog watchdog(ServersFile());
            if (atStart)
                module = Open();
            const QString told = NotAFile(thing.Reason);
            EXPECT_EQ(module->TakeStartupNotices(), atStart ? QStringList { told } : QStringList());
            for (int add = 0; add < 2; ++add)
                EXPECT_EQ(AddError(*module, QStringLiteral("/data/new.db")), notAdded + told);
            EXPECT_FALSE(watchdog.Fired()) << "the program waited on the pipe";
            EXPECT_EQ(Listed(module->Servers()), atStart ? QStringList() : QStringList { "/data/a.db" });
            EXPECT_EQ(Entries(Data()), before) << "left in its place, nothing made beside it, no lock left";
            EXPECT_EQ(TypeOf(ServersFile(), true), thing.Type);
            if (thing.Type == S_IFDIR) {
                EXPECT_EQ(ReadFile(ServersFile() + "/inside/kept"), "mine");
            }

            // Once a list is there again, the next add saves it with what it holds.
            thing.Remove(ServersFile());
            WriteFile(ServersFile(), ListOf({ "/data/a.db" }));
            EXPECT_EQ(AddError(*module, QStringLiteral("/data/new.db")), "no error");
            EXPECT_EQ(ListedIn(ServersFile()), (QStringList { "/data/a.db", "/data/new.db" }));
            EXPECT_EQ(Listed(module->Servers()), (QStringList { "/data/a.db", "/data/new.db" }));
        }
    }
}

// The lock beside the list is read to learn who holds it: what is no file in its place never holds up the
// program, is left alone, and an add says which file and why.
TEST_F(ServerListFiles, WhatIsNoFileInTheLocksPlaceIsToldWithItsReason)
{
    const QString lock = ServersFile() + QStringLiteral(".lock");
    for (const TThing& thing : Things) {
        SCOPED_TRACE(thing.Name);
        QDir(Data()).removeRecursively();
        WriteFile(ServersFile(), ListOf({ "/data/a.db" }));
        thing.Make(lock);
        const QStringList before = Entries(Data());
        TPipeWatchdog watchdog(lock);
        auto module = Open();
        EXPECT_TRUE(module->TakeStartupNotices().isEmpty());
        EXPECT_EQ(Listed(module->Servers()), QStringList { "/data/a.db" });
        EXPECT_EQ(AddError(*module, QStringLiteral("/data/new.db")),
            QStringLiteral(
                "\"/data/new.db\" was not added: the list of databases could not be saved.\nCannot "
                "create file \"%1\". %2")
                .arg(lock,
                    // The lock is never one of the user's links: a link is left alone as it is.
                    TypeOf(lock, false) == S_IFLNK ? QStringLiteral("Is a symbolic link")
                                                   : QString::fromLatin1(thing.Reason)));
        EXPECT_FALSE(watchdog.Fired()) << "the program waited on the pipe";
        EXPECT_EQ(Entries(Data()), before);
        EXPECT_EQ(ReadFile(ServersFile()), ListOf({ "/data/a.db" }));
        thing.Remove(lock);
    }
}

// A list that cannot be read and cannot be moved aside (its folder may not be written) stays, and start-up
// says why it could not be moved.
TEST_F(ServerListFiles, AListThatCannotBeMovedAsideSaysWhy)
{
    WriteFile(ServersFile(), "just some words\r\n");
    for (const QString& folder : { Box.Dir.path(), Box.ConfigFolder, Box.ConfigFolder + "/Fernhollow" })
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0711), 0);
    for (const QString& path : { Data(), ServersFile() })
        ASSERT_EQ(chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    ASSERT_EQ(chmod(QFile::encodeName(Data()).constData(), 0555), 0);
    QStringList notices;
    {
        AsUnprivilegedUser nobody;
        notices = Open()->TakeStartupNotices();
    }
    chmod(QFile::encodeName(Data()).constData(), 0755);
    EXPECT_EQ(notices,
        QStringList {
            QStringLiteral("The list of databases \"%1\" could not be read. It could not be moved aside "
                           "either (%2), so changes to the list are not saved while it is there.")
                .arg(ServersFile(), QString::fromLocal8Bit(strerror(EACCES))) });
    EXPECT_EQ(ReadFile(ServersFile()), "just some words\r\n");
}

// The list's folder is made, as the layout's is, when an add finds it gone: one removed while the program
// runs takes the list again, and one that cannot be made is named with the system's reason, not the lock
// that could then not be made inside it.
TEST_F(ServerListFiles, AnAddMakesTheListsFolderOrSaysWhyItCannot)
{
    auto module = Open();
    module->AddServer(QStringLiteral("/data/a.db"));
    ASSERT_TRUE(QDir(Box.ConfigFolder).removeRecursively());
    EXPECT_EQ(AddError(*module, QStringLiteral("/data/b.db")), QStringLiteral("no error"));
    EXPECT_EQ(ListedIn(ServersFile()), QStringList { "/data/b.db" });
    module.reset();

    ASSERT_TRUE(QDir(Box.ConfigFolder).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(Box.ConfigFolder));
    for (const QString& folder : { Box.Dir.path(), Box.ConfigFolder })
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0755), 0);
    QString error;
    {
        AsUnprivilegedUser nobody;
        module = Open();
        error = AddError(*module, QStringLiteral("/data/c.db"));
    }
    EXPECT_EQ(error,
        QStringLiteral(
            "\"/data/c.db\" was not added: the list of databases could not be saved.\nCannot create "
            "folder \"%1/Fernhollow\". %2")
            .arg(Box.ConfigFolder, QString::fromLocal8Bit(strerror(EACCES))));
    EXPECT_TRUE(Entries(Box.ConfigFolder).isEmpty());
}

// A link in the list's place is the user's: the list is read through it, and a save writes the file it
// names and keeps the link. A link to nothing reads as an empty list and the first add creates its
// target; one whose target cannot be made is told as what it is.
TEST_F(ServerListFiles, ALinkInTheListsPlaceIsKept)
{
    const QString elsewhere = Box.Path(QStringLiteral("elsewhere"));
    const QString target = elsewhere + QStringLiteral("/list.xml");
    struct TCase {
        const char* Name;
        const char* Link; // as written into the link
        std::optional<QByteArray> Target; // what the file it names holds; nullopt: no file
        QStringList Listed; // at start
    };
    const TCase cases[] = {
        { "working link", "../../../elsewhere/list.xml", ListOf({ "/data/a.db" }), { "/data/a.db" } },
        { "link to nothing", "../../../elsewhere/list.xml", std::nullopt, {} },
        { "absolute link to nothing", nullptr, std::nullopt, {} },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Data()).removeRecursively();
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Data()));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        const QByteArray link = c.Link ? QByteArray(c.Link) : QFile::encodeName(target);
        ASSERT_EQ(symlink(link.constData(), QFile::encodeName(ServersFile()).constData()), 0);
        if (c.Target)
            WriteFile(target, *c.Target);
        auto module = Open();
        EXPECT_TRUE(module->TakeStartupNotices().isEmpty());
        EXPECT_EQ(Listed(module->Servers()), c.Listed);
        EXPECT_EQ(AddError(*module, QStringLiteral("/data/new.db")), "no error");
        EXPECT_EQ(TypeOf(ServersFile(), false), mode_t(S_IFLNK));
        EXPECT_EQ(QFile::symLinkTarget(ServersFile()), QFileInfo(target).absoluteFilePath());
        EXPECT_EQ(ListedIn(target), c.Listed + QStringList { "/data/new.db" });
        EXPECT_EQ(Entries(Data()), QStringList { "servers.xml" });
        EXPECT_EQ(Entries(elsewhere), QStringList { "list.xml" });
        module.reset();
        EXPECT_EQ(Listed(Open()->Servers()), c.Listed + QStringList { "/data/new.db" });
    }

    // The folder the link leads into is gone: the temporary file that cannot be made is named as what it
    // is, beside the file it stands for.
    QDir(elsewhere).removeRecursively();
    auto module = Open();
    EXPECT_EQ(AddError(*module, QStringLiteral("/data/new.db")),
        QStringLiteral("\"/data/new.db\" was not added: the list of databases could not be saved.\nCannot "
                       "create a temporary file beside \"%1\", which \"%2\" links to. %3")
            .arg(target, ServersFile(), QString::fromLocal8Bit(strerror(ENOENT))));
    EXPECT_EQ(TypeOf(ServersFile(), false), mode_t(S_IFLNK));
    EXPECT_EQ(Entries(Data()), QStringList { "servers.xml" });
}

// Under "prlimit --fsize", with the signal's default action: an add whose longer list does not fit fails
// as on a full disk. The program goes on, says which file and why, and leaves the list byte for byte, with
// nothing cut and no lock beside it.
TEST_F(ServerListFiles, AnAddPastTheFileSizeLimitLeavesTheProgramRunning)
{
    QStringList paths;
    for (int i = 0; i < 4; ++i)
        paths << QStringLiteral("/data/projects/ledger-%1.db").arg(i);
    WriteFile(ServersFile(), ListOf(paths));
    const QByteArray before = ReadFile(ServersFile());
    ASSERT_LT(before.size(), 350);
    // In a process of its own, which the signal would end.
    const auto add = [&] {
        std::signal(SIGXFSZ, SIG_DFL);
        auto module = Open();
        const rlimit limit { 350, RLIM_INFINITY };
        setrlimit(RLIMIT_FSIZE, &limit);
        const QString error = AddError(*module, QStringLiteral("/data/projects/a-longer-name.db"));
        const bool told = error
            == QStringLiteral(
                "\"/data/projects/a-longer-name.db\" was not added: the list of databases could "
                "not be saved.\nCannot write file \"%1\". %2")
                   .arg(ServersFile(), QString::fromLocal8Bit(strerror(EFBIG)));
        const bool kept = ReadFile(ServersFile()) == before
            && Entries(Data()) == QStringList { "servers.xml" } && Listed(module->Servers()) == paths;
        std::fprintf(
            stderr, "%s\n%s\n%s\n", qPrintable(error), told ? "told" : "not told", kept ? "kept" : "changed");
        // The child's own sandbox: _Exit runs no destructor that would remove it.
        module.reset();
        Box.Dir.remove();
        std::_Exit(0);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(add(), ::testing::ExitedWithCode(0), ::testing::HasSubstr("\ntold\nkept\n"));
}

// The user's list of mode 0600 may hold scrambled passwords. A window of the program, run by the list's
// owner with a mask that would let everyone read new files, starts on a damaged list and adds databases:
// the copy of the list, the lock and every temporary file beside it are never open to others, nor is the
// list.
TEST_F(ServerListFiles, APrivateListHasNoFileBesideItThatOthersCanRead)
{
    QByteArray cut = ListOf({ "/data/a.db", "/data/b.db" });
    cut.chop(8);
    WriteFile(ServersFile(), cut);
    for (const QString& folder : { Box.Dir.path(), Box.ConfigFolder, Box.ConfigFolder + "/Fernhollow" })
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0711), 0);
    ASSERT_EQ(chmod(QFile::encodeName(ServersFile()).constData(), 0600), 0);
    for (const QString& path : { Data(), ServersFile() })
        ASSERT_EQ(chown(QFile::encodeName(path).constData(), 65534, 65534), 0);

    std::map<QString, mode_t> widest; // by kind: what any file of it was ever open to
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.setChildProcessModifier([] {
        umask(022);
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
    });
    writer.start(QStringLiteral(QS_SERVER_LIST_WRITER),
        { "add", Box.AppFolder, Box.ConfigFolder, "/data/private-", "40" });
    ASSERT_TRUE(writer.waitForStarted());
    const QByteArray folder = QFile::encodeName(Data());
    while (writer.state() != QProcess::NotRunning) {
        for (const QString& name : Entries(Data())) {
            struct stat st { };
            if (lstat((folder + QFile::encodeName(name)).constData(), &st) != 0)
                continue;
            const QString kind = name == "servers.xml" ? "list"
                : name.endsWith(".lock")               ? "lock"
                : name.startsWith(".")                 ? "temporary"
                                                       : name;
            widest[kind] |= st.st_mode & 0777;
        }
        writer.waitForFinished(0);
    }
    ASSERT_EQ(writer.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(writer.exitCode(), 0);
    EXPECT_EQ(ListedIn(ServersFile()).size(), 42);
    for (const char* kind : { "list", "lock", "temporary", "servers.xml.bak" })
        EXPECT_TRUE(widest.count(kind)) << kind << " seen";
    for (const auto& [kind, mode] : widest)
        EXPECT_EQ(mode & 077, 0u) << kind.toStdString() << " was open to others: " << std::oct << mode;
    EXPECT_EQ(ModeOf(ServersFile() + ".bak"), 0600u);
    EXPECT_EQ(ModeOf(ServersFile()), 0600u);
}

// The user's list of mode 0600 (or 0640) goes aside as noise, or is removed, while the program runs, or
// is UTF-16 at the start. The list an add writes in its place holds the entries that came from it, and is
// open to no one that one was not open to, whatever the user's mask would give a new file.
TEST_F(ServerListFiles, AListWrittenAnewIsNoMoreOpenThanTheOneBefore)
{
    const QString text = QString::fromLatin1(ListOf({ "/data/a.db" }));
    const QByteArray utf16
        = QByteArray("\xff\xfe") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    struct TCase {
        const char* Name;
        mode_t Mode;
        bool AtStart; // the bytes are there at start, else put there once the program runs
        std::optional<QByteArray> Bytes; // nullopt: the list is removed
        QStringList Listed; // in the list written anew
    };
    const TCase cases[] = {
        { "UTF-16 at start", 0600, true, utf16, { "/data/new.db" } },
        { "UTF-16 at start, open to the group", 0640, true, utf16, { "/data/new.db" } },
        { "noise while running", 0600, false, QByteArray("\x01\x00\x02 noise", 9),
            { "/data/a.db", "/data/b.db", "/data/new.db" } },
        { "removed while running", 0600, false, std::nullopt, { "/data/new.db" } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Data()).removeRecursively();
        WriteFile(ServersFile(), c.AtStart ? *c.Bytes : ListOf({ "/data/a.db", "/data/b.db" }));
        for (const QString& folder : { Box.Dir.path(), Box.ConfigFolder, Box.ConfigFolder + "/Fernhollow" })
            ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0711), 0);
        ASSERT_EQ(chmod(QFile::encodeName(ServersFile()).constData(), c.Mode), 0);
        for (const QString& path : { Data(), ServersFile() })
            ASSERT_EQ(chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        const mode_t mask = umask(022);
        QString error;
        {
            AsUnprivilegedUser nobody;
            auto module = Open();
            if (!c.AtStart) {
                if (c.Bytes)
                    WriteFile(ServersFile(), *c.Bytes);
                else
                    QFile::remove(ServersFile());
            }
            error = AddError(*module, QStringLiteral("/data/new.db"));
        }
        umask(mask);
        EXPECT_EQ(error, "no error");
        EXPECT_EQ(ModeOf(ServersFile()), c.Mode);
        EXPECT_EQ(ListedIn(ServersFile()), c.Listed);
        const QStringList aside = QDir(Data()).entryList({ "servers.xml.unreadable-*" }, QDir::Files);
        ASSERT_EQ(aside.size(), c.Bytes ? 1 : 0);
        if (c.Bytes) {
            EXPECT_EQ(ReadFile(Data() + aside[0]), *c.Bytes);
            EXPECT_EQ(ModeOf(Data() + aside[0]), c.Mode);
        }
    }
}

// A lock that this user cannot read says nothing of who holds it, and one that names a window that has
// ended cannot be taken over when this user may not write it: neither holds up the start (which needs the
// lock here to keep a copy of a cut list) or an add. The add says at once which file and why, and the
// lock stays as it is. Once it is gone, the next add saves.
TEST_F(ServerListFiles, ALockThatCanNeverGiveWayIsToldAtOnceAndLeftAlone)
{
    const QString lock = ServersFile() + QStringLiteral(".lock");
    // A lock as a window that ran as the superuser left it, with the mode given.
    const auto leftByRoot = [&](mode_t Mode) {
        QProcess holder;
        holder.start(QStringLiteral(QS_SERVER_LIST_WRITER), { "hold", Box.ConfigFolder });
        ASSERT_TRUE(holder.waitForReadyRead(10000));
        holder.kill();
        holder.waitForFinished();
        ASSERT_EQ(chmod(QFile::encodeName(lock).constData(), Mode), 0);
    };
    struct TCase {
        const char* Name;
        std::function<void()> Make;
        QString Told;
    };
    const QString denied = QString::fromLocal8Bit(strerror(EACCES));
    const TCase cases[] = {
        { "empty, of mode 0000, the user's own",
            [&] {
                WriteFile(lock, "");
                ASSERT_EQ(chown(QFile::encodeName(lock).constData(), 65534, 65534), 0);
                ASSERT_EQ(chmod(QFile::encodeName(lock).constData(), 0), 0);
            },
            QStringLiteral("Cannot open file \"%1\". %2").arg(lock, denied) },
        { "left by a run as another user, private", [&] { leftByRoot(0600); },
            QStringLiteral("Cannot open file \"%1\". %2").arg(lock, denied) },
        { "left by a run as another user that ended, readable", [&] { leftByRoot(0644); },
            QStringLiteral("Cannot remove file \"%1\", which no running window of the program holds. %2")
                .arg(lock, denied) },
    };
    QByteArray cut = ListOf({ "/data/a.db", "/data/b.db" });
    cut.chop(8);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Data()).removeRecursively();
        WriteFile(ServersFile(), cut);
        for (const QString& folder : { Box.Dir.path(), Box.ConfigFolder, Box.ConfigFolder + "/Fernhollow" })
            ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0711), 0);
        for (const QString& path : { Data(), ServersFile() })
            ASSERT_EQ(chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        c.Make();
        const QByteArray lockBytes = ReadFile(lock);
        struct stat was { };
        ASSERT_EQ(lstat(QFile::encodeName(lock).constData(), &was), 0);

        std::unique_ptr<TSQLiteProjectData> module;
        QElapsedTimer timer;
        qint64 started = 0;
        qint64 added = 0;
        QStringList notices;
        QStringList entries;
        QByteArray list;
        QString error;
        {
            AsUnprivilegedUser nobody;
            timer.start();
            module = Open();
            started = timer.restart();
            notices = module->TakeStartupNotices();
            entries = Entries(Data());
            list = ReadFile(ServersFile());
            timer.restart();
            error = AddError(*module, QStringLiteral("/data/new.db"));
            added = timer.elapsed();
        }
        EXPECT_LT(started, 2000) << "the start waited on the lock";
        EXPECT_EQ(Listed(module->Servers()), (QStringList { "/data/a.db", "/data/b.db" }));
        EXPECT_EQ(notices.size(), 1) << "the cut list is told";
        EXPECT_LT(added, 2000) << "the add waited on the lock";
        EXPECT_EQ(error,
            QStringLiteral("\"/data/new.db\" was not added: the list of databases could not be saved.\n")
                + c.Told);
        EXPECT_EQ(ReadFile(ServersFile()), list);
        EXPECT_EQ(Entries(Data()), entries) << "nothing made or removed beside the list";
        struct stat is { };
        ASSERT_EQ(lstat(QFile::encodeName(lock).constData(), &is), 0);
        EXPECT_EQ(is.st_ino, was.st_ino) << "the lock was taken over";
        EXPECT_EQ(is.st_mode, was.st_mode);
        EXPECT_EQ(is.st_uid, was.st_uid);
        EXPECT_EQ(ReadFile(lock), lockBytes);

        ASSERT_TRUE(QFile::remove(lock));
        {
            AsUnprivilegedUser nobody;
            error = AddError(*module, QStringLiteral("/data/new.db"));
        }
        EXPECT_EQ(error, "no error");
        EXPECT_EQ(ListedIn(ServersFile()), (QStringList { "/data/a.db", "/data/b.db", "/data/new.db" }));
    }
}

// Reading the list needs no lock, since every save replaces it whole: a start on a list read whole does not
// wait while another window holds the lock.
TEST_F(ServerListFiles, AStartOnAWholeListDoesNotWaitForTheLock)
{
    WriteFile(ServersFile(), ListOf({ "/data/a.db" }));
    QProcess holder;
    holder.start(QStringLiteral(QS_SERVER_LIST_WRITER), { "hold", Box.ConfigFolder });
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    QElapsedTimer timer;
    timer.start();
    auto module = Open();
    const qint64 started = timer.elapsed();
    holder.kill();
    holder.waitForFinished();
    EXPECT_LT(started, 2000);
    EXPECT_EQ(Listed(module->Servers()), QStringList { "/data/a.db" });
    EXPECT_TRUE(module->TakeStartupNotices().isEmpty());
}

} // namespace
