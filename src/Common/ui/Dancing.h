// The about box's animation: stick figures that each take a new random pose at their own interval,
// drawn into an off-screen image that is repainted only when a pose changes or the control resizes.
#pragma once
#include <QColor>
#include <QImage>
#include <QLine>
#include <QObject>
#include <QRect>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QPainter;
class QTimer;

// A source of whole numbers from 0 to Range - 1; tests pass a scripted one so poses repeat.
using TRandomFunc = std::function<int(int Range)>;
// The process-wide generator, seeded once per run.
TRandomFunc DefaultRandom();

// Where a dancer's parts fall in a rectangle: the head's box (right and bottom edges outside) and the
// lines in drawing order: body, legs, first arm, second arm.
struct TDancerFigure {
    QRect HeadBox;
    std::vector<QLine> Lines;
};

class TDancer {
public:
    TDancer() = default;

    QColor Color() const { return FColor; }
    void SetColor(const QColor& Value) { FColor = Value; }
    int Speed() const { return FSpeed; }
    void SetSpeed(int Value) { FSpeed = Value; }
    int Height() const { return FHeight; }
    void SetHeight(int Value) { FHeight = Value; }
    int Thickness() const { return FThickness; }
    void SetThickness(int Value) { FThickness = Value; }

    // A new pose drawn from Random: body, first arm (upper, fore), second arm, legs.
    void Dance(const TRandomFunc& Random);
    TDancerFigure Figure(const QRect& R) const;
    void Draw(QPainter& Canvas, const QRect& R) const;

    int FSpeed = 250;
    int FHeight = 15;
    int FThickness = 4;
    QColor FColor = QColor(0, 0, 255);
    quint8 Body = 0;
    // Per arm: forearm pose 0 to 4, then upper-arm pose 0 to 2.
    quint8 Hands[2][2] = { { 0, 0 }, { 0, 0 } };
    quint8 Legs = 0;
    int Head = 5;
    int FTimerEvent = 0;
};

// Repeating events keyed by handle, all delivered to one handler; stands in for the platform's timer list.
class TTimerList : public QObject {
    Q_OBJECT
public:
    explicit TTimerList(QObject* Parent = nullptr);
    ~TTimerList() override;

    // A repeating event every Interval milliseconds; returns its handle (never 0).
    int Add(int Interval);
    void Clear();
    int Count() const { return int(FTimers.size()); }
    int Interval(int Handle) const;
    bool Active() const { return FActive; }
    void SetActive(bool Value);

    std::function<void(TTimerList* Sender, int Handle)> OnTimer;

private:
    std::map<int, QTimer*> FTimers;
    int FNextHandle = 1;
    bool FActive = false;
};

class TDancing : public QWidget {
    Q_OBJECT
public:
    explicit TDancing(QWidget* Owner = nullptr);
    ~TDancing() override;

    TDancer* Add();
    int Count() const { return int(FDancers.size()); }
    TDancer* GetDancer(int Index) const { return FDancers.at(Index).get(); }
    void Clear();

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value) { FTransparent = Value; }

    // Replaces the random source (an empty one restores the default).
    void SetRandom(TRandomFunc Random);

    void UpdateBitmap();
    // One event of the timer list: the dancer holding Handle takes a new pose; other handles are ignored.
    void TimerEvent(TTimerList* Sender, int Handle);

    const QImage& Bitmap() const { return FBitmap; }
    TTimerList* TimerList() const { return FTimerList; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    QImage FBitmap;
    TTimerList* FTimerList = nullptr;
    bool FActive = false;
    std::vector<std::unique_ptr<TDancer>> FDancers;
    bool FTransparent = false;
    TRandomFunc FRandom;
    bool FUpdating = false;
};
