#include "pages/frData.h"
#include "Common/ui/SpTBXDialogs.h"
#include "Common/ui/vtSpTBX.h"
#include "Ink.h"
#include "SQLiteTestFiles.h"
#include "db/SQLiteConnectProp.h"
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

static void PrintTo(const QString& s, std::ostream* os)
{
    *os << s.toStdString();
}

namespace {

QString Series(int count, const QString& select = QStringLiteral("x"))
{
    return QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < %1) "
                          "select %2 from c where %1 > 0")
        .arg(count)
        .arg(select);
}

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
    void Open(const QString& sql, int offset = 0)
    {
        auto ds = FProps.OpenSQL(sql);
        FFrame.Open(ds.get(), offset);
    }
    void Show()
    {
        FFrame.show();
        QApplication::processEvents();
    }
    void ShowActive()
    {
        FFrame.show();
        FFrame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FFrame));
        FFrame.View->setFocus();
    }
    // The rectangle of a row's number, in the frame's coordinates.
    QRect NumberCell(int row)
    {
        QHeaderView* rows = FFrame.View->verticalHeader();
        const QPoint at = rows->viewport()->mapTo(&FFrame, QPoint(0, rows->sectionViewportPosition(row)));
        return QRect(at, QSize(rows->width() - 1, rows->sectionSize(row) - 1));
    }
    // The number painted in a row's cell, when it is painted whole: the ink of the cell has the width of
    // the number's text (an elided number is narrower, with an ellipsis), inside the cell.
    QRect DataCell(int row, int column)
    {
        const QRect r = FFrame.View->visualRect(FFrame.View->model()->index(row, column));
        return r.translated(FFrame.View->viewport()->mapTo(&FFrame, QPoint(0, 0)));
    }
    QString RowNumberShown(const QImage& shot, int row) { return CellShown(shot, NumberCell(row), row, 0); }
    QString CellShown(const QImage& shot, const QRect& cell, int row, int column)
    {
        const QRect ink = InkOf(shot, cell);
        const QString text = FFrame.CellText(row, column);
        const int advance = FFrame.View->fontMetrics().horizontalAdvance(text);
        if (ink.isEmpty() || std::abs(ink.width() - advance) > 3 || ink.right() >= cell.right())
            return QStringLiteral("width %1 of %2").arg(ink.width()).arg(advance);
        return text;
    }
    void SaveShot(const QString& name)
    {
        QDir().mkpath(QS_SCREENSHOT_DIR);
        EXPECT_TRUE(FFrame.grab().save(QString(QS_SCREENSHOT_DIR) + "/" + name + ".png"));
    }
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
    for (const Case& c : cases) {
        FFrame.SetOptions(c.showNull ? TDataOptions(dotShowNull) : TDataOptions());
        EXPECT_EQ(FFrame.CellText(0, 5), c.nullText);
        EXPECT_EQ(FFrame.CellText(1, 2), "");
        EXPECT_EQ(model->data(model->index(0, 5), Qt::ForegroundRole).isValid(), c.grey);
        if (c.grey) {
            EXPECT_EQ(
                model->data(model->index(0, 5), Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
        }
        EXPECT_FALSE(model->data(model->index(1, 2), Qt::ForegroundRole).isValid());
    }
}

TEST_F(DataFrameTest, LongTextCutForDisplayOnly)
{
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

// What the user sees of a result without fields: the caption "NN" over an empty grid, whole, at any font.
TEST_F(DataFrameTest, ResultWithoutFieldsShowsTheNumberCaption)
{
    Show();
    const QFont usual = FFrame.font();
    struct TCase {
        const char* Sql;
        int Points; // 0: the usual font
        bool Later; // the font changes after the result is shown
    };
    const TCase cases[] = {
        { "create temp table zz(a)", 0, false }, { "insert into items(name) values('x')", 0, false },
        { "update items set price = 1", 16, false }, { "pragma user_version = 3", 16, true },
        { "select * from empty_t", 16, false }, // fields, no rows: as before
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        QFont font = usual;
        if (c.Points)
            font.setPointSize(c.Points);
        FFrame.setFont(c.Later ? usual : font);
        Open(QStringLiteral("select * from items"));
        Open(QString::fromUtf8(c.Sql));
        FFrame.setFont(font);
        QApplication::processEvents();
        EXPECT_EQ(FFrame.RowCount(), 0);
        QHeaderView* caption = FFrame.NumberHeader();
        ASSERT_TRUE(caption->isVisible());
        const QRect nn = caption->geometry();
        EXPECT_GE(nn.height(), caption->sizeHint().height());
        const QRect ink = InkOf(FFrame.grab().toImage(), nn);
        EXPECT_NEAR(ink.width(), caption->fontMetrics().tightBoundingRect(QStringLiteral("NN")).width(), 3);
        EXPECT_TRUE(nn.adjusted(0, 1, 0, -1).contains(ink)) << "clear of the header's edges";
        if (QLatin1String(c.Sql).startsWith(QLatin1String("create")))
            SaveShot(QStringLiteral("DataFrameNoFields"));
    }
}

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
    FFrame.SetConnected(false);
    EXPECT_FALSE(FFrame.Connected());
    EXPECT_EQ(FFrame.View->palette().color(QPalette::Base), QColor(232, 232, 232));
    FFrame.SetConnected(true);
    EXPECT_TRUE(FFrame.Connected());
    EXPECT_TRUE(FFrame.View->isEnabled());
}

TEST_F(DataFrameTest, NumberColumnStaysWhenScrollingSideways)
{
    Open(
        Series(50, QStringLiteral("x, printf('%.300c', 'a') as wide1, printf('%.300c', 'b') as wide2")), 100);
    FFrame.resize(300, 200);
    Show();
    auto* bar = FFrame.View->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    FFrame.View->verticalScrollBar()->setValue(10);
    QApplication::processEvents();
    // The numbers and their caption stay at the left edge, the cells scroll beside them.
    QHeaderView* rows = FFrame.View->verticalHeader();
    EXPECT_EQ(FFrame.NumberHeader()->mapTo(&FFrame, QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(rows->mapTo(&FFrame, QPoint(0, 0)).x(), 0);
    EXPECT_EQ(FFrame.View->viewport()->mapTo(&FFrame, QPoint(0, 0)).x(), FFrame.NumberColumnWidth());
    EXPECT_EQ(rows->logicalIndexAt(1), 10);
    const QImage shot = FFrame.grab().toImage();
    const QRect cell = NumberCell(12);
    EXPECT_EQ(QColor(shot.pixel(cell.left() + 2, cell.center().y())), QColor(224, 236, 254));
    EXPECT_EQ(InkOf(shot, cell).width() > 0, true);
    EXPECT_EQ(RowNumberShown(shot, 12), QStringLiteral("113"));
    // A column dragged in front of the numbers goes back behind them.
    FFrame.View->horizontalHeader()->moveSection(2, 0);
    EXPECT_EQ(FFrame.View->horizontalHeader()->visualIndex(0), 0);
    SaveShot(QStringLiteral("DataFrameScrolled"));
}

// The old fault: dragging the caption of the numbers left the caption and every number blank.
TEST_F(DataFrameTest, DraggingTheNumberColumnEdgeResizesItLikeAnyColumn)
{
    SkinVirtualTrees(&FFrame);
    Open(Series(30), 0);
    Show();
    const int fitted = FFrame.NumberColumnWidth();
    QHeaderView* caption = FFrame.NumberHeader();
    const int minimum = caption->minimumSectionSize();
    struct Case {
        const char* what;
        int dx; // 0: to the left edge of the header
    } cases[] = {
        { "wider", 40 },
        { "narrower", -30 },
        { "as narrow as a column goes", 0 },
        { "back wider", 60 },
    };
    int width = fitted;
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint grip(
            caption->sectionViewportPosition(0) + caption->sectionSize(0) - 2, caption->height() / 2);
        if (c.dx == 0)
            c.dx = 1 - grip.x();
        QTest::mouseMove(caption->viewport(), grip);
        QTest::mousePress(caption->viewport(), Qt::LeftButton, {}, grip);
        QTest::mouseMove(caption->viewport(), grip + QPoint(c.dx / 2, 0));
        QTest::mouseMove(caption->viewport(), grip + QPoint(c.dx, 0));
        QTest::mouseRelease(caption->viewport(), Qt::LeftButton, {}, grip + QPoint(c.dx, 0));
        QApplication::processEvents();
        const int expected = std::max(minimum, width + c.dx);
        width = expected;
        EXPECT_EQ(FFrame.NumberColumnWidth(), expected);
        EXPECT_EQ(caption->width(), expected);
        EXPECT_EQ(FFrame.View->verticalHeader()->width(), expected);
        EXPECT_EQ(FFrame.View->viewport()->mapTo(&FFrame, QPoint(0, 0)).x(), expected);
        // Caption and numbers are still painted.
        const QImage shot = FFrame.grab().toImage();
        EXPECT_GT(InkOf(shot, caption->geometry()).width(), 0);
        EXPECT_GT(InkOf(shot, NumberCell(4)).width(), 0);
        EXPECT_EQ(QColor(shot.pixel(1, NumberCell(4).center().y())), QColor(224, 236, 254));
        if (expected >= fitted) {
            EXPECT_EQ(RowNumberShown(shot, 4), QStringLiteral("5"));
        }
    }
    SaveShot(QStringLiteral("DataFrameNumbersDragged"));
    // A double click on the edge fits the column again.
    const QPoint grip(caption->sectionSize(0) - 2, caption->height() / 2);
    QTest::mouseDClick(caption->viewport(), Qt::LeftButton, {}, grip);
    EXPECT_EQ(FFrame.NumberColumnWidth(), fitted);
}

// The numbers column fits the largest row number of the result, not only the rows in sight; the other
// columns fit their last rows too.
TEST_F(DataFrameTest, NumberColumnFitsTheLargestRowNumber)
{
    struct Case {
        int rows;
        int offset;
    } cases[] = { { 20000, 0 }, { 1000000, 0 }, { 100, 99900 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        Open(Series(c.rows), c.offset);
        ASSERT_EQ(FFrame.RowCount(), c.rows);
        Show();
        FFrame.View->scrollToBottom();
        QApplication::processEvents();
        const QImage shot = FFrame.grab().toImage();
        const QString last = QString::number(c.rows + c.offset);
        EXPECT_EQ(RowNumberShown(shot, c.rows - 1), last);
        // So do the values, which grow towards the end here as the numbers do.
        EXPECT_EQ(CellShown(shot, DataCell(c.rows - 1, 1), c.rows - 1, 1), QString::number(c.rows));
        // The caption needs its own 20 pixels more than a number of a few digits.
        EXPECT_GE(FFrame.NumberColumnWidth(), CaptionFitWidth(FFrame.NumberHeader(), 0));
    }
    SaveShot(QStringLiteral("DataFrameMillionRows"));
}

TEST_F(DataFrameTest, CaptionsAlignAsTheirColumnsAndFitsKeepThemWhole)
{
    SkinVirtualTrees(&FFrame);
    Open(QStringLiteral("select 1 as \"a rather long caption\", 'x' as b, 123456789012345 as n"));
    Show();
    auto* model = FFrame.View->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
        int(Qt::AlignRight));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
        int(Qt::AlignLeft));
    // Every column is at least its caption + 20 pixels after the fit; "NN" too.
    QHeaderView* header = FFrame.View->horizontalHeader();
    for (int c = 1; c < header->count(); ++c)
        EXPECT_GE(header->sectionSize(c), CaptionFitWidth(header, c)) << c;
    EXPECT_EQ(FFrame.NumberColumnWidth(), CaptionFitWidth(FFrame.NumberHeader(), 0));
    // "NN" is drawn at the right of its header, as the numbers below it.
    const QImage shot = FFrame.grab().toImage();
    const QRect nn = FFrame.NumberHeader()->geometry();
    const QRect ink = InkOf(shot, nn);
    ASSERT_GT(ink.width(), 0);
    EXPECT_GT(ink.left() - nn.left(), nn.right() - ink.right());
    const QRect numbers = InkOf(shot, NumberCell(0));
    EXPECT_LE(nn.right() - ink.right(), nn.right() - numbers.right() + 4);
    SaveShot(QStringLiteral("DataFrameCaptions"));
}

// A probe in the statement notes the cursor while each row is read, that is while the grid copies it.
TEST_F(DataFrameTest, BusyCursorWhileRowsAreCopied)
{
    struct TCursorPrompt : TScriptedPrompt {
        int MessageDlg(const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType,
            const QStringList& CustomButtons) override
        {
            Asked
                = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
            return TScriptedPrompt::MessageDlg(Msg, Buttons, DlgType, CustomButtons);
        }
        Qt::CursorShape Asked = Qt::BlankCursor;
    };
    auto prompt = std::make_shared<TCursorPrompt>();
    TPromptScope scope(prompt);
    static std::vector<Qt::CursorShape> seen;
    seen.clear();
    sqlite3_create_function(
        FProps.Connection().Handle(), "cursor_probe", 1, SQLITE_UTF8, nullptr,
        [](sqlite3_context* ctx, int, sqlite3_value** args) {
            const QCursor* c = QApplication::overrideCursor();
            seen.push_back(c ? c->shape() : Qt::ArrowCursor);
            sqlite3_result_value(ctx, args[0]);
        },
        nullptr, nullptr);
    Open(Series(1500, QStringLiteral("cursor_probe(x)")));
    ASSERT_EQ(FFrame.RowCount(), 1500);
    ASSERT_EQ(seen.size(), 1500u);
    // The first row is read when the statement opens, before the grid has it.
    for (std::size_t i = 1; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], Qt::WaitCursor) << i;
    // The question shows the normal cursor; afterwards the window has its own again.
    EXPECT_EQ(prompt->Asked, Qt::ArrowCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Also when the copy fails.
    auto failing = FProps.OpenSQL(
        Series(10, QStringLiteral("case when x = 5 then abs(-9223372036854775807 - 1) else x end")));
    EXPECT_THROW(FFrame.Open(failing.get()), Exception);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The question runs an event loop, in which the page holding the grid may be closed: the copy stops and
// nothing touches the grid that is gone.
TEST_F(DataFrameTest, GridClosedDuringTheQuestionStopsTheCopy)
{
    struct TClosingPrompt : TScriptedPrompt {
        int MessageDlg(const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType,
            const QStringList& CustomButtons) override
        {
            delete Frame;
            return TScriptedPrompt::MessageDlg(Msg, Buttons, DlgType, CustomButtons);
        }
        QPointer<TDataFrame> Frame;
    };
    auto prompt = std::make_shared<TClosingPrompt>();
    TPromptScope scope(prompt);
    prompt->Frame = new TDataFrame;
    prompt->Frame->show();
    auto ds = FProps.OpenSQL(Series(3000));
    prompt->Frame->Open(ds.get());
    EXPECT_TRUE(prompt->Frame.isNull());
    EXPECT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DataFrameTest, ClickOnANumberSelectsItsRowAndCopiesTheNumber)
{
    Open(QStringLiteral("select * from items order by id"), 100);
    Show();
    QHeaderView* rows = FFrame.View->verticalHeader();
    const QRect second = NumberCell(1).translated(-rows->mapTo(&FFrame, QPoint(0, 0)));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(FFrame.View->currentIndex().row(), 1);
    EXPECT_TRUE(FFrame.View->selectionModel()->isRowSelected(1, {}));
    EXPECT_FALSE(FFrame.View->selectionModel()->isRowSelected(0, {}));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    FFrame.View->setFocus();
    QTest::keyClick(FFrame.View, Qt::Key_Insert, Qt::ControlModifier);
    // The record's number within the copy, without the page's offset.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("2"));
}

// Ctrl+C is Copy as much as Ctrl+Ins is: both keys, sent to the focused grid, put the whole value on the
// clipboard, "null" for NULL whatever is shown, nothing for a blob but the error, and for a row number
// clicked on the row header the record's number within the copy, not the number shown.
TEST_F(DataFrameTest, CopyKeysCopyTheWholeValueOfTheFocusedCell)
{
    Open(QStringLiteral("select id, name, price, pic, note, printf('%.2009c', 'w') as long, 1e20 as big "
                        "from items order by id"),
        100);
    ShowActive();
    struct TCase {
        const char* Name;
        int Row, Column; // column 0: the number clicked on the row header
        bool ShowNull;
        QString Want; // "before" when the clipboard keeps what it had
        bool BlobError;
    };
    const TCase cases[] = {
        { "long text", 0, 6, false, QString(2009, QChar('w')), false },
        { "null", 0, 5, false, "null", false },
        { "null shown", 0, 5, true, "null", false },
        { "empty text", 1, 2, true, "", false },
        { "real", 0, 7, false, "1.0e+20", false },
        { "blob", 0, 4, false, "before", true },
        { "row number", 1, 0, false, "2", false },
    };
    const QKeyCombination keys[] = { Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_Insert };
    for (const TCase& c : cases) {
        for (const QKeyCombination key : keys) {
            SCOPED_TRACE(std::string(c.Name) + (key.key() == Qt::Key_C ? " Ctrl+C" : " Ctrl+Ins"));
            FFrame.SetOptions(c.ShowNull ? TDataOptions(dotShowNull) : TDataOptions());
            if (c.Column == 0) {
                QHeaderView* rows = FFrame.View->verticalHeader();
                const QRect cell = NumberCell(c.Row).translated(-rows->mapTo(&FFrame, QPoint(0, 0)));
                QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, cell.center());
            } else {
                FFrame.View->setCurrentIndex(FFrame.View->model()->index(c.Row, c.Column));
            }
            ASSERT_EQ(FFrame.View->currentIndex(), FFrame.View->model()->index(c.Row, c.Column));
            ASSERT_EQ(QApplication::focusWidget(), FFrame.View);
            QApplication::clipboard()->setText(QStringLiteral("before"));
            FPrompt->ClearCalls();
            QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
            EXPECT_EQ(QApplication::clipboard()->text(), c.Want);
            ASSERT_EQ(FPrompt->Calls().size(), c.BlobError ? 1 : 0);
            if (c.BlobError) {
                EXPECT_EQ(FPrompt->Calls()[0].Msg, "Can not put blob data to clipboard");
            }
        }
    }
}

// The focused cell and the selected row show a value of several lines on one line, as every other cell
// does: the ink of the cell stays where it is in the same value's unfocused cell. Copy gives it whole.
TEST_F(DataFrameTest, ValueOfSeveralLinesShowsItsFirstLineInTheFocusedCellToo)
{
    SkinVirtualTrees(&FFrame);
    const QString value = QStringLiteral("line1\nline2 long text");
    Open(QStringLiteral("select 'line1'||char(10)||'line2 long text' as t, 'x' as u union all "
                        "select 'line1'||char(10)||'line2 long text', 'x'"));
    Show();
    struct TCase {
        const char* Name;
        int Column; // clicked; the multi-line value is in column 1 either way
    };
    const TCase cases[] = { { "focused cell", 1 }, { "selected row, other cell focused", 2 } };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTest::mouseClick(FFrame.View->viewport(), Qt::LeftButton, {},
            FFrame.View->visualRect(FFrame.View->model()->index(0, c.Column)).center());
        ASSERT_EQ(FFrame.View->currentIndex(), FFrame.View->model()->index(0, c.Column));
        const QImage shot = FFrame.grab().toImage();
        const QRect focused = DataCell(0, 1), plain = DataCell(1, 1);
        const QRect ink = InkOf(shot, focused.adjusted(1, 1, -1, -1));
        const QRect plainInk = InkOf(shot, plain.adjusted(1, 1, -1, -1));
        ASSERT_FALSE(plainInk.isEmpty());
        EXPECT_LE(plainInk.height(), FFrame.View->fontMetrics().height()) << "one line";
        // The same text in the same place; edges may differ by the one pixel that smoothing over another
        // background turns dark or not.
        const QRect a = ink.translated(-focused.topLeft()), b = plainInk.translated(-plain.topLeft());
        EXPECT_LE((a.topLeft() - b.topLeft()).manhattanLength(), 2);
        EXPECT_LE((a.bottomRight() - b.bottomRight()).manhattanLength(), 2)
            << a.width() << "x" << a.height() << " against " << b.width() << "x" << b.height();
        if (c.Column == 1)
            SaveShot(QStringLiteral("DataFrameMultiLineFocused"));
    }
    EXPECT_EQ(Copy(0, 1), value);
}

TEST_F(DataFrameTest, Screenshot)
{
    FFrame.SetOptions(dotShowNull);
    Open(QStringLiteral("select * from items order by id"));
    FFrame.show();
    QApplication::processEvents();
    QDir().mkpath(QS_SCREENSHOT_DIR);
    EXPECT_TRUE(FFrame.grab().save(QString(QS_SCREENSHOT_DIR) + "/DataFrame.png"));
}

} // namespace
