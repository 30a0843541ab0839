// The data page: rows 100 at a time, the position text, the paging commands and their failures.
#include "pages/frTableData.h"
#include "AnswerInterval.h"
#include "Common/ui/BusyInput.h"
#include "ObjectPageFixture.h"
#include "Paints.h"
#include "StatementWatchdog.h"
#include "pages/frData.h"
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTabBar>
#include <QTableView>
#include <QTest>

using namespace ObjectPageFixture;

namespace {

class TableDataPage : public TObjectPageTest {
protected:
    TTableDataFrame* OpenData(const QString& table)
    {
        if (!Module)
            CreateModule();
        return Page<TTableDataFrame>(OpenObject(table), QStringLiteral("Data"));
    }
};

// The position text and which of First, Prev, Next, Last are enabled.
struct TState {
    const char* Text;
    bool First, Prev, Next, Last;
};

void ExpectState(TTableDataFrame* page, const TState& state)
{
    EXPECT_EQ(page->liCount->text(), QString::fromLatin1(state.Text));
    EXPECT_EQ(page->miFirst->isEnabled(), state.First);
    EXPECT_EQ(page->miPrev->isEnabled(), state.Prev);
    EXPECT_EQ(page->miNext->isEnabled(), state.Next);
    EXPECT_EQ(page->miLast->isEnabled(), state.Last);
}

TEST_F(TableDataPage, PagesThroughTheRows)
{
    enum TCommand { cmNone, cmFirst, cmPrev, cmNext, cmLast, cmRefresh };
    struct TStep {
        TCommand Command;
        TState State;
        int FirstRowNumber; // the "NN" text of the first row shown, 0 when no row
    };
    struct TCase {
        const char* Table;
        std::vector<TStep> Steps;
    };
    const TCase cases[] = {
        { "empty", { { cmNone, { "1 - 0 / 0", false, false, false, false }, 0 } } },
        { "hundred", { { cmNone, { "1 - 100 / 100", false, false, false, false }, 1 } } },
        { "my table",
            {
                { cmNone, { "1 - 100 / 250", false, false, true, true }, 1 },
                { cmNext, { "101 - 200 / 250", true, true, true, true }, 101 },
                { cmNext, { "201 - 250 / 250", true, true, false, false }, 201 },
                { cmFirst, { "1 - 100 / 250", false, false, true, true }, 1 },
                { cmNext, { "101 - 200 / 250", true, true, true, true }, 101 },
                { cmPrev, { "1 - 100 / 250", false, false, true, true }, 1 },
                // The last 100 rows, not a multiple of 100.
                { cmLast, { "151 - 250 / 250", true, true, false, false }, 151 },
                { cmPrev, { "51 - 150 / 250", true, true, true, true }, 51 },
                { cmPrev, { "1 - 100 / 250", false, false, true, true }, 1 },
                { cmRefresh, { "1 - 100 / 250", false, false, true, true }, 1 },
            } },
    };
    CreateModule();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Table);
        TTableDataFrame* page = OpenData(QString::fromLatin1(c.Table));
        ASSERT_NE(page, nullptr);
        for (const TStep& step : c.Steps) {
            SCOPED_TRACE(step.State.Text);
            switch (step.Command) {
            case cmFirst:
                page->miFirst->trigger();
                break;
            case cmPrev:
                page->miPrev->trigger();
                break;
            case cmNext:
                page->miNext->trigger();
                break;
            case cmLast:
                page->miLast->trigger();
                break;
            case cmRefresh:
                page->miRefresh->trigger();
                break;
            case cmNone:
                break;
            }
            ExpectState(page, step.State);
            if (step.FirstRowNumber) {
                EXPECT_EQ(page->DataFrame->CellText(0, 0), QString::number(step.FirstRowNumber));
                // "my table" holds a = row number, so the grid shows the rows it says it shows.
                if (QLatin1String(c.Table) == QLatin1String("my table")) {
                    EXPECT_EQ(page->DataFrame->CellText(0, 1), QString::number(step.FirstRowNumber));
                }
            } else {
                EXPECT_EQ(page->DataFrame->RowCount(), 0);
            }
        }
    }
    EXPECT_TRUE(Prompt->Calls().isEmpty());
    SaveScreenshot(
        Page<TTableDataFrame>(static_cast<TActionFrame*>(Tabs->currentWidget()), QStringLiteral("Data")),
        QStringLiteral("tabledata-last-page"));
}

TEST_F(TableDataPage, NamesNeedingQuotesShowTheirRows)
{
    CreateModule();
    TTableDataFrame* page = OpenData(QStringLiteral("we\"ird"));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->DataFrame->RowCount(), 2);
    EXPECT_EQ(page->DataFrame->CellText(0, 3), QStringLiteral("quote \"in\" value"));
    EXPECT_EQ(page->RecordCount(), 2);
}

TEST_F(TableDataPage, TotalIsCountedOnce)
{
    CreateModule();
    TTableDataFrame* page = OpenData(QStringLiteral("hundred"));
    ASSERT_NE(page, nullptr);
    // Added rows do not change the total; Next stays off once the rows shown reach it.
    ExecOnFile(DatabasePath, "INSERT INTO hundred VALUES (101), (102)");
    page->miRefresh->trigger();
    ExpectState(page, { "1 - 100 / 100", false, false, false, false });

    TTableDataFrame* big = OpenData(QStringLiteral("my table"));
    ASSERT_NE(big, nullptr);
    big->miNext->trigger();
    big->miNext->trigger();
    ExpectState(big, { "201 - 250 / 250", true, true, false, false });
    // Deleted rows: a page past the end shows nothing, and Next stays on below the counted total.
    ExecOnFile(DatabasePath, "DELETE FROM \"my table\" WHERE a > 120");
    big->miRefresh->trigger();
    ExpectState(big, { "201 - 200 / 250", true, true, true, true });
    EXPECT_EQ(big->DataFrame->RowCount(), 0);
    big->miPrev->trigger();
    ExpectState(big, { "101 - 120 / 250", true, true, true, true });
    EXPECT_TRUE(Prompt->Calls().isEmpty());
}

TEST_F(TableDataPage, FailingPageKeepsWhatIsShown)
{
    CreateModule();
    TTableDataFrame* page = OpenData(QStringLiteral("my table"));
    ASSERT_NE(page, nullptr);
    ExecOnFile(DatabasePath, "DROP TABLE \"my table\"");
    page->miNext->trigger();
    ASSERT_EQ(Prompt->Calls().size(), 1);
    EXPECT_TRUE(Prompt->Calls().front().Msg.contains(QStringLiteral("no such table")))
        << Prompt->Calls().front().Msg.toStdString();
    // The command moved the start; grid, text and buttons stay; Refresh tries the same rows again.
    EXPECT_EQ(page->Start(), 100);
    ExpectState(page, { "1 - 100 / 250", false, false, true, true });
    EXPECT_EQ(page->DataFrame->RowCount(), 100);
    page->miRefresh->trigger();
    EXPECT_EQ(Prompt->Calls().size(), 2);
    EXPECT_EQ(page->Start(), 100);
}

// Esc while the grid copies the rows after the first (of a table whose values take many pages each)
// leaves the grid without rows, and the position text does not stand beside it as if they were shown.
TEST_F(TableDataPage, StoppedCopyLeavesNoPositionBesideTheEmptyGrid)
{
    ExecOnFile(DatabasePath,
        "create table wide(b); with recursive c(x) as (select 1 union all select x + 1 from c where x < 5) "
        "insert into wide select randomblob(1000000) from c");
    CreateModule();
    TTableDataFrame* page = OpenData(QStringLiteral("wide"));
    ASSERT_NE(page, nullptr);
    ExpectState(page, { "1 - 5 / 5", false, false, false, false });
    // Every row is read from the file again, page by page, however the engine cached them before.
    Server()->GetConnect()->ExecSQL(QStringLiteral("pragma cache_size = 10"));
    const TAnswerInterval answering(std::chrono::milliseconds(0));
    // Once the grid has let its rows go for the copy, the first row is in: then the user presses Esc.
    std::function<void()> look = [&] {
        if (!TBusyInput::Active())
            return;
        if (page->DataFrame->ColumnCount() > 0) {
            QMetaObject::invokeMethod(page, look, Qt::QueuedConnection);
            return;
        }
        QApplication::postEvent(page, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
    QMetaObject::invokeMethod(page, look, Qt::QueuedConnection);
    page->miRefresh->trigger();
    ASSERT_EQ(Prompt->Calls().size(), 1);
    EXPECT_EQ(Prompt->Calls()[0].Msg, QStringLiteral("interrupted"));
    EXPECT_EQ(page->DataFrame->RowCount(), 0);
    ExpectState(page, { "", false, false, false, false });
}

// The count of a table far larger than the engine's cache, which the engine does within one instruction,
// and the rows far into it both stop at Esc, and end as a failure of that work does: the page that was
// being opened, which paints meanwhile, stays without its rows; a page move shows its error and keeps
// the rows shown.
TEST_F(TableDataPage, EscStopsTheCountAndTheRowsOfAHugeTable)
{
    ExecOnFile(DatabasePath,
        "create table huge(b); with recursive c(x) as (select 1 union all select x + 1 from c where x < "
        "60000) insert into huge select randomblob(150) from c");
    CreateModule();
    const TAnswerInterval answering(std::chrono::milliseconds(0));
    const auto pressEsc = [this] {
        QApplication::postEvent(Tabs.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QApplication::postEvent(
            Tabs.get(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    };
    const IDataItemPtr huge = Item(QStringLiteral("huge"));
    const TStatementWatchdog watchdog(
        static_cast<TSQLiteDBConnectProperties*>(Server()->GetConnect().get())->Connection().Handle());

    // The page as built so far paints while its rows are counted.
    Tabs->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Tabs.get()));
    bool painted = false;
    QMetaObject::invokeMethod(
        Tabs.get(), [&] { painted = PaintsWhenAsked(Tabs->currentWidget()); }, Qt::QueuedConnection);
    pressEsc();
    TActionFrame* stopped = nullptr;
    try {
        stopped = OpenPage(huge, Level("table"));
        ADD_FAILURE() << "the rows were counted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("interrupted"));
    }
    EXPECT_TRUE(painted);
    stopped = static_cast<TActionFrame*>(Tabs->currentWidget());
    auto* data = Page<TTableDataFrame>(stopped, QStringLiteral("Data"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->RecordCount(), 0);
    EXPECT_EQ(data->DataFrame->RowCount(), 0);

    TTableDataFrame* page = Page<TTableDataFrame>(OpenPage(huge, Level("table")), QStringLiteral("Data"));
    ASSERT_NE(page, nullptr);
    ExpectState(page, { "1 - 100 / 60000", false, false, true, true });
    pressEsc();
    page->miLast->trigger();
    ASSERT_EQ(Prompt->Calls().size(), 1);
    EXPECT_EQ(Prompt->Calls()[0].Msg, QStringLiteral("interrupted"));
    ExpectState(page, { "1 - 100 / 60000", false, false, true, true });
    EXPECT_EQ(page->DataFrame->CellText(0, 0), QStringLiteral("1"));
    // Refresh tries the rows of the stopped command again, as after any failure.
    page->miRefresh->trigger();
    ExpectState(page, { "59901 - 60000 / 60000", true, true, false, false });
    EXPECT_EQ(Prompt->Calls().size(), 1);
    EXPECT_FALSE(watchdog.Fired());
}

TEST_F(TableDataPage, ToolbarAndStatusBar)
{
    CreateModule();
    TTableDataFrame* page = OpenData(QStringLiteral("type"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->miRefresh->text(), QStringLiteral("Refresh"));
    EXPECT_EQ(page->miRefresh->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_FALSE(page->miRefresh->icon().isNull());
    EXPECT_EQ(page->miStructure->text(), QStringLiteral("Structure"));
    EXPECT_EQ(page->liCountCaption->text(), QStringLiteral("Records:"));
    const QStringList captions
        = { QStringLiteral("First"), QStringLiteral("Prev"), QStringLiteral("Next"), QStringLiteral("Last") };
    const QAction* actions[] = { page->miFirst, page->miPrev, page->miNext, page->miLast };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(actions[i]->text(), captions[i]);
        EXPECT_FALSE(actions[i]->icon().isNull());
    }
}

// The page's grid cell of the first row shown and column "b", as painted.
QString FirstB(TTableDataFrame* page)
{
    return page->DataFrame->CellText(0, 2);
}

TEST_F(TableDataPage, F5ReloadsTheRowsWhereverTheFocusIsOnThePage)
{
    CreateModule();
    TTableDataFrame* page = OpenData(QStringLiteral("my table"));
    ASSERT_NE(page, nullptr);
    auto* object = static_cast<TActionFrame*>(Tabs->currentWidget());
    QTabBar* innerTabs = object->TopTabs()->tabBar();
    Tabs->show();
    QApplication::setActiveWindow(Tabs.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Tabs.get()));
    ASSERT_EQ(FirstB(page), QStringLiteral("row 1"));

    enum TWhere { wGrid, wInnerTab, wPageTab };
    struct TCase {
        const char* Name;
        TWhere Where;
    };
    const TCase cases[] = { { "a click on a cell", wGrid }, { "a click on the Data tab", wInnerTab },
        { "the page's own tab, reached by keyboard", wPageTab } };
    int round = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray value = "changed " + QByteArray::number(++round);
        const QByteArray update = "UPDATE \"my table\" SET b = '" + value + "' WHERE a = 1";
        ExecOnFile(DatabasePath, update.constData());
        QWidget* expected = nullptr;
        switch (c.Where) {
        case wGrid: {
            QTableView* grid = page->DataFrame->View;
            const QRect cell = grid->visualRect(grid->model()->index(3, 2));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            expected = grid;
            break;
        }
        case wInnerTab:
            QTest::mouseClick(innerTabs, Qt::LeftButton, {}, innerTabs->tabRect(0).center());
            expected = innerTabs;
            break;
        case wPageTab:
            Tabs->tabBar()->setFocus(Qt::TabFocusReason);
            expected = Tabs->tabBar();
            break;
        }
        ASSERT_EQ(QApplication::focusWidget(), expected);
        EXPECT_EQ(FirstB(page), QStringLiteral("row 1")) << "nothing reloads before the key";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        EXPECT_EQ(FirstB(page), QString::fromLatin1(value));
        ExecOnFile(DatabasePath, "UPDATE \"my table\" SET b = 'row 1' WHERE a = 1");
        page->miRefresh->trigger();
    }

    // With another page of the object in front, F5 leaves the hidden rows alone.
    ExecOnFile(DatabasePath, "UPDATE \"my table\" SET b = 'hidden' WHERE a = 1");
    QTest::mouseClick(innerTabs, Qt::LeftButton, {}, innerTabs->tabRect(1).center());
    ASSERT_EQ(object->TopTabs()->currentIndex(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    EXPECT_EQ(FirstB(page), QStringLiteral("row 1"));
    EXPECT_TRUE(Prompt->Calls().isEmpty());
}

// On the second page the row header shows 101 for the first row; both copy keys give the record's number
// within the page, as Copy from the menu does.
TEST_F(TableDataPage, CopyKeysOnTheRowHeaderOfTheSecondPageGiveTheRecordNumber)
{
    CreateModule();
    TTableDataFrame* page = OpenData(QStringLiteral("my table"));
    ASSERT_NE(page, nullptr);
    Tabs->show();
    QApplication::setActiveWindow(Tabs.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Tabs.get()));
    page->miNext->trigger();
    ASSERT_EQ(page->DataFrame->CellText(0, 0), QStringLiteral("101"));
    QHeaderView* rows = page->DataFrame->View->verticalHeader();
    const QPoint first(rows->width() / 2, rows->sectionViewportPosition(0) + rows->sectionSize(0) / 2);
    for (const QKeyCombination key : { Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_Insert }) {
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, first);
        ASSERT_EQ(QApplication::focusWidget(), page->DataFrame->View);
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1")) << key.key();
    }
}

} // namespace
