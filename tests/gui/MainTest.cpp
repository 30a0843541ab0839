// The main window as host of the pages: which request opens a page and which reuses one, payload
// errors, activation, closing with the deferred empty picture, tab colours and lost connections.
#include "GraphUtils.h"
#include "MainFixture.h"
#include "MessageBusIntf.h"
#include "dmFileProject.h"
#include "dmProject.h"
#include "frTree.h"
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTreeView>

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
    EXPECT_TRUE(PageAt(0)->isEnabled()) << "looked at only after the tree's own handler";
    QApplication::processEvents();
    EXPECT_FALSE(PageAt(0)->isEnabled());
    EXPECT_TRUE(PageAt(0)->IsConnectionLost());
    EXPECT_TRUE(PageAt(1)->isEnabled());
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

// With the real explorer tree: the SQL editor page of a server opens when it connects, is reused by
// the menu command, and greys out when a reload closes its connection.
class MainTreeTest : public TMainFixture {
protected:
    QString NewDatabase(const QString& Name)
    {
        // An empty file is an empty SQLite database.
        const QString path = Temp.filePath(Name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }
};

TEST_F(MainTreeTest, ConnectingOpensOneEditorPagePerConnectionAndAReloadGreysItOut)
{
    RegisterFrame<TTestPage>(QStringLiteral("SQLEditor"));
    FileProjectData->AddServer(NewDatabase(QStringLiteral("one.db")));
    auto form = CreateMainForm<TMainForm>(FormSetup(true));
    auto* tree = qobject_cast<TTreeFrame*>(form->TreeFrame);
    ASSERT_TRUE(tree);
    const QModelIndex server = tree->Model()->index(0, 0);
    tree->Tree->setCurrentIndex(server);
    form->miConnect->trigger();
    ASSERT_EQ(form->PageCount(), 1);
    QPointer<TCommonFrame> page = form->Page(0);
    ASSERT_TRUE(page->Properties());
    EXPECT_TRUE(page->Properties()->Connected());

    form->miEditor->trigger();
    form->miNewEditor->trigger();
    form->miConnect->trigger();
    EXPECT_EQ(form->PageCount(), 1);
    EXPECT_TRUE(page->Properties()->Connected()) << "Connect never disconnects";

    form->miDisconnect->trigger();
    EXPECT_FALSE(page->Properties()->Connected());
    form->miConnect->trigger();
    EXPECT_TRUE(page->Properties()->Connected());
    EXPECT_EQ(form->PageCount(), 1);

    // Adding a database reloads the tree, which closes and drops every server item.
    FileProjectData->AddServer(NewDatabase(QStringLiteral("two.db")));
    QApplication::processEvents();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isEnabled());
    EXPECT_FALSE(page->Properties()->Connected());

    // The new item of the same file has a connection of its own, and so a page of its own.
    const QModelIndex again = tree->Model()->index(0, 0);
    tree->Tree->setCurrentIndex(again);
    tree->ExpandNode(again);
    ASSERT_EQ(form->PageCount(), 2);
    EXPECT_TRUE(form->Page(1)->isEnabled());
    EXPECT_NE(form->Page(1)->Properties(), page->Properties());
}

} // namespace
