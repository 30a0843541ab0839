/*
 * Shows a dataset as a read-only grid. Open copies the source dataset into an in-memory
 * TMemDataSet (FData), and TDataFrameModel answers the views by calling the frame's CellText and
 * IsNullCell. Column 0 is a row-number column that is not in the data, so grid column c maps to
 * field c-1. A second QTableView, FNumbers, lies over the grid's left edge showing only column 0;
 * it shares the model and the selection, and its vertical scrolling is tied to the grid's, so the
 * numbers stay in place when the grid scrolls sideways. A context menu and Ctrl+Insert copy the
 * current cell's value to the clipboard.
 */
#include "frData.h"
#include "GuardedCall.h"
#include "SpTBXDialogs.h"
#include "xMemData.h"
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Text colour of null cells, used only while dotShowNull is set.
const QColor kNullText(128, 128, 128);
// Background of the row-number column.
const QColor kNumberBack(224, 236, 254);
// Grid background while SetConnected(false) is in effect.
const QColor kDisabledBack(232, 232, 232);
// A single long value should not push the other columns out of sight.
constexpr int kMaxFittedWidth = 400;

// Keeps a widget from painting until the scope ends, also when it ends by an exception.
class TUpdatesLock {
public:
    explicit TUpdatesLock(QWidget* w)
        : FWidget(w)
        // The widget's own setting: an "off" inherited from a locked parent must not be restored as its own.
        , FWasEnabled(!w->testAttribute(Qt::WA_ForceUpdatesDisabled))
    {
        FWidget->setUpdatesEnabled(false);
    }
    // Restores painting on any exit from Open, including an exception thrown while copying
    // records.
    ~TUpdatesLock() { FWidget->setUpdatesEnabled(FWasEnabled); }

private:
    QWidget* FWidget;
    bool FWasEnabled;
};

} // namespace

TDataFrameModel::TDataFrameModel(TDataFrame* frame)
    : QAbstractTableModel(frame)
    , FFrame(frame)
{
}

// Stays zero until FShowColumns is set and the dataset is active. Open keeps FShowColumns false
// during the copy, so the views never read a half-filled set.
int TDataFrameModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !FFrame->FShowColumns || !FFrame->FData || !FFrame->FData->Active())
        return 0;
    return FFrame->FData->RecordCount();
}

int TDataFrameModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !FFrame->FShowColumns)
        return 0;
    // One column more than the field count, for the row numbers. Without data only the number
    // column exists, and there are no columns while FShowColumns is false.
    return 1 + (FFrame->FData ? FFrame->FData->FieldCount() : 0);
}

QVariant TDataFrameModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !FFrame->FData)
        return {};
    const int row = index.row(), col = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return FFrame->CellText(row, col);
    case Qt::ForegroundRole:
        // CellText also replaces the text of such cells with "{null}". Column 0 is never null, so
        // it is never greyed.
        if ((FFrame->FOptions & dotShowNull) && FFrame->IsNullCell(row, col))
            return kNullText;
        return {};
    case Qt::BackgroundRole:
        return col == 0 ? QVariant(kNumberBack) : QVariant();
    case Qt::TextAlignmentRole:
        return col == 0 ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    default:
        return {};
    }
}

QVariant TDataFrameModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Sections past the last field get no header text.
    if (section == 0)
        return QStringLiteral("NN");
    if (FFrame->FData && section - 1 < FFrame->FData->FieldCount())
        return FFrame->FData->Fields()[section - 1].Name;
    return {};
}

Qt::ItemFlags TDataFrameModel::flags(const QModelIndex& index) const
{
    // Cells can be selected but carry no edit flag, matching the NoEditTriggers on both views.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// Options such as dotShowNull change every cell's text and colour, so the whole table is reported
// changed. On an empty model nothing is emitted.
void TDataFrameModel::Repaint()
{
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

TDataFrame::TDataFrame(QWidget* AOwner)
    : QWidget(AOwner)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    View = new QTableView(this);
    View->setFrameShape(QFrame::NoFrame);
    FModel = new TDataFrameModel(this);
    View->setModel(FModel);
    View->setSelectionBehavior(QAbstractItemView::SelectRows);
    View->setSelectionMode(QAbstractItemView::SingleSelection);
    View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    View->setShowGrid(true);
    View->setWordWrap(false);
    View->setTextElideMode(Qt::ElideRight);
    View->verticalHeader()->hide();
    // Row height is the font height plus 4 pixels. FNumbers copies this value so its rows line up
    // with the grid's.
    View->verticalHeader()->setDefaultSectionSize(View->fontMetrics().height() + 4);
    View->horizontalHeader()->setSectionsMovable(true);
    View->horizontalHeader()->setSectionsClickable(false);
    View->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    View->horizontalHeader()->setHighlightSections(false);
    layout->addWidget(View);
    // Must run after View has its model and row height, because the number view copies both.
    SetupNumberColumn();

    pmTable = new QMenu(this);
    miCopyField = new QAction(tr("Copy"), this);
    miCopyField->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    miCopyField->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(
        miCopyField, &QAction::triggered, this, [this] { Guarded(this, [this] { miCopyFieldClick(); }); });
    pmTable->addAction(miCopyField);
    // Adding the action to View makes its Ctrl+Insert shortcut active while focus is in the grid
    // or its children, not only through the menu.
    View->addAction(miCopyField);
    View->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(View, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { pmTable->popup(View->viewport()->mapToGlobal(pos)); });
}

void TDataFrame::SetupNumberColumn()
{
    // As a child of View it is drawn over View's left edge and does not move when View scrolls
    // sideways.
    FNumbers = new QTableView(View);
    FNumbers->setModel(FModel);
    // A shared selection model means a row selected in either view is selected in both.
    FNumbers->setSelectionModel(View->selectionModel());
    // Keeps keyboard focus in the main grid; the overlay only mirrors it.
    FNumbers->setFocusPolicy(Qt::NoFocus);
    FNumbers->setFrameShape(QFrame::NoFrame);
    FNumbers->setSelectionBehavior(QAbstractItemView::SelectRows);
    FNumbers->setSelectionMode(QAbstractItemView::SingleSelection);
    FNumbers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FNumbers->verticalHeader()->hide();
    FNumbers->verticalHeader()->setDefaultSectionSize(View->verticalHeader()->defaultSectionSize());
    FNumbers->horizontalHeader()->setSectionsClickable(false);
    FNumbers->horizontalHeader()->setHighlightSections(false);
    FNumbers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FNumbers->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FNumbers->setVerticalScrollMode(View->verticalScrollMode());
    FNumbers->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FNumbers, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { pmTable->popup(FNumbers->viewport()->mapToGlobal(pos)); });
    // Places View's viewport below the overlay, so the overlay is painted on top of the grid's own
    // column 0.
    View->viewport()->stackUnder(FNumbers);
    // Vertical scrolling is tied in both directions. QAbstractSlider::setValue emits nothing when
    // the value is unchanged, so the two connections do not loop.
    connect(View->verticalScrollBar(), &QAbstractSlider::valueChanged, FNumbers->verticalScrollBar(),
        &QAbstractSlider::setValue);
    connect(FNumbers->verticalScrollBar(), &QAbstractSlider::valueChanged, View->verticalScrollBar(),
        &QAbstractSlider::setValue);
    connect(View->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // Only a resize of column 0 in the main grid is copied to the overlay, which then takes
        // the new width and geometry.
        if (logical == 0) {
            FNumbers->setColumnWidth(0, size);
            UpdateNumberColumn();
        }
    });
    // The number column stays the first one.
    connect(View->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
        // Moving the number column away is undone. moveSection fires sectionMoved again, but by
        // then visualIndex(0) is 0, so the handler stops.
        auto* header = View->horizontalHeader();
        if (header->count() > 0 && header->visualIndex(0) != 0)
            header->moveSection(header->visualIndex(0), 0);
    });
    // Each model reset in Open changes the column count, so the overlay's hidden columns and size
    // are set again.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { UpdateNumberColumn(); });
    // Viewport resizes change the overlay's height; they arrive through eventFilter.
    View->viewport()->installEventFilter(this);
}

// With no columns (before Open, or while the copy runs) the overlay is hidden. Otherwise every
// column except 0 is hidden in it. The overlay takes column 0's width and is as tall as the header
// plus the viewport. For example, a 40-pixel column 0 with a 300-pixel viewport and a 20-pixel
// header gives a 40 x 320 overlay.
void TDataFrame::UpdateNumberColumn()
{
    const int columns = FModel->columnCount();
    FNumbers->setVisible(columns > 0);
    if (columns == 0)
        return;
    for (int c = 1; c < columns; ++c)
        FNumbers->setColumnHidden(c, true);
    FNumbers->setColumnWidth(0, View->columnWidth(0));
    // Offset by View's frame width so the overlay sits exactly over the grid's own column 0.
    FNumbers->setGeometry(View->frameWidth(), View->frameWidth(), View->columnWidth(0),
        View->viewport()->height() + View->horizontalHeader()->height());
    // After a resize the overlay's scroll position may differ, so it takes the grid's again.
    FNumbers->verticalScrollBar()->setValue(View->verticalScrollBar()->value());
}

bool TDataFrame::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == View->viewport() && Event->type() == QEvent::Resize)
        UpdateNumberColumn();
    return QWidget::eventFilter(Watched, Event);
}

TDataFrame::~TDataFrame()
{
    // Removed first, so a viewport resize during teardown does not call UpdateNumberColumn on a
    // frame being destroyed.
    View->viewport()->removeEventFilter(this);
    // The overlay is detached before the main view, so neither view reads cells while the model
    // goes away.
    FNumbers->setModel(nullptr);
    // The copy goes before the child views do; they must not read cells from it afterwards.
    View->setModel(nullptr);
}

void TDataFrame::SetOptions(TDataOptions Value)
{
    FOptions = Value;
    FModel->Repaint();
    View->viewport()->update();
}

bool TDataFrame::Connected() const
{
    // No separate flag is kept; the connected state is View's enabled state.
    return View->isEnabled();
}

void TDataFrame::SetConnected(bool Value)
{
    // A disabled view paints with the palette's Disabled group, so the background is set in all
    // three groups to make the grey or normal base show in every state.
    View->setEnabled(Value);
    QPalette pal = View->palette();
    const QColor back = Value ? QApplication::palette().color(QPalette::Base) : kDisabledBack;
    for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        pal.setColor(group, QPalette::Base, back);
    View->setPalette(pal);
}

int TDataFrame::RowCount() const
{
    return FModel->rowCount();
}

int TDataFrame::ColumnCount() const
{
    return FModel->columnCount();
}

bool TDataFrame::IsNullCell(int Row, int Column) const
{
    // Column 0 is never null; grid column c is field c-1. The same mapping is used in IsBlobCell.
    return FData && Column > 0 && FData->IsNull(Row, Column - 1);
}

bool TDataFrame::IsBlobCell(int Row, int Column) const
{
    return FData && Column > 0 && FData->CellType(Row, Column - 1) == TCellType::ctBlob;
}

// Raw value for the clipboard. Column 0 gives the 1-based row without FOffset, so row 0 gives "1".
// Blobs give an empty string, and the text is neither truncated nor replaced by "{null}".
QString TDataFrame::CellValue(int Row, int Column) const
{
    if (!FData)
        return {};
    if (Column == 0)
        return QString::number(Row + 1);
    if (IsBlobCell(Row, Column))
        return {};
    return FData->AsString(Row, Column - 1);
}

QString TDataFrame::CellText(int Row, int Column) const
{
    if (!FData)
        return {};
    // Runs before the column-0 case, but IsNullCell is false for column 0, so row numbers always
    // show.
    if ((FOptions & dotShowNull) && IsNullCell(Row, Column))
        return QStringLiteral("{null}");
    // Row numbers include the offset passed to Open and are computed in 64 bits. With Offset 1000,
    // row 0 shows 1001.
    if (Column == 0)
        return QString::number(qint64(Row) + 1 + FOffset);
    if (IsBlobCell(Row, Column))
        return QStringLiteral("(BLOB)");
    QString text = FData->AsString(Row, Column - 1);
    if (text.size() > MaxDisplayChars) {
        // Never split a surrogate pair.
        int cut = MaxDisplayChars;
        // If the unit just before the cut is a high surrogate, one unit less is kept. For example,
        // with MaxDisplayChars 5 and a high surrogate at index 4, only 4 units remain.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    return text;
}

void TDataFrame::CopyProgress(int RecNo, bool& Cancel)
{
    // Record 1 re-arms the question for each copy.
    if (RecNo == 1)
        FFirst1000 = true;
    // The question is asked once, on the first record past 1000 (normally 1001). FFirst1000 is
    // then cleared, so later records go on without asking.
    if (RecNo > 1000 && FFirst1000) {
        FFirst1000 = false;
        const QPointer<TDataFrame> self(this);
        // Cancel is set when the answer is not OK, or when the frame was destroyed while the
        // dialog's event loop ran; QPointer detects the destruction.
        const int answer = SpTBXMessageDlg(
            tr("Too many records. Do you want to load them all?"), mbOK | mbCancel, mtWarning);
        // The question runs an event loop: a grid closed meanwhile must not go on copying.
        if (answer != mrOk || !self)
            Cancel = true;
    }
}

// Open works in two phases. In the first, the columns are hidden and the old data is replaced by
// an empty set inside one model reset, so no view keeps indexes into freed data. After the copy, a
// second reset shows the columns again.
void TDataFrame::Open(TDataSet* Dataset, int Offset)
{
    FOffset = Offset;
    TUpdatesLock lock(View);
    FModel->BeginReset();
    FShowColumns = false;
    // The old set is freed between BeginReset and EndReset, while the views have been told not to
    // read from the model.
    FData.reset();
    FData = std::make_unique<TMemDataSet>();
    FModel->EndReset();

    // Each copied record reports its number to CopyProgress, which may cancel the copy past 1000
    // records.
    CopyDataSet(*FData, Dataset,
        [this](TMemDataSet&, TDataSet&, int recNo, bool& cancel) { CopyProgress(recNo, cancel); });

    FModel->BeginReset();
    FShowColumns = true;
    FModel->EndReset();

    // Columns first fit their contents; any wider than 400 pixels are then cut back to 400.
    View->resizeColumnsToContents();
    auto* header = View->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        if (header->sectionSize(c) > kMaxFittedWidth)
            header->resizeSection(c, kMaxFittedWidth);
    UpdateNumberColumn();
    // Selects the first row so the copy action has a current cell at once.
    if (RowCount() > 0)
        View->setCurrentIndex(FModel->index(0, 0));
}

// Copies the current cell. A null cell gives the text "null" whatever the dotShowNull option is. A
// blob shows an error instead of copying. Any other cell copies CellValue, which is untruncated
// and, for column 0, leaves out the offset.
void TDataFrame::miCopyFieldClick()
{
    const QModelIndex current = View->currentIndex();
    if (!FData || !current.isValid())
        return;
    const int row = current.row(), col = current.column();
    if (IsNullCell(row, col)) {
        QApplication::clipboard()->setText(QStringLiteral("null"));
        return;
    }
    if (IsBlobCell(row, col)) {
        SpTBXShowMessage(tr("Can not put blob data to clipboard"), mtError);
        return;
    }
    QApplication::clipboard()->setText(CellValue(row, col));
}
