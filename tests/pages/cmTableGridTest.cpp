// The metadata pages: columns of tables and views, indexes, foreign keys; grid headers, cell texts,
// check boxes, focus, and the fixed row-number column.
#include "pages/cmTableGrid.h"
#include "Common/ui/vtSpTBX.h"
#include "ObjectPageFixture.h"
#include "pages/frSQLEditor.h"
#include "pages/frTableColumns.h"
#include "pages/frTableForeignKeys.h"
#include "pages/frTableIndexes.h"
#include "pages/frTableTriggers.h"
#include "pages/frViewColumns.h"
#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <Qsci/qsciscintilla.h>

using namespace ObjectPageFixture;

namespace {

// Headers are read in model order, that is by logical index, regardless of how the sections were
// dragged.
QStringList Headers(TDataGrid* grid)
{
    QStringList result;
    for (int i = 0; i < grid->model()->columnCount(); ++i)
        result << grid->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    return result;
}

// Every cell as the grid shows it, row by row.
QList<QStringList> Cells(TDataGrid* grid)
{
    QList<QStringList> rows;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            row << grid->model()->index(r, c).data().toString();
        rows << row;
    }
    return rows;
}

// A connection that lists the triggers it was given.
class TListedTriggers : public TSQLiteDBConnectProperties {
public:
    // The table name is ignored. Every given trigger is copied by value, in order, into a fresh
    // list, so Triggers stays intact across refreshes.
    std::unique_ptr<TDBTriggerList> GetTriggers(const QString&) override
    {
        auto list = std::make_unique<TDBTriggerList>();
        for (const TDBTrigger* t : Triggers) {
            TDBTrigger* copy = list->Add();
            *copy = *t;
        }
        return list;
    }
    TDBTriggerList Triggers;
};

class MetadataPages : public TObjectPageTest {
protected:
    // The module is created only on first use, so one test can open several pages on the same
    // module. The result is compared with nullptr in every test before use.
    template <class T> T* Open(const QString& name, const QString& caption, bool view = false)
    {
        if (!Module)
            CreateModule();
        return Page<T>(OpenObject(name, view), caption);
    }
};

TEST_F(MetadataPages, TableColumns)
{
    auto* page = Open<TTableColumnsFrame>(QStringLiteral("type"), QStringLiteral("Columns"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Headers(page->View),
        (QStringList { "NN", "Name", "Type", "Primary", "Not null", "Default", "Comment" }));
    // Column 0 numbers the rows from 1. Primary and Not null show as "1" or "0". Default keeps the
    // stored expression with its quotes, as in 'none'.
    EXPECT_EQ(Cells(page->View),
        (QList<QStringList> { { "1", "id", "INTEGER", "1", "0", "", "primary key" },
            { "2", "name", "TEXT", "0", "1", "'none'", "" },
            { "3", "note", "varchar(20)", "0", "0", "", "" } }));
    EXPECT_EQ(page->View->FocusedRow(), 0);
    // Primary and Not null, columns 3 and 4, are typed as boolean columns.
    for (int c = 3; c <= 4; ++c)
        EXPECT_EQ(page->View->Column(c)->ColumnType(), ctBoolean);
    SaveScreenshot(page, QStringLiteral("metadata-table-columns"));
}

TEST_F(MetadataPages, ViewColumns)
{
    auto* page = Open<TViewColumnsFrame>(QStringLiteral("big view"), QStringLiteral("Columns"), true);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Headers(page->View), (QStringList { "NN", "Name", "Origin", "Type" }));
    ASSERT_EQ(page->View->RowCount(), 2);
    EXPECT_EQ(page->View->CellText(0, 1), QStringLiteral("a"));
    EXPECT_EQ(page->View->CellText(1, 1), QStringLiteral("bee"));
    // The Origin of the view's first column is empty.
    EXPECT_EQ(page->View->CellText(0, 2), QString());
    EXPECT_EQ(page->View->FocusedRow(), 0);
}

TEST_F(MetadataPages, IndexesJoinTheirColumnsInIndexOrder)
{
    struct TCase {
        const char* Table;
        QList<QStringList> Rows;
    };
    // The Columns cell joins index columns with a bare comma in index order: "b,a", not the
    // table's a, b.
    const TCase cases[] = {
        { "my table", { { "1", "my index", "b,a", "0" } } },
        { "we\"ird", { { "1", "weird_v", "v", "1" } } },
        { "empty", {} },
    };
    CreateModule();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Table);
        auto* page = Open<TTableIndexesFrame>(QString::fromUtf8(c.Table), QStringLiteral("Indexes"));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Headers(page->View), (QStringList { "NN", "Name", "Columns", "Unique" }));
        // Automatic indexes of primary keys and UNIQUE constraints may come first; ours are the last.
        QList<QStringList> rows = Cells(page->View);
        QList<QStringList> named;
        // Automatic indexes shift the row numbers, so they are dropped and both sides are compared
        // without column 0.
        for (QStringList row : rows)
            if (!row[1].startsWith(QLatin1String("sqlite_autoindex")))
                named << row.mid(1);
        QList<QStringList> expected;
        for (const QStringList& row : c.Rows)
            expected << row.mid(1);
        EXPECT_EQ(named, expected);
        // The index page alone focuses no row.
        EXPECT_EQ(page->View->FocusedRow(), -1);
        EXPECT_EQ(page->View->Column(3)->ColumnType(), ctBoolean);
    }
}

TEST_F(MetadataPages, ForeignKeys)
{
    struct TCase {
        const char* Table;
        QList<QStringList> Rows;
        int Focused;
    };
    // Only a grid with rows focuses one: we"ird focuses row 0, and "type", with no foreign keys,
    // focuses -1.
    const TCase cases[] = {
        { "we\"ird", { { "1", "parent", "type", "id", "NO ACTION", "CASCADE" } }, 0 },
        { "type", {}, -1 },
    };
    CreateModule();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Table);
        auto* page = Open<TTableForeignKeysFrame>(QString::fromUtf8(c.Table), QStringLiteral("Foreign keys"));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Headers(page->View),
            (QStringList {
                "NN", "Columns", "Foreign table", "Foreign columns", "Update rule", "Delete rule" }));
        EXPECT_EQ(Cells(page->View), c.Rows);
        EXPECT_EQ(page->View->FocusedRow(), c.Focused);
    }
}

TEST_F(MetadataPages, RefreshReplacesTheList)
{
    auto* page = Open<TTableColumnsFrame>(QStringLiteral("empty"), QStringLiteral("Columns"));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->View->RowCount(), 1);
    // The column is added through the file directly, outside the page's connection. DoRefresh must
    // read it again: "y", not null shown as "1", default 'q' with its quotes.
    ExecOnFile(DatabasePath, "ALTER TABLE empty ADD COLUMN y text NOT NULL DEFAULT 'q'");
    page->DoRefresh();
    ASSERT_EQ(page->View->RowCount(), 2);
    EXPECT_EQ(page->View->CellText(1, 1), QStringLiteral("y"));
    EXPECT_EQ(page->View->CellText(1, 4), QStringLiteral("1"));
    EXPECT_EQ(page->View->CellText(1, 5), QStringLiteral("'q'"));
}

TEST_F(MetadataPages, FailingLoadLeavesAnEmptyGrid)
{
    CreateModule();
    TActionFrame* object = OpenObject(QStringLiteral("my table"));
    std::vector<TCommonTableGridFrame*> pages = { Page<TTableColumnsFrame>(object, QStringLiteral("Columns")),
        Page<TTableIndexesFrame>(object, QStringLiteral("Indexes")),
        Page<TTableForeignKeysFrame>(object, QStringLiteral("Foreign keys")) };
    // The object page's connection is replaced with a failing one after the first load. Each
    // page's refresh then throws.
    object->SetProperties(std::make_shared<TFailingConnect>());
    for (TCommonTableGridFrame* page : pages) {
        ASSERT_NE(page, nullptr);
        EXPECT_THROW(page->DoRefresh(), Exception);
        // The grid is emptied instead of keeping the old rows. Reading a cell of a missing row
        // gives an empty string.
        EXPECT_EQ(page->View->RowCount(), 0);
        EXPECT_EQ(page->View->CellText(0, 1), QString());
    }
    // Each page also drops the list it held, so the accessors return null after the failed load.
    EXPECT_EQ(static_cast<TTableColumnsFrame*>(pages[0])->Columns(), nullptr);
    EXPECT_EQ(static_cast<TTableIndexesFrame*>(pages[1])->Indexes(), nullptr);
    EXPECT_EQ(static_cast<TTableForeignKeysFrame*>(pages[2])->Keys(), nullptr);
}

TEST_F(MetadataPages, NumberColumnStaysFirstAndFixed)
{
    auto* page = Open<TTableColumnsFrame>(QStringLiteral("type"), QStringLiteral("Columns"));
    ASSERT_NE(page, nullptr);
    QHeaderView* header = page->View->horizontalHeader();
    // Only the row-number section is fixed in size. Its cells get the 0xE0ECFE background, while
    // other cells carry no background role.
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(header->sectionResizeMode(1), QHeaderView::Interactive);
    EXPECT_EQ(page->View->Column(0)->Alignment, Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(
        page->View->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0xE0, 0xEC, 0xFE));
    EXPECT_FALSE(page->View->model()->index(0, 1).data(Qt::BackgroundRole).isValid());
    // Dragging "NN" away, or another column in front of it, is taken back; other columns move freely.
    header->moveSection(0, 3);
    EXPECT_EQ(header->visualIndex(0), 0);
    header->moveSection(4, 0);
    EXPECT_EQ(header->visualIndex(0), 0);
    EXPECT_EQ(header->visualIndex(4), 4);
    // A move that leaves NN alone is kept: logical column 2 now sits at visual position 1.
    header->moveSection(2, 1);
    EXPECT_EQ(header->logicalIndex(1), 2);
}

// Every column is at least its caption + 20 pixels wide after the page's fit, the row numbers too, and
// each caption sits as its column's content does: numbers right, check boxes centred, texts left.
TEST_F(MetadataPages, HeadersFitTheirCaptionsAndAlignAsTheirColumns)
{
    auto* page = Open<TTableColumnsFrame>(QStringLiteral("type"), QStringLiteral("Columns"));
    ASSERT_NE(page, nullptr);
    SaveScreenshot(page, QStringLiteral("metadata-headers"));
    QHeaderView* header = page->View->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        EXPECT_GE(header->sectionSize(c), CaptionFitWidth(header, c)) << Headers(page->View)[c].toStdString();
    EXPECT_GE(
        header->sectionSize(0), QFontMetrics(header->font()).horizontalAdvance(QStringLiteral("NN")) + 20);

    // The grab is scanned per header section for dark pixels (lightness below 100), two pixels in
    // from each edge to skip borders. The bounding box of that ink gives the caption's left and
    // right gaps.
    const QImage shot = page->View->grab().toImage();
    struct TCase {
        int Column;
        Qt::Alignment Align;
    } cases[]
        = { { 0, Qt::AlignRight }, { 1, Qt::AlignLeft }, { 3, Qt::AlignHCenter }, { 4, Qt::AlignHCenter } };
    for (const TCase& c : cases) {
        SCOPED_TRACE(Headers(page->View)[c.Column].toStdString());
        EXPECT_EQ(page->View->model()->headerData(c.Column, Qt::Horizontal, Qt::TextAlignmentRole).toInt()
                & Qt::AlignHorizontal_Mask,
            int(c.Align));
        // A section's rectangle in the view's coordinates is the header's position plus the
        // section's offset within the header viewport.
        const QRect section(header->x() + header->sectionViewportPosition(c.Column), header->y(),
            header->sectionSize(c.Column), header->height());
        QRect ink;
        for (int y = section.top() + 2; y < section.bottom() - 1; ++y)
            for (int x = section.left() + 2; x < section.right() - 1; ++x)
                if (QColor(shot.pixel(x, y)).lightness() < 100)
                    ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty());
        const int left = ink.left() - section.left(), right = section.right() - ink.right();
        // Right-aligned means a smaller right gap, left-aligned a smaller left gap. Centred allows
        // up to 4 pixels of difference.
        if (c.Align == Qt::AlignRight)
            EXPECT_LT(right, left);
        else if (c.Align == Qt::AlignLeft)
            EXPECT_LT(left, right);
        else
            EXPECT_LE(std::abs(left - right), 4);
    }
}

TEST_F(MetadataPages, TriggersShowTheFocusedTriggersSQL)
{
    auto* page = Open<TTableTriggersFrame>(QStringLiteral("my table"), QStringLiteral("Triggers"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Headers(page->View), (QStringList { "NN", "Name", "Event", "Type", "For each row" }));
    const QList<QStringList> cells = Cells(page->View);
    ASSERT_EQ(cells.size(), 2);
    // The SQLite connection tells only name and SQL; event, timing and row flag stay unknown.
    QStringList names = { cells[0][1], cells[1][1] };
    // Row order comes from the connection, so the names are sorted before comparing.
    names.sort();
    EXPECT_EQ(names, (QStringList { "trg_ins", "trg_upd" }));
    for (const QStringList& row : cells)
        EXPECT_EQ(row.mid(2), (QStringList { "", "", "0" }));
    EXPECT_EQ(page->View->Column(4)->ColumnType(), ctBoolean);
    EXPECT_EQ(page->Editor->Properties(), page->Properties());

    const TDBTriggerList* triggers = page->Triggers();
    ASSERT_NE(triggers, nullptr);
    EXPECT_EQ(page->View->FocusedRow(), 0);
    EXPECT_EQ(page->Editor->SQL(), triggers->GetItem(0)->SQL);
    EXPECT_TRUE(page->Editor->SQL().startsWith(QLatin1String("CREATE TRIGGER")));
    // Focusing the other row replaces whatever was typed; the row already shown changes nothing.
    page->Editor->SetSQL(QStringLiteral("typed"));
    // Row 0 is already focused, so this call does not reload the editor and "typed" stays.
    page->ViewFocusChanged(0);
    EXPECT_EQ(page->Editor->SQL(), QStringLiteral("typed"));
    // Focusing row 1 replaces the typed text with that trigger's SQL.
    page->View->SetFocusedRow(1);
    EXPECT_EQ(page->Editor->SQL(), triggers->GetItem(1)->SQL);
    SaveScreenshot(page, QStringLiteral("metadata-triggers"));
}

TEST_F(MetadataPages, TriggerEventsAndTimingsAsText)
{
    auto* page = Open<TTableTriggersFrame>(QStringLiteral("type"), QStringLiteral("Triggers"));
    ASSERT_NE(page, nullptr);
    // A table without triggers: a header, no rows, an empty editor.
    EXPECT_EQ(page->View->RowCount(), 0);
    EXPECT_EQ(page->Editor->SQL(), QString());

    // The texts of every event and timing, the unknown ones empty, through a list of our own.
    struct TCase {
        TDBTriggerEvent Event;
        TDBTriggerType Type;
        bool EachRow;
        const char* EventText;
        const char* TypeText;
    };
    const TCase cases[] = {
        { teInsert, ttBefore, true, "Insert", "Before" },
        { teUpdate, ttAfter, false, "Update", "After" },
        { teDelete, ttInsteadOf, true, "Delete", "Instead Of" },
        { teUnknown, ttUnknown, false, "", "" },
    };
    // Each SQL is set to its event text, so an editor showing "Insert" proves row 0 is focused
    // after the refresh.
    auto connect = std::make_shared<TListedTriggers>();
    for (const TCase& c : cases) {
        TDBTrigger* trigger = connect->Triggers.Add();
        trigger->Name = QStringLiteral("t");
        trigger->Event = c.Event;
        trigger->TriggerType = c.Type;
        trigger->EachRow = c.EachRow;
        trigger->SQL = QString::fromLatin1(c.EventText);
    }
    // The current tab is the object page just opened. Its connection is swapped for the fake list
    // before DoRefresh loads it.
    static_cast<TActionFrame*>(Tabs->currentWidget())->SetProperties(connect);
    page->DoRefresh();
    ASSERT_EQ(page->View->RowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(page->View->CellText(row, 2), QString::fromLatin1(cases[row].EventText));
        EXPECT_EQ(page->View->CellText(row, 3), QString::fromLatin1(cases[row].TypeText));
        EXPECT_EQ(
            page->View->CellText(row, 4), cases[row].EachRow ? QStringLiteral("1") : QStringLiteral("0"));
        // The grid has five columns, 0 to 4, so column 5 lies past the last and reads as an empty
        // string.
        EXPECT_EQ(page->View->CellText(row, 5), QString());
    }
    EXPECT_EQ(page->Editor->SQL(), QStringLiteral("Insert"));
}

// The SQL of a trigger shows from its start, also when the editor was scrolled to the end of a long one.
TEST_F(MetadataPages, FocusedTriggersSQLShowsFromItsStart)
{
    auto* page = Open<TTableTriggersFrame>(QStringLiteral("type"), QStringLiteral("Triggers"));
    ASSERT_NE(page, nullptr);
    auto connect = std::make_shared<TListedTriggers>();
    // The 400 x's make the first statement wider than the editor, so End scrolls it sideways. The
    // second trigger is short.
    for (const QString& sql :
        { "CREATE TRIGGER t AFTER INSERT ON type BEGIN SELECT '" + QString(400, QChar('x')) + "'; END",
            QStringLiteral("CREATE TRIGGER u AFTER DELETE ON type BEGIN SELECT 1; END") })
        connect->Triggers.Add()->SQL = sql;
    static_cast<TActionFrame*>(Tabs->currentWidget())->SetProperties(connect);
    page->DoRefresh();
    // The window must be shown and active for the End key and the mouse click to reach the
    // widgets.
    Tabs->show();
    QApplication::setActiveWindow(Tabs.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Tabs.get()));
    QsciScintilla* editor = page->Editor->Editor;
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End);
    // This precondition proves the editor really scrolled. The click on row 1 must then reset the
    // horizontal offset to 0 along with loading that trigger's SQL.
    ASSERT_GT(editor->SendScintilla(QsciScintilla::SCI_GETXOFFSET), 0);
    QTest::mouseClick(page->View->viewport(), Qt::LeftButton, {},
        page->View->visualRect(page->View->model()->index(1, 1)).center());
    EXPECT_EQ(page->Editor->SQL(), connect->Triggers.GetItem(1)->SQL);
    EXPECT_EQ(editor->SendScintilla(QsciScintilla::SCI_GETXOFFSET), 0);
}

} // namespace
