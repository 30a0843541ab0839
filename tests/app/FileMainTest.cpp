// The file main window: layout kept in "desktop.xml", the feedback question asked once, and the
// program's start-up and shutdown order.
#include "app/FileMain.h"
#include "Common/PathUtils.h"
#include "Common/ui/DialogFit.h"
#include "Common/ui/dmHelp.h"
#include "Common/xml/xXML.h"
#include "FileSizeLimit.h"
#include "MainFixture.h"
#include "app/frTree.h"
#include "project/dmFileProject.h"
#include "project/dmProject.h"
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMoveEvent>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>
#include <QUrl>
#include <optional>
#include <sys/stat.h>

using namespace mainfixture;

namespace {

// Nothing can be created in Folder while it lives, whoever runs the tests.
class TReadOnlyFolder {
public:
    explicit TReadOnlyFolder(const QString& Folder)
        : FFolder(Folder)
    {
        // The ordinary user that the superuser becomes passes through the folders above.
        const QString parent = QFileInfo(Folder).absolutePath();
        QFile::setPermissions(parent, QFile::permissions(parent) | QFile::ExeOther);
        QFile::setPermissions(
            Folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        FUser.emplace();
    }
    ~TReadOnlyFolder()
    {
        FUser.reset();
        QFile::setPermissions(FFolder,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    }

private:
    QString FFolder;
    std::optional<AsUnprivilegedUser> FUser;
};

// While it lives, File is its user's own, read-only, in a folder of theirs that they may write; the
// superuser acts as that user, whom the file's mode stops.
class TReadOnlyFile {
public:
    explicit TReadOnlyFile(const QString& File)
        : FFile(QFile::encodeName(File))
    {
        const QFileInfo info(File);
        const QString parent = QFileInfo(info.absolutePath()).absolutePath();
        QFile::setPermissions(parent, QFile::permissions(parent) | QFile::ExeOther);
        (void)chown(QFile::encodeName(info.absolutePath()).constData(), 65534, 65534);
        (void)chown(FFile.constData(), 65534, 65534);
        chmod(FFile.constData(), 0444);
        FUser.emplace();
    }
    ~TReadOnlyFile()
    {
        FUser.reset();
        chmod(FFile.constData(), 0644);
    }

private:
    QByteArray FFile;
    std::optional<AsUnprivilegedUser> FUser;
};

class FileMainTest : public TMainFixture {
protected:
    QString DesktopFile() const
    {
        return (SettingsFolder.isEmpty() ? Temp.path() : SettingsFolder) + QStringLiteral("/desk.xml");
    }
    // A window over its own store read from the file now, as at a start of the program; not yet shown.
    std::unique_ptr<TFileMainForm> Create()
    {
        TMainFormSetup setup = FormSetup();
        setup.DesktopIni = std::make_shared<TXMLIni>(DesktopFile());
        if (!Areas.isEmpty())
            setup.AvailableGeometries = [this] { return Areas; };
        setup.FrameMargins = [this] { return Frame; };
        return CreateMainForm<TFileMainForm>(setup);
    }
    // The same, on the screen.
    std::unique_ptr<TFileMainForm> Open()
    {
        auto form = Create();
        form->show();
        QApplication::processEvents();
        return form;
    }
    void Write(const QString& Text)
    {
        QFile f(DesktopFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text.toUtf8());
    }
    QString Read()
    {
        QFile f(DesktopFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The window's outer bounds: pos() is where its frame starts.
    QRect Bounds(const TMainForm& Form) { return QRect(Form.pos(), Form.size().grownBy(Frame)); }
    QString StoredRect()
    {
        const std::unique_ptr<TxmlNode> root = LoadXMLFile(DesktopFile());
        TxmlNode* desktop = root->Find("Desktop");
        TxmlNode* window = desktop ? desktop->Find("FileMainForm") : nullptr;
        return window ? window->GetValues("Rect") : QString();
    }
    // The screens' areas that windows may take; empty: the fixture's one screen.
    QList<QRect> Areas;
    // The frame that the window manager puts around the window.
    QMargins Frame;
    // Where the settings file lies; empty: the temporary folder.
    QString SettingsFolder;
};

TEST_F(FileMainTest, FirstRunUsesDefaultBoundsAndDesignTreeWidthAndSavesThemBack)
{
    auto form = Open();
    EXPECT_EQ(Bounds(*form), QRect(240, 135, 1440, 810));
    EXPECT_FALSE(form->isMaximized());
    EXPECT_EQ(form->spTree->sizes().value(0), 249);
    EXPECT_EQ(form->objectName(), QStringLiteral("FileMainForm"));
    ASSERT_TRUE(form->FEmptyImage) << "no page open yet";
    SaveScreenshot(*form, QStringLiteral("file_main_first_run"));

    form->move(50, 60);
    form->resize(1000, 700);
    form->spTree->setSizes({ 300, 700 });
    form->close();
    const std::unique_ptr<TxmlNode> root = LoadXMLFile(DesktopFile());
    TxmlNode* desktop = root->Find("Desktop");
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop->GetValues("ShowQuest"), QStringLiteral("True"));
    TxmlNode* window = desktop->Find("FileMainForm");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetValues("Maximize"), QStringLiteral("False"));
    EXPECT_EQ(window->GetValues("Rect"), QStringLiteral("[50,60,1000,700]"));
    ASSERT_TRUE(desktop->Find("mainwindow"));
    EXPECT_EQ(desktop->Find("mainwindow")->GetValues("tree"), QStringLiteral("300"));

    form = Open();
    EXPECT_EQ(Bounds(*form), QRect(50, 60, 1000, 700));
    EXPECT_EQ(form->spTree->sizes().value(0), 300);
}

TEST_F(FileMainTest, MaximizedAndMinimizedClosingsKeepTheLastNormalBounds)
{
    Write(QStringLiteral("<Desktop ShowQuest=\"True\"><FileMainForm Maximize=\"False\" "
                         "Rect=\"[10,20,800,600]\"/></Desktop>"));
    auto form = Open();
    form->setWindowState(Qt::WindowMaximized);
    form->close();
    EXPECT_TRUE(Read().contains(QStringLiteral("Maximize=\"True\""))) << Read().toStdString();
    EXPECT_TRUE(Read().contains(QStringLiteral("[10,20,800,600]")));

    form = Open();
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    form->setWindowState(Qt::WindowMinimized);
    form->close();
    EXPECT_TRUE(Read().contains(QStringLiteral("Maximize=\"False\"")));
    EXPECT_TRUE(Read().contains(QStringLiteral("[10,20,800,600]")));
}

TEST_F(FileMainTest, StoredValuesThatCannotServeAreIgnored)
{
    struct TCase {
        const char* Name;
        QString Xml;
        QRect Bounds;
        int Tree;
    };
    // A window first gets its design bounds; a stored rectangle too small keeps those.
    const TCase cases[] = {
        { "narrow rectangle", QStringLiteral("<Desktop><FileMainForm Rect=\"[5,5,80,600]\"/></Desktop>"),
            QRect(0, 0, 755, 536), 249 },
        { "tree not a number",
            QStringLiteral(
                "<Desktop><FileMainForm Rect=\"[5,6,700,500]\"/><mainwindow tree=\"wide\"/></Desktop>"),
            QRect(5, 6, 700, 500), 249 },
        { "upper-case names",
            QStringLiteral(
                "<DESKTOP><FILEMAINFORM RECT=\"[7,8,640,480]\"/><MAINWINDOW TREE=\"222\"/></DESKTOP>"),
            QRect(7, 8, 640, 480), 222 },
        { "empty file", QString(), QRect(240, 135, 1440, 810), 249 },
    };
    for (const auto& c : cases) {
        Write(c.Xml);
        auto form = Open();
        EXPECT_EQ(Bounds(*form), c.Bounds) << c.Name;
        EXPECT_EQ(form->spTree->sizes().value(0), c.Tree) << c.Name;
        EXPECT_TRUE(CreateErrors.isEmpty()) << c.Name << ": " << CreateErrors.join(" ").toStdString();
    }
}

TEST_F(FileMainTest, StoredLayoutIsBroughtOntoTheScreensAndLeavesRoomForThePages)
{
    // Two screens side by side; the first has a task bar at the bottom.
    Areas = { QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024) };
    struct TCase {
        const char* Name;
        const char* Rect;
        const char* Tree;
        QRect Bounds;
    };
    const TCase cases[] = {
        { "screen unplugged since", "[5000,4000,800,600]", "249", QRect(2400, 424, 800, 600) },
        { "left of every screen", "[-3000,100,800,600]", "249", QRect(0, 100, 800, 600) },
        { "larger than any screen", "[0,0,99999999,99999999]", "249", QRect(0, 0, 1920, 1040) },
        { "beyond the largest numbers", "[2147483000,-2147483000,2147483000,2147483000]", "249",
            QRect(1920, 0, 1280, 1024) },
        { "under the task bar", "[100,800,800,600]", "249", QRect(100, 440, 800, 600) },
        { "across both screens", "[1500,100,1000,600]", "249", QRect(1500, 100, 1000, 600) },
        { "tree wider than the window", "[10,10,1000,700]", "5000", QRect(10, 10, 1000, 700) },
        { "tree of no width", "[10,10,1000,700]", "-40", QRect(10, 10, 1000, 700) },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Write(QStringLiteral("<Desktop ShowQuest=\"True\"><FileMainForm Maximize=\"False\" Rect=\"%1\"/>"
                             "<mainwindow tree=\"%2\"/></Desktop>")
                  .arg(QLatin1String(c.Rect), QLatin1String(c.Tree)));
        auto form = Open();
        EXPECT_EQ(Bounds(*form), c.Bounds);
        const QList<int> sizes = form->spTree->sizes();
        ASSERT_EQ(sizes.size(), 2);
        EXPECT_GE(sizes[0], form->pnTree->minimumSizeHint().width());
        EXPECT_GT(sizes[0], 0);
        EXPECT_GE(sizes[1], 200) << "the pages keep room beside the tree";
        EXPECT_EQ(sizes[0] + form->spTree->handleWidth() + sizes[1], form->spTree->width());
        form->close();
    }
}

TEST_F(FileMainTest, FeedbackQuestionIsAskedAtTheFirstClosingOnly)
{
    const QList<QUrl>& opened = OpenedUrls;
    Scripted->Push(mrCancel);
    auto form = Open();
    form->close();
    ASSERT_EQ(Scripted->Calls().size(), 1);
    EXPECT_EQ(Scripted->Calls()[0].Msg,
        QStringLiteral("Do you feel Quillstone is the converter you need?\nAnswer few short questions and we "
                       "will know\nwhat to improve!"));
    EXPECT_EQ(Scripted->Calls()[0].Buttons, TMsgDlgButtons(mbOK) | mbCancel);
    EXPECT_EQ(Scripted->Calls()[0].DlgType, mtInformation);
    EXPECT_TRUE(Scripted->Calls()[0].Standard) << "the platform's own box, not the program's";
    EXPECT_TRUE(opened.isEmpty());

    form = Open();
    EXPECT_TRUE(form->bShowQuest);
    form->close();
    EXPECT_EQ(Scripted->Calls().size(), 1);

    // A fresh settings file asks again; OK opens the feedback page of the product.
    QFile::remove(DesktopFile());
    Scripted->Push(mrOk);
    form = Open();
    form->close();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].path(), QStringLiteral("/Form.php"));
    EXPECT_EQ(opened[0].query(), QStringLiteral("Product=Quillstone"));
}

TEST_F(FileMainTest, WindowIsFittedOntoTheScreenWithItsFrameAndKeepsItsPlaceFromRunToRun)
{
    const QMargins titleBar(1, 20, 1, 5);
    const QList<QRect> screen { QRect(0, 0, 1600, 1000) };
    struct TCase {
        const char* Name;
        QList<QRect> Areas;
        QMargins Frame;
        const char* Rect;
        QRect Outer;
    };
    const TCase cases[] = {
        { "larger than the screen", screen, titleBar, "[0,0,5000,5000]", QRect(0, 0, 1600, 1000) },
        { "past the bottom right", screen, titleBar, "[1000,500,1200,750]", QRect(400, 250, 1200, 750) },
        { "small in the corner", screen, titleBar, "[0,0,400,300]", QRect(0, 0, 400, 300) },
        { "above the screen", screen, titleBar, "[300,-50,800,600]", QRect(300, 0, 800, 600) },
        { "under a task bar", { QRect(0, 0, 1600, 960) }, titleBar, "[100,500,800,600]",
            QRect(100, 360, 800, 600) },
        { "thick frame, second screen", { QRect(0, 0, 1600, 1000), QRect(1600, 0, 1280, 1024) },
            QMargins(4, 30, 4, 4), "[2000,600,1000,600]", QRect(1880, 424, 1000, 600) },
        { "no frame", screen, QMargins(), "[1000,500,1200,750]", QRect(400, 250, 1200, 750) },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Areas = c.Areas;
        Frame = c.Frame;
        Write(QStringLiteral(
            "<Desktop ShowQuest=\"True\"><FileMainForm Maximize=\"False\" Rect=\"%1\"/></Desktop>")
                  .arg(QLatin1String(c.Rect)));
        const QString saved = QStringLiteral("[%1,%2,%3,%4]")
                                  .arg(c.Outer.left())
                                  .arg(c.Outer.top())
                                  .arg(c.Outer.width())
                                  .arg(c.Outer.height());
        // What one run saves, the next restores as it was.
        for (int run = 0; run < 3; ++run) {
            auto form = Open();
            EXPECT_EQ(Bounds(*form), c.Outer) << "run " << run;
            EXPECT_EQ(form->size(), c.Outer.size().shrunkBy(c.Frame)) << "run " << run;
            form->close();
            EXPECT_EQ(StoredRect(), saved) << "run " << run;
        }
    }
}

TEST_F(FileMainTest, WindowSmallerThanItCanBeStaysOnTheScreenWithItsFrame)
{
    Areas = { QRect(0, 0, 1600, 1000) };
    Frame = QMargins(1, 20, 1, 5);
    for (const char* rect : { "[0,0,200,200]", "[1500,900,200,200]" }) {
        SCOPED_TRACE(rect);
        Write(QStringLiteral(
            "<Desktop ShowQuest=\"True\"><FileMainForm Maximize=\"False\" Rect=\"%1\"/></Desktop>")
                  .arg(QLatin1String(rect)));
        QString saved;
        for (int run = 0; run < 2; ++run) {
            auto form = Open();
            const QRect outer = Bounds(*form);
            EXPECT_TRUE(Areas[0].contains(outer))
                << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
            form->close();
            if (run > 0) {
                EXPECT_EQ(StoredRect(), saved);
            }
            saved = StoredRect();
        }
    }
}

TEST_F(FileMainTest, FrameKnownOnlyOnceShownIsFittedInAsItComes)
{
    const QMargins titleBar(1, 20, 1, 5);
    Areas = { QRect(0, 0, 1600, 1000) };
    Write(QStringLiteral("<Desktop ShowQuest=\"True\"><FileMainForm Maximize=\"False\" "
                         "Rect=\"[1000,500,1200,750]\"/></Desktop>"));
    auto form = Open();
    EXPECT_EQ(form->pos(), QPoint(400, 250));
    EXPECT_EQ(form->size(), QSize(1200, 750));
    // The window manager frames the window and moves it inside its frame.
    Frame = titleBar;
    QMoveEvent framed(QPoint(401, 270), QPoint(400, 250));
    QApplication::sendEvent(form.get(), &framed);
    EXPECT_EQ(Bounds(*form), QRect(400, 250, 1200, 750));
    EXPECT_EQ(form->size(), QSize(1198, 725));

    // Once the user has resized the window, a frame that changes leaves it alone.
    form->resize(900, 600);
    Frame = QMargins(2, 30, 2, 2);
    QApplication::sendEvent(form.get(), &framed);
    EXPECT_EQ(form->size(), QSize(900, 600));
    form->close();
    EXPECT_EQ(StoredRect(), QStringLiteral("[400,250,904,632]"));

    // Started maximized, the window is framed at its restored bounds when the user restores it.
    Frame = QMargins();
    Write(QStringLiteral("<Desktop ShowQuest=\"True\"><FileMainForm Maximize=\"True\" "
                         "Rect=\"[100,100,500,400]\"/></Desktop>"));
    form = Open();
    ASSERT_TRUE(form->isMaximized());
    // The window manager reports the restored state under the maximized window's frame first.
    Frame = QMargins(0, 19, 0, 0);
    form->showNormal();
    QApplication::processEvents();
    Frame = titleBar;
    QApplication::sendEvent(form.get(), &framed);
    EXPECT_EQ(Bounds(*form), QRect(100, 100, 500, 400));
    EXPECT_EQ(form->size(), QSize(498, 375));
    form->close();
    EXPECT_EQ(StoredRect(), QStringLiteral("[100,100,500,400]"));
}

// Tells what the window is as the window manager is first handed it: its state and where it is, with
// its size.
class TShownAs : public QObject {
public:
    explicit TShownAs(QWidget* Window)
    {
        Window->installEventFilter(this);
    }
    std::optional<QRect> Bounds;
    Qt::WindowStates State;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Show && !Bounds) {
            const auto* window = static_cast<QWidget*>(Watched);
            Bounds = QRect(window->pos(), window->size());
            State = window->windowState();
        }
        return false;
    }
};

// A window manager learns the bounds that a restore returns to from the window as it first shows. Started
// maximized, the window shows at its stored bounds and is maximized then: restored, it is back at them,
// and the closing stores them again.
TEST_F(FileMainTest, WindowStartedMaximizedRestoresToItsStoredBounds)
{
    Areas = { QRect(0, 0, 1600, 1000) };
    Write(QStringLiteral("<Desktop ShowQuest=\"True\"><FileMainForm Maximize=\"True\" "
                         "Rect=\"[100,100,900,600]\"/></Desktop>"));
    auto form = Create();
    const TShownAs shown(form.get());
    form->show();
    QApplication::processEvents();
    ASSERT_TRUE(shown.Bounds);
    EXPECT_EQ(*shown.Bounds, QRect(100, 100, 900, 600));
    EXPECT_FALSE(shown.State & Qt::WindowMaximized);
    EXPECT_TRUE(form->isMaximized());
    SaveScreenshot(*form, QStringLiteral("file_main_started_maximized"));

    // Restored, as the title bar's button does.
    form->setWindowState(form->windowState() & ~Qt::WindowMaximized);
    QApplication::processEvents();
    EXPECT_EQ(Bounds(*form), QRect(100, 100, 900, 600));
    form->close();
    EXPECT_TRUE(Read().contains(QStringLiteral("Maximize=\"False\""))) << Read().toStdString();
    EXPECT_EQ(StoredRect(), QStringLiteral("[100,100,900,600]"));
}

// Stored maximized at the size that the maximize gives, the window is neither moved nor resized by it:
// the report of the new state ends the wait, and so does a restore before it came. What the user then
// does with the window is stored at the closing.
TEST_F(FileMainTest, MaximizeThatNeedsNoMoveOrResizeIsNotPendingAnyLonger)
{
    // The frame that the platform puts around a window, and the area it maximizes windows over.
    QWidget probe;
    probe.show();
    QApplication::processEvents();
    Frame = QMargins(probe.geometry().left() - probe.frameGeometry().left(),
        probe.geometry().top() - probe.frameGeometry().top(),
        probe.frameGeometry().right() - probe.geometry().right(),
        probe.frameGeometry().bottom() - probe.geometry().bottom());
    probe.hide();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    Areas = { area };
    const QString stored = QStringLiteral("[%1,%2,%3,%4]")
                               .arg(area.left())
                               .arg(area.top())
                               .arg(area.width())
                               .arg(area.height());
    Write(QStringLiteral("<Desktop ShowQuest=\"True\"><FileMainForm Maximize=\"True\" Rect=\"%1\"/></Desktop>")
              .arg(stored));
    for (const bool confirmed : { true, false }) {
        SCOPED_TRACE(confirmed ? "restored after the report" : "restored before the report");
        auto form = Create();
        form->show();
        if (confirmed) {
            QApplication::processEvents();
            ASSERT_TRUE(form->isMaximized());
            EXPECT_EQ(QRect(form->pos(), form->size().grownBy(Frame)), area) << "neither moved nor resized";
            EXPECT_FALSE(form->MaximizePending());
        }
        form->showNormal();
        QApplication::processEvents();
        EXPECT_FALSE(form->MaximizePending());
        EXPECT_FALSE(form->isMaximized());
        form->move(area.left() + 30, area.top() + 40);
        form->resize(500, 300);
        QApplication::processEvents();
        form->close();
        EXPECT_TRUE(Read().contains(QStringLiteral("Maximize=\"False\""))) << Read().toStdString();
        EXPECT_EQ(StoredRect(),
            QStringLiteral("[%1,%2,%3,%4]")
                .arg(area.left() + 30)
                .arg(area.top() + 40)
                .arg(500 + Frame.left() + Frame.right())
                .arg(300 + Frame.top() + Frame.bottom()));
        Write(QStringLiteral(
            "<Desktop ShowQuest=\"True\"><FileMainForm Maximize=\"True\" Rect=\"%1\"/></Desktop>")
                  .arg(stored));
    }
}

// Stored maximized over bounds as large as the area or larger, the window is handed to the window manager
// at bounds that leave room for a frame within the area; restored once framed, it takes the area with its
// frame, and that is stored.
TEST_F(FileMainTest, WindowStartedMaximizedIsHandedOverWithRoomForItsFrame)
{
    Areas = { QRect(0, 0, 1600, 974) };
    const QMargins icewm(5, 24, 5, 5);
    for (const char* rect : { "[0,0,1600,974]", "[0,0,2000,1400]", "[-50,-50,3000,3000]" }) {
        SCOPED_TRACE(rect);
        Frame = QMargins();
        Write(QStringLiteral(
            "<Desktop ShowQuest=\"True\"><FileMainForm Maximize=\"True\" Rect=\"%1\"/></Desktop>")
                  .arg(QLatin1String(rect)));
        auto form = Create();
        const TShownAs shown(form.get());
        form->show();
        QApplication::processEvents();
        ASSERT_TRUE(shown.Bounds);
        EXPECT_FALSE(shown.State & Qt::WindowMaximized);
        const QRect framed(shown.Bounds->topLeft(), shown.Bounds->size().grownBy(FrameAllowance()));
        EXPECT_TRUE(Areas[0].contains(framed))
            << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
        ASSERT_TRUE(form->isMaximized());

        // Restored under the frame that the window manager has put around it meanwhile.
        Frame = icewm;
        form->showNormal();
        QApplication::processEvents();
        EXPECT_EQ(Bounds(*form), Areas[0]);
        form->close();
        EXPECT_EQ(StoredRect(), QStringLiteral("[0,0,1600,974]"));
    }
}

TEST_F(FileMainTest, MaximizedWindowGivesTheTreeTheWidthItHasRoomFor)
{
    // Maximized, the window takes its screen's area, far wider than its restored bounds.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    Areas = { area };
    Frame = QMargins(1, 20, 1, 5);
    for (const int stored : { 450, 5000 }) {
        SCOPED_TRACE(stored);
        Write(QStringLiteral(
            "<Desktop ShowQuest=\"True\"><FileMainForm Maximize=\"True\" Rect=\"[10,20,600,400]\"/>"
            "<mainwindow tree=\"%1\"/></Desktop>")
                  .arg(stored));
        auto form = Open();
        ASSERT_TRUE(form->isMaximized());
        const int handle = form->spTree->handleWidth();
        EXPECT_EQ(form->spTree->sizes().value(0), std::min(stored, area.width() - 2 - handle - 200));

        // Restored, the window is narrower: the tree yields, and the pages keep their room.
        form->showNormal();
        QApplication::processEvents();
        EXPECT_EQ(form->spTree->sizes(), QList<int>({ 598 - handle - 200, 200 }));
        form->close();
        EXPECT_TRUE(Read().contains(QStringLiteral("tree=\"%1\"").arg(598 - handle - 200)))
            << Read().toStdString();
    }
}

TEST_F(FileMainTest, LayoutThatCannotBeSavedIsReportedAndTheOldFileStays)
{
    const QByteArray old
        = "<Desktop ShowQuest=\"False\"><FileMainForm Maximize=\"False\" Rect=\"[10,20,640,480]\"/>"
          "<mainwindow tree=\"222\"/></Desktop>";
    struct TCase {
        const char* Name;
        const char* Folder; // below the temporary folder
        const char* Reason; // the system's
        std::function<std::shared_ptr<void>(const QString& Folder)> Break;
    };
    const TCase cases[] = {
        { "disk full", "full", "File too large",
            [](const QString&) { return std::make_shared<FileSizeLimit>(16); } },
        { "read-only folder", "locked", "Permission denied",
            [](const QString& Folder) { return std::make_shared<TReadOnlyFolder>(Folder); } },
        { "read-only file", "mine", "Permission denied",
            [](const QString& Folder) { return std::make_shared<TReadOnlyFile>(Folder + "/desk.xml"); } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SettingsFolder = Temp.filePath(QLatin1String(c.Folder));
        ASSERT_TRUE(QDir().mkpath(SettingsFolder));
        Write(QString::fromUtf8(old));
        Scripted->ClearCalls();
        Scripted->Push(mrCancel);
        auto form = Open();
        {
            const std::shared_ptr<void> broken = c.Break(SettingsFolder);
            EXPECT_TRUE(form->close());
        }
        EXPECT_FALSE(form->isVisible());
        ASSERT_EQ(Scripted->Calls().size(), 2);
        const TScriptedPrompt::TCall& told = Scripted->Calls()[1];
        EXPECT_EQ(told.DlgType, mtError);
        EXPECT_TRUE(told.Msg.startsWith(QStringLiteral("The window layout could not be saved.\n")))
            << told.Msg.toStdString();
        EXPECT_TRUE(told.Msg.contains(DesktopFile())) << told.Msg.toStdString();
        EXPECT_TRUE(told.Msg.contains(QLatin1String(c.Reason))) << told.Msg.toStdString();
        EXPECT_EQ(Read().toUtf8(), old);
        EXPECT_EQ(QDir(SettingsFolder).entryList(QDir::Files | QDir::Hidden), QStringList { "desk.xml" });

        // Nothing was saved: the question is asked again, and this time the layout is written.
        Scripted->ClearCalls();
        form = Open();
        EXPECT_EQ(Bounds(*form), QRect(10, 20, 640, 480));
        form->close();
        ASSERT_EQ(Scripted->Calls().size(), 1);
        EXPECT_EQ(Scripted->Calls()[0].Standard, true);
        EXPECT_TRUE(Read().contains(QStringLiteral("ShowQuest=\"True\"")));
    }

    // A settings folder that cannot be made: there is no old file to keep.
    QFile blocker(Temp.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsFolder = Temp.filePath(QStringLiteral("blocked/inner"));
    Scripted->ClearCalls();
    auto form = Open();
    EXPECT_TRUE(form->close());
    ASSERT_EQ(Scripted->Calls().size(), 2);
    EXPECT_TRUE(Scripted->Calls()[1].Msg.startsWith(QStringLiteral("The window layout could not be saved.")));
    EXPECT_FALSE(QFile::exists(DesktopFile()));
}

TEST_F(FileMainTest, ErrorWhileCreatingIsReportedAndTheWindowIsKept)
{
    // A store without a document fails every operation: reading the layout raises.
    TMainFormSetup setup = FormSetup();
    setup.DesktopIni = std::make_shared<TXMLIni>(QString());
    auto form = CreateMainForm<TFileMainForm>(setup);
    ASSERT_TRUE(form);
    ASSERT_EQ(CreateErrors.size(), 1);
    EXPECT_EQ(Bounds(*form), QRect(0, 0, 755, 536));
    form->show();
    // Closing still closes, after showing what went wrong.
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(FileMainTest, CalibriWhereInstalledButTheTabsKeepTheirOwnFont)
{
    TMainFormSetup setup = FormSetup();
    setup.DesktopIni = std::make_shared<TXMLIni>(DesktopFile());
    setup.HasFont = [](const QString& Family) { return Family == QLatin1String("Calibri"); };
    auto form = CreateMainForm<TFileMainForm>(setup);
    EXPECT_EQ(form->font().family(), QStringLiteral("Calibri"));
    EXPECT_EQ(form->font().pointSize(), 11);
    EXPECT_EQ(form->pgMain->tabBar()->font().pointSize(), 8);
}

// The program's objects come up and go down in order, and the window is destroyed while the units'
// process-wide references are already cleared.
TEST(ProgramTest, StartsInOrderAndShutsDownWithoutUsingWhatTheUnitsFreed)
{
    QTemporaryDir temp;
    auto scripted = std::make_shared<TScriptedPrompt>();
    TPromptScope prompt(scripted);
    SetUrlOpener([](const QUrl&) { return true; });
    // The registries as a fresh process has them, whatever earlier tests registered.
    TProgram::DoneUnits();
    TProgram::InitUnits();
    ProductCode = QStringLiteral("Quillstone");
    QStringList steps;
    bool busClearedBeforeWindow = false;
    bool moduleAliveWithWindow = false;
    {
        TProgram program;
        TProgram::TSetup setup;
        setup.Project.AppFolder = ResourcesFolder();
        setup.Project.AppDataFolder = temp.path();
        setup.Form.ScreenGeometry = [] { return QRect(0, 0, 1280, 800); };
        setup.Trace = [&](const QString& Step) {
            steps << Step;
            if (Step == QLatin1String("destroy window")) {
                busClearedBeforeWindow = ProjectBus == nullptr;
                moduleAliveWithWindow = ProjectData != nullptr;
            }
        };
        program.Create(setup);
        ASSERT_TRUE(program.MainForm());
        EXPECT_EQ(program.MainForm()->miHelp->actions(), program.HelpMenu()->actions());
        EXPECT_FALSE(program.MainForm()->miHelp->actions().isEmpty());
        EXPECT_TRUE(QDir(temp.filePath(QStringLiteral("Fernhollow/Quillstone"))).exists());
        EXPECT_EQ(program.MainForm()->PageCount(), 0);
        program.MainForm()->show();
        QApplication::processEvents();
        EXPECT_TRUE(program.MainForm()->FEmptyImage);
        SaveScreenshot(*program.MainForm(), QStringLiteral("program_start"));

        // A database connected from the tree opens the SQL editor page, which is still open at exit.
        const QString database = temp.filePath(QStringLiteral("shop.db"));
        QFile(database).open(QIODevice::WriteOnly);
        FileProjectData->AddServer(database);
        auto* tree = qobject_cast<TTreeFrame*>(program.MainForm()->TreeFrame);
        ASSERT_TRUE(tree);
        tree->Tree->setCurrentIndex(tree->Model()->index(0, 0));
        tree->ExpandNode(tree->Model()->index(0, 0));
        ASSERT_EQ(program.MainForm()->PageCount(), 1);
        EXPECT_TRUE(FindFrameClass(QStringLiteral("SQLEditor")).IsClassOf(program.MainForm()->Page(0)));
        SaveScreenshot(*program.MainForm(), QStringLiteral("program_sql_editor"));
        program.MainForm()->close();
        EXPECT_TRUE(QFile::exists(temp.filePath(QStringLiteral("Fernhollow/Quillstone/desktop.xml"))));

        TProgram::DoneUnits();
        EXPECT_EQ(ClassManager(), nullptr);
        program.Destroy();
    }
    EXPECT_EQ(steps,
        (QStringList { "help", "project", "window", "destroy window", "destroy project", "destroy help" }));
    EXPECT_TRUE(busClearedBeforeWindow);
    EXPECT_TRUE(moduleAliveWithWindow);
    EXPECT_EQ(ProjectData, nullptr);
    // Later tests of this process find the registries again.
    TProgram::InitUnits();
    SetUrlOpener({});
}

} // namespace
