#include "Common/ui/BusyInput.h"
#include "platform/SQLiteDatabase.h"
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <utility>

namespace {

// How long the queues are emptied at most, should something keep posting.
constexpr int kDropMs = 200;
// How often a close request that waits for the work or for a question looks again.
constexpr int kCloseRetryMs = 50;

using TClock = std::chrono::steady_clock;

// How long a statement runs at most before the window answers: often enough for smooth repainting,
// seldom enough that the answering costs the statement next to nothing.
std::chrono::milliseconds AnswerInterval = std::chrono::milliseconds(15);

// While a statement runs, what the window has to do: repaint (a widget's update is a timer of its
// window), lay out, answer the window system (its pings, moves and resizes) and take the input that is
// dropped or asks to stop. Socket notifiers (the files panel's watch on its folders) wait until the
// statement is done: none of them is needed for that.
constexpr QEventLoop::ProcessEventsFlags kAnswerFlags = QEventLoop::ExcludeSocketNotifiers;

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
    explicit TInputFilter(QObject* Parent)
        : QObject(Parent)
    {
        FCloseTimer.setSingleShot(true);
        connect(&FCloseTimer, &QTimer::timeout, this, [this] { CarryOutCloses(); });
    }

    int Depth = 0; // busy scopes alive
    int Questions = 0; // questions open inside them
    int DropLevel = -1; // while the queues are emptied: the questions open when that began
    bool Stop = false; // the user asked the work to stop
    bool Answering = false; // the window's events are handled from inside a statement
    TClock::time_point NextAnswer; // when a running statement lets the window answer next

    // Input given now is not meant for what the user sees next. A question asked while the queues are
    // emptied opens a level of its own, whose input is its answer.
    bool Dropping() const { return DropLevel == Questions || (Depth > 0 && Questions == 0); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (!Dropping())
            return QObject::eventFilter(Watched, Event);
        if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape)
            Stop = true;
        if (StartsAnAction(Event->type()))
            return true;
        // The window manager's close button (or a close of the program's own) asks questions and ends
        // the program: not from in the middle of the work, and never where its questions would lose
        // their answers; it is carried out once the work is done.
        if (Event->type() == QEvent::Close && Watched->isWindowType()) {
            // The user wants the program closed rather than the work finished.
            Stop = true;
            DeferClose(static_cast<QWindow*>(Watched));
            Event->ignore();
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    void DeferClose(QWindow* Window)
    {
        if (!FCloses.contains(Window))
            FCloses.append(Window);
        FCloseTimer.start(0);
    }

    void CarryOutCloses()
    {
        if (Depth > 0) {
            FCloseTimer.start(kCloseRetryMs);
            return;
        }
        const QList<QPointer<QWindow>> closes = std::exchange(FCloses, {});
        for (const QPointer<QWindow>& window : closes) {
            if (!window || !window->isVisible())
                continue;
            // Not behind a box that is still open: the window would go and leave the program running
            // without one once the box is answered.
            const QWindow* modal = QGuiApplication::modalWindow();
            if (modal && modal != window)
                FCloses.append(window);
            else
                window->close();
        }
        if (!FCloses.isEmpty())
            FCloseTimer.start(kCloseRetryMs);
    }

    QList<QPointer<QWindow>> FCloses;
    QTimer FCloseTimer;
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
    const int was = Filter.DropLevel;
    Filter.DropLevel = Filter.Questions;
    try {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kDropMs);
    } catch (...) {
        // A handler's error has no one to go to from here; the input is dropped all the same.
    }
    Filter.DropLevel = was;
}

// The statement hook of the work's statements: the window answers now and then, and the statement
// stops once the user asked for it. Set on the main thread only, while some work holds the input.
bool AnswerDuringStatement()
{
    TInputFilter* filter = Filter().data();
    // A statement that runs while the window answers (or while a question is open) holds it no longer
    // than the work around it.
    if (!filter || filter->Depth == 0 || filter->Answering || !filter->Dropping())
        return false;
    if (filter->Stop)
        return true;
    if (TClock::now() < filter->NextAnswer)
        return false;
    filter->Answering = true;
    try {
        QCoreApplication::processEvents(kAnswerFlags);
    } catch (...) {
        // A handler's error has no one to go to from inside the statement.
    }
    filter->Answering = false;
    // From the end of the answer: a window that takes long to paint still leaves the statement its time.
    filter->NextAnswer = TClock::now() + AnswerInterval;
    return filter->Stop;
}

} // namespace

TBusyInput::TBusyInput()
{
    if (!OnMainThread())
        return;
    QPointer<TInputFilter>& filter = Filter();
    if (!filter)
        filter = new TInputFilter(QCoreApplication::instance());
    // Work that a timer or a queued call starts while the queues are emptied empties them again when it
    // ends: the emptying around it may have run out of time before the input given meanwhile came.
    FDrains = filter->Depth == 0 || filter->Dropping();
    if (filter->Depth++ == 0) {
        QCoreApplication::instance()->installEventFilter(filter);
        filter->Stop = false;
        filter->NextAnswer = TClock::now() + AnswerInterval;
        SetStatementHook(&AnswerDuringStatement);
    }
}

TBusyInput::~TBusyInput()
{
    TInputFilter* filter = OnMainThread() ? Filter().data() : nullptr;
    if (!filter || filter->Depth == 0)
        return;
    // Any other inner scope ends while the work goes on; the outer one empties the queues.
    if (FDrains) {
        // What waits in the queues once the work is done (a timer due meanwhile, a queued call) comes
        // after it: the stop that the user asked of the work is not for its statements.
        if (filter->Depth == 1)
            filter->Stop = false;
        DropQueuedInput(*filter);
    }
    if (--filter->Depth == 0) {
        QCoreApplication::instance()->removeEventFilter(filter);
        SetStatementHook(nullptr);
        // Nor does an Esc given while the queues were emptied stop later work.
        filter->Stop = false;
    }
}

bool TBusyInput::Active()
{
    TInputFilter* filter = OnMainThread() ? Filter().data() : nullptr;
    return filter && filter->Depth > 0;
}

bool TBusyInput::StopRequested()
{
    TInputFilter* filter = OnMainThread() ? Filter().data() : nullptr;
    return filter && filter->Depth > 0 && filter->Stop;
}

bool TBusyInput::InStatement()
{
    TInputFilter* filter = OnMainThread() ? Filter().data() : nullptr;
    return filter && filter->Answering;
}

std::chrono::milliseconds TBusyInput::SetAnswerInterval(std::chrono::milliseconds Interval)
{
    return std::exchange(AnswerInterval, Interval);
}

TBusyInput::TQuestion::TQuestion()
    : FHeld(Active())
{
    if (!FHeld)
        return;
    TInputFilter* filter = Filter().data();
    // Keys pressed before the question came must not answer it.
    if (filter->Dropping())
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
