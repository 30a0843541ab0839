// Five changes in a listed folder (a file made, one deleted, one renamed, and a database's journal made
// and deleted), each timed from the moment it is made until the file tree model shows it, in a folder of
// 100,000 entries against the same in one of 1,000. The changes come to the model the way they do in the
// program: reported by the file system, read from the event loop. With each change applied to the name it
// names, the time hardly grows with the folder and the ratio stays near 1. The first listing is not timed.
// Each figure is the best of several alternating rounds: the machine is shared.
#include "platform/FileTreeModel.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
    return 0;
}
