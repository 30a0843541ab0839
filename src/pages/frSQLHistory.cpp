/*
 * Keeps the history as a vector of rows in the frame and shows it in a list view. TModel reads
 * rows straight from the frame by index, and TDelegate paints each row as a numbered circle
 * followed by the one-line prepared text. Add reports each change to the model through the begin
 * and end insert or move calls, which TModel re-exposes for that purpose. If FRows changed without
 * those calls, the view would read stale rows. A double click reaches the OnSelect handler through
 * SelectFocused.
 */
#include "pages/frSQLHistory.h"
#include "Common/ui/GuardedCall.h"
#include <QListView>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

class TSQLHistoryFrame::TModel : public QAbstractListModel {
public:
    explicit TModel(TSQLHistoryFrame* Frame)
        : QAbstractListModel(Frame)
        , FFrame(Frame)
    {
    }
    // The list is flat, so a valid parent (a row) has no children.
    int rowCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : FFrame->Count(); }
    QVariant data(const QModelIndex& Index, int Role) const override
    {
        // A row index past Count() gets an empty value instead of reading past FRows.
        if (!Index.isValid() || Index.row() >= FFrame->Count())
            return {};
        const TNodeData& row = FFrame->Row(Index.row());
        if (Role == Qt::DisplayRole)
            return row.SQLPrepared;
        if (Role == Qt::ToolTipRole) {
            // A tip lays its whole text out: a statement pasted as one long line would hold the window.
            constexpr int kTipCharacters = 2000;
            // A statement of exactly 2000 characters is returned whole, while one of 2001 is cut.
            if (row.SQL.size() <= kTipCharacters)
                return row.SQL;
            // Not between the halves of a character outside the basic plane.
            const int cut
                = row.SQL.at(kTipCharacters - 1).isHighSurrogate() ? kTipCharacters - 1 : kTipCharacters;
            // If the character at index 1999 is a high surrogate, cut is 1999, so the tip holds
            // 1999 characters plus the ellipsis and no half pair.
            return row.SQL.left(cut) + QChar(0x2026);
        }
        return {};
    }
    using QAbstractListModel::beginInsertRows;
    using QAbstractListModel::beginMoveRows;
    using QAbstractListModel::endInsertRows;
    using QAbstractListModel::endMoveRows;

private:
    TSQLHistoryFrame* FFrame;
};

class TSQLHistoryFrame::TDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const QRect r = Option.rect;
        const int h = r.height();
        Painter->save();
        Painter->setRenderHint(QPainter::Antialiasing);
        // The focus fill is drawn only while the window is active.
        if ((Option.state & QStyle::State_HasFocus) && (Option.state & QStyle::State_Active))
            Painter->fillRect(r, Option.palette.color(QPalette::Highlight).lighter(170));
        // The circle is a square two pixels shorter than the row, so it fits the height that
        // sizeHint gives.
        const QRect circle(r.left() + 2, r.top() + 1, h - 2, h - 2);
        Painter->setPen(Qt::NoPen);
        Painter->setBrush(QColor(0, 0, 128));
        Painter->drawEllipse(circle);
        QFont small = Option.font;
        // The number is drawn at 80% of the row font and never below 6 points: a 9 point font
        // gives 7.2, and a 6 point font gives 6 rather than 4.8.
        small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
        Painter->setFont(small);
        Painter->setPen(Qt::white);
        // Rows count from 1, so the newest statement, row 0, shows 1.
        Painter->drawText(circle, Qt::AlignCenter, QString::number(Index.row() + 1));
        Painter->setFont(Option.font);
        Painter->setPen(Qt::black);
        // The text starts 4 pixels right of the circle, and its width cannot go negative on a
        // narrow row.
        const QRect text(r.left() + h + 4, r.top(), std::max(0, r.right() - (r.left() + h + 4)), h);
        // Only what the row has room for is laid out, not a whole statement that was pasted as one long
        // line: every character but those that take no room is at least a pixel wide.
        QString shown = Index.data(Qt::DisplayRole).toString();
        // For example, a text rectangle 300 pixels wide keeps at most 301 characters before the
        // exact measuring below.
        const int room = text.width() + 1;
        if (shown.size() > room) {
            shown.truncate(shown.at(room - 1).isHighSurrogate() ? room - 1 : room);
            shown += QChar(0x2026);
        }
        // elidedText then fits the string to the pixel width; a pre-cut string already ends in an
        // ellipsis.
        const QString line = Option.fontMetrics.elidedText(shown, Qt::ElideRight, text.width());
        Painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, line);
        Painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        // A width of 0 leaves the width to the view, and every row has the same height: one font
        // line plus 4.
        return QSize(0, Option.fontMetrics.height() + 4);
    }
};

TSQLHistoryFrame::TSQLHistoryFrame(QWidget* AOwner)
    : QWidget(AOwner)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    View = new QListView(this);
    View->setFrameShape(QFrame::NoFrame);
    View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    View->setSelectionMode(QAbstractItemView::SingleSelection);
    // Uniform sizes suit the delegate, whose height never depends on the row.
    View->setUniformItemSizes(true);
    View->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FModel = new TModel(this);
    View->setModel(FModel);
    // The delegate is parented to the view, so it goes when the view goes.
    View->setItemDelegate(new TDelegate(View));
    setMinimumHeight(16);
    layout->addWidget(View);
    connect(View, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex&) { Guarded(this, [this] { SelectFocused(); }); });
}

TSQLHistoryFrame::~TSQLHistoryFrame()
{
    // Child widgets are destroyed only after FRows is gone, and the model's rowCount reads FRows,
    // so the view drops the model here first.
    View->setModel(nullptr);
}

QString TSQLHistoryFrame::PrepareSQL(const QString& SQL)
{
    QString result;
    // CRLF comes first in the pattern, so it counts as one line break rather than two.
    const QStringList lines = SQL.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& line : lines) {
        // Blanks and control characters at both ends, like the statement check of the page.
        int b = 0, e = int(line.size());
        // For example, "\tselect *  \r\n  from t" gives " select * from t". Every line adds a
        // leading blank, so empty SQL gives " ".
        while (b < e && line[b].unicode() <= ' ')
            ++b;
        while (e > b && line[e - 1].unicode() <= ' ')
            --e;
        result += QLatin1Char(' ') + line.mid(b, e - b);
    }
    return result;
}

void TSQLHistoryFrame::Add(const QString& SQL)
{
    // The comparison is exact, so statements that differ only in blanks stay separate rows.
    for (int i = 0; i < Count(); ++i) {
        if (FRows[std::size_t(i)].SQL != SQL)
            continue;
        // A row that is already first is left alone, because moving row 0 to row 0 is not a valid
        // move for beginMoveRows.
        if (i > 0) {
            FModel->beginMoveRows({}, i, i, {}, 0);
            TNodeData row = std::move(FRows[std::size_t(i)]);
            FRows.erase(FRows.begin() + i);
            FRows.insert(FRows.begin(), std::move(row));
            FModel->endMoveRows();
        }
        return;
    }
    FModel->beginInsertRows({}, 0, 0);
    // Img is left empty.
    FRows.insert(FRows.begin(), TNodeData { SQL, PrepareSQL(SQL), QImage() });
    FModel->endInsertRows();
}

void TSQLHistoryFrame::SelectFocused()
{
    const QModelIndex current = View->currentIndex();
    // Nothing is selected when there is no current row, when the row no longer exists, or when no
    // handler is set.
    if (!current.isValid() || current.row() >= Count() || !FOnSelect)
        return;
    FOnSelect(this, FRows[std::size_t(current.row())].SQL);
}
