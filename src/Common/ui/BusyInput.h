// Keys and clicks given while the main thread is busy (a statement runs, a page reads its object) wait
// in the queues of the window system and of the application until the work is done. Replayed then,
// an impatient second F9 would run a write again; so the work holds a TBusyInput, and the input that
// arrived meanwhile is dropped when it ends. Questions asked during the work still get their answers.
// A close request of the window system given meanwhile (the close button of a window's frame) is no
// input to drop: it is carried out once the work and its questions are done.
// A statement that the work runs does not hold the window: every few milliseconds it lets the window
// repaint and answer the window system, with the input still dropped. Esc pressed meanwhile, or a close
// request, stops the statements of the work: they fail with the engine's "interrupted".
#pragma once
#include <chrono>

class TBusyInput {
public:
    TBusyInput();
    // The outermost scope (or one begun while the queues were emptied) delivers what waits in the
    // queues and drops the user's input among it.
    ~TBusyInput();
    TBusyInput(const TBusyInput&) = delete;
    TBusyInput& operator=(const TBusyInput&) = delete;

    // Whether some work holds the input now.
    static bool Active();
    // Whether the user asked the work to stop (Esc, or a close request); its statements then stop.
    static bool StopRequested();
    // Whether the window's events are handled from inside a running statement now. The connection of
    // that statement cannot be used until the statement is done; what needs one waits till then.
    static bool InStatement();
    // How long a statement runs at most before the window answers; tests change it. Gives the one before.
    static std::chrono::milliseconds SetAnswerInterval(std::chrono::milliseconds Interval);

    // Held by a question asked while the work is busy (or while its input is dropped after it): the
    // input that waited until the question came is dropped, and the question takes the user's input
    // until it is answered.
    class TQuestion {
    public:
        TQuestion();
        ~TQuestion();
        TQuestion(const TQuestion&) = delete;
        TQuestion& operator=(const TQuestion&) = delete;

    private:
        bool FHeld;
    };

private:
    bool FDrains = false;
};
