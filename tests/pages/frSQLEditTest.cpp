#include "pages/frSQLEdit.h"
#include "Common/ClassMan.h"
#include "Common/MessageBus.h"
#include "Common/ui/BusyInput.h"
#include "Common/ui/SpTBXDialogs.h"
#include "Common/ui/vtSpTBX.h"
#include "DialogLayout.h"
#include "Ink.h"
#include "Paints.h"
#include "SQLiteTestFiles.h"
#include "StatementWatchdog.h"
#include "db/SQLiteConnectProp.h"
#include "pages/SQLAnalyzer.h"
#include "pages/frData.h"
#include "pages/frSQLEditor.h"
#include "pages/frSQLHistory.h"
#include "project/SQLiteData.h"
#include "project/dmProject.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class SQLEditFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FPreviousBus = ProjectBus;
        ProjectBus = &FBus;
        FPath = FFolder.CreateDatabase(QStringLiteral("page.db"), R"(
create table items(id integer primary key, name text, price real);
insert into items values(1, 'pen', 2.5), (2, 'ink', null);
)");
        FServer = std::make_shared<TSQLiteServerDataItem>(nullptr);
        FServer->GetConnect()->SetServer(FPath);
        FServer->GetConnect()->Connect(QString());
        ASSERT_TRUE(FServer->GetConnect()->Connected());
        FPage = new TSQLEditFrame;
        FPage->Open(FServer, nullptr);
        FPage->TickCount = [this] { return FClock += FStep; };
        FPage->resize(672, 468);
    }
    void TearDown() override
    {
        delete FPage;
        ProjectBus = FPreviousBus;
    }
    void ShowActive()
    {
        FPage->show();
        FPage->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FPage.data()));
    }
    void Run(const QString& sql)
    {
        FPage->Editor->SetSQL(sql);
        FPage->miExecute->trigger();
    }
    QStringList History() const
    {
        QStringList list;
        for (int i = 0; i < FPage->HistoryFrame->Count(); ++i)
            list << FPage->HistoryFrame->Row(i).SQL;
        return list;
    }
    TDBConnectProperties* Connection() const { return FServer->GetConnect().get(); }

    IMessageBusEx* FPreviousBus = nullptr;
    TMessageBus FBus;
    TSQLiteTestFolder FFolder;
    QString FPath;
    std::shared_ptr<TSQLiteServerDataItem> FServer;
    QPointer<TSQLEditFrame> FPage;
    std::shared_ptr<TScriptedPrompt> FPrompt = std::make_shared<TScriptedPrompt>();
    TPromptScope FPromptScope { FPrompt };
    qint64 FClock = 0;
    qint64 FStep = 0;
};

TEST_F(SQLEditFrameTest, NewPageAndCaption)
{
    EXPECT_EQ(FPage->Caption(), "SQL Editor: " + FPath);
    EXPECT_EQ(FPage->Properties().get(), Connection());
    EXPECT_TRUE(FPage->objectName().isEmpty());
    EXPECT_EQ(FPage->miExecute->text(), "Execute [F9]");
    EXPECT_EQ(FPage->miExecute->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(FPage->miShowNull->text(), "Show {null} values");
    EXPECT_FALSE(FPage->miShowNull->isChecked());
    EXPECT_EQ(FPage->liCountCaption->text(), "Count: ");
    EXPECT_EQ(FPage->liTimeCaption->text(), "Time: ");
    EXPECT_TRUE(FPage->liCount->text().isEmpty());
    EXPECT_TRUE(FPage->liTime->text().isEmpty());
    EXPECT_EQ(FPage->HistoryFrame->Count(), 0);
    // The page's editor uses the connection's keywords but offers and marks no tables.
    EXPECT_EQ(FPage->Editor->Properties(), Connection());
    EXPECT_FALSE(FPage->Editor->OnTablesList);
    EXPECT_FALSE(FPage->Editor->OnTableCheckWord);
    EXPECT_FALSE(FPage->Editor->OnAliasCheckWord);

    TSQLiteServerDataItem other(nullptr);
    EXPECT_FALSE(FPage->Accept(std::make_shared<TSQLiteServerDataItem>(nullptr), nullptr));
    EXPECT_TRUE(FPage->Accept(FServer, nullptr));

    TSQLEditFrame blank;
    auto noFile = std::make_shared<TSQLiteServerDataItem>(nullptr);
    blank.Open(noFile, nullptr);
    EXPECT_EQ(blank.Caption(), "SQL Editor");
}

TEST_F(SQLEditFrameTest, NullConnectionIsAConfigurationFault)
{
    try {
        FPage->SetProperties(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Text(), "Properties is nil");
    }
    EXPECT_EQ(FPage->Properties().get(), Connection());
}

TEST_F(SQLEditFrameTest, ExecuteShowsRowsCountAndTime)
{
    FStep = 75000;
    Run("select * from items order by id");
    EXPECT_EQ(FPage->DataFrame->RowCount(), 2);
    EXPECT_EQ(FPage->DataFrame->CellText(0, 2), "pen");
    EXPECT_EQ(FPage->liCount->text(), "2");
    EXPECT_EQ(FPage->liTime->text(), "01:15");
    EXPECT_TRUE(FPrompt->Calls().isEmpty());

    const struct {
        qint64 step;
        const char* time;
    } times[] = { { 61500, "01:01" }, { 7200000, "120:00" }, { 999, "00:00" } };
    for (const auto& t : times) {
        FStep = t.step;
        Run("select * from items where 0");
        EXPECT_EQ(FPage->liTime->text(), t.time);
        EXPECT_EQ(FPage->liCount->text(), "0");
        EXPECT_EQ(FPage->DataFrame->ColumnCount(), 4);
    }
}

TEST_F(SQLEditFrameTest, CountHasThousandsSeparators)
{
    FPrompt->DefaultResult = mrOk;
    Run("with recursive c(x) as (select 1 union all select x + 1 from c where x < 1234) select x from c");
    ASSERT_EQ(FPrompt->Calls().size(), 1);
    EXPECT_EQ(FPage->liCount->text(), "1,234");
    FPrompt->DefaultResult = mrCancel;
    Run("with recursive c(x) as (select 1 union all select x + 1 from c where x < 5000) select x from c");
    EXPECT_EQ(FPage->liCount->text(), "1,001");
}

TEST_F(SQLEditFrameTest, BlankTextDoesNothing)
{
    Run(" \n\t\r\n ");
    EXPECT_EQ(FPage->HistoryFrame->Count(), 0);
    EXPECT_EQ(FPage->DataFrame->Data(), nullptr);
    EXPECT_TRUE(FPage->liTime->text().isEmpty());
}

TEST_F(SQLEditFrameTest, FailureShowsTheMessageAndKeepsTimeAndCount)
{
    FStep = 2000;
    Run("select * from items");
    const struct {
        const char* sql;
        const char* message;
    } cases[] = {
        { "select * from missing", "no such table: missing" },
        { "selec 1", "syntax error" },
        { "/* only a comment */", "" },
    };
    FStep = 9000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        FPrompt->ClearCalls();
        Run(c.sql);
        ASSERT_EQ(FPrompt->Calls().size(), 1);
        EXPECT_TRUE(FPrompt->Calls()[0].Msg.contains(c.message)) << FPrompt->Calls()[0].Msg.toStdString();
        EXPECT_EQ(FPrompt->Calls()[0].DlgType, mtError);
        EXPECT_EQ(FPage->liTime->text(), "00:02");
        EXPECT_EQ(FPage->liCount->text(), "2");
        EXPECT_EQ(FPage->DataFrame->RowCount(), 2);
        EXPECT_EQ(History().first(), c.sql);
    }
    EXPECT_TRUE(FPage->isEnabled());
}

// Statements that return no columns show the grid's caption "NN" over no rows, as painted.
TEST_F(SQLEditFrameTest, StatementWithoutResultColumnsShowsTheNumberCaption)
{
    ShowActive();
    for (const char* sql : { "create temp table zz(a)", "insert into zz values(1)",
             "update items set price = 3", "pragma user_version = 3" }) {
        SCOPED_TRACE(sql);
        FPage->Editor->SetSQL("select * from items");
        QTest::keyClick(FPage->Editor->Editor, Qt::Key_F9);
        FPage->Editor->SetSQL(QString::fromUtf8(sql));
        QTest::keyClick(FPage->Editor->Editor, Qt::Key_F9);
        QApplication::processEvents();
        EXPECT_EQ(FPage->liCount->text(), "0");
        QHeaderView* caption = FPage->DataFrame->NumberHeader();
        ASSERT_TRUE(caption->isVisible());
        const QRect nn(caption->mapTo(FPage, QPoint(0, 0)), caption->size());
        EXPECT_GE(nn.height(), caption->sizeHint().height());
        const QRect ink = InkOf(FPage->grab().toImage(), nn);
        EXPECT_NEAR(ink.width(), caption->fontMetrics().tightBoundingRect(QStringLiteral("NN")).width(), 3);
    }
    EXPECT_TRUE(FPrompt->Calls().isEmpty());
    QDir().mkpath(QS_SCREENSHOT_DIR);
    FPage->grab().save(QString(QS_SCREENSHOT_DIR) + "/SQLEditPageNoColumns.png");
}

TEST_F(SQLEditFrameTest, HistoryKeepsStatementsAsRunAndGivesThemBack)
{
    Run("select 1");
    Run("select 2");
    Run("select 1");
    Run("SELECT 1");
    EXPECT_EQ(History(), (QStringList { "SELECT 1", "select 1", "select 2" }));
    FPage->HistoryFrame->View->setCurrentIndex(FPage->HistoryFrame->View->model()->index(2, 0));
    FPage->HistoryFrame->SelectFocused();
    EXPECT_EQ(FPage->Editor->SQL(), "select 2");
    EXPECT_EQ(History().size(), 3); // nothing runs until the user executes
}

// In the page's result grid Ctrl+C copies as Ctrl+Ins does: the whole value, not the 255 characters shown.
TEST_F(SQLEditFrameTest, CopyKeysInTheResultGridCopyTheWholeValue)
{
    ShowActive();
    Run(QStringLiteral("select printf('%.2009c', 'w') as long, null as empty"));
    ASSERT_TRUE(FPrompt->Calls().isEmpty());
    QTableView* grid = FPage->DataFrame->View;
    for (const QKeyCombination key : { Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_Insert }) {
        QTest::mouseClick(
            grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
        ASSERT_EQ(QApplication::focusWidget(), grid);
        QTest::keyClick(grid, key.key(), key.keyboardModifiers());
        EXPECT_EQ(QApplication::clipboard()->text(), QString(2009, QChar('w'))) << key.key();
        QTest::mouseClick(
            grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 2)).center());
        QTest::keyClick(grid, key.key(), key.keyboardModifiers());
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("null")) << key.key();
    }
}

// A statement taken back from the history shows from its start, also when the editor was scrolled to the
// end of a long one.
TEST_F(SQLEditFrameTest, StatementFromTheHistoryShowsFromItsStart)
{
    ShowActive();
    Run("select 2");
    Run("select '" + QString(400, QChar('x')) + "'");
    QsciScintilla* editor = FPage->Editor->Editor;
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End);
    ASSERT_GT(editor->SendScintilla(QsciScintilla::SCI_GETXOFFSET), 0);
    QListView* list = FPage->HistoryFrame->View;
    // As the system delivers a double click: press and release, then the double click and its release.
    const QPoint at = list->visualRect(list->model()->index(1, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(FPage->Editor->SQL(), "select 2");
    EXPECT_EQ(editor->SendScintilla(QsciScintilla::SCI_GETXOFFSET), 0);
}

TEST_F(SQLEditFrameTest, HistoryPanelCanBeMinimized)
{
    FPage->show();
    QApplication::processEvents();
    const int editorHeight = FPage->pnEditor->height();
    FPage->btHistoryMinimize->click();
    QApplication::processEvents();
    EXPECT_FALSE(FPage->HistoryFrame->isVisible());
    EXPECT_LT(FPage->pnHistory->height(), 30);
    EXPECT_GT(FPage->pnEditor->height(), editorHeight);
    FPage->btHistoryMinimize->click();
    QApplication::processEvents();
    EXPECT_TRUE(FPage->HistoryFrame->isVisible());
    EXPECT_GE(FPage->pnHistory->height(), 60);
}

TEST_F(SQLEditFrameTest, ShowNullSwitchesTheGridOption)
{
    Run("select * from items order by id");
    FPage->miShowNull->trigger();
    EXPECT_TRUE(FPage->miShowNull->isChecked());
    EXPECT_TRUE(FPage->DataFrame->Options() & dotShowNull);
    EXPECT_EQ(FPage->DataFrame->CellText(1, 3), "{null}");
    FPage->miShowNull->trigger();
    EXPECT_FALSE(FPage->DataFrame->Options() & dotShowNull);
    EXPECT_EQ(FPage->DataFrame->CellText(1, 3), "");
}

// "{null}" is wider than the empty cell the column was fitted to: the columns fit again, as a load with
// the option on fits them, and the painted text is whole.
TEST_F(SQLEditFrameTest, ShowNullFitsTheColumnsToTheirNewTexts)
{
    SkinVirtualTrees(FPage);
    ShowActive();
    const QString sql = QStringLiteral("select 1 as a, null as b, '' as c");
    QTableView* grid = FPage->DataFrame->View;
    QHeaderView* header = grid->horizontalHeader();
    auto widths = [header] {
        QList<int> result;
        for (int c = 1; c < header->count(); ++c)
            result << header->sectionSize(c);
        return result;
    };
    auto clickShowNull = [this] {
        QWidget* button = FPage->Toolbar->widgetForAction(FPage->miShowNull);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    };
    // The ink of the column b's cell, in grey on white.
    auto inkOfNull = [this, grid] {
        const QImage shot = grid->viewport()->grab().toImage();
        const QRect cell = grid->visualRect(grid->model()->index(0, 2)).adjusted(1, 1, -1, -1);
        QRect ink;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (QColor(shot.pixel(x, y)).lightness() < 180)
                    ink |= QRect(x, y, 1, 1);
        return ink;
    };
    Run(sql);
    const QList<int> loadedWithout = widths();
    // Focus on another column, so that the NULL cell is painted as an unselected one is.
    grid->setCurrentIndex(grid->model()->index(0, 1));

    clickShowNull();
    ASSERT_TRUE(FPage->miShowNull->isChecked());
    QApplication::processEvents();
    const int shown = grid->fontMetrics().horizontalAdvance(QStringLiteral("{null}"));
    EXPECT_GE(header->sectionSize(2), shown);
    // Whole, not elided to "{…" (the ink leaves out the side bearings of the braces).
    EXPECT_NEAR(inkOfNull().width(), shown, 6);
    const QList<int> widened = widths();
    Run(sql);
    EXPECT_EQ(widths(), widened) << "as a load with the option on fits them";
    QDir().mkpath(QS_SCREENSHOT_DIR);
    FPage->grab().save(QString(QS_SCREENSHOT_DIR) + "/SQLEditShowNull.png");

    clickShowNull();
    EXPECT_FALSE(FPage->miShowNull->isChecked());
    EXPECT_EQ(widths(), loadedWithout);
}

TEST_F(SQLEditFrameTest, FollowsItsConnectionOnTheBus)
{
    auto enabled = [this] {
        return FPage->Editor->isEnabled() && FPage->DataFrame->Connected() && FPage->Toolbar->isEnabled();
    };
    auto disabled = [this] {
        return !FPage->Editor->isEnabled() && !FPage->DataFrame->Connected() && !FPage->Toolbar->isEnabled();
    };
    ASSERT_TRUE(enabled());
    // Another connection's messages leave the page alone.
    TSQLiteDBConnectProperties other;
    PublishConnection("server.disconnect", &other);
    EXPECT_TRUE(enabled());

    Connection()->Disconnect();
    PublishConnection("server.disconnect", Connection());
    EXPECT_TRUE(disabled());
    Run("select 1");
    EXPECT_EQ(FPage->HistoryFrame->Count(), 0);
    PublishConnection("server.connect", &other);
    EXPECT_TRUE(disabled());

    Connection()->Connect(QString());
    PublishConnection("server.connect", Connection());
    EXPECT_TRUE(enabled());
    Run("select 1");
    EXPECT_EQ(FPage->HistoryFrame->Count(), 1);

    // A failed connect attempt is published as "server.connect" too, with the connection closed.
    Connection()->Disconnect();
    PublishConnection("server.connect", Connection());
    EXPECT_TRUE(disabled());
}

TEST_F(SQLEditFrameTest, DisconnectedEditorIsGreyAllOver)
{
    FPage->Editor->SetSQL("select 1");
    FPage->show();
    auto pixelBelowText = [this] {
        QWidget* view = FPage->Editor->Editor->viewport();
        QApplication::processEvents();
        // Well below the only line, right of the gutter.
        return view->grab().toImage().pixelColor(view->width() - 20, view->height() - 10);
    };
    const QColor enabled = pixelBelowText();
    EXPECT_EQ(enabled, QApplication::palette().color(QPalette::Base));
    Connection()->Disconnect();
    PublishConnection("server.disconnect", Connection());
    EXPECT_EQ(pixelBelowText(), QColor(232, 232, 232));
    Connection()->Connect(QString());
    PublishConnection("server.connect", Connection());
    EXPECT_EQ(pixelBelowText(), enabled);
}

TEST_F(SQLEditFrameTest, ClosedPageLeavesTheBus)
{
    auto second = std::make_unique<TSQLEditFrame>();
    second->Open(FServer, nullptr);
    delete FPage;
    EXPECT_TRUE(FPage.isNull());
    Connection()->Disconnect();
    PublishConnection("server.disconnect", Connection());
    EXPECT_FALSE(second->Toolbar->isEnabled());
    second.reset();
    Connection()->Connect(QString());
    PublishConnection("server.connect", Connection());
}

TEST_F(SQLEditFrameTest, LostConnectionIsNeverUsedButTheTextStaysToCopy)
{
    Run("select * from items order by id");
    FPage->Editor->SetSQL("select name from items");
    ShowActive();
    FPage->ConnectionLost();
    EXPECT_FALSE(FPage->Toolbar->isEnabled());
    FServer.reset(); // the tree dropped its server item

    // F9 runs nothing; the statement and the rows can still be selected and copied.
    QsciScintilla* text = FPage->Editor->Editor;
    text->setFocus();
    QTest::keyClick(text, Qt::Key_F9);
    EXPECT_EQ(FPage->HistoryFrame->Count(), 1);
    EXPECT_TRUE(FPrompt->Calls().isEmpty());
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "select name from items");
    QTest::keyClicks(text, "x");
    EXPECT_EQ(FPage->Editor->SQL(), "select name from items") << "nothing can be typed";
    EXPECT_TRUE(FPage->DataFrame->View->isEnabled());
    EXPECT_EQ(FPage->DataFrame->CellText(0, 2), "pen");
    QApplication::processEvents();
    QDir().mkpath(QS_SCREENSHOT_DIR);
    FPage->grab().save(QString(QS_SCREENSHOT_DIR) + "/SQLEditPage-lost.png");
}

TEST_F(SQLEditFrameTest, StatementsAfterTheFirstAreNotRunAndTheUserIsTold)
{
    ShowActive();
    const QString notice = "Only the first statement was executed; the statements after it were not.";
    struct TCase {
        const char* Sql;
        bool Told;
    };
    const TCase cases[] = {
        { "create table zz(x); insert into zz values(1);", true },
        { "select count(*) from zz", false },
        { "select 1; select 2", true },
        { "select 1; -- the end\n/* nothing more */;", false },
        { "select 'a;b'", false },
    };
    QsciScintilla* text = FPage->Editor->Editor;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        FPage->Editor->SetSQL(c.Sql);
        text->setFocus();
        QTest::keyClick(text, Qt::Key_F9);
        EXPECT_TRUE(FPrompt->Calls().isEmpty()) << "no box to click away";
        EXPECT_EQ(FPage->liNotice->text(), c.Told ? notice : QString());
        EXPECT_EQ(FPage->liNotice->isVisible(), true);
    }
    EXPECT_EQ(FPage->DataFrame->CellText(0, 1), "a;b");
    FPage->Editor->SetSQL("select count(*) from zz");
    QTest::keyClick(text, Qt::Key_F9);
    EXPECT_EQ(FPage->DataFrame->CellText(0, 1), "0") << "the insert did not run";
    FPage->Editor->SetSQL("select 1; select 2");
    QTest::keyClick(text, Qt::Key_F9);
    QApplication::processEvents();
    QDir().mkpath(QS_SCREENSHOT_DIR);
    FPage->grab().save(QString(QS_SCREENSHOT_DIR) + "/SQLEditPage-first-statement.png");
}

// Records the cursor the application shows while the engine computes a value.
void RecordCursor(sqlite3_context* context, int, sqlite3_value**)
{
    auto* seen = static_cast<QList<int>*>(sqlite3_user_data(context));
    const QCursor* cursor = QApplication::overrideCursor();
    *seen << (cursor ? int(cursor->shape()) : -1);
    sqlite3_result_int(context, 1);
}

TEST_F(SQLEditFrameTest, BusyCursorWhileTheStatementRuns)
{
    QList<int> seen;
    sqlite3* handle = static_cast<TSQLiteDBConnectProperties*>(Connection())->Connection().Handle();
    ASSERT_EQ(sqlite3_create_function(handle, "probe", 0, SQLITE_UTF8, &seen, RecordCursor, nullptr, nullptr),
        SQLITE_OK);
    ShowActive();
    FPage->Editor->SetSQL("select probe() from items");
    QTest::keyClick(FPage->Editor->Editor, Qt::Key_F9);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), int(Qt::WaitCursor));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "and back once it has run";
    // Also when the statement fails.
    FPage->Editor->SetSQL("select probe(), * from missing");
    QTest::keyClick(FPage->Editor->Editor, Qt::Key_F9);
    EXPECT_EQ(FPrompt->Calls().size(), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

namespace {

    // Answers as the scripted prompt does; at the question after 1000 records the user also presses Esc,
    // which the window gets once the copy goes on.
    class TEscAfterTheQuestion : public TScriptedPrompt {
    public:
        int MessageDlg(const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType,
            const QStringList& CustomButtons) override
        {
            if (Msg.startsWith(QStringLiteral("Too many records")))
                PostEsc();
            return TScriptedPrompt::MessageDlg(Msg, Buttons, DlgType, CustomButtons);
        }
        static void PostEsc()
        {
            QWidget* focus = QApplication::focusWidget();
            QApplication::postEvent(focus, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QApplication::postEvent(focus, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
        }
    };

} // namespace

// Esc stops a statement with no end, pressed while the engine looks for its first row, while the grid
// copies the rows after the first, or after the user chose to load them all: its box says so and the page
// takes the next statement. Stopped before its first row, the statement leaves the previous result with
// its count and time, as a failed one does; stopped during the copy, which had replaced that result, the
// page shows no result and no count or time.
TEST_F(SQLEditFrameTest, EscStopsAStatementWithNoEnd)
{
    const QString endless
        = QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c) ");
    struct TCase {
        const char* Name;
        QString SQL;
        enum { RightAfterF9, OnceTheCopyBegins, AtTheQuestion } Esc;
        QStringList Asked;
        bool KeepsThePreviousResult;
    };
    const TCase cases[] = {
        { "before the first row", endless + "select count(*) from c", TCase::RightAfterF9, { "interrupted" },
            true },
        { "after the first row", endless + "select x from c where x = 1 or x < 0", TCase::OnceTheCopyBegins,
            { "interrupted" }, false },
        { "after loading them all was chosen", endless + "select x from c", TCase::AtTheQuestion,
            { "Too many records. Do you want to load them all?", "interrupted" }, false },
    };
    auto prompt = std::make_shared<TEscAfterTheQuestion>();
    const TPromptScope scope(prompt);
    ShowActive();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FStep = 2000;
        Run("select * from items");
        prompt->ClearCalls();
        FStep = 9000;
        FPage->Editor->SetSQL(c.SQL);
        // The grid lets its rows go as it begins to copy the new ones, once the first row is in; it
        // paints meanwhile, as after a window that covered it has gone.
        bool gridPainted = false;
        std::function<void()> escOnceTheCopyBegins = [&] {
            if (!TBusyInput::Active())
                return;
            if (FPage->DataFrame->ColumnCount() > 0) {
                QMetaObject::invokeMethod(FPage, escOnceTheCopyBegins, Qt::QueuedConnection);
                return;
            }
            gridPainted = PaintsWhenAsked(FPage->DataFrame->View->viewport());
            TEscAfterTheQuestion::PostEsc();
        };
        if (c.Esc == TCase::RightAfterF9)
            TEscAfterTheQuestion::PostEsc();
        else if (c.Esc == TCase::OnceTheCopyBegins)
            QMetaObject::invokeMethod(FPage, escOnceTheCopyBegins, Qt::QueuedConnection);
        {
            const TStatementWatchdog watchdog(
                static_cast<TSQLiteDBConnectProperties*>(Connection())->Connection().Handle());
            QTest::keyClick(FPage->Editor->Editor, Qt::Key_F9);
            EXPECT_FALSE(watchdog.Fired());
        }
        QStringList asked;
        for (const auto& call : prompt->Calls())
            asked << call.Msg;
        EXPECT_EQ(asked, c.Asked);
        EXPECT_EQ(gridPainted, c.Esc == TCase::OnceTheCopyBegins);
        EXPECT_EQ(prompt->Calls().last().DlgType, mtError);
        EXPECT_EQ(History().first(), c.SQL);
        if (c.KeepsThePreviousResult) {
            EXPECT_EQ(FPage->DataFrame->RowCount(), 2);
            EXPECT_EQ(FPage->DataFrame->CellText(0, 2), "pen");
            EXPECT_EQ(FPage->liCount->text(), "2");
            EXPECT_EQ(FPage->liTime->text(), "00:02");
        } else {
            EXPECT_EQ(FPage->DataFrame->ColumnCount(), 0);
            EXPECT_EQ(FPage->DataFrame->RowCount(), 0);
            EXPECT_EQ(FPage->liCount->text(), "");
            EXPECT_EQ(FPage->liTime->text(), "");
        }
        // The page takes the next statement, which runs to its end.
        prompt->ClearCalls();
        Run("select count(*) from items, items, items");
        EXPECT_TRUE(prompt->Calls().isEmpty());
        EXPECT_EQ(FPage->DataFrame->CellText(0, 1), "8");
    }
}

TEST_F(SQLEditFrameTest, RegisteredAsSQLEditor)
{
    const bool hadRegistry = ClassManager() != nullptr;
    InitClassManager();
    RegisterSQLEditorPages();
    const TFrameClass frameClass = FindFrameClass("sqleditor");
    ASSERT_TRUE(frameClass);
    std::unique_ptr<TCommonFrame> page(frameClass(nullptr));
    EXPECT_NE(dynamic_cast<TSQLEditFrame*>(page.get()), nullptr);
    EXPECT_TRUE(frameClass.IsClassOf(page.get()));
    page.reset();
    if (!hadRegistry)
        DoneClassManager();
}

// The page's toolbar and the editor's status bar keep their drawn heights in their own font, and at a
// larger font (or more dots per inch) grow so that the Execute button and the labels show whole.
TEST_F(SQLEditFrameTest, BarsShowTheirTextsWholeAtLargerFonts)
{
    ShowActive();
    EXPECT_EQ(FPage->Toolbar->height(), 26);
    EXPECT_EQ(FPage->Editor->SpTBXStatusBar1->height(), 25);
    const QFont own = FPage->font();
    for (const TTryFont& F : TryFonts()) {
        SCOPED_TRACE(FontName(F));
        FPage->setFont(TriedFont(F, own));
        QApplication::processEvents();
        const struct {
            QWidget* Bar;
            QWidget* Part;
            const char* Name;
        } parts[] = {
            { FPage->Toolbar, FPage->Toolbar->widgetForAction(FPage->miExecute), "Execute" },
            { FPage->Toolbar, FPage->Toolbar->widgetForAction(FPage->miShowNull), "Show {null} values" },
            { FPage->Editor->SpTBXStatusBar1, FPage->Editor->liPos, "position" },
            { FPage->Editor->SpTBXStatusBar1, FPage->Editor->liMode, "mode" },
            { FPage->Statusbar, FPage->liCount, "count" },
        };
        for (const auto& p : parts) {
            SCOPED_TRACE(p.Name);
            ASSERT_TRUE(p.Part);
            // A line of the part's text, and a button's pixel either side.
            if (qobject_cast<QLabel*>(p.Part)) {
                EXPECT_GE(p.Part->height(), p.Part->sizeHint().height());
            } else {
                EXPECT_GE(p.Part->height(), p.Part->fontMetrics().height() + 2);
            }
            const QRect place(p.Part->mapTo(p.Bar, QPoint(0, 0)), p.Part->size());
            EXPECT_TRUE(p.Bar->rect().contains(place))
                << place.top() << " to " << place.bottom() << " in a bar " << p.Bar->height() << " high";
        }
        if (F.Points == 12 && !*F.Family) {
            QDir().mkpath(QS_SCREENSHOT_DIR);
            FPage->grab().save(QString(QS_SCREENSHOT_DIR) + "/SQLEditPage_144dpi.png");
        }
    }
    FPage->setFont(own);
    QApplication::processEvents();
    EXPECT_EQ(FPage->Toolbar->height(), 26);
    EXPECT_EQ(FPage->Editor->SpTBXStatusBar1->height(), 25);
}

// A statement pasted as one line of 2,000,000 Z's takes keys as any line does: what is typed stands where it
// was typed, and the styles are those of the text as it is now, the same as a new page given that text shows.
// A key costs what it changed: the editor lays a changed line out whole, so a long run of one style is cut
// into pieces short enough for the editor to keep their measures, and its cache has room for the line.
TEST_F(SQLEditFrameTest, KeysOnAPastedLongLineChangeWhatTheyTouch)
{
    ShowActive();
    QsciScintilla* ed = FPage->Editor->Editor;
    ed->setFocus();
    const QString head = QStringLiteral("insert into Artist(Name) values ('");
    const QString zs(2000000, QLatin1Char('Z'));
    QApplication::clipboard()->setText(head + zs + QStringLiteral("')"));
    QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
    // Where the paste ends; at the start of the line; inside the string, where a quote ends it early and
    // makes the rest a string of its own, and where removing that quote joins them again.
    QTest::keyClicks(ed, QStringLiteral(";x"));
    QTest::keyClick(ed, Qt::Key_Home);
    QTest::keyClicks(ed, QStringLiteral("-- "));
    QTest::keyClick(ed, Qt::Key_Return);
    QTest::keyClick(ed, Qt::Key_End);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(ed, Qt::Key_Left);
    QTest::keyClicks(ed, QStringLiteral("ab'c"));
    QApplication::processEvents();
    const QString quoted = QStringLiteral("-- \n") + head + zs + QStringLiteral("ab'c')");
    const QString typed = quoted + QStringLiteral(";x");
    ASSERT_EQ(FPage->Editor->SQL(), typed);
    EXPECT_EQ(FPage->Editor->liPos->text(), QStringLiteral("  %1: 2").arg(head.size() + zs.size() + 5));

    auto styles = [](QsciScintilla* Editor) {
        Editor->SendScintilla(QsciScintilla::SCI_COLOURISE, 0UL, -1L);
        const long length = Editor->SendScintilla(QsciScintilla::SCI_GETLENGTH);
        QByteArray all(length, 0);
        for (qsizetype pos = 0; pos < length; ++pos)
            all[pos] = char(Editor->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, ulong(pos)));
        return all;
    };
    auto check = [&](const QString& Text, int LastStyle) {
        TSQLEditorFrame fresh;
        fresh.SetProperties(Connection());
        fresh.SetSQL(Text);
        const QByteArray shown = styles(ed);
        ASSERT_EQ(shown, styles(fresh.Editor));
        // The comment stays on its line; the string of Z's ends at a typed quote, and a quote after it opens
        // a string that runs to the end of the text.
        const int second = int(Text.indexOf(QLatin1Char('\n'))) + 1;
        const int quote = int(Text.indexOf(QStringLiteral("'c'")));
        EXPECT_EQ(shown[0] % kStyleTwins, ssComment);
        EXPECT_EQ(shown[second] % kStyleTwins, ssReservedWord);
        for (int at : { second + int(head.size()), second + int(head.size() + zs.size()) / 2 })
            EXPECT_EQ(shown[at] % kStyleTwins, ssString) << at;
        if (quote >= 0) {
            EXPECT_EQ(shown[quote + 1] % kStyleTwins, ssIdentifier);
        }
        EXPECT_EQ(shown[shown.size() - 1] % kStyleTwins, LastStyle);
        int run = 1, longest = 1;
        for (int i = 1; i < shown.size(); ++i) {
            run = shown[i] == shown[i - 1] ? run + 1 : 1;
            longest = std::max(longest, run);
        }
        EXPECT_LE(longest, kPieceBytes);
        EXPECT_GE(ed->SendScintilla(QsciScintilla::SCI_GETPOSITIONCACHE), Text.size() / 2);
    };
    check(typed, ssString);

    // The quote taken back: one string again up to the closing quote.
    QTest::keyClick(ed, Qt::Key_Left);
    QTest::keyClick(ed, Qt::Key_Backspace);
    QApplication::processEvents();
    const QString joined = QStringLiteral("-- \n") + head + zs + QStringLiteral("abc');x");
    ASSERT_EQ(FPage->Editor->SQL(), joined);
    check(joined, ssIdentifier);
}

// The statement pasted as one line of Z's, Enter and "sel" typed below it, Up and End: the view shows the far
// end of the long line. A click beside "sel" puts the caret at its end, at any length of the long line, and
// the page keeps its text.
TEST_F(SQLEditFrameTest, ClickBesideAShortLineWhileTheViewShowsTheFarEndOfALongOne)
{
    ShowActive();
    QsciScintilla* ed = FPage->Editor->Editor;
    for (const int length : { 900000, 2000000, 20000000 }) {
        SCOPED_TRACE(length);
        FPage->Editor->SetSQL(QString());
        ed->setFocus();
        const QString zs(length, QLatin1Char('Z'));
        QApplication::clipboard()->setText(zs);
        QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(ed, Qt::Key_Return);
        QTest::keyClicks(ed, QStringLiteral("sel"));
        QTest::keyClick(ed, Qt::Key_Up);
        QTest::keyClick(ed, Qt::Key_End);
        QApplication::processEvents();
        ASSERT_EQ(FPage->Editor->liPos->text(), QStringLiteral("  %1: 1").arg(length + 1));
        const int height = int(ed->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0UL));
        const QPoint beside(ed->viewport()->width() / 2, height + height / 2);
        QTest::mouseMove(ed->viewport(), beside);
        QTest::mouseClick(ed->viewport(), Qt::LeftButton, {}, beside);
        QApplication::processEvents();
        EXPECT_EQ(FPage->Editor->liPos->text(), QStringLiteral("  4: 2"));
        EXPECT_EQ(FPage->Editor->SQL(), zs + QStringLiteral("\nsel"));
        // The caret is in view, left of the pointer.
        const long caretX = ed->SendScintilla(
            QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, ed->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS));
        EXPECT_GT(caretX, 0);
        EXPECT_LT(caretX, beside.x());
    }
}

TEST_F(SQLEditFrameTest, Screenshot)
{
    FPage->Editor->SetSQL("select id, name, price\n  from items\n order by id");
    FPage->miExecute->trigger();
    FPage->Editor->SetSQL("select *\n  from items\n where price is null or price > 1\n order by name");
    FPage->miShowNull->trigger();
    FPage->miExecute->trigger();
    FPage->show();
    QApplication::processEvents();
    QDir().mkpath(QS_SCREENSHOT_DIR);
    EXPECT_TRUE(FPage->grab().save(QString(QS_SCREENSHOT_DIR) + "/SQLEditPage.png"));
}

} // namespace
