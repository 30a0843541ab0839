// Another window of the program on one settings folder, as the server list tests start it:
//   server_list_writer add APPFOLDER CONFIGFOLDER PREFIX COUNT   adds PREFIX0.db ... one by one
//   server_list_writer hold CONFIGFOLDER                         takes the list's lock, says "locked", waits
#include "Common/ClassMan.h"
#include "platform/QsException.h"
#include "project/dmSQLite.h"
#include <QGuiApplication>
#include <QLockFile>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("hold")) {
        QLockFile lock(args[2] + QStringLiteral("/Fernhollow/Quillstone/servers.xml.lock"));
        if (!lock.tryLock(0))
            return 2;
        std::printf("locked\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    }
    if (args.size() != 6 || args[1] != QLatin1String("add"))
        return 2;
    InitClassManager();
    RegisterCoreClasses();
    TProjectDataSetup setup;
    setup.AppFolder = args[2];
    setup.AppDataFolder = args[3];
    auto module = CreateProjectData<TSQLiteProjectData>(setup);
    try {
        for (int i = 0; i < args[5].toInt(); ++i)
            module->AddServer(args[4] + QString::number(i) + QStringLiteral(".db"));
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
