// Five changes in a listed folder (a file made, one deleted, one renamed, and a database's journal made
// and deleted), each timed from the moment it is made until the file tree model shows it, in a folder of
// 100,000 entries against the same in one of 1,000. The changes come to the model the way they do in the
// program: reported by the file system, read from the event loop. With each change applied to the name it
// names, the time hardly grows with the folder and the ratio stays near 1. The first listing is not timed.
// Each figure is the best of several alternating rounds: the machine is shared.
//
// Then a burst in the files panel itself (its model, filter proxy and view, shown): 2,000 files made at
// once by another process in an open folder of 100,000 entries against the same in one of 1,000. What
// counts is the processor time the panel's process spends from the first file until every new row shows;
// the files are made by a process started before any folder is listed, whose time is not counted. With
// the changes of a folder applied as one batch the proxy and the view go over the folder once per batch,
// and the ratio stays low. The longest time the event loop went without turning during the burst is the
// stall a user would feel.
//
// Last, "Show all" turned on and off in the panel's open folder of 100,000 files that alternate between
// a database and another file, so that every other row comes or goes, against the same files in two
// blocks (all databases first, then the others) and against 1,000 alternating files. With the switch
// applied to the view as one batch, how the rows alternate does not matter and the ratio to the blocks
// stays near 1. What counts is the longest time the event loop went without turning, from the click
// until the view has laid itself out and painted; each figure is the best of a few rounds.
#include "app/frFiles.h"
#include "platform/FileTreeModel.h"
#include "project/dmSQLite.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRounds = 7;

void Touch(const QString& Path)
{
    const int fd = ::open(Path.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror("open");
        std::exit(1);
    }
    ::close(fd);
}

void Check(bool Ok, const char* What)
{
    if (!Ok) {
        std::fprintf(stderr, "failed: %s\n", What);
        std::exit(1);
    }
}

// Runs the event loop until the model shows what Shown looks for.
void WaitUntil(const std::function<bool()>& Shown)
{
    QElapsedTimer limit;
    limit.start();
    while (!Shown()) {
        Check(limit.elapsed() < 20000, "the model did not show a change within 20 s");
        QCoreApplication::processEvents();
    }
}

// A listed folder of Count files and the model that shows it.
struct TFolder {
    QTemporaryDir Dir;
    QString Path;
    int Count;
    TFileTreeModel Model;

    explicit TFolder(int Count_)
        : Path(Dir.path() + QStringLiteral("/folder"))
        , Count(Count_)
    {
        Check(::mkdir(Path.toUtf8().constData(), 0755) == 0, "mkdir");
        for (int i = 0; i < Count; ++i)
            Touch(Name(i));
        Model.SetChangeDelay(0);
        const QModelIndex folder = Model.index(Path);
        Model.fetchMore(folder);
        Check(Model.rowCount(Model.FindIndex(Path)) == Count, "the first listing");
    }
    QString Name(int Number, const char* Suffix = ".db") const
    {
        return Path + QStringLiteral("/file%1").arg(Number) + QLatin1String(Suffix);
    }
    bool Listed(const QString& File) const { return Model.FindIndex(File).isValid(); }

    // Makes the five changes, each timed until the model shows it, and undoes them untimed. Milliseconds.
    double Round()
    {
        const QString made = Name(Count / 2, "x.db");
        const QString deleted = Name(Count / 4);
        const QString renamed = Name(3 * Count / 4);
        const QString renamedTo = Name(Count / 8, "y.db");
        const QString journal = Name(Count / 2, ".db-journal");
        QElapsedTimer timer;
        double total = 0;
        const auto timed = [&](const std::function<void()>& Change, const std::function<bool()>& Shown) {
            timer.start();
            Change();
            WaitUntil(Shown);
            total += double(timer.nsecsElapsed()) / 1e6;
        };
        timed([&] { Touch(made); }, [&] { return Listed(made); });
        timed([&] { ::unlink(deleted.toUtf8().constData()); }, [&] { return !Listed(deleted); });
        timed([&] { ::rename(renamed.toUtf8().constData(), renamedTo.toUtf8().constData()); },
            [&] { return !Listed(renamed) && Listed(renamedTo); });
        timed([&] { Touch(journal); }, [&] { return Listed(journal); });
        timed([&] { ::unlink(journal.toUtf8().constData()); }, [&] { return !Listed(journal); });

        ::unlink(made.toUtf8().constData());
        Touch(deleted);
        ::rename(renamedTo.toUtf8().constData(), renamed.toUtf8().constData());
        WaitUntil([&] { return !Listed(made) && Listed(deleted) && Listed(renamed) && !Listed(renamedTo); });
        Check(Model.rowCount(Model.FindIndex(Path)) == Count, "the folder as it was");
        return total;
    }
};

constexpr int kBurst = 2000;
constexpr int kBurstRounds = 7;

double CpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The process that makes and deletes the burst's files, as another program would. It is started before
// any folder is listed: a fork of the panel's process would copy its page tables, a cost that grows with
// the folder and that no other program's files put on the panel.
class TFileMaker {
public:
    TFileMaker()
    {
        int jobs[2], done[2];
        Check(::pipe(jobs) == 0 && ::pipe(done) == 0, "pipe");
        FChild = fork();
        Check(FChild >= 0, "fork");
        if (FChild == 0) {
            ::close(jobs[1]);
            ::close(done[0]);
            Serve(jobs[0], done[1]);
        }
        ::close(jobs[0]);
        ::close(done[1]);
        FJobs = jobs[1];
        FDone = done[0];
    }
    ~TFileMaker()
    {
        ::close(FJobs);
        ::close(FDone);
        waitpid(FChild, nullptr, 0);
    }
    // Has the files made (or deleted), all at once; Wait() returns once they are.
    void Start(const std::vector<std::string>& Paths, bool Make)
    {
        std::string job(1, Make ? 'm' : 'u');
        for (const std::string& path : Paths)
            job += path + '\n';
        job += '\n';
        for (size_t at = 0; at < job.size();) {
            const ssize_t n = ::write(FJobs, job.data() + at, job.size() - at);
            Check(n > 0, "write to the file maker");
            at += size_t(n);
        }
    }
    void Wait()
    {
        char ack = 0;
        Check(::read(FDone, &ack, 1) == 1, "the file maker ended");
    }

private:
    // Reads a whole job first, so that its files come at once, then makes them and says so.
    [[noreturn]] static void Serve(int Jobs, int Done)
    {
        std::string buffer;
        char chunk[65536];
        for (;;) {
            const size_t end = buffer.find("\n\n");
            if (end == std::string::npos) {
                const ssize_t n = ::read(Jobs, chunk, sizeof chunk);
                if (n <= 0)
                    _exit(0);
                buffer.append(chunk, size_t(n));
                continue;
            }
            const bool make = buffer[0] == 'm';
            for (size_t at = 1; at < end + 1;) {
                const size_t eol = buffer.find('\n', at);
                const std::string path = buffer.substr(at, eol - at);
                if (make) {
                    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                    if (fd >= 0)
                        ::close(fd);
                } else {
                    ::unlink(path.c_str());
                }
                at = eol + 1;
            }
            buffer.erase(0, end + 2);
            const char ack = 1;
            if (::write(Done, &ack, 1) != 1)
                _exit(1);
        }
    }
    pid_t FChild = -1;
    int FJobs = -1;
    int FDone = -1;
};

TFileMaker* FileMaker = nullptr;

// A folder of the caller's files, open in a files panel of its own.
struct TOpenFolder {
    QTemporaryDir Dir;
    QString Path;
    TFilesFrame Frame;

    TOpenFolder()
        : Path(Dir.path() + QStringLiteral("/folder"))
    {
        Check(::mkdir(Path.toUtf8().constData(), 0755) == 0, "mkdir");
    }
    // Shows the panel with the folder expanded until Listed rows show, the view at the folder's top, as
    // after opening it.
    void Open(int Listed)
    {
        Frame.resize(300, 700);
        Frame.SetRootPath(Dir.path());
        Frame.show();
        Frame.Tree->expand(Folder());
        WaitUntil([&] { return Rows() == Listed; });
        Frame.Tree->setCurrentIndex(Frame.Tree->model()->index(0, 0, Folder()));
        Idle();
    }
    QModelIndex Folder() const
    {
        return Frame.FilterModel()->mapFromSource(Frame.FileModel()->FindIndex(Path));
    }
    int Rows() const { return Frame.Tree->model()->rowCount(Folder()); }

    // Lets whatever the last change left to do (the view's layout, painting) be done before the next.
    static void Idle()
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            usleep(2000);
        }
    }

    // Runs the loop, calling Start (when given) at its first turn, until Done, timing the gaps between its
    // turns. Returns the longest, in ms.
    static double LongestStall(
        const std::function<void()>& Start, const std::function<bool()>& Done, const char* Late)
    {
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed(), longest = 0;
        bool started = false;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
            Check(clock.elapsed() < 60000, Late);
            if (!started) {
                started = true;
                if (Start) {
                    Start();
                    return;
                }
            }
            if (Done())
                loop.quit();
        });
        tick.start();
        loop.exec();
        return double(longest) / 1e6;
    }
};

// An open folder of Count database files.
struct TPanelFolder : TOpenFolder {
    int Count;
    std::vector<std::string> Burst;

    explicit TPanelFolder(int Count_)
        : Count(Count_)
    {
        for (int i = 0; i < Count; ++i)
            Touch(Path + QStringLiteral("/file%1.db").arg(i));
        // New names spread all over the folder's order, as files copied in from elsewhere fall.
        for (int k = 0; k < kBurst; ++k)
            Burst.push_back((Path + QStringLiteral("/file%1n%2.db").arg(qint64(k) * Count / kBurst).arg(k))
                                .toStdString());
        Open(Count);
    }

    // Runs the loop until Wanted rows show; returns the longest stall, in ms.
    double Turn(int Wanted)
    {
        const double stall = LongestStall(
            nullptr, [&] { return Rows() == Wanted; }, "the panel did not show the burst within 60 s");
        // The view's own layout and painting after the last change.
        QCoreApplication::processEvents();
        return stall;
    }

    // One burst: the processor time until every row shows, in seconds, and the longest stall.
    std::pair<double, double> Round()
    {
        const double start = CpuSeconds();
        FileMaker->Start(Burst, true);
        const double stall = Turn(Count + kBurst);
        const double used = CpuSeconds() - start;
        FileMaker->Wait();
        // Undone untimed.
        FileMaker->Start(Burst, false);
        Turn(Count);
        FileMaker->Wait();
        Idle();
        return { used, stall };
    }
};

constexpr int kSwitchRounds = 3;

// An open folder of Count files: databases and other files alternating, or in two blocks.
struct TSwitchFolder : TOpenFolder {
    int Count;

    TSwitchFolder(int Count_, bool Alternate)
        : Count(Count_)
    {
        for (int i = 0; i < Count; ++i) {
            const bool database = Alternate ? i % 2 == 0 : i < Count / 2;
            Touch(Path + QStringLiteral("/file%1").arg(i) + QLatin1String(database ? ".db" : ".txt"));
        }
        Open(Count / 2);
    }

    // Clicks "Show all" from within the event loop and runs the loop until Wanted rows show and the view
    // has had time to lay itself out and paint. Returns the longest time between two turns, in ms.
    double Switch(int Wanted)
    {
        QElapsedTimer clock;
        clock.start();
        return LongestStall([&] { Frame.miShowAll->trigger(); },
            [&] { return Rows() == Wanted && clock.elapsed() > 300; }, "the panel did not switch within 60 s");
    }
};

} // namespace

int main(int argc, char** argv)
{
    TFileMaker maker;
    FileMaker = &maker;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The panel lists the database files of the SQLite back end.
    QTemporaryDir data;
    TProjectDataSetup setup;
    setup.AppDataFolder = data.path();
    TSQLiteProjectData project(setup);
    FileProjectData = &project;

    TFolder small(1000);
    TFolder large(100000);
    double bestSmall = 1e300, bestLarge = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        bestSmall = std::min(bestSmall, small.Round());
        bestLarge = std::min(bestLarge, large.Round());
    }
    std::printf("files panel: five changes in a folder of 1000 entries %.3f ms, of 100000 entries %.3f ms\n",
        bestSmall, bestLarge);
    std::printf("files panel change time ratio 100000/1000 %.2f\n", bestLarge / bestSmall);

    TPanelFolder smallPanel(1000);
    TPanelFolder largePanel(100000);
    double cpuSmall = 1e300, cpuLarge = 1e300, stallSmall = 0, stallLarge = 0;
    for (int round = 0; round < kBurstRounds; ++round) {
        const auto [usedSmall, stalledSmall] = smallPanel.Round();
        const auto [usedLarge, stalledLarge] = largePanel.Round();
        cpuSmall = std::min(cpuSmall, usedSmall);
        cpuLarge = std::min(cpuLarge, usedLarge);
        stallSmall = std::max(stallSmall, stalledSmall);
        stallLarge = std::max(stallLarge, stalledLarge);
    }
    std::printf("files panel: burst of %d files in a folder of 1000 entries %.1f ms cpu, of 100000 entries "
                "%.1f ms cpu\n",
        kBurst, cpuSmall * 1e3, cpuLarge * 1e3);
    std::printf("files panel burst cpu ratio 100000/1000 %.2f\n", cpuLarge / cpuSmall);
    std::printf("files panel burst longest stall ms 1000: %.0f\n", stallSmall);
    std::printf("files panel burst longest stall ms 100000: %.0f\n", stallLarge);

    TSwitchFolder switchSmall(1000, true);
    TSwitchFolder switchLarge(100000, true);
    TSwitchFolder switchBlocks(100000, false);
    double onSmall = 1e300, offSmall = 1e300, onLarge = 1e300, offLarge = 1e300, onBlocks = 1e300,
           offBlocks = 1e300;
    for (int round = 0; round < kSwitchRounds; ++round) {
        for (auto [folder, on, off] : { std::tuple { &switchSmall, &onSmall, &offSmall },
                 std::tuple { &switchLarge, &onLarge, &offLarge },
                 std::tuple { &switchBlocks, &onBlocks, &offBlocks } }) {
            *on = std::min(*on, folder->Switch(folder->Count));
            TOpenFolder::Idle();
            *off = std::min(*off, folder->Switch(folder->Count / 2));
            TOpenFolder::Idle();
        }
    }
    std::printf("files panel: \"Show all\" on/off in a folder of 1000 alternating files %.0f/%.0f ms, of "
                "100000 alternating files %.0f/%.0f ms, of 100000 files in two blocks %.0f/%.0f ms\n",
        onSmall, offSmall, onLarge, offLarge, onBlocks, offBlocks);
    std::printf(
        "files panel filter switch longest stall ms 100000 alternating: %.0f\n", std::max(onLarge, offLarge));
    std::printf("files panel filter switch stall ratio alternating/blocks 100000 %.2f\n",
        std::max(onLarge, offLarge) / std::max(onBlocks, offBlocks));
    FileProjectData = nullptr;
    FileMaker = nullptr;
    return 0;
}
