// What a widget paints: a count of the paint events it gets, and whether it paints when asked now, as
// the window system asks it once a window that covered it has gone.
#pragma once
#include <QEvent>
#include <QObject>
#include <QWidget>

class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget* Widget = nullptr)
    {
        if (Widget)
            Widget->installEventFilter(this);
    }
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

inline bool PaintsWhenAsked(QWidget* Widget)
{
    TPaintCounter counter(Widget);
    Widget->repaint();
    return counter.Paints > 0;
}
