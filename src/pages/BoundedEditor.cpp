#include "pages/BoundedEditor.h"
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>
#include <algorithm>
#include <cmath>
#include <memory>

using Sci = QsciScintillaBase;

namespace {

// The same mouse event at another place or with other modifiers.
std::unique_ptr<QMouseEvent> Changed(const QMouseEvent& Event, QPoint Pos, Qt::KeyboardModifiers Modifiers)
{
    const QPointF shift = QPointF(Pos) - Event.position();
    auto changed = std::make_unique<QMouseEvent>(Event.type(), QPointF(Pos), Event.scenePosition() + shift,
        Event.globalPosition(), Event.button(), Event.buttons(), Modifiers, Event.pointingDevice());
    changed->setTimestamp(Event.timestamp());
    return changed;
}

} // namespace

TBoundedEditor::TBoundedEditor(QWidget* Parent)
    : QsciScintilla(Parent)
{
    FDragWatch.setInterval(50);
    connect(&FDragWatch, &QTimer::timeout, this, [this] {
        if (!FDragging || !Rectangular()) {
            FDragWatch.stop();
            return;
        }
        KeepDragNear(FLastPoint);
    });
}

void TBoundedEditor::paste()
{
    AsOneStep([this] { QsciScintilla::paste(); });
}

void TBoundedEditor::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::MiddleButton) {
        // Pastes the text selected elsewhere.
        AsOneStep([&] { QsciScintilla::mousePressEvent(Event); });
        return;
    }
    if (Event->button() != Qt::LeftButton) {
        QsciScintilla::mousePressEvent(Event);
        return;
    }
    // The component's port starts a rectangle with Ctrl on a press, except on Windows and macOS.
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
    Press(Event, Qt::AltModifier, false);
#else
    Press(Event, Qt::ControlModifier, false);
#endif
}

void TBoundedEditor::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton) {
        QsciScintilla::mouseDoubleClickEvent(Event);
        return;
    }
    Press(Event, Qt::AltModifier, true);
}

void TBoundedEditor::Press(QMouseEvent* Event, Qt::KeyboardModifier RectangleKey, bool Double)
{
    const QPoint pos = Event->position().toPoint();
    Qt::KeyboardModifiers modifiers = Event->modifiers();
    const bool inMargin = InSelectionMargin(pos);
    // Without Shift the component asks whether the point lies in the selection, by a position as many blanks
    // past the line's end as the point lies: the view first comes to the line's end.
    if (!(modifiers & Qt::ShiftModifier)) {
        if (!inMargin)
            BringLineEndNear(pos);
        // A press keeps the rectangle of the last one under an ordinary selection, and lays it out again when
        // it starts a rectangle, before it sets the new one.
        if ((modifiers & RectangleKey) && !Rectangular()) {
            const long anchor = long(SendScintilla(Sci::SCI_GETANCHOR));
            const long caret = long(SendScintilla(Sci::SCI_GETCURRENTPOS));
            SendScintilla(Sci::SCI_CLEARSELECTIONS);
            SendScintilla(Sci::SCI_SETSELECTION, ulong(caret), long(anchor));
        }
    } else if (!inMargin && (Rectangular() || (modifiers & RectangleKey))) {
        // Shift takes the rectangle from its anchor to the point at once.
        const double far = FarWidth();
        if (DocumentX(pos.x()) >= far || PositionX(long(SendScintilla(Sci::SCI_GETANCHOR))) >= far) {
            if (Rectangular())
                MakeStream();
            modifiers &= ~RectangleKey;
        }
    }
    FLastPoint = pos;
    if (modifiers == Event->modifiers()) {
        Double ? QsciScintilla::mouseDoubleClickEvent(Event) : QsciScintilla::mousePressEvent(Event);
    } else {
        const auto changed = Changed(*Event, pos, modifiers);
        Double ? QsciScintilla::mouseDoubleClickEvent(changed.get())
               : QsciScintilla::mousePressEvent(changed.get());
        Event->setAccepted(changed->isAccepted());
    }
    FDragging = StartsDrag(pos, modifiers & Qt::ControlModifier);
    if (FDragging && Rectangular())
        FDragWatch.start();
}

void TBoundedEditor::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint pos = Event->position().toPoint();
    if (FDragging && !(Event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere: the component follows the mouse until it hears of one, where it last
        // saw the mouse.
        const QPointF at(FLastPoint);
        QMouseEvent release(QEvent::MouseButtonRelease, at, viewport()->mapToGlobal(at), Qt::LeftButton,
            Qt::NoButton, Event->modifiers());
        mouseReleaseEvent(&release);
    }
    if (FDragging) {
        // The component extends the selection to the point by a position on its line: no blanks are counted.
        KeepDragNear(pos);
        FLastPoint = pos;
        QsciScintilla::mouseMoveEvent(Event);
        return;
    }
    long endX = 0;
    if (!InSelectionMargin(pos) && FarPastLineEnd(pos, endX)) {
        // The component asks whether the point lies in the selection, for the pointer's shape. A point just
        // past the line's end lies in it exactly when the far one does.
        const auto changed = Changed(*Event, QPoint(int(endX + Step()), pos.y()), Event->modifiers());
        QsciScintilla::mouseMoveEvent(changed.get());
        Event->setAccepted(changed->isAccepted());
        return;
    }
    QsciScintilla::mouseMoveEvent(Event);
}

void TBoundedEditor::mouseReleaseEvent(QMouseEvent* Event)
{
    QsciScintilla::mouseReleaseEvent(Event);
    if (Event->button() == Qt::LeftButton) {
        FDragging = false;
        FDragWatch.stop();
    }
}

void TBoundedEditor::contextMenuEvent(QContextMenuEvent* Event)
{
    long endX = 0;
    if (FarPastLineEnd(Event->pos(), endX)) {
        // The component keeps the selection when the point lies in it, else puts the caret at the point.
        QContextMenuEvent changed(Event->reason(), QPoint(int(endX + Step()), Event->pos().y()),
            Event->globalPos(), Event->modifiers());
        QsciScintilla::contextMenuEvent(&changed);
        Event->setAccepted(changed.isAccepted());
        return;
    }
    QsciScintilla::contextMenuEvent(Event);
}

void TBoundedEditor::keyPressEvent(QKeyEvent* Event)
{
    const Qt::KeyboardModifiers modifiers
        = Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // The keys that paste or extend a rectangle hold Shift, Ctrl or Alt; typing passes at once.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier) || Event->key() == Qt::Key_Insert) {
        if (const QsciCommand* command = standardCommands()->boundTo(Event->key() | int(modifiers))) {
            if (command->command() == QsciCommand::Paste) {
                AsOneStep([&] { QsciScintilla::keyPressEvent(Event); });
                return;
            }
            if (!RectangleKeyAllowed(command->command())) {
                QKeyEvent changed(Event->type(), Event->key(), Event->modifiers() & ~Qt::AltModifier,
                    Event->text(), Event->isAutoRepeat(), ushort(Event->count()));
                QsciScintilla::keyPressEvent(&changed);
                Event->setAccepted(changed.isAccepted());
                return;
            }
        }
    }
    QsciScintilla::keyPressEvent(Event);
}

void TBoundedEditor::dragEnterEvent(QDragEnterEvent* Event)
{
    // Text dragged out of the selection: the component has let go of the mouse.
    FDragging = false;
    QsciScintilla::dragEnterEvent(Event);
}

void TBoundedEditor::dropEvent(QDropEvent* Event)
{
    const QPoint pos = Event->position().toPoint();
    FDropPos = long(SendScintilla(Sci::SCI_POSITIONFROMPOINT, ulong(pos.x()), long(pos.y())));
    FDropMoves = Event->source() == this && Event->dropAction() == Qt::MoveAction;
    FDropping = true;
    AsOneStep([&] { QsciScintilla::dropEvent(Event); });
    FDropping = false;
}

QByteArray TBoundedEditor::fromMimeData(const QMimeData* Source, bool& Rectangular) const
{
    QByteArray text = QsciScintilla::fromMimeData(Source, Rectangular);
    if (Rectangular && !PadBelow(text))
        Rectangular = false;
    return text;
}

template <typename Action> void TBoundedEditor::AsOneStep(Action&& Paste)
{
    SendScintilla(Sci::SCI_BEGINUNDOACTION);
    Paste();
    SendScintilla(Sci::SCI_ENDUNDOACTION);
}

bool TBoundedEditor::PadBelow(const QByteArray& Text) const
{
    // Text moved by a drop leaves its place first, which changes the lines.
    if (FDropping && FDropMoves)
        return PositionX(FDropPos) < FarWidth();
    // A pasted rectangle replaces the selection: taken away first, it leaves the lines that the rectangle
    // takes and the point where it goes, the start of a rectangle's or of an ordinary selection.
    if (!FDropping && !SendScintilla(Sci::SCI_GETSELECTIONEMPTY))
        SendScintilla(Sci::SCI_CLEAR);
    const long at = FDropping
        ? FDropPos
        : std::min(long(SendScintilla(Sci::SCI_GETANCHOR)), long(SendScintilla(Sci::SCI_GETCURRENTPOS)));
    const long x = PositionX(at);
    // The component pads the lines after each line break that text follows; it drops the breaks at the end.
    qsizetype length = Text.size();
    while (length > 0 && (Text[length - 1] == '\n' || Text[length - 1] == '\r'))
        --length;
    long breaks = 0;
    for (qsizetype i = 0; i < length; ++i)
        if (Text[i] == '\n' || (Text[i] == '\r' && (i + 1 >= length || Text[i + 1] != '\n')))
            ++breaks;
    const long first = long(SendScintilla(Sci::SCI_LINEFROMPOSITION, ulong(at))) + 1;
    // The blanks are measured a hundred at a time; taken a little wide, they never reach past the x.
    static const QByteArray hundred(100, ' ');
    const long measured
        = std::max(SendScintilla(Sci::SCI_TEXTWIDTH, ulong(Sci::STYLE_DEFAULT), hundred.constData()),
            SendScintilla(Sci::SCI_TEXTWIDTH, 0UL, hundred.constData()));
    if (measured < hundred.size())
        return x < FarWidth();
    const double blank = double(measured + 1) / double(hundred.size());
    // Inserted as a target, which leaves the selection that the paste replaces as it is.
    const long targetStart = long(SendScintilla(Sci::SCI_GETTARGETSTART));
    const long targetEnd = long(SendScintilla(Sci::SCI_GETTARGETEND));
    auto insert = [this](long Pos, const QByteArray& Inserted) {
        SendScintilla(Sci::SCI_SETTARGETRANGE, ulong(Pos), long(Pos));
        SendScintilla(Sci::SCI_REPLACETARGET, ulong(Inserted.size()), Inserted.constData());
    };
    for (long line = first; line < first + breaks; ++line) {
        if (line >= long(SendScintilla(Sci::SCI_GETLINECOUNT))) {
            const long mode = long(SendScintilla(Sci::SCI_GETEOLMODE));
            insert(long(SendScintilla(Sci::SCI_GETLENGTH)),
                mode == Sci::SC_EOL_CRLF     ? "\r\n"
                    : mode == Sci::SC_EOL_CR ? "\r"
                                             : "\n");
        }
        // Short of the x by a few blanks, which the component adds as it measures them.
        for (int round = 0; round < 4; ++round) {
            const long lineEnd = long(SendScintilla(Sci::SCI_GETLINEENDPOSITION, ulong(line)));
            const long blanks = long((x - PositionX(lineEnd)) / blank) - 2;
            if (blanks < 2)
                break;
            insert(lineEnd, QByteArray(blanks, ' '));
        }
    }
    SendScintilla(Sci::SCI_SETTARGETRANGE, ulong(targetStart), long(targetEnd));
    return true;
}

bool TBoundedEditor::RectangleKeyAllowed(int Command)
{
    switch (Command) {
    case QsciCommand::LineDownRectExtend:
    case QsciCommand::LineUpRectExtend:
    case QsciCommand::CharLeftRectExtend:
    case QsciCommand::CharRightRectExtend:
    case QsciCommand::HomeRectExtend:
    case QsciCommand::VCHomeRectExtend:
    case QsciCommand::LineEndRectExtend:
    case QsciCommand::PageUpRectExtend:
    case QsciCommand::PageDownRectExtend:
        break;
    default:
        return true;
    }
    const double far = FarWidth();
    // The anchor of the rectangle, or of the selection that becomes one, and the caret.
    const long anchor = long(SendScintilla(Sci::SCI_GETANCHOR));
    const long caret = long(SendScintilla(Sci::SCI_GETCURRENTPOS));
    if (PositionX(anchor) >= far || PositionX(caret) >= far)
        return false;
    const long line = long(SendScintilla(Sci::SCI_LINEFROMPOSITION, ulong(caret)));
    switch (Command) {
    case QsciCommand::LineEndRectExtend:
        return PositionX(long(SendScintilla(Sci::SCI_GETLINEENDPOSITION, ulong(line)))) < far;
    case QsciCommand::LineDownRectExtend:
    case QsciCommand::LineUpRectExtend:
    case QsciCommand::PageDownRectExtend:
    case QsciCommand::PageUpRectExtend: {
        // The caret goes to the remembered column of the line it reaches, which may lie far out when that
        // line is a long one: there it takes the caret's own column.
        const bool down
            = Command == QsciCommand::LineDownRectExtend || Command == QsciCommand::PageDownRectExtend;
        long lines = 1;
        if (Command == QsciCommand::PageDownRectExtend || Command == QsciCommand::PageUpRectExtend)
            lines = std::max(1L, long(SendScintilla(Sci::SCI_LINESONSCREEN)) - 1);
        const long shown = long(SendScintilla(Sci::SCI_VISIBLEFROMDOCLINE, ulong(line)));
        const long lineCount = long(SendScintilla(Sci::SCI_GETLINECOUNT));
        const long reached = std::clamp(long(SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE,
                                            ulong(std::max(0L, shown + (down ? lines : -lines))))),
            0L, lineCount - 1);
        if (PositionX(long(SendScintilla(Sci::SCI_GETLINEENDPOSITION, ulong(reached)))) >= far)
            SendScintilla(Sci::SCI_CHOOSECARETX);
        return true;
    }
    default:
        return true;
    }
}

bool TBoundedEditor::FarPastLineEnd(QPoint Pos, long& EndX) const
{
    // A point lies no farther past a line's end than right of the text's start, and a blank is wider than a
    // quarter of a pixel: most points are decided without laying out a line.
    if (DocumentX(Pos.x()) < kFarColumns / 4)
        return false;
    const long height = long(SendScintilla(Sci::SCI_TEXTHEIGHT, 0UL));
    if (height <= 0)
        return false;
    // The line under the point, as the component finds it.
    const long shown = std::max(0L,
        long(SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE))
            + long(std::floor(double(Pos.y()) / double(height))));
    const long line = long(SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, ulong(shown)));
    if (line < 0 || line >= long(SendScintilla(Sci::SCI_GETLINECOUNT)))
        return false;
    EndX = long(
        SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, SendScintilla(Sci::SCI_GETLINEENDPOSITION, line)));
    return Pos.x() - EndX >= FarWidth();
}

void TBoundedEditor::BringLineEndNear(QPoint Pos)
{
    long endX = 0;
    if (!FarPastLineEnd(Pos, endX))
        return;
    const long offset = long(SendScintilla(Sci::SCI_GETXOFFSET));
    SendScintilla(Sci::SCI_SETXOFFSET, ulong(std::max(0L, offset + endX + Step() - Pos.x())));
}

void TBoundedEditor::KeepDragNear(QPoint Pos)
{
    if (!Rectangular())
        return;
    const double far = FarWidth();
    if (DocumentX(Pos.x()) >= far || PositionX(long(SendScintilla(Sci::SCI_GETANCHOR))) >= far)
        MakeStream();
}

void TBoundedEditor::MakeStream()
{
    const long anchor = long(SendScintilla(Sci::SCI_GETANCHOR));
    const long caret = long(SendScintilla(Sci::SCI_GETCURRENTPOS));
    SendScintilla(Sci::SCI_SETEMPTYSELECTION, ulong(caret));
    SendScintilla(Sci::SCI_SETANCHOR, ulong(anchor));
}

bool TBoundedEditor::StartsDrag(QPoint Pos, bool Ctrl) const
{
    long left = 0;
    const long count = long(SendScintilla(Sci::SCI_GETMARGINS));
    for (long margin = 0; margin < count; ++margin) {
        const long width = long(SendScintilla(Sci::SCI_GETMARGINWIDTHN, ulong(margin)));
        if (Pos.x() >= left && Pos.x() < left + width
            && SendScintilla(Sci::SCI_GETMARGINSENSITIVEN, ulong(margin)))
            return false;
        left += width;
    }
    return !(Ctrl && InSelectionMargin(Pos));
}

bool TBoundedEditor::InSelectionMargin(QPoint Pos) const
{
    return Pos.x() >= 0 && Pos.x() < MarginsWidth() && Pos.y() >= 0 && Pos.y() < viewport()->height();
}

bool TBoundedEditor::Rectangular() const
{
    // Typing into a rectangle leaves a thin one, a caret on each line.
    const long mode = long(SendScintilla(Sci::SCI_GETSELECTIONMODE));
    return mode == Sci::SC_SEL_RECTANGLE || mode == Sci::SC_SEL_THIN;
}

int TBoundedEditor::MarginsWidth() const
{
    long width = 0;
    const long count = long(SendScintilla(Sci::SCI_GETMARGINS));
    for (long margin = 0; margin < count; ++margin)
        width += long(SendScintilla(Sci::SCI_GETMARGINWIDTHN, ulong(margin)));
    return int(width);
}

long TBoundedEditor::DocumentX(long ViewX) const
{
    return ViewX - MarginsWidth() - long(SendScintilla(Sci::SCI_GETMARGINLEFT))
        + long(SendScintilla(Sci::SCI_GETXOFFSET));
}

long TBoundedEditor::PositionX(long Pos) const
{
    return DocumentX(long(SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, Pos)));
}

double TBoundedEditor::BlankWidth() const
{
    // The component counts blanks in the style that ends the line, one of the lexer's styles: the narrowest
    // of their blanks counts the most. Measured again when the fonts may have changed.
    static const QByteArray blanks(100, ' ');
    auto width = [this](int Style) {
        return long(SendScintilla(Sci::SCI_TEXTWIDTH, ulong(Style), blanks.constData()));
    };
    const long key = width(Sci::STYLE_DEFAULT) * 1000 + width(0);
    const long zoom = long(SendScintilla(Sci::SCI_GETZOOM));
    const QsciLexer* styles = lexer();
    if (key != FBlankKey || zoom != FBlankZoom || styles != FBlankLexer) {
        long narrowest = std::min(width(Sci::STYLE_DEFAULT), width(0));
        for (int style = 1; styles && style <= Sci::STYLE_MAX; ++style)
            if (style != Sci::STYLE_DEFAULT && !styles->description(style).isEmpty())
                narrowest = std::min(narrowest, width(style));
        FBlank = std::max(0.25, double(narrowest) / double(blanks.size()));
        FBlankKey = key;
        FBlankZoom = zoom;
        FBlankLexer = styles;
    }
    return FBlank;
}

long TBoundedEditor::Step() const
{
    return std::max(1L, std::lround(2 * BlankWidth()));
}
