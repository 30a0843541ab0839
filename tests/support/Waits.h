// Waiting for what the event loop delivers later: changes the file system reports, queued calls, timers.
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

// Runs the event loop until Condition holds; false when ten seconds pass first.
template <class F> bool WaitFor(F Condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!Condition()) {
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Lets what is not waited for arrive, and be handled or not, for Msec milliseconds.
inline void Settle(int Msec)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < Msec) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}
