// The about box's stick figures and the control that animates them.
#include "Common/ui/Dancing.h"

#include "Common/GraphUtils.h"

#include <QPainter>
#include <QPen>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimer>
#include <cmath>

// Gives a number from 0 to Range - 1, or 0 when Range is 0 or less. The lambda has one type, so
// every function returned here shares the one generator, seeded once from the global one.
TRandomFunc DefaultRandom()
{
    return [](int Range) {
        static QRandomGenerator Generator(QRandomGenerator::global()->generate());
        return Range > 0 ? int(Generator.bounded(Range)) : 0;
    };
}

namespace {

// Exact values keep the halves exact, so they go to the even neighbour as the figure's rules say.
constexpr double Cos60 = 0.5;
const double Sin60 = std::sqrt(3.0) / 2.0;
const double Cos45 = std::sqrt(0.5);
const double Sin45 = Cos45;

// std::nearbyint rounds in the default rounding mode, to nearest with halves to even: 2.5 gives 2
// and 3.5 gives 4.
int RoundEven(double Value)
{
    return int(std::nearbyint(Value));
}

} // namespace

// Random is called in this order: body, then each arm's upper part and forearm, then legs. A
// recorded sequence of numbers therefore replays the same pose.
void TDancer::Dance(const TRandomFunc& Random)
{
    Body = quint8(Random(3));
    for (auto& Arm : Hands) {
        Arm[1] = quint8(Random(3));
        Arm[0] = quint8(Random(5));
    }
    Legs = quint8(Random(3));
}

// Example with Head = 8 and a rectangle 112 high from Top 0: L = MulDiv(88, 1, 4) = 22 and Thigh =
// Shin = MulDiv(30, 1, 2) = 15. Upper = Fore = 11. The neck is at y 56, and the head box runs from
// y 36 to 56 and from cx - 8 to cx + 8.
TDancerFigure TDancer::Figure(const QRect& R) const
{
    const int Left = R.left();
    // Right and Bottom are one past the last pixel, unlike QRect::right() and bottom().
    const int Right = R.left() + R.width();
    const int Top = R.top();
    const int Bottom = R.top() + R.height();

    const int cx = (Left + Right) / 2;
    const int L = MulDiv(Bottom - Top - 3 * Head, 1, 4);
    const int Thigh = MulDiv(L + Head, 1, 2);
    const int Shin = Thigh;
    const int Upper = L / 2;
    const int Fore = L / 2;

    TDancerFigure F;
    const QPoint N(cx, Top + 5 * Head + 16);
    F.HeadBox = QRect(QPoint(cx - Head, N.y() - (5 * Head) / 2), QPoint(cx + Head, N.y()));
    // Records a segment and returns its end, so the next limb can start there.
    auto Line = [&F](QPoint A, QPoint B) {
        F.Lines.emplace_back(A, B);
        return B;
    };

    QPoint P;
    // Body 0 leans down and to the right at 60 degrees, 1 mirrors it to the left, and any other
    // value hangs straight down.
    switch (Body) {
    case 0:
        P = QPoint(cx + RoundEven(L * Cos60), N.y() + RoundEven(L * Sin60));
        break;
    case 1:
        P = QPoint(cx - RoundEven(L * Cos60), N.y() + RoundEven(L * Sin60));
        break;
    default:
        P = QPoint(cx, N.y() + L);
        break;
    }
    Line(N, P);

    // The thigh goes 60 degrees below the horizontal toward Sign, and the shin drops straight from
    // the knee.
    auto SpreadLeg = [&](int Sign) {
        const QPoint K
            = Line(P, QPoint(P.x() + Sign * RoundEven(Thigh * Cos60), P.y() + RoundEven(Thigh * Sin60)));
        Line(K, QPoint(K.x(), K.y() + Shin));
    };
    // Legs 0 spreads both legs. Legs 1 spreads the right leg, and Legs 2 the left. In both, the
    // other thigh hangs straight down and its shin kicks toward the spread side's opposite.
    if (Legs == 0 || Legs == 1)
        SpreadLeg(+1);
    if (Legs == 0 || Legs == 2)
        SpreadLeg(-1);
    if (Legs == 1 || Legs == 2) {
        const int d = Legs == 1 ? -1 : +1;
        const QPoint K = Line(P, QPoint(P.x(), P.y() + Thigh));
        Line(K, QPoint(K.x() + RoundEven(d * Shin * Cos60), K.y() + RoundEven(Shin * Sin60)));
    }

    for (int Side = 0; Side < 2; ++Side) {
        const int s = Side == 0 ? -1 : +1;
        QPoint E;
        switch (Hands[Side][1]) {
        case 0:
            E = QPoint(cx + s * Upper, N.y());
            break;
        case 1:
            // The vertical offset carries the side's sign. With Upper 11, case 1 puts the right
            // elbow at (cx + 8, N.y + 8) but the left one at (cx - 8, N.y - 8), so the arms mirror
            // through the neck.
            E = QPoint(cx + RoundEven(s * Upper * Cos45), N.y() + RoundEven(s * Upper * Sin45));
            break;
        default:
            E = QPoint(cx + RoundEven(s * Upper * Cos45), N.y() - RoundEven(s * Upper * Sin45));
            break;
        }
        Line(N, E);
        QPoint H;
        // The forearm goes up (0), down and outward (1), up and outward (2), straight down (3), or
        // straight outward (any other value).
        switch (Hands[Side][0]) {
        case 0:
            H = QPoint(E.x(), E.y() - Fore);
            break;
        case 1:
            H = QPoint(E.x() + RoundEven(s * Fore * Cos45), E.y() + RoundEven(Fore * Sin45));
            break;
        case 2:
            H = QPoint(E.x() + RoundEven(s * Fore * Cos45), E.y() - RoundEven(Fore * Sin45));
            break;
        case 3:
            H = QPoint(E.x(), E.y() + Fore);
            break;
        default:
            H = QPoint(E.x() + s * Fore, E.y());
            break;
        }
        Line(E, H);
    }
    return F;
}

void TDancer::Draw(QPainter& Canvas, const QRect& R) const
{
    const TDancerFigure F = Figure(R);
    QPen Pen(FColor);
    Pen.setWidth(FThickness);
    Canvas.setPen(Pen);
    // The brush matches the pen, so the head is drawn filled.
    Canvas.setBrush(FColor);
    // Qt's ellipse box includes its right and bottom edges; the figure's box does not.
    Canvas.drawEllipse(F.HeadBox.adjusted(0, 0, -1, -1));
    for (const QLine& L : F.Lines)
        Canvas.drawLine(L);
}

TTimerList::TTimerList(QObject* Parent)
    : QObject(Parent)
{
}

TTimerList::~TTimerList()
{
    Clear();
}

int TTimerList::Add(int Interval)
{
    // Handles keep counting across Clear, so a handle from before a Clear never matches a new
    // timer.
    const int Handle = FNextHandle++;
    auto* Timer = new QTimer(this);
    Timer->setInterval(Interval);
    connect(Timer, &QTimer::timeout, this, [this, Handle] {
        // Checked on every tick, since the owner may clear OnTimer before the timers go.
        if (OnTimer)
            OnTimer(this, Handle);
    });
    FTimers.emplace(Handle, Timer);
    if (FActive)
        Timer->start();
    return Handle;
}

void TTimerList::Clear()
{
    for (auto& [Handle, Timer] : FTimers)
        delete Timer;
    FTimers.clear();
}

int TTimerList::Interval(int Handle) const
{
    auto It = FTimers.find(Handle);
    // Gives -1 for a handle that is not in the list.
    return It == FTimers.end() ? -1 : It->second->interval();
}

void TTimerList::SetActive(bool Value)
{
    FActive = Value;
    for (auto& [Handle, Timer] : FTimers) {
        if (Value)
            Timer->start();
        else
            Timer->stop();
    }
}

TDancing::TDancing(QWidget* Owner)
    : QWidget(Owner)
    , FRandom(DefaultRandom())
{
    FTimerList = new TTimerList(this);
    FTimerList->OnTimer = [this](TTimerList* Sender, int Handle) { TimerEvent(Sender, Handle); };
}

TDancing::~TDancing()
{
    // The timer list must not call back into a half-destroyed control.
    FTimerList->OnTimer = nullptr;
    Clear();
}

TDancer* TDancing::Add()
{
    FDancers.push_back(std::make_unique<TDancer>());
    TDancer* Dancer = FDancers.back().get();
    // The new dancer gets its own timer at its speed. SetActive(true) also restarts every running
    // timer, so all of them count from now.
    if (FActive) {
        Dancer->FTimerEvent = FTimerList->Add(Dancer->FSpeed);
        FTimerList->SetActive(true);
    }
    return Dancer;
}

void TDancing::Clear()
{
    SetActive(false);
    FDancers.clear();
    UpdateBitmap();
}

void TDancing::SetActive(bool Value)
{
    FActive = Value;
    // Rebuilds every timer, so dancers get new handles and ticks from the old timers can no longer
    // reach them.
    FTimerList->SetActive(false);
    FTimerList->Clear();
    if (Value) {
        for (auto& Dancer : FDancers)
            Dancer->FTimerEvent = FTimerList->Add(Dancer->FSpeed);
        FTimerList->SetActive(true);
    }
}

void TDancing::SetRandom(TRandomFunc Random)
{
    // An empty function brings back the default source.
    FRandom = Random ? std::move(Random) : DefaultRandom();
}

void TDancing::UpdateBitmap()
{
    // Painting the parent's background delivers pending resize events, which land here again; the outer
    // call already uses the new size.
    if (FUpdating)
        return;
    FUpdating = true;
    const auto Done = qScopeGuard([this] { FUpdating = false; });
    const QSize Size = size();
    if (FBitmap.size() != Size)
        FBitmap = QImage(Size, QImage::Format_RGB32);
    // An empty size gives a null image, which cannot be painted.
    if (FBitmap.isNull())
        return;
    QPainter Canvas(&FBitmap);
    if (FTransparent)
        DrawParentBackground(this, Canvas);
    else
        Canvas.fillRect(FBitmap.rect(), palette().color(backgroundRole()));
    const QRect R(QPoint(0, 0), Size);
    for (auto& Dancer : FDancers)
        Dancer->Draw(Canvas, R);
}

void TDancing::TimerEvent(TTimerList* Sender, int Handle)
{
    // Handle 0 is never acted on.
    if (Handle == 0)
        return;
    for (auto& Dancer : FDancers) {
        // Only the first dancer holding the handle moves. The bitmap is redrawn before the repaint
        // is requested, because paintEvent only copies it.
        if (Dancer->FTimerEvent == Handle) {
            Dancer->Dance(FRandom);
            UpdateBitmap();
            update();
            return;
        }
    }
}

void TDancing::paintEvent(QPaintEvent*)
{
    QPainter Canvas(this);
    Canvas.drawImage(0, 0, FBitmap);
}

void TDancing::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    UpdateBitmap();
}
