#include "Common/ui/vtSpTBX.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>
#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<TVTHelper>& HelperInstance()
{
    static std::unique_ptr<TVTHelper> helper;
    return helper;
}

std::unique_ptr<QList<QImage>>& CheckImageInstance()
{
    static std::unique_ptr<QList<QImage>> images;
    return images;
}

const char* const SkinnedProperty = "_qs_skinned";
const char* const SkinDelegateName = "TSkinItemDelegate";

bool IsFullRow(const QAbstractItemView* View)
{
    return View->selectionBehavior() == QAbstractItemView::SelectRows;
}

QList<QImage> BuildCheckImages()
{
    QStyle* style = QApplication::style();
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth) + 2;
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight) + 2;
    QList<QImage> images;
    QImage empty(w, h, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    images.append(empty);
    for (int i = 0; i < 20; ++i) {
        const int s = i % 4;
        QImage image = empty.copy();
        QPainter p(&image);
        QStyleOptionButton opt;
        opt.rect = QRect(QPoint(1, 2), QPoint(w - 3, h - 2));
        opt.palette = QApplication::palette();
        opt.state = QStyle::State_None;
        if (s != 3)
            opt.state |= QStyle::State_Enabled;
        if (s == 1)
            opt.state |= QStyle::State_MouseOver;
        if (s == 2)
            opt.state |= QStyle::State_Sunken;
        if (i < 8) {
            opt.state |= i >= 4 ? QStyle::State_On : QStyle::State_Off;
            style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &opt, &p);
        } else {
            opt.state |= i < 12 ? QStyle::State_Off : i < 16 ? QStyle::State_On : QStyle::State_NoChange;
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p);
        }
        p.end();
        images.append(image);
    }
    return images;
}

// The one line that a cell shows of Text when the line is Width pixels wide: a value of several lines
// shows its first, followed by an ellipsis, as the style lays it out.
QString ShownLine(const QString& Text, const QFontMetrics& Metrics, Qt::TextElideMode Mode, int Width)
{
    const auto end = std::find_if(Text.begin(), Text.end(),
        [](QChar c) { return c == QLatin1Char('\n') || c == QChar::LineSeparator; });
    const QString line = end == Text.end() ? Text : QStringView(Text.begin(), end).toString() + QChar(0x2026);
    return Metrics.elidedText(line, Mode, Width);
}

// Header sections painted by the helper; everything else as the application's style does it.
class TSkinHeaderStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
        const QWidget* Widget) const override
    {
        const auto* header = qobject_cast<const QHeaderView*>(Widget);
        const auto* opt = qstyleoption_cast<const QStyleOptionHeader*>(Option);
        if (Element == CE_Header && header && opt) {
            // The face is the base style's own section.
            QProxyStyle::drawControl(CE_HeaderSection, Option, Painter, Widget);
            TVTHelper::TreeHeaderDraw(*Painter, header, opt->section, opt->rect, opt->state & State_MouseOver,
                opt->state & State_Sunken);
            return;
        }
        // Beyond the last section the header goes on as an empty button face, not as the window's colour.
        if (Element == CE_HeaderEmptyArea && header) {
            QStyleOptionHeader empty;
            empty.QStyleOption::operator=(*Option);
            empty.state = (Option->state & State_Enabled) | State_Raised | State_Horizontal;
            empty.position = QStyleOptionHeader::End;
            QProxyStyle::drawControl(CE_HeaderSection, &empty, Painter, Widget);
            return;
        }
        QProxyStyle::drawControl(Element, Option, Painter, Widget);
    }
};

// In cell selection only the node's text shows that it is selected: the indent and the branch beside
// it keep the view's background, as they do for any other node.
class TSkinTreeStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
        QStyleHintReturn* Return) const override
    {
        const auto* view = qobject_cast<const QAbstractItemView*>(Widget);
        if (Hint == SH_ItemView_ShowDecorationSelected && view && !IsFullRow(view))
            return 0;
        return QProxyStyle::styleHint(Hint, Option, Widget, Return);
    }
};

// Focused and selected cells painted as the skin does; the rest as usual.
class TSkinItemDelegate : public QStyledItemDelegate {
public:
    explicit TSkinItemDelegate(QObject* Parent)
        : QStyledItemDelegate(Parent)
    {
        setObjectName(QString::fromLatin1(SkinDelegateName));
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const auto* view = qobject_cast<const QAbstractItemView*>(Option.widget);
        const QModelIndex current = view ? view->currentIndex() : QModelIndex();
        const bool focusedNode
            = current.isValid() && current.row() == Index.row() && current.parent() == Index.parent();
        const bool selected = Option.state & QStyle::State_Selected;
        if (!view || (!selected && !focusedNode)) {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        QStyleOptionViewItem opt = Option;
        initStyleOption(&opt, Index);
        QStyle* style = view->style();
        const bool fullRow = IsFullRow(view);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QString text = opt.text;

        // What the skin does not cover is painted unselected.
        QStyleOptionViewItem plain = opt;
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        plain.text.clear();
        if (fullRow) {
            plain.features
                &= ~(QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration);
            plain.icon = QIcon();
        }
        // The view has already painted the selection across the cell; the unselected part gets its
        // own background back.
        const QBrush base = (opt.features & QStyleOptionViewItem::Alternate) ? opt.palette.alternateBase()
                                                                             : opt.palette.base();
        Painter->fillRect(opt.rect, opt.backgroundBrush.style() != Qt::NoBrush ? opt.backgroundBrush : base);
        style->drawControl(QStyle::CE_ItemViewItem, &plain, Painter, view);

        QRect r = opt.rect;
        // The text stays where the style puts it in an unselected cell, so it does not move as the focus
        // comes and goes.
        const QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
        if (!fullRow) {
            r = textArea;
            // The fill covers the text as painted: a value of several lines shows its first line only.
            const int textWidth = opt.fontMetrics.horizontalAdvance(ShownLine(
                                      text, opt.fontMetrics, opt.textElideMode, r.width() - 2 * margin))
                + 2 * margin;
            if (textWidth < r.width()) {
                r.setWidth(textWidth);
                const Qt::Alignment h = opt.displayAlignment & Qt::AlignHorizontal_Mask;
                r = QStyle::alignedRect(opt.direction, h ? h : Qt::AlignLeft, r.size(), textArea);
            }
        }
        Painter->save();
        Painter->setClipRect(opt.rect);
        if (focusedNode && (!fullRow || Index.column() == current.column()))
            TVTHelper::DrawSelectedItemBackground(*Painter, r);
        else
            Painter->fillRect(r, QColor::fromRgb(SelectionFill));

        if (fullRow && (opt.features & QStyleOptionViewItem::HasCheckIndicator)) {
            const int state = Index.data(Qt::CheckStateRole).toInt();
            const bool enabled = Index.flags() & Qt::ItemIsEnabled;
            const QList<QImage>* images = CheckImages();
            QRect check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, view);
            if (images && images->size() == 21) {
                const QImage& image
                    = images->at(CheckImageIndex(state, opt.state & QStyle::State_MouseOver, false, enabled));
                const QPoint at(check.left() + (check.width() - image.width()) / 2,
                    r.top() + (r.height() - image.height()) / 2);
                Painter->drawImage(at, image);
            } else {
                QStyleOptionViewItem box = opt;
                box.rect = check;
                box.state = (box.state & ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange))
                    | (state == Qt::Checked                 ? QStyle::State_On
                            : state == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                            : QStyle::State_Off);
                style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, Painter, view);
            }
            r.setLeft(check.right() + 1 + 2);
        }
        if (fullRow && (opt.features & QStyleOptionViewItem::HasDecoration) && !opt.icon.isNull()) {
            const QSize size = opt.decorationSize;
            const QPixmap pixmap
                = opt.icon.pixmap(size, Painter->device() ? Painter->device()->devicePixelRatioF() : 1.0,
                    (opt.state & QStyle::State_Enabled) ? QIcon::Normal : QIcon::Disabled);
            Painter->drawPixmap(QPoint(r.left() + 4, r.top() + (r.height() - size.height()) / 2), pixmap);
            r.setLeft(r.left() + 4 + size.width() + 2);
        }
        if (!text.isEmpty()) {
            const QVariant fg = Index.data(Qt::ForegroundRole);
            const QColor pen
                = fg.canConvert<QBrush>() && fg.isValid() ? fg.value<QBrush>().color() : QColor(Qt::black);
            // The style lays the text out as it does for the cells around it: on one line, a value of
            // several lines cut after its first, elided the same way.
            QStyleOptionViewItem shown = opt;
            shown.rect = textArea;
            shown.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
            shown.features
                = (opt.features & QStyleOptionViewItem::WrapText) | QStyleOptionViewItem::HasDisplay;
            shown.icon = QIcon();
            shown.backgroundBrush = Qt::NoBrush;
            for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
                shown.palette.setColor(group, QPalette::Text, pen);
            style->drawControl(QStyle::CE_ItemViewItem, &shown, Painter, view);
        }
        Painter->restore();
    }
};

} // namespace

TVTHelper* VTHelper()
{
    return HelperInstance().get();
}

const QList<QImage>* CheckImages()
{
    return CheckImageInstance().get();
}

int CheckImageIndex(int CheckState, bool Hot, bool Pressed, bool Enabled)
{
    const int base = CheckState == Qt::Checked ? 13 : CheckState == Qt::PartiallyChecked ? 17 : 9;
    return base + (!Enabled ? 3 : Pressed ? 2 : Hot ? 1 : 0);
}

void FreeVTSpTBX()
{
    // Each reference is cleared before its object goes.
    std::unique_ptr<TVTHelper> helper = std::move(HelperInstance());
    std::unique_ptr<QList<QImage>> images = std::move(CheckImageInstance());
}

void TVTHelper::TreeAfterAutoFitColumns(QHeaderView* Header)
{
    if (!Header || !Header->model())
        return;
    // The header's own setting: an "off" inherited from a parent that holds its painting must not come
    // back as the header's own.
    const bool updates = !Header->testAttribute(Qt::WA_ForceUpdatesDisabled);
    Header->setUpdatesEnabled(false);
    for (int i = 0; i < Header->count(); ++i) {
        const int w = CaptionFitWidth(Header, i);
        if (Header->sectionSize(i) < w)
            Header->resizeSection(i, w);
    }
    Header->setUpdatesEnabled(updates);
}

int CaptionFitWidth(const QHeaderView* Header, int Section)
{
    if (!Header || !Header->model())
        return 0;
    const QString caption
        = Header->model()->headerData(Section, Header->orientation(), Qt::DisplayRole).toString();
    return QFontMetrics(Header->font()).horizontalAdvance(caption) + 20;
}

std::array<QPoint, 3> SortArrowPoints(const QRect& R, bool Ascending)
{
    const int x = R.left() + R.width() - 8; // the right edge, exclusive
    const int y = (R.top() + R.top() + R.height()) / 2 - 2;
    if (Ascending)
        return { QPoint(x, y), QPoint(x - 3, y + 3), QPoint(x + 3, y + 3) };
    return { QPoint(x - 3, y), QPoint(x + 3, y), QPoint(x, y + 3) };
}

void TVTHelper::TreeHeaderDraw(
    QPainter& Canvas, const QHeaderView* Header, int Column, const QRect& R, bool /*Hover*/, bool /*Pressed*/)
{
    QRect r = R.adjusted(2 + 2, 1, -2, -1);
    if (Header->isSortIndicatorShown() && Header->sortIndicatorSection() == Column) {
        const auto pts = SortArrowPoints(r, Header->sortIndicatorOrder() == Qt::AscendingOrder);
        Canvas.save();
        Canvas.setRenderHint(QPainter::Antialiasing, false);
        Canvas.setPen(QColor::fromRgb(SortArrowColor));
        Canvas.setBrush(QColor::fromRgb(SortArrowColor));
        Canvas.drawPolygon(pts.data(), 3);
        Canvas.restore();
        r.setRight(r.right() - 8);
    }
    const QAbstractItemModel* model = Header->model();
    if (!model)
        return;
    QString caption = model->headerData(Column, Header->orientation(), Qt::DisplayRole).toString();
    // The caption is aligned as its column: as the model says for the section, else as the column's
    // cells are, which are left-aligned unless the model says otherwise.
    QVariant align = model->headerData(Column, Header->orientation(), Qt::TextAlignmentRole);
    if (!align.isValid() && Header->orientation() == Qt::Horizontal && model->rowCount() > 0)
        align = model->data(model->index(0, Column), Qt::TextAlignmentRole);
    // Models give the alignment as a number or as the flags themselves.
    const Qt::Alignment a = !align.isValid()                       ? Qt::Alignment(Qt::AlignLeft)
        : align.metaType() == QMetaType::fromType<Qt::Alignment>() ? align.value<Qt::Alignment>()
                                                                   : Qt::Alignment(align.toInt());
    const Qt::Alignment h = a & Qt::AlignRight ? Qt::AlignRight
        : a & Qt::AlignHCenter                 ? Qt::AlignHCenter
                                               : Qt::AlignLeft;
    Canvas.save();
    Canvas.setPen(Header->palette().color(QPalette::ButtonText));
    Canvas.setBrush(Qt::NoBrush);
    const QFontMetrics fm(Header->font());
    if (caption.contains(QLatin1Char('\r'))) {
        caption.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        caption.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QRect measured
            = fm.boundingRect(QRect(0, 0, r.width(), 100000), int(h | Qt::TextWordWrap), caption);
        QRect block(r.left(), r.top() + (r.height() - measured.height()) / 2, r.width(), measured.height());
        Canvas.drawText(block, int(h | Qt::TextWordWrap), caption);
    } else {
        Canvas.drawText(r, int(h | Qt::AlignVCenter | Qt::TextSingleLine),
            fm.elidedText(caption, Qt::ElideRight, r.width()));
    }
    Canvas.restore();
}

void TVTHelper::DrawSelectedItemBackground(QPainter& Canvas, const QRect& R)
{
    Canvas.save();
    QLinearGradient g(R.topLeft(), R.bottomLeft());
    g.setColorAt(0, QColor(0xDC, 0xEB, 0xFC));
    g.setColorAt(1, QColor(0xC1, 0xDB, 0xFC));
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.fillRect(R, g);
    Canvas.setPen(QColor(0x7D, 0xA2, 0xCE));
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawRect(R.adjusted(0, 0, -1, -1));
    Canvas.restore();
}

void AutoFitColumns(QAbstractItemView* Tree)
{
    QHeaderView* header = nullptr;
    if (auto* tree = qobject_cast<QTreeView*>(Tree)) {
        header = tree->header();
        for (int i = 0; i < header->count(); ++i)
            tree->resizeColumnToContents(i);
    } else if (auto* table = qobject_cast<QTableView*>(Tree)) {
        header = table->horizontalHeader();
        table->resizeColumnsToContents();
    }
    TVTHelper::TreeAfterAutoFitColumns(header);
}

namespace {

// A proxy owns the style it stands on, so it gets an instance of the application's own; without one it
// would stand on the platform's default, whatever style the program chose.
QStyle* ApplicationStyleCopy()
{
    return QStyleFactory::create(QApplication::style()->name());
}

void SkinHeader(QHeaderView* Header)
{
    // A header drawn by a style of its own keeps it.
    if (Header && Header->style() == QApplication::style() && !Header->testAttribute(Qt::WA_SetStyle)) {
        auto* style = new TSkinHeaderStyle(ApplicationStyleCopy());
        style->setParent(Header);
        Header->setStyle(style);
    }
}

} // namespace

void SkinVirtualTree(QAbstractItemView* Tree)
{
    if (!Tree)
        return;
    if (!HelperInstance())
        HelperInstance() = std::make_unique<TVTHelper>();
    if (Tree->property(CheckSupportProperty).toBool() && !CheckImageInstance())
        CheckImageInstance() = std::make_unique<QList<QImage>>(BuildCheckImages());

    QHeaderView* header = nullptr;
    if (auto* tree = qobject_cast<QTreeView*>(Tree))
        header = tree->header();
    else if (auto* table = qobject_cast<QTableView*>(Tree))
        header = table->horizontalHeader();

    const bool first = !Tree->property(SkinnedProperty).toBool();
    Tree->setProperty(SkinnedProperty, true);
    if (header && first) {
        // Runs after the view's own fit to contents, which connected first.
        QObject::connect(header, &QHeaderView::sectionHandleDoubleClicked, header,
            [header](int) { TVTHelper::TreeAfterAutoFitColumns(header); });
    }
    SkinHeader(header);
    // A tree drawn by a style of its own keeps it.
    if (qobject_cast<QTreeView*>(Tree) && Tree->style() == QApplication::style()
        && !Tree->testAttribute(Qt::WA_SetStyle)) {
        auto* style = new TSkinTreeStyle(ApplicationStyleCopy());
        style->setParent(Tree);
        Tree->setStyle(style);
    }
    // Other column headers that a table view carries (such as the caption of a fixed column) look alike.
    if (qobject_cast<QTableView*>(Tree))
        for (QHeaderView* other : Tree->findChildren<QHeaderView*>(Qt::FindDirectChildrenOnly))
            if (other->orientation() == Qt::Horizontal)
                SkinHeader(other);
    // A view with a delegate of its own paints its cells itself and is left alone.
    QAbstractItemDelegate* delegate = Tree->itemDelegate();
    const bool ours = delegate && delegate->objectName() == QLatin1String(SkinDelegateName);
    if (!ours && (!delegate || delegate->metaObject() == &QStyledItemDelegate::staticMetaObject)) {
        Tree->setItemDelegate(new TSkinItemDelegate(Tree));
        if (delegate && delegate->parent() == Tree)
            delegate->deleteLater();
    }
    // A full-row view erases its selected rows (the branch area too) with the pale fill.
    if (IsFullRow(Tree)) {
        QPalette pal = Tree->palette();
        for (auto group : { QPalette::Active, QPalette::Inactive }) {
            pal.setColor(group, QPalette::Highlight, QColor::fromRgb(SelectionFill));
            pal.setColor(group, QPalette::HighlightedText, Qt::black);
        }
        Tree->setPalette(pal);
    }
}

void SkinVirtualTrees(QWidget* Control)
{
    if (!Control)
        return;
    for (QObject* child : Control->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget)
            continue;
        if (qobject_cast<QTreeView*>(widget) || qobject_cast<QTableView*>(widget))
            SkinVirtualTree(static_cast<QAbstractItemView*>(widget));
        else
            SkinVirtualTrees(widget);
    }
}
