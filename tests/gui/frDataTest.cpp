/*
 * Checks the data grid page against a real SQLite file. The fixture creates an items table and an
 * empty table, connects once, and each test loads a query's result into the frame through Open,
 * then reads cells, header texts, display roles and the clipboard. A scripted prompt records every
 * question and error the frame raises and answers with its DefaultResult. Grid column 0 is the
 * row-number column "NN", so query columns start at grid column 1, while Data() cell types are
 * indexed by query column.
 */
#include "frData.h"
#include "../platform/SQLiteTestFiles.h"
#include "SQLiteConnectProp.h"
#include "SpTBXDialogs.h"
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Builds a recursive query giving x from 1 to count, e.g. Series(3) gives 1, 2, 3. The outer
// "where count > 0" is needed because the anchor "select 1" would otherwise give one row even for
// count 0.
QString Series(int count, const QString& select = QStringLiteral("x"))
{
    return QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < %1) "
                          "select %2 from c where %1 > 0")
        .arg(count)
        .arg(select);
}

// Member order matters: the folder is built before, and destroyed after, the connection using its
// file, and the prompt scope is initialised from FPrompt, which must already exist.
class DataFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FProps.SetServer(FFolder.CreateDatabase(QStringLiteral("grid.db"), R"(
create table items(id integer primary key, name text, price real, pic blob, note text);
insert into items values(1, 'pen', 2.5, x'00ff10', null);
insert into items values(2, '', 0.1, null, 'x');
create table empty_t(a integer, b text);
)"));
        FProps.Connect(QString());
        ASSERT_TRUE(FProps.Connected());
        FFrame.resize(600, 300);
    }
    // The data set is freed when ds goes out of scope on return, so the frame must have copied
    // every row during Open, since the tests read cells afterwards.
    void Open(const QString& sql, int offset = 0)
    {
        auto ds = FProps.OpenSQL(sql);
        FFrame.Open(ds.get(), offset);
    }
    // Selects the cell and runs the copy command. If the copy is refused, the clipboard keeps
    // whatever text it held before.
    QString Copy(int row, int column)
    {
        FFrame.View->setCurrentIndex(FFrame.View->model()->index(row, column));
        FFrame.miCopyFieldClick();
        return QApplication::clipboard()->text();
    }

    TSQLiteTestFolder FFolder;
    TSQLiteDBConnectProperties FProps;
    TDataFrame FFrame;
    std::shared_ptr<TScriptedPrompt> FPrompt = std::make_shared<TScriptedPrompt>();
    TPromptScope FPromptScope { FPrompt };
};

// Up to 1000 rows load without asking. Beyond that one warning is asked: Cancel keeps the 1001
// rows read so far, and OK loads the rest. For example, 2500 rows with Cancel show 1001. Since x
// counts from 1, the last cell of column 1 equals the shown row count.
TEST_F(DataFrameTest, ThousandRecordQuestion)
{
    struct Case {
        int rows;
        bool answer;
        int shown;
        int asked;
    } cases[] = {
        { 0, true, 0, 0 },
        { 1000, false, 1000, 0 },
        { 1001, false, 1001, 1 },
        { 1001, true, 1001, 1 },
        { 2500, false, 1001, 1 },
        { 2500, true, 2500, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // Calls are cleared per case so each case counts only its own questions.
        FPrompt->ClearCalls();
        FPrompt->DefaultResult = c.answer ? mrOk : mrCancel;
        Open(Series(c.rows));
        EXPECT_EQ(FFrame.RowCount(), c.shown);
        EXPECT_EQ(FFrame.Data()->RecordCount(), c.shown);
        ASSERT_EQ(FPrompt->Calls().size(), c.asked);
        if (c.asked) {
            EXPECT_EQ(FPrompt->Calls()[0].Msg, "Too many records. Do you want to load them all?");
            EXPECT_EQ(FPrompt->Calls()[0].Buttons, mbOK | mbCancel);
            EXPECT_EQ(FPrompt->Calls()[0].DlgType, mtWarning);
        }
        if (c.shown) {
            EXPECT_EQ(FFrame.CellText(c.shown - 1, 1), QString::number(c.shown));
        }
    }
}

TEST_F(DataFrameTest, ColumnsRowNumbersAndTypedCells)
{
    // With offset 100 the number column shows offset plus row plus one: row 0 shows 101 and row 1
    // shows 102. Blobs display as "(BLOB)". Data()->CellType(0, 2) is price, a real, which shows
    // that Data() columns skip the number column.
    Open(QStringLiteral("select * from items order by id"), 100);
    auto* model = FFrame.View->model();
    ASSERT_EQ(FFrame.ColumnCount(), 6);
    const char* headers[] = { "NN", "id", "name", "price", "pic", "note" };
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
    EXPECT_EQ(FFrame.CellText(0, 0), "101");
    EXPECT_EQ(FFrame.CellText(1, 0), "102");
    EXPECT_EQ(FFrame.CellText(0, 1), "1");
    EXPECT_EQ(FFrame.CellText(0, 2), "pen");
    EXPECT_EQ(FFrame.CellText(0, 3), "2.5");
    EXPECT_EQ(FFrame.CellText(0, 4), "(BLOB)");
    EXPECT_EQ(FFrame.Data()->CellType(0, 0), TCellType::ctInteger);
    EXPECT_EQ(FFrame.Data()->CellType(0, 2), TCellType::ctReal);
    // The number column is painted with its own background and right-aligned.
    EXPECT_EQ(model->data(model->index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(224, 236, 254));
    EXPECT_TRUE(model->data(model->index(0, 0), Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    EXPECT_EQ(FFrame.View->currentIndex().row(), 0);
}

TEST_F(DataFrameTest, NullShownOnlyWithOption)
{
    Open(QStringLiteral("select * from items order by id"));
    auto* model = FFrame.View->model();
    // Row 0 note is NULL, row 1 name is empty text.
    struct Case {
        bool showNull;
        const char* nullText;
        bool grey;
    } cases[] = { { false, "", false }, { true, "{null}", true } };
    // Without the option NULL looks like empty text. With it NULL shows "{null}" in grey, while
    // the empty name in row 1 never gets a foreground colour, so only a real NULL is marked.
    for (const Case& c : cases) {
        FFrame.SetOptions(c.showNull ? TDataOptions(dotShowNull) : TDataOptions());
        EXPECT_EQ(FFrame.CellText(0, 5), c.nullText);
        EXPECT_EQ(FFrame.CellText(1, 2), "");
        EXPECT_EQ(model->data(model->index(0, 5), Qt::ForegroundRole).isValid(), c.grey);
        if (c.grey)
            EXPECT_EQ(
                model->data(model->index(0, 5), Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
        EXPECT_FALSE(model->data(model->index(1, 2), Qt::ForegroundRole).isValid());
    }
}

TEST_F(DataFrameTest, LongTextCutForDisplayOnly)
{
    // Display is cut to 255 characters but copying gives all 303.
    const QString text = QString(300, QChar('a')) + QStringLiteral("end");
    Open(QStringLiteral("select '%1' as t").arg(text));
    EXPECT_EQ(FFrame.CellText(0, 1), text.left(255));
    EXPECT_EQ(Copy(0, 1), text);
    // A pair of surrogates straddling the cut is not split.
    const QString emoji = QString(254, QChar('b')) + QString::fromUtf8("\xF0\x9F\x98\x80") + "tail";
    Open(QStringLiteral("select '%1'").arg(emoji));
    EXPECT_EQ(FFrame.CellText(0, 1), QString(254, QChar('b')));
}

TEST_F(DataFrameTest, CopyGivesWholeValues)
{
    // Copying a NULL gives "null" and the number column copies 1 rather than 101. A blob is
    // refused with an error prompt and the clipboard stays "before".
    Open(QStringLiteral("select * from items order by id"), 100);
    FFrame.SetOptions(dotShowNull);
    EXPECT_EQ(Copy(0, 5), "null");
    EXPECT_EQ(Copy(0, 0), "1"); // the record's number within the copy, without the offset
    EXPECT_EQ(Copy(1, 3), "0.1");
    QApplication::clipboard()->setText("before");
    EXPECT_EQ(Copy(0, 4), "before");
    ASSERT_EQ(FPrompt->Calls().size(), 1);
    EXPECT_EQ(FPrompt->Calls()[0].Msg, "Can not put blob data to clipboard");
    EXPECT_EQ(FPrompt->Calls()[0].DlgType, mtError);
    EXPECT_EQ(FFrame.miCopyField->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    EXPECT_EQ(FFrame.miCopyField->text(), "Copy");
}

TEST_F(DataFrameTest, EmptyResultsAndNoFields)
{
    Open(QStringLiteral("select * from empty_t"));
    EXPECT_EQ(FFrame.ColumnCount(), 3);
    EXPECT_EQ(FFrame.RowCount(), 0);
    Open(QStringLiteral("pragma user_version = 3"));
    EXPECT_EQ(FFrame.ColumnCount(), 1);
    EXPECT_EQ(FFrame.View->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "NN");
    EXPECT_EQ(FFrame.RowCount(), 0);
    FFrame.Open(nullptr);
    EXPECT_EQ(FFrame.ColumnCount(), 1);
    EXPECT_EQ(FFrame.RowCount(), 0);
}

// The grid is first filled, then a query that fails mid-fetch is opened. The frame throws and
// clears both columns and rows, including the earlier grid, while Data() keeps the 4 records read
// before the failure. Updates must be switched back on after the error.
TEST_F(DataFrameTest, ErrorWhileCopyingLeavesNoColumnsAndNoRows)
{
    Open(QStringLiteral("select * from items"));
    // abs() of the smallest integer overflows at the fifth row.
    auto ds = FProps.OpenSQL(
        Series(10, QStringLiteral("case when x = 5 then abs(-9223372036854775807 - 1) else x end")));
    EXPECT_THROW(FFrame.Open(ds.get()), Exception);
    EXPECT_EQ(FFrame.ColumnCount(), 0);
    EXPECT_EQ(FFrame.RowCount(), 0);
    EXPECT_EQ(FFrame.Data()->RecordCount(), 4);
    EXPECT_TRUE(FFrame.View->updatesEnabled());
}

TEST_F(DataFrameTest, ConnectedGreysTheGrid)
{
    Open(QStringLiteral("select * from items"));
    // Disconnected, the grid's base colour turns grey. Connecting again leaves the view enabled.
    FFrame.SetConnected(false);
    EXPECT_FALSE(FFrame.Connected());
    EXPECT_EQ(FFrame.View->palette().color(QPalette::Base), QColor(232, 232, 232));
    FFrame.SetConnected(true);
    EXPECT_TRUE(FFrame.Connected());
    EXPECT_TRUE(FFrame.View->isEnabled());
}

TEST_F(DataFrameTest, NumberColumnStaysWhenScrollingSideways)
{
    // Two 300-character columns force sideways scrolling. The number column is drawn by a single
    // overlay table that sits at the frame's edge, is as wide as column 0, follows vertical
    // scrolling, covers the viewport plus header and shares the grid's selection.
    Open(
        Series(50, QStringLiteral("x, printf('%.300c', 'a') as wide1, printf('%.300c', 'b') as wide2")), 100);
    FFrame.resize(300, 200);
    FFrame.show();
    QApplication::processEvents();
    auto* bar = FFrame.View->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    FFrame.View->verticalScrollBar()->setValue(10);
    QApplication::processEvents();
    const auto overlays = FFrame.View->findChildren<QTableView*>();
    ASSERT_EQ(overlays.size(), 1);
    QTableView* numbers = overlays[0];
    EXPECT_TRUE(numbers->isVisible());
    EXPECT_EQ(numbers->x(), FFrame.View->frameWidth());
    EXPECT_EQ(numbers->width(), FFrame.View->columnWidth(0));
    EXPECT_EQ(numbers->verticalScrollBar()->value(), 10);
    EXPECT_EQ(
        numbers->height(), FFrame.View->viewport()->height() + FFrame.View->horizontalHeader()->height());
    EXPECT_EQ(numbers->selectionModel(), FFrame.View->selectionModel());
    // A column dragged in front of the numbers goes back behind them.
    FFrame.View->horizontalHeader()->moveSection(2, 0);
    EXPECT_EQ(FFrame.View->horizontalHeader()->visualIndex(0), 0);
    QDir().mkpath(QS_SCREENSHOT_DIR);
    EXPECT_TRUE(FFrame.grab().save(QString(QS_SCREENSHOT_DIR) + "/DataFrameScrolled.png"));
}

TEST_F(DataFrameTest, Screenshot)
{
    // The screenshot shows the items table with NULLs marked.
    FFrame.SetOptions(dotShowNull);
    Open(QStringLiteral("select * from items order by id"));
    FFrame.show();
    QDir().mkpath(QS_SCREENSHOT_DIR);
    EXPECT_TRUE(FFrame.grab().save(QString(QS_SCREENSHOT_DIR) + "/DataFrame.png"));
}

} // namespace
