// Keys and clicks given while the main thread is busy (a statement runs, a page reads its object) wait
// in the queues of the window system and of the application until the work is done. Replayed then,
// an impatient second F9 would run a write again; so the work holds a TBusyInput, and the input that
// arrived meanwhile is dropped when it ends. Questions asked during the work still get their answers.
#pragma once

class TBusyInput {
public:
    TBusyInput();
    // The outermost scope delivers what waits in the queues and drops the user's input among it.
    ~TBusyInput();
    TBusyInput(const TBusyInput&) = delete;
    TBusyInput& operator=(const TBusyInput&) = delete;

    // Whether some work holds the input now.
    static bool Active();

    // Held by a question asked while the work is busy: the input that waited until the question came
    // is dropped, and the question takes the user's input until it is answered.
    class TQuestion {
    public:
        TQuestion();
        ~TQuestion();
        TQuestion(const TQuestion&) = delete;
        TQuestion& operator=(const TQuestion&) = delete;

    private:
        bool FHeld;
    };
};
