// The SQL editor with a statement of millions of characters on one line and a short line below it, the view
// at the far end of the long line: clicks, drags, keys, pastes and drops act as beside any line, and none of
// them ends the program.
#include "pages/BoundedEditor.h"
#include "pages/frSQLEditor.h"
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTest>
#include <Qsci/qsciscintilla.h>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>

namespace {

using Sci = QsciScintillaBase;

constexpr int kLong = 2000000;

struct TSpot {
    int Line;
    int Index;
    bool operator==(const TSpot&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TSpot& Spot)
{
    return Out << Spot.Line << ':' << Spot.Index;
}

class BoundedEditorTest : public ::testing::Test {
protected:
    void SetUp() override { NewFrame(); }
    // A frame of its own for each gesture: the editor remembers its last click for double clicks.
    void NewFrame()
    {
        FFrame = std::make_unique<TSQLEditorFrame>();
        FFrame->resize(600, 300);
        FFrame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
        Ed = FFrame->Editor;
        View = Ed->viewport();
    }
    // As the user makes it: the long statement, Enter and "sel" typed below it, then Up and End, so that the
    // view shows the far end of the long line.
    void FarEndInView()
    {
        FFrame->SetSQL(QString(kLong, QLatin1Char('Z')));
        Ed->setFocus();
        QTest::keyClick(Ed, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(Ed, Qt::Key_Return);
        QTest::keyClicks(Ed, QStringLiteral("sel"));
        QTest::keyClick(Ed, Qt::Key_Up);
        QTest::keyClick(Ed, Qt::Key_End);
        QApplication::processEvents();
    }
    // A point in the view on a line, at a view x.
    QPoint At(int Line, int X) const
    {
        const int height = int(Ed->SendScintilla(Sci::SCI_TEXTHEIGHT, 0UL));
        const int first = int(Ed->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE));
        return QPoint(X, (Line - first) * height + height / 2);
    }
    // The point of a column of a line in the view.
    QPoint PointOf(int Line, int Index) const
    {
        const long pos = Ed->positionFromLineIndex(Line, Index);
        return At(Line, int(Ed->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, pos)) + 1);
    }
    double BlankWidth() const
    {
        const QByteArray blanks(100, ' ');
        return double(Ed->SendScintilla(Sci::SCI_TEXTWIDTH, ulong(Sci::STYLE_DEFAULT), blanks.constData()))
            / 100;
    }
    TSpot Spot(long Pos) const
    {
        int line = 0, index = 0;
        Ed->lineIndexFromPosition(int(Pos), &line, &index);
        return { line, index };
    }
    TSpot Caret() const { return Spot(Ed->SendScintilla(Sci::SCI_GETCURRENTPOS)); }
    TSpot Anchor() const { return Spot(Ed->SendScintilla(Sci::SCI_GETANCHOR)); }
    bool Rectangular() const { return Ed->SendScintilla(Sci::SCI_SELECTIONISRECTANGLE) != 0; }
    long XOffset() const { return Ed->SendScintilla(Sci::SCI_GETXOFFSET); }
    // The text column under a view x on a line.
    int IndexAt(QPoint Pos) const
    {
        return Spot(Ed->SendScintilla(Sci::SCI_POSITIONFROMPOINT, ulong(Pos.x()), long(Pos.y()))).Index;
    }
    void Move(QPoint Pos, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers)
    {
        QMouseEvent move(QEvent::MouseMove, Pos, View->mapToGlobal(Pos), Qt::NoButton, Buttons, Modifiers);
        QApplication::sendEvent(View, &move);
    }
    void Mouse(QEvent::Type Type, QPoint Pos, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers)
    {
        QMouseEvent event(Type, Pos, View->mapToGlobal(Pos), Qt::LeftButton, Buttons, Modifiers);
        QApplication::sendEvent(View, &event);
    }
    // As the window system gives it: a click, then the second press as a double click.
    void DoubleClick(QPoint Pos, Qt::KeyboardModifiers Modifiers)
    {
        Mouse(QEvent::MouseButtonPress, Pos, Qt::LeftButton, Modifiers);
        Mouse(QEvent::MouseButtonRelease, Pos, Qt::NoButton, Modifiers);
        Mouse(QEvent::MouseButtonDblClick, Pos, Qt::LeftButton, Modifiers);
        Mouse(QEvent::MouseButtonRelease, Pos, Qt::NoButton, Modifiers);
    }
    void Drag(QPoint From, QPoint To, Qt::KeyboardModifiers Modifiers)
    {
        QTest::mousePress(View, Qt::LeftButton, Modifiers, From);
        // The editor follows every other move.
        for (const QPoint& pos : { (From + To) / 2, To, To })
            Move(pos, Qt::LeftButton, Modifiers);
        QTest::mouseRelease(View, Qt::LeftButton, Modifiers, To);
    }
    static QMimeData* Rectangle(const QString& Text)
    {
        auto* mime = new QMimeData;
        mime->setText(Text);
        mime->setData(QStringLiteral("text/x-qscintilla-rectangular"), QByteArray());
        return mime;
    }
    void Drop(QMimeData* Mime, QPoint Pos)
    {
        QDragEnterEvent enter(Pos, Qt::CopyAction, Mime, Qt::LeftButton, {});
        QApplication::sendEvent(View, &enter);
        QDragMoveEvent move(Pos, Qt::CopyAction, Mime, Qt::LeftButton, {});
        QApplication::sendEvent(View, &move);
        QDropEvent drop(Pos, Qt::CopyAction, Mime, Qt::LeftButton, {});
        QApplication::sendEvent(View, &drop);
    }

    std::unique_ptr<TSQLEditorFrame> FFrame;
    QsciScintilla* Ed = nullptr;
    QWidget* View = nullptr;
};

// From the far end of the long line in view, each way of pointing at the short line or reaching it by a
// rectangle: the editor lives on, and its caret and selection are those it gives beside any short line.
TEST_F(BoundedEditorTest, GesturesBesideAShortLineWhileTheViewShowsTheFarEnd)
{
    const auto shortLine = [this] { return At(1, 300); };
    const auto longLine = [this] { return At(0, 300); };
    int pressed = -1; // the column a gesture took on the long line
    const struct {
        const char* Name;
        std::function<void()> Gesture;
        TSpot Anchor, Caret; // Index -1: the column pressed on the long line
        bool Rectangular;
    } cases[] = {
        { "click", [&] { QTest::mouseClick(View, Qt::LeftButton, {}, shortLine()); }, { 1, 3 }, { 1, 3 },
            false },
        // The pointer's shape asks whether the point lies in the selection.
        { "pointer over the line",
            [&] {
                Move(shortLine(), Qt::NoButton, {});
                Move(shortLine() + QPoint(40, 0), Qt::NoButton, {});
            },
            { 0, kLong }, { 0, kLong }, false },
        { "double click", [&] { DoubleClick(shortLine(), {}); }, { 1, 0 }, { 1, 3 }, false },
        { "Ctrl click, which starts a rectangle",
            [&] { QTest::mouseClick(View, Qt::LeftButton, Qt::ControlModifier, shortLine()); }, { 1, 3 },
            { 1, 3 }, true },
        { "context menu",
            [&] {
                QContextMenuEvent menu(QContextMenuEvent::Mouse, shortLine(), View->mapToGlobal(shortLine()));
                QApplication::sendEvent(View, &menu);
                if (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
            },
            { 1, 3 }, { 1, 3 }, false },
        { "context menu over the line numbers",
            [&] {
                const QPoint margin(5, shortLine().y());
                QContextMenuEvent menu(QContextMenuEvent::Mouse, margin, View->mapToGlobal(margin));
                QApplication::sendEvent(View, &menu);
                if (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
            },
            { 1, 3 }, { 1, 3 }, false },
        { "Shift Ctrl click: a rectangle from the far end",
            [&] {
                QTest::mouseClick(View, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, shortLine());
            },
            { 0, kLong }, { 1, 3 }, false },
        { "Ctrl drag from the far end down",
            [&] {
                pressed = IndexAt(longLine());
                Drag(longLine(), shortLine(), Qt::ControlModifier);
            },
            { 0, -1 }, { 1, 3 }, false },
        // The press brings the short line's end into view; the drag goes on from there.
        { "Alt drag from beside the short line up",
            [&] {
                QTest::mousePress(View, Qt::LeftButton, Qt::AltModifier, shortLine());
                Move(longLine(), Qt::LeftButton, Qt::AltModifier);
                pressed = IndexAt(longLine());
                QTest::mouseRelease(View, Qt::LeftButton, Qt::AltModifier, longLine());
            },
            { 1, 3 }, { 0, -1 }, false },
        { "Shift Alt Down", [&] { QTest::keyClick(Ed, Qt::Key_Down, Qt::ShiftModifier | Qt::AltModifier); },
            { 0, kLong }, { 1, 3 }, false },
        { "Shift Alt PageDown",
            [&] { QTest::keyClick(Ed, Qt::Key_PageDown, Qt::ShiftModifier | Qt::AltModifier); }, { 0, kLong },
            { 1, 3 }, false },
        // Down remembers the far column; Shift Alt Up takes the rectangle up at the caret's own column.
        { "Down, then Shift Alt Up",
            [&] {
                QTest::keyClick(Ed, Qt::Key_Down);
                QTest::keyClick(Ed, Qt::Key_Up, Qt::ShiftModifier | Qt::AltModifier);
            },
            { 1, 3 }, { 0, 3 }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        NewFrame();
        FarEndInView();
        ASSERT_GT(XOffset(), 10 * TBoundedEditor::kComponentColumns);
        pressed = -1;
        c.Gesture();
        QApplication::processEvents();
        const auto expected = [&](TSpot Spot) {
            return Spot.Index < 0 ? TSpot { Spot.Line, pressed } : Spot;
        };
        EXPECT_EQ(Anchor(), expected(c.Anchor));
        EXPECT_EQ(Caret(), expected(c.Caret));
        EXPECT_EQ(Rectangular(), c.Rectangular);
        EXPECT_EQ(FFrame->SQL(), QString(kLong, QLatin1Char('Z')) + "\nsel");
    }
}

// A rectangle pasted or dropped at the far end goes in as a rectangle: its second line stands in the same
// column on the short line, which is filled with blanks up to it, and one undo takes it all back.
TEST_F(BoundedEditorTest, RectanglePastedOrDroppedAtTheFarEnd)
{
    const QString text = QString(kLong, QLatin1Char('Z')) + QStringLiteral("\nsel");
    for (const bool drop : { false, true }) {
        SCOPED_TRACE(drop ? "dropped" : "pasted");
        NewFrame();
        FarEndInView();
        int column = kLong;
        if (drop) {
            const QPoint pos = At(0, 300);
            column = IndexAt(pos);
            std::unique_ptr<QMimeData> mime(Rectangle(QStringLiteral("12\n34")));
            Drop(mime.get(), pos);
        } else {
            QApplication::clipboard()->setMimeData(Rectangle(QStringLiteral("12\n34")));
            QTest::keyClick(Ed, Qt::Key_Insert, Qt::ShiftModifier);
        }
        QApplication::processEvents();
        const QStringList lines = FFrame->SQL().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], text.left(column) + "12" + text.mid(column, kLong - column));
        const qsizetype second = lines[1].indexOf(QStringLiteral("34"));
        ASSERT_GT(second, 3);
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("sel")));
        EXPECT_EQ(lines[1].count(QLatin1Char(' ')), second - 3);
        EXPECT_EQ(lines[1].size(), second + 2);
        const auto x = [this](int Line, qsizetype Index) {
            return Ed->SendScintilla(
                Sci::SCI_POINTXFROMPOSITION, 0UL, Ed->positionFromLineIndex(Line, int(Index)));
        };
        EXPECT_LT(std::abs(x(1, second) - x(0, column)), BlankWidth());
        QTest::keyClick(Ed, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(FFrame->SQL(), text);
    }
}

// The editor fills the lines below a pasted rectangle one blank at a time, laying the line out again after
// each: filled at once, a paste at a column ten times as far costs about ten times as much.
TEST_F(BoundedEditorTest, BlanksBelowAPastedRectangleCostTheirNumber)
{
    const auto paste = [this](int Column) {
        qint64 best = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 3; ++i) {
            NewFrame();
            FFrame->SetSQL(QString(Column, QLatin1Char('Z')) + QStringLiteral("\nab\ncd"));
            Ed->setFocus();
            QTest::keyClick(Ed, Qt::Key_End);
            QApplication::clipboard()->setMimeData(Rectangle(QStringLiteral("1\n2\n3")));
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(Ed, Qt::Key_V, Qt::ControlModifier);
            best = std::min(best, timer.nsecsElapsed());
            EXPECT_NEAR(double(FFrame->SQL().size()), 3.0 * Column + 5, 2);
        }
        return double(best);
    };
    const double near = paste(2000), far = paste(20000);
    EXPECT_LT(far / near, 40) << near / 1e6 << " ms against " << far / 1e6 << " ms";
}

// Rectangles among short lines work as ever in a text with a line of millions of characters, also across that
// line near its start; keys that would take a rectangle out to its far end extend an ordinary selection.
TEST_F(BoundedEditorTest, RectanglesOfOrdinarySizeBesideALongLine)
{
    const QString zs(kLong, QLatin1Char('Z'));
    FFrame->SetSQL(QStringLiteral("abcdef\nab\nabcdef\n") + zs + QStringLiteral("\nsel"));
    Ed->setFocus();
    QApplication::processEvents();

    Drag(PointOf(0, 1), PointOf(2, 4), Qt::ControlModifier);
    EXPECT_TRUE(Rectangular());
    EXPECT_EQ(Anchor(), (TSpot { 0, 1 }));
    EXPECT_EQ(Caret(), (TSpot { 2, 4 }));

    // Through a short line the rectangle keeps its column, onto the long line and below it too.
    QTest::mouseClick(View, Qt::LeftButton, {}, PointOf(0, 5));
    const TSpot steps[] = { { 1, 2 }, { 2, 5 }, { 3, 5 }, { 4, 3 } };
    for (const TSpot& step : steps) {
        QTest::keyClick(Ed, Qt::Key_Down, Qt::ShiftModifier | Qt::AltModifier);
        EXPECT_TRUE(Rectangular()) << step;
        EXPECT_EQ(Anchor(), (TSpot { 0, 5 }));
        EXPECT_EQ(Caret(), step);
    }

    // Up and Down remember the far column as ever.
    QTest::mouseClick(View, Qt::LeftButton, {}, PointOf(3, 0));
    QTest::keyClick(Ed, Qt::Key_End);
    QTest::keyClick(Ed, Qt::Key_Down);
    EXPECT_EQ(Caret(), (TSpot { 4, 3 }));
    QTest::keyClick(Ed, Qt::Key_Up);
    EXPECT_EQ(Caret(), (TSpot { 3, kLong }));
    for (const Qt::Key key : { Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_End }) {
        QTest::keyClick(Ed, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(Ed, Qt::Key_Up);
        QTest::keyClick(Ed, Qt::Key_End);
        QTest::keyClick(Ed, Qt::Key_Left);
        QTest::keyClick(Ed, key, Qt::ShiftModifier | Qt::AltModifier);
        EXPECT_FALSE(Rectangular()) << key;
        EXPECT_EQ(Anchor(), (TSpot { 3, kLong - 1 })) << key;
    }
    EXPECT_EQ(FFrame->SQL(), QStringLiteral("abcdef\nab\nabcdef\n") + zs + QStringLiteral("\nsel"));
}

// The editor scrolls on its own while the mouse drags past the side of the view: a rectangle that it takes
// out to the far columns goes on as an ordinary selection from the same anchor.
TEST_F(BoundedEditorTest, RectangleDraggedOutToTheFarColumnsGoesOnAsASelection)
{
    FFrame->SetSQL(QStringLiteral("sel\n") + QString(kLong, QLatin1Char('Z')));
    Ed->setFocus();
    QApplication::processEvents();
    const long near = long((TBoundedEditor::kFarColumns - 150) * BlankWidth());
    Ed->SendScintilla(Sci::SCI_SETXOFFSET, ulong(near));
    QTest::mousePress(View, Qt::LeftButton, Qt::ControlModifier, At(0, 100));
    ASSERT_EQ(XOffset(), near);
    const QPoint beyond = At(1, View->width() + 400);
    Move(beyond, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(Rectangular());
    EXPECT_EQ(Anchor(), (TSpot { 0, 3 }));
    for (int wait = 0; wait < 60 && Rectangular(); ++wait)
        QTest::qWait(50);
    EXPECT_FALSE(Rectangular());
    EXPECT_EQ(Anchor(), (TSpot { 0, 3 }));
    EXPECT_EQ(Caret().Line, 1);
    EXPECT_GT(Caret().Index, TBoundedEditor::kFarColumns - 1000);
    QTest::mouseRelease(View, Qt::LeftButton, Qt::ControlModifier, beyond);
    EXPECT_EQ(Anchor(), (TSpot { 0, 3 }));
}

// Clicks, drags, keys, menus, pastes and drops with any modifiers, at any scroll position, over a text of
// long and short lines: the editor lives on, and what was typed, pasted or dropped is undone.
TEST_F(BoundedEditorTest, RandomGesturesAtRandomPlaces)
{
    // Lines more than the component's columns apart, and others.
    const QString text = QString(kLong, QLatin1Char('Z')) + QStringLiteral("\nsel\n\n")
        + QString(150000, QLatin1Char('Y')) + QStringLiteral("\n\tab");
    FFrame->SetSQL(text);
    Ed->setFocus();
    std::mt19937 random(20240517);
    const auto pick = [&](int Count) { return int(random() % unsigned(Count)); };
    const auto modifiers = [&] {
        Qt::KeyboardModifiers chosen;
        for (const Qt::KeyboardModifier key : { Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier })
            if (pick(2))
                chosen |= key;
        return chosen;
    };
    const auto point
        = [&] { return QPoint(pick(View->width() + 300) - 100, pick(View->height() + 60) - 30); };
    const Qt::Key keys[] = { Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End,
        Qt::Key_PageDown };
    for (int step = 0; step < 80; ++step) {
        SCOPED_TRACE(step);
        if (pick(2))
            Ed->SendScintilla(Sci::SCI_SETXOFFSET,
                ulong(std::uniform_int_distribution<long>(0, Ed->SendScintilla(Sci::SCI_GETSCROLLWIDTH))(
                    random)));
        const Qt::KeyboardModifiers held = modifiers();
        const QPoint pos = point();
        switch (pick(9)) {
        case 0: // a click, or a double click
            if (pick(2)) {
                DoubleClick(pos, held);
            } else {
                Mouse(QEvent::MouseButtonPress, pos, Qt::LeftButton, held);
                Mouse(QEvent::MouseButtonRelease, pos, Qt::NoButton, held);
            }
            break;
        case 1: { // a drag, the editor scrolling on its own meanwhile; not of selected text, which starts a
                  // drop
            if (!(held & Qt::ShiftModifier))
                Ed->SendScintilla(Sci::SCI_SETEMPTYSELECTION, Ed->SendScintilla(Sci::SCI_GETCURRENTPOS));
            Mouse(QEvent::MouseButtonPress, pos, Qt::LeftButton, held);
            QPoint to = pos;
            for (int move = pick(4); move >= 0; --move) {
                to = point();
                Move(to, Qt::LeftButton, modifiers());
                if (pick(6) == 0)
                    QTest::qWait(110);
            }
            Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton, held);
            break;
        }
        case 2:
            Move(pos, Qt::NoButton, held);
            break;
        case 3: { // the menu, also over the margins
            const QPoint at = pick(2) ? pos : QPoint(pick(30), pos.y());
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, View->mapToGlobal(at));
            QApplication::sendEvent(View, &menu);
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            break;
        }
        case 4:
        case 5:
            QTest::keyClick(Ed, keys[pick(std::size(keys))], held);
            break;
        case 6:
            QApplication::clipboard()->setMimeData(Rectangle(QStringLiteral("12\n34\n56")));
            QTest::keyClick(Ed, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(Ed, Qt::Key_Z, Qt::ControlModifier);
            break;
        case 7: {
            std::unique_ptr<QMimeData> mime(Rectangle(QStringLiteral("12\n34")));
            const long before = Ed->SendScintilla(Sci::SCI_GETLENGTH);
            Drop(mime.get(), pos);
            if (Ed->SendScintilla(Sci::SCI_GETLENGTH) != before)
                QTest::keyClick(Ed, Qt::Key_Z, Qt::ControlModifier);
            break;
        }
        case 8: // typed into the selection, a rectangle too
            QTest::keyClicks(Ed, QStringLiteral("q"));
            QTest::keyClick(Ed, Qt::Key_Z, Qt::ControlModifier);
            break;
        }
        QApplication::processEvents();
    }
    EXPECT_EQ(FFrame->SQL(), text);
}

} // namespace
