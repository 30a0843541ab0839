// The file tree model over real folders: each change applied to the row it names, folders that the view
// does not show left alone until they show again, folders without a watch read again when they show,
// lost events, and one order whatever the process locale. Each state is checked against what a model made
// afresh lists, the full reading that the changes must agree with.
#include "platform/FileTreeModel.h"
#include "Waits.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Readable lists of names in failure messages.
inline void PrintTo(const QStringList& List, std::ostream* Out)
{
    *Out << '[' << List.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace {

std::string Text(const QStringList& List)
{
    return List.join(QStringLiteral(", ")).toStdString();
}

void Touch(const QString& Path)
{
    const int fd = ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << Path.toStdString();
    ::close(fd);
}

void MakeFolder(const QString& Path)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(Path).constData(), 0755), 0) << Path.toStdString();
}

QStringList Names(const TFileTreeModel& Model, const QModelIndex& Folder)
{
    QStringList names;
    for (int row = 0; row < Model.rowCount(Folder); ++row)
        names << Model.index(row, 0, Folder).data().toString();
    return names;
}

// Row signals below a folder as "+row" and "-row"; anything else that moves rows shows by its name. The
// folders on the way there are listed and followed too, and other programs change them meanwhile.
struct TRowLog {
    QStringList Lines;
    void Listen(TFileTreeModel& Model, const QString& Below)
    {
        const auto mine
            = [&Model, Below](const QModelIndex& Parent) { return Model.filePath(Parent).startsWith(Below); };
        QObject::connect(&Model, &QAbstractItemModel::rowsInserted, &Model,
            [this, mine](const QModelIndex& parent, int first, int last) {
                for (int row = first; row <= last && mine(parent); ++row)
                    Lines << QStringLiteral("+%1").arg(row);
            });
        QObject::connect(&Model, &QAbstractItemModel::rowsRemoved, &Model,
            [this, mine](const QModelIndex& parent, int first, int last) {
                for (int row = first; row <= last && mine(parent); ++row)
                    Lines << QStringLiteral("-%1").arg(row);
            });
        QObject::connect(&Model, &QAbstractItemModel::layoutChanged, &Model, [this] { Lines << "layout"; });
        QObject::connect(&Model, &QAbstractItemModel::modelReset, &Model, [this] { Lines << "reset"; });
    }
};

class FileTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        Folder = Dir.path() + QStringLiteral("/f");
        MakeFolder(Folder);
        Model.SetChangeDelay(20);
    }
    QString P(const QString& Name) const { return Folder + QLatin1Char('/') + Name; }
    void Rename(const char* From, const char* To) const
    {
        ASSERT_EQ(::rename(QFile::encodeName(P(From)).constData(), QFile::encodeName(P(To)).constData()), 0);
    }
    // Rows move as files come and go: nodes are looked up afresh each time.
    QModelIndex Node(const QString& Path) const { return Model.FindIndex(Path); }
    QModelIndex List(const QString& Path)
    {
        Model.fetchMore(Model.index(Path));
        return Node(Path);
    }
    QStringList Shown(const QString& Path) const { return Names(Model, Node(Path)); }
    // What a model made afresh lists in a folder.
    static QStringList Fresh(const QString& Path)
    {
        TFileTreeModel model;
        model.fetchMore(model.index(Path));
        return Names(model, model.FindIndex(Path));
    }
    bool UpToDate(const QString& Path) const { return Shown(Path) == Fresh(Path); }
    // Every listed child folder's children name it as their parent, at the row where it stands now.
    void ExpectParentsAgree(const QString& Path) const
    {
        const QModelIndex folder = Node(Path);
        for (int row = 0; row < Model.rowCount(folder); ++row) {
            const QModelIndex child = Model.index(row, 0, folder);
            EXPECT_EQ(Model.parent(child), folder);
            if (Model.rowCount(child) > 0) {
                EXPECT_EQ(Model.parent(Model.index(0, 0, child)).row(), row)
                    << child.data().toString().toStdString();
            }
        }
    }

    QTemporaryDir Dir;
    QString Folder;
    TFileTreeModel Model;
};

TEST_F(FileTree, EachChangeMovesOnlyTheRowItNames)
{
    for (const char* name : { "a.db", "c.db", "e.db" })
        Touch(P(QLatin1String(name)));
    MakeFolder(P("m"));
    MakeFolder(P("n"));
    Touch(P("n/inner.db"));
    List(Folder);
    List(P("n"));
    ASSERT_EQ(Shown(Folder), (QStringList { "m", "n", "a.db", "c.db", "e.db" }));
    TRowLog log;
    log.Listen(Model, Folder);

    struct TStep {
        const char* What;
        std::function<void()> Change;
        QStringList Rows;
    };
    const TStep steps[] = {
        { "a file made", [&] { Touch(P("b.db")); }, { "+3" } },
        { "a file deleted", [&] { ::unlink(QFile::encodeName(P("c.db")).constData()); }, { "-4" } },
        { "a file renamed", [&] { Rename("a.db", "z.db"); }, { "-2", "+4" } },
        // A journal made and deleted before the model looks: nothing moves but the file after it.
        { "a journal come and gone",
            [&] {
                Touch(P("e.db-journal"));
                ::unlink(QFile::encodeName(P("e.db-journal")).constData());
                Touch(P("f.db"));
            },
            { "+4" } },
        { "a file turned into a folder",
            [&] {
                ::unlink(QFile::encodeName(P("e.db")).constData());
                MakeFolder(P("e.db"));
            },
            { "-3", "+0" } },
        { "a listed folder renamed", [&] { Rename("n", "o"); }, { "-2", "+2" } },
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        log.Lines.clear();
        step.Change();
        EXPECT_TRUE(WaitFor([&] { return log.Lines.size() >= step.Rows.size(); })) << Text(log.Lines);
        Settle(60);
        EXPECT_EQ(log.Lines, step.Rows);
        EXPECT_TRUE(UpToDate(Folder)) << Text(Shown(Folder));
        ExpectParentsAgree(Folder);
    }
    // The renamed folder's old watch went with its rows: what is made in it now reports nothing.
    log.Lines.clear();
    Touch(P("o/later.db"));
    Settle(150);
    EXPECT_TRUE(log.Lines.isEmpty()) << Text(log.Lines);
    EXPECT_EQ(Model.rowCount(Node(P("o"))), 0) << "not listed yet";
}

TEST_F(FileTree, AnotherFolderInTheOpenOnesPlaceKeepsItsRowAndShowsWhatItHolds)
{
    MakeFolder(P("n"));
    Touch(P("n/old.db"));
    MakeFolder(P("spare"));
    Touch(P("spare/new.db"));
    List(Folder);
    List(P("n"));
    const QPersistentModelIndex open(Node(P("n")));
    Rename("n", "n.old");
    Rename("spare", "n");
    EXPECT_TRUE(WaitFor([&] { return Shown(P("n")) == QStringList { "new.db" }; })) << Text(Shown(P("n")));
    EXPECT_TRUE(open.isValid()) << "the view keeps it open";
    EXPECT_EQ(Model.filePath(open), P("n"));
    EXPECT_TRUE(UpToDate(Folder)) << Text(Shown(Folder));
    // It follows the folder now in its place, not the one that moved away.
    Touch(P("n.old/later.db"));
    Touch(P("n/newer.db"));
    EXPECT_TRUE(WaitFor([&] {
        return Shown(P("n")) == QStringList({ "new.db", "newer.db" });
    })) << Text(Shown(P("n")));
}

TEST_F(FileTree, FoldersBelowAReplacedFolderStayFollowed)
{
    const auto run = [](const QString& command) { ASSERT_EQ(std::system(command.toUtf8().constData()), 0); };
    // A folder put back in place with its subfolder moved into the new one, and a link turned to another
    // folder whose subfolders are links to one shared folder, as its old ones were.
    struct TCase {
        const char* What;
        QString Setup, Replace;
        QStringList Listed; // below the fixture folder, in the order they are listed
        QStringList Made; // files made afterwards, each shown at its listed path(s)
        QList<QStringList> ShownAt;
    };
    const TCase cases[] = {
        { "folder replaced", "mkdir -p top/mid/leaf", "mv top top.old && mkdir top && mv top.old/mid top/mid",
            { "top", "top/mid", "top/mid/leaf" }, { "top/mid/a.db", "top/mid/leaf/b.db" },
            { { "top/mid/a.db" }, { "top/mid/leaf/b.db" } } },
        { "link retargeted",
            "mkdir -p shared/deep A B && ln -s ../shared A/s1 && ln -s ../shared B/s1 && ln -s ../shared B/s2"
            " && ln -s A link",
            "ln -s B link.new && mv -T link.new link", { "link", "link/s1", "link/s1/deep", "link/s2" },
            { "shared/c.db", "shared/deep/d.db" },
            { { "link/s1/c.db", "link/s2/c.db" }, { "link/s1/deep/d.db" } } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString folder = P(QString::fromLatin1(c.What).replace(QLatin1Char(' '), QLatin1Char('_')));
        MakeFolder(folder);
        const QString at = QStringLiteral("cd '%1' && ").arg(folder);
        run(at + c.Setup);
        List(folder);
        const QStringList before = c.Listed.mid(0, 3);
        for (const QString& path : before)
            List(folder + QLatin1Char('/') + path);
        run(at + c.Replace);
        EXPECT_TRUE(WaitFor([&] {
            for (const QString& path : before)
                if (!Node(folder + QLatin1Char('/') + path).isValid()
                    || !UpToDate(folder + QLatin1Char('/') + path))
                    return false;
            return true;
        }));
        for (const QString& path : c.Listed)
            List(folder + QLatin1Char('/') + path);
        for (qsizetype i = 0; i < c.Made.size(); ++i) {
            SCOPED_TRACE(c.Made[i].toStdString());
            Touch(folder + QLatin1Char('/') + c.Made[i]);
            for (const QString& shown : c.ShownAt[i])
                EXPECT_TRUE(WaitFor([&] { return Node(folder + QLatin1Char('/') + shown).isValid(); }))
                    << shown.toStdString();
        }
        for (const QString& path : c.Listed)
            EXPECT_TRUE(Model.Follows(Node(folder + QLatin1Char('/') + path))) << path.toStdString();
    }
}

TEST_F(FileTree, LinksAndUnreportedFoldersAreReadAgainWhenShown)
{
    // A link whose target turns from a file into a folder: nothing reports it.
    Touch(P("target"));
    ASSERT_EQ(::symlink("target", QFile::encodeName(P("link")).constData()), 0);
    List(Folder);
    ASSERT_FALSE(Model.Entry(Node(P("link")))->IsDir);
    ::unlink(QFile::encodeName(P("target")).constData());
    MakeFolder(P("target"));
    Touch(P("target/in.db"));
    EXPECT_TRUE(WaitFor([&] { return Model.Entry(Node(P("target")))->IsDir; }));
    Settle(100);
    EXPECT_FALSE(Model.Entry(Node(P("link")))->IsDir) << "not reported";
    Model.SetShown(Node(Folder), false);
    Model.SetShown(Node(Folder), true);
    EXPECT_TRUE(WaitFor([&] { return Model.Entry(Node(P("link")))->IsDir; }));
    EXPECT_TRUE(UpToDate(Folder));
    List(P("link"));
    EXPECT_EQ(Shown(P("link")), QStringList { "in.db" });
    // And back, read again as "Show all" asks.
    ASSERT_EQ(::system(QStringLiteral("rm -r '%1' && touch '%1'").arg(P("target")).toUtf8().constData()), 0);
    EXPECT_TRUE(WaitFor([&] { return !Model.Entry(Node(P("target")))->IsDir; }));
    Model.ReadUnfollowed();
    EXPECT_FALSE(Model.Entry(Node(P("link")))->IsDir);
    EXPECT_TRUE(UpToDate(Folder));

    // The system's list of processes reports no change: a process started later shows once the folder
    // shows again.
    const QModelIndex proc = List(QStringLiteral("/proc"));
    ASSERT_TRUE(proc.isValid());
    EXPECT_FALSE(Model.Follows(proc));
    const pid_t child = fork();
    if (child == 0) {
        ::pause();
        _exit(0);
    }
    const QString process = QStringLiteral("/proc/%1").arg(child);
    Settle(150);
    EXPECT_FALSE(Node(process).isValid());
    Model.SetShown(Node(QStringLiteral("/proc")), false);
    Model.SetShown(Node(QStringLiteral("/proc")), true);
    EXPECT_TRUE(WaitFor([&] { return Node(process).isValid(); }));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST_F(FileTree, DotsInAPathLeadWhereTheyPointAndAddNoRow)
{
    MakeFolder(P("sub"));
    Touch(P("sub/a.db"));
    // Each path names the same object as the clean one; ".." above the top stays at the top.
    const std::pair<const char*, const char*> cases[] = { { "sub/.", "sub" }, { "sub/./a.db", "sub/a.db" },
        { "./sub/a.db", "sub/a.db" }, { "sub/../sub/./a.db", "sub/a.db" }, { "sub/a.db/..", "sub" },
        { "sub/..", "" }, { "sub/missing/../a.db", "sub/a.db" } };
    for (const auto& [dotted, clean] : cases) {
        SCOPED_TRACE(dotted);
        const QString expected = *clean ? P(QLatin1String(clean)) : Folder;
        const QString path = P(QLatin1String(dotted));
        EXPECT_EQ(Model.filePath(Model.index(path)).toStdString(), expected.toStdString());
        EXPECT_EQ(Model.filePath(Model.Nearest(path)).toStdString(), expected.toStdString());
        EXPECT_EQ(Model.filePath(Model.FindIndex(path)).toStdString(), expected.toStdString());
    }
    EXPECT_EQ(
        Model.filePath(Model.index(QStringLiteral("/../..") + Folder)).toStdString(), Folder.toStdString());
    EXPECT_EQ(Shown(Folder), QStringList { "sub" });
    EXPECT_EQ(Shown(P("sub")), QStringList { "a.db" });
    // A file made later shows once, in the one row of its folder.
    Touch(P("sub/later.db"));
    EXPECT_TRUE(WaitFor([&] { return Shown(P("sub")).size() == 2; }));
    Settle(100);
    EXPECT_EQ(Shown(P("sub")), (QStringList { "a.db", "later.db" }));
}

TEST_F(FileTree, ALinkFollowsItsTargetWhenShownAgainOrGoneTo)
{
    const auto run = [this](const char* Command) {
        ASSERT_EQ(
            std::system(
                QStringLiteral("cd '%1' && %2").arg(Folder, QLatin1String(Command)).toUtf8().constData()),
            0)
            << Command;
    };
    run("mkdir A && touch A/old.db && ln -s A L && touch T && ln -s T FL");
    List(Folder);
    List(P("L"));
    List(P("A"));
    ASSERT_EQ(Shown(P("L")), QStringList { "old.db" });

    // The folder it points to replaced: the link shows the new one once it is shown again.
    run("mv A A.old && mkdir A && touch A/new.db");
    EXPECT_TRUE(WaitFor([&] { return Shown(P("A")) == QStringList { "new.db" }; })) << Text(Shown(P("A")));
    Model.SetShown(Node(P("L")), false);
    Model.SetShown(Node(P("L")), true);
    EXPECT_TRUE(WaitFor([&] { return Shown(P("L")) == QStringList { "new.db" }; })) << Text(Shown(P("L")));
    // And at once when a path through it is gone to, shown or not; it follows the new folder then.
    run("mv A A.old2 && mkdir A && touch A/third.db");
    EXPECT_TRUE(Model.index(P("L/third.db")).isValid());
    EXPECT_FALSE(Node(P("L/new.db")).isValid());
    EXPECT_TRUE(UpToDate(P("L")));
    Touch(P("A/fourth.db"));
    EXPECT_TRUE(WaitFor([&] { return Node(P("L/fourth.db")).isValid(); }));

    // A link whose target turns from a file into a folder: gone to, it is a folder with its files.
    run("rm T && mkdir T && touch T/in.db");
    EXPECT_EQ(Model.filePath(Model.Nearest(P("FL/in.db"))).toStdString(), P("FL/in.db").toStdString());
    EXPECT_TRUE(Model.Entry(Node(P("FL")))->IsDir);
    // And back, gone to by its own path.
    run("rm -r T && touch T");
    EXPECT_FALSE(Model.Entry(Model.index(P("FL")))->IsDir);
    EXPECT_FALSE(Model.index(P("FL/in.db")).isValid());
    EXPECT_TRUE(UpToDate(Folder));
}

TEST_F(FileTree, ABurstComesInAsOneBatch)
{
    // Names spread all over the folder's order, so that no two new ones stand side by side.
    for (int i = 0; i < 2000; ++i)
        Touch(P(QStringLiteral("f%1.db").arg(i * 2)));
    MakeFolder(P("sub"));
    Touch(P("sub/inner.db"));
    List(Folder);
    List(P("sub"));
    const QPersistentModelIndex sub(Node(P("sub"))), kept(Node(P("f10.db"))), inner(Node(P("sub/inner.db"))),
        deleted(Node(P("f12.db")));
    TRowLog log;
    log.Listen(Model, Folder);
    // Made before the event loop turns again: the model reads them as one burst.
    for (int i = 0; i < 600; ++i)
        Touch(P(QStringLiteral("f%1.db").arg(i * 6 + 1)));
    EXPECT_TRUE(WaitFor([&] { return Model.rowCount(Node(Folder)) == 2601; }));
    Settle(150);
    EXPECT_EQ(log.Lines, QStringList { "layout" }) << "one change of the folder's rows";
    EXPECT_TRUE(UpToDate(Folder));
    ExpectParentsAgree(Folder);
    EXPECT_EQ(Model.filePath(sub), P("sub"));
    EXPECT_EQ(Model.filePath(kept), P("f10.db"));
    EXPECT_EQ(Model.filePath(inner), P("sub/inner.db"));
    EXPECT_TRUE(Model.Follows(sub));

    // Gone in a burst, with the folder that held another file.
    log.Lines.clear();
    for (int i = 0; i < 600; ++i)
        ::unlink(QFile::encodeName(P(QStringLiteral("f%1.db").arg(i * 2 + 12))).constData());
    ASSERT_EQ(::system(QStringLiteral("rm -r '%1'").arg(P("sub")).toUtf8().constData()), 0);
    EXPECT_TRUE(WaitFor([&] { return Model.rowCount(Node(Folder)) == 2000; }));
    Settle(150);
    // The file in the removed folder may go first, as that folder is read again.
    EXPECT_EQ(log.Lines.count(QStringLiteral("layout")), 1) << Text(log.Lines);
    EXPECT_LE(log.Lines.size(), 2) << Text(log.Lines);
    EXPECT_TRUE(UpToDate(Folder));
    EXPECT_FALSE(deleted.isValid());
    EXPECT_FALSE(sub.isValid());
    EXPECT_FALSE(inner.isValid());
    EXPECT_EQ(Model.filePath(kept), P("f10.db"));
}

TEST_F(FileTree, RowsBeforeAListedFolderComeAndGoAroundIt)
{
    MakeFolder(P("m"));
    Touch(P("m/inner.db"));
    List(Folder);
    List(P("m"));
    // Folders that sort before it, made and removed in several bursts.
    for (int burst = 0; burst < 3; ++burst) {
        for (int i = 0; i < 40; ++i)
            MakeFolder(P(QStringLiteral("a%1_%2").arg(burst).arg(i)));
        EXPECT_TRUE(WaitFor([&] { return Model.rowCount(Node(Folder)) == 41 + burst * 20; }));
        ExpectParentsAgree(Folder);
        for (int i = 0; i < 40; i += 2)
            ::rmdir(QFile::encodeName(P(QStringLiteral("a%1_%2").arg(burst).arg(i))).constData());
        EXPECT_TRUE(WaitFor([&] { return Model.rowCount(Node(Folder)) == 21 + burst * 20; }));
        ExpectParentsAgree(Folder);
        EXPECT_EQ(Model.filePath(Model.parent(Model.FindIndex(P("m/inner.db")))), P("m"));
    }
    EXPECT_TRUE(UpToDate(Folder));
}

TEST_F(FileTree, FoldersTheViewDoesNotShowWaitUntilTheyShowAgain)
{
    MakeFolder(P("A"));
    MakeFolder(P("A/B"));
    Touch(P("A/a.db"));
    Touch(P("A/B/b.db"));
    List(Folder);
    List(P("A"));
    List(P("A/B"));
    TRowLog log;
    log.Listen(Model, Folder);

    // A collapsed: nothing below it moves, its folder B included.
    Model.SetShown(Node(P("A")), false);
    Touch(P("A/x.db"));
    ::unlink(QFile::encodeName(P("A/a.db")).constData());
    Touch(P("A/B/y.db"));
    Settle(250);
    EXPECT_TRUE(log.Lines.isEmpty()) << Text(log.Lines);
    EXPECT_EQ(Shown(P("A")), (QStringList { "B", "a.db" }));
    Model.SetShown(Node(P("A")), true);
    EXPECT_TRUE(WaitFor([&] { return UpToDate(P("A")) && UpToDate(P("A/B")); })) << Text(Shown(P("A")));

    // B collapsed inside a shown A: A follows, B waits.
    Model.SetShown(Node(P("A/B")), false);
    Touch(P("A/z.db"));
    Touch(P("A/B/w.db"));
    EXPECT_TRUE(WaitFor([&] { return UpToDate(P("A")); }));
    Settle(100);
    EXPECT_EQ(Shown(P("A/B")), (QStringList { "b.db", "y.db" }));
    Model.SetShown(Node(P("A/B")), true);
    EXPECT_TRUE(WaitFor([&] { return UpToDate(P("A/B")); }));

    // More changes than are worth applying one by one: read again as a whole when it shows.
    Model.SetShown(Node(P("A")), false);
    for (int i = 0; i < 400; ++i)
        Touch(P(QStringLiteral("A/many%1.db").arg(i)));
    Settle(100);
    EXPECT_EQ(Model.rowCount(Node(P("A"))), 3) << "B, x.db, z.db";
    Model.SetShown(Node(P("A")), true);
    EXPECT_TRUE(WaitFor([&] { return UpToDate(P("A")); }));
    EXPECT_EQ(Model.rowCount(Node(P("A"))), 403);
}

TEST_F(FileTree, FoldersWithoutAWatchAreReadAgainWhenShownOrAsked)
{
    // As where the system's watches ran out.
    Model.SetWatchLimit(0);
    List(Folder);
    EXPECT_FALSE(Model.Follows(Node(Folder)));
    Touch(P("x.db"));
    Settle(200);
    EXPECT_FALSE(Node(P("x.db")).isValid()) << "nothing reports it";

    // Collapsed and expanded again: read again.
    Model.SetShown(Node(Folder), false);
    Model.SetShown(Node(Folder), true);
    EXPECT_TRUE(WaitFor([&] { return Node(P("x.db")).isValid(); }));
    // Asked for, as "Show all" does: read again at once.
    Touch(P("y.db"));
    Model.ReadUnfollowed();
    EXPECT_TRUE(Node(P("y.db")).isValid());

    // Once a watch can be had again, the next reading sets it and changes show by themselves.
    Model.SetWatchLimit(-1);
    Model.ReadUnfollowed();
    EXPECT_TRUE(Model.Follows(Node(Folder)));
    Touch(P("z.db"));
    EXPECT_TRUE(WaitFor([&] { return Node(P("z.db")).isValid(); }));
    EXPECT_TRUE(UpToDate(Folder));
}

TEST_F(FileTree, LostEventsReadTheShownFoldersAgain)
{
    QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_TRUE(limitFile.open(QIODevice::ReadOnly));
    const int limit = limitFile.readAll().trimmed().toInt();
    if (limit <= 0 || limit > 100000)
        GTEST_SKIP() << "the event queue holds " << limit;
    MakeFolder(P("busy"));
    MakeFolder(P("quiet"));
    List(Folder);
    List(P("busy"));
    List(P("quiet"));
    // The model reads nothing meanwhile: the queue runs over, and the last change is lost with it.
    for (int i = 0; i <= limit; ++i)
        Touch(P(QStringLiteral("busy/%1.db").arg(i)));
    Touch(P("quiet/late.db"));
    EXPECT_TRUE(WaitFor([&] { return Node(P("quiet/late.db")).isValid(); }));
    EXPECT_TRUE(WaitFor([&] { return Model.rowCount(Node(P("busy"))) == limit + 1; }));
}

TEST_F(FileTree, ListsInOneOrderWhateverTheLocale)
{
    for (const char* name : { "Sub2", "loop", "sub", "sub10" })
        MakeFolder(P(QLatin1String(name)));
    for (const char* name :
        { "file10.db", "file2.db", "File1.db", "\xc3\xa9t\xc3\xa9.db", "Eta.db", "ezra.db" })
        Touch(P(QString::fromUtf8(name)));
    const QStringList expected { "loop", "sub", "Sub2", "sub10", "Eta.db",
        QString::fromUtf8("\xc3\xa9t\xc3\xa9.db"), "ezra.db", "File1.db", "file2.db", "file10.db" };
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const QByteArray lcAll = qgetenv("LC_ALL"), lang = qgetenv("LANG");
    const QLocale locale;
    for (const char* name : { "C", "C.UTF-8", "en_US.UTF-8" }) {
        const bool set = std::setlocale(LC_ALL, name) != nullptr;
        SCOPED_TRACE(std::string(name) + (set ? "" : " (not installed: Qt's locale only)"));
        qputenv("LC_ALL", name);
        qputenv("LANG", name);
        QLocale::setDefault(QLocale(QString::fromLatin1(name).section(QLatin1Char('.'), 0, 0)));
        EXPECT_EQ(Fresh(Folder), expected);
        // A name made later goes to its place by the same order.
        Touch(P("file3.db"));
        TFileTreeModel model;
        model.fetchMore(model.index(Folder));
        ::unlink(QFile::encodeName(P("file3.db")).constData());
        Touch(P("file9.db"));
        EXPECT_TRUE(WaitFor([&] { return model.FindIndex(P("file9.db")).isValid(); }));
        EXPECT_EQ(model.FindIndex(P("file9.db")).row(), 9);
        ::unlink(QFile::encodeName(P("file9.db")).constData());
    }
    std::setlocale(LC_ALL, before.c_str());
    for (const auto& [variable, value] : { std::pair { "LC_ALL", lcAll }, std::pair { "LANG", lang } })
        value.isNull() ? qunsetenv(variable) : qputenv(variable, value);
    QLocale::setDefault(locale);
}

} // namespace

TEST(FileEntry, OnlyANameOfItsOwnStartingWithADotIsHidden)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/.hid/sub")));
    struct {
        const char* Path;
        bool Hidden;
    } const cases[] = {
        { "/.hid", true },
        { "/.hid/sub", false },
        { "/.hid/.", false },
        { "/.hid/..", false },
        { "/.hid/sub/..", false },
        { "/.", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        const TFileEntry entry = FileEntryOf(dir.path() + QString::fromLatin1(c.Path));
        EXPECT_TRUE(entry.Exists);
        EXPECT_TRUE(entry.IsDir);
        EXPECT_EQ(entry.IsHidden, c.Hidden);
    }
}
