// The object page: the pages of an action built from the scheme, nested tabs, page lookup by name,
// reuse of an open page, and the faults of a scheme or a page.
#include "ObjectPageFixture.h"
#include "pages/cmTableFrame.h"
#include "pages/frData.h"
#include "pages/frTableData.h"
#include "pages/frTableIndexes.h"
#include "platform/QsException.h"
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>

using namespace ObjectPageFixture;

namespace {

// Shared by every TProbePage in a test, so entries from several pages interleave in the order the
// object page initialises and refreshes them; SetUp clears it so each test starts from an empty
// log.
QStringList ProbeLog;

// A page that records what it saw of its object page, in the order things happened to it.
class TProbePage : public TCommonTableFrame {
public:
    // Records three facts at Init time: the table name, whether the direct parent is a TPageItem
    // sheet, and whether the connection properties report connected. The tests expect "sheet 1
    // connected 1", so the frame must already be placed on its sheet when Init runs.
    void Init() override
    {
        ProbeLog << QStringLiteral("Init %1 on sheet %2 connected %3")
                        .arg(TableName())
                        .arg(dynamic_cast<TActionFrame::TPageItem*>(parentWidget()) != nullptr)
                        .arg(Properties()->Connected());
    }
    // Logs only the table name, so the log can show each Init followed by its own DoRefresh.
    void DoRefresh() override { ProbeLog << QStringLiteral("DoRefresh %1").arg(TableName()); }
};

class TFailingPage : public TCommonTableFrame {
public:
    // Every refresh throws, so the exception leaves the object page's Open while the page is being
    // built.
    void DoRefresh() override { throw Exception(QStringLiteral("page failed")); }
};

// Appends the given actions markup after a fixed tree, in which the table node has action "t" and
// the view node has action "v". For example, SchemeWith("<actions/>") yields the whole tree
// followed by "<actions/>".
QByteArray SchemeWith(const char* action)
{
    return QByteArray("<tree><node class=\"server\"><node class=\"table\" action=\"t\"/>"
                      "<node class=\"view\" action=\"v\"/></node></tree>")
        + action;
}

class ObjectPage : public TObjectPageTest {
protected:
    // Runs once for the suite, so the registrations persist across all its tests. The standard
    // pages come first, then the "Probe" and "Failing" factories that the schemes in these tests
    // name as pages.
    static void SetUpTestSuite()
    {
        RegisterPages();
        RegisterTablePage(QStringLiteral("Probe"), [] { return std::make_unique<TProbePage>(); });
        RegisterTablePage(QStringLiteral("Failing"), [] { return std::make_unique<TFailingPage>(); });
    }
    void SetUp() override
    {
        // The fixture's own setup runs first, then the probe log is emptied for this test.
        TObjectPageTest::SetUp();
        ProbeLog.clear();
    }

    // The object page of the table "type" under a scheme whose table action is given.
    TActionFrame* OpenUnder(const char* actions)
    {
        // A fresh module is built from the scheme, so the "t" action given here is what the table
        // "type" opens with.
        CreateModule(SchemeWith(actions));
        return OpenObject(QStringLiteral("type"));
    }
};

// Every case opens another object page in the same Tabs widget. The expected Rows string is the
// text the data page's count label must show for that table's fixture contents.
TEST_F(ObjectPage, TableShowsItsSixPages)
{
    CreateModule();
    struct TCase {
        const char* Name;
        const char* Rows;
    };
    // Names that need quoting in SQL: a keyword, a blank, a double quote.
    const TCase cases[]
        = { { "type", "1 - 2 / 2" }, { "my table", "1 - 100 / 250" }, { "we\"ird", "1 - 2 / 2" } };
    for (const TCase& c : cases) {
        const QString name = QString::fromUtf8(c.Name);
        SCOPED_TRACE(c.Name);
        TActionFrame* page = OpenObject(name);
        EXPECT_EQ(page->ObjectName(), name);
        EXPECT_EQ(page->Caption(), name);
        EXPECT_EQ(page->ImageName(), QStringLiteral("table"));
        QTabWidget* tabs = page->TopTabs();
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->tabPosition(), QTabWidget::North);
        EXPECT_EQ(TabCaptions(tabs),
            (QStringList { QStringLiteral("Data"), QStringLiteral("Columns"), QStringLiteral("Indexes"),
                QStringLiteral("Triggers"), QStringLiteral("Foreign keys"), QStringLiteral("DDL") }));
        const char* classes[] = { "TTableDataFrame", "TTableColumnsFrame", "TTableIndexesFrame",
            "TTableTriggersFrame", "TTableForeignKeysFrame", "TTableDDLFrame" };
        // The frames must appear in the same order as the captions: each is parented to its own
        // sheet, names the same table, shares the server's connection properties and has a scheme
        // node.
        for (int i = 0; i < tabs->count(); ++i) {
            TActionFrame::TPageItem* item = PageItem(tabs, i);
            ASSERT_NE(item, nullptr);
            ASSERT_NE(item->Frame, nullptr);
            EXPECT_STREQ(item->Frame->metaObject()->className(), classes[i]);
            EXPECT_EQ(item->Frame->parentWidget(), item);
            EXPECT_EQ(item->Frame->TableName(), name);
            EXPECT_EQ(item->Frame->Properties(), Server()->GetConnect().get());
            EXPECT_NE(item->Node, nullptr);
        }
        auto* data = Page<TTableDataFrame>(page, QStringLiteral("Data"));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->liCount->text(), QString::fromLatin1(c.Rows));
        // Every widget paints again once the build is over, also those that locked themselves inside it.
        EXPECT_TRUE(page->updatesEnabled());
        for (QWidget* child : page->findChildren<QWidget*>())
            EXPECT_TRUE(child->updatesEnabled()) << child->metaObject()->className();
    }
    // No message was shown while any of the three pages was built.
    EXPECT_TRUE(Prompt->Calls().isEmpty());
    SaveScreenshot(Page<TTableDataFrame>(static_cast<TActionFrame*>(Tabs->widget(1)), QStringLiteral("Data")),
        QStringLiteral("objectpage-table"));
}

TEST_F(ObjectPage, ViewShowsItsNameAndTwoPages)
{
    CreateModule();
    TActionFrame* page = OpenObject(QStringLiteral("big view"), true);
    EXPECT_EQ(page->Caption(), QStringLiteral("big view"));
    EXPECT_EQ(page->ImageName(), QStringLiteral("view"));
    EXPECT_EQ(
        TabCaptions(page->TopTabs()), (QStringList { QStringLiteral("Columns"), QStringLiteral("DDL") }));
    for (int i = 0; i < page->TopTabs()->count(); ++i)
        EXPECT_EQ(PageItem(page->TopTabs(), i)->Frame->TableName(), QStringLiteral("big view"));
    SaveScreenshot(PageItem(page->TopTabs(), 0)->Frame, QStringLiteral("objectpage-view"));
}

// Depth decides the tab position: North at the top, South for the second level, North again for
// the third. "probe", "PROBE" and "Probe" all reach the same page class, so name lookup ignores
// case. Pages named with "@" get a sheet but no frame, and a page without a caption gives an empty
// tab caption.
TEST_F(ObjectPage, TabsAlternateByDepthAndContainersHoldNoFrame)
{
    TActionFrame* page = OpenUnder("<actions><action name=\"t\">"
                                   "<page name=\"probe\" caption=\"A\"/>"
                                   "<page name=\"@group\" caption=\"Group\">"
                                   "  <page name=\"PROBE\" caption=\"B\">"
                                   "    <page name=\"Probe\" caption=\"C\"/>"
                                   "  </page>"
                                   "</page>"
                                   "<page name=\"@nameless\"/>"
                                   "</action></actions>");
    QTabWidget* top = page->TopTabs();
    EXPECT_EQ(TabCaptions(top), (QStringList { QStringLiteral("A"), QStringLiteral("Group"), QString() }));
    EXPECT_EQ(top->tabPosition(), QTabWidget::North);
    EXPECT_NE(PageItem(top, 0)->Frame, nullptr);
    TActionFrame::TPageItem* group = PageItem(top, 1);
    EXPECT_EQ(group->Frame, nullptr);
    // Only direct children are searched, so the nested tab widget found here belongs to this sheet
    // and not to a deeper level.
    auto* second = group->findChild<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->tabPosition(), QTabWidget::South);
    EXPECT_EQ(TabCaptions(second), QStringList { QStringLiteral("B") });
    // A page with a frame and child pages: the frame first, the nested tabs after it.
    TActionFrame::TPageItem* b = PageItem(second, 0);
    ASSERT_NE(b->Frame, nullptr);
    auto* third = b->findChild<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->tabPosition(), QTabWidget::North);
    // The sheet's layout holds the frame at index 0 and the nested tabs at index 1.
    EXPECT_EQ(b->layout()->indexOf(b->Frame), 0);
    EXPECT_EQ(b->layout()->indexOf(third), 1);
    EXPECT_EQ(TabCaptions(third), QStringList { QStringLiteral("C") });
    // Each page: placed on its sheet, then Init, then DoRefresh, in document order.
    const QString init = QStringLiteral("Init type on sheet 1 connected 1");
    const QString refresh = QStringLiteral("DoRefresh type");
    // There are exactly three Init/DoRefresh pairs, for A, B and C; the "@" containers add nothing
    // to the log.
    EXPECT_EQ(ProbeLog, (QStringList { init, refresh, init, refresh, init, refresh }));
}

TEST_F(ObjectPage, ActionWithoutPagesGivesOneEmptyTabControl)
{
    // Element and action names in other letter cases still match, and the XML comment adds no
    // page. The result is a single top tab widget with no tabs and no nested tab widgets.
    TActionFrame* page = OpenUnder("<Actions><ACTION name=\"T\"><!-- none --></ACTION></Actions>");
    ASSERT_NE(page->TopTabs(), nullptr);
    EXPECT_EQ(page->TopTabs()->count(), 0);
    EXPECT_EQ(page->findChildren<QTabWidget*>().size(), 1);
}

TEST_F(ObjectPage, FirstOfTwoActionsWithTheSameNameIsUsed)
{
    TActionFrame* page
        = OpenUnder("<actions><action name=\"t\"><page name=\"Probe\" caption=\"first\"/></action>"
                    "<action name=\"t\"><page name=\"Probe\" caption=\"second\"/></action></actions>");
    // With two actions named "t", only the first one's pages are built.
    EXPECT_EQ(TabCaptions(page->TopTabs()), QStringList { QStringLiteral("first") });
}

TEST_F(ObjectPage, FaultsOfTheSchemeStopTheBuild)
{
    struct TCase {
        const char* Actions;
        const char* Text;
        const char* Unit;
        int Line;
        // Tabs holds the captions that remain after the fault: the tab of the failing page is
        // kept, and pages after it are never added.
        QStringList Tabs; // the tabs that stay
    };
    const TCase cases[] = {
        { "<actions><action name=\"other\"/></actions>", "Action t not defined", "frAction", 60, {} },
        { "<other/>", "Action t not defined", "frAction", 60, {} },
        { "<actions><action name=\"t\"><page name=\"Probe\" caption=\"A\"/><page name=\"Nope\" "
          "caption=\"N\"/>"
          "<page name=\"Probe\" caption=\"Z\"/></action></actions>",
            "Frame for page Nope not found", "frAction", 122, { "A", "N" } },
        { "<actions><action name=\"t\"><page caption=\"Nameless\"/></action></actions>",
            "Frame for page  not found", "frAction", 122, { "Nameless" } },
        // Names registered for other uses are no object pages.
        { "<actions><action name=\"t\"><page name=\"ObjectAction\"/></action></actions>",
            "Frame for page ObjectAction not found", "frAction", 122, { "" } },
        { "<actions><action name=\"t\"><page name=\"table\"/></action></actions>",
            "Frame for page table not found", "frAction", 122, { "" } },
        { "<actions><action name=\"t\"><page name=\"DescriptionView\"/></action></actions>",
            "Frame for page DescriptionView not found", "frAction", 122, { "" } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Actions);
        // Module, server item, object list and Tabs are all rebuilt, so each case starts from a
        // scheme and a tab widget that no earlier case has touched.
        Module.reset();
        ServerItem.reset();
        Objects.clear();
        Tabs = std::make_unique<QTabWidget>();
        CreateModule(SchemeWith(c.Actions));
        IDataItemPtr item = Item(QStringLiteral("type"));
        // The page is placed in Tabs before Open so that it has its tab widget while it is being
        // built.
        auto* page = new TActionFrame();
        Tabs->addTab(page, QString());
        try {
            page->Open(item, Level("table"));
            // Reached only when Open returns without throwing the expected assertion.
            ADD_FAILURE() << "no assertion";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Text(), QString::fromUtf8(c.Text));
            EXPECT_EQ(e.Unit(), QString::fromLatin1(c.Unit));
            EXPECT_EQ(e.Line(), c.Line);
        }
        // Even after the throw, the page paints again and keeps the object's name as its caption.
        EXPECT_TRUE(page->updatesEnabled());
        EXPECT_EQ(page->Caption(), QStringLiteral("type"));
        EXPECT_EQ(TabCaptions(page->TopTabs()), c.Tabs);
    }
}

TEST_F(ObjectPage, FailingPageLeavesTheTabsBuiltSoFar)
{
    CreateModule(SchemeWith("<actions><action name=\"t\"><page name=\"Probe\" caption=\"A\"/>"
                            "<page name=\"Failing\" caption=\"F\"/><page name=\"Probe\" caption=\"Z\"/>"
                            "</action></actions>"));
    IDataItemPtr item = Item(QStringLiteral("type"));
    auto* page = new TActionFrame();
    Tabs->addTab(page, QString());
    // Probe A is built, the Failing page's refresh throws, and Probe Z is never built.
    EXPECT_THROW(page->Open(item, Level("table")), Exception);
    EXPECT_TRUE(page->updatesEnabled());
    EXPECT_EQ(TabCaptions(page->TopTabs()), (QStringList { QStringLiteral("A"), QStringLiteral("F") }));
    EXPECT_NE(PageItem(page->TopTabs(), 1)->Frame, nullptr);
    // The log has two entries, Init and DoRefresh of A, which confirms that Z never started.
    EXPECT_EQ(ProbeLog.size(), 2);
}

// Accept compares the item's text with the open object's name, case-sensitively. A view item with
// the table's name is accepted, so the item's kind does not decide the match.
TEST_F(ObjectPage, AcceptsTheSameObjectOnly)
{
    CreateModule();
    TActionFrame* page = OpenObject(QStringLiteral("my table"));
    struct TCase {
        const char* Name;
        bool View;
        bool Accepted;
    };
    // Another item of the same name is the same object; letter case counts.
    const TCase cases[] = {
        { "my table", false, true },
        { "My Table", false, false },
        { "type", false, false },
        { "my table", true, true },
        { "big view", true, false },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::shared_ptr<TDBObjectDataItem> other;
        if (c.View)
            other = std::make_shared<TViewDataItem>(Server());
        else
            other = std::make_shared<TTableDataItem>(Server());
        other->SetText(QString::fromUtf8(c.Name));
        EXPECT_EQ(page->Accept(other, nullptr), c.Accepted);
    }
    // An item below the table names the table through its nearest database object.
    auto column = std::make_shared<TColumnDataItem>(Objects.front());
    column->SetText(QStringLiteral("a: integer"));
    EXPECT_TRUE(page->Accept(column, nullptr));
    EXPECT_EQ(TActionFrame::FindObjectItem(column), Objects.front());
    // A null item is rejected without throwing.
    EXPECT_FALSE(page->Accept(nullptr, nullptr));
}

TEST_F(ObjectPage, PageOutsideAnObjectPageHasNoOwner)
{
    CreateModule();
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* probe = new TProbePage();
    layout->addWidget(probe);
    // Pass 0 calls TableName and pass 1 calls Properties. Both need an owning object page, so each
    // must raise the same assertion when the frame sits in a plain widget.
    for (int i = 0; i < 2; ++i) {
        try {
            i == 0 ? (void)probe->TableName() : (void)probe->Properties();
            ADD_FAILURE() << "no assertion";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Text(), QStringLiteral("Owner frame is invalid"));
            EXPECT_EQ(e.Unit(), QStringLiteral("cmTableFrame"));
            EXPECT_EQ(e.Line(), 40);
        }
    }
}

TEST_F(ObjectPage, PagesStopUsingALostConnection)
{
    CreateModule();
    TActionFrame* page = OpenObject(QStringLiteral("type"));
    auto* data = Page<TTableDataFrame>(page, QStringLiteral("Data"));
    ASSERT_NE(data, nullptr);
    const QString shown = data->liCount->text();
    // After ConnectionLost, the commands that would query again are disabled. The grid stays
    // enabled, and Properties throws instead of returning the old connection.
    page->ConnectionLost();
    EXPECT_FALSE(data->miRefresh->isEnabled());
    EXPECT_FALSE(data->miNext->isEnabled());
    EXPECT_TRUE(data->DataFrame->View->isEnabled()) << "the rows shown can still be selected and copied";
    EXPECT_THROW(data->Properties(), Exception);
    // A command that still reaches the page shows the error and changes nothing.
    data->miRefreshClick();
    EXPECT_EQ(Prompt->Calls().size(), 1);
    EXPECT_EQ(data->liCount->text(), shown);
}

TEST_F(ObjectPage, RegistrationIsIdempotentAndIgnoresCase)
{
    // The suite setup has already registered these pages, so this second registration must leave
    // every lookup working.
    RegisterObjectPages();
    // The frame is parented to Tabs, so the tab widget owns it.
    EXPECT_TRUE(FindFrameClass(QStringLiteral("objectaction")).IsClassOf(new TActionFrame(Tabs.get())));
    for (const char* name : { "tabledata", "TABLECOLUMNS", "ViewColumns", "TableIndexes", "TableTriggers",
             "TableForeignKeys", "TableDDL", "viewddl" })
        EXPECT_TRUE(FindTablePage(QString::fromLatin1(name))) << name;
    // These names are registered for other uses and must not be found as table pages.
    EXPECT_FALSE(FindTablePage(QStringLiteral("SQLEditor")));
    EXPECT_FALSE(FindTablePage(QStringLiteral("ObjectAction")));
}

// Whether two colours differ by at most Tolerance in each channel.
bool Near(const QColor& Actual, const QColor& Expected, int Tolerance = 4)
{
    // Compares red, green and blue only; alpha is ignored. With the default tolerance of 4,
    // (100,100,100) is near (104,96,100), but not near (105,100,100).
    return std::abs(Actual.red() - Expected.red()) <= Tolerance
        && std::abs(Actual.green() - Expected.green()) <= Tolerance
        && std::abs(Actual.blue() - Expected.blue()) <= Tolerance;
}

// The selected tab as painted: the skin's light gradient inside a grey outline and a two-tone inner line.
void ExpectSkinnedTab(const QImage& bar, const QRect& r, bool south)
{
    const int y = r.center().y();
    // For a North tab, the outer edge is two pixels below the top and the page edge is one pixel
    // above the bottom. A South tab swaps the two sides, so the gradient is always checked from
    // the outside towards the page.
    const int outerEdge = south ? r.bottom() - 2 : r.top() + 2;
    const int pageEdge = south ? r.top() + 1 : r.bottom() - 1;
    // Border and inner-line pixels must match exactly, while gradient samples only need to be
    // near, because interpolated gradient colours may round differently.
    EXPECT_EQ(bar.pixelColor(r.left(), y), ObjectTabColors::Border);
    EXPECT_EQ(bar.pixelColor(r.right(), y), ObjectTabColors::Border);
    EXPECT_EQ(bar.pixelColor(r.left() + 1, y), ObjectTabColors::InnerLight);
    EXPECT_EQ(bar.pixelColor(r.right() - 1, y), ObjectTabColors::InnerLighter);
    EXPECT_EQ(bar.pixelColor(r.center().x(), south ? r.bottom() : r.top()), ObjectTabColors::Border);
    EXPECT_TRUE(Near(bar.pixelColor(r.left() + 3, outerEdge), ObjectTabColors::BodyTop))
        << bar.pixelColor(r.left() + 3, outerEdge).name().toStdString();
    EXPECT_TRUE(Near(bar.pixelColor(r.left() + 3, pageEdge), ObjectTabColors::BodyBottom))
        << bar.pixelColor(r.left() + 3, pageEdge).name().toStdString();
}

TEST_F(ObjectPage, SelectedTabShowsTheSkinColoursAndFollowsTheClick)
{
    CreateModule();
    TActionFrame* page = OpenObject(QStringLiteral("my table"));
    // The widget is shown and events are processed so the tab bar is laid out and painted before
    // tabRect and grab are used.
    Tabs->show();
    QApplication::processEvents();
    QTabBar* bar = page->TopTabs()->tabBar();
    for (int selected : { 0, 2 }) {
        SCOPED_TRACE(selected);
        // A real mouse click selects each tab, so the test also covers the selection following the
        // click and not just the painting of tab 0.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(selected).center());
        ASSERT_EQ(bar->currentIndex(), selected);
        const QImage image = bar->grab().toImage();
        ExpectSkinnedTab(image, bar->tabRect(selected), false);
        // The other tabs keep the plain look.
        for (int other : { 1, 3 }) {
            const QRect r = bar->tabRect(other);
            // A tolerance of 1 here is stricter than the default, so an unselected tab cannot pass
            // by drifting close to the skin's top colour.
            EXPECT_FALSE(Near(image.pixelColor(r.left() + 3, r.top() + 3), ObjectTabColors::BodyTop, 1));
            EXPECT_NE(image.pixelColor(r.left() + 1, r.center().y()), ObjectTabColors::InnerLight);
        }
    }
    SaveScreenshot(bar, QStringLiteral("object_page_tabs"));
}

TEST_F(ObjectPage, NestedTabsAtTheBottomAreSkinnedOpenTowardsTheirPage)
{
    TActionFrame* page = OpenUnder("<actions><action name=\"t\">"
                                   "<page name=\"@group\" caption=\"Group\">"
                                   "  <page name=\"Probe\" caption=\"B\"/>"
                                   "  <page name=\"Probe\" caption=\"C\"/>"
                                   "</page>"
                                   "</action></actions>");
    // The search is recursive, so it returns the first tab widget under the group's sheet, which
    // is the second-level widget holding B and C.
    auto* nested = PageItem(page->TopTabs(), 0)->findChild<QTabWidget*>();
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(nested->tabPosition(), QTabWidget::South);
    Tabs->show();
    QApplication::processEvents();
    QTabBar* bar = nested->tabBar();
    // Passing true flips which edges are sampled, so a tab on a South bar must open upwards
    // towards its page.
    ExpectSkinnedTab(bar->grab().toImage(), bar->tabRect(0), true);
}

TEST_F(ObjectPage, IndexPageShowsNoFocusedRowAlsoWithTheFocus)
{
    CreateModule();
    TActionFrame* page = OpenObject(QStringLiteral("my table"));
    auto* indexes = Page<TTableIndexesFrame>(page, QStringLiteral("Indexes"));
    ASSERT_NE(indexes, nullptr);
    ASSERT_EQ(indexes->View->RowCount(), 1);
    Tabs->show();
    // The window must be active, or the Tab key below would not move keyboard focus into the grid.
    QApplication::setActiveWindow(Tabs.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Tabs.get()));
    QTabBar* bar = page->TopTabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    ASSERT_EQ(page->TopTabs()->currentIndex(), 2);
    QApplication::processEvents();
    // The grabbed strip spans row 0 from column 1 to column 3, the part a focus frame or a
    // current-row highlight would change.
    const QRect firstRow = indexes->View->visualRect(indexes->View->model()->index(0, 1))
                               .united(indexes->View->visualRect(indexes->View->model()->index(0, 3)));
    const QImage before = indexes->View->viewport()->grab(firstRow).toImage();
    // Before the grid has focus, no row is marked as focused.
    EXPECT_EQ(indexes->View->FocusedRow(), -1);

    // The grid takes the focus from the keyboard, as a user tabs into it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The assertion confirms that one Tab press landed focus on the index grid, which the rest of
    // the test relies on.
    ASSERT_EQ(QApplication::focusWidget(), indexes->View);
    QApplication::processEvents();
    EXPECT_EQ(indexes->View->FocusedRow(), -1);
    EXPECT_FALSE(indexes->View->currentIndex().isValid());
    // The pixels must be identical, not just near, so any focus mark painted on the first row
    // fails the test.
    EXPECT_EQ(indexes->View->viewport()->grab(firstRow).toImage(), before) << "the first row looks as before";
    SaveScreenshot(indexes, QStringLiteral("object_page_indexes"));
}

} // namespace
