// The main window as host of the pages: which request opens a page and which reuses one, payload
// errors, activation, closing with the deferred empty picture, tab colours and lost connections.
#include "AnswerInterval.h"
#include "Answers.h"
#include "Common/GraphUtils.h"
#include "Common/MessageBusIntf.h"
#include "Common/ui/BusyInput.h"
#include "Common/xml/xXML.h"
#include "MainFixture.h"
#include "Paints.h"
#include "StatementWatchdog.h"
#include "app/frTree.h"
#include "db/SQLiteConnectProp.h"
#include "pages/frAction.h"
#include "pages/frData.h"
#include "pages/frSQLEdit.h"
#include "pages/frSQLEditor.h"
#include "pages/frSQLHistory.h"
#include "pages/frTableData.h"
#include "project/dmFileProject.h"
#include "project/dmProject.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <Qsci/qsciscintilla.h>
#include <sqlite3.h>

using namespace mainfixture;

namespace {

struct THslCase {
    double H, S, L;
    QColor Expected;
};

TEST(HSLToColorTest, ChannelsRoundHalvesToEvenAndInputsAreBroughtIntoRange)
{
    const THslCase cases[] = {
        { 0, 0, 0.5, QColor(128, 128, 128) }, // 127.5 goes to the even 128
        { 0, 1, 0.5, QColor(255, 0, 0) },
        { 1.0 / 3, 1, 0.5, QColor(0, 255, 0) },
        { 2.0 / 3, 1, 0.5, QColor(0, 0, 255) },
        { -0.5, 1, 0.5, QColor(0, 255, 255) }, // a negative hue wraps once
        { 0.5, 3, -1, QColor(0, 0, 0) }, // saturation and lightness are clamped
        { 0, 0.9, 0.97, QColor(254, 240, 240) }, // the top colour of a red tab
        { 0, 0.9, 0.77, QColor(249, 144, 144) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(HSLToColor(c.H, c.S, c.L), c.Expected) << c.H << " " << c.S << " " << c.L;
}

TEST(PageItemTest, NewHueKeepsMoreThan80DegreesFromThePreviousTabWithoutWrapping)
{
    QList<int> draws { 100 };
    const TRandomSource random = [&](int) { return draws.takeFirst(); };
    TPageItem first(nullptr, nullptr, random);
    double h, s, l;
    RGBToHSL(first.FColorTop, h, s, l);
    EXPECT_NEAR(h * 360, 100, 2);

    // 30 and 150 are too close; 350 lies 250 degrees away when the circle is not wrapped.
    draws = { 30, 150, 350 };
    TPageItem second(nullptr, &first, random);
    EXPECT_TRUE(draws.isEmpty());
    EXPECT_EQ(second.FColorTop, HSLToColor(350 / 360.0, 0.9, 0.97));
    EXPECT_EQ(second.FColorBottom, HSLToColor(350 / 360.0, 0.9, 0.77));
}

TEST(PageItemTest, SourceThatNeverLeavesThePreviousHueDoesNotHang)
{
    const TRandomSource same = [](int) { return 100; };
    TPageItem first(nullptr, nullptr, same);
    TPageItem second(nullptr, &first, same);
    double h, s, l;
    RGBToHSL(second.FColorTop, h, s, l);
    EXPECT_GT(std::abs(h * 360 - 100), 80);
}

class MainPagesTest : public TMainFixture {
protected:
    void SetUp() override
    {
        TMainFixture::SetUp();
        Form = CreateMainForm<TMainForm>(FormSetup());
        Form->resize(900, 600);
    }
    void TearDown() override
    {
        Form.reset();
        TMainFixture::TearDown();
    }
    TTestPage* PageAt(int Index) { return dynamic_cast<TTestPage*>(Form->Page(Index)); }
    void Ask(const QString& Page, const IDataItemPtr& Item)
    {
        Form->FrameRequested(ProjectBus, QStringLiteral("request.frame"), Request(Page, Item));
    }

    std::unique_ptr<TMainForm> Form;
    std::shared_ptr<TTestServer> Db1 = std::make_shared<TTestServer>();
    std::shared_ptr<TTestServer> Db2 = std::make_shared<TTestServer>();
};

TEST_F(MainPagesTest, SameObjectOnSameConnectionReusesItsTabOtherConnectionOrClassOpensAnother)
{
    Ask(QStringLiteral("TestPage"), std::make_shared<TTestItem>("orders", Db1));
    Ask(QStringLiteral("TestPage"), std::make_shared<TTestItem>("items", Db1));
    ASSERT_EQ(Form->PageCount(), 2);
    EXPECT_EQ(Form->pgMain->currentIndex(), 1);

    // The first tab is brought forward, not opened again.
    Ask(QStringLiteral("TESTPAGE"), std::make_shared<TTestItem>("orders", Db1));
    EXPECT_EQ(Form->PageCount(), 2);
    EXPECT_EQ(Form->pgMain->currentIndex(), 0);
    EXPECT_EQ(PageAt(0)->Caption(), QStringLiteral("orders"));

    // A table of the same name in another database, and a page class derived from the open one's.
    Ask(QStringLiteral("TestPage"), std::make_shared<TTestItem>("orders", Db2));
    Ask(QStringLiteral("DerivedTestPage"), std::make_shared<TTestItem>("orders", Db1));
    ASSERT_EQ(Form->PageCount(), 4);
    EXPECT_EQ(PageAt(2)->Properties(), Db2->Connect);
    EXPECT_TRUE(dynamic_cast<TDerivedTestPage*>(PageAt(3)));
    EXPECT_EQ(Form->pgMain->currentIndex(), 3);
    SaveScreenshot(*Form, QStringLiteral("main_pages"));
}

TEST_F(MainPagesTest, AfterTabsAreReorderedTheFirstQualifyingTabInTheNewOrderIsActivated)
{
    // Two pages that both accept "orders": the second is forced open by a page class whose Accept
    // differs, then the tabs are swapped.
    Ask(QStringLiteral("TestPage"), std::make_shared<TTestItem>("orders", Db1));
    Ask(QStringLiteral("TestPage"), std::make_shared<TTestItem>("other", Db1));
    PageAt(1)->FName = QStringLiteral("orders");
    Form->pgMain->tabBar()->moveTab(1, 0);
    Form->pgMain->setCurrentIndex(1);
    TTestPage* movedFirst = PageAt(0);

    Ask(QStringLiteral("TestPage"), std::make_shared<TTestItem>("orders", Db1));
    EXPECT_EQ(Form->PageCount(), 2);
    EXPECT_EQ(Form->pgMain->currentIndex(), 0);
    EXPECT_EQ(PageAt(0), movedFirst);
}

TEST_F(MainPagesTest, PayloadErrorsStopWithTheirMessages)
{
    struct TCase {
        const char* Name;
        QVariant Data;
        QString Message;
    };
    const IDataItemPtr table = std::make_shared<TTestItem>("orders", Db1);
    int notANode = 5;
    const TCase cases[] = {
        { "not an array", QVariant(QStringLiteral("TestPage")), QStringLiteral("Data must be array") },
        { "unknown page", Request(QStringLiteral("Nope"), table), QStringLiteral("Frame not found: Nope") },
        { "no data item", QVariantList { QStringLiteral("TestPage"), QVariant(7), QVariant() },
            QStringLiteral("Interface not supported") },
        { "scheme of another class",
            QVariantList {
                QStringLiteral("TestPage"), QVariant::fromValue(table), QVariant::fromValue(&notANode) },
            QStringLiteral("Invalid class typecast") },
    };
    for (const auto& c : cases) {
        try {
            Form->FrameRequested(ProjectBus, QStringLiteral("request.frame"), c.Data);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Text(), c.Message) << c.Name;
            EXPECT_EQ(e.Unit(), QStringLiteral("Main")) << c.Name;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message) << c.Name;
        }
    }
    EXPECT_EQ(Form->PageCount(), 0);

    // Through the bus the guard shows the message and the program goes on.
    ProjectBus->Publish(QStringLiteral("request.frame"), Request(QStringLiteral("Nope"), table));
    ASSERT_EQ(Scripted->Calls().size(), 1);
    EXPECT_TRUE(Scripted->Calls().first().Msg.contains(QStringLiteral("Frame not found: Nope")));
}

TEST_F(MainPagesTest, FailingOpenKeepsItsTabActive)
{
    // A page whose Open fails stays, active, with the caption it had reached (none).
    EXPECT_THROW(Ask(QStringLiteral("TestPage"), std::make_shared<TTestItem>("broken", Db1)), Exception);
    ASSERT_EQ(Form->PageCount(), 1);
    EXPECT_TRUE(PageAt(0)->Active());
    EXPECT_EQ(PageAt(0)->Caption(), QString());

    // The base Open refuses an item that is no database object, after the tab was made.
    EXPECT_THROW(Ask(QStringLiteral("TestPage"), std::make_shared<TPlainItem>()), Exception);
    EXPECT_EQ(Form->PageCount(), 2);
}

TEST_F(MainPagesTest, ActivationMarksTheTabsAndTellsThePages)
{
    Ask(QStringLiteral("TestPage"), std::make_shared<TTestItem>("a", Db1));
    Ask(QStringLiteral("TestPage"), std::make_shared<TTestItem>("b", Db1));
    TPageItem* first = Form->pgMain->Item(0);
    TPageItem* second = Form->pgMain->Item(1);
    EXPECT_FALSE(first->Bold);
    EXPECT_EQ(first->FontColor, QColor(50, 50, 50));
    EXPECT_TRUE(second->Bold);
    EXPECT_EQ(second->FontColor, QColor(Qt::black));
    EXPECT_EQ(PageAt(0)->ActiveCalls, (QList<bool> { true, false }));

    Form->pgMain->setCurrentIndex(0);
    EXPECT_TRUE(first->Bold);
    EXPECT_FALSE(second->Bold);
    EXPECT_EQ(PageAt(1)->ActiveCalls, (QList<bool> { true, false }));
    EXPECT_TRUE(PageAt(0)->Active());
    EXPECT_FALSE(PageAt(1)->Active());
}

TEST_F(MainPagesTest, ClosingFreesThePageAtOnceAndShowsTheEmptyPictureOnALaterTurn)
{
    Form->show();
    QApplication::processEvents();
    ASSERT_TRUE(Form->FEmptyImage);
    Ask(QStringLiteral("TestPage"), std::make_shared<TTestItem>("a", Db1));
    EXPECT_FALSE(Form->FEmptyImage);
    EXPECT_TRUE(Form->pgMain->isVisible());

    QPointer<TCommonFrame> page = Form->Page(0);
    emit Form->pgMain->tabCloseRequested(0);
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(Form->PageCount(), 0);
    EXPECT_FALSE(Form->FEmptyImage);
    QApplication::processEvents();
    ASSERT_TRUE(Form->FEmptyImage);
    EXPECT_FALSE(Form->pgMain->isVisible());
    SaveScreenshot(*Form, QStringLiteral("main_empty"));
}

TEST_F(MainPagesTest, ServerConnectAndSqlEditorRequestRunTheTreeCommand)
{
    int runs = 0;
    Form->RunSQLEditor = [&] { ++runs; };
    ProjectBus->Publish(QStringLiteral("server.connect"), QVariant(42));
    ProjectBus->Publish(QStringLiteral("request.sql.editor"));
    EXPECT_EQ(runs, 2);
}

TEST_F(MainPagesTest, PagesWhoseConnectionLeftTheTreeGreyOutAndKeepAValidObject)
{
    std::vector<TDBConnectProperties*> live { Db1->Connect.get(), Db2->Connect.get() };
    Form->LiveConnections = [&] { return live; };
    Ask(QStringLiteral("TestPage"), std::make_shared<TTestItem>("a", Db1));
    Ask(QStringLiteral("TestPage"), std::make_shared<TTestItem>("b", Db2));

    // The reload drops the first server; its page still holds the closed object.
    std::weak_ptr<TDBConnectProperties> gone = Db1->Connect;
    live = { Db2->Connect.get() };
    Db1.reset();
    ProjectBus->Publish(QStringLiteral("servers.change"));
    EXPECT_FALSE(PageAt(0)->IsConnectionLost()) << "looked at only after the tree's own handler";
    QApplication::processEvents();
    EXPECT_TRUE(PageAt(0)->IsConnectionLost());
    EXPECT_FALSE(PageAt(1)->IsConnectionLost());
    ASSERT_FALSE(gone.expired());
    EXPECT_FALSE(PageAt(0)->Properties()->Connected());
}

TEST_F(MainPagesTest, TabPaintingColoursFollowActiveAndHotState)
{
    Draws = { 0, 200 };
    Ask(QStringLiteral("TestPage"), std::make_shared<TTestItem>("a", Db1));
    Ask(QStringLiteral("TestPage"), std::make_shared<TTestItem>("b", Db1));
    Form->show();
    QApplication::processEvents();
    TPageTabBar* bar = Form->pgMain->PageTabBar();
    TPageItem* inactive = Form->pgMain->Item(0);
    QRect r;
    QColor top, bottom;
    bar->TabColors(0, false, r, top, bottom);
    EXPECT_EQ(top, inactive->FColorTop);
    EXPECT_EQ(r, bar->tabRect(0).adjusted(1, 1, -1, 0));
    bar->TabColors(0, true, r, top, bottom);
    EXPECT_EQ(top, ChangeLightness(inactive->FColorTop, 0.9));
    EXPECT_EQ(r, bar->tabRect(0));
    bar->TabColors(1, true, r, top, bottom);
    EXPECT_EQ(bottom, ChangeLightness(ChangeLightness(Form->pgMain->Item(1)->FColorBottom, 0.9), 0.9));
    SaveScreenshot(*Form, QStringLiteral("main_tabs"));
}

} // namespace

namespace {

// With the real explorer tree and the real pages, driven by keys and the mouse: the SQL editor page of
// the server that connects, pages that live on through reloads of the tree, and pages of a removed
// database that keep what they show.
class MainTreeTest : public TMainFixture {
protected:
    void SetUp() override
    {
        TMainFixture::SetUp();
        RegisterSQLEditorPages();
        RegisterObjectPages();
    }
    void TearDown() override
    {
        Form.reset();
        TMainFixture::TearDown();
    }
    QString NewDatabase(const QString& Name)
    {
        const QString path = Temp.filePath(Name);
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_exec(db, "create table t(x); insert into t values(1), (2);", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return path;
    }
    // A new database, added to the list as the files panel adds it.
    QString ListedDatabase(const QString& Name)
    {
        const QString path = NewDatabase(Name);
        FileProjectData->AddServer(path);
        return path;
    }
    void Open()
    {
        Form = CreateMainForm<TMainForm>(FormSetup(true));
        Form->resize(1000, 700);
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Tree = qobject_cast<TTreeFrame*>(Form->TreeFrame);
        ASSERT_TRUE(Tree);
    }
    QModelIndex Server(const QString& Path) const
    {
        for (int row = 0; row < Tree->Model()->rowCount(); ++row)
            if (Tree->Model()->index(row, 0).data().toString() == Path)
                return Tree->Model()->index(row, 0);
        return QModelIndex();
    }
    QModelIndex Child(const QModelIndex& Parent, const QString& Caption) const
    {
        for (int row = 0; row < Tree->Model()->rowCount(Parent); ++row)
            if (Tree->Model()->index(row, 0, Parent).data().toString() == Caption)
                return Tree->Model()->index(row, 0, Parent);
        return QModelIndex();
    }
    void Click(const QModelIndex& Node)
    {
        QTest::mouseClick(Tree->Tree->viewport(), Qt::LeftButton, {}, Tree->Tree->visualRect(Node).center());
        QApplication::processEvents();
    }
    // The triangle left of a node.
    void ClickArrow(const QModelIndex& Node)
    {
        const QRect r = Tree->Tree->visualRect(Node);
        QTest::mouseClick(Tree->Tree->viewport(), Qt::LeftButton, {},
            QPoint(r.left() - Tree->Tree->indentation() / 2, r.center().y()));
        // The view places the new level on its next turn.
        QApplication::processEvents();
    }
    void DoubleClick(const QModelIndex& Node)
    {
        // As the system delivers one: press and release, then the double click and its release.
        const QPoint at = Tree->Tree->visualRect(Node).center();
        QTest::mouseClick(Tree->Tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(Tree->Tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(Tree->Tree->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
    // Opens the table t of a server by double clicks in the tree.
    void OpenTable(const QString& Path)
    {
        ClickArrow(Server(Path));
        const QModelIndex tables = Child(Server(Path), QStringLiteral("Tables (1)"));
        ClickArrow(tables);
        DoubleClick(Child(tables, QStringLiteral("t")));
    }
    TSQLEditFrame* Editor(int Index) const { return dynamic_cast<TSQLEditFrame*>(Form->Page(Index)); }
    TActionFrame* ObjectPage(int Index) const { return dynamic_cast<TActionFrame*>(Form->Page(Index)); }
    QColor Colour(const QModelIndex& Node) const { return Node.data(Qt::ForegroundRole).value<QColor>(); }
    // F9 in a page's editor; the count it shows.
    QString Execute(TSQLEditFrame* Page, const QString& SQL)
    {
        // Its tab first, so that the page is on the screen.
        QTabBar* tabs = Form->pgMain->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(Page->TabIndex()).center());
        Page->Editor->SetSQL(SQL);
        Page->Editor->Editor->setFocus();
        QTest::keyClick(Page->Editor->Editor, Qt::Key_F9);
        return Page->liCount->text();
    }

    std::shared_ptr<TDBConnectProperties> Connection(const QString& Path) const
    {
        return Tree->GetNodeServer(Server(Path))->GetConnect();
    }
    // The rows of t as another program reading the file finds them; -1 when it cannot read them.
    static int RowsInFile(const QString& Path)
    {
        sqlite3* db = nullptr;
        int rows = -1;
        if (sqlite3_open_v2(Path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            sqlite3_exec(
                db, "select count(*) from t",
                [](void* Rows, int, char** Values, char**) {
                    *static_cast<int*>(Rows) = atoi(Values[0]);
                    return 0;
                },
                &rows, nullptr);
        sqlite3_close(db);
        return rows;
    }
    // The SQL editor page of a database, opened with F4 on its node; statements run one per F9.
    TSQLEditFrame* EditorOf(const QString& Path)
    {
        Click(Server(Path));
        QTest::keyClick(Tree->Tree, Qt::Key_F4);
        return dynamic_cast<TSQLEditFrame*>(Form->Page(Form->pgMain->currentIndex()));
    }
    // The tree's Connect command on a database; its editor page works again.
    void Reconnect(const QString& Path)
    {
        Click(Server(Path));
        Form->miConnect->trigger();
        ASSERT_TRUE(Connection(Path)->Connected());
    }
    void BeginAndInsert(TSQLEditFrame* Page, int Value)
    {
        Execute(Page, QStringLiteral("begin"));
        Execute(Page, QStringLiteral("insert into t values(%1)").arg(Value));
    }
    // The transaction questions asked, by the databases they name.
    QStringList TransactionQuestions() const
    {
        QStringList asked;
        for (const auto& call : Scripted->Calls())
            if (call.Msg.contains(QLatin1String("not committed")))
                asked << call.Msg.section(QLatin1Char('"'), 1, 1);
        return asked;
    }

    std::unique_ptr<TMainForm> Form;
    TTreeFrame* Tree = nullptr;
};

TEST_F(MainTreeTest, ConnectingOpensTheEditorOfTheServerThatConnected)
{
    const QString a = ListedDatabase(QStringLiteral("a.db"));
    const QString b = ListedDatabase(QStringLiteral("b.db"));
    Open();
    Click(Server(a));
    ClickArrow(Server(b));
    EXPECT_EQ(Tree->Tree->currentIndex(), Server(a)) << "the focus stays where it was";
    ASSERT_EQ(Form->PageCount(), 1);
    EXPECT_EQ(Editor(0)->Caption(), QStringLiteral("SQL Editor: ") + b);
    EXPECT_EQ(Execute(Editor(0), QStringLiteral("select * from t")), QStringLiteral("2"));

    // The popup of a server that has no focus asks for that server's editor too.
    ASSERT_EQ(Tree->PopupMenuFor(Server(a)), Tree->pmServer);
    Click(Server(b));
    Tree->miSQLEditor->trigger();
    ASSERT_EQ(Form->PageCount(), 2);
    EXPECT_EQ(Editor(1)->Caption(), QStringLiteral("SQL Editor: ") + a);

    // F4 brings the focused server's page forward; Connect, F4 and the menu never make a second one.
    Click(Server(b));
    QTest::keyClick(Form.get(), Qt::Key_F4);
    EXPECT_EQ(Form->pgMain->currentIndex(), 0);
    Form->miConnect->trigger();
    Form->miNewEditor->trigger();
    EXPECT_EQ(Form->PageCount(), 2);
    Form->miDisconnect->trigger();
    EXPECT_FALSE(Editor(0)->Toolbar->isEnabled());
    Form->miConnect->trigger();
    EXPECT_TRUE(Editor(0)->Toolbar->isEnabled());
    EXPECT_EQ(Form->PageCount(), 2);
    SaveScreenshot(*Form, QStringLiteral("main_editor_of_the_connected_server"));
}

TEST_F(MainTreeTest, F4PutsTheTypingIntoTheEditorWhileExpandingKeepsItInTheTree)
{
    const QString a = ListedDatabase(QStringLiteral("a.db"));
    const QString b = ListedDatabase(QStringLiteral("b.db"));
    Open();
    Click(Server(a));
    Tree->Tree->setFocus();
    QTest::keyClick(Tree->Tree, Qt::Key_F4);
    ASSERT_EQ(Form->PageCount(), 1);
    QsciScintilla* text = Editor(0)->Editor->Editor;
    EXPECT_EQ(QApplication::focusWidget(), text);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("select 1"));
    EXPECT_EQ(text->text(), QStringLiteral("select 1"));

    // Opening b by its arrow connects it and brings its editor forward, but the user is browsing.
    Tree->Tree->setFocus();
    ClickArrow(Server(b));
    ASSERT_EQ(Form->PageCount(), 2);
    EXPECT_EQ(QApplication::focusWidget(), Tree->Tree);
}

TEST_F(MainTreeTest, AltXInTheEditorExits)
{
    const QString a = ListedDatabase(QStringLiteral("a.db"));
    Open();
    Click(Server(a));
    Tree->Tree->setFocus();
    QTest::keyClick(Tree->Tree, Qt::Key_F4);
    QsciScintilla* text = Editor(0)->Editor->Editor;
    ASSERT_EQ(QApplication::focusWidget(), text);
    QTest::keyClick(text, Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(text->text(), QString());
    EXPECT_FALSE(Form->isVisible());
}

TEST_F(MainTreeTest, StatementThatOpensTheConnectionShowsInTheTree)
{
    const QString a = ListedDatabase(QStringLiteral("a.db"));
    Open();
    Click(Server(a));
    const QImage connectImage = Tree->bnServerConnect->icon().pixmap(24).toImage();
    QTest::keyClick(Tree->Tree, Qt::Key_F4);
    ASSERT_EQ(Form->PageCount(), 1);
    EXPECT_EQ(Colour(Server(a)), QColor(Qt::black)) << "F4 opens the page, not the file";

    EXPECT_EQ(Execute(Editor(0), QStringLiteral("select * from t")), QStringLiteral("2"));
    EXPECT_EQ(Colour(Server(a)), QColor(128, 0, 0));
    EXPECT_NE(Tree->bnServerConnect->icon().pixmap(24).toImage(), connectImage);
    Form->miDisconnect->trigger();
    EXPECT_EQ(Colour(Server(a)), QColor(Qt::black));
    EXPECT_EQ(Tree->bnServerConnect->icon().pixmap(24).toImage(), connectImage);
}

TEST_F(MainTreeTest, EditorComesBackWhenAnotherPageOpensTheDisconnectedFile)
{
    const QString a = ListedDatabase(QStringLiteral("a.db"));
    Open();
    OpenTable(a);
    ASSERT_EQ(Form->PageCount(), 2);
    TSQLEditFrame* editor = Editor(0);
    auto* data = ObjectPage(1)->findChild<TTableDataFrame*>();
    ASSERT_TRUE(editor && data);

    Click(Server(a));
    Form->miDisconnect->trigger();
    ASSERT_FALSE(editor->miExecute->isEnabled());

    // F5 on the table's rows reads the file again: the tree and the editor show it open.
    Form->pgMain->setCurrentIndex(1);
    QTableView* grid = data->DataFrame->View;
    QTest::mouseClick(
        grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    ASSERT_TRUE(editor->Properties()->Connected());
    EXPECT_EQ(Colour(Server(a)), QColor(128, 0, 0));
    EXPECT_TRUE(editor->miExecute->isEnabled());
    EXPECT_TRUE(editor->Editor->Editor->isEnabled());
    EXPECT_EQ(Execute(editor, QStringLiteral("select count(*) from t")), QStringLiteral("1"));

    // Disconnecting greys it again, and a page of a removed database stays grey.
    Click(Server(a));
    Form->miDisconnect->trigger();
    EXPECT_FALSE(editor->miExecute->isEnabled());
    QTest::keyClick(Tree->Tree, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_TRUE(editor->IsConnectionLost());
    editor->Properties()->OpenSQL(QStringLiteral("select 1"));
    EXPECT_FALSE(editor->miExecute->isEnabled());
}

TEST_F(MainTreeTest, TablesWithEmptyishNamesOpenWithAllTheirPages)
{
    const QString path = Temp.filePath(QStringLiteral("names.db"));
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    ASSERT_EQ(sqlite3_exec(db,
                  "create table \"\"(x); insert into \"\" values(1);"
                  "create table \" \"(x); insert into \" \" values(1), (2);"
                  "create table \"\"\"\"(x); insert into \"\"\"\" values(1), (2), (3);",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    FileProjectData->AddServer(path);
    Open();
    ClickArrow(Server(path));
    const QModelIndex tables = Child(Server(path), QStringLiteral("Tables (3)"));
    ClickArrow(tables);

    struct TCase {
        const char* Name;
        const char* Position; // the data page's position text
    };
    const TCase cases[] = { { "", "1 - 1 / 1" }, { " ", "1 - 2 / 2" }, { "\"", "1 - 3 / 3" } };
    const QStringList allTabs { "Data", "Columns", "Indexes", "Triggers", "Foreign keys", "DDL" };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string("table \"") + c.Name + "\"");
        const int pages = Form->PageCount();
        DoubleClick(Child(tables, QString::fromUtf8(c.Name)));
        ASSERT_EQ(Form->PageCount(), pages + 1);
        TActionFrame* page = ObjectPage(pages);
        ASSERT_TRUE(page);
        QStringList captions;
        for (int i = 0; i < page->TopTabs()->count(); ++i)
            captions << page->TopTabs()->tabText(i);
        EXPECT_EQ(captions, allTabs);
        auto* data = page->findChild<TTableDataFrame*>();
        ASSERT_TRUE(data);
        EXPECT_EQ(data->liCount->text(), QString::fromLatin1(c.Position));
        EXPECT_TRUE(Scripted->Calls().isEmpty()) << Scripted->Calls().value(0).Msg.toStdString();
        Scripted->ClearCalls();
    }
}

TEST_F(MainTreeTest, PagesLiveOnThroughReloadsAndAreBroughtForwardAgain)
{
    const QString a = ListedDatabase(QStringLiteral("a.db"));
    const QString b = ListedDatabase(QStringLiteral("b.db"));
    Open();
    OpenTable(a);
    ASSERT_EQ(Form->PageCount(), 2);
    TSQLEditFrame* editor = Editor(0);
    TActionFrame* table = ObjectPage(1);
    ASSERT_TRUE(editor && table);
    QPointer<QWidget> alive(editor);

    // Adding a database reloads the tree (as the files panel does it).
    FileProjectData->AddServer(NewDatabase(QStringLiteral("c.db")));
    QApplication::processEvents();
    ASSERT_TRUE(alive);
    EXPECT_FALSE(editor->IsConnectionLost());
    EXPECT_FALSE(table->IsConnectionLost());
    EXPECT_TRUE(editor->Toolbar->isEnabled());
    EXPECT_EQ(Colour(Server(a)), QColor(128, 0, 0)) << "its database is shown connected";
    EXPECT_EQ(Colour(Server(b)), QColor(Qt::black));
    EXPECT_EQ(Execute(editor, QStringLiteral("select * from t")), QStringLiteral("2"));

    // F4 and double clicks find the pages that are open.
    Click(Server(a));
    QTest::keyClick(Tree->Tree, Qt::Key_F4);
    EXPECT_EQ(Form->PageCount(), 2);
    EXPECT_EQ(Form->pgMain->currentIndex(), 0);
    OpenTable(a);
    EXPECT_EQ(Form->PageCount(), 2);
    EXPECT_EQ(Form->pgMain->currentIndex(), 1);

    // Removing another database reloads the tree again; nothing changes for these pages.
    Click(Server(b));
    QTest::keyClick(Tree->Tree, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(Server(b).isValid());
    EXPECT_FALSE(editor->IsConnectionLost());
    EXPECT_EQ(Execute(editor, QStringLiteral("select count(*) from t")), QStringLiteral("1"));
    SaveScreenshot(*Form, QStringLiteral("main_pages_after_reload"));
}

TEST_F(MainTreeTest, PagesOfARemovedDatabaseGreyOutAndKeepTheirText)
{
    const QString a = ListedDatabase(QStringLiteral("a.db"));
    const QString b = ListedDatabase(QStringLiteral("b.db"));
    Open();
    OpenTable(a);
    TSQLEditFrame* editor = Editor(0);
    TActionFrame* table = ObjectPage(1);
    EXPECT_EQ(Execute(editor, QStringLiteral("select * from t")), QStringLiteral("2"));
    ClickArrow(Server(b));
    ASSERT_EQ(Form->PageCount(), 3);

    Click(Server(a));
    QTest::keyClick(Tree->Tree, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(editor->IsConnectionLost());
    EXPECT_TRUE(table->IsConnectionLost());
    EXPECT_FALSE(Editor(2)->IsConnectionLost()) << "the other database's page works on";
    EXPECT_FALSE(editor->Properties()->Connected());
    EXPECT_FALSE(editor->miExecute->isEnabled());

    // Greyed, but what it holds can be selected and copied.
    QTest::mouseClick(
        Form->pgMain->tabBar(), Qt::LeftButton, {}, Form->pgMain->tabBar()->tabRect(0).center());
    editor->Editor->Editor->setFocus();
    QTest::keyClick(editor->Editor->Editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor->Editor->Editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("select * from t"));
    QTest::keyClick(editor->Editor->Editor, Qt::Key_F9);
    EXPECT_EQ(editor->HistoryFrame->Count(), 1);
    EXPECT_FALSE(editor->Properties()->Connected()) << "a lost page never reopens its file";

    // Adding the file again gives it new pages; the greyed ones stay as they are.
    FileProjectData->AddServer(a);
    Click(Server(a));
    QTest::keyClick(Tree->Tree, Qt::Key_F4);
    ASSERT_EQ(Form->PageCount(), 4);
    EXPECT_FALSE(Editor(3)->IsConnectionLost());
    EXPECT_TRUE(editor->IsConnectionLost());
    Form->pgMain->setCurrentIndex(0);
    SaveScreenshot(*Form, QStringLiteral("main_page_of_removed_database"));
}

// A table named with a line break shows the first line of its name in the tree, focused or not.
TEST_F(MainTreeTest, NodeNamedOnTwoLinesShowsOneLineWhenFocused)
{
    const QString path = Temp.filePath(QStringLiteral("lines.db"));
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    ASSERT_EQ(
        sqlite3_exec(db, "create table \"two\nlines\"(x); create table u(x);", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    FileProjectData->AddServer(path);
    Open();
    ClickArrow(Server(path));
    const QModelIndex tables = Child(Server(path), QStringLiteral("Tables (2)"));
    ClickArrow(tables);
    const QModelIndex node = Child(tables, QStringLiteral("two\nlines"));
    ASSERT_TRUE(node.isValid());
    // The ink of the node's caption, right of its picture.
    const auto inkOfNode = [this, &node] {
        const QImage shot = Tree->Tree->viewport()->grab().toImage();
        const QRect r = Tree->Tree->visualRect(node);
        const int text = r.left() + Tree->Tree->style()->pixelMetric(QStyle::PM_SmallIconSize) + 6;
        QRect ink;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = text; x <= r.right(); ++x)
                if (QColor(shot.pixel(x, y)).lightness() < 100)
                    ink |= QRect(x - r.left(), y - r.top(), 1, 1);
        return ink;
    };
    Click(Child(tables, QStringLiteral("u")));
    const QRect plain = inkOfNode();
    Click(node);
    ASSERT_EQ(Tree->Tree->currentIndex(), node);
    // The same text in the same place; edges may differ by the one pixel that smoothing over another
    // background turns dark or not.
    const QRect focused = inkOfNode();
    EXPECT_LE((focused.topLeft() - plain.topLeft()).manhattanLength(), 2)
        << focused.x() << "," << focused.y();
    EXPECT_LE((focused.bottomRight() - plain.bottomRight()).manhattanLength(), 2)
        << focused.width() << "x" << focused.height() << " against " << plain.width() << "x"
        << plain.height();
    EXPECT_LE(plain.height(), Tree->Tree->fontMetrics().height()) << "one line";
    SaveScreenshot(*Form, QStringLiteral("main_tree_node_of_two_lines"));
}

// A transaction begun in the editor is neither committed nor thrown away behind the user's back: Disconnect
// asks first, and the file holds what the answer says.
TEST_F(MainTreeTest, DisconnectAsksWhatBecomesOfAnOpenTransaction)
{
    const QString a = ListedDatabase(QStringLiteral("a.db"));
    Open();
    TSQLEditFrame* editor = EditorOf(a);
    ASSERT_TRUE(editor);

    struct TCase {
        const char* Answer;
        int Result;
        bool Connected; // afterwards
        int Rows; // in the file afterwards, as another program reads it
    };
    const TCase cases[]
        = { { "Cancel", mrCancel, true, 2 }, { "No", mrNo, false, 2 }, { "Yes", mrYes, false, 3 } };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Answer);
        if (!Connection(a)->InTransaction()) {
            Reconnect(a);
            BeginAndInsert(editor, 3);
        }
        ASSERT_TRUE(Connection(a)->InTransaction());
        Scripted->ClearCalls();
        Scripted->Push(c.Result);
        Click(Server(a));
        Form->miDisconnect->trigger();
        ASSERT_EQ(TransactionQuestions(), QStringList { a });
        EXPECT_EQ(Scripted->Calls().at(0).Buttons, mbYes | mbNo | mbCancel);
        EXPECT_EQ(Scripted->Calls().size(), 1);
        EXPECT_EQ(Connection(a)->Connected(), c.Connected);
        EXPECT_EQ(Connection(a)->InTransaction(), c.Connected) << "Cancel keeps the transaction open";
        EXPECT_EQ(editor->miExecute->isEnabled(), c.Connected);
        EXPECT_EQ(RowsInFile(a), c.Rows);
    }
    // Without a transaction nothing is asked.
    Reconnect(a);
    Execute(editor, QStringLiteral("select * from t"));
    Scripted->ClearCalls();
    Click(Server(a));
    Form->miDisconnect->trigger();
    EXPECT_FALSE(Connection(a)->Connected());
    EXPECT_TRUE(Scripted->Calls().isEmpty());
}

// A commit that the engine refuses shows its error; the database stays open with its transaction, so
// nothing is lost and the user can still roll back.
TEST_F(MainTreeTest, CommitThatFailsKeepsTheDatabaseOpen)
{
    const QString a = NewDatabase(QStringLiteral("a.db"));
    sqlite3* db = nullptr;
    sqlite3_open(a.toUtf8().constData(), &db);
    ASSERT_EQ(sqlite3_exec(db,
                  "create table p(id integer primary key);"
                  "create table c(pid references p(id) deferrable initially deferred);",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    FileProjectData->AddServer(a);
    Open();
    TSQLEditFrame* editor = EditorOf(a);
    ASSERT_TRUE(editor);

    struct TCase {
        const char* Name;
        const char* Statement; // run in the transaction
        const char* Error; // the engine's reason, shown
    };
    const TCase cases[] = {
        { "deferred foreign key", "insert into c values(7)", "FOREIGN KEY constraint failed" },
        { "file read by another program", "insert into t values(3)", "database is locked" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Reconnect(a);
        Execute(editor, QStringLiteral("pragma foreign_keys = on"));
        Execute(editor, QStringLiteral("begin"));
        Execute(editor, QString::fromLatin1(c.Statement));
        // Another program in the middle of reading the file keeps a commit from writing it.
        sqlite3* reader = nullptr;
        sqlite3_stmt* reading = nullptr;
        if (QByteArray(c.Error) == "database is locked") {
            sqlite3_open_v2(a.toUtf8().constData(), &reader, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_prepare_v2(reader, "select * from t", -1, &reading, nullptr);
            ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);
        }
        Scripted->ClearCalls();
        Scripted->Push(mrYes);
        Click(Server(a));
        Form->miDisconnect->trigger();
        ASSERT_EQ(Scripted->Calls().size(), 2);
        const auto& error = Scripted->Calls().at(1);
        EXPECT_EQ(error.DlgType, mtError);
        EXPECT_TRUE(error.Msg.contains(a) && error.Msg.contains(QLatin1String(c.Error)))
            << error.Msg.toStdString();
        EXPECT_TRUE(Connection(a)->Connected());
        EXPECT_TRUE(Connection(a)->InTransaction());
        EXPECT_TRUE(editor->miExecute->isEnabled());
        sqlite3_finalize(reading);
        sqlite3_close(reader);

        // Rolled back, the database closes.
        Scripted->ClearCalls();
        Scripted->Push(mrNo);
        Form->miDisconnect->trigger();
        EXPECT_EQ(Scripted->Calls().size(), 1);
        EXPECT_FALSE(Connection(a)->Connected());
        EXPECT_EQ(RowsInFile(a), 2);
    }
}

// Ctrl+Del removes the database from the list only once its transaction is settled; a reload of the
// tree (another database added) keeps the connection and its transaction without asking.
TEST_F(MainTreeTest, RemovingADatabaseWithAnOpenTransactionAsksFirst)
{
    const QString a = ListedDatabase(QStringLiteral("a.db"));
    Open();
    TSQLEditFrame* editor = EditorOf(a);
    ASSERT_TRUE(editor);
    BeginAndInsert(editor, 3);
    // With its page closed, nothing but the transaction holds the connection.
    Form->ClosePage(editor->TabIndex());
    QApplication::processEvents();
    const std::shared_ptr<TDBConnectProperties> connect = Connection(a);
    FileProjectData->AddServer(NewDatabase(QStringLiteral("b.db")));
    QApplication::processEvents();
    EXPECT_EQ(Connection(a), connect) << "the reload keeps the database's connection";
    EXPECT_TRUE(connect->InTransaction());
    EXPECT_TRUE(Scripted->Calls().isEmpty());

    Scripted->Push(mrCancel);
    Click(Server(a));
    QTest::keyClick(Tree->Tree, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(TransactionQuestions(), QStringList { a });
    ASSERT_TRUE(Server(a).isValid()) << "Cancel keeps the database in the list";
    EXPECT_TRUE(connect->InTransaction());

    Scripted->ClearCalls();
    Scripted->Push(mrYes);
    QTest::keyClick(Tree->Tree, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(TransactionQuestions(), QStringList { a }) << "once";
    EXPECT_FALSE(Server(a).isValid());
    EXPECT_FALSE(connect->Connected());
    EXPECT_EQ(RowsInFile(a), 3);
}

// Exit asks once for each database with an open transaction; Cancel keeps the window open, and the
// shutdown after the answers asks nothing more.
TEST_F(MainTreeTest, ExitAsksAboutEachOpenTransaction)
{
    const QString a = ListedDatabase(QStringLiteral("a.db"));
    const QString b = ListedDatabase(QStringLiteral("b.db"));
    const QString c = ListedDatabase(QStringLiteral("c.db"));
    Open();
    BeginAndInsert(EditorOf(a), 3);
    BeginAndInsert(EditorOf(b), 3);
    Execute(EditorOf(c), QStringLiteral("select * from t"));
    Scripted->DefaultResult = mrCancel;

    Scripted->Push(mrYes);
    Scripted->Push(mrCancel);
    EXPECT_FALSE(Form->close());
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(TransactionQuestions(), (QStringList { a, b }));
    EXPECT_EQ(Scripted->Calls().size(), 2) << "nothing else of the closing happened";
    EXPECT_EQ(RowsInFile(a), 3);
    EXPECT_TRUE(Connection(b)->InTransaction());

    Scripted->ClearCalls();
    Scripted->Push(mrNo);
    EXPECT_TRUE(Form->close());
    EXPECT_EQ(TransactionQuestions(), QStringList { b });
    Form.reset();
    EXPECT_EQ(TransactionQuestions(), QStringList { b });
    EXPECT_EQ(RowsInFile(b), 2);
    EXPECT_EQ(RowsInFile(a), 3);
}

TEST_F(MainTreeTest, UnreadableServerListIsToldOnceTheWindowIsUp)
{
    Project.reset();
    const QString file = Temp.filePath(QStringLiteral("Fernhollow/Quillstone/servers.xml"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\xff\xfe<\0s\0", 6));
    f.close();
    TProjectDataSetup setup;
    setup.AppFolder = ResourcesFolder();
    setup.AppDataFolder = Temp.path();
    setup.Clock = [] { return QDateTime(QDate(2026, 12, 12), QTime(15, 30, 0)); };
    Project = CreateProjectData<TSQLiteProjectData>(setup);
    Open();
    QApplication::processEvents();
    ASSERT_EQ(Scripted->Calls().size(), 1);
    EXPECT_EQ(Scripted->Calls().at(0).DlgType, mtWarning);
    EXPECT_TRUE(Scripted->Calls().at(0).Msg.contains(file + QStringLiteral(".unreadable-20261212-153000")))
        << Scripted->Calls().at(0).Msg.toStdString();
    EXPECT_TRUE(Tree->IsEmpty());
    Form->hide();
    Form->show();
    QApplication::processEvents();
    EXPECT_EQ(Scripted->Calls().size(), 1) << "once";
}

// A hand-edited list whose first entry lacks its "/" lists all three databases, says so once the window
// is up, and Ctrl+Del on the first removes it alone: from the tree, from the file and from the next start.
TEST_F(MainTreeTest, HandEditedListShowsEveryEntryAndRemovesOneAlone)
{
    const QString a = NewDatabase(QStringLiteral("a.db"));
    const QString b = NewDatabase(QStringLiteral("b.db"));
    const QString c = NewDatabase(QStringLiteral("c.db"));
    Project.reset();
    const QString file = Temp.filePath(QStringLiteral("Fernhollow/Quillstone/servers.xml"));
    const auto entry = [](const QString& Path, const char* End) {
        return "  <server class=\"SQLite\" server=\"" + Path.toUtf8() + "\"" + End + "\r\n";
    };
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?>\r\n<servers>\r\n" + entry(a, " >") + entry(b, " />") + entry(c, " />")
        + "</servers>\r\n");
    f.close();
    const auto start = [&] {
        Form.reset();
        Project.reset();
        TProjectDataSetup setup;
        setup.AppFolder = ResourcesFolder();
        setup.AppDataFolder = Temp.path();
        Project = CreateProjectData<TSQLiteProjectData>(setup);
        Open();
        QApplication::processEvents();
    };
    const auto listed = [this] {
        QStringList rows;
        for (int row = 0; row < Tree->Model()->rowCount(); ++row)
            rows << Tree->Model()->index(row, 0).data().toString();
        return rows;
    };
    start();
    ASSERT_EQ(Scripted->Calls().size(), 1);
    EXPECT_EQ(Scripted->Calls().at(0).DlgType, mtWarning);
    EXPECT_EQ(Scripted->Calls().at(0).Msg,
        QStringLiteral("The list of databases \"%1\" was not complete; the program lists the databases it "
                       "could read from it. A copy of the file as it was is kept in \"%1.bak\".")
            .arg(file));
    EXPECT_EQ(listed(), (QStringList { a, b, c }));

    Click(Server(a));
    QTest::keyClick(Tree->Tree, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(listed(), (QStringList { b, c }));
    QStringList inFile;
    const std::unique_ptr<TxmlNode> saved = LoadXMLFile(file);
    for (TxmlNode* server : *saved->Find("servers"))
        inFile << server->GetValues("server");
    EXPECT_EQ(inFile, (QStringList { b, c }));

    Scripted->ClearCalls();
    start();
    EXPECT_TRUE(Scripted->Calls().isEmpty());
    EXPECT_EQ(listed(), (QStringList { b, c }));
}

} // namespace

namespace {

// What the screen shows at a point of a widget: the window's last painted picture, not a fresh rendering.
QColor OnScreen(QWidget* Widget, const QPoint& Point)
{
    QWidget* window = Widget->window();
    const QPoint at = Widget->mapTo(window, Point);
    return window->screen()->grabWindow(window->winId(), at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
}

// Moves the mouse and lets the window repaint.
void MoveMouse(QWidget* Widget, const QPoint& Point)
{
    QTest::mouseMove(Widget, Point);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

TEST_F(MainPagesTest, TabUnderTheMouseDarkensWhenTheMouseComesAndNotAfterItLeaves)
{
    Draws = { 0, 200 };
    Ask(QStringLiteral("TestPage"), std::make_shared<TTestItem>("a", Db1));
    Ask(QStringLiteral("TestPage"), std::make_shared<TTestItem>("b", Db1));
    Form->show();
    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    TPageTabBar* bar = Form->pgMain->PageTabBar();
    // A point of each tab's gradient, clear of its outline, picture and caption.
    const auto probe = [bar](int Index) { return bar->tabRect(Index).bottomLeft() + QPoint(3, -3); };
    MoveMouse(Form->pgMain, QPoint(Form->pgMain->width() / 2, Form->pgMain->height() / 2));
    const QColor plain[] = { OnScreen(bar, probe(0)), OnScreen(bar, probe(1)) };
    // Painted as the bar says, once more darker under the mouse.
    QRect r;
    QColor top, bottom, hotTop, hotBottom;
    for (int i : { 0, 1 }) {
        bar->TabColors(i, false, r, top, bottom);
        bar->TabColors(i, true, r, hotTop, hotBottom);
        EXPECT_LT(hotBottom.lightness(), bottom.lightness());
    }

    struct TStep {
        const char* Where;
        int Hot; // the tab under the mouse, -1 for none
    };
    const TStep steps[] = { { "onto the inactive tab", 0 }, { "onto the active tab", 1 },
        { "within the active tab", 1 }, { "back to the inactive tab", 0 }, { "off the tabs", -1 } };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Where);
        if (step.Hot >= 0) {
            const QRect tab = bar->tabRect(step.Hot);
            const bool within = QLatin1String(step.Where).startsWith(QLatin1String("within"));
            MoveMouse(bar, within ? tab.center() + QPoint(6, 2) : tab.center());
        } else {
            MoveMouse(Form->pgMain, QPoint(Form->pgMain->width() / 2, Form->pgMain->height() / 2));
        }
        EXPECT_EQ(bar->HotIndex(), step.Hot);
        for (int i : { 0, 1 }) {
            const QColor seen = OnScreen(bar, probe(i));
            if (i == step.Hot)
                EXPECT_LT(seen.lightness(), plain[i].lightness() - 5) << "tab " << i << " darkens";
            else
                EXPECT_EQ(seen, plain[i]) << "tab " << i << " looks as without the mouse";
        }
    }
    MoveMouse(bar, bar->tabRect(0).center());
    SaveScreenshot(*Form, QStringLiteral("main_tabs_hover"));
}

// Acts as the user does while the engine works on the next statement of a connection: Meanwhile runs
// once, from within that statement's run, and every statement run from then on is noted. The window
// does not answer during those statements, as during one shorter than the time between its answers:
// what Meanwhile queues arrives once the statement is done.
class TWhileRunning {
public:
    TWhileRunning(TDBConnectProperties& Connect, std::function<void()> Meanwhile)
        : FDb(dynamic_cast<TSQLiteDBConnectProperties&>(Connect).Connection().Handle())
        , FMeanwhile(std::move(Meanwhile))
    {
        sqlite3_progress_handler(FDb, 1, &TWhileRunning::Progress, this);
        sqlite3_trace_v2(FDb, SQLITE_TRACE_STMT, &TWhileRunning::Trace, this);
    }
    ~TWhileRunning()
    {
        sqlite3_progress_handler(FDb, 0, nullptr, nullptr);
        sqlite3_trace_v2(FDb, 0, nullptr, nullptr);
    }
    QStringList Statements;

private:
    static int Progress(void* Self)
    {
        auto* self = static_cast<TWhileRunning*>(Self);
        if (auto meanwhile = std::exchange(self->FMeanwhile, {}))
            meanwhile();
        return 0;
    }
    static int Trace(unsigned, void* Self, void*, void* Sql)
    {
        static_cast<TWhileRunning*>(Self)->Statements << QString::fromUtf8(static_cast<const char*>(Sql));
        return 0;
    }
    sqlite3* FDb;
    std::function<void()> FMeanwhile;
    TAnswerInterval FNoAnswers { std::chrono::hours(1) };
};

// Input as the window system hands it over after a busy spell: queued, delivered on the next turn.
void QueueKey(QWidget* Target, Qt::Key Key, Qt::KeyboardModifiers Modifiers = {})
{
    QApplication::postEvent(Target, new QKeyEvent(QEvent::KeyPress, Key, Modifiers));
    QApplication::postEvent(Target, new QKeyEvent(QEvent::KeyRelease, Key, Modifiers));
}

void QueueClick(QWidget* Target)
{
    const QPointF at = QRectF(Target->rect()).center();
    for (QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease })
        QApplication::postEvent(Target,
            new QMouseEvent(type, at, Target->mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
}

TEST_F(MainTreeTest, InputGivenWhileTheEngineWorksIsDroppedNotReplayed)
{
    const QString a = ListedDatabase(QStringLiteral("a.db"));
    Open();
    Click(Server(a));
    ClickArrow(Server(a));
    TDBConnectProperties& connect = *Connection(a);
    const QModelIndex tables = Child(Server(a), QStringLiteral("Tables (1)"));
    ClickArrow(tables);
    {
        SCOPED_TRACE("Left pressed in the tree while it lists a table's columns");
        TWhileRunning run(connect, [this] { QueueKey(Tree->Tree, Qt::Key_Left); });
        ClickArrow(Child(tables, QStringLiteral("t")));
        EXPECT_FALSE(run.Statements.isEmpty()) << "the tree read the columns";
        EXPECT_TRUE(Tree->Tree->isExpanded(Server(a))) << "the database's node stays open";
    }
    DoubleClick(Child(tables, QStringLiteral("t")));
    ASSERT_EQ(Form->PageCount(), 2);
    TSQLEditFrame* editor = Editor(0);
    auto* data = ObjectPage(1)->findChild<TTableDataFrame*>();
    ASSERT_TRUE(editor && data);

    {
        SCOPED_TRACE("F9 pressed again and Execute clicked while an insert runs");
        Form->pgMain->setCurrentIndex(0);
        TWhileRunning run(connect, [&] {
            QueueKey(QApplication::focusWidget(), Qt::Key_F9);
            QueueClick(editor->Toolbar->widgetForAction(editor->miExecute));
        });
        Execute(editor, QStringLiteral("insert into t values(3)"));
        QApplication::processEvents();
        EXPECT_EQ(RowsInFile(a), 3);
        EXPECT_EQ(run.Statements, QStringList { "insert into t values(3)" });
        // The page takes keys again once the statement is done.
        Execute(editor, QStringLiteral("select * from t"));
        EXPECT_EQ(editor->liCount->text(), QStringLiteral("3"));
    }
    {
        SCOPED_TRACE("F5 pressed twice more while the rows are read");
        Form->pgMain->setCurrentIndex(1);
        QTableView* grid = data->DataFrame->View;
        QTest::mouseClick(
            grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
        TWhileRunning run(connect, [] {
            QueueKey(QApplication::focusWidget(), Qt::Key_F5);
            QueueKey(QApplication::focusWidget(), Qt::Key_F5);
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QApplication::processEvents();
        EXPECT_EQ(run.Statements.size(), 1) << run.Statements.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(data->liCount->text(), QStringLiteral("1 - 3 / 2"));
    }
    {
        SCOPED_TRACE("F4 pressed in the tree while a table page opens");
        Form->ClosePage(1);
        QApplication::processEvents();
        Form->pgMain->setCurrentIndex(0);
        TWhileRunning run(connect, [this] { QueueKey(Tree->Tree, Qt::Key_F4); });
        DoubleClick(Child(Child(Server(a), QStringLiteral("Tables (1)")), QStringLiteral("t")));
        ASSERT_EQ(Form->PageCount(), 2);
        EXPECT_FALSE(run.Statements.isEmpty()) << "the page read its table";
        EXPECT_EQ(Form->pgMain->currentIndex(), 1) << "the table's page, not the SQL editor";
    }
}

// The close button of the window's frame pressed while a short statement runs: the window closes once
// the statement is done, and the questions that the closing asks take their answers, by key or by click.
TEST_F(MainTreeTest, CloseDuringAStatementAsksAfterItAndTheQuestionsTakeTheirAnswers)
{
    const QString a = ListedDatabase(QStringLiteral("a.db"));
    const QString transaction = QStringLiteral("has a transaction that is not committed");
    const QString feedback = QStringLiteral("is the converter you need");
    using TAnswer = TAnswers::TAnswer;
    struct TCase {
        const char* Name;
        bool Begin; // a transaction is open when the window is closed
        bool FrameClose; // by the frame's close button; else the program's own close() from a queued call
        QList<TAnswer> Answers;
        QStringList Questions; // a part of each question asked, in order
        bool Closed;
        bool InTransaction; // afterwards
        int Rows; // in the file afterwards
        int Urls; // feedback pages opened
    };
    const TCase cases[] = {
        { "feedback, Enter", false, true, { { Qt::Key_Return, {} } }, { feedback }, true, false, 1002, 1 },
        { "feedback, Esc", false, true, { { Qt::Key_Escape, {} } }, { feedback }, true, false, 1002, 0 },
        { "feedback, OK clicked", false, false, { { {}, "OK" } }, { feedback }, true, false, 1002, 1 },
        { "transaction, Esc keeps it", true, true, { { Qt::Key_Escape, {} } }, { transaction }, false, true,
            2, 0 },
        { "transaction, Cancel clicked", true, false, { { {}, "Cancel" } }, { transaction }, false, true, 2,
            0 },
        { "transaction, Enter commits", true, true, { { Qt::Key_Return, {} }, { Qt::Key_Escape, {} } },
            { transaction, feedback }, true, false, 1002, 0 },
        { "transaction, No clicked rolls back", true, true, { { {}, "No" }, { {}, "OK" } },
            { transaction, feedback }, true, false, 2, 1 },
    };
    const TPromptScope dialogs(nullptr);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        NewDatabase(QStringLiteral("a.db")); // afresh: two rows
        Open();
        Form->bShowQuest = false;
        OpenedUrls.clear();
        TSQLEditFrame* editor = EditorOf(a);
        ASSERT_TRUE(editor);
        Execute(editor, QString::fromLatin1(c.Begin ? "begin" : "select * from t"));
        TAnswers answers(c.Answers);
        {
            TWhileRunning run(*Connection(a), [this, &c] {
                if (c.FrameClose)
                    QApplication::postEvent(Form->windowHandle(), new QCloseEvent);
                else
                    QMetaObject::invokeMethod(
                        Form.get(), [this] { Form->close(); }, Qt::QueuedConnection);
            });
            Execute(editor,
                QStringLiteral("insert into t select x from (with recursive c(x) as (select 1 union all "
                               "select x + 1 from c where x < 1000) select x from c)"));
        }
        EXPECT_TRUE(Form->isVisible()) << "nothing is asked while the statement's input is dropped";
        EXPECT_TRUE(answers.WaitDone());
        ASSERT_EQ(answers.Asked.size(), c.Questions.size());
        for (int i = 0; i < c.Questions.size(); ++i) {
            EXPECT_TRUE(answers.Asked[i].Text.contains(c.Questions[i]))
                << answers.Asked[i].Text.toStdString();
            EXPECT_TRUE(answers.Asked[i].Taken) << "question " << i << " took its answer";
        }
        EXPECT_EQ(Form->isVisible(), !c.Closed);
        EXPECT_EQ(Connection(a)->InTransaction(), c.InTransaction);
        EXPECT_EQ(RowsInFile(a), c.Rows);
        EXPECT_EQ(OpenedUrls.size(), c.Urls);
        if (c.InTransaction)
            Execute(editor, QStringLiteral("rollback"));
        Form.reset();
        QFile::remove(a);
    }
}

// Whether a program holds the database's write lock: another connection cannot begin writing.
bool WriteLocked(const QString& Path)
{
    sqlite3* db = nullptr;
    sqlite3_open(Path.toUtf8().constData(), &db);
    const int rc = sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_BUSY;
}

// The window is closed again while the closing asks its questions (its frame's close button once more,
// or Exit): that belongs to the closing under way, whose answers decide. Cancel leaves the program as it
// was, with its window, its transaction and no layout written.
TEST_F(MainTreeTest, CloseAgainWhileTheClosingAsksIsLeftToTheAnswers)
{
    const QString a = ListedDatabase(QStringLiteral("a.db"));
    const QString desktop = Project->DataPath() + QStringLiteral("desktop.xml");
    const QString transaction = QStringLiteral("has a transaction that is not committed");
    const QString feedback = QStringLiteral("is the converter you need");
    const QString notCommitted = QStringLiteral("was not committed");
    enum TFirst { DuringStatementByFrame, DuringStatementByProgram, ByFrame, ByAltX };
    enum TAgain { AgainByFrame, AgainByExit };
    using TAnswer = TAnswers::TAnswer;
    struct TCase {
        const char* Name;
        const char* Work; // run in a transaction, none: no transaction is open
        TFirst First;
        TAgain Again; // at the first question
        QList<Qt::Key> Keys; // the answers, in order
        QStringList Questions; // a part of each question asked, in order
        bool Closed;
        int Rows; // in the file afterwards
    };
    const TCase cases[] = {
        { "after a statement, by the frame, Esc", "insert into t values(3)", DuringStatementByFrame,
            AgainByFrame, { Qt::Key_Escape }, { transaction }, false, 2 },
        { "after a statement, by the program, Esc", "insert into t values(3)", DuringStatementByProgram,
            AgainByExit, { Qt::Key_Escape }, { transaction }, false, 2 },
        { "after a statement, Enter commits", "insert into t values(3)", DuringStatementByFrame, AgainByFrame,
            { Qt::Key_Return, Qt::Key_Escape }, { transaction, feedback }, true, 3 },
        { "after a statement, the feedback question", nullptr, DuringStatementByFrame, AgainByFrame,
            { Qt::Key_Escape }, { feedback }, true, 2 },
        { "by the frame, Esc", "insert into t values(3)", ByFrame, AgainByExit, { Qt::Key_Escape },
            { transaction }, false, 2 },
        { "by Alt+X, Esc", "insert into t values(3)", ByAltX, AgainByFrame, { Qt::Key_Escape },
            { transaction }, false, 2 },
        { "by Alt+X, the feedback question", nullptr, ByAltX, AgainByExit, { Qt::Key_Escape }, { feedback },
            true, 2 },
        // The commit fails; closed again while its error shows, the window stays with the transaction.
        { "a commit that fails", "insert into c values(7)", ByFrame, AgainByFrame,
            { Qt::Key_Return, Qt::Key_Return }, { transaction, notCommitted }, false, 2 },
    };
    const TPromptScope dialogs(nullptr);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        NewDatabase(QStringLiteral("a.db")); // afresh: two rows
        sqlite3* db = nullptr;
        sqlite3_open(a.toUtf8().constData(), &db);
        sqlite3_exec(db,
            "create table p(id integer primary key); create table c(pid references p(id) deferrable "
            "initially deferred);",
            nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QFile::remove(desktop);
        Open();
        Form->bShowQuest = false;
        TSQLEditFrame* editor = EditorOf(a);
        ASSERT_TRUE(editor);
        Execute(editor, QStringLiteral("pragma foreign_keys = on"));
        if (c.Work) {
            Execute(editor, QStringLiteral("begin"));
            Execute(editor, QString::fromLatin1(c.Work));
        }
        QList<TAnswer> answers;
        for (const Qt::Key key : c.Keys)
            answers.append(TAnswer { key, {} });
        TAnswers asked(answers);
        // Closed again while each question shows; the window stays on the screen under it.
        QList<bool> shownWhileAsked;
        asked.Meanwhile = [&] {
            if (c.Again == AgainByFrame) {
                QCloseEvent again;
                QApplication::sendEvent(Form->windowHandle(), &again);
            } else {
                Form->miExit->trigger();
            }
            QApplication::processEvents();
            shownWhileAsked << (Form->isVisible() && Form->windowHandle()->isVisible()
                && Form->windowHandle()->handle());
        };
        if (c.First == DuringStatementByFrame || c.First == DuringStatementByProgram) {
            TWhileRunning run(*Connection(a), [this, &c] {
                if (c.First == DuringStatementByFrame)
                    QApplication::postEvent(Form->windowHandle(), new QCloseEvent);
                else
                    QMetaObject::invokeMethod(
                        Form.get(), [this] { Form->close(); }, Qt::QueuedConnection);
            });
            Execute(editor, QStringLiteral("select count(*) from t, t, t, t, t, t, t, t, t, t"));
        } else if (c.First == ByFrame) {
            QApplication::postEvent(Form->windowHandle(), new QCloseEvent);
        } else {
            QTest::keyClick(editor->Editor->Editor, Qt::Key_X, Qt::AltModifier);
        }
        EXPECT_TRUE(asked.WaitDone());
        ASSERT_EQ(asked.Asked.size(), c.Questions.size());
        for (int i = 0; i < c.Questions.size(); ++i) {
            EXPECT_TRUE(asked.Asked[i].Text.contains(c.Questions[i])) << asked.Asked[i].Text.toStdString();
            EXPECT_TRUE(asked.Asked[i].Taken) << "question " << i << " took its answer";
        }
        EXPECT_EQ(shownWhileAsked, QList<bool>(c.Questions.size(), true));
        QApplication::processEvents();
        EXPECT_EQ(Form->isVisible(), !c.Closed);
        EXPECT_EQ(Form->windowHandle() && Form->windowHandle()->handle(), !c.Closed);
        EXPECT_EQ(QFile::exists(desktop), c.Closed) << "the layout is written by a closing that goes on";
        EXPECT_EQ(WriteLocked(a), !c.Closed) << "the transaction is still open";
        EXPECT_EQ(Connection(a)->InTransaction(), c.Work && !c.Closed);
        if (Connection(a)->InTransaction())
            Execute(editor, QStringLiteral("rollback"));
        EXPECT_EQ(RowsInFile(a), c.Rows);
        Form.reset();
        QFile::remove(a);
    }
}

// A statement with no end, run with F9 in the window: the window follows a resize and repaints while it
// runs, and Esc or the close button of its frame stops it with the box "interrupted". A close then goes
// on as a close after the statement: its questions, then the window goes. What the engine did to the
// transaction is what the close asks about: an interrupted change rolls it back, a select leaves it.
TEST_F(MainTreeTest, StatementWithNoEndKeepsTheWindowAnsweringAndStopsAtEscOrClose)
{
    const QString a = ListedDatabase(QStringLiteral("a.db"));
    const QString endlessSelect = QStringLiteral(
        "with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c");
    const QString endlessChange = QStringLiteral("insert into t select x from (with recursive c(x) as "
                                                 "(select 1 union all select x + 1 from c) select x from c)");
    const QString interrupted = QStringLiteral("interrupted");
    const QString transaction = QStringLiteral("has a transaction that is not committed");
    const QString feedback = QStringLiteral("is the converter you need");
    using TAnswer = TAnswers::TAnswer;
    struct TCase {
        const char* Name;
        bool Begin; // a transaction with one more row is open when the statement starts
        bool Change; // the statement inserts rows; else it selects
        bool ByClose; // else by Esc
        QList<TAnswer> Answers;
        QStringList Questions; // a part of each question asked, in order
        bool Closed;
        bool InTransaction; // afterwards
        int Rows; // in the file afterwards
    };
    const TCase cases[] = {
        { "Esc", false, false, false, { { Qt::Key_Return, {} } }, { interrupted }, false, false, 2 },
        { "Esc, a change in a transaction", true, true, false, { { Qt::Key_Return, {} } }, { interrupted },
            false, false, 2 },
        { "close", false, false, true, { { Qt::Key_Return, {} }, { Qt::Key_Escape, {} } },
            { interrupted, feedback }, true, false, 2 },
        { "close, a select in a transaction, kept", true, false, true,
            { { Qt::Key_Return, {} }, { Qt::Key_Escape, {} } }, { interrupted, transaction }, false, true,
            2 },
        { "close, a change in a transaction", true, true, true,
            { { Qt::Key_Return, {} }, { Qt::Key_Escape, {} } }, { interrupted, feedback }, true, false, 2 },
    };
    const TPromptScope dialogs(nullptr);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        NewDatabase(QStringLiteral("a.db")); // afresh: two rows
        Open();
        Form->bShowQuest = false;
        TSQLEditFrame* editor = EditorOf(a);
        ASSERT_TRUE(editor);
        Execute(editor, QStringLiteral("select * from t"));
        if (c.Begin)
            BeginAndInsert(editor, 3);
        const QSize before = Form->pgMain->size();
        TPaintCounter paints;
        int painted = 0;
        int turns = 0;
        bool grew = false;
        // While the statement runs: the window is made larger, and once it has been laid out and painted
        // anew, the user stops the statement.
        std::function<void()> look = [&] {
            grew = Form->pgMain->width() > before.width() && Form->pgMain->height() > before.height();
            painted = paints.Paints;
            if ((!grew || painted == 0) && ++turns < 500) {
                QMetaObject::invokeMethod(Form.get(), look, Qt::QueuedConnection);
                return;
            }
            SaveScreenshot(*Form, QStringLiteral("main_statement_running"));
            if (c.ByClose)
                QApplication::postEvent(Form->windowHandle(), new QCloseEvent);
            else
                QTest::keyClick(Form->windowHandle(), Qt::Key_Escape);
        };
        QMetaObject::invokeMethod(
            Form.get(),
            [&] {
                Form->resize(Form->width() + 120, Form->height() + 80);
                Form->pgMain->installEventFilter(&paints);
                QMetaObject::invokeMethod(Form.get(), look, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        TAnswers answers(c.Answers);
        {
            const TStatementWatchdog watchdog(
                static_cast<TSQLiteDBConnectProperties*>(Connection(a).get())->Connection().Handle());
            Execute(editor, c.Change ? endlessChange : endlessSelect);
            EXPECT_FALSE(watchdog.Fired());
        }
        EXPECT_TRUE(grew);
        EXPECT_GT(painted, 0);
        EXPECT_TRUE(answers.WaitDone());
        ASSERT_EQ(answers.Asked.size(), c.Questions.size());
        for (int i = 0; i < c.Questions.size(); ++i) {
            EXPECT_TRUE(answers.Asked[i].Text.contains(c.Questions[i]))
                << answers.Asked[i].Text.toStdString();
            EXPECT_TRUE(answers.Asked[i].Taken) << "question " << i << " took its answer";
        }
        QApplication::processEvents();
        EXPECT_EQ(Form->isVisible(), !c.Closed);
        EXPECT_EQ(Connection(a)->InTransaction(), c.InTransaction);
        if (!c.Closed) {
            // The page shows what it showed before, and takes the next statement.
            EXPECT_EQ(editor->liCount->text(), c.Begin ? QStringLiteral("0") : QStringLiteral("2"));
            Form->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(Form.get()));
            Execute(
                editor, QStringLiteral("select 1 union all select 2 union all select 3 union all select 4"));
            EXPECT_EQ(editor->liCount->text(), QStringLiteral("4"));
            EXPECT_EQ(Execute(editor, QStringLiteral("select * from t")), c.InTransaction ? "3" : "2");
            if (c.InTransaction)
                Execute(editor, QStringLiteral("rollback"));
        }
        EXPECT_EQ(RowsInFile(a), c.Rows);
        Form.reset();
        QFile::remove(a);
    }
}

// The tree paints while it opens a database, and Esc stops the work, which ends as a failure to open it
// does: its box, and the node without a level. Connect opens it afterwards.
TEST_F(MainTreeTest, EscStopsOpeningADatabaseInTheTree)
{
    const QString a = ListedDatabase(QStringLiteral("a.db"));
    Open();
    const TAnswerInterval answering(std::chrono::milliseconds(0));
    bool painted = false;
    QMetaObject::invokeMethod(
        Tree, [&] { painted = PaintsWhenAsked(Tree->Tree->viewport()); }, Qt::QueuedConnection);
    QueueKey(Tree->Tree, Qt::Key_Escape);
    ClickArrow(Server(a));
    EXPECT_TRUE(painted) << "the tree paints while the file is opened";
    ASSERT_EQ(Scripted->Calls().size(), 1);
    EXPECT_EQ(Scripted->Calls()[0].Msg, QStringLiteral("interrupted"));
    EXPECT_EQ(Tree->Model()->rowCount(Server(a)), 0);
    EXPECT_FALSE(Tree->Tree->isExpanded(Server(a)));
    EXPECT_FALSE(Connection(a)->Connected());
    Click(Server(a));
    Form->miConnect->trigger();
    EXPECT_EQ(Scripted->Calls().size(), 1);
    EXPECT_TRUE(Child(Server(a), QStringLiteral("Tables (1)")).isValid());
    EXPECT_TRUE(Connection(a)->Connected());
}

TEST_F(MainTreeTest, F5InTheTreeRefreshesTheTablePageOnShow)
{
    const QString a = ListedDatabase(QStringLiteral("a.db"));
    Open();
    OpenTable(a);
    ASSERT_EQ(Form->PageCount(), 2);
    TActionFrame* page = ObjectPage(1);
    auto* data = page->findChild<TTableDataFrame*>();
    ASSERT_TRUE(data);
    ASSERT_EQ(QApplication::focusWidget(), Tree->Tree) << "a double click leaves the keys in the tree";

    struct TCase {
        const char* Name;
        int Page; // the main window's tab on show
        int ObjectTab; // the table page's tab on show
        const char* Shown; // the first value that the data page shows after F5
    };
    // Each case first changes the value in the file.
    const TCase cases[] = {
        { "data on show", 1, 0, "10" },
        { "columns on show", 1, 1, "10" },
        { "SQL editor on show", 0, 0, "10" },
        { "data on show again", 1, 0, "10000" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        sqlite3* db = nullptr;
        sqlite3_open(a.toUtf8().constData(), &db);
        ASSERT_EQ(sqlite3_exec(db, "update t set x = x * 10", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        Form->pgMain->setCurrentIndex(c.Page);
        page->TopTabs()->setCurrentIndex(c.ObjectTab);
        Tree->Tree->setFocus();
        QTest::keyClick(Tree->Tree, Qt::Key_F5);
        EXPECT_EQ(data->DataFrame->CellText(0, 1), QLatin1String(c.Shown));
        EXPECT_EQ(QApplication::focusWidget(), Tree->Tree);
    }
}

} // namespace
