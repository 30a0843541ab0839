#include "PathUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

TEST(Paths, TrailingSeparators)
{
    struct TCase {
        const char* Path;
        const char* Included;
        const char* Excluded;
    };
    const TCase cases[] = {
        { "", "", "" },
        { "/", "/", "/" },
        { "a/b", "a/b/", "a/b" },
        { "/x/", "/x/", "/x" },
        { "dir\\", "dir\\", "dir" },
        { "dir\\\\", "dir\\\\", "dir\\" }, // only one separator goes
        { "\\", "\\", "\\" },
        { "Layout\\Main", "Layout\\Main\\", "Layout\\Main" }, // settings key paths keep "\"
        { "a\\b/c", "a\\b/c/", "a\\b/c" },
        { "desktop", "desktop\\", "desktop" }, // a settings key: "desktop\\mainwindow"
        { "C", "C\\", "C" }, // no drive letters here
        { "C:", "C:\\", "C:" },
        { "C:\\", "C:\\", "C:" },
        { "5", "5\\", "5" },
        { "/home/user//", "/home/user//", "/home/user/" },
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(IncludeTrailingSlash(c.Path), c.Included) << c.Path;
        EXPECT_EQ(ExcludeTrailingSlash(c.Path), c.Excluded) << c.Path;
    }
}

TEST(Paths, ExtractFolder)
{
    struct TCase {
        const char* Path;
        const char* Folder;
    };
    const TCase cases[] = {
        { "/a/b.txt", "/a/" },
        { "a\\b.txt", "a\\" },
        { "b.txt", "" },
        { "", "" },
        { "/", "/" },
        { "/a/b/", "/a/b/" },
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ExtractFolder(c.Path), c.Folder) << c.Path;
}

TEST(Paths, Folders)
{
    EXPECT_EQ(GetAppFolder(), QCoreApplication::applicationDirPath() + "/");
    EXPECT_TRUE(GetTempFolder().endsWith('/'));
    // Test mode keeps the user's real configuration out of reach.
    EXPECT_EQ(GetAppDataFolder(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    EXPECT_FALSE(GetAppDataFolder().endsWith('/'));

    QString path = "stale";
    EXPECT_TRUE(GetSpecialFolderPath(CSIDL_PERSONAL, path));
    EXPECT_FALSE(path.isEmpty());
    EXPECT_TRUE(GetSpecialFolderPath(CSIDL_APPDATA, path));
    EXPECT_EQ(path, GetAppDataFolder());
    EXPECT_FALSE(GetSpecialFolderPath(0x7F, path));
    EXPECT_TRUE(path.isEmpty());
}

TEST(Paths, PathExists)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("f.db"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(PathExists(dir.path()));
    EXPECT_TRUE(PathExists(dir.path() + "/"));
    EXPECT_TRUE(PathExists(file.fileName()));
    EXPECT_FALSE(PathExists(dir.filePath("missing.db")));
    EXPECT_FALSE(PathExists(""));
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));
    EXPECT_TRUE(PathExists(dir.filePath("dangling"))); // the name exists, though its target does not
}

TEST(Paths, IsFolderReadOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile mine(dir.filePath("Tmp$$$keep"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("data");
    mine.close();

    EXPECT_FALSE(IsFolderReadOnly(dir.path()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "Tmp$$$keep" });
    EXPECT_TRUE(IsFolderReadOnly(dir.filePath("missing")));

    // Relative folders are the folder itself below the current one, never the current folder.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QDir(dir.path()).mkdir("sub");
    QDir(dir.path()).mkdir("odd\\");
    const struct {
        const char* Folder;
        bool ReadOnly;
    } relative[] = {
        { "nosuchdir", true },
        { "nosuchdir/", true },
        { "nosuchdir\\", true },
        { "sub", false },
        { "sub/", false },
        { "odd\\", false }, // a folder whose name ends in a backslash
        { "", true },
    };
    for (const auto& c : relative) {
        EXPECT_EQ(IsFolderReadOnly(c.Folder), c.ReadOnly) << c.Folder;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "Tmp$$$keep" })
            << c.Folder;
        EXPECT_TRUE(QDir(dir.filePath("sub")).isEmpty()) << c.Folder;
        EXPECT_TRUE(QDir(dir.filePath("odd\\")).isEmpty()) << c.Folder;
    }
    ASSERT_TRUE(QDir::setCurrent(saved));

    if (geteuid() != 0) { // the superuser writes anywhere
        QDir(dir.path()).mkdir("ro");
        QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_TRUE(IsFolderReadOnly(dir.filePath("ro")));
        QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_TRUE(QDir(dir.filePath("ro")).isEmpty());
    }
}

TEST(Paths, ShellExecuteGoesThroughTheOpener)
{
    std::vector<QUrl> opened;
    SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    struct TCase {
        const char* FileName;
        const char* Dir;
        QUrl Want;
    };
    const TCase cases[] = {
        { "https://example.org/Form.php?Product=Quillstone", "",
            QUrl("https://example.org/Form.php?Product=Quillstone") },
        { "mailto:support@example.org", "", QUrl("mailto:support@example.org") },
        { "/tmp/help.html", "", QUrl::fromLocalFile("/tmp/help.html") },
        { "help.html", "/opt/app", QUrl::fromLocalFile("/opt/app/help.html") },
        { "C:help.html", "/opt/app", QUrl::fromLocalFile("/opt/app/C:help.html") },
    };
    for (const TCase& c : cases) {
        opened.clear();
        EXPECT_TRUE(ShellExecuteFile(c.FileName, "", c.Dir, 5)) << c.FileName;
        ASSERT_EQ(opened.size(), 1u) << c.FileName;
        EXPECT_EQ(opened[0], c.Want) << c.FileName;
    }
    opened.clear();
    EXPECT_FALSE(ShellExecuteFile(""));
    EXPECT_TRUE(opened.empty());

    SetUrlOpener([](const QUrl&) { return false; });
    EXPECT_FALSE(ShellExecuteFile("https://example.org"));
    SetUrlOpener([](const QUrl&) { return true; }); // never leave the desktop's opener in a test run
}
