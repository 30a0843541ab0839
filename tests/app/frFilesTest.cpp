// The files panel over a fixture folder: which files it lists, the "Show all" and "Show hidden"
// switches, adding the focused file to the server list, and the "Go..." command.
#include "app/frFiles.h"
#include "Answers.h"
#include "Common/ui/SpTBXDialogs.h"
#include "Common/ui/vtSpTBX.h"
#include "Common/xml/xXML.h"
#include "CoreFixture.h"
#include "TreePaint.h"
#include "Waits.h"
#include "db/SQLiteConnectProp.h"
#include "platform/CodePage.h"
#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace CoreFixture;

namespace {

// Whether another process would find the database file locked for reading, as the engine of a second
// program does before it checkpoints a log and deletes it. The answer must come from another process:
// a process never conflicts with its own locks.
bool LockedForOtherProcesses(const QString& Path)
{
    const QByteArray path = Path.toLocal8Bit();
    const pid_t child = fork();
    if (child == 0) {
        // Only calls that are safe after fork() in a process with threads.
        const int fd = ::open(path.constData(), O_RDONLY);
        struct flock lock { };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x40000000 + 2; // the engine's shared-lock bytes
        lock.l_len = 510;
        const bool held = fd >= 0 && fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        _exit(held ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes a file under a name given as the file system's bytes, which need not be UTF-8.
void WriteNative(const QByteArray& Path, const QByteArray& Bytes)
{
    const int fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << Path.toStdString();
    ASSERT_EQ(::write(fd, Bytes.constData(), size_t(Bytes.size())), Bytes.size());
    ::close(fd);
}

class FilesPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAll(); }
    void SetUp() override
    {
        Scope = std::make_unique<TPromptScope>(Prompt);
        Folder = Box.Path(QStringLiteral("files"));
        for (const char* name :
            { "a.db", "b.SQLITE", "c.db3", "d.txt", "e.db-journal", "db", "sub/inner.sqb", ".secret/x.txt" })
            WriteFile(Folder + QLatin1Char('/') + QLatin1String(name), "x");
        Module = CreateProjectData<TSQLiteProjectData>(Box.Setup());
        Log.Listen(ProjectBus, { QStringLiteral("servers.change") });
        Frame = std::make_unique<TFilesFrame>();
        Frame->resize(300, 400);
        Frame->SetRootPath(Folder);
        Frame->show();
    }
    void TearDown() override
    {
        Frame.reset();
        // Qt's removal of the sandbox does not see names that are not UTF-8.
        std::filesystem::remove_all(CodePage::EncodeName(Folder).toStdString());
    }
    QStringList Listed(const QModelIndex& parent)
    {
        QStringList names;
        const QAbstractItemModel* model = Frame->Tree->model();
        for (int row = 0; row < model->rowCount(parent); ++row)
            names << model->index(row, 0, parent).data().toString();
        names.sort();
        return names;
    }
    QStringList ListedAfterLoad(int count)
    {
        // Sorting moves rows while the folder loads, so the root is asked for afresh each time.
        const auto root = [this] { return Frame->Tree->rootIndex(); };
        EXPECT_TRUE(WaitFor([&] { return Frame->Tree->model()->rowCount(root()) == count; }))
            << Listed(root()).join(QLatin1Char(',')).toStdString();
        return Listed(root());
    }
    bool Focus(const QString& name)
    {
        const QModelIndex source = Frame->FileModel()->index(Folder + QLatin1Char('/') + name);
        const QModelIndex index = Frame->FilterModel()->mapFromSource(source);
        if (!index.isValid())
            return false;
        Frame->Tree->setCurrentIndex(index);
        return true;
    }
    QStringList Servers()
    {
        QStringList result;
        if (TxmlNode* list = Module->Servers()->Find("servers"))
            for (TxmlNode* server : *list)
                result << server->GetValues("server");
        return result;
    }

    std::shared_ptr<TScriptedPrompt> Prompt = std::make_shared<TScriptedPrompt>();
    std::unique_ptr<TPromptScope> Scope;
    TSandbox Box;
    TBusLog Log;
    QString Folder;
    std::unique_ptr<TSQLiteProjectData> Module;
    std::unique_ptr<TFilesFrame> Frame;
};

TEST_F(FilesPanel, ListsFoldersAndDatabaseFilesUnlessShowAllIsOn)
{
    struct TCase {
        const char* Name;
        bool Listed; // with "Show all" off; every file is listed with it on
    };
    const TCase cases[] = { { "a.db", true }, { "b.SQLITE", true }, { "c.db3", true }, { "inner.sqb", true },
        { "d.txt", false }, { "e.db-journal", false }, { "db", false }, { "x.sqlite.bak", false },
        { ".db", true } };
    for (bool showAll : { false, true }) {
        Frame->miShowAll->setChecked(showAll);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (showAll ? " (show all)" : ""));
            EXPECT_EQ(Frame->FilesEnumFilter(FileEntryOf(Box.Path(QString::fromLatin1(c.Name)))),
                c.Listed || showAll);
        }
    }
    Frame->miShowAll->setChecked(false);
    EXPECT_TRUE(Frame->FilesEnumFilter(FileEntryOf(Folder + QStringLiteral("/sub"))));

    // The view follows the switches; hidden folders only with "Show hidden".
    EXPECT_EQ(ListedAfterLoad(4), (QStringList { "a.db", "b.SQLITE", "c.db3", "sub" }));
    Frame->miShowAll->trigger();
    EXPECT_EQ(ListedAfterLoad(7),
        (QStringList { "a.db", "b.SQLITE", "c.db3", "d.txt", "db", "e.db-journal", "sub" }));
    Frame->miShowHidden->trigger();
    EXPECT_EQ(ListedAfterLoad(8).first(), QStringLiteral(".secret"));
    Frame->miShowAll->trigger();
    Frame->miShowHidden->trigger();
    EXPECT_EQ(ListedAfterLoad(4), (QStringList { "a.db", "b.SQLITE", "c.db3", "sub" }));

    QDir().mkpath(QStringLiteral(QS_SCREENSHOT_DIR));
    Frame->Tree->setCurrentIndex(Frame->Tree->model()->index(0, 0, Frame->Tree->rootIndex()));
    Frame->grab().save(QStringLiteral(QS_SCREENSHOT_DIR "/files_panel.png"));
}

TEST_F(FilesPanel, FoldersComeFirstAndNamesInTheOrderPeopleCount)
{
    for (const char* name : { "file10.db", "file9.db", "Zeta.db" })
        WriteFile(Folder + QLatin1Char('/') + QLatin1String(name), "x");
    const auto shown = [this] {
        QStringList names;
        const QModelIndex root = Frame->Tree->rootIndex();
        for (int row = 0; row < Frame->Tree->model()->rowCount(root); ++row)
            names << Frame->Tree->model()->index(row, 0, root).data().toString();
        return names;
    };
    EXPECT_TRUE(WaitFor([&] { return shown().size() == 7; }));
    EXPECT_EQ(
        shown(), (QStringList { "sub", "a.db", "b.SQLITE", "c.db3", "file9.db", "file10.db", "Zeta.db" }));
    // A file made later takes its place among them.
    WriteFile(Folder + QStringLiteral("/file50.db"), "x");
    EXPECT_TRUE(WaitFor([&] { return shown().size() == 8; }));
    EXPECT_EQ(shown(),
        (QStringList {
            "sub", "a.db", "b.SQLITE", "c.db3", "file9.db", "file10.db", "file50.db", "Zeta.db" }));
}

TEST_F(FilesPanel, ListingAFolderLeavesTheLocksOfAnOpenDatabaseAlone)
{
    // A database in log mode holds its shared lock for as long as it is open; a lock lost would let
    // another program delete the log under it.
    const QString path = Folder + QStringLiteral("/live.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "pragma journal_mode=wal; create table t(x); insert into t values(1);",
                      nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    TSQLiteDBConnectProperties connection;
    connection.SetServer(path);
    connection.Connect(QString());
    ASSERT_EQ(connection.OpenSQL(QStringLiteral("select count(*) from t"))->AsInteger(0), 1);
    ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));
    ASSERT_TRUE(LockedForOtherProcesses(path));

    // Listed with every file shown, and again after the folder changed under the panel.
    Frame->miShowAll->trigger();
    ListedAfterLoad(10);
    EXPECT_TRUE(LockedForOtherProcesses(path)) << "after the folder was listed";
    WriteFile(Folder + QStringLiteral("/new.db"), "x");
    connection.ExecSQL(QStringLiteral("insert into t values(2)"));
    ListedAfterLoad(11);
    EXPECT_TRUE(LockedForOtherProcesses(path)) << "after the folder changed";
    EXPECT_EQ(connection.OpenSQL(QStringLiteral("select count(*) from t"))->AsInteger(0), 2);
}

TEST_F(FilesPanel, AddsTheFocusedFileOnceByCommandOrLeftDoubleClick)
{
    ListedAfterLoad(4);
    EXPECT_FALSE(Frame->miAddDatabase->isEnabled()) << "disabled until a file is focused";
    ASSERT_TRUE(Focus(QStringLiteral("sub")));
    EXPECT_FALSE(Frame->miAddDatabase->isEnabled()) << "a folder is no database here";
    ASSERT_TRUE(Focus(QStringLiteral("a.db")));
    EXPECT_TRUE(Frame->miAddDatabase->isEnabled());
    EXPECT_TRUE(Servers().isEmpty());
    Frame->miAddDatabase->trigger();
    const QString a = Folder + QStringLiteral("/a.db");
    EXPECT_EQ(Servers(), QStringList { a });
    EXPECT_EQ(Log.Subjects, QStringList { "servers.change" });

    Frame->FilesDblClick(Frame->Tree->currentIndex(), Qt::LeftButton);
    EXPECT_EQ(Servers(), QStringList { a }) << "a listed file is not added twice";

    ASSERT_TRUE(Focus(QStringLiteral("c.db3")));
    Frame->FilesDblClick(Frame->Tree->currentIndex(), Qt::RightButton);
    EXPECT_EQ(Servers().size(), 1);
    Frame->FilesDblClick(Frame->Tree->currentIndex(), Qt::LeftButton);
    EXPECT_EQ(Servers(), (QStringList { a, Folder + QStringLiteral("/c.db3") }));
    EXPECT_TRUE(ReadFile(Module->DataPath() + QStringLiteral("servers.xml")).contains("c.db3"));

    // A server list that cannot be written: the error is shown and the list stays as it was.
    const QString serversFile = Module->DataPath() + QStringLiteral("servers.xml");
    ASSERT_TRUE(QFile::remove(serversFile));
    ASSERT_TRUE(QDir().mkpath(serversFile));
    ASSERT_TRUE(Focus(QStringLiteral("b.SQLITE")));
    Frame->miAddDatabase->trigger();
    ASSERT_EQ(Prompt->Calls().size(), 1);
    EXPECT_EQ(Prompt->Calls().at(0).DlgType, mtError);
    EXPECT_EQ(Servers().size(), 2);
    EXPECT_EQ(Log.Subjects.size(), 2);
}

TEST_F(FilesPanel, NamesThatAreNotUtf8AreListedAndAddedByteForByte)
{
    // Names as disks from other systems hold them: Latin-1, a cut sequence, an encoded surrogate.
    const QByteArray names[] = { "bad\xff"
                                 "name.db",
        "\xe9t\xe9.db", "cut\xc3.db", "sur\xed\xa0\x80.db" };
    const QByteArray folder = CodePage::EncodeName(Folder);
    QStringList expected { "a.db", "b.SQLITE", "c.db3", "sub" };
    for (int i = 0; i < 4; ++i) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder + '/' + names[i]).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                      QByteArray("create table t(v); insert into t values(" + QByteArray::number(i) + ")"),
                      nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
        expected << DisplayName(CodePage::DecodeName(names[i]));
    }
    WriteNative(folder + "/odd\xfe.txt", "x");
    WriteNative(folder + "/.hid\xfe.db", "x");
    expected.sort();
    EXPECT_EQ(ListedAfterLoad(8), expected);
    EXPECT_TRUE(expected.contains(QString::fromUtf8("bad\xef\xbf\xbdname.db"))) << "shown with U+FFFD";
    Frame->miShowAll->trigger();
    ListedAfterLoad(12);
    Frame->miShowHidden->trigger();
    ListedAfterLoad(14);

    // Each is added under its exact bytes, written to the server list, read back and opened.
    for (const QByteArray& name : names) {
        ASSERT_TRUE(Focus(CodePage::DecodeName(name))) << name.toHex().toStdString();
        EXPECT_TRUE(Frame->miAddDatabase->isEnabled());
        Frame->miAddDatabase->trigger();
    }
    Frame->miAddDatabase->trigger();
    ASSERT_EQ(Servers().size(), 4) << "the last one is not added twice";
    const std::unique_ptr<TxmlNode> saved = LoadXMLFile(Module->DataPath() + QStringLiteral("servers.xml"));
    TxmlNode* list = saved->Find("servers");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i].toHex().toStdString());
        EXPECT_EQ(CodePage::EncodeName(list->GetNodes(i)->GetValues("server")), folder + '/' + names[i]);
        TSQLiteDBConnectProperties connection;
        connection.Load(list->GetNodes(i));
        connection.Connect(QString());
        ASSERT_TRUE(connection.Connected());
        EXPECT_EQ(connection.OpenSQL(QStringLiteral("select v from t"))->AsInteger(0), i);
    }
}

TEST_F(FilesPanel, FolderWithANameThatIsNotUtf8FollowsChangesAndIsReachedByGo)
{
    const QByteArray native = CodePage::EncodeName(Folder) + "/d\xff";
    ASSERT_EQ(::mkdir(native.constData(), 0755), 0);
    WriteNative(native + "/in.db", "x");
    const QString folder = CodePage::DecodeName(native);
    EXPECT_FALSE(IsHiddenPath(folder));
    const auto node = [&] { return Frame->FilterModel()->mapFromSource(Frame->FileModel()->index(folder)); };
    ListedAfterLoad(5);
    Frame->Tree->expand(node());
    EXPECT_EQ(Frame->Tree->model()->rowCount(node()), 1);

    WriteNative(native + "/new\xfe.db", "x");
    EXPECT_TRUE(WaitFor([&] { return Frame->Tree->model()->rowCount(node()) == 2; }));
    ASSERT_EQ(::unlink((native + "/in.db").constData()), 0);
    EXPECT_TRUE(WaitFor([&] { return Frame->Tree->model()->rowCount(node()) == 1; }));

    // "Go..." to files in it: one the filter lists, and one for which "Show all" is turned on.
    WriteNative(native + "/note\xfe.txt", "x");
    for (const QByteArray& name : { QByteArray("new\xfe.db"), QByteArray("note\xfe.txt") }) {
        const QString target = CodePage::DecodeName(native + '/' + name);
        Frame->OnRunGoDialog = [&](QString& path) {
            path = target;
            return true;
        };
        Frame->miGo->trigger();
        EXPECT_EQ(Frame->FocusedPath(), target);
        EXPECT_EQ(Frame->miShowAll->isChecked(), name.endsWith(".txt"));
    }

    // Removed and made again at once: what it holds now is listed.
    std::filesystem::remove_all(native.toStdString());
    ASSERT_EQ(::mkdir(native.constData(), 0755), 0);
    for (const char* name : { "/x.db", "/y.db", "/z.db" })
        WriteNative(native + name, "x");
    EXPECT_TRUE(WaitFor([&] { return Frame->Tree->model()->rowCount(node()) == 3; }));
}

TEST_F(FilesPanel, FocusedFileIsMarkedByItsNameOnly)
{
    // As the main window restyles its trees.
    SkinVirtualTrees(Frame.get());
    ListedAfterLoad(4);
    const QModelIndex sub = Frame->FilterModel()->mapFromSource(Frame->FileModel()->index(Folder + "/sub"));
    Frame->Tree->expand(sub);
    // A file at the top of the listing and one a level down.
    for (const QString& name : { QStringLiteral("a.db"), QStringLiteral("sub/inner.sqb") }) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(Focus(name));
        const QModelIndex node = Frame->Tree->currentIndex();
        const TNodePaint paint = PaintAround(Frame->Tree, node);
        EXPECT_FALSE(paint.IndentColoured) << "nothing is painted left of the node";
        ASSERT_GE(paint.BoxLeft, 0) << "the focused file has the skin's box";
        EXPECT_GE(paint.BoxLeft, paint.Cell.left() + paint.PictureWidth) << "the picture stays outside";
        const int caption = Frame->Tree->fontMetrics().horizontalAdvance(node.data().toString());
        EXPECT_LE(paint.BoxRight - paint.BoxLeft + 1, caption + 12) << "the box ends with the name";
        EXPECT_LT(paint.BoxRight, paint.Cell.right() - 20);
    }
    QDir().mkpath(QStringLiteral(QS_SCREENSHOT_DIR));
    Frame->grab().save(QStringLiteral(QS_SCREENSHOT_DIR "/files_panel_focused.png"));
}

TEST_F(FilesPanel, GoTurnsOnWhatTheTargetNeedsAndFocusesIt)
{
    struct TCase {
        const char* Typed; // below the fixture folder
        bool ShowAll;
        bool ShowHidden;
        const char* Focused; // below the fixture folder; "" for the folder itself
    };
    const TCase cases[] = {
        { "/a.db", false, false, "a.db" },
        { "/d.txt", true, false, "d.txt" },
        { "/sub/", false, false, "sub" },
        { "/sub/inner.sqb", false, false, "sub/inner.sqb" },
        { "/.secret/x.txt", true, true, ".secret/x.txt" },
        { "/.secret/ver:3.db", false, true, ".secret/ver:3.db" }, // a colon is part of a name
        { "/nope/a.db", false, false, "" }, // missing: browsed as far as it goes, and said so
        // "\" is a byte of a name, and "." and ".." lead where they point without hiding anything.
        { "/shown/a\\b.db", false, false, "shown/a\\b.db" },
        { "/shown/dir\\/", false, false, "shown/dir\\" },
        { "/shown/./plain.db", false, false, "shown/plain.db" },
        { "/shown/../shown/plain.db", false, false, "shown/plain.db" },
        { "/shown/.", false, false, "shown" },
        { "/.secret/../shown/plain.db", false, false, "shown/plain.db" },
        { "/.hid/dir\\/x.db", false, true, ".hid/dir\\/x.db" },
        { "/.hid/dir\\/./x.db", false, true, ".hid/dir\\/x.db" },
    };
    WriteFile(Folder + QStringLiteral("/.secret/ver:3.db"), "x");
    for (const char* name : { "/shown/a\\b.db", "/shown/plain.db", "/shown/dir\\/in.db", "/.hid/dir\\/x.db" })
        WriteFile(Folder + QLatin1String(name), "x");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        if (Frame->miShowAll->isChecked())
            Frame->miShowAll->trigger();
        if (Frame->miShowHidden->isChecked())
            Frame->miShowHidden->trigger();
        ListedAfterLoad(5);
        QString asked;
        Frame->OnRunGoDialog = [&](QString& path) {
            path = Folder + QLatin1String(c.Typed);
            asked = path;
            return true;
        };
        Prompt->ClearCalls();
        Frame->miGo->trigger();
        EXPECT_FALSE(asked.isEmpty());
        EXPECT_EQ(Prompt->Calls().size(), QFileInfo::exists(asked) ? 0 : 1);
        EXPECT_EQ(Frame->miShowAll->isChecked(), c.ShowAll);
        EXPECT_EQ(Frame->miShowHidden->isChecked(), c.ShowHidden);
        const QString expected = *c.Focused ? Folder + QLatin1Char('/') + QLatin1String(c.Focused) : Folder;
        EXPECT_EQ(Frame->FocusedPath(), expected);
        EXPECT_TRUE(Frame->Tree->updatesEnabled());
    }

    // Cancel changes nothing.
    Frame->miShowAll->setChecked(false);
    ASSERT_TRUE(Focus(QStringLiteral("a.db")));
    Frame->OnRunGoDialog = [](QString& path) {
        path = QStringLiteral("/");
        return false;
    };
    Frame->miGo->trigger();
    EXPECT_EQ(Frame->FocusedPath(), Folder + QStringLiteral("/a.db"));
    EXPECT_FALSE(Frame->miShowAll->isChecked());
}

// The tool buttons of the panel's toolbar, left to right; the overflow arrow is not among them.
QList<QToolButton*> ToolButtons(QToolBar* Toolbar)
{
    QList<QToolButton*> buttons;
    for (QAction* action : Toolbar->actions())
        if (auto* button = qobject_cast<QToolButton*>(Toolbar->widgetForAction(action)))
            buttons << button;
    return buttons;
}

TEST_F(FilesPanel, CommandsShowWithTheirTextsAtTheDefaultWidth)
{
    // The panel's width in the main window: the left panel's 249 pixels less its margins.
    Frame->resize(243, 300);
    ListedAfterLoad(4);
    QToolButton* overflow = Frame->Toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    EXPECT_TRUE(!overflow || !overflow->isVisible()) << "no command hides behind the overflow arrow";
    const QList<QToolButton*> buttons = ToolButtons(Frame->Toolbar);
    ASSERT_EQ(buttons.size(), 3);
    const char* const texts[] = { "Show all", "Add database", "Go..." };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(texts[i]);
        QToolButton* button = buttons[i];
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->text(), QString::fromLatin1(texts[i]));
        EXPECT_NE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_FALSE(button->icon().isNull());
        // The whole button, text included, lies inside the toolbar.
        EXPECT_TRUE(Frame->Toolbar->rect().contains(button->geometry()))
            << button->geometry().x() << "+" << button->geometry().width();
        EXPECT_GE(button->width(), button->sizeHint().width());
    }
    // The fourth command sits in the drop-down part of "Show all".
    ASSERT_NE(buttons[0]->menu(), nullptr);
    EXPECT_EQ(buttons[0]->menu()->actions().value(0), Frame->miShowHidden);
    EXPECT_EQ(Frame->miShowHidden->text(), QStringLiteral("Show hidden"));
    QDir().mkpath(QStringLiteral(QS_SCREENSHOT_DIR));
    Frame->grab().save(QStringLiteral(QS_SCREENSHOT_DIR "/files_panel_default_width.png"));
}

// Whether the row of a path is the view's current row and lies wholly inside the viewport.
bool SelectedAndInView(TFilesFrame* Frame, const QString& Path)
{
    const QModelIndex index = Frame->FilterModel()->mapFromSource(Frame->FileModel()->index(Path));
    if (!index.isValid() || Frame->Tree->currentIndex() != index)
        return false;
    const QRect row = Frame->Tree->visualRect(index);
    return row.isValid() && Frame->Tree->viewport()->rect().contains(row);
}

// Clicks a tool button of the panel, answers the "Go..." dialog by typing into it, and waits until the
// dialog has closed.
void GoByDialog(TFilesFrame* Frame, QToolButton* GoButton, const QString& Typed)
{
    ASSERT_TRUE(GoButton->isVisible());
    bool answered = false;
    int tries = 0;
    std::function<void()> answer = [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            if (++tries < 500)
                QTimer::singleShot(10, answer);
            return;
        }
        // The headless platform has no window manager to activate the new window.
        QApplication::setActiveWindow(dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        QWidget* focused = QApplication::focusWidget();
        EXPECT_NE(focused, nullptr);
        if (focused) {
            QTest::keyClicks(focused, Typed);
            QTest::keyClick(focused, Qt::Key_Return);
        }
        answered = true;
    };
    QTimer::singleShot(0, answer);
    QTest::mouseClick(GoButton, Qt::LeftButton);
    EXPECT_TRUE(answered);
}

TEST_F(FilesPanel, GoBringsTheTargetIntoViewOnceItsFolderIsListed)
{
    // Many files before the target, so that the finished listing pushes it far down.
    const QString many = Box.Path(QStringLiteral("many"));
    for (int i = 0; i < 300; ++i)
        WriteFile(many + QStringLiteral("/file%1.db").arg(i, 3, 10, QLatin1Char('0')), "x");
    WriteFile(many + QStringLiteral("/zz target.txt"), "x");
    Frame->SetRootPath(Box.Path(QString()));
    Frame->resize(243, 240);
    QApplication::processEvents();
    QToolButton* go = ToolButtons(Frame->Toolbar).value(2);
    ASSERT_NE(go, nullptr);
    ASSERT_EQ(go->text(), QStringLiteral("Go..."));
    const QString target = many + QStringLiteral("/zz target.txt");
    GoByDialog(Frame.get(), go, target);
    EXPECT_TRUE(Frame->miShowAll->isChecked());
    EXPECT_TRUE(WaitFor([&] {
        const QModelIndex folder = Frame->FilterModel()->mapFromSource(Frame->FileModel()->index(many));
        return Frame->Tree->model()->rowCount(folder) == 301 && SelectedAndInView(Frame.get(), target);
    })) << Frame->FocusedPath().toStdString();
    // It stays there once the listing has settled.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    EXPECT_TRUE(SelectedAndInView(Frame.get(), target));
    Frame->grab().save(QStringLiteral(QS_SCREENSHOT_DIR "/files_panel_go.png"));

    // Once the user scrolls, the panel no longer pulls the target back.
    Frame->Tree->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    QApplication::processEvents();
    EXPECT_FALSE(SelectedAndInView(Frame.get(), target));
    Frame->FilterModel()->Refilter();
    QApplication::processEvents();
    EXPECT_FALSE(SelectedAndInView(Frame.get(), target));
}

TEST_F(FilesPanel, ACollapsedFolderCatchesUpWhenExpandedAgain)
{
    // A folder the system can watch, and one where its watches ran out.
    for (const bool watched : { true, false }) {
        SCOPED_TRACE(watched ? "watched" : "not watched");
        const QString sub = Folder + (watched ? QStringLiteral("/w") : QStringLiteral("/u"));
        WriteFile(sub + QStringLiteral("/first.db"), "x");
        Frame->FileModel()->SetWatchLimit(watched ? -1 : 0);
        ListedAfterLoad(watched ? 5 : 6);
        const auto node = [&] { return Frame->FilterModel()->mapFromSource(Frame->FileModel()->index(sub)); };
        const auto rows = [&] { return Frame->Tree->model()->rowCount(node()); };
        // Expanded and collapsed with the keys.
        Frame->Tree->setCurrentIndex(node());
        QTest::keyClick(Frame->Tree, Qt::Key_Right);
        ASSERT_TRUE(Frame->Tree->isExpanded(node()));
        EXPECT_TRUE(WaitFor([&] { return rows() == 1; }));
        EXPECT_EQ(Frame->FileModel()->Follows(Frame->FilterModel()->mapToSource(node())), watched);
        QTest::keyClick(Frame->Tree, Qt::Key_Left);
        ASSERT_FALSE(Frame->Tree->isExpanded(node()));

        WriteFile(sub + QStringLiteral("/second.db"), "x");
        Settle(250);
        EXPECT_EQ(rows(), 1) << "nothing is done for a folder out of sight";
        QTest::keyClick(Frame->Tree, Qt::Key_Right);
        EXPECT_TRUE(WaitFor([&] { return rows() == 2; }));

        // "Show all" lists what it shows now.
        WriteFile(sub + QStringLiteral("/third.txt"), "x");
        Frame->miShowAll->trigger();
        EXPECT_TRUE(WaitFor([&] { return rows() == 3; }));
        Frame->miShowAll->trigger();
        Frame->Tree->collapse(node());
    }

    // Its last file gone, a folder shows no expander and the tree closes it; a file that comes later
    // brings the expander back, so that it can be opened again.
    Frame->FileModel()->SetWatchLimit(-1);
    const QString sub = Folder + QStringLiteral("/sub");
    const auto node = [&] { return Frame->FilterModel()->mapFromSource(Frame->FileModel()->index(sub)); };
    Frame->Tree->setCurrentIndex(node());
    QTest::keyClick(Frame->Tree, Qt::Key_Right);
    EXPECT_TRUE(WaitFor([&] { return Frame->Tree->model()->rowCount(node()) == 1; }));
    ASSERT_TRUE(QFile::remove(sub + QStringLiteral("/inner.sqb")));
    EXPECT_TRUE(WaitFor([&] { return !Frame->Tree->model()->hasChildren(node()); }));
    WriteFile(sub + QStringLiteral("/later.db"), "x");
    EXPECT_TRUE(WaitFor([&] { return Frame->Tree->model()->hasChildren(node()); }));
    Frame->Tree->setCurrentIndex(node());
    QTest::keyClick(Frame->Tree, Qt::Key_Right);
    EXPECT_TRUE(Frame->Tree->isExpanded(node()));
    EXPECT_EQ(Frame->Tree->model()->index(0, 0, node()).data().toString(), QStringLiteral("later.db"));
}

TEST_F(FilesPanel, AFolderThatShowsNothingOpensAgainForAFileMadeLater)
{
    // Empty, or holding only files that the panel does not list.
    for (const char* name : { "empty", "texts" }) {
        const QString sub = Folder + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(QDir().mkpath(sub));
    }
    WriteFile(Folder + QStringLiteral("/texts/only.txt"), "x");
    ListedAfterLoad(6);
    for (const char* name : { "empty", "texts" }) {
        SCOPED_TRACE(name);
        const QString sub = Folder + QLatin1Char('/') + QLatin1String(name);
        const auto node = [&] { return Frame->FilterModel()->mapFromSource(Frame->FileModel()->index(sub)); };
        const auto rows = [&] { return Frame->Tree->model()->rowCount(node()); };
        // Opened and closed with the keys: it shows nothing.
        Frame->Tree->setCurrentIndex(node());
        QTest::keyClick(Frame->Tree, Qt::Key_Right);
        EXPECT_TRUE(Frame->Tree->isExpanded(node()));
        Settle(50);
        EXPECT_EQ(rows(), 0);
        QTest::keyClick(Frame->Tree, Qt::Key_Left);
        EXPECT_FALSE(Frame->Tree->isExpanded(node()));

        // A database made later: the folder can be opened, and shows it.
        WriteFile(sub + QStringLiteral("/later.db"), "x");
        EXPECT_TRUE(WaitFor([&] { return Frame->Tree->model()->hasChildren(node()); }));
        QTest::keyClick(Frame->Tree, Qt::Key_Right);
        EXPECT_TRUE(Frame->Tree->isExpanded(node()));
        EXPECT_TRUE(WaitFor([&] { return rows() == 1; }));
        EXPECT_EQ(Frame->Tree->model()->index(0, 0, node()).data().toString(), QStringLiteral("later.db"));
        // While it is open, another shows at once.
        WriteFile(sub + QStringLiteral("/more.db"), "x");
        EXPECT_TRUE(WaitFor([&] { return rows() == 2; }));
        Frame->Tree->setCurrentIndex(node());
        QTest::keyClick(Frame->Tree, Qt::Key_Left);
    }
}

TEST_F(FilesPanel, ABurstOfFilesComesInAsOneBatchAndKeepsTheFocus)
{
    const QString big = Folder + QStringLiteral("/big");
    for (int i = 0; i < 1500; ++i)
        WriteFile(big + QStringLiteral("/f%1.db").arg(i * 2), "x");
    ListedAfterLoad(5);
    const auto node = [&] { return Frame->FilterModel()->mapFromSource(Frame->FileModel()->index(big)); };
    const auto rows = [&] { return Frame->Tree->model()->rowCount(node()); };
    Frame->Tree->setCurrentIndex(node());
    QTest::keyClick(Frame->Tree, Qt::Key_Right);
    EXPECT_TRUE(WaitFor([&] { return rows() == 1500; }));
    ASSERT_TRUE(Focus(QStringLiteral("big/f100.db")));
    int inserted = 0, layouts = 0;
    QObject::connect(Frame->Tree->model(), &QAbstractItemModel::rowsInserted, Frame.get(),
        [&](const QModelIndex& parent) { inserted += parent == node(); });
    QObject::connect(
        Frame->Tree->model(), &QAbstractItemModel::layoutChanged, Frame.get(), [&] { ++layouts; });

    // Made before the event loop turns again, so that the panel reads them as one burst; names spread
    // all over the folder, and files the panel does not list among them.
    QList<int> numbers;
    for (int i = 0; i < 1500; ++i)
        numbers << i * 2;
    for (int i = 0; i < 500; ++i) {
        WriteFile(big + QStringLiteral("/f%1.db").arg(i * 6 + 1), "x");
        WriteFile(big + QStringLiteral("/f%1.txt").arg(i * 6 + 3), "x");
        numbers << i * 6 + 1;
    }
    EXPECT_TRUE(WaitFor([&] { return rows() == 2000; }));
    Settle(400);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(inserted, 0);
    std::sort(numbers.begin(), numbers.end());
    QStringList expected, shown;
    for (int number : numbers)
        expected << QStringLiteral("f%1.db").arg(number);
    for (int row = 0; row < rows(); ++row)
        shown << Frame->Tree->model()->index(row, 0, node()).data().toString();
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(Frame->FocusedPath(), big + QStringLiteral("/f100.db"));
    EXPECT_TRUE(Frame->Tree->isExpanded(node()));
}

TEST_F(FilesPanel, AFilterSwitchReachesTheViewAsOneBatch)
{
    // Every other file is a database, so that the rows that come or go alternate with those that stay;
    // hidden databases among them.
    const QString mixed = Folder + QStringLiteral("/mixed");
    for (int i = 0; i < 300; ++i)
        WriteFile(mixed + (i % 3 == 2 ? QStringLiteral("/.f%1.db") : QStringLiteral("/f%1")).arg(i)
                + QLatin1String(i % 3 == 1 ? ".txt" : ".db"),
            "x");
    ListedAfterLoad(5);
    const auto node = [&] { return Frame->FilterModel()->mapFromSource(Frame->FileModel()->index(mixed)); };
    const auto rows = [&] { return Frame->Tree->model()->rowCount(node()); };
    Frame->Tree->setCurrentIndex(node());
    QTest::keyClick(Frame->Tree, Qt::Key_Right);
    ASSERT_TRUE(WaitFor([&] { return rows() == 100; }));
    ASSERT_TRUE(Focus(QStringLiteral("mixed/f30.db")));
    int runs = 0, layouts = 0;
    // Runs of the folder's own rows: a folder elsewhere that the switch has read again may come in late.
    for (const auto signal : { &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved })
        QObject::connect(Frame->Tree->model(), signal, Frame.get(),
            [&](const QModelIndex& parent) { runs += parent == node(); });
    QObject::connect(
        Frame->Tree->model(), &QAbstractItemModel::layoutChanged, Frame.get(), [&] { ++layouts; });

    struct TStep {
        QAction* Switch;
        int Rows;
    };
    for (const TStep& step : { TStep { Frame->miShowAll, 200 }, TStep { Frame->miShowHidden, 300 },
             TStep { Frame->miShowAll, 200 }, TStep { Frame->miShowHidden, 100 } }) {
        SCOPED_TRACE(step.Switch->text().toStdString() + (step.Switch->isChecked() ? " off" : " on"));
        runs = layouts = 0;
        step.Switch->trigger();
        Settle(50);
        EXPECT_EQ(rows(), step.Rows);
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(layouts, 1);
        EXPECT_EQ(Frame->FocusedPath(), mixed + QStringLiteral("/f30.db"));
        EXPECT_TRUE(Frame->Tree->isExpanded(node()));
    }
}

TEST_F(FilesPanel, AFocusThatGoesMovesToTheNearestRowAboveIt)
{
    struct TCase {
        const char* Name;
        bool ShowAll, ShowHidden;
        std::vector<const char*> Expand; // with the keys, in this order
        const char* Focused;
        std::function<void(TFilesFrame&, const QString& Root)> Change;
        const char* FocusAfter;
        const char* AfterDown;
        int Many = 0; // files many/m0.db and on besides
    };
    const auto move = [](const char* From, const char* To) {
        return [=](TFilesFrame&, const QString& Root) {
            ASSERT_EQ(::rename((Root + QLatin1String(From)).toUtf8().constData(),
                          (Root + QLatin1String(To)).toUtf8().constData()),
                0);
        };
    };
    const TCase cases[] = {
        { "its folder deleted", false, false, { "alpha", "beta" }, "beta/more.db",
            [](TFilesFrame&, const QString& Root) {
                std::filesystem::remove_all((Root + "/beta").toStdString());
            },
            "alpha/x2.db", "a.db" },
        { "its folder renamed", false, false, { "alpha", "beta" }, "beta/more.db", move("/beta", "/zeta"),
            "alpha/x2.db", "zeta" },
        { "its folder renamed to a hidden name", false, false, { "alpha", "beta" }, "beta/in.db",
            move("/beta", "/.beta"), "alpha/x2.db", "a.db" },
        { "its folder hidden by the switch", false, true, { "beta", "beta/.inner" }, "beta/.inner/deep.db",
            [](TFilesFrame& Frame, const QString&) { Frame.miShowHidden->trigger(); }, "beta", "beta/in.db" },
        { "a hidden folder after another, hidden by the switch", false, true, { "beta" }, "beta/.inner2",
            [](TFilesFrame& Frame, const QString&) { Frame.miShowHidden->trigger(); }, "beta", "beta/in.db" },
        { "the file left out by the switch", true, false, {}, "d.txt",
            [](TFilesFrame& Frame, const QString&) { Frame.miShowAll->trigger(); }, "a.db", "f.db" },
        { "the first file of a folder deleted", false, false, { "alpha" }, "alpha/x1.db",
            [](TFilesFrame&, const QString& Root) { ASSERT_TRUE(QFile::remove(Root + "/alpha/x1.db")); },
            "alpha", "alpha/x2.db" },
        // Every other file goes at once: too many runs of rows for one each, they go in one change.
        { "the file deleted in a burst", false, false, { "many" }, "many/m51.db",
            [](TFilesFrame&, const QString& Root) {
                for (int i = 1; i < 100; i += 2)
                    ASSERT_TRUE(QFile::remove(Root + QStringLiteral("/many/m%1.db").arg(i)));
            },
            "many/m50.db", "many/m52.db", 100 },
    };
    int number = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString root = Folder + QStringLiteral("/case%1").arg(++number);
        for (const char* name : { "alpha/x1.db", "alpha/x2.db", "beta/.inner/deep.db", "beta/.inner2/deep.db",
                 "beta/in.db", "beta/more.db", "a.db", "d.txt", "f.db" })
            WriteFile(root + QLatin1Char('/') + QLatin1String(name), "x");
        for (int i = 0; i < c.Many; ++i)
            WriteFile(root + QStringLiteral("/many/m%1.db").arg(i), "x");
        Frame = std::make_unique<TFilesFrame>();
        Frame->resize(300, 400);
        Frame->SetRootPath(root);
        Frame->show();
        if (c.ShowAll)
            Frame->miShowAll->trigger();
        if (c.ShowHidden)
            Frame->miShowHidden->trigger();
        const auto index = [&](const char* Name) {
            return Frame->FilterModel()->mapFromSource(
                Frame->FileModel()->index(root + QLatin1Char('/') + QLatin1String(Name)));
        };
        for (const char* folder : c.Expand) {
            Frame->Tree->setCurrentIndex(index(folder));
            QTest::keyClick(Frame->Tree, Qt::Key_Right);
            ASSERT_TRUE(WaitFor([&] { return Frame->Tree->model()->rowCount(index(folder)) > 0; }));
        }
        ASSERT_TRUE(index(c.Focused).isValid());
        Frame->Tree->setCurrentIndex(index(c.Focused));

        c.Change(*Frame, root);
        const QString after = root + QLatin1Char('/') + QLatin1String(c.FocusAfter);
        EXPECT_TRUE(WaitFor([&] { return Frame->FocusedPath() == after; }))
            << Frame->FocusedPath().toStdString();
        // The next key goes on from there.
        QTest::keyClick(Frame->Tree, Qt::Key_Down);
        EXPECT_EQ(Frame->FocusedPath().toStdString(),
            (root + QLatin1Char('/') + QLatin1String(c.AfterDown)).toStdString());
    }
}

// Looks at files as the user "nobody" would, on this thread only: tests run as root here, and root lists
// every folder.
class TNobody {
public:
    TNobody()
    {
        if (geteuid() != 0)
            return;
        FUser = setfsuid(65534);
        FGroup = setfsgid(65534);
        FActive = true;
    }
    ~TNobody()
    {
        if (FActive) {
            setfsgid(FGroup);
            setfsuid(FUser);
        }
    }

private:
    bool FActive = false;
    int FUser = 0;
    int FGroup = 0;
};

TEST_F(FilesPanel, GoStopsAtAFolderThatMayBeEnteredButNotListed)
{
    ListedAfterLoad(4);
    const QString locked = Folder + QStringLiteral("/locked");
    WriteFile(locked + QStringLiteral("/inner.db"), "x");
    WriteFile(locked + QStringLiteral("/deeper/x.db"), "x");
    // Others may enter the folder but not read it; the folders above it may be entered by anyone.
    const bool root = geteuid() == 0;
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), root ? 0711 : 0311), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Box.Dir.path()).constData(), 0711), 0);
    QToolButton* go = ToolButtons(Frame->Toolbar).value(2);
    ASSERT_NE(go, nullptr);
    {
        TNobody nobody;
        for (const char* below : { "/inner.db", "/deeper/x.db" }) {
            SCOPED_TRACE(below);
            ASSERT_TRUE(Focus(QStringLiteral("a.db")));
            GoByDialog(Frame.get(), go, locked + QLatin1String(below));
            EXPECT_TRUE(WaitFor([&] { return Frame->FocusedPath() == locked; }))
                << Frame->FocusedPath().toStdString();
            EXPECT_FALSE(Frame->miShowAll->isChecked());
            EXPECT_FALSE(Frame->miShowHidden->isChecked());
            EXPECT_EQ(Frame->Tree->model()->rowCount(Frame->Tree->currentIndex()), 0);
        }
    }
    Frame->grab().save(QStringLiteral(QS_SCREENSHOT_DIR "/files_panel_go_locked.png"));
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

TEST_F(FilesPanel, GoToAPathThatCannotBeReachedSaysWhyAndTurnsNoSwitch)
{
    ListedAfterLoad(4);
    const QString closed = Folder + QStringLiteral("/closed");
    const QString locked = Folder + QStringLiteral("/locked");
    WriteFile(closed + QStringLiteral("/in.txt"), "x");
    WriteFile(locked + QStringLiteral("/.in.txt"), "x");
    // Closed to others; others may enter the locked one but not read it. Anyone may enter the folders
    // above.
    ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Box.Dir.path()).constData(), 0711), 0);
    struct TCase {
        const char* Typed; // below the fixture folder
        int Error; // the system's reason
        const char* Focused; // below the fixture folder; "" for the folder itself
        bool Nobody; // typed as a user without rights to the closed and locked folders
    };
    const TCase cases[] = {
        { "/nope.txt", ENOENT, "", false }, // a file the filter would have needed "Show all" for
        { "/.nope/x.txt", ENOENT, "", false }, // and "Show hidden" too
        { "/sub/.gone.db", ENOENT, "sub", false }, { "/a.db/x.db", ENOTDIR, "a.db", false },
        { "/closed/in.txt", EACCES, "closed", true },
        { "/locked/.in.txt", EACCES, "locked", true }, // there, but its folder cannot be listed
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        ASSERT_TRUE(Focus(QStringLiteral("b.SQLITE")));
        const QString typed = Folder + QLatin1String(c.Typed);
        Frame->OnRunGoDialog = [&](QString& path) {
            path = typed;
            return true;
        };
        Prompt->ClearCalls();
        {
            std::optional<TNobody> nobody;
            if (c.Nobody)
                nobody.emplace();
            Frame->miGo->trigger();
        }
        ASSERT_EQ(Prompt->Calls().size(), 1);
        EXPECT_EQ(Prompt->Calls()[0].DlgType, mtError);
        EXPECT_EQ(Prompt->Calls()[0].Msg,
            QStringLiteral("The path \"%1\" cannot be reached.\r\n%2").arg(typed, qt_error_string(c.Error)));
        EXPECT_FALSE(Frame->miShowAll->isChecked());
        EXPECT_FALSE(Frame->miShowHidden->isChecked());
        const QString expected = *c.Focused ? Folder + QLatin1Char('/') + QLatin1String(c.Focused) : Folder;
        EXPECT_EQ(Frame->FocusedPath(), expected);
        EXPECT_TRUE(Frame->Tree->updatesEnabled());
    }

    // A path from no folder in particular cannot be reached either; nothing typed goes nowhere.
    for (const char* typed : { "a.db", "" }) {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(Focus(QStringLiteral("b.SQLITE")));
        Frame->OnRunGoDialog = [&](QString& path) {
            path = QLatin1String(typed);
            return true;
        };
        Prompt->ClearCalls();
        Frame->miGo->trigger();
        if (*typed) {
            ASSERT_EQ(Prompt->Calls().size(), 1);
            EXPECT_EQ(Prompt->Calls()[0].Msg,
                QStringLiteral(
                    "The path \"a.db\" cannot be reached.\r\nIt does not begin at the root folder \"/\"."));
        } else {
            EXPECT_TRUE(Prompt->Calls().isEmpty());
        }
        EXPECT_FALSE(Frame->miShowAll->isChecked());
        EXPECT_FALSE(Frame->miShowHidden->isChecked());
        EXPECT_EQ(Frame->FocusedPath(), Folder + QStringLiteral("/b.SQLITE"));
    }

    // The user's own box says it, typed into the real dialog, and goes with Enter.
    Frame->OnRunGoDialog = nullptr;
    const TPromptScope dialogs(nullptr);
    TAnswers answers({ TAnswers::TAnswer { Qt::Key_Return, {} } });
    QToolButton* go = ToolButtons(Frame->Toolbar).value(2);
    ASSERT_NE(go, nullptr);
    GoByDialog(Frame.get(), go, Folder + QStringLiteral("/nope/x.db"));
    EXPECT_TRUE(answers.WaitDone());
    ASSERT_EQ(answers.Asked.size(), 1);
    // The box shows the line break as a line break.
    EXPECT_EQ(answers.Asked[0].Text.toStdString(),
        QStringLiteral("The path \"%1/nope/x.db\" cannot be reached.\n%2")
            .arg(Folder, qt_error_string(ENOENT))
            .toStdString());
    EXPECT_TRUE(answers.Asked[0].Taken);
    EXPECT_FALSE(Frame->miShowHidden->isChecked());
    ::chmod(QFile::encodeName(closed).constData(), 0755);
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

TEST_F(FilesPanel, ALinkShowsWhatItPointsToNowAndAddsNoGhost)
{
    const auto run = [this](const char* Command) {
        ASSERT_EQ(
            std::system(
                QStringLiteral("cd '%1' && %2").arg(Folder, QLatin1String(Command)).toUtf8().constData()),
            0)
            << Command;
    };
    run("mkdir A && touch A/old.db && ln -s A L && touch T && ln -s T FL");
    ListedAfterLoad(6);
    const QString link = Folder + QStringLiteral("/L");
    const auto node
        = [&] { return Frame->FilterModel()->mapFromSource(Frame->FileModel()->FindIndex(link)); };
    const auto shown = [&] { return Listed(node()); };
    Frame->Tree->setFocus();
    Frame->Tree->setCurrentIndex(node());
    QTest::keyClick(Frame->Tree, Qt::Key_Right);
    EXPECT_TRUE(WaitFor([&] { return shown() == QStringList { "old.db" }; }));

    // The folder it points to replaced: collapsed and expanded with the keys, it shows the new one.
    run("mv A A.old && mkdir A && touch A/new.db");
    Settle(200);
    QTest::keyClick(Frame->Tree, Qt::Key_Left);
    QTest::keyClick(Frame->Tree, Qt::Key_Right);
    EXPECT_TRUE(WaitFor([&] { return shown() == QStringList { "new.db" }; }))
        << shown().join(',').toStdString();

    // Replaced again while it shows: its row is a ghost until it is shown or gone to again. Adding it
    // writes nothing, says why, and brings the rows up to date.
    run("mv A A.old2 && mkdir A && touch A/third.db");
    Settle(200);
    QTest::keyClick(Frame->Tree, Qt::Key_Down);
    ASSERT_EQ(Frame->FocusedPath(), link + QStringLiteral("/new.db"));
    ASSERT_TRUE(Frame->miAddDatabase->isEnabled());
    Frame->miAddDatabase->trigger();
    EXPECT_TRUE(Servers().isEmpty());
    EXPECT_TRUE(Log.Subjects.isEmpty());
    ASSERT_EQ(Prompt->Calls().size(), 1);
    EXPECT_EQ(Prompt->Calls()[0].Msg,
        QStringLiteral("The file \"%1/new.db\" cannot be added.\r\n%2").arg(link, qt_error_string(ENOENT)));
    EXPECT_TRUE(WaitFor([&] { return shown() == QStringList { "third.db" }; }))
        << shown().join(',').toStdString();
    ASSERT_TRUE(Focus(QStringLiteral("L/third.db")));
    Frame->FilesDblClick(Frame->Tree->currentIndex(), Qt::LeftButton);
    EXPECT_EQ(Servers(), QStringList { link + QStringLiteral("/third.db") });

    // A link whose file turned into a folder: "Go..." to a file inside it reaches the file.
    run("rm T && mkdir T && touch T/in.db");
    Frame->OnRunGoDialog = [&](QString& path) {
        path = Folder + QStringLiteral("/FL/in.db");
        return true;
    };
    Frame->miGo->trigger();
    EXPECT_TRUE(WaitFor([&] { return Frame->FocusedPath() == Folder + QStringLiteral("/FL/in.db"); }))
        << Frame->FocusedPath().toStdString();
    EXPECT_EQ(Prompt->Calls().size(), 1);
}

TEST(FilesPanelHome, OpensWithTheHomeFolderInView)
{
    // A home folder deep down the tree, below many folders that sort before it. Not in the shared
    // temporary folder, which other programs change all the time: each change there brings the home
    // folder back into view by itself, and this test looks at what a change near it does.
    QTemporaryDir dir(QStringLiteral(QS_SCREENSHOT_DIR "/../files-home-XXXXXX"));
    const QString home = dir.path() + QStringLiteral("/zz/users/me");
    QDir().mkpath(home);
    for (int i = 0; i < 60; ++i)
        QDir().mkpath(dir.path() + QStringLiteral("/zz/users/a%1").arg(i, 2, 10, QLatin1Char('0')));
    QDir().mkpath(home + QStringLiteral("/projects"));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.toLocal8Bit());
    auto frame = std::make_unique<TFilesFrame>();
    qputenv("HOME", oldHome);
    frame->resize(243, 240);
    frame->show();
    EXPECT_TRUE(WaitFor([&] { return SelectedAndInView(frame.get(), home); }));
    // Its files show below it. Rows move while folders load: the index is looked up afresh each time.
    const auto homeIndex
        = [&] { return frame->FilterModel()->mapFromSource(frame->FileModel()->index(home)); };
    EXPECT_TRUE(frame->Tree->isExpanded(homeIndex()));
    EXPECT_TRUE(WaitFor([&] { return frame->Tree->model()->rowCount(homeIndex()) == 1; }));
    QDir().mkpath(QStringLiteral(QS_SCREENSHOT_DIR));
    frame->grab().save(QStringLiteral(QS_SCREENSHOT_DIR "/files_panel_home.png"));

    // Rows above it come and go: it stays at the top.
    const QModelIndex users = frame->FilterModel()->mapFromSource(frame->FileModel()->index(home)).parent();
    for (const QString& change : { QStringLiteral("-a00"), QStringLiteral("+a60"), QStringLiteral("-a01") }) {
        SCOPED_TRACE(change.toStdString());
        const int before = frame->Tree->model()->rowCount(users);
        const QString folder = dir.path() + QStringLiteral("/zz/users/") + change.mid(1);
        ASSERT_TRUE(change.startsWith(QLatin1Char('+')) ? QDir().mkdir(folder) : QDir().rmdir(folder));
        EXPECT_TRUE(WaitFor([&] { return frame->Tree->model()->rowCount(users) != before; }));
        // Looked at once the change has been handled, not later: rows that other programs add elsewhere
        // meanwhile would bring it back by themselves.
        QCoreApplication::processEvents();
        EXPECT_TRUE(SelectedAndInView(frame.get(), home));
        EXPECT_EQ(frame->Tree->visualRect(homeIndex()).top(), 0);
    }
}

TEST(FilesPanelHome, HomeListedWhileTheTreeLaysItselfOutStaysInView)
{
    // The home folder is expanded before its files are read; they come in while the tree lays itself
    // out. Bringing the home folder into view from in there laid the tree out again under the running
    // layout, whose rows then moved to a larger block: a heap fault at start-up, for a home with many
    // folders.
    QTemporaryDir dir;
    const QString home = dir.path();
    for (int i = 0; i < 1000; ++i)
        QDir().mkpath(home + QStringLiteral("/f%1").arg(i, 4, 10, QLatin1Char('0')));
    QDir().mkpath(home + QStringLiteral("/.config"));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.toLocal8Bit());
    for (const QSize size : { QSize(243, 240), QSize(1200, 900) }) {
        SCOPED_TRACE(size.width());
        auto frame = std::make_unique<TFilesFrame>();
        frame->resize(size);
        frame->show();
        EXPECT_TRUE(WaitFor([&] { return SelectedAndInView(frame.get(), home); }));
        const auto homeIndex
            = [&] { return frame->FilterModel()->mapFromSource(frame->FileModel()->index(home)); };
        EXPECT_TRUE(WaitFor([&] { return frame->Tree->model()->rowCount(homeIndex()) == 1000; }));
    }
    qputenv("HOME", oldHome);
}

TEST_F(FilesPanel, AHomePathWithDotsOpensAtTheFolderItNames)
{
    const QString home = Folder + QStringLiteral("/hx");
    WriteFile(home + QStringLiteral("/a.db"), "x");
    const QByteArray oldHome = qgetenv("HOME");
    for (const char* given : { "/hx/.", "/hx/../hx/", "/./hx" }) {
        SCOPED_TRACE(given);
        qputenv("HOME", QFile::encodeName(Folder + QLatin1String(given)));
        Frame = std::make_unique<TFilesFrame>();
        qputenv("HOME", oldHome);
        Frame->resize(243, 400);
        Frame->show();
        EXPECT_TRUE(WaitFor([&] { return SelectedAndInView(Frame.get(), home); }))
            << Frame->FocusedPath().toStdString();
        const auto node
            = [&] { return Frame->FilterModel()->mapFromSource(Frame->FileModel()->FindIndex(home)); };
        EXPECT_TRUE(Frame->Tree->isExpanded(node()));
        // No row "." or ".." repeats the folder below itself.
        EXPECT_TRUE(WaitFor([&] { return Listed(node()) == QStringList { "a.db" }; }))
            << Listed(node()).join(',').toStdString();
        // The file below it is added by its one path.
        Frame->Tree->setFocus();
        QTest::keyClick(Frame->Tree, Qt::Key_Down);
        EXPECT_EQ(Frame->FocusedPath(), home + QStringLiteral("/a.db"));
        Frame->miAddDatabase->trigger();
        EXPECT_EQ(Servers(), QStringList { home + QStringLiteral("/a.db") });
    }
    // A file made later shows once.
    WriteFile(home + QStringLiteral("/later.db"), "x");
    const auto node
        = [&] { return Frame->FilterModel()->mapFromSource(Frame->FileModel()->FindIndex(home)); };
    EXPECT_TRUE(WaitFor([&] { return Listed(node()).size() == 2; }));
    Settle(200);
    EXPECT_EQ(Listed(node()), (QStringList { "a.db", "later.db" }));
}

TEST(FilesPanelPaths, HiddenAndRootPaths)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    QDir().mkpath(base + QStringLiteral("/.hidden/inner"));
    QDir().mkpath(base + QStringLiteral("/shown/inner"));
    struct TCase {
        QString Path;
        bool Hidden;
    };
    const TCase cases[] = {
        { base + QStringLiteral("/shown/inner"), false }, { base + QStringLiteral("/.hidden"), true },
        { base + QStringLiteral("/.hidden/inner"), true }, // inside a hidden folder
        { base + QStringLiteral("/missing"), true }, // cannot be read
        { QStringLiteral("/"), false },
        { base + QStringLiteral("/.hidden/ver:3.db"), true }, // the colon ends nothing
        { base + QStringLiteral("/shown/inner:"), false }, { base + QStringLiteral("/shown/."), false },
        { base + QStringLiteral("/shown/.."), false }, { base + QStringLiteral("/shown/inner/../.."), false },
        { base + QStringLiteral("/.hidden/.."), false },
        { base + QStringLiteral("/shown/a\\b.db"), false }, // one name, in a folder that is shown
        { base + QStringLiteral("/shown/a"), true }, // no such file
        { base + QStringLiteral("/.hidden/dir\\"), true },
        { base + QStringLiteral("/.hidden/dir\\/x.db"), true }, // the folder above it is hidden
    };
    WriteFile(base + QStringLiteral("/.hidden/ver:3.db"), "x");
    QDir().mkpath(base + QStringLiteral("/shown/inner:"));
    WriteFile(base + QStringLiteral("/shown/a\\b.db"), "x");
    WriteFile(base + QStringLiteral("/.hidden/dir\\/x.db"), "x");
    for (const TCase& c : cases)
        EXPECT_EQ(IsHiddenPath(c.Path), c.Hidden) << c.Path.toStdString();

    const std::pair<const char*, bool> roots[] = { { "", true }, { "/", true }, { "C:", true },
        { "c:", true }, { "C:\\", false }, { "/home/", true }, { "/x/dir\\", false }, { "/home", false },
        { "/x/ver:", false }, { "ab:", false } };
    for (const auto& [path, root] : roots)
        EXPECT_EQ(IsDriveOrRootPath(QString::fromLatin1(path)), root) << path;

    EXPECT_EQ(FileExtension(QStringLiteral("a.b.db")), QStringLiteral(".db"));
    EXPECT_EQ(FileExtension(QStringLiteral("db")), QString());
}

} // namespace
