// A label that breaks its lines inside a word where it must, with a mouse selection.
#include "Common/ui/WrapLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>
#include <QtMath>
#include <algorithm>
#include <utility>

namespace {

// The layout takes the text's line breaks as its own; they keep their place in the text.
QString LaidText(QString Text)
{
    Text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return Text;
}

// Ends Line after the first Length characters it holds. The line counts its columns in the clusters the
// font shapes, and a ligature ("fi"), a letter with accents added or a character beyond the 16-bit range
// is one cluster of several characters, so a column a character can run the line on into the next word.
// That count, right for most lines, is tried first; a line that runs on by some characters is tried with
// as many columns fewer, which may be too few, and the count is then sought by halves between the two.
// A place inside a cluster ends the line before that cluster.
void EndAt(QTextLine& Line, int Length, int Width)
{
    int lo = 1, hi = Length, columns = Length, best = 0;
    for (;;) {
        Line.setNumColumns(columns, Width);
        const int got = Line.textLength();
        if (got == Length)
            return;
        if (got < Length) {
            best = columns;
            lo = columns + 1;
        } else
            hi = columns - 1;
        if (lo > hi)
            break;
        // Each character past the place is at most one column.
        columns = got > Length ? std::clamp(columns - (got - Length), lo, hi) : (lo + hi + 1) / 2;
    }
    if (best > 0)
        Line.setNumColumns(best, Width);
    else
        Line.setLineWidth(Width);
}

} // namespace

TWrapLabel::TWrapLabel(QWidget* Parent)
    : QLabel(Parent)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
}

qreal TWrapLabel::Lay(QTextLayout& Layout, int Width) const
{
    const QString text = LaidText(this->text());
    Layout.setText(text);
    Layout.setFont(font());
    // Lines break at the last place the text may break that fits, inside a word where none does. The
    // layout's own mode for that seeks the end of a word before it breaks inside it, which for a word
    // of many lines (a table name of thousands of characters) takes as long as the word per line; here
    // each line costs what it holds.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    Layout.setTextOption(option);
    QList<int> breaks;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary())
        if (finder.boundaryReasons() & QTextBoundaryFinder::BreakOpportunity)
            breaks << int(at);
    const int width = std::max(Width, 1);
    Layout.beginLayout();
    qreal y = 0;
    const int leading = fontMetrics().leading();
    for (QTextLine line = Layout.createLine(); line.isValid(); line = Layout.createLine()) {
        line.setLineWidth(width);
        const int start = line.textStart();
        int end = start + line.textLength();
        if (end < text.size() && text.at(end - 1) != QChar::LineSeparator) {
            // Blanks after the last character that fits stay on the line, as they take no room there.
            int blanks = end;
            while (
                blanks < text.size() && text.at(blanks).isSpace() && text.at(blanks) != QChar::LineSeparator)
                ++blanks;
            const auto after = std::upper_bound(breaks.cbegin(), breaks.cend(), blanks);
            if (after != breaks.cbegin() && *std::prev(after) > start && *std::prev(after) != end)
                EndAt(line, *std::prev(after) - start, width);
        }
        line.setPosition(QPointF(0, y));
        y += line.height() + leading;
    }
    Layout.endLayout();
    return Layout.boundingRect().height();
}

const QTextLayout& TWrapLabel::Laid(int Width) const
{
    if (FLaidWidth != Width || FLaidText != text() || FLaidFont != font()) {
        Lay(FLayout, Width);
        FLaidWidth = Width;
        FLaidText = text();
        FLaidFont = font();
    }
    return FLayout;
}

int TWrapLabel::TextHeight(int Width) const
{
    if (FHeightsText != text() || FHeightsFont != font()) {
        FHeights.clear();
        FHeightsText = text();
        FHeightsFont = font();
    }
    if (const auto known = FHeights.constFind(Width); known != FHeights.cend())
        return *known;
    QTextLayout layout;
    const int height = std::max(qCeil(Lay(layout, Width)), fontMetrics().height());
    FHeights.insert(Width, height);
    return height;
}

int TWrapLabel::heightForWidth(int Width) const
{
    return TextHeight(Width);
}

namespace {

// The widths a layout is offered for the label, in average characters.
constexpr int kHintChars = 80;
constexpr int kMinimumChars = 20;

} // namespace

QSize TWrapLabel::sizeHint() const
{
    // Asked without wrapping, the label tells the width of its text on one line, as any label does.
    if (!wordWrap())
        return QLabel::sizeHint();
    const int width = std::min(QLabel::sizeHint().width(), fontMetrics().averageCharWidth() * kHintChars);
    return QSize(width, TextHeight(width));
}

QSize TWrapLabel::minimumSizeHint() const
{
    if (!wordWrap())
        return QLabel::minimumSizeHint();
    const int width
        = std::min(QLabel::minimumSizeHint().width(), fontMetrics().averageCharWidth() * kMinimumChars);
    return QSize(width, TextHeight(width));
}

QStringList TWrapLabel::ShownLines() const
{
    const QTextLayout& layout = Laid(width());
    QStringList lines;
    const QString shown = layout.text();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        lines << shown.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
    }
    return lines;
}

int TWrapLabel::Place(const QRect& Rect, int MaxHeight)
{
    const int height = std::max(Rect.height(), TextHeight(Rect.width()));
    if (height <= MaxHeight) {
        if (FArea) {
            // Back in its own place, as the label it was.
            QWidget* home = FArea->parentWidget();
            const bool focused = hasFocus();
            FArea->takeWidget();
            setParent(home);
            delete FArea;
            show();
            if (focused)
                setFocus();
        }
        setGeometry(Rect.left(), Rect.top(), Rect.width(), height);
        return height;
    }
    if (!FArea) {
        auto* area = new QScrollArea(parentWidget());
        area->setObjectName(objectName() + QStringLiteral("Area"));
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The keys stay with the box's buttons; arrows and pages scroll once the text was clicked into.
        area->setFocusPolicy(Qt::NoFocus);
        area->viewport()->setAutoFillBackground(false);
        area->setWidget(this);
        setAutoFillBackground(false);
        area->show();
        FArea = area;
    }
    FArea->setGeometry(Rect.left(), Rect.top(), Rect.width(), MaxHeight);
    const int inner = std::max(1, Rect.width() - FArea->verticalScrollBar()->sizeHint().width());
    resize(inner, TextHeight(inner));
    return MaxHeight;
}

QPointF TWrapLabel::Origin(const QTextLayout& Layout) const
{
    if (!(alignment() & Qt::AlignVCenter))
        return QPointF(0, 0);
    return QPointF(0, std::max(0.0, (height() - Layout.boundingRect().height()) / 2));
}

void TWrapLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const QTextLayout& layout = Laid(width());
    QList<QTextLayout::FormatRange> selections;
    if (const auto [from, to] = Selection(); from != to) {
        QTextLayout::FormatRange selected;
        selected.start = from;
        selected.length = to - from;
        selected.format.setBackground(palette().brush(QPalette::Highlight));
        selected.format.setForeground(palette().brush(QPalette::HighlightedText));
        selections << selected;
    }
    layout.draw(&p, Origin(layout), selections);
}

void TWrapLabel::SetSelectable(bool Value)
{
    FSelectable = Value;
    FAnchor = FCursor = 0;
    // A click selects without taking the keys from the box's buttons; the copy key reaches the label
    // once the user has clicked into it.
    setFocusPolicy(Value ? Qt::ClickFocus : Qt::NoFocus);
    setCursor(Value ? Qt::IBeamCursor : Qt::ArrowCursor);
    update();
}

std::pair<int, int> TWrapLabel::Selection() const
{
    // A new text may be shorter than the one selected in.
    const int size = int(text().size());
    const int a = std::min(FAnchor, size), b = std::min(FCursor, size);
    return { std::min(a, b), std::max(a, b) };
}

QString TWrapLabel::SelectedText() const
{
    const auto [from, to] = Selection();
    return text().mid(from, to - from);
}

int TWrapLabel::PositionAt(const QPoint& Point) const
{
    const QTextLayout& layout = Laid(width());
    if (layout.lineCount() == 0)
        return 0;
    const QPointF at = QPointF(Point) - Origin(layout);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (at.y() < line.y() + line.height() || i == layout.lineCount() - 1)
            return line.xToCursor(at.x());
    }
    return 0;
}

void TWrapLabel::mousePressEvent(QMouseEvent* Event)
{
    if (!FSelectable || Event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(Event);
        return;
    }
    FAnchor = FCursor = PositionAt(Event->position().toPoint());
    FSelecting = true;
    update();
}

void TWrapLabel::mouseMoveEvent(QMouseEvent* Event)
{
    if (!FSelecting) {
        QLabel::mouseMoveEvent(Event);
        return;
    }
    FCursor = PositionAt(Event->position().toPoint());
    // A selection dragged past the shown part scrolls the text along.
    if (FArea)
        FArea->ensureVisible(Event->position().toPoint().x(), Event->position().toPoint().y(), 0, 0);
    update();
}

void TWrapLabel::mouseReleaseEvent(QMouseEvent* Event)
{
    if (!FSelecting) {
        QLabel::mouseReleaseEvent(Event);
        return;
    }
    FSelecting = false;
    if (!SelectedText().isEmpty() && QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setText(SelectedText(), QClipboard::Selection);
}

void TWrapLabel::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (!FSelectable || Event->button() != Qt::LeftButton) {
        QLabel::mouseDoubleClickEvent(Event);
        return;
    }
    // The word under the mouse, as a double click selects one elsewhere.
    const QTextLayout& layout = Laid(width());
    const int at = PositionAt(Event->position().toPoint());
    FAnchor = layout.previousCursorPosition(std::min(at + 1, int(text().size())), QTextLayout::SkipWords);
    FCursor = layout.nextCursorPosition(FAnchor, QTextLayout::SkipWords);
    update();
}

void TWrapLabel::keyPressEvent(QKeyEvent* Event)
{
    if (FSelectable && Event->matches(QKeySequence::Copy)) {
        // Without a selection the copy key goes on to the box, which may copy the whole text.
        if (SelectedText().isEmpty()) {
            Event->ignore();
            return;
        }
        CopySelection();
        Event->accept();
        return;
    }
    if (FSelectable && Event->matches(QKeySequence::SelectAll)) {
        FAnchor = 0;
        FCursor = int(text().size());
        update();
        Event->accept();
        return;
    }
    QLabel::keyPressEvent(Event);
}

void TWrapLabel::contextMenuEvent(QContextMenuEvent* Event)
{
    if (!FSelectable) {
        QLabel::contextMenuEvent(Event);
        return;
    }
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("&Copy"), this, [this] { CopySelection(); });
    copy->setEnabled(!SelectedText().isEmpty());
    menu.addAction(tr("Select All"), this, [this] {
        FAnchor = 0;
        FCursor = int(text().size());
        update();
    });
    menu.exec(Event->globalPos());
}

void TWrapLabel::CopySelection() const
{
    if (const QString selected = SelectedText(); !selected.isEmpty())
        QApplication::clipboard()->setText(selected);
}
