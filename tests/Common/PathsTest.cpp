/*
 * Checks the path helpers: handling of trailing separators, where "\" separates only in a path
 * without "/", extraction of folders, the mapping of CSIDL numbers onto XDG or home folders
 * together with the verify and create flags, group membership of the process token, probes for
 * existence and writability, and the URL opener behind ShellExecuteFile. THomeFolder swaps HOME
 * for a temporary folder so that Qt's standard locations resolve inside it. Tests that change the
 * current folder, permissions or the opener set them back before they end.
 */
#include "ByteTempDir.h"
#include "Common/PathUtils.h"
#include "Common/xml/cmProp.h"
#include "platform/CodePage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A home folder of its own for the test, so that which folders exist is up to the test; the real one
// comes back afterwards.
class THomeFolder {
public:
    // Both members are built before the body runs, so HOME is read before it changes and points at
    // the new folder only while this object lives.
    THomeFolder()
        : FSaved(qgetenv("HOME"))
    {
        qputenv("HOME", FHome.path().toLocal8Bit());
    }
    // The destructor body runs before the members are destroyed, so HOME is restored while the
    // temporary folder still exists.
    ~THomeFolder() { qputenv("HOME", FSaved); }
    QString Path(const QString& Sub) const { return FHome.filePath(Sub); }

private:
    // Deleted with its contents when the object goes away.
    QTemporaryDir FHome;
    QByteArray FSaved;
};

} // namespace

TEST(Paths, TrailingSeparators)
{
    struct TCase {
        const char* Path;
        const char* Included;
        const char* Excluded;
    };
    // The rule the cases pin down: a path containing "/" is a file path in which only "/"
    // separates, while one without "/" is a settings key path separated by "\"; Exclude drops a
    // single separator, and a lone "/" or "\" stays as it is.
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
        // In a file path "\" is a byte of a name: a folder "dir\" gets its "/" and keeps its "\".
        { "/x/dir\\", "/x/dir\\/", "/x/dir\\" },
        { "/x/dir\\/", "/x/dir\\/", "/x/dir\\" },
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
    // The folder is everything up to and including the last separator; in a path with "/" a "\"
    // belongs to the name, so "/a/b\\" gives "/a/".
    const TCase cases[] = {
        { "/a/b.txt", "/a/" },
        { "a\\b.txt", "a\\" },
        { "b.txt", "" },
        { "", "" },
        { "/", "/" },
        { "/a/b/", "/a/b/" },
        { "/a/b\\c.db", "/a/" },
        { "/a/b\\", "/a/" },
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ExtractFolder(c.Path), c.Folder) << c.Path;
}

TEST(Paths, Folders)
{
    // GetAppFolder and GetTempFolder end in "/" while GetAppDataFolder does not.
    EXPECT_EQ(GetAppFolder(), QCoreApplication::applicationDirPath() + "/");
    EXPECT_TRUE(GetTempFolder().endsWith('/'));
    // Test mode keeps the user's real configuration out of reach.
    EXPECT_EQ(GetAppDataFolder(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    EXPECT_FALSE(GetAppDataFolder().endsWith('/'));

    // path starts out stale so that the failed lookup below can be seen to empty it rather than
    // leave the old value.
    QString path = "stale";
    EXPECT_TRUE(GetSpecialFolderPath(CSIDL_APPDATA | CSIDL_FLAG_DONT_VERIFY, path));
    EXPECT_EQ(path, GetAppDataFolder());
    EXPECT_FALSE(GetSpecialFolderPath(0x7F, path));
    EXPECT_TRUE(path.isEmpty());
}

// A folder that is not there is not found unless the flags say to create it or not to look; callers
// then take their own fallback.
TEST(Paths, SpecialFoldersMustExistUnlessTheFlagsSayOtherwise)
{
    const THomeFolder home;
    const QString documents = home.Path("Documents");
    // Asserting that the documents location lies inside the temporary home keeps the cases below
    // away from the real folders.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);
    ASSERT_TRUE(QFile(home.Path("Music")).open(QIODevice::WriteOnly)); // a file, not a folder

    // The cases run in order and build on each other: Documents is missing until the "created"
    // case makes it, so the later cases find it, while a file named Music stops both the lookup
    // and the creation of that folder.
    const struct {
        const char* Name;
        int CSIDL;
        bool Found;
        QString Path;
        bool ExistsAfter;
    } cases[] = {
        { "missing", CSIDL_PERSONAL, false, "", false },
        { "missing, not verified", CSIDL_PERSONAL | CSIDL_FLAG_DONT_VERIFY, true, documents, false },
        { "a file in its place", CSIDL_MYMUSIC, false, "", false },
        { "a file in its place, not creatable", CSIDL_MYMUSIC | CSIDL_FLAG_CREATE, false, "", false },
        { "created", CSIDL_PERSONAL | CSIDL_FLAG_CREATE, true, documents, true },
        { "there now", CSIDL_PERSONAL, true, documents, true },
        { "other flag bits change nothing", CSIDL_PERSONAL | 0x1000, true, documents, true },
        { "created with its parents", CSIDL_STARTUP | CSIDL_FLAG_CREATE, true,
            home.Path(".qttest/config/autostart"), true },
        { "no folder for the number", 0x7F | CSIDL_FLAG_CREATE | CSIDL_FLAG_DONT_VERIFY, false, "", false },
    };
    // The result, the path and whether the folder exists afterwards are checked separately,
    // because DONT_VERIFY gives back a path without creating the folder.
    for (const auto& c : cases) {
        QString path = "stale";
        EXPECT_EQ(GetSpecialFolderPath(c.CSIDL, path), c.Found) << c.Name;
        EXPECT_EQ(path, c.Path) << c.Name;
        if (!c.Path.isEmpty()) {
            EXPECT_EQ(QFileInfo(c.Path).isDir(), c.ExistsAfter) << c.Name;
        }
    }
}

// The same object gives home while Documents is absent and Documents as soon as it exists, so the
// folder is looked up on every call.
TEST(Paths, DefaultFolderFallsBackToHomeWithoutDocuments)
{
    const THomeFolder home;
    TCustomProperties properties;
    EXPECT_EQ(properties.GetDefaultFolder(), QDir::homePath());
    ASSERT_TRUE(QDir().mkpath(home.Path("Documents")));
    EXPECT_EQ(properties.GetDefaultFolder(), home.Path("Documents"));
}

TEST(Paths, SpecialFoldersHaveTheirXdgOrHomeCounterparts)
{
    using QSP = QStandardPaths;
    // The second of Qt's standard locations is taken as the all-users folder; with fewer than two
    // the result is empty, and the ASSERT below then fails for that number.
    auto system = [](QSP::StandardLocation location) {
        const QStringList all = QSP::standardLocations(location);
        return all.size() > 1 ? all[1] : QString();
    };
    const QString config = QSP::writableLocation(QSP::GenericConfigLocation);
    const struct {
        int CSIDL;
        QString Path;
    } cases[] = {
        { CSIDL_DESKTOP, QSP::writableLocation(QSP::DesktopLocation) },
        { CSIDL_DESKTOPDIRECTORY, QSP::writableLocation(QSP::DesktopLocation) },
        { CSIDL_PROGRAMS, QSP::writableLocation(QSP::ApplicationsLocation) },
        { CSIDL_STARTMENU, QSP::writableLocation(QSP::ApplicationsLocation) },
        { CSIDL_COMMON_PROGRAMS, system(QSP::ApplicationsLocation) },
        { CSIDL_COMMON_STARTMENU, system(QSP::ApplicationsLocation) },
        { CSIDL_STARTUP, config + "/autostart" },
        { CSIDL_COMMON_STARTUP, system(QSP::GenericConfigLocation) + "/autostart" },
        { CSIDL_PERSONAL, QSP::writableLocation(QSP::DocumentsLocation) },
        { CSIDL_MYMUSIC, QSP::writableLocation(QSP::MusicLocation) },
        { CSIDL_MYVIDEO, QSP::writableLocation(QSP::MoviesLocation) },
        { CSIDL_MYPICTURES, QSP::writableLocation(QSP::PicturesLocation) },
        { CSIDL_FONTS, QSP::writableLocation(QSP::FontsLocation) },
        { CSIDL_TEMPLATES, QSP::writableLocation(QSP::TemplatesLocation) },
        { CSIDL_APPDATA, config },
        { CSIDL_COMMON_APPDATA, system(QSP::GenericConfigLocation) },
        { CSIDL_LOCAL_APPDATA, QSP::writableLocation(QSP::GenericDataLocation) },
        { CSIDL_INTERNET_CACHE, QSP::writableLocation(QSP::GenericCacheLocation) },
        { CSIDL_PROFILE, QDir::homePath() },
    };
    for (const auto& c : cases) {
        QString path = "stale";
        ASSERT_FALSE(c.Path.isEmpty()) << c.CSIDL;
        // GetSpecialFolder and GetSpecialFolderPath must give the same path for every number in
        // the table.
        EXPECT_TRUE(GetSpecialFolder(c.CSIDL | CSIDL_FLAG_DONT_VERIFY, path)) << c.CSIDL;
        EXPECT_EQ(path, c.Path) << c.CSIDL;
        EXPECT_TRUE(GetSpecialFolderPath(c.CSIDL | CSIDL_FLAG_DONT_VERIFY, path)) << c.CSIDL;
        EXPECT_EQ(path, c.Path) << c.CSIDL;
    }
    EXPECT_NE(system(QSP::GenericConfigLocation), config); // the all-users folder is not the user's

    // Virtual folders, the system's own folders and those of other programs have none here.
    for (int csidl : { 0x0001, 0x0003, 0x0004, 0x0006, 0x0008, 0x0009, 0x000A, 0x0011, 0x0012, 0x0019, 0x0021,
             0x0024, 0x0025, 0x0026, 0x002E, 0x0035, 0x003B, 0x7F, -1 }) {
        // Each listed number fails in both functions and leaves path empty, whether or not
        // DONT_VERIFY is given.
        QString path = "stale";
        EXPECT_FALSE(GetSpecialFolder(csidl | CSIDL_FLAG_DONT_VERIFY, path)) << csidl;
        EXPECT_TRUE(path.isEmpty()) << csidl;
        path = "stale";
        EXPECT_FALSE(GetSpecialFolderPath(csidl, path)) << csidl;
        EXPECT_TRUE(path.isEmpty()) << csidl;
    }
}

TEST(Paths, TokenMembershipOfTheProcessAndOfAGivenToken)
{
    // OpenCurrentToken fills in the effective user and group and the supplementary groups, in the
    // order getgroups returns them, because the vectors are compared element by element.
    TAccessToken token;
    ASSERT_TRUE(OpenCurrentToken(token));
    EXPECT_EQ(token.User, geteuid());
    EXPECT_EQ(token.Group, getegid());
    // getgroups(0, nullptr) returns the count; the second call fills the vector, and the resize
    // keeps only what it wrote.
    std::vector<gid_t> groups(size_t(getgroups(0, nullptr)));
    groups.resize(size_t(getgroups(int(groups.size()), groups.data())));
    EXPECT_EQ(token.Groups, groups);

    // A group the process does not hold.
    gid_t foreign = 1;
    // Counts up from 1 to the first id that is neither the effective group nor a supplementary
    // one.
    while (foreign == token.Group || std::find(groups.begin(), groups.end(), foreign) != groups.end())
        ++foreign;
    std::vector<gid_t> held = groups;
    // The effective group is checked as well, since getgroups need not list it.
    held.push_back(getegid());
    for (gid_t g : held) {
        bool member = false;
        // With a null token the fallback checks the current process.
        EXPECT_TRUE(CheckTokenMembershipFallback(nullptr, g, member)) << g;
        EXPECT_TRUE(member) << g;
        member = false;
        EXPECT_TRUE(CheckTokenMembership(&token, g, member)) << g;
        EXPECT_TRUE(member) << g;
    }
    bool member = true;
    EXPECT_TRUE(CheckTokenMembershipFallback(nullptr, foreign, member));
    EXPECT_FALSE(member);

    // A token built by hand: user 1000, group 5, supplementary groups 7 and 9; both the primary
    // and the supplementary groups count, and the user id taken as a group does not.
    const TAccessToken other { 1000, 5, { 7, 9 } };
    const struct {
        gid_t Group;
        bool Member;
    } cases[] = { { 5, true }, { 7, true }, { 9, true }, { 8, false }, { 1000, false } };
    for (const auto& c : cases) {
        // member starts at the opposite of the expected value, so every call has to write it.
        member = !c.Member;
        EXPECT_TRUE(CheckTokenMembership(&other, c.Group, member)) << c.Group;
        EXPECT_EQ(member, c.Member) << c.Group;
    }
    EXPECT_EQ(other.Groups, (std::vector<gid_t> { 7, 9 }));
    // CheckTokenMembership is a function pointer set to the fallback, which is why both calls
    // above give the same answers.
    EXPECT_EQ(CheckTokenMembership, static_cast<TCheckTokenMembership>(&CheckTokenMembershipFallback));

    // By name: the process's own group, and a name no group has.
    const group* own = getgrgid(getegid());
    ASSERT_NE(own, nullptr);
    member = false;
    // The name is resolved to its group; an unknown name returns false and clears member, and an
    // empty name returns false.
    EXPECT_TRUE(CheckTokenMembershipFallback(nullptr, QString::fromLocal8Bit(own->gr_name), member));
    EXPECT_TRUE(member);
    member = true;
    EXPECT_FALSE(CheckTokenMembershipFallback(nullptr, QStringLiteral("no-such-group-here"), member));
    EXPECT_FALSE(member);
    EXPECT_FALSE(CheckTokenMembershipFallback(&other, QString(), member));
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
    // A name that ends in a backslash is that name, not a folder with a separator after it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("odd\\"));
    EXPECT_TRUE(PathExists(dir.filePath("odd\\")));
    // A "/" after the "\" is still stripped, while "odd" without the backslash, and a file name
    // with one added, do not exist.
    EXPECT_TRUE(PathExists(dir.filePath("odd\\/")));
    EXPECT_FALSE(PathExists(dir.filePath("odd")));
    EXPECT_FALSE(PathExists(dir.filePath("f.db\\")));
}

TEST(Paths, IsFolderReadOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A file is already there, so the listings after each call show that the check neither adds
    // files nor removes them.
    QFile mine(dir.filePath("Tmp$$$keep"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("data");
    mine.close();

    EXPECT_FALSE(IsFolderReadOnly(dir.path()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "Tmp$$$keep" });
    // A folder that does not exist counts as read-only.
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
        // Write permission is given back so that the folder can be looked into and later removed
        // with the temporary folder.
        QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_TRUE(QDir(dir.filePath("ro")).isEmpty());
    }
}

// Folder names are the file system's bytes: one that is not UTF-8 is written in like any other.
TEST(Paths, IsFolderReadOnlyOfFoldersWhoseNamesAreNotUtf8)
{
    // The folder names are made from raw bytes, so names that are not valid UTF-8 reach the file
    // system unchanged; CodePage::DecodeName turns those bytes into the QString passed to the
    // check.
    TByteTempDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray root = CodePage::EncodeName(dir.path());
    const struct {
        QByteArray Name;
        mode_t Mode;
        bool ReadOnly;
    } cases[] = {
        { "\x80", 0700, false },
        { "caf\xe9", 0700, false },
        { "\xff\xfe/", 0700, false },
        { "\x81", 0500, true },
    };
    for (const auto& c : cases) {
        const QByteArray folder = root + "/" + c.Name;
        ASSERT_EQ(mkdir(folder.constData(), c.Mode), 0) << c.Name.toHex().constData();
        if (c.ReadOnly && geteuid() == 0)
            continue; // the superuser writes anywhere
        EXPECT_EQ(IsFolderReadOnly(CodePage::DecodeName(folder)), c.ReadOnly) << c.Name.toHex().constData();
        // The folder is listed with readdir afterwards, skipping "." and "..", to show that the
        // check left nothing inside.
        DIR* listing = opendir(folder.constData());
        ASSERT_NE(listing, nullptr);
        int entries = 0;
        while (const dirent* e = readdir(listing))
            entries += QByteArray(e->d_name) != "." && QByteArray(e->d_name) != "..";
        closedir(listing);
        EXPECT_EQ(entries, 0) << "probe left in " << c.Name.toHex().constData();
        // Write permission comes back so the 0500 folder can be removed with the rest.
        chmod(folder.constData(), 0700);
    }
}

TEST(Paths, ShellExecuteGoesThroughTheOpener)
{
    std::vector<QUrl> opened;
    // The opener records each URL and reports success, so no desktop program is started during the
    // test.
    SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    struct TCase {
        const char* FileName;
        const char* Dir;
        QUrl Want;
    };
    // https and mailto names pass through as URLs, while the others become local files: a relative
    // name is joined to Dir, a "C:" prefix is just part of the name, and percent signs stay
    // characters rather than being decoded.
    const TCase cases[] = {
        { "https://example.org/Form.php?Product=Quillstone", "",
            QUrl("https://example.org/Form.php?Product=Quillstone") },
        { "mailto:support@example.org", "", QUrl("mailto:support@example.org") },
        { "/tmp/help.html", "", QUrl::fromLocalFile("/tmp/help.html") },
        { "help.html", "/opt/app", QUrl::fromLocalFile("/opt/app/help.html") },
        { "C:help.html", "/opt/app", QUrl::fromLocalFile("/opt/app/C:help.html") },
        { "/tmp/ !\"#$%&'()*+,-.:;<=>?@[\\]^_`{|}~.html", "",
            QUrl::fromLocalFile("/tmp/ !\"#$%&'()*+,-.:;<=>?@[\\]^_`{|}~.html") },
        { "%41%2F.html", "/tmp", QUrl::fromLocalFile("/tmp/%41%2F.html") },
        { "caf\u00e9.html", "/opt/\u00fcber", QUrl::fromLocalFile("/opt/\u00fcber/caf\u00e9.html") },
    };
    for (const TCase& c : cases) {
        opened.clear();
        EXPECT_TRUE(ShellExecuteFile(c.FileName, "", c.Dir, 5)) << c.FileName;
        ASSERT_EQ(opened.size(), 1u) << c.FileName;
        EXPECT_EQ(opened[0], c.Want) << c.FileName << ": " << opened[0].toEncoded().constData() << " against "
                                     << c.Want.toEncoded().constData();
    }
    // Names whose bytes are not UTF-8 reach the opener as those bytes, each its own address.
    const struct {
        QByteArray File;
        QByteArray Dir;
        QByteArray Want;
    } bytes[] = {
        { "/tmp/\x80.html", "", "file:///tmp/%80.html" },
        { "/tmp/\x81.html", "", "file:///tmp/%81.html" },
        { "h\xe9lp.html", "/opt/\xff", "file:///opt/%FF/h%E9lp.html" },
        { "/tmp/caf\xc3\xa9 #1.html", "", "file:///tmp/caf%C3%A9%20%231.html" },
    };
    // The results are compared in encoded form: each byte that is not UTF-8 becomes an escape of
    // its own, while a valid UTF-8 sequence keeps its escaped bytes.
    for (const auto& c : bytes) {
        opened.clear();
        EXPECT_TRUE(ShellExecuteFile(CodePage::DecodeName(c.File), "", CodePage::DecodeName(c.Dir), 5));
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].toEncoded().toStdString(), c.Want.toStdString());
        EXPECT_TRUE(opened[0].isLocalFile()) << c.Want.constData();
    }
    opened.clear();
    // An empty name fails without calling the opener.
    EXPECT_FALSE(ShellExecuteFile(""));
    EXPECT_TRUE(opened.empty());

    SetUrlOpener([](const QUrl&) { return false; });
    // An opener that reports failure makes ShellExecuteFile return false.
    EXPECT_FALSE(ShellExecuteFile("https://example.org"));
    SetUrlOpener([](const QUrl&) { return true; }); // never leave the desktop's opener in a test run
}
