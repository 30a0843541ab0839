// Moving and activating windows as the window system does it when the user drags a window by its title
// bar or clicks another one: the platform reports the new place or focus, and the window learns of it
// as it learns of a window manager's doing.
#pragma once
#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

inline void PrintTo(const QPoint& Point, std::ostream* Out)
{
    *Out << Point.x() << "," << Point.y();
}

// Where the window itself (not its frame) is, and on which screen, for a failure's message.
inline std::string PlaceOf(const QWidget* Window)
{
    const QRect g = Window->geometry();
    return std::to_string(g.x()) + "," + std::to_string(g.y()) + " on "
        + (Window->screen() ? Window->screen()->name().toStdString() : std::string("no screen"));
}

// The window itself put at To by the window system, as the end of a drag leaves it.
inline void MoveAsTheWindowSystem(QWidget* Window, QPoint To)
{
    Window->windowHandle()->setGeometry(QRect(To, Window->size()));
    QApplication::processEvents();
}

// Drags the window by its title bar until the window itself is at To, in Steps moves on the way; the
// window stays wherever each move leaves it.
inline ::testing::AssertionResult DragAsTheUser(QWidget* Window, QPoint To, int Steps = 8)
{
    const QPoint from = Window->geometry().topLeft();
    for (int step = 1; step <= Steps; ++step) {
        const QPoint at = from + (To - from) * step / Steps;
        MoveAsTheWindowSystem(Window, at);
        if (Window->geometry().topLeft() != at)
            return ::testing::AssertionFailure()
                << "put at " << at.x() << "," << at.y() << " on the way to " << To.x() << "," << To.y()
                << ", it is at " << PlaceOf(Window);
    }
    return ::testing::AssertionSuccess();
}

// Another window takes the focus and gives it back, as a click on the other window and one on this
// one do.
inline void ActivateOtherAndBack(QWidget* Other, QWidget* Window)
{
    Other->windowHandle()->requestActivate();
    QApplication::processEvents();
    Window->windowHandle()->requestActivate();
    QApplication::processEvents();
}
