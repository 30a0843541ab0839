// Sizes for the parts of the program's fixed-layout dialogs and bars: the drawn size is the least a part
// gets, and a larger font (or a screen of more dots per inch) makes it as large as its text needs.
#pragma once
#include <QMargins>
#include <QSize>
#include <functional>

class QPushButton;
class QWidget;

// The frame that a window not framed yet is given room for: a border either side and below, and a title
// bar above. Window managers draw theirs no larger.
QMargins FrameAllowance();
// The largest client area that a box may take: its window, frame and title bar and all, stays within
// the available area of the screen it shows on (the active window's, until it is shown itself).
QSize MaxClientSize(const QWidget* Box);
// Keeps a box with its frame on the available area of its screen as it shows and the window manager
// places it: the window manager frames the box where it likes, and some report the box itself where the
// frame was asked to go. Once the frame is known, a box too large for the area with it is arranged again
// (Arrange, which sizes it by MaxClientSize), and a frame past the area's edges brings the box in. Once
// placed, the box goes where the user moves it, on any screen and past the edges too, until it shows
// again.
void KeepFrameOnScreen(QWidget* Box, std::function<void()> Arrange = {});
// The width of a button whose caption must show whole: Drawn, unless the caption would leave less
// than 4 pixels either side, when it gets 8 either side.
int FitButtonWidth(const QPushButton* Button, int Drawn);
// The height of a button, Drawn at least, and no less than the style asks for the caption's font.
int FitButtonHeight(const QPushButton* Button, int Drawn);
// Keeps a tool or status bar drawn Drawn pixels high for contents Content pixels high (its icons, a line
// of text) at that height, or higher by as much as its buttons' and labels' lines of text need beyond
// Content at their font: now, and whenever a font or style changes.
void FitBarHeight(QWidget* Bar, int Drawn, int Content);
