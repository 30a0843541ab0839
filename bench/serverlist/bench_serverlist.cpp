// Adding one database to a server list of 5,000 and of 50,000 entries through the program's own path
// (the project data module saves the list, the explorer tree reloads its root level), and closing the
// explorer tree over each list (the question for open transactions, then freeing the tree). Cost in
// proportion to the list gives a ratio near 10 for both; a step that compares every entry with every other
// shows as a ratio near 100. Each figure is the best of a few rounds; only the add, and only the tree's
// destruction, are timed. A third figure is the start-up read of a hand-edited list whose entries all lack
// their "/", so that the reader nests each in the one before: the module gathers them back into the list
// and keeps a copy of the file beside it.
//
// Other sizes: bench_serverlist SMALL LARGE.
#include "Common/ClassMan.h"
#include "Common/xml/xXML.h"
#include "app/frTree.h"
#include "project/dmSQLite.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kRounds = 5;

struct TTimes {
    double Add = 1e300;
    double Close = 1e300;
    double ReadOpen = 1e300;
};

void WriteList(const QString& File, int Count, bool Open = false)
{
    QByteArray bytes = "<?xml version=\"1.0\"?>\r\n<servers>\r\n";
    for (int i = 0; i < Count; ++i)
        bytes += "  <server class=\"SQLite\" server=\"/data/projects/db" + QByteArray::number(i)
            + (Open ? ".db\" >\r\n" : ".db\" />\r\n");
    bytes += "</servers>\r\n";
    QDir().mkpath(QFileInfo(File).absolutePath());
    QFile f(File);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(File));
        std::exit(1);
    }
}

TProjectDataSetup Setup(const QTemporaryDir& Dir)
{
    TProjectDataSetup setup;
    setup.AppFolder = Dir.filePath(QStringLiteral("app"));
    setup.AppDataFolder = Dir.filePath(QStringLiteral("config"));
    QDir().mkpath(setup.AppFolder + QStringLiteral("/XML"));
    QFile::copy(QStringLiteral(QS_SOURCE_DIR "/resources/XML/SQLite.xml"),
        setup.AppFolder + QStringLiteral("/XML/SQLite.xml"));
    return setup;
}

TTimes Measure(int Count)
{
    TTimes best;
    for (int round = 0; round < kRounds; ++round) {
        QTemporaryDir dir;
        const TProjectDataSetup setup = Setup(dir);
        WriteList(setup.AppDataFolder + QStringLiteral("/Fernhollow/Quillstone/servers.xml"), Count, true);
        QElapsedTimer read;
        read.start();
        auto nested = CreateProjectData<TSQLiteProjectData>(setup);
        best.ReadOpen = std::min(best.ReadOpen, read.nsecsElapsed() / 1e9);
        TxmlNode* list = nested->Servers()->Find("servers");
        if (!list || list->Count() != Count || nested->TakeStartupNotices().size() != 1) {
            std::fprintf(stderr, "the nested list gives %d of %d\n", list ? list->Count() : -1, Count);
            std::exit(1);
        }
        nested.reset();
        QDir(setup.AppDataFolder).removeRecursively();
        WriteList(setup.AppDataFolder + QStringLiteral("/Fernhollow/Quillstone/servers.xml"), Count);
        auto module = CreateProjectData<TSQLiteProjectData>(setup);
        auto frame = std::make_unique<TTreeFrame>();
        frame->resize(320, 480);
        frame->show();
        QApplication::processEvents();
        if (frame->Model()->rowCount() != Count) {
            std::fprintf(stderr, "the tree lists %d of %d\n", frame->Model()->rowCount(), Count);
            std::exit(1);
        }

        QElapsedTimer timer;
        timer.start();
        module->AddServer(QStringLiteral("/data/projects/new%1.db").arg(round));
        best.Add = std::min(best.Add, timer.nsecsElapsed() / 1e9);
        if (frame->Model()->rowCount() != Count + 1) {
            std::fprintf(stderr, "the tree lists %d after the add\n", frame->Model()->rowCount());
            std::exit(1);
        }
        QApplication::processEvents();

        // What closing the main window does with the tree: look for open transactions, then free it.
        timer.restart();
        frame->AskOpenTransactions();
        frame.reset();
        best.Close = std::min(best.Close, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int small = argc > 2 ? std::atoi(argv[1]) : 5000;
    const int large = argc > 2 ? std::atoi(argv[2]) : 50000;
    InitClassManager();
    RegisterCoreClasses();
    const TTimes a = Measure(small);
    const TTimes b = Measure(large);
    std::printf("server list add %d entries %.4f s, %d entries %.4f s\n", small, a.Add, large, b.Add);
    std::printf("server list add time ratio %d/%d %.2f\n", large, small, b.Add / a.Add);
    std::printf("explorer tree close %d entries %.4f s, %d entries %.4f s\n", small, a.Close, large, b.Close);
    std::printf("explorer tree close time ratio %d/%d %.2f\n", large, small, b.Close / a.Close);
    std::printf("server list read, entries left open, %d entries %.4f s, %d entries %.4f s\n", small,
        a.ReadOpen, large, b.ReadOpen);
    std::printf("server list read, entries left open, time ratio %d/%d %.2f\n", large, small,
        b.ReadOpen / a.ReadOpen);
    return 0;
}
