// Graphics routines: rectangle sizes, elapsed time text, colours in the stored $BBGGRR form and their
// hue, saturation and lightness, gradient bands, reading a rectangle from text, menu items, and
// finding an image by name.
#pragma once
#include "platform/QsException.h"

#include <QColor>
#include <QKeySequence>
#include <QRect>
#include <QString>
#include <functional>

class QAction;
class QImage;
class QPainter;
class QWidget;
class TPngImageList;

// A colour value outside 0 to 255.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// A colour as stored in settings: $00BBGGRR (red in the lowest byte), or a system colour $FF0000nn.
using TColor = quint32;
// Converts a stored colour; a system colour takes the application palette's counterpart.
QColor ColorToQColor(TColor Color);
TColor QColorToColor(const QColor& Color);

// Stored rectangles are Left, Top, Right, Bottom with the right and bottom edges outside; QRect's x1,
// y1, x2, y2 hold them as they are (setCoords), as the settings store keeps them.
int RectWidth(const QRect& R);
int RectHeight(const QRect& R);

// a * b / c with a 64-bit product, rounded to the nearest, halves away from zero; -1 when c is 0 or
// the result does not fit in 32 bits.
int MulDiv(int Number, int Numerator, int Denominator);

// Decimal text of N, with a "0" in front when it is shorter than two characters.
QString IntToStr2(qint64 N);
// Minutes ":" seconds, hours folded into the minutes, the milliseconds below a second dropped.
QString FormatElapsedTime(qint64 Milliseconds);

// Hue, saturation and lightness from 0 to 1; the hue -1 stands for a grey.
QColor HSLToRGB(double H, double S, double L);
void RGBToHSL(const QColor& Color, double& H, double& S, double& L);
// Scales the lightness by Factor, clamped to 0 to 1; hue and saturation stay.
QColor ChangeLightness(const QColor& Color, double Factor);

// Fills the pixels of R (a Qt rectangle: x, y, width, height) with Steps bands from StartColor to EndColor:
// Direction 0 top to bottom, 1 bottom to top, 2 left to right, 3 right to left. Bands are never thinner than
// a pixel; the rest at the far edge takes the far colour. Fewer than 2 steps fill R with StartColor.
void FillGradientRect(QPainter& Canvas, const QRect& R, const QColor& StartColor, const QColor& EndColor,
    int Direction, quint8 Steps);
void FillGradientRect(QImage& Image, const QRect& R, const QColor& StartColor, const QColor& EndColor,
    int Direction, quint8 Steps);

// Paints into Canvas what lies behind Control: its parent's background and the siblings before it,
// with Control's top-left corner at the canvas's origin.
void DrawParentBackground(QWidget* Control, QPainter& Canvas);

// Reads "Left,Top,Right,Bottom", optionally in brackets of any kind; whatever cannot be read keeps
// Default's value.
void StrToRect(const QString& Text, const QRect& Default, QRect& R);

// A menu or toolbar command owned by and added to Parent (when there is one).
QAction* NewSpTBXItem(QWidget* Parent, const QString& Caption, std::function<void()> OnClick,
    const QKeySequence& ShortCut = QKeySequence(), const QString& Name = QString());

// Position of the first image named Name, letter case ignored; -1 when there is none.
int PngIndexByName(const TPngImageList* ImageList, const QString& Name);
