#include "Common/ui/BusyInput.h"
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>

namespace {

// How long the queues are emptied at most, should something keep posting.
constexpr int kDropMs = 200;

// What starts an action. Releases go through: the press they end came before the busy spell (it may
// have started the work), or was dropped and leaves nothing for them to finish; a widget that never
// hears of its release would go on taking every move of the mouse.
bool StartsAnAction(QEvent::Type Type)
{
    switch (Type) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

// Watches every event of the application while some work is busy.
class TInputFilter : public QObject {
public:
    using QObject::QObject;
    int Depth = 0; // busy scopes alive
    int Questions = 0; // questions open inside them
    bool Dropping = false; // emptying the queues

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if ((Dropping || (Depth > 0 && Questions == 0)) && StartsAnAction(Event->type()))
            return true;
        return QObject::eventFilter(Watched, Event);
    }
};

QPointer<TInputFilter>& Filter()
{
    static QPointer<TInputFilter> filter;
    return filter;
}

bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Delivers what waits: a pass may first move the window system's events into the application's queue,
// so passes go on until one finds nothing.
void DropQueuedInput(TInputFilter& Filter)
{
    const bool was = Filter.Dropping;
    Filter.Dropping = true;
    try {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kDropMs);
    } catch (...) {
        // A handler's error has no one to go to from here; the input is dropped all the same.
    }
    Filter.Dropping = was;
}

} // namespace

TBusyInput::TBusyInput()
{
    if (!OnMainThread())
        return;
    QPointer<TInputFilter>& filter = Filter();
    if (!filter)
        filter = new TInputFilter(QCoreApplication::instance());
    if (filter->Depth++ == 0)
        QCoreApplication::instance()->installEventFilter(filter);
}

TBusyInput::~TBusyInput()
{
    TInputFilter* filter = OnMainThread() ? Filter().data() : nullptr;
    if (!filter || filter->Depth == 0)
        return;
    // Only the outermost scope empties the queues: an inner one ends while the work goes on.
    if (filter->Depth == 1)
        DropQueuedInput(*filter);
    if (--filter->Depth == 0)
        QCoreApplication::instance()->removeEventFilter(filter);
}

bool TBusyInput::Active()
{
    TInputFilter* filter = OnMainThread() ? Filter().data() : nullptr;
    return filter && filter->Depth > 0;
}

TBusyInput::TQuestion::TQuestion()
    : FHeld(Active())
{
    if (!FHeld)
        return;
    TInputFilter* filter = Filter().data();
    // Keys pressed before the question came must not answer it.
    if (filter->Questions == 0)
        DropQueuedInput(*filter);
    ++filter->Questions;
}

TBusyInput::TQuestion::~TQuestion()
{
    if (!FHeld)
        return;
    if (TInputFilter* filter = Filter().data())
        --filter->Questions;
}
