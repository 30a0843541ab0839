/*
 * Tests the shared drawing and colour helpers. They cover elapsed-time text, rounded MulDiv,
 * conversions between colours and hue, saturation and lightness, and stored colour values with red
 * in the lowest byte. They also cover gradient bands painted into an image, parsing rectangles
 * from text, name lookups in a PNG image list, building menu actions, and copying a widget's
 * parent background into a painter. Two local helpers build rectangles from inclusive corners and
 * read one line of pixels through the middle of an image.
 */
#include "Common/GraphUtils.h"
#include "platform/PngImageList.h"

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace {

QRect Coords(int l, int t, int r, int b)
{
    // setCoords takes inclusive corners, so right and bottom are the last pixel inside; Coords(10,
    // 20, 110, 70) is 101 pixels wide as a QRect but RectWidth gives 100.
    QRect rect;
    rect.setCoords(l, t, r, b);
    return rect;
}

// The colour of each pixel row (or column) down the middle of an image.
std::vector<QRgb> Strip(const QImage& image, bool vertical)
{
    std::vector<QRgb> out;
    // Alpha is masked off so a pixel compares as a plain RGB number; with a black-to-blue gradient
    // the value is just the blue byte.
    if (vertical)
        for (int x = 0; x < image.width(); ++x)
            out.push_back(image.pixel(x, image.height() / 2) & 0xFFFFFF);
    else
        for (int y = 0; y < image.height(); ++y)
            out.push_back(image.pixel(image.width() / 2, y) & 0xFFFFFF);
    return out;
}

} // namespace

TEST(Graphics, FormatElapsedTime)
{
    struct TCase {
        qint64 Ms;
        const char* Want;
    };
    // Minutes are not wrapped into hours and part seconds are dropped: 3723000 ms is 3723 s, or 62
    // min 3 s, giving "62:03", and 999 ms gives "00:00".
    const TCase cases[] = {
        { 0, "00:00" }, { 999, "00:00" }, { 1000, "00:01" }, { 61500, "01:01" }, { 3723000, "62:03" },
        { 6000000, "100:00" }, { 360000000000LL, "6000000:00" }, // beyond 32 bits of milliseconds
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FormatElapsedTime(c.Ms), c.Want) << c.Ms;
    EXPECT_EQ(IntToStr2(7), "07");
    // Only non-negative values are zero-padded; -7 is already two characters.
    EXPECT_EQ(IntToStr2(-7), "-7");
}

TEST(Graphics, MulDivRoundsToNearest)
{
    struct TCase {
        int A, B, C, Want;
    };
    // Rounds half away from zero, and -1 signals a zero divisor or a result outside int: 5 * 255 /
    // 7 is 1275 / 7 = 182.14, so 182, and 0x40000000 * 4 / 2 is 2^31, too large.
    const TCase cases[] = {
        { 1, 1, 2, 1 }, // halves away from zero
        { -1, 1, 2, -1 }, { 1, -1, 2, -1 }, { 1, 1, -2, -1 }, { 1, 1, 3, 0 }, { 2, 1, 3, 1 },
        { 5, 255, 7, 182 }, // 182.14
        { 1, 1, 0, -1 }, // no divisor
        { 0x40000000, 4, 1, -1 }, // does not fit
        { 0x40000000, 4, 2, -1 },
        { 0x40000000, 4, 4, 0x40000000 }, // the product may overflow 32 bits on its way
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MulDiv(c.A, c.B, c.C), c.Want) << c.A << "*" << c.B << "/" << c.C;
}

TEST(Graphics, HueSaturationLightness)
{
    struct TCase {
        QColor Color;
        double H, S, L;
    };
    // Hue runs from 0 to 1 with red reported as 1, and greys, having no hue, report -1.
    const TCase cases[] = {
        { QColor(255, 0, 0), 1, 1, 0.5 },
        { QColor(255, 255, 255), -1, 0, 1 },
        { QColor(0, 0, 0), -1, 0, 0 },
        { QColor(0, 255, 0), 1.0 / 3, 1, 0.5 },
        { QColor(0, 0, 255), 2.0 / 3, 1, 0.5 },
    };
    for (const TCase& c : cases) {
        double h, s, l;
        RGBToHSL(c.Color, h, s, l);
        EXPECT_NEAR(h, c.H, 1e-9) << c.Color.name().toStdString();
        EXPECT_NEAR(s, c.S, 1e-9) << c.Color.name().toStdString();
        EXPECT_NEAR(l, c.L, 1e-9) << c.Color.name().toStdString();
    }
    EXPECT_EQ(HSLToRGB(1, 1, 0.5), QColor(255, 0, 0));
    EXPECT_EQ(HSLToRGB(0, 1, 0.5), QColor(255, 0, 0));
    // A hue of -1 gives grey, with lightness 0.5 rounding to 128.
    EXPECT_EQ(HSLToRGB(-1, 1, 0.5), QColor(128, 128, 128));

    // Every colour of a coarse grid comes back from its own hue, saturation and lightness.
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51) {
                double h, s, l;
                RGBToHSL(QColor(r, g, b), h, s, l);
                EXPECT_EQ(HSLToRGB(h, s, l), QColor(r, g, b)) << r << "," << g << "," << b;
            }

    // Lightness outside 0..1 throws ERangeError.
    EXPECT_THROW(HSLToRGB(-1, 0, 1.5), ERangeError);
    EXPECT_THROW(HSLToRGB(0.5, 1, -0.5), ERangeError);
}

TEST(Graphics, ChangeLightness)
{
    // The lightness is scaled and the colour rebuilt: grey 200 has lightness 200/255, and times
    // 0.9 that gives 180; too large a factor clamps to white, and 0 gives black.
    EXPECT_EQ(ChangeLightness(QColor(200, 200, 200), 0.9), QColor(180, 180, 180));
    EXPECT_EQ(ChangeLightness(QColor(200, 200, 200), 10), QColor(255, 255, 255)); // clamped
    EXPECT_EQ(ChangeLightness(QColor(255, 0, 0), 0), QColor(0, 0, 0));
    double h, s, l;
    RGBToHSL(ChangeLightness(QColor(40, 90, 200), 1.2), h, s, l);
    double h0, s0, l0;
    RGBToHSL(QColor(40, 90, 200), h0, s0, l0);
    // Hue survives the change, within rounding.
    EXPECT_NEAR(h, h0, 0.01);
}

TEST(Graphics, StoredColours)
{
    // Stored colours keep red in the lowest byte, so 0x123456 splits into red 0x56, green 0x34 and
    // blue 0x12.
    EXPECT_EQ(ColorToQColor(0x0000FF), QColor(255, 0, 0)); // red in the lowest byte
    EXPECT_EQ(ColorToQColor(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(ColorToQColor(0x123456), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(QColorToColor(QColor(0x56, 0x34, 0x12)), 0x123456u);
    // A value with 0xFF in the top byte names a system colour; 0xFF00000F maps to the button
    // colour of the palette.
    EXPECT_EQ(ColorToQColor(0xFF00000F), QGuiApplication::palette().color(QPalette::Button)); // button face
}

TEST(Graphics, FillGradientBands)
{
    const QColor start(0, 0, 0), end(0, 0, 200);
    // Each image starts white, so pixels the gradient misses show as 0xFFFFFF; direction 0 runs
    // down, 1 up, 2 right and 3 left.
    auto paint = [&](QSize size, int direction, quint8 steps) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        FillGradientRect(image, QRect(QPoint(0, 0), size), start, end, direction, steps);
        return image;
    };

    // 20 rows, 255 steps: 20 one-pixel bands from start to end.
    std::vector<QRgb> rows = Strip(paint({ 4, 20 }, 0, 255), false);
    // The first band has the start colour and the last row the far one, with values rising
    // strictly between them.
    EXPECT_EQ(rows.front(), 0u);
    EXPECT_EQ(rows.back(), 200u);
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_GT(rows[i], rows[i - 1]) << i;

    // 7 rows, 3 steps: three bands of two rows and one row of the far colour.
    EXPECT_EQ(Strip(paint({ 4, 7 }, 0, 3), false), (std::vector<QRgb> { 0, 0, 100, 100, 200, 200, 200 }));
    // Bottom to top.
    EXPECT_EQ(Strip(paint({ 4, 7 }, 1, 3), false), (std::vector<QRgb> { 200, 200, 100, 100, 0, 0, 0 }));
    // Side by side, and from the right.
    EXPECT_EQ(Strip(paint({ 7, 3 }, 2, 3), true), (std::vector<QRgb> { 0, 0, 100, 100, 200, 200, 200 }));
    EXPECT_EQ(Strip(paint({ 7, 3 }, 3, 3), true), (std::vector<QRgb> { 200, 200, 100, 100, 0, 0, 0 }));
    // One row: only the far colour.
    EXPECT_EQ(Strip(paint({ 4, 1 }, 0, 10), false), (std::vector<QRgb> { 200 }));
    // Fewer than two steps: the start colour.
    EXPECT_EQ(Strip(paint({ 4, 3 }, 0, 1), false), (std::vector<QRgb> { 0, 0, 0 }));

    // An empty rectangle paints nothing.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Zero width, then zero height: either one suppresses all painting.
    FillGradientRect(image, QRect(1, 1, 0, 3), start, end, 0, 10);
    FillGradientRect(image, QRect(1, 1, 3, 0), start, end, 0, 10);
    EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);

    // Bands stay inside R.
    image.fill(Qt::white);
    // The rectangle covers pixels 1..2 each way; its last row, at y 2, gets the far colour 200.
    FillGradientRect(image, QRect(1, 1, 2, 2), start, end, 0, 255);
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(3, 3) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(2, 2) & 0xFFFFFF, 200u);
}

TEST(Graphics, StrToRect)
{
    // Each field that fails to parse keeps the value from def.
    const QRect def = Coords(-1, -2, -3, -4);
    struct TCase {
        const char* Text;
        QRect Want;
    };
    // Any of ( [ { may open and any of ) ] } close, in any pairing, and blanks around numbers are
    // allowed. With a blank at either end the brackets stay attached, so "[1" and "4]" fail and
    // take -1 and -4. Only the first ten digits are read, and ten nines exceed int.
    const TCase cases[] = {
        { "(1,2,3,4)", Coords(1, 2, 3, 4) },
        { "{1,2,3,4]", Coords(1, 2, 3, 4) },
        { "[1,2,3,4)", Coords(1, 2, 3, 4) },
        { "1,2,3,4", Coords(1, 2, 3, 4) },
        { "[ 10 , -20 ,30, 40 ]", Coords(10, -20, 30, 40) },
        { "[1,2,3]", Coords(1, 2, -3, -4) },
        { "1", def }, // no comma after Left: nothing is read
        { " [1,2,3,4]", Coords(-1, 2, 3, -4) }, // brackets stay when a blank comes first
        { "[1,2,3,4] ", Coords(-1, 2, 3, -4) },
        { "(1,x,3,4)", Coords(1, -2, 3, 4) },
        { "[12345678901,2,3,4]", Coords(1234567890, 2, 3, 4) }, // only ten characters count
        { "[99999999999,2,3,4]", Coords(-1, 2, 3, 4) }, // out of range
        { "", def },
        { "()", def },
        { "(", def },
        { "[1,2,3,4,5]", Coords(1, 2, 3, -4) },
    };
    for (const TCase& c : cases) {
        // r starts as all sevens so every field shows whether it was written.
        QRect r(7, 7, 7, 7);
        StrToRect(c.Text, def, r);
        EXPECT_EQ(r, c.Want) << c.Text;
    }
    EXPECT_EQ(RectWidth(Coords(10, 20, 110, 70)), 100);
    EXPECT_EQ(RectHeight(Coords(10, 20, 110, 70)), 50);
}

TEST(Graphics, NamedImages)
{
    TPngImageList list;
    // An empty list and a null list both give -1.
    EXPECT_EQ(PngIndexByName(&list, "en"), -1);
    EXPECT_EQ(PngIndexByName(nullptr, "en"), -1);
    EXPECT_EQ(ImageIndexOf(nullptr, "en"), -1);
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (const char* name : { "database", "EN", "table", "en" })
        list.Add(name, image);
    // The 32x32 image comes back at 16x16, the size of the earlier ones.
    list.Add("big", QImage(32, 32, QImage::Format_ARGB32));

    // PngIndexByName ignores case and returns the first match, "EN" at 1; ImageIndexOf matches
    // case exactly, so "en" is at 3 and "Table" is not found.
    EXPECT_EQ(PngIndexByName(&list, "en"), 1); // the first, any case
    EXPECT_EQ(PngIndexByName(&list, "TABLE"), 2);
    EXPECT_EQ(ImageIndexOf(&list, "table"), 2);
    EXPECT_EQ(ImageIndexOf(&list, "Table"), -1);
    EXPECT_EQ(ImageIndexOf(&list, "en"), 3);
    EXPECT_EQ(list.Image(4).size(), QSize(16, 16));
    // An index past the last image gives a null image.
    EXPECT_TRUE(list.Image(5).isNull());
    EXPECT_FALSE(list.Icon(0).isNull());
}

TEST(Graphics, NewItem)
{
    QMenu menu;
    int clicks = 0;
    // The action is parented to the menu and added to it, with the given text, shortcut, object
    // name and a handler run on trigger.
    QAction* item = NewSpTBXItem(
        &menu, "&Refresh", [&] { ++clicks; }, QKeySequence("F5"), "miRefresh");
    EXPECT_EQ(item->parent(), &menu);
    EXPECT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(item->text(), "&Refresh");
    EXPECT_EQ(item->shortcut(), QKeySequence("F5"));
    EXPECT_EQ(item->objectName(), "miRefresh");
    item->trigger();
    EXPECT_EQ(clicks, 1);

    // Without a parent nothing owns the action, so the test deletes it.
    std::unique_ptr<QAction> orphan(NewSpTBXItem(nullptr, "x", nullptr));
    EXPECT_EQ(orphan->parent(), nullptr);
    orphan->trigger(); // no handler: nothing happens
}

TEST(Graphics, DrawParentBackground)
{
    QWidget parent;
    parent.resize(60, 60);
    parent.setAutoFillBackground(true);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, Qt::blue);
    parent.setPalette(pal);

    QWidget before(&parent); // a sibling below the control, half covered by it
    before.setGeometry(0, 0, 20, 60);
    before.setAutoFillBackground(true);
    QPalette green = before.palette();
    green.setColor(QPalette::Window, Qt::green);
    before.setPalette(green);

    QWidget control(&parent);
    control.setGeometry(10, 10, 20, 20);
    QWidget after(&parent); // above the control: not part of its background
    after.setGeometry(25, 10, 20, 20);
    after.setAutoFillBackground(true);
    QPalette red = after.palette();
    red.setColor(QPalette::Window, Qt::red);
    after.setPalette(red);
    // Shown so the children have their geometry in place before painting.
    parent.show();

    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // Control pixel (5, 5) is parent pixel (15, 15), inside the green sibling at x 0..19; (15,
        // 5) is parent (25, 15), plain parent colour.
        DrawParentBackground(&control, painter);
    }
    EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(Qt::green)); // the sibling at x 10..19 of the parent
    EXPECT_EQ(QColor(image.pixel(15, 5)), QColor(Qt::blue)); // the parent
    // Parent (28, 28) lies in the later red sibling, yet blue is drawn: only siblings below the
    // control count.
    EXPECT_EQ(QColor(image.pixel(18, 18)), QColor(Qt::blue)); // the later sibling is not drawn

    QWidget lone;
    QPainter painter(&image);
    DrawParentBackground(&lone, painter); // no parent: nothing
    // A null control is accepted and paints nothing.
    DrawParentBackground(nullptr, painter);
}
