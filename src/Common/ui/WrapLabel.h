// A label for the texts of the program's boxes, whose width is bounded by the screen: it breaks its
// lines at blanks where it can and inside a word (a long path or table name) where it must, so that
// every character shows. Its text may be selected with the mouse and copied. A text taller than its box
// allows scrolls.
#pragma once
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <QTextLayout>
#include <utility>

class TWrapLabel : public QLabel {
    Q_OBJECT
public:
    explicit TWrapLabel(QWidget* Parent = nullptr);

    // The height that the text takes when broken at Width; an empty text still takes its line.
    int TextHeight(int Width) const;
    int heightForWidth(int Width) const override;
    // In a layout: no wider than a line of usual length, since any word can be broken.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The lines as shown at the label's width, line breaks of the text left out.
    QStringList ShownLines() const;

    // Places the label at Rect's left, top and width, as tall as its text there and no less than Rect's
    // height. A text taller than MaxHeight shows in a scroll area of that height in the label's place,
    // which the label leaves again once its text fits. Returns the height taken.
    int Place(const QRect& Rect, int MaxHeight);
    // The scroll area the label shows in while its text is taller than its place; null otherwise.
    QScrollArea* ScrollArea() const { return FArea; }

    // Mouse selection, the copy key and a popup menu with Copy and Select All.
    void SetSelectable(bool Value);
    QString SelectedText() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    // Lays the text out at Width; returns the height it takes.
    qreal Lay(QTextLayout& Layout, int Width) const;
    // The text laid out at Width, kept for painting and the mouse until the text, the font or the width
    // changes: a long text takes a while to lay out.
    const QTextLayout& Laid(int Width) const;
    // Where the laid-out text starts: centred in the label's height when the label says so.
    QPointF Origin(const QTextLayout& Layout) const;
    // The position in the text nearest to a point of the label.
    int PositionAt(const QPoint& Point) const;
    // The selected part of the text, first to last position.
    std::pair<int, int> Selection() const;
    void CopySelection() const;

    mutable QTextLayout FLayout;
    mutable int FLaidWidth = -1;
    mutable QString FLaidText;
    mutable QFont FLaidFont;
    // The heights of the text at the widths asked for, for the text and font they were measured in.
    mutable QHash<int, int> FHeights;
    mutable QString FHeightsText;
    mutable QFont FHeightsFont;
    QPointer<QScrollArea> FArea;
    bool FSelectable = false;
    bool FSelecting = false;
    int FAnchor = 0;
    int FCursor = 0;
};
