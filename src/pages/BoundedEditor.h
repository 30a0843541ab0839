// The editor component as the SQL editor uses it, kept within the blank columns it takes right of a line's
// end. The component turns an x coordinate into a position so many blanks past the end of its line, and its
// own check ends the process at 800,000 of them: a click beside a short line while the view shows the far end
// of a line of millions of characters, or a rectangle whose side lies that far out. Points, rectangles and
// rectangular pastes are kept well inside that limit.
#pragma once
#include <QPoint>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

class TBoundedEditor : public QsciScintilla {
    Q_OBJECT

public:
    explicit TBoundedEditor(QWidget* Parent = nullptr);

    void paste() override;

    // The blanks past a line's end that the component takes, and how many of them this editor lets it reach.
    static constexpr long kComponentColumns = 800000;
    static constexpr long kFarColumns = kComponentColumns / 2;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    QByteArray fromMimeData(const QMimeData* Source, bool& Rectangular) const override;

private:
    // A left press or double click; RectangleKey is the modifier with which the component starts a rectangle.
    void Press(QMouseEvent* Event, Qt::KeyboardModifier RectangleKey, bool Double);
    // Whether a point lies so far right of the end of the line under it that the component must not see it;
    // EndX then gets the view x of that line's end.
    bool FarPastLineEnd(QPoint Pos, long& EndX) const;
    // Scrolls sideways so that the end of the line under the point lies just left of it.
    void BringLineEndNear(QPoint Pos);
    // While the mouse drags a rectangle: beyond the columns allowed it goes on as an ordinary selection.
    void KeepDragNear(QPoint Pos);
    // Whether a key that extends a rectangle may do so; false when it must extend an ordinary selection.
    bool RectangleKeyAllowed(int Command);
    // A paste or drop, as one step to undo: the blanks that a rectangle needs below it go in with it.
    template <typename Action> void AsOneStep(Action&& Paste);
    // Before a rectangle goes in: takes away the selection it replaces and pads the lines below the point
    // where it goes up to its x, each at once, where the component would add one blank at a time and lay the
    // line out again after each. False when the lines it takes cannot be told beforehand (text moved by a
    // drop) and the point lies too far out for the component: then it goes in as text.
    bool PadBelow(const QByteArray& Text) const;
    void MakeStream();
    // Whether the component takes a press at the point as the start of a drag: not in a margin that reports
    // its clicks, nor a Ctrl press in a margin, which selects everything.
    bool StartsDrag(QPoint Pos, bool Ctrl) const;
    // Whether a point lies in the margins, as the component takes it: there a press selects lines.
    bool InSelectionMargin(QPoint Pos) const;
    bool Rectangular() const;
    int MarginsWidth() const;
    long DocumentX(long ViewX) const;
    long PositionX(long Pos) const;
    double BlankWidth() const;
    double FarWidth() const { return kFarColumns * BlankWidth(); }
    long Step() const;

    QTimer FDragWatch; // the component moves a drag on its own timer too, as it scrolls
    QPoint FLastPoint; // the point the component last saw
    bool FDragging = false; // the component follows the mouse with its button down
    bool FDropping = false;
    bool FDropMoves = false; // text of this editor moved by the drop, which changes the lines first
    long FDropPos = 0;
    mutable double FBlank = 0;
    mutable long FBlankKey = -1;
    mutable long FBlankZoom = 0;
    mutable const QsciLexer* FBlankLexer = nullptr;
};
