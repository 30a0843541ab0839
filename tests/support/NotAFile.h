// What may lie in a settings file's place besides a file: a named pipe (which a plain open waits on for
// good), a folder, a socket, a link to a device; and a watchdog that ends a read left waiting on a pipe.
#pragma once
#include <QDir>
#include <QFile>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace notafile {

// Opens a named pipe for writing after a while, which ends a read that waits on it for a writer; Fired
// tells whether it had to.
class TPipeWatchdog {
public:
    explicit TPipeWatchdog(const QString& Pipe)
        : FPipe(QFile::encodeName(Pipe))
        , FThread([this] {
            std::unique_lock lock(FMutex);
            // Every read that waits from then on is ended too, so that a program that waits fails fast.
            for (auto wait = std::chrono::milliseconds(5000);
                 !FWake.wait_for(lock, wait, [this] { return FDone; });
                 wait = std::chrono::milliseconds(100)) {
                FFired = true;
                const int fd = ::open(FPipe.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        })
    {
    }
    ~TPipeWatchdog()
    {
        {
            std::lock_guard lock(FMutex);
            FDone = true;
        }
        FWake.notify_all();
        FThread.join();
    }
    bool Fired()
    {
        std::lock_guard lock(FMutex);
        return FFired;
    }

private:
    QByteArray FPipe;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FDone = false;
    bool FFired = false;
    std::thread FThread;
};

struct TThing {
    const char* Name;
    const char* Reason; // in the system's words
    mode_t Type; // what the path leads to
    std::function<void(const QString& Path)> Make;
    std::function<void(const QString& Path)> Remove;
};

inline const TThing Things[] = {
    { "named pipe", "Is a named pipe", S_IFIFO,
        [](const QString& Path) { ASSERT_EQ(mkfifo(QFile::encodeName(Path).constData(), 0644), 0); },
        [](const QString& Path) { QFile::remove(Path); } },
    { "folder", "Is a directory", S_IFDIR,
        [](const QString& Path) {
            ASSERT_TRUE(QDir().mkpath(Path + "/inside"));
            QFile kept(Path + "/inside/kept");
            ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
            kept.write("mine");
        },
        [](const QString& Path) { QDir(Path).removeRecursively(); } },
    { "socket", "Is a socket", S_IFSOCK,
        [](const QString& Path) {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(Path);
            ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
        },
        [](const QString& Path) { QFile::remove(Path); } },
    { "link to a device", "Is a device", S_IFCHR,
        [](const QString& Path) { ASSERT_EQ(symlink("/dev/null", QFile::encodeName(Path).constData()), 0); },
        [](const QString& Path) { QFile::remove(Path); } },
};

} // namespace notafile
