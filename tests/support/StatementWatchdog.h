// Stops the statements of a connection from another thread after a while: a test whose statement has no
// end then fails instead of running for ever. Destroy it before the connection closes.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sqlite3.h>
#include <thread>

class TStatementWatchdog {
public:
    explicit TStatementWatchdog(sqlite3* Db, std::chrono::milliseconds After = std::chrono::seconds(10))
        : FThread([this, Db, After] {
            std::unique_lock<std::mutex> lock(FMutex);
            if (!FDone.wait_for(lock, After, [this] { return FStopped; })) {
                FFired = true;
                sqlite3_interrupt(Db);
            }
        })
    {
    }
    ~TStatementWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStopped = true;
        }
        FDone.notify_all();
        FThread.join();
    }
    TStatementWatchdog(const TStatementWatchdog&) = delete;
    TStatementWatchdog& operator=(const TStatementWatchdog&) = delete;

    // Whether the statement had to be stopped from here.
    bool Fired() const { return FFired; }

private:
    std::mutex FMutex;
    std::condition_variable FDone;
    bool FStopped = false;
    std::atomic<bool> FFired { false };
    std::thread FThread;
};
