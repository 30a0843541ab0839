// Graphics routines over QPainter and QColor.
#include "Common/GraphUtils.h"
#include "platform/PngImageList.h"

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// System colour numbers of the stored form, to the palette role that plays the same part.
QColor SystemColor(int Index)
{
    // Index is the low byte of a system colour value; unlisted numbers fall back to the window
    // colour.
    const QPalette pal = QGuiApplication::palette();
    switch (Index) {
    case 1: // desktop
    case 4: // menu
    case 15: // button face
    case 22: // 3D light
    case 25:
        return pal.color(QPalette::Button);
    case 5: // window
        return pal.color(QPalette::Base);
    case 6: // window frame
    case 21: // 3D dark shadow
        return pal.color(QPalette::Shadow);
    case 7: // menu text
    case 8: // window text
        return pal.color(QPalette::Text);
    case 9: // caption text
    case 14: // highlight text
        return pal.color(QPalette::HighlightedText);
    case 13: // highlight
    case 2: // active caption
        return pal.color(QPalette::Highlight);
    case 16: // button shadow
        return pal.color(QPalette::Dark);
    case 17: // grey text
        return pal.color(QPalette::Disabled, QPalette::Text);
    case 18: // button text
        return pal.color(QPalette::ButtonText);
    case 20: // button highlight
        return pal.color(QPalette::Light);
    case 23: // info text
        return pal.color(QPalette::ToolTipText);
    case 24: // info background
        return pal.color(QPalette::ToolTipBase);
    default:
        return pal.color(QPalette::Window);
    }
}

int Channel(double X)
{
    // Rounds halves up: 0.5 gives trunc(128.0) = 128. Results outside 0..255, and NaN, which fails
    // both comparisons, raise ERangeError rather than being clamped.
    const double v = std::trunc(X * 255 + 0.5);
    if (!(v >= 0 && v <= 255))
        throw ERangeError(QStringLiteral("Range check error"));
    return static_cast<int>(v);
}

// A field of a rectangle text: trimmed, the first 10 characters, a decimal number or the default.
int RectField(const QString& Field, int Default)
{
    bool ok = false;
    // toInt must take the whole text, so "12abc" or a number beyond int range falls back to
    // Default; text past 10 characters is dropped before parsing.
    const int value = Field.trimmed().left(10).toInt(&ok, 10);
    return ok ? value : Default;
}

} // namespace

QColor ColorToQColor(TColor Color)
{
    // A value with every top-byte bit set names a system colour by its low byte; otherwise bytes
    // run red, green, blue from the low end, so 0x0000FF is pure red.
    if ((Color & 0xFF000000u) == 0xFF000000u)
        return SystemColor(static_cast<int>(Color & 0xFFu));
    return QColor(static_cast<int>(Color & 0xFF), static_cast<int>((Color >> 8) & 0xFF),
        static_cast<int>((Color >> 16) & 0xFF));
}

TColor QColorToColor(const QColor& Color)
{
    const QColor c = Color.toRgb();
    return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8)
        | (static_cast<TColor>(c.blue()) << 16);
}

int RectWidth(const QRect& R)
{
    // QRect's right() is left() + width() - 1, so this is one less than R.width(); RectHeight
    // likewise.
    return R.right() - R.left();
}
int RectHeight(const QRect& R)
{
    return R.bottom() - R.top();
}

int MulDiv(int Number, int Numerator, int Denominator)
{
    // Gives -1 for a zero denominator or a result beyond ±INT32_MAX. The sign moves to the product
    // and half the divisor is added away from zero: MulDiv(3, 5, 2) = (15 + 1) / 2 = 8, MulDiv(-3,
    // 5, 2) = -8.
    if (Denominator == 0)
        return -1;
    qint64 product = static_cast<qint64>(Number) * Numerator;
    qint64 divisor = Denominator;
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    const qint64 half = divisor / 2;
    const qint64 result = (product < 0 ? product - half : product + half) / divisor;
    if (result > INT32_MAX || result < -INT32_MAX)
        return -1;
    return static_cast<int>(result);
}

QString IntToStr2(qint64 N)
{
    const QString text = QString::number(N);
    // Only one-character text is padded, so 5 gives "05" while -5 stays "-5".
    return text.size() < 2 ? QLatin1Char('0') + text : text;
}

QString FormatElapsedTime(qint64 Milliseconds)
{
    // Hours fold back into minutes, giving minutes:seconds with milliseconds dropped: 3,725,000 ms
    // is 1 hour plus 125,000 ms, so 62 minutes 5 seconds, "62:05".
    const qint64 hours = Milliseconds / 3600000;
    qint64 rest = Milliseconds - hours * 3600000;
    const qint64 minutes = rest / 60000 + hours * 60;
    rest -= (rest / 60000) * 60000;
    const qint64 seconds = rest / 1000;
    return IntToStr2(minutes) + QLatin1Char(':') + IntToStr2(seconds);
}

QColor HSLToRGB(double H, double S, double L)
{
    const double q = L <= 0.5 ? L * (1 + S) : L + S - L * S;
    double r, g, b;
    // H == -1 is the grey marker RGBToHSL returns, so both it and zero saturation put L on all
    // three channels.
    if (S == 0 || H == -1) {
        r = g = b = L;
    } else {
        const double h6 = H * 6;
        // H in 0..1 picks one of six sectors, f the place within it; H = 1 gives i = 6, handled as
        // sector 0. H = 0, S = 1, L = 0.5: q = 1, p = 0, up = 0, so (255, 0, 0).
        const int i = static_cast<int>(std::trunc(h6));
        const double f = h6 - i;
        const double p = 2 * L - q;
        const double up = p + (q - p) * f;
        const double down = q - (q - p) * f;
        switch (i) {
        case 1:
            r = down, g = q, b = p;
            break;
        case 2:
            r = p, g = q, b = up;
            break;
        case 3:
            r = p, g = down, b = q;
            break;
        case 4:
            r = up, g = p, b = q;
            break;
        case 5:
            r = q, g = p, b = down;
            break;
        default:
            r = q, g = up, b = p;
            break;
        }
    }
    return QColor(Channel(r), Channel(g), Channel(b));
}

void RGBToHSL(const QColor& Color, double& H, double& S, double& L)
{
    const QColor c = Color.toRgb();
    const double r = c.red() / 255.0, g = c.green() / 255.0, b = c.blue() / 255.0;
    const double max = std::max({ r, g, b });
    const double min = std::min({ r, g, b });
    H = -1;
    S = 0;
    L = (max + min) / 2;
    if (max == min)
        return;
    const double d = max - min;
    S = L <= 0.5 ? d / (max + min) : d / (2 - max - min);
    // Each branch gives a hue in sixths; pure red has g == min, so H = 5 + 1 = 6, then 1, which
    // HSLToRGB maps back to red.
    if (r == max)
        H = g == min ? 5 + (max - b) / d : 1 - (max - g) / d;
    else if (g == max)
        H = b == min ? 1 + (max - r) / d : 3 - (max - b) / d;
    else
        H = r == min ? 3 + (max - g) / d : 5 - (max - r) / d;
    H /= 6;
}

QColor ChangeLightness(const QColor& Color, double Factor)
{
    double h, s, l;
    RGBToHSL(Color, h, s, l);
    return HSLToRGB(h, s, std::clamp(l * Factor, 0.0, 1.0));
}

void FillGradientRect(QPainter& Canvas, const QRect& R, const QColor& StartColor, const QColor& EndColor,
    int Direction, quint8 Steps)
{
    const int width = R.width(), height = R.height();
    if (width <= 0 || height <= 0)
        return;
    if (Steps < 2) {
        Canvas.fillRect(QRect(R.left(), R.top(), width, height), StartColor);
        return;
    }
    // Directions 2 and 3 lay bands side by side across the width, the others stack them down the
    // height; 1 and 3 swap which colour comes first.
    const bool vertical = Direction == 2 || Direction == 3;
    const bool reversed = Direction == 1 || Direction == 3;
    const QColor nearColor = (reversed ? EndColor : StartColor).toRgb();
    const QColor farColor = (reversed ? StartColor : EndColor).toRgb();
    const int extent = vertical ? width : height;
    // Band count is the step count capped at the extent, at least 2. Height 10, 4 steps: bands of
    // 2 at 0, 2, 4, 6 shading near to far in k/(n-1) parts; pixels 8-9 get the far colour.
    const int n = std::max(2, std::min(extent, static_cast<int>(Steps)));
    const int band = extent / n;

    auto fillSpan = [&](int from, int size, const QColor& color) {
        if (vertical)
            Canvas.fillRect(QRect(R.left() + from, R.top(), size, height), color);
        else
            Canvas.fillRect(QRect(R.left(), R.top() + from, width, size), color);
    };
    // An extent of 1 gives n = 2 and band 0, so no band is drawn and the remainder fills the pixel
    // with the far colour.
    if (band > 0) {
        for (int k = 0; k < n; ++k) {
            const QColor color(nearColor.red() + MulDiv(k, farColor.red() - nearColor.red(), n - 1),
                nearColor.green() + MulDiv(k, farColor.green() - nearColor.green(), n - 1),
                nearColor.blue() + MulDiv(k, farColor.blue() - nearColor.blue(), n - 1));
            fillSpan(k * band, band, color);
        }
    }
    const int remainder = extent % n;
    if (remainder > 0)
        fillSpan(extent - remainder, remainder, farColor);
}

void FillGradientRect(QImage& Image, const QRect& R, const QColor& StartColor, const QColor& EndColor,
    int Direction, quint8 Steps)
{
    QPainter painter(&Image);
    FillGradientRect(painter, R, StartColor, EndColor, Direction, Steps);
}

void DrawParentBackground(QWidget* Control, QPainter& Canvas)
{
    if (!Control || !Control->parentWidget())
        return;
    QWidget* parent = Control->parentWidget();
    const QRect area = Control->geometry();
    // Only the parent's own painting: its children would include Control itself. The source region's
    // corner lands on the target offset.
    const QRect visible = parent->rect().intersected(area);
    if (!visible.isEmpty())
        parent->render(
            &Canvas, visible.topLeft() - area.topLeft(), QRegion(visible), QWidget::DrawWindowBackground);

    // Only siblings before Control in the child list are drawn, each moved into Control's
    // coordinates; the walk stops at Control, so later siblings are left out.
    for (QObject* child : parent->children()) {
        if (child == Control)
            break;
        auto* sibling = qobject_cast<QWidget*>(child);
        if (!sibling || sibling->isWindow() || !sibling->isVisible() || !sibling->geometry().intersects(area))
            continue;
        Canvas.save();
        Canvas.translate(sibling->pos() - area.topLeft());
        sibling->render(&Canvas, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        Canvas.restore();
    }
}

void StrToRect(const QString& Text, const QRect& Default, QRect& R)
{
    int left, top, right, bottom;
    Default.getCoords(&left, &top, &right, &bottom);
    QString rest = Text;
    static const QString opening = QStringLiteral("([{"), closing = QStringLiteral(")]}");
    // One pair of enclosing brackets is stripped, and any opening may pair with any closing, so
    // "(1,2,3,4]" is accepted too.
    if (rest.size() >= 2 && opening.contains(rest.front()) && closing.contains(rest.back()))
        rest = rest.mid(1, rest.size() - 2);

    // Fields are read in order up to each comma; once a comma is missing the rest keep their
    // defaults, so "5,x" sets only left. Bottom is read only after three commas.
    int* fields[] = { &left, &top, &right };
    bool complete = true;
    for (int* field : fields) {
        const qsizetype comma = rest.indexOf(QLatin1Char(','));
        if (comma < 0) {
            complete = false;
            break;
        }
        *field = RectField(rest.left(comma), *field);
        rest = rest.mid(comma + 1);
    }
    if (complete)
        bottom = RectField(rest, bottom);
    R.setCoords(left, top, right, bottom);
}

QAction* NewSpTBXItem(QWidget* Parent, const QString& Caption, std::function<void()> OnClick,
    const QKeySequence& ShortCut, const QString& Name)
{
    auto* item = new QAction(Caption, Parent);
    item->setShortcut(ShortCut);
    if (OnClick)
        QObject::connect(item, &QAction::triggered, item, [OnClick = std::move(OnClick)] { OnClick(); });
    if (!Name.isEmpty())
        item->setObjectName(Name);
    if (Parent)
        Parent->addAction(item);
    return item;
}

int PngIndexByName(const TPngImageList* ImageList, const QString& Name)
{
    // A null image list gives -1 without a lookup; names match without regard to case.
    return ImageList ? ImageList->IndexOf(Name, Qt::CaseInsensitive) : -1;
}
