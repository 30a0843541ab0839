// Tree skinning: which views are restyled, the check images, the fit rule, the sort arrow, and what
// the focused and selected cells look like.
#include "Common/ui/vtSpTBX.h"
#include "TreePaint.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QListView>
#include <QPainter>
#include <QProxyStyle>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A view counts as restyled when its delegate's object name is "TSkinItemDelegate". The check
// reads only that name, so any delegate carrying that object name would pass.
bool Skinned(QAbstractItemView* View)
{
    return View->itemDelegate()->objectName() == "TSkinItemDelegate";
}

// A delegate subclass that marks a view painting its own cells. The qobject_cast on it later
// proves that restyling left this delegate in place.
class TCustomDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
};

// Builds a model with Rows rows and Captions.size() columns, owned by Parent, with Captions as
// header labels. Each cell's text is "r<row>c<column>", so row 1, column 2 reads "r1c2". With an
// empty caption list the model has no columns.
QStandardItemModel* MakeModel(QObject* Parent, int Rows, const QStringList& Captions)
{
    auto* model = new QStandardItemModel(Rows, Captions.size(), Parent);
    model->setHorizontalHeaderLabels(Captions);
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Captions.size(); ++c)
            model->setItem(r, c, new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
    return model;
}

// A pixel counts as the skin's blue when its blue channel exceeds red by more than 15 and is above
// 200. For example, (180, 200, 230) passes, while white (255, 255, 255) fails the first test
// because blue does not exceed red.
bool IsSkinBlue(QRgb c)
{
    return qBlue(c) > qRed(c) + 15 && qBlue(c) > 200;
}

} // namespace

// The form holds views at several depths: table sits under a QFrame, inner is a child of another
// view, own has its own delegate, and styled has a header with its own QProxyStyle.
TEST(vtSpTBXTest, RestylesEveryViewBelowAControlButNotInsideAView)
{
    QWidget form;
    auto* tree = new QTreeView(&form);
    auto* frame = new QFrame(&form);
    auto* table = new QTableView(frame);
    auto* list = new QListView(&form);
    auto* inner = new QTreeView(tree); // a view inside a view is not visited
    auto* own = new QTreeView(&form);
    own->setItemDelegate(new TCustomDelegate(own));
    auto* styled = new QTreeView(&form);
    // The proxy style is parented to the view so it is deleted with it, because QWidget::setStyle
    // does not take ownership of the style.
    auto* headerStyle = new QProxyStyle;
    headerStyle->setParent(styled);
    styled->header()->setStyle(headerStyle);

    // One call on the form reaches the tree, the table inside the frame and styled. It does not
    // touch the list view or the view nested inside tree.
    SkinVirtualTrees(&form);
    EXPECT_TRUE(Skinned(tree));
    EXPECT_TRUE(Skinned(table));
    EXPECT_TRUE(Skinned(styled));
    EXPECT_FALSE(Skinned(list));
    EXPECT_FALSE(Skinned(inner));
    // A view that paints its own cells keeps its delegate; a header with its own drawing keeps it.
    EXPECT_TRUE(qobject_cast<TCustomDelegate*>(own->itemDelegate()));
    EXPECT_EQ(styled->header()->style(), headerStyle);
    // A restyled header ends up with a style other than the application's.
    EXPECT_NE(tree->header()->style(), QApplication::style());
    EXPECT_NE(table->horizontalHeader()->style(), QApplication::style());
    // Once a view has been skinned, the shared helper exists.
    EXPECT_TRUE(VTHelper());

    // Twice gives the same as once.
    QAbstractItemDelegate* delegate = tree->itemDelegate();
    QStyle* style = tree->header()->style();
    SkinVirtualTrees(&form);
    EXPECT_EQ(tree->itemDelegate(), delegate);
    EXPECT_EQ(tree->header()->style(), style);
    // A null root is accepted; the test only needs the call to return.
    SkinVirtualTrees(nullptr);
}

TEST(vtSpTBXTest, CheckImagesOnlyOnceAViewWithChecksIsRestyled)
{
    // The helper is freed first so that any check images left by earlier tests are gone. A view
    // without CheckSupportProperty must then leave the cache empty.
    FreeVTSpTBX();
    QTreeView plain;
    SkinVirtualTree(&plain);
    EXPECT_EQ(CheckImages(), nullptr);

    QTreeView checks;
    // This property marks the view as having check boxes, so skinning it builds the image list.
    checks.setProperty(CheckSupportProperty, true);
    SkinVirtualTree(&checks);
    const QList<QImage>* images = CheckImages();
    ASSERT_TRUE(images);
    ASSERT_EQ(images->size(), 21);
    const QSize size = images->at(0).size();
    // Each image is the style's indicator width plus 2 pixels wide.
    EXPECT_EQ(size.width(), QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth) + 2);
    // Counts the pixels whose alpha is non-zero.
    auto opaquePixels = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qAlpha(image.pixel(x, y)) > 0;
        return n;
    };
    // Image 0 is fully transparent, and each of images 1 to 20 has at least one visible pixel at
    // the same size.
    EXPECT_EQ(opaquePixels(images->at(0)), 0);
    for (int i = 1; i < 21; ++i) {
        EXPECT_EQ(images->at(i).size(), size) << i;
        EXPECT_GT(opaquePixels(images->at(i)), 0) << i;
    }
    EXPECT_NE(images->at(9), images->at(13)); // unchecked and checked differ
    EXPECT_NE(images->at(13), images->at(17)); // checked and mixed differ

    // Skinning again returns the same list pointer, which shows the images are not rebuilt.
    SkinVirtualTree(&checks);
    EXPECT_EQ(CheckImages(), images); // drawn once per run

    // Each row maps a check state and its hot, pressed and enabled flags to an index into the 21
    // images. Unchecked and plain gives 9, and hover moves it to 10. Checked and pressed gives 15,
    // or 16 when it is also hot and disabled. PartiallyChecked and plain gives 17.
    const struct {
        int State;
        bool Hot, Pressed, Enabled;
        int Index;
    } cases[] = {
        { Qt::Unchecked, false, false, true, 9 },
        { Qt::Unchecked, true, false, true, 10 },
        { Qt::Checked, false, true, true, 15 },
        { Qt::Checked, true, true, false, 16 },
        { Qt::PartiallyChecked, false, false, true, 17 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckImageIndex(c.State, c.Hot, c.Pressed, c.Enabled), c.Index);
}

TEST(vtSpTBXTest, AutomaticFitKeepsCaptionsVisible)
{
    QTableView table;
    const QString longCaption = "A rather long column caption";
    table.setModel(MakeModel(&table, 2, { longCaption, "Id" }));
    SkinVirtualTree(&table);
    // Section 1 is widened to 300 before the fit, so the fit has a column that is already wide.
    table.horizontalHeader()->resizeSection(1, 300);
    AutoFitColumns(&table);
    const QFontMetrics fm(table.horizontalHeader()->font());
    // After the fit, column 0 is at least the caption's advance in the header font plus 20 pixels.
    EXPECT_GE(table.columnWidth(0), fm.horizontalAdvance(longCaption) + 20);
    // A column whose contents are wider than its caption keeps its fitted width.
    table.model()->setData(table.model()->index(0, 1), QString("x").repeated(80));
    AutoFitColumns(&table);
    EXPECT_GE(table.columnWidth(1), fm.horizontalAdvance(QString("x").repeated(80)));

    // Directly: narrower sections grow to the caption + 20, wider ones stay.
    table.horizontalHeader()->resizeSection(0, 10);
    table.horizontalHeader()->resizeSection(1, 500);
    TVTHelper::TreeAfterAutoFitColumns(table.horizontalHeader());
    EXPECT_EQ(table.columnWidth(0), fm.horizontalAdvance(longCaption) + 20);
    EXPECT_EQ(table.columnWidth(1), 500);
    // A null header is accepted.
    TVTHelper::TreeAfterAutoFitColumns(nullptr);
}

// A fit while a parent holds the painting (as a grid does while it loads) must not leave the header
// unpainted once the parent lets go.
TEST(vtSpTBXTest, FitWhileAParentHoldsPaintingLeavesTheHeaderPainting)
{
    // The table sits in a layout under parent, so turning off updates on parent also turns them
    // off for the table and its header.
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    auto* table = new QTableView;
    layout->addWidget(table);
    table->setModel(MakeModel(table, 2, { "Caption", "Id" }));
    SkinVirtualTree(table);
    parent.resize(300, 120);
    parent.show();
    parent.setUpdatesEnabled(false);
    // The fit runs while updates are off. After updates are turned back on and events are
    // processed, the header must report updates enabled.
    AutoFitColumns(table);
    parent.setUpdatesEnabled(true);
    QApplication::processEvents();
    EXPECT_TRUE(table->horizontalHeader()->updatesEnabled());
    const QImage shot = table->horizontalHeader()->grab().toImage();
    // Counts pixels in section 0 with a grey value below 100, meaning dark caption text. More than
    // 10 such pixels means the caption was drawn.
    int ink = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < table->horizontalHeader()->sectionSize(0); ++x)
            ink += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(ink, 10);
}

// The caption sits where the model's alignment for the section says, given as flags or as a number.
TEST(vtSpTBXTest, CaptionsAlignAsTheirColumns)
{
    QTableView table;
    auto* model = MakeModel(&table, 1, { "NN", "Mid", "Name" });
    // Section 0 gets its alignment as a QVariant of flags, section 1 as a plain int, and section 2
    // has no alignment data, so it uses the default.
    model->setHeaderData(
        0, Qt::Horizontal, QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    model->setHeaderData(1, Qt::Horizontal, int(Qt::AlignHCenter), Qt::TextAlignmentRole);
    table.setModel(model);
    SkinVirtualTree(&table);
    for (int c = 0; c < 3; ++c)
        table.horizontalHeader()->resizeSection(c, 120);
    table.resize(400, 100);
    table.show();
    QApplication::processEvents();
    const QImage shot = table.horizontalHeader()->grab().toImage();
    struct Case {
        int section;
        int side; // -1 left, 0 centred, 1 right
    } cases[] = { { 0, 1 }, { 1, 0 }, { 2, -1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // x0 is the section's left edge. The scan covers x0+1 to x0+118, inside the 120-pixel
        // section.
        const int x0 = table.horizontalHeader()->sectionViewportPosition(c.section);
        int left = -1, right = -1;
        for (int x = x0 + 1; x < x0 + 119; ++x)
            for (int y = 2; y < shot.height() - 2; ++y)
                if (qGray(shot.pixel(x, y)) < 100) {
                    // left is the margin before the first dark column found. right is recomputed
                    // on every dark pixel, so it ends as the margin after the last dark column up
                    // to x0+119. With ink from x0+50 to x0+70, left is 50 and right is 49.
                    if (left < 0)
                        left = x - x0;
                    right = x0 + 119 - x;
                }
        ASSERT_GE(left, 0);
        // Centred text must have margins within 4 pixels of each other. Otherwise a right-aligned
        // caption must have the smaller right margin, and a left-aligned one the smaller left
        // margin.
        if (c.side == 0)
            EXPECT_LE(std::abs(left - right), 4);
        else
            EXPECT_EQ(c.side > 0, right < left);
    }
}

TEST(vtSpTBXTest, SortArrowPointsUpForAscending)
{
    const QRect r(10, 0, 100, 20); // right edge 110, middle 10
    // An ascending arrow lists its apex first, and a descending one lists its base first. Both
    // span x 99 to 105 and y 8 to 11, and the apex x of 102 is the midpoint of the base.
    const auto up = SortArrowPoints(r, true);
    EXPECT_EQ(up[0], QPoint(102, 8));
    EXPECT_EQ(up[1], QPoint(99, 11));
    EXPECT_EQ(up[2], QPoint(105, 11));
    const auto down = SortArrowPoints(r, false);
    EXPECT_EQ(down[0], QPoint(99, 8));
    EXPECT_EQ(down[1], QPoint(105, 8));
    EXPECT_EQ(down[2], QPoint(102, 11));
}

TEST(vtSpTBXTest, HeaderShowsTheSortArrowAndMultiLineCaptions)
{
    QTreeView tree;
    // The second caption holds a carriage return, and the header's minimum height of 44 leaves
    // room for both lines.
    auto* model = MakeModel(&tree, 3, { "Name", "Two\rlines" });
    tree.setModel(model);
    tree.resize(400, 200);
    tree.header()->setMinimumHeight(44);
    tree.header()->setSortIndicatorShown(true);
    tree.header()->setSortIndicator(0, Qt::AscendingOrder);
    SkinVirtualTree(&tree);
    tree.show();
    const QImage shot = tree.header()->grab().toImage();
    // Counts pixels in section 0 that exactly match SortArrowColor. The loops stop before bottom()
    // and right(), so the section's last row and column are skipped.
    int arrow = 0;
    const QRect first(0, 0, tree.header()->sectionSize(0), shot.height());
    for (int y = first.top(); y < first.bottom(); ++y)
        for (int x = first.left(); x < first.right(); ++x)
            arrow += QColor(shot.pixel(x, y)).rgb() == QColor::fromRgb(SortArrowColor).rgb();
    EXPECT_GE(arrow, 6);

    // The second caption stands on two separate rows of ink.
    const int x0 = tree.header()->sectionPosition(1), x1 = x0 + tree.header()->sectionSize(1);
    // inked holds one flag per header row, set when any dark pixel lies between x0+4 and x1-12 of
    // section 1. The margins keep out the section edges and the sort area.
    QList<bool> inked;
    for (int y = 0; y < shot.height(); ++y) {
        bool any = false;
        for (int x = x0 + 4; x < x1 - 12 && !any; ++x)
            any = qGray(shot.pixel(x, y)) < 100;
        inked << any;
    }
    // A band starts where an inked row follows a blank one, so two starts mean two separate lines
    // of text. Row 0 can never start a band.
    int bands = 0;
    for (int y = 1; y < inked.size(); ++y)
        bands += inked[y] && !inked[y - 1];
    EXPECT_EQ(bands, 2);
    // The screenshot is written under QS_SCREENSHOT_DIR, and the directory is created if needed.
    QDir().mkpath(QS_SCREENSHOT_DIR);
    tree.grab().save(QString(QS_SCREENSHOT_DIR) + "/vtSpTBX_header.png");
}

TEST(vtSpTBXTest, FullRowSelectionPaintsTheFocusedCellWithTheSkinAndTheRestPale)
{
    QTreeView tree;
    tree.setModel(MakeModel(&tree, 4, { "Name", "Type", "Size" }));
    tree.setSelectionBehavior(QAbstractItemView::SelectRows);
    tree.setRootIsDecorated(false);
    tree.resize(420, 160);
    tree.header()->resizeSection(0, 120);
    tree.header()->resizeSection(1, 120);
    auto* model = static_cast<QStandardItemModel*>(tree.model());
    model->item(1, 2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SkinVirtualTree(&tree);
    tree.show();
    // Row 1 is selected as a whole row, while the current cell is its column 1.
    tree.setCurrentIndex(model->index(1, 1));
    tree.selectionModel()->select(
        model->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QImage shot = tree.viewport()->grab().toImage();

    const QRect name = tree.visualRect(model->index(1, 0));
    const QRect type = tree.visualRect(model->index(1, 1));
    const QRect size = tree.visualRect(model->index(1, 2));
    const QRect other = tree.visualRect(model->index(2, 0));
    // The selected but unfocused Name cell shows the selection fill, the focused Type cell shows
    // the skin's blue near its right edge, and an unselected row stays white.
    EXPECT_EQ(shot.pixel(name.right() - 2, name.top() + 1), QColor::fromRgb(SelectionFill).rgb());
    EXPECT_TRUE(IsSkinBlue(shot.pixel(type.right() - 3, type.center().y())));
    EXPECT_EQ(shot.pixel(other.right() - 2, other.center().y()), QColor(Qt::white).rgb());

    // The right-aligned cell keeps its text at the right.
    int leftmostInk = size.right();
    for (int y = size.top(); y <= size.bottom(); ++y)
        for (int x = size.left(); x <= size.right(); ++x)
            if (qGray(shot.pixel(x, y)) < 100)
                leftmostInk = std::min(leftmostInk, x);
    EXPECT_GT(leftmostInk, size.center().x());
    QDir().mkpath(QS_SCREENSHOT_DIR);
    tree.grab().save(QString(QS_SCREENSHOT_DIR) + "/vtSpTBX_fullrow.png");
}

TEST(vtSpTBXTest, CellSelectionCoversTheTextOnly)
{
    QTableView table;
    table.setModel(MakeModel(&table, 3, { "Name", "Value" }));
    table.setSelectionBehavior(QAbstractItemView::SelectItems);
    table.resize(400, 160);
    table.setColumnWidth(0, 200);
    SkinVirtualTree(&table);
    table.show();
    // Only the current cell is set. Column 0 is 200 pixels wide, so the short text leaves most of
    // the cell empty.
    table.setCurrentIndex(table.model()->index(1, 0));
    const QImage shot = table.viewport()->grab().toImage();
    const QRect cell = table.visualRect(table.model()->index(1, 0));
    // The highlight is blue just inside the text's left side, but the pixel 4 pixels in from the
    // cell's right edge stays white.
    EXPECT_TRUE(IsSkinBlue(shot.pixel(cell.left() + 6, cell.top() + 2)));
    EXPECT_EQ(shot.pixel(cell.right() - 4, cell.center().y()), QColor(Qt::white).rgb());
    QDir().mkpath(QS_SCREENSHOT_DIR);
    table.grab().save(QString(QS_SCREENSHOT_DIR) + "/vtSpTBX_cell.png");
}

TEST(vtSpTBXTest, TreeIndentIsFilledInFullRowSelectionOnly)
{
    // The same check runs in both selection modes, and fullRow is true only for SelectRows.
    for (const auto mode : { QAbstractItemView::SelectItems, QAbstractItemView::SelectRows }) {
        const bool fullRow = mode == QAbstractItemView::SelectRows;
        SCOPED_TRACE(fullRow ? "full row" : "cell");
        QTreeView tree;
        auto* model = new QStandardItemModel(&tree);
        auto* parent = new QStandardItem(QStringLiteral("parent"));
        parent->appendRow(new QStandardItem(QStringLiteral("child")));
        model->appendRow(parent);
        tree.setModel(model);
        tree.setHeaderHidden(true);
        tree.setSelectionBehavior(mode);
        tree.resize(300, 120);
        SkinVirtualTree(&tree);
        tree.show();
        tree.expandAll();
        const QModelIndex child = model->index(0, 0, model->index(0, 0));
        tree.setCurrentIndex(child);
        // The indent left of the child is coloured only in full-row mode. The selection box
        // reaches within one pixel of the cell's right edge only in full-row mode; in cell mode it
        // ends with the text.
        const TNodePaint paint = PaintAround(&tree, child);
        EXPECT_EQ(paint.IndentColoured, fullRow);
        ASSERT_GE(paint.BoxLeft, paint.Cell.left());
        EXPECT_EQ(paint.BoxRight >= paint.Cell.right() - 1, fullRow) << "the box ends with the text in cells";
    }
}

TEST(vtSpTBXTest, ViewsStayPaintableAfterTheHelperIsFreed)
{
    QTreeView tree;
    // A view with check support and a checked item is painted once before the helper is freed and
    // once after.
    tree.setProperty(CheckSupportProperty, true);
    auto* model = MakeModel(&tree, 2, { "Name" });
    model->item(0, 0)->setCheckable(true);
    model->item(0, 0)->setCheckState(Qt::Checked);
    tree.setModel(model);
    tree.setSelectionBehavior(QAbstractItemView::SelectRows);
    SkinVirtualTree(&tree);
    tree.show();
    tree.setCurrentIndex(model->index(0, 0));
    EXPECT_FALSE(tree.viewport()->grab().isNull());
    // After freeing, both the helper and the image cache are null, yet grabbing the viewport still
    // gives an image.
    FreeVTSpTBX();
    EXPECT_EQ(VTHelper(), nullptr);
    EXPECT_EQ(CheckImages(), nullptr);
    EXPECT_FALSE(tree.viewport()->grab().isNull());
}

#include "vtSpTBXTest.moc"
