// Sizes for the parts of the program's fixed-layout dialogs and bars.
#include "Common/ui/DialogFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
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
