// Sizes for the parts of the program's fixed-layout dialogs and bars.
#include "Common/ui/DialogFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

// The screen a box shows on: its own once shown, the active window's until then.
const QScreen* ScreenOf(const QWidget* Box)
{
    const QWidget* active = QApplication::activeWindow();
    return Box->isVisible() || !active ? Box->screen() : active->screen();
}

} // namespace

QMargins FrameAllowance()
{
    return QMargins(8, 32, 8, 8);
}

QSize MaxClientSize(const QWidget* Box)
{
    const QScreen* screen = ScreenOf(Box);
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize frame = Box->isVisible() ? Box->frameGeometry().size() - Box->size() : QSize(0, 0);
    const QSize allowance = QSize(0, 0).grownBy(FrameAllowance());
    return screen->availableGeometry().size()
        - QSize(std::max(frame.width(), allowance.width()), std::max(frame.height(), allowance.height()));
}

int FitButtonWidth(const QPushButton* Button, int Drawn)
{
    const int Text = Button->fontMetrics().size(Qt::TextShowMnemonic, Button->text()).width();
    return Text > Drawn - 8 ? Text + 16 : Drawn;
}

int FitButtonHeight(const QPushButton* Button, int Drawn)
{
    return std::max(Drawn, Button->sizeHint().height());
}

namespace {

// Refits its bar when the bar's contents ask for a new layout (a button's font changed, an item was
// added) and when the bar's own font or style changes.
class TBarFit : public QObject {
public:
    TBarFit(QWidget* Bar, int Drawn, int Content)
        : QObject(Bar)
        , FDrawn(Drawn)
        , FContent(Content)
    {
        Bar->installEventFilter(this);
        Fit(Bar);
    }

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        switch (Event->type()) {
        case QEvent::LayoutRequest:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
            Fit(static_cast<QWidget*>(Watched));
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Fit(QWidget* Bar) const
    {
        // A line of text needs its font's height and a pixel either side to show whole.
        int Needed = FContent;
        for (const QWidget* Part : Bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (qobject_cast<const QAbstractButton*>(Part) || qobject_cast<const QLabel*>(Part))
                Needed = std::max(Needed, Part->fontMetrics().height() + 2);
        }
        const int Height = FDrawn + Needed - FContent;
        if (Bar->minimumHeight() != Height || Bar->maximumHeight() != Height)
            Bar->setFixedHeight(Height);
    }

    int FDrawn;
    int FContent;
};

} // namespace

void FitBarHeight(QWidget* Bar, int Drawn, int Content)
{
    new TBarFit(Bar, Drawn, Content);
}

namespace {

// Places a box with its frame on the available area of its screen while the window manager places it;
// after that the box is where the user puts it, on any screen and past its edges too, and nothing here
// moves it again until it shows again.
class TFrameOnScreen : public QObject {
public:
    TFrameOnScreen(QWidget* Box, std::function<void()> Arrange)
        : QObject(Box)
        , FArrange(std::move(Arrange))
    {
        Box->installEventFilter(this);
    }

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        auto* Box = static_cast<QWidget*>(Watched);
        if (FFitting)
            return false;
        switch (Event->type()) {
        case QEvent::Show:
            // Shown again, the box is framed anew, and placed as the first time.
            FPhase = TPhase::Unframed;
            Fit(Box, false);
            break;
        case QEvent::Hide:
            FPhase = TPhase::Placed;
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (FPhase == TPhase::Unframed || FPhase == TPhase::ActiveUnframed)
                Fit(Box, true);
            else if (FPhase == TPhase::Asked && Event->type() == QEvent::Move)
                Answered(Box);
            break;
        case QEvent::WindowActivate:
            if (FPhase == TPhase::Unframed || FPhase == TPhase::ActiveUnframed) {
                Fit(Box, true);
                if (FPhase == TPhase::Unframed)
                    FPhase = TPhase::ActiveUnframed;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    enum class TPhase {
        // The window manager has placed the box, or the box is hidden.
        Placed,
        // Shown, and not framed yet: what the window manager reports of the box is its placing of it.
        Unframed,
        // Active and not framed yet: some window managers frame a box only after they activate it,
        // and some never do; a move now is the user's unless it comes with the frame.
        ActiveUnframed,
        // Framed, and its place asked for: the next move is the window manager's answer.
        Asked,
    };

    // Brings the box's frame onto the available area of its screen. A frame known as the box shows can
    // be one that the window manager has not put around it yet (a box shown again), and is not taken
    // for its first framing.
    void Fit(QWidget* Box, bool MayBeFramed)
    {
        if (!Box->isVisible() || !Box->screen())
            return;
        const QScopedValueRollback fitting(FFitting, true);
        const QRect area = Box->screen()->availableGeometry();
        QRect frame = Box->frameGeometry();
        // Until the window manager has framed the box, the box is its frame.
        const bool framed = MayBeFramed && frame != Box->geometry();
        if (!framed && FPhase == TPhase::ActiveUnframed)
            return;
        if (FArrange && framed && (frame.width() > area.width() || frame.height() > area.height())) {
            FArrange();
            frame = Box->frameGeometry();
        }
        const QPoint place = PlaceOnArea(Box);
        // Where a window manager first puts a box need not be where it reports it (some put the box, not
        // its frame, where the frame was asked to go): the first time the frame is known, its place is
        // asked for again.
        if (framed)
            FPhase = TPhase::Asked;
        if (framed || place != frame.topLeft())
            Ask(Box, place);
    }

    // The first move after the box's place was asked for once it was framed is the window manager's
    // answer: its frame there, or the box itself there (icewm reports so, as if it put the box where its
    // frame was to go), which can leave the frame past the area's edge: then the place on the area is
    // asked for once more, and that is the last. The box anywhere else has been moved by the user.
    void Answered(QWidget* Box)
    {
        FPhase = TPhase::Placed;
        if (Box->geometry().topLeft() != FAsked || !Box->screen())
            return;
        const QPoint place = PlaceOnArea(Box);
        if (place != Box->frameGeometry().topLeft()) {
            const QScopedValueRollback fitting(FFitting, true);
            Ask(Box, place);
        }
    }

    // Where the box's frame lies on the available area of its screen, nearest to where it is.
    static QPoint PlaceOnArea(const QWidget* Box)
    {
        const QRect area = Box->screen()->availableGeometry();
        const QRect frame = Box->frameGeometry();
        return QPoint(
            std::max(area.left(), std::min(frame.left(), area.left() + area.width() - frame.width())),
            std::max(area.top(), std::min(frame.top(), area.top() + area.height() - frame.height())));
    }

    void Ask(QWidget* Box, QPoint Place)
    {
        FAsked = Place;
        if (QWindow* window = Box->windowHandle())
            window->setFramePosition(Place);
    }

    std::function<void()> FArrange;
    TPhase FPhase = TPhase::Placed;
    QPoint FAsked;
    bool FFitting = false;
};

} // namespace

void KeepFrameOnScreen(QWidget* Box, std::function<void()> Arrange)
{
    new TFrameOnScreen(Box, std::move(Arrange));
}
