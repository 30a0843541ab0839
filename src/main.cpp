// Program entry: start-up and shutdown of Quillstone.
#include <QApplication>
#include <QMainWindow>

// Shows an empty main window of 1000 by 700 pixels and returns the event loop's exit code when it
// quits.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillstone");
    QApplication::setApplicationVersion(QS_VERSION);
    QMainWindow window;
    window.setWindowTitle("Quillstone");
    window.resize(1000, 700);
    window.show();
    return app.exec();
}
