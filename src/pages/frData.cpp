#include "pages/frData.h"
#include "Common/ui/GuardedCall.h"
#include "Common/ui/SpTBXDialogs.h"
#include "Common/ui/vtSpTBX.h"
#include "pages/xMemData.h"
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QColor kNullText(128, 128, 128);
const QColor kNumberBack(224, 236, 254);
const QColor kDisabledBack(232, 232, 232);
// A single long value should not push the other columns out of sight.
constexpr int kMaxFittedWidth = 400;
constexpr int kFitRowsAtTheEnd = 1000;

// Keeps a widget from painting until the scope ends, also when it ends by an exception or the widget
// is gone by then.
class TUpdatesLock {
public:
    explicit TUpdatesLock(QWidget* w)
        : FWidget(w)
        // The widget's own setting: an "off" inherited from a locked parent must not be restored as its own.
        , FWasEnabled(!w->testAttribute(Qt::WA_ForceUpdatesDisabled))
    {
        FWidget->setUpdatesEnabled(false);
    }
    ~TUpdatesLock()
    {
        if (FWidget)
            FWidget->setUpdatesEnabled(FWasEnabled);
    }

private:
    QPointer<QWidget> FWidget;
    bool FWasEnabled;
};

// The busy cursor for as long as rows are copied.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// The normal cursor over a busy one, while the user is asked something.
class TNormalCursor {
public:
    TNormalCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~TNormalCursor() { QApplication::restoreOverrideCursor(); }
    TNormalCursor(const TNormalCursor&) = delete;
    TNormalCursor& operator=(const TNormalCursor&) = delete;
};

// The caption of the row-number column, taken from the grid's model. An empty section of no width
// follows it, so the header draws the caption's section as one followed by others, with its edge.
class TNumberCaptionModel : public QAbstractTableModel {
public:
    TNumberCaptionModel(QAbstractItemModel* Source, QObject* Parent)
        : QAbstractTableModel(Parent)
        , FSource(Source)
    {
    }
    int rowCount(const QModelIndex& = {}) const override { return 0; }
    int columnCount(const QModelIndex& Parent = {}) const override { return Parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override
    {
        if (Section != 0 || Orientation != Qt::Horizontal)
            return {};
        return FSource->headerData(0, Qt::Horizontal, Role);
    }

private:
    QAbstractItemModel* FSource;
};

// The view's row header, painted as the cells of column 0 of the model: the same delegate, background,
// selection and grid lines as the cells beside it.
class TNumberRowHeader : public QHeaderView {
public:
    explicit TNumberRowHeader(QTableView* View)
        : QHeaderView(Qt::Vertical, View)
        , FView(View)
    {
    }

protected:
    void paintEvent(QPaintEvent* Event) override
    {
        QHeaderView::paintEvent(Event);
        // Below the last row the column is as empty as the grid beside it.
        const int end = length() - offset();
        if (end < viewport()->height()) {
            QPainter p(viewport());
            p.fillRect(0, std::max(end, 0), viewport()->width(), viewport()->height() - std::max(end, 0),
                FView->palette().brush(QPalette::Base));
        }
    }

    void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override
    {
        const QAbstractItemModel* m = model();
        if (!Rect.isValid() || !m || m->columnCount() == 0)
            return;
        const QModelIndex index = m->index(LogicalIndex, 0);
        QStyleOptionViewItem opt;
        opt.initFrom(FView);
        opt.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        opt.font = FView->font();
        opt.fontMetrics = QFontMetrics(opt.font);
        opt.widget = FView;
        opt.textElideMode = FView->textElideMode();
        opt.showDecorationSelected = true;
        opt.rect = Rect.adjusted(0, 0, -1, -1);
        if (const QItemSelectionModel* selection = FView->selectionModel();
            selection && selection->isRowSelected(LogicalIndex, QModelIndex()))
            opt.state |= QStyle::State_Selected;
        Painter->save();
        FView->itemDelegate()->paint(Painter, opt, index);
        const QColor grid = QColor::fromRgba(
            static_cast<QRgb>(FView->style()->styleHint(QStyle::SH_Table_GridLineColor, &opt, FView)));
        Painter->setPen(grid);
        Painter->drawLine(Rect.topRight(), Rect.bottomRight());
        Painter->drawLine(Rect.bottomLeft(), Rect.bottomRight());
        Painter->restore();
    }

private:
    QTableView* FView;
};

} // namespace

// The grid control: keeps the caption of the row numbers on the corner above them.
class TResultView : public QTableView {
public:
    explicit TResultView(TDataFrame* Frame)
        : QTableView(Frame)
        , FFrame(Frame)
    {
    }
    void Relayout() { updateGeometries(); }
    // The frame is going: nothing more to place.
    void Detach() { FFrame = nullptr; }

protected:
    // Every copy key is the grid's Copy, which gives the whole value; the view's own copy would give the
    // cut text as painted. No shortcut of the window may take the keys first.
    bool event(QEvent* Event) override
    {
        if (Event->type() == QEvent::ShortcutOverride && IsCopyKey(static_cast<QKeyEvent*>(Event))) {
            Event->accept();
            return true;
        }
        return QTableView::event(Event);
    }
    void keyPressEvent(QKeyEvent* Event) override
    {
        if (FFrame && IsCopyKey(Event)) {
            Event->accept();
            Guarded(FFrame, [this] { FFrame->miCopyFieldClick(); });
            return;
        }
        QTableView::keyPressEvent(Event);
    }
    void updateGeometries() override
    {
        if (FFrame)
            FFrame->KeepCaptionRow();
        QTableView::updateGeometries();
        if (FFrame)
            FFrame->PlaceNumberHeader();
    }

private:
    static bool IsCopyKey(const QKeyEvent* Event)
    {
        return Event->matches(QKeySequence::Copy)
            || (Event->key() == Qt::Key_Insert
                && (Event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier);
    }

    TDataFrame* FFrame;
};

TDataFrameModel::TDataFrameModel(TDataFrame* frame)
    : QAbstractTableModel(frame)
    , FFrame(frame)
{
}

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
    if (orientation != Qt::Horizontal)
        return {};
    // Captions are aligned as their columns: the row numbers to the right.
    if (role == Qt::TextAlignmentRole)
        return int((section == 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return QStringLiteral("NN");
    if (FFrame->FData && section - 1 < FFrame->FData->FieldCount())
        return FFrame->FData->Fields()[section - 1].Name;
    return {};
}

Qt::ItemFlags TDataFrameModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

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
    View = new TResultView(this);
    View->setFrameShape(QFrame::NoFrame);
    FModel = new TDataFrameModel(this);
    View->setVerticalHeader(new TNumberRowHeader(View));
    View->setModel(FModel);
    View->setSelectionBehavior(QAbstractItemView::SelectRows);
    View->setSelectionMode(QAbstractItemView::SingleSelection);
    View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    View->setShowGrid(true);
    View->setWordWrap(false);
    View->setTextElideMode(Qt::ElideRight);
    View->setCornerButtonEnabled(false);
    View->horizontalHeader()->setSectionsMovable(true);
    View->horizontalHeader()->setSectionsClickable(false);
    View->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    View->horizontalHeader()->setHighlightSections(false);
    layout->addWidget(View);

    pmTable = new QMenu(this);
    miCopyField = new QAction(tr("Copy"), this);
    miCopyField->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    miCopyField->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(
        miCopyField, &QAction::triggered, this, [this] { Guarded(this, [this] { miCopyFieldClick(); }); });
    pmTable->addAction(miCopyField);
    View->addAction(miCopyField);
    View->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(View, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { pmTable->popup(View->viewport()->mapToGlobal(pos)); });
    SetupNumberColumn();
    ShowColumns();
}

void TDataFrame::SetupNumberColumn()
{
    QHeaderView* rows = View->verticalHeader();
    rows->setDefaultSectionSize(View->fontMetrics().height() + 4);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setSectionsClickable(true);
    rows->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(rows, &QWidget::customContextMenuRequested, this,
        [this, rows](const QPoint& pos) { pmTable->popup(rows->viewport()->mapToGlobal(pos)); });
    // The view has selected the row; a click on its number also makes the number the focused cell, so
    // Copy gives it.
    connect(rows, &QHeaderView::sectionPressed, this, [this](int row) {
        View->selectionModel()->setCurrentIndex(FModel->index(row, 0), QItemSelectionModel::NoUpdate);
    });
    auto repaintNumbers = [this] { View->verticalHeader()->viewport()->update(); };
    connect(View->selectionModel(), &QItemSelectionModel::selectionChanged, this, repaintNumbers);
    connect(View->selectionModel(), &QItemSelectionModel::currentChanged, this, repaintNumbers);

    FNumberHeader = new QHeaderView(Qt::Horizontal, View);
    FNumberHeader->setObjectName(QStringLiteral("NumberHeader"));
    FNumberHeader->setModel(new TNumberCaptionModel(FModel, FNumberHeader));
    FNumberHeader->setSectionResizeMode(QHeaderView::Interactive);
    FNumberHeader->setSectionsClickable(false);
    FNumberHeader->setSectionsMovable(false);
    FNumberHeader->setHighlightSections(false);
    FNumberHeader->setStretchLastSection(false);
    FNumberHeader->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FNumberHeader, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { pmTable->popup(FNumberHeader->mapToGlobal(pos)); });
    FNumberHeader->setMinimumSectionSize(0);
    FNumberHeader->resizeSection(1, 0);
    FNumberHeader->setSectionResizeMode(1, QHeaderView::Fixed);
    FNumberHeader->setMinimumSectionSize(View->horizontalHeader()->minimumSectionSize());
    connect(FNumberHeader, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section == 0 && size != FNumberWidth)
            SetNumberColumnWidth(size);
    });
    // A double click on the edge fits the column, as it does for the others.
    connect(FNumberHeader, &QHeaderView::sectionHandleDoubleClicked, this, [this](int section) {
        if (section == 0)
            SetNumberColumnWidth(NumberColumnFitWidth());
    });

    // Columns dragged in front of the row numbers' own (hidden) column go behind it again.
    connect(View->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
        auto* header = View->horizontalHeader();
        if (header->count() > 0 && header->visualIndex(0) != 0)
            header->moveSection(header->visualIndex(0), 0);
    });
}

int TDataFrame::NumberColumnWidth() const
{
    return FNumberWidth;
}

void TDataFrame::SetNumberColumnWidth(int Width)
{
    FNumberWidth = std::max(Width, FNumberHeader->minimumSectionSize());
    View->verticalHeader()->setFixedWidth(FNumberWidth);
    if (FNumberHeader->sectionSize(0) != FNumberWidth)
        FNumberHeader->resizeSection(0, FNumberWidth);
    static_cast<TResultView*>(View)->Relayout();
}

int TDataFrame::CellFitWidth(int Row, int Column) const
{
    QStyleOptionViewItem opt;
    opt.initFrom(View);
    opt.font = View->font();
    opt.fontMetrics = QFontMetrics(opt.font);
    opt.widget = View;
    return View->itemDelegate()->sizeHint(opt, FModel->index(Row, Column)).width()
        + (View->showGrid() ? 1 : 0);
}

int TDataFrame::NumberColumnFitWidth() const
{
    int width = CaptionFitWidth(FNumberHeader, 0);
    // The last row has the largest number.
    if (const int rows = RowCount(); rows > 0)
        width = std::max(width, CellFitWidth(rows - 1, 0));
    return width;
}

void TDataFrame::KeepCaptionRow()
{
    // A result without fields leaves the header no section on show, which would take it to no height
    // and "NN" with it.
    if (!FNumberHeader)
        return;
    const int height = FModel->columnCount() > 0 ? FNumberHeader->sizeHint().height() : 0;
    if (View->horizontalHeader()->minimumHeight() != height)
        View->horizontalHeader()->setMinimumHeight(height);
}

void TDataFrame::PlaceNumberHeader()
{
    if (!FNumberHeader)
        return;
    const QHeaderView* rows = View->verticalHeader();
    const QHeaderView* columns = View->horizontalHeader();
    const bool shown = !rows->isHidden() && !columns->isHidden();
    if (shown) {
        FNumberHeader->setGeometry(
            rows->geometry().left(), columns->geometry().top(), rows->width(), columns->height());
        FNumberHeader->raise();
    }
    FNumberHeader->setVisible(shown);
}

// Column 0 of the model is shown by the row header; the grid shows neither while it has no columns.
void TDataFrame::ShowColumns()
{
    const bool columns = FModel->columnCount() > 0;
    if (columns)
        View->setColumnHidden(0, true);
    View->verticalHeader()->setVisible(columns);
    KeepCaptionRow();
    PlaceNumberHeader();
}

void TDataFrame::FitColumns()
{
    // The view measures the rows at the top; values often grow towards the end (ids, counters), so the
    // last rows are measured too.
    View->resizeColumnsToContents();
    auto* header = View->horizontalHeader();
    const int rows = RowCount();
    for (int c = 1; c < header->count(); ++c) {
        int width = header->sectionSize(c);
        for (int r = std::max(rows - kFitRowsAtTheEnd, 0); r < rows && width < kMaxFittedWidth; ++r)
            width = std::max(width, CellFitWidth(r, c));
        header->resizeSection(c, width);
    }
    for (int c = 1; c < header->count(); ++c)
        if (header->sectionSize(c) > kMaxFittedWidth)
            header->resizeSection(c, kMaxFittedWidth);
    TVTHelper::TreeAfterAutoFitColumns(header);
    SetNumberColumnWidth(NumberColumnFitWidth());
}

TDataFrame::~TDataFrame()
{
    static_cast<TResultView*>(View)->Detach();
    // The copy goes before the child views do; they must not read cells from it afterwards.
    View->setModel(nullptr);
}

void TDataFrame::SetOptions(TDataOptions Value)
{
    FOptions = Value;
    FModel->Repaint();
    // "{null}" is wider than an empty cell: the columns fit their texts again, as after a load.
    if (FShowColumns && FData) {
        TUpdatesLock lock(View);
        FitColumns();
    }
    View->viewport()->update();
    View->verticalHeader()->viewport()->update();
}

bool TDataFrame::Connected() const
{
    return View->isEnabled();
}

void TDataFrame::SetConnected(bool Value)
{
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
    return FData && Column > 0 && FData->IsNull(Row, Column - 1);
}

bool TDataFrame::IsBlobCell(int Row, int Column) const
{
    return FData && Column > 0 && FData->CellType(Row, Column - 1) == TCellType::ctBlob;
}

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
    if ((FOptions & dotShowNull) && IsNullCell(Row, Column))
        return QStringLiteral("{null}");
    if (Column == 0)
        return QString::number(qint64(Row) + 1 + FOffset);
    if (IsBlobCell(Row, Column))
        return QStringLiteral("(BLOB)");
    QString text = FData->AsString(Row, Column - 1);
    if (text.size() > MaxDisplayChars) {
        // Never split a surrogate pair.
        int cut = MaxDisplayChars;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    return text;
}

void TDataFrame::CopyProgress(int RecNo, bool& Cancel)
{
    if (RecNo == 1)
        FFirst1000 = true;
    if (RecNo > 1000 && FFirst1000) {
        FFirst1000 = false;
        const QPointer<TDataFrame> self(this);
        const TNormalCursor cursor;
        const int answer = SpTBXMessageDlg(
            tr("Too many records. Do you want to load them all?"), mbOK | mbCancel, mtWarning);
        // The question runs an event loop: a grid closed meanwhile must not go on copying.
        if (answer != mrOk || !self)
            Cancel = true;
    }
}

void TDataFrame::Open(TDataSet* Dataset, int Offset)
{
    FOffset = Offset;
    const QPointer<TDataFrame> self(this);
    {
        TUpdatesLock lock(View);
        FModel->BeginReset();
        FShowColumns = false;
        FData.reset();
        FModel->EndReset();
        ShowColumns();
    }

    // The copy belongs to this call until it is done: the question after 1000 records runs an event
    // loop in which the grid may be closed. The grid paints meanwhile, empty, as does the window while
    // the statement lets it answer: a grid held from painting would leave a hole in it.
    auto data = std::make_unique<TMemDataSet>();
    try {
        const TBusyCursor busy;
        CopyDataSet(*data, Dataset,
            [this](TMemDataSet&, TDataSet&, int recNo, bool& cancel) { CopyProgress(recNo, cancel); });
    } catch (...) {
        if (self)
            FData = std::move(data);
        throw;
    }
    if (!self)
        return;

    TUpdatesLock lock(View);
    FModel->BeginReset();
    FData = std::move(data);
    FShowColumns = true;
    FModel->EndReset();
    ShowColumns();
    FitColumns();
    if (RowCount() > 0)
        View->setCurrentIndex(FModel->index(0, ColumnCount() > 1 ? 1 : 0));
}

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
