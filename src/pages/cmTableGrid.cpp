// The metadata grid: model over the page's texts, check-box painting, the fixed row-number column.
#include "pages/cmTableGrid.h"
#include "Common/ui/vtSpTBX.h"
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QVBoxLayout>

// A change back to ctString keeps the alignment set before; only Integer and Boolean overwrite it.
void TDataColumn::SetColumnType(TColumnType Value)
{
    FColumnType = Value;
    if (Value == ctInteger)
        Alignment = Qt::AlignRight | Qt::AlignVCenter;
    else if (Value == ctBoolean) // the check box sits in the middle of the cell
        Alignment = Qt::AlignHCenter | Qt::AlignVCenter;
}

TDataGridDelegate::TDataGridDelegate(TDataGrid* Grid, QAbstractItemDelegate* Inner)
    : QStyledItemDelegate(Grid)
    , FGrid(Grid)
    , FInner(Inner)
{
}

void TDataGridDelegate::paint(
    QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    const int column = Index.column();
    // Column 0 holds the row numbers and is never a check box; the index check also keeps Column()
    // from throwing on an index out of range.
    if (column > 0 && column < FGrid->ColumnCount() && FGrid->Column(column)->ColumnType() == ctBoolean)
        PaintCheckBoxCell(Painter, Option, Index);
    else if (FInner)
        FInner->paint(Painter, Option, Index);
    else
        QStyledItemDelegate::paint(Painter, Option, Index);
    // The right-edge line is drawn after the cell content, so no fill covers it; save and restore
    // keep the pen out of the next cell's painting.
    Painter->save();
    Painter->setPen(Option.palette.color(QPalette::Mid));
    Painter->drawLine(Option.rect.topRight(), Option.rect.bottomRight());
    Painter->restore();
}

void TDataGridDelegate::PaintCheckBoxCell(
    QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    // For check-box cells the focus marking is drawn here: the current cell gets the selected-item
    // background, and the other Boolean cells of its row get a light fill.
    const QModelIndex current = FGrid->currentIndex();
    if (current.isValid() && current.row() == Index.row()) {
        if (current.column() == Index.column())
            TVTHelper::DrawSelectedItemBackground(*Painter, Option.rect);
        else
            Painter->fillRect(Option.rect, QColor::fromRgb(TDataGrid::FocusedCheckColor));
    }
    const bool ticked = Index.data(Qt::DisplayRole).toString() == QLatin1String("1");
    const bool hot = Option.state & QStyle::State_MouseOver;
    // Centred with integer halving, as the cell's own coordinates give it.
    const QRect r = Option.rect;
    // For a rect from x 100 to 139 the centre is (100 + 139 + 1) / 2 = 120, so the 16-pixel box
    // spans 112 to 127; the same sum places it vertically.
    const QRect box((r.left() + r.right() + 1) / 2 - 8, (r.top() + r.bottom() + 1) / 2 - 8, 16, 16);
    const QList<QImage>* images = CheckImages();
    // Only a list of exactly 21 images is used; with no list, or another count, the style's own
    // check-box indicator is drawn instead.
    if (images && images->size() == 21) {
        const QImage& image
            = images->at(CheckImageIndex(ticked ? Qt::Checked : Qt::Unchecked, hot, false, true));
        Painter->drawImage(QPoint(box.left() + (box.width() - image.width()) / 2,
                               box.top() + (box.height() - image.height()) / 2),
            image);
        return;
    }
    QStyleOptionButton button;
    button.rect = box;
    button.palette = Option.palette;
    button.state = QStyle::State_Enabled | (ticked ? QStyle::State_On : QStyle::State_Off);
    if (hot)
        button.state |= QStyle::State_MouseOver;
    const QWidget* widget = Option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &button, Painter, widget);
}

TDataGridModel::TDataGridModel(TDataGrid* Grid)
    : QAbstractTableModel(Grid)
    , FGrid(Grid)
{
}

int TDataGridModel::rowCount(const QModelIndex& Parent) const
{
    // Only the invisible root has rows and columns, so the model is a flat table.
    return Parent.isValid() ? 0 : FGrid->RowCount();
}

int TDataGridModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : FGrid->ColumnCount();
}

QVariant TDataGridModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid() || Index.column() >= FGrid->ColumnCount())
        return {};
    switch (Role) {
    case Qt::DisplayRole:
        return FGrid->CellText(Index.row(), Index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FGrid->Column(Index.column())->Alignment);
    case Qt::BackgroundRole:
        // Only column 0 gets its own background; every other cell keeps the default.
        if (Index.column() == 0)
            return QColor::fromRgb(TDataGrid::NumberColor);
        return {};
    default:
        return {};
    }
}

QVariant TDataGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= FGrid->ColumnCount())
        return {};
    if (Role == Qt::DisplayRole)
        return FGrid->Column(Section)->Caption;
    // Captions are aligned as their columns.
    if (Role == Qt::TextAlignmentRole)
        return int(FGrid->Column(Section)->Alignment);
    return {};
}

Qt::ItemFlags TDataGridModel::flags(const QModelIndex& Index) const
{
    return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

TDataGrid::TDataGrid(QWidget* Parent)
    : QTableView(Parent)
    , FModel(new TDataGridModel(this))
{
    setModel(FModel);
    // The skin paints every cell but the check boxes, which the grid's own painting wraps around it.
    setProperty(CheckSupportProperty, true);
    SkinVirtualTree(this);
    // Whatever delegate is installed when this line runs, after the skinning call, becomes the
    // inner painter for every non-Boolean cell.
    setItemDelegate(new TDataGridDelegate(this, itemDelegate()));
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Mouse tracking and hover let State_MouseOver reach the delegate, which then draws hot check
    // boxes.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setStretchLastSection(false);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &TDataGrid::HeaderSectionMoved);
    // Only valid current rows are passed on, so a cleared current index is not reported.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& Current, const QModelIndex&) {
            if (OnFocusChanged && Current.isValid())
                OnFocusChanged(Current.row());
        });
}

TDataGrid::~TDataGrid()
{
    // Nothing may ask the page for texts while the page is half destroyed.
    OnGetText = nullptr;
    OnFocusChanged = nullptr;
}

TDataColumn* TDataGrid::AddColumn(TColumnType ColumnType, const QString& Caption)
{
    auto column = std::make_unique<TDataColumn>();
    column->Caption = Caption;
    column->SetColumnType(ColumnType);
    const int index = ColumnCount();
    // The insert notification gives the header its new section before that section's resize mode
    // is set.
    FModel->beginInsertColumns({}, index, index);
    FColumns.push_back(std::move(column));
    FModel->endInsertColumns();
    horizontalHeader()->setSectionResizeMode(index, QHeaderView::Interactive);
    return FColumns.back().get();
}

void TDataGrid::BeginUpdate()
{
    // Calls nest: with Begin, Begin, End, End only the outer pair disables painting and resets the
    // model.
    if (FUpdateCount++ == 0) {
        setUpdatesEnabled(false);
        FModel->beginResetModel();
    }
}

void TDataGrid::EndUpdate()
{
    // The zero check makes an unmatched EndUpdate do nothing.
    if (FUpdateCount > 0 && --FUpdateCount == 0) {
        FModel->endResetModel();
        // The fixed column may have been added after the header first saw it.
        for (int i = 0; i < ColumnCount(); ++i)
            horizontalHeader()->setSectionResizeMode(
                i, Column(i)->Fixed ? QHeaderView::Fixed : QHeaderView::Interactive);
        setUpdatesEnabled(true);
    }
}

void TDataGrid::SetRowCount(int Value)
{
    // Negative counts become 0, and an unchanged count causes no reset.
    Value = std::max(Value, 0);
    if (Value == FRowCount)
        return;
    // Inside an update only the count changes; the reset begun in BeginUpdate tells the view when
    // the update ends.
    if (FUpdateCount > 0) {
        FRowCount = Value;
        return;
    }
    FModel->beginResetModel();
    FRowCount = Value;
    FModel->endResetModel();
}

QString TDataGrid::CellText(int Row, int Column) const
{
    if (Row < 0 || Row >= FRowCount || Column < 0 || Column >= ColumnCount())
        return {};
    if (Column == 0)
        return QString::number(Row + 1);
    return OnGetText ? OnGetText(Row, Column) : QString();
}

int TDataGrid::FocusedRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TDataGrid::SetFocusedRow(int Row)
{
    if (Row < 0 || Row >= FRowCount)
        return;
    // Focus lands on the first page column, or on the row number when the page has no columns of
    // its own.
    const int column = ColumnCount() > 1 ? 1 : 0;
    setCurrentIndex(FModel->index(Row, column));
}

void TDataGrid::AutoFitColumns()
{
    for (int i = 0; i < ColumnCount(); ++i)
        resizeColumnToContents(i);
    TVTHelper::TreeAfterAutoFitColumns(horizontalHeader());
}

void TDataGrid::HeaderSectionMoved(int Logical, int OldVisual, int NewVisual)
{
    // Moving the section back emits sectionMoved again; this flag stops that second signal from
    // being handled.
    if (FReverting)
        return;
    // The row numbers stay first: a move of them, or in front of them, is taken back.
    QHeaderView* header = horizontalHeader();
    // Dragging NN from visual 0 to 2, or another column from 3 to 0, both leave section 0 out of
    // the first place, and both moves are undone.
    if (ColumnCount() > 0 && Column(0)->Fixed && header->visualIndex(0) != 0) {
        FReverting = true;
        header->moveSection(NewVisual, OldVisual);
        FReverting = false;
    }
}

TCommonTableGridFrame::TCommonTableGridFrame(QWidget* Parent)
    : TCommonTableFrame(Parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    View = new TDataGrid(this);
    layout->addWidget(View);
    // The grid asks the virtual GetCellText for its texts while it paints, which is how each
    // page's overrides supply its cells.
    View->OnGetText = [this](int Row, int Column) { return GetCellText(Row, Column); };
    // Because it is added in the base constructor, NN is always grid column 0, before any page
    // column.
    TDataColumn* number = AddColumn(ctInteger, QStringLiteral("NN"));
    number->Fixed = true;
    // The section is fixed at once, not only after the first EndUpdate reapplies the resize modes.
    View->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
}

TCommonTableGridFrame::~TCommonTableGridFrame()
{
    // The grid outlives this destructor's body; its text callback must not reach the page after it.
    View->OnGetText = nullptr;
    View->OnFocusChanged = nullptr;
}

TDataColumn* TCommonTableGridFrame::AddColumn(TColumnType ColumnType, const QString& Caption)
{
    return View->AddColumn(ColumnType, Caption);
}

void TCommonTableGridFrame::LoadRows(int Count, bool FocusFirst)
{
    // Clear and SetRowCount only change the count while the update is held; EndUpdate delivers the
    // single reset.
    View->BeginUpdate();
    try {
        View->Clear();
        View->SetRowCount(Count);
    } catch (...) {
        View->EndUpdate();
        throw;
    }
    View->EndUpdate();
    // Fitting comes after EndUpdate, so the widths are measured over the new rows.
    View->AutoFitColumns();
    if (FocusFirst)
        View->SetFocusedRow(0);
}
