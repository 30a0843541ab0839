// The window layout's file as the user may have it: something that is no file in its place, a file they
// may not read, links, a folder that cannot hold it. Every box names the file and the system's reason, and
// what is there stays as it was.
#include "Common/xml/XMLIni.h"
#include "FileSizeLimit.h"
#include "MainFixture.h"
#include "NotAFile.h"
#include "app/FileMain.h"
#include <QApplication>
#include <QFileInfo>
#include <QSplitter>
#include <sys/stat.h>
#include <unistd.h>

using namespace mainfixture;
using namespace notafile;

namespace {

const QByteArray Layout
    = "<Desktop ShowQuest=\"False\"><FileMainForm Maximize=\"False\" Rect=\"[10,20,640,480]\"/>"
      "<mainwindow tree=\"222\"/></Desktop>";

QStringList Entries(const QString& Folder)
{
    return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void WriteBytes(const QString& File, const QByteArray& Bytes)
{
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

class DesktopFile : public TMainFixture {
protected:
    void SetUp() override
    {
        TMainFixture::SetUp();
        Folder = Temp.filePath(QStringLiteral("settings"));
        ASSERT_TRUE(QDir().mkpath(Folder));
    }
    QString File() const { return Folder + QStringLiteral("/desktop.xml"); }
    // A window over its own store read from the file now, as at a start of the program, on the screen.
    std::unique_ptr<TFileMainForm> Open()
    {
        TMainFormSetup setup = FormSetup();
        setup.DesktopIni = std::make_shared<TXMLIni>(File());
        auto form = CreateMainForm<TFileMainForm>(setup);
        form->show();
        QApplication::processEvents();
        return form;
    }
    // What the user was told, the feedback question left out.
    QStringList Told() const
    {
        QStringList told;
        for (const TScriptedPrompt::TCall& call : Scripted->Calls())
            if (!call.Standard)
                told << call.Msg;
        return told;
    }
    static QRect Bounds(const QWidget& Form) { return QRect(Form.pos(), Form.size()); }
    QString Folder;
};

// What the user cannot read (no file at all, or a file of mode 0000) is told once at start, not in one
// box per setting; the window opens at its first-run place; and at Exit the layout is not written over
// it, which is told too. The thing stays as it was, and no read ever waits on a pipe.
TEST_F(DesktopFile, ALayoutThatCannotBeReadIsToldOnceAndLeftInPlace)
{
    QRect firstRun;
    {
        auto form = Open();
        firstRun = Bounds(*form);
        form->hide();
    }
    struct TCase {
        const char* Name;
        const char* Reason;
        std::function<void(const QString&)> Make;
        std::function<void(const QString&)> Remove;
    };
    std::vector<TCase> cases;
    for (const TThing& thing : Things)
        cases.push_back({ thing.Name, thing.Reason, thing.Make, thing.Remove });
    cases.push_back({ "file the user may not read", "Permission denied",
        [](const QString& Path) {
            WriteBytes(Path, Layout);
            chmod(QFile::encodeName(Path).constData(), 0000);
            (void)chown(QFile::encodeName(Path).constData(), 65534, 65534);
        },
        [](const QString& Path) { QFile::remove(Path); } });
    chmod(QFile::encodeName(Temp.path()).constData(), 0711);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Make(File());
        const QStringList before = Entries(Folder);
        Scripted->ClearCalls();
        CreateErrors.clear();
        TPipeWatchdog watchdog(File());
        std::unique_ptr<TFileMainForm> form;
        {
            AsUnprivilegedUser nobody;
            form = Open();
            Scripted->Push(mrCancel); // the feedback question
            EXPECT_TRUE(form->close());
        }
        EXPECT_FALSE(watchdog.Fired()) << "the program waited on the pipe";
        const QString reason
            = QStringLiteral("Cannot open file \"%1\". %2").arg(File(), QString::fromLatin1(c.Reason));
        EXPECT_EQ(CreateErrors.join('|').toStdString(),
            ("The window layout could not be read.\n" + reason).toStdString());
        EXPECT_EQ(Bounds(*form), firstRun);
        EXPECT_EQ(Told().join('|').toStdString(),
            ("The window layout could not be saved, since its file could not be read when the program "
             "started.\n"
                + reason)
                .toStdString());
        EXPECT_FALSE(Told().join(' ').contains("0x8000FFFF"));
        EXPECT_EQ(Entries(Folder), before) << "left in place, nothing made beside it";
        c.Remove(File());
    }
}

// A layout that cannot be saved at Exit says which file and why: something put in its place while the
// program ran, a folder where no temporary file can be made beside it, a settings folder that cannot be
// made. What is there stays as it was, and nothing is left beside it.
TEST_F(DesktopFile, ALayoutThatCannotBeSavedSaysWhichFileAndWhy)
{
    struct TCase {
        const char* Name;
        bool AtStart; // broken before the window opens
        std::function<QString()> Break; // gives the message's second line
        std::function<void()> Mend;
    };
    std::vector<TCase> cases;
    for (const TThing& thing : Things)
        cases.push_back({ thing.Name, false,
            [this, &thing] {
                QFile::remove(File());
                thing.Make(File());
                return QStringLiteral("Cannot write file \"%1\". %2")
                    .arg(File(), QLatin1String(thing.Reason));
            },
            [this, &thing] { thing.Remove(File()); } });
    cases.push_back({ "folder that may not be written", false,
        [this] {
            // The user's own file in their own folder, which they made read-only.
            for (const QString& path : { Folder, File() })
                (void)chown(QFile::encodeName(path).constData(), 65534, 65534);
            chmod(QFile::encodeName(Folder).constData(), 0555);
            return QStringLiteral("Cannot create a temporary file beside \"%1\". Permission denied")
                .arg(File());
        },
        [this] { chmod(QFile::encodeName(Folder).constData(), 0755); } });
    cases.push_back({ "settings folder that cannot be made", true,
        [this] {
            WriteBytes(Temp.filePath(QStringLiteral("blocked")), "mine");
            Folder = Temp.filePath(QStringLiteral("blocked/inner"));
            return QStringLiteral("Cannot create folder \"%1\". Not a directory").arg(Folder);
        },
        [this] {
            QFile::remove(Temp.filePath(QStringLiteral("blocked")));
            Folder = Temp.filePath(QStringLiteral("settings"));
        } });
    chmod(QFile::encodeName(Temp.path()).constData(), 0711);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBytes(File(), Layout);
        Scripted->ClearCalls();
        const QString why = c.AtStart ? c.Break() : QString();
        auto form = Open();
        EXPECT_TRUE(CreateErrors.isEmpty()) << CreateErrors.join('\n').toStdString();
        const QString told = c.AtStart ? why : c.Break();
        const QStringList before = Entries(Temp.path()) + Entries(Folder);
        Scripted->Push(mrCancel);
        {
            AsUnprivilegedUser nobody;
            EXPECT_TRUE(form->close());
        }
        EXPECT_EQ(
            Told().join('|').toStdString(), ("The window layout could not be saved.\n" + told).toStdString());
        EXPECT_EQ(Entries(Temp.path()) + Entries(Folder), before) << "nothing made or left beside it";
        c.Mend();
    }
}

// A link in the layout file's place is the user's: the layout is read through it, and Exit writes the
// file it names and keeps the link. A link to nothing reads as no layout; Exit creates its target.
TEST_F(DesktopFile, ALinkInTheLayoutsPlaceIsKept)
{
    const QString target = Temp.filePath(QStringLiteral("elsewhere/layout.xml"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
    for (const bool dangling : { true, false }) {
        SCOPED_TRACE(dangling ? "link to nothing" : "working link");
        QFile::remove(File());
        QFile::remove(target);
        ASSERT_EQ(symlink("../elsewhere/layout.xml", QFile::encodeName(File()).constData()), 0);
        if (!dangling)
            WriteBytes(target, Layout);
        Scripted->ClearCalls();
        auto form = Open();
        EXPECT_TRUE(CreateErrors.isEmpty()) << CreateErrors.join('\n').toStdString();
        if (!dangling) {
            EXPECT_EQ(form->spTree->sizes().value(0), 222);
        }
        form->spTree->setSizes({ 301, 700 });
        Scripted->Push(mrCancel);
        EXPECT_TRUE(form->close());
        EXPECT_TRUE(Told().isEmpty()) << Told().join('\n').toStdString();
        EXPECT_TRUE(QFileInfo(File()).isSymLink());
        EXPECT_EQ(Entries(Folder), QStringList { "desktop.xml" });
        EXPECT_EQ(Open()->spTree->sizes().value(0), 301);
    }
}

} // namespace
