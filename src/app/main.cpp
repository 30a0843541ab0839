// Program entry: the units start, then the help module, the project data module and the main window
// are created in this order; after the message loop the units stop first and the objects are destroyed
// last created first.
#include "Common/ui/GuardedCall.h"
#include "Common/ui/dmHelp.h"
#include "app/FileMain.h"
#include <QApplication>
#include <csignal>

int main(int argc, char** argv)
{
    // Past a file size limit (ulimit -f) a write fails as on a full disk, and says so, rather than ending
    // the program: this covers the databases' own files as well as the settings.
    std::signal(SIGXFSZ, SIG_IGN);
    TProgram::InitUnits();
    ProductCode = QStringLiteral("Quillstone");

    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(ProductCode);
        QApplication::setApplicationVersion(QS_VERSION);
        QApplication::setApplicationDisplayName(ApplicationTitle());

        TProgram program;
        bool started = false;
        try {
            TProgram::TSetup setup;
            setup.Project.ProductCode = ProductCode;
            setup.Project.OnCreateError = [](const std::exception& e) {
                const auto* own = dynamic_cast<const Exception*>(&e);
                ShowGuardedError(own ? own->Message() : QString::fromUtf8(e.what()));
            };
            program.Create(std::move(setup));
            started = true;
        } catch (const Exception& e) {
            ShowGuardedError(e.Message());
        } catch (const std::exception& e) {
            ShowGuardedError(QString::fromUtf8(e.what()));
        }
        if (started) {
            program.MainForm()->show();
            result = app.exec();
        } else {
            result = 1;
        }
        TProgram::DoneUnits();
        program.Destroy();
    }
    return result;
}
