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
        switch (Event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
            if (!FFitting)
                Fit(static_cast<QWidget*>(Watched));
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Fit(QWidget* Box)
    {
        const QScreen* screen = Box->screen();
        if (!Box->isVisible() || !screen)
            return;
        const QScopedValueRollback fitting(FFitting, true);
        const QRect area = screen->availableGeometry();
        QRect frame = Box->frameGeometry();
        // Until the window manager has framed the box, the box is its frame.
        const bool framed = frame != Box->geometry();
        if (FArrange && framed && (frame.width() > area.width() || frame.height() > area.height())) {
            FArrange();
            frame = Box->frameGeometry();
        }
        const int left
            = std::max(area.left(), std::min(frame.left(), area.left() + area.width() - frame.width()));
        const int top
            = std::max(area.top(), std::min(frame.top(), area.top() + area.height() - frame.height()));
        // Where a window manager first puts a box need not be where it reports it (some put the box, not
        // its frame, where the frame was asked to go): the first time the frame is known, its place is
        // asked for again, which every one of them then keeps to.
        if (left != frame.left() || top != frame.top() || (framed && !FFramed)) {
            FFramed = FFramed || framed;
            if (QWindow* window = Box->windowHandle())
                window->setFramePosition(QPoint(left, top));
        }
    }

    std::function<void()> FArrange;
    bool FFitting = false;
    bool FFramed = false;
};

} // namespace

void KeepFrameOnScreen(QWidget* Box, std::function<void()> Arrange)
{
    new TFrameOnScreen(Box, std::move(Arrange));
}
