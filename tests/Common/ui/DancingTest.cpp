// The dancing figure: its geometry, the order of its random draws, its timer events and background.
#include "Common/ui/Dancing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Hands out the given numbers in turn and records each range asked for.
struct TScriptedRandom {
    // Takes the numbers to hand out, in the order the dances will ask for them.
    explicit TScriptedRandom(std::vector<int> Script)
        : Values(std::move(Script))
    {
    }
    std::vector<int> Values;
    std::vector<int> Ranges;
    // Position of the next value to hand out; it only grows, and the modulo in the lambda below
    // turns it into an index.
    size_t Next = 0;
    // The returned function holds a pointer to this object, so the object must outlive every copy
    // of the function handed to a dancer or control.
    TRandomFunc Func()
    {
        return [this](int Range) {
            Ranges.push_back(Range);
            // Records the range first, then cycles through the script: with { 1, 2, 3 } the fourth
            // and seventh calls get 1 again, and an empty script always yields 0.
            return Values.empty() ? 0 : Values[Next++ % Values.size()];
        };
    }
};

TEST(Dancer, DefaultsAndZeroPoseFigure)
{
    TDancer D;
    EXPECT_EQ(D.Speed(), 250);
    EXPECT_EQ(D.Height(), 15);
    EXPECT_EQ(D.Thickness(), 4);
    EXPECT_EQ(D.Color(), QColor(0, 0, 255));
    EXPECT_EQ(D.Head, 5);

    // 105 by 149 with head 5: L 34, thigh and shin 20, arms 17, neck at 41, head box 29 to 41.
    const TDancerFigure F = D.Figure(QRect(0, 0, 105, 149));
    EXPECT_EQ(F.HeadBox.left(), 47);
    EXPECT_EQ(F.HeadBox.top(), 29);
    EXPECT_EQ(F.HeadBox.right(), 57);
    EXPECT_EQ(F.HeadBox.bottom(), 41);
    // Segments come in a fixed order: body, then the first leg's thigh and shin, then the second
    // leg's, then each arm as upper arm and forearm from the neck point.
    const std::vector<QLine> Expected = {
        { 52, 41, 69, 70 }, // body to the right
        { 69, 70, 79, 87 },
        { 79, 87, 79, 107 }, // both legs spread, shins straight down
        { 69, 70, 59, 87 },
        { 59, 87, 59, 107 },
        { 52, 41, 35, 41 },
        { 35, 41, 35, 24 }, // arms straight out, forearms up
        { 52, 41, 69, 41 },
        { 69, 41, 69, 24 },
    };
    EXPECT_EQ(F.Lines, Expected);
}

TEST(Dancer, PosesFollowTheirRules)
{
    struct {
        quint8 Body, Legs, Upper0, Fore0, Upper1, Fore1;
        std::vector<QLine> Lines;
    } const Cases[] = {
        // Body to the left, first leg spread and the other's shin kicked back; arms 45 degrees.
        { 1, 1, 1, 1, 2, 2,
            { { 52, 41, 35, 70 }, { 35, 70, 45, 87 }, { 45, 87, 45, 107 }, { 35, 70, 35, 90 },
                { 35, 90, 25, 107 }, { 52, 41, 40, 29 }, { 40, 29, 28, 41 }, { 52, 41, 64, 29 },
                { 64, 29, 76, 17 } } },
        // Body straight down, second leg spread and the other's shin kicked forward; forearms down and out.
        { 2, 2, 2, 3, 1, 4,
            { { 52, 41, 52, 75 }, { 52, 75, 42, 92 }, { 42, 92, 42, 112 }, { 52, 75, 52, 95 },
                { 52, 95, 62, 112 }, { 52, 41, 40, 53 }, { 40, 53, 40, 70 }, { 52, 41, 64, 53 },
                { 64, 53, 81, 53 } } },
    };
    for (const auto& C : Cases) {
        TDancer D;
        D.Body = C.Body;
        D.Legs = C.Legs;
        // Index 1 of a hand holds the upper arm's pose and index 0 the forearm's, as the case
        // fields are named.
        D.Hands[0][1] = C.Upper0;
        D.Hands[0][0] = C.Fore0;
        D.Hands[1][1] = C.Upper1;
        D.Hands[1][0] = C.Fore1;
        // The quint8 poses are cast to int so that a failure prints numbers rather than
        // characters.
        EXPECT_EQ(D.Figure(QRect(0, 0, 105, 149)).Lines, C.Lines) << int(C.Body) << int(C.Legs);
    }
}

// Moving the rectangle by (10, 20) must move every segment and the head box by the same amount,
// leaving their shapes unchanged.
TEST(Dancer, FigureFollowsTheRectangleOrigin)
{
    TDancer D;
    const TDancerFigure A = D.Figure(QRect(0, 0, 105, 149));
    const TDancerFigure B = D.Figure(QRect(10, 20, 105, 149));
    ASSERT_EQ(A.Lines.size(), B.Lines.size());
    for (size_t i = 0; i < A.Lines.size(); ++i)
        EXPECT_EQ(B.Lines[i], A.Lines[i].translated(10, 20));
    EXPECT_EQ(B.HeadBox.topLeft(), A.HeadBox.topLeft() + QPoint(10, 20));
}

TEST(Dancer, DanceDrawsBodyArmsThenLegs)
{
    TScriptedRandom R({ 2, 1, 4, 0, 3, 1 });
    TDancer D;
    D.Dance(R.Func());
    // The ranges show the draw order: body from 3, then upper arm from 3 and forearm from 5 for
    // each hand, and the legs last from 3.
    EXPECT_EQ(R.Ranges, (std::vector<int> { 3, 3, 5, 3, 5, 3 }));
    // Each drawn number is stored as the pose unchanged, so script values 2, 1, 4, 0, 3, 1 land in
    // that order in the fields checked below.
    EXPECT_EQ(D.Body, 2);
    EXPECT_EQ(D.Hands[0][1], 1);
    EXPECT_EQ(D.Hands[0][0], 4);
    EXPECT_EQ(D.Hands[1][1], 0);
    EXPECT_EQ(D.Hands[1][0], 3);
    EXPECT_EQ(D.Legs, 1);
}

class DancingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A grey window colour with automatic fill gives the control a known background to paint
        // over.
        Parent.resize(200, 200);
        QPalette P = Parent.palette();
        P.setColor(QPalette::Window, QColor(192, 192, 192));
        Parent.setPalette(P);
        Parent.setAutoFillBackground(true);
        // The parent owns the control, so the raw pointer is never deleted here.
        Dancing = new TDancing(&Parent);
        Dancing->setGeometry(0, 0, 105, 149);
        // Set before any dancer is added, so every dance in these tests draws from the script.
        Dancing->SetRandom(Random.Func());
    }
    QWidget Parent;
    TDancing* Dancing = nullptr;
    TScriptedRandom Random { std::vector<int> { 1, 2, 3 } };
};

TEST_F(DancingTest, ActiveKeepsOneEventPerDancerAtItsSpeed)
{
    TDancer* A = Dancing->Add();
    A->SetSpeed(100);
    // Adding a dancer while inactive registers no timer event.
    EXPECT_EQ(Dancing->TimerList()->Count(), 0);
    Dancing->SetActive(true);
    // Activating twice still leaves a single event for the one dancer.
    Dancing->SetActive(true);
    EXPECT_EQ(Dancing->TimerList()->Count(), 1);
    // A dancer added while active gets its own event at once, at the default speed of 250.
    TDancer* B = Dancing->Add();
    EXPECT_EQ(Dancing->TimerList()->Count(), 2);
    EXPECT_TRUE(Dancing->TimerList()->Active());
    EXPECT_EQ(Dancing->TimerList()->Interval(A->FTimerEvent), 100);
    EXPECT_EQ(Dancing->TimerList()->Interval(B->FTimerEvent), 250);
    EXPECT_NE(A->FTimerEvent, B->FTimerEvent);
    EXPECT_EQ(Dancing->Count(), 2);
    EXPECT_EQ(Dancing->GetDancer(1), B);

    // Deactivating removes all events and stops the timer list.
    Dancing->SetActive(false);
    EXPECT_EQ(Dancing->TimerList()->Count(), 0);
    EXPECT_FALSE(Dancing->TimerList()->Active());
}

TEST_F(DancingTest, TimerEventMovesOnlyTheDancerHoldingIt)
{
    TDancer* A = Dancing->Add();
    TDancer* B = Dancing->Add();
    Dancing->SetActive(true);
    const QImage Before = Dancing->Bitmap();

    // An identifier no dancer holds makes no draw and leaves the bitmap as it was.
    Dancing->TimerEvent(Dancing->TimerList(), 12345);
    EXPECT_TRUE(Random.Ranges.empty());
    EXPECT_EQ(Dancing->Bitmap(), Before);

    Dancing->TimerEvent(Dancing->TimerList(), B->FTimerEvent);
    EXPECT_EQ(Random.Ranges.size(), 6u);
    // Only B danced: its body took the script's first value, 1, while A keeps pose 0.
    EXPECT_EQ(B->Body, 1);
    EXPECT_EQ(A->Body, 0);
    EXPECT_NE(Dancing->Bitmap(), Before);
}

TEST_F(DancingTest, RunningTimersChangeThePose)
{
    TDancer* A = Dancing->Add();
    // A short interval of 10 ms, so a real tick should come well within the two-second limit
    // below.
    A->SetSpeed(10);
    Dancing->SetActive(true);
    QElapsedTimer Clock;
    Clock.start();
    // Spins the event loop in slices of at most 20 ms until the first draw or until two seconds
    // pass.
    while (Random.Ranges.empty() && Clock.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(Random.Ranges.empty());
    Dancing->SetActive(false);
}

TEST_F(DancingTest, ClearStopsAndLeavesTheBackground)
{
    Dancing->Add();
    Dancing->SetActive(true);
    Dancing->Clear();
    EXPECT_EQ(Dancing->Count(), 0);
    EXPECT_FALSE(Dancing->Active());
    EXPECT_EQ(Dancing->TimerList()->Count(), 0);
    const QImage& B = Dancing->Bitmap();
    ASSERT_EQ(B.size(), QSize(105, 149));
    // Samples every seventh pixel in each direction; each must be the parent's grey, with no
    // figure left behind.
    for (int y = 0; y < B.height(); y += 7)
        for (int x = 0; x < B.width(); x += 7)
            ASSERT_EQ(B.pixelColor(x, y), QColor(192, 192, 192)) << x << "," << y;
}

TEST_F(DancingTest, TransparentShowsWhatLiesBeneath)
{
    // The parent paints a mark under the control's corner that only a transparent control shows.
    struct TMarked : QWidget {
        using QWidget::QWidget;
        // Paints the red mark over the parent's grey fill, under the control's top-left corner.
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(0, 0, 10, 10, Qt::red); }
    };
    TMarked Host;
    Host.resize(200, 200);
    QPalette P = Host.palette();
    P.setColor(QPalette::Window, QColor(192, 192, 192));
    Host.setPalette(P);
    Host.setAutoFillBackground(true);
    TDancing D(&Host);
    D.setGeometry(0, 0, 105, 149);

    // The bitmap is rebuilt after each change because the test reads it directly rather than
    // waiting for a repaint.
    D.SetTransparent(false);
    D.UpdateBitmap();
    EXPECT_EQ(D.Bitmap().pixelColor(2, 2), QColor(192, 192, 192));
    D.SetTransparent(true);
    D.UpdateBitmap();
    EXPECT_EQ(D.Bitmap().pixelColor(2, 2), QColor(Qt::red));
}

TEST_F(DancingTest, ResizeRedrawsAtTheNewSize)
{
    Dancing->Add();
    // Shown first, so that the resize reaches the control at once instead of waiting until it is
    // shown.
    Parent.show();
    Dancing->resize(60, 80);
    EXPECT_EQ(Dancing->Bitmap().size(), QSize(60, 80));
    Dancing->Add();
    Dancing->UpdateBitmap();
    // The painted control must show exactly the bitmap, compared in one pixel format.
    EXPECT_EQ(Dancing->grab().toImage().convertToFormat(QImage::Format_RGB32), Dancing->Bitmap());
}

} // namespace
