// How often the window answers while a statement of busy work runs, set for the life of the object.
#pragma once
#include "Common/ui/BusyInput.h"
#include <chrono>

class TAnswerInterval {
public:
    explicit TAnswerInterval(std::chrono::milliseconds Interval)
        : FWas(TBusyInput::SetAnswerInterval(Interval))
    {
    }
    ~TAnswerInterval() { TBusyInput::SetAnswerInterval(FWas); }
    TAnswerInterval(const TAnswerInterval&) = delete;
    TAnswerInterval& operator=(const TAnswerInterval&) = delete;

private:
    std::chrono::milliseconds FWas;
};
