// The project data module: folders on a first run, the server list file it writes, and what a failed
// save leaves behind.
#include "Common/wizard/PropMan.h"
#include "Common/wizard/WizardControls.h"
#include "Common/wizard/WizardMan.h"
#include "Common/wizard/cmWizard.h"
#include "Common/wizard/xWizardBox.h"
#include "Common/xml/cmProp.h"
#include "Common/xml/xXML.h"
#include "Common/xml/xXMLParser.h"
#include "CoreFixture.h"
#include "FileSizeLimit.h"
#include "platform/QsException.h"
#include "project/DBProducer.h"
#include "project/DataView.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace CoreFixture;

namespace {

const QByteArray Header = "<?xml version=\"1.0\"?>\r\n<!-- created by Brackwell XML package -->\r\n";

// The files of the entries of a server list document, in order.
QStringList Listed(TxmlNode* Root)
{
    QStringList result;
    if (TxmlNode* list = Root ? Root->Find("servers") : nullptr)
        for (TxmlNode* server : *list)
            if (server->NodeType() != xnComment && server->IsName("server"))
                result << server->GetValues("server");
    return result;
}

QStringList ListedIn(const QString& File)
{
    return Listed(LoadXMLFile(File).get());
}

class ProjectData_ : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAll(); }
    std::unique_ptr<TSQLiteProjectData> Open() { return CreateProjectData<TSQLiteProjectData>(Box.Setup()); }
    int ServerCount(TProjectData& module)
    {
        TxmlNode* servers = module.Servers()->Find("servers");
        return servers ? servers->Count() : -1;
    }
    QString ServersFile() const { return Box.DataFolder() + QStringLiteral("servers.xml"); }
    TSandbox Box;
};

TEST_F(ProjectData_, FirstRunCreatesTheDataFolderButNoFiles)
{
    ASSERT_FALSE(QDir(Box.ConfigFolder).exists());
    {
        auto module = Open();
        EXPECT_TRUE(Box.CreateErrors.isEmpty()) << Box.CreateErrors.join(u'\n').toStdString();
        EXPECT_EQ(ProjectData, module.get());
        EXPECT_EQ(FileProjectData, module.get());
        EXPECT_EQ(ProjectBus, module->Bus());
        EXPECT_EQ(module->XMLScheme, QStringLiteral("SQLite"));
        EXPECT_EQ(module->XMLPath(), Box.AppFolder + QStringLiteral("/XML/"));
        EXPECT_EQ(module->DataPath(), Box.DataFolder());
        EXPECT_TRUE(QDir(Box.DataFolder()).exists());
        EXPECT_EQ(module->Servers()->Count(), 0);
        EXPECT_NE(module->XML()->Find("tree"), nullptr);
        EXPECT_NE(module->DesktopIni(), nullptr);
    }
    EXPECT_EQ(ProjectData, nullptr);
    EXPECT_EQ(FileProjectData, nullptr);
    EXPECT_EQ(ProjectBus, nullptr);
    EXPECT_FALSE(QFile::exists(Box.DataFolder() + QStringLiteral("servers.xml")));
    EXPECT_FALSE(QFile::exists(Box.DataFolder() + QStringLiteral("desktop.xml")));
}

TEST_F(ProjectData_, AddingAFileWritesTheServerListAndPublishesOnce)
{
    TBusLog log;
    auto module = Open();
    log.Listen(ProjectBus, { QStringLiteral("servers.change") });
    module->AddServer(QStringLiteral("/data/a.db"));
    EXPECT_EQ(ReadFile(Box.DataFolder() + QStringLiteral("servers.xml")),
        Header + "  <servers>\r\n    <server class=\"SQLite\" server=\"/data/a.db\" />\r\n  </servers>\r\n");
    ASSERT_EQ(log.Subjects, QStringList { QStringLiteral("servers.change") });
    TxmlNode* added = VariantToObject<TxmlNode>(log.Payloads.at(0));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetValues("server"), QStringLiteral("/data/a.db"));

    // Paths compare exactly: only the very same path is already listed.
    struct TCase {
        const char* Path;
        bool Added;
    };
    const TCase cases[] = {
        { "/data/a.db", false },
        { "/DATA/a.db", true },
        { "/data/é.db", true },
        { "/data/É.db", true },
        { "/data/é.db", false },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        const QByteArray before = ReadFile(Box.DataFolder() + QStringLiteral("servers.xml"));
        const int published = log.Subjects.size();
        const int count = ServerCount(*module);
        module->AddServer(QString::fromUtf8(c.Path));
        EXPECT_EQ(ServerCount(*module), count + (c.Added ? 1 : 0));
        EXPECT_EQ(log.Subjects.size(), published + (c.Added ? 1 : 0));
        if (!c.Added) {
            EXPECT_EQ(ReadFile(Box.DataFolder() + QStringLiteral("servers.xml")), before);
        }
    }
}

TEST_F(ProjectData_, NonAsciiPathSurvivesARestart)
{
    const QString path = QStringLiteral("/tmp/Данные/数据 база.db");
    {
        auto module = Open();
        module->AddServer(path);
    }
    const QByteArray file = ReadFile(Box.DataFolder() + QStringLiteral("servers.xml"));
    EXPECT_TRUE(file.contains(path.toUtf8())) << file.toStdString();
    auto module = Open();
    TxmlNode* server = module->Servers()->Find("servers")->Find("server");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->GetValues("server"), path);
    EXPECT_EQ(server->GetValues("class"), QStringLiteral("SQLite"));
    module->AddServer(path); // already listed after the restart
    EXPECT_EQ(ServerCount(*module), 1);
    // The connection reads the same path back from the element.
    auto level = TServerProducer(nullptr).Build();
    ASSERT_EQ(level->Count(), 1);
    EXPECT_EQ(level->Items(0)->Caption(), path);
}

TEST_F(ProjectData_, FailedSaveLeavesMemoryAndFileAsTheyWere)
{
    TBusLog log;
    auto module = Open();
    log.Listen(ProjectBus, { QStringLiteral("servers.change") });
    const QString data = Box.DataFolder();
    const QString aside = Box.Path(QStringLiteral("aside"));

    // An empty list: the element "servers" made for the new file goes again too.
    ASSERT_TRUE(QDir().rename(data, aside));
    WriteFile(data.chopped(1), "a file where the folder should be");
    EXPECT_THROW(module->AddServer(QStringLiteral("/data/a.db")), std::exception);
    EXPECT_EQ(module->Servers()->Count(), 0);
    ASSERT_TRUE(QFile::remove(data.chopped(1)));
    ASSERT_TRUE(QDir().rename(aside, data));

    module->AddServer(QStringLiteral("/data/a.db"));
    const QByteArray saved = ReadFile(data + QStringLiteral("servers.xml"));
    ASSERT_TRUE(QDir().rename(data, aside));
    WriteFile(data.chopped(1), "a file where the folder should be");
    EXPECT_THROW(module->AddServer(QStringLiteral("/data/b.db")), std::exception);
    ASSERT_TRUE(QFile::remove(data.chopped(1)));
    ASSERT_TRUE(QDir().rename(aside, data));

    EXPECT_EQ(ServerCount(*module), 1);
    EXPECT_EQ(module->Servers()->SaveToBytes(), saved);
    EXPECT_EQ(ReadFile(data + QStringLiteral("servers.xml")), saved);
    EXPECT_EQ(log.Subjects.size(), 1);
}

// A server list is never written over unread. A file the reader takes in whole is read as always (hand
// edits among them). One it reads only with repairs (a cut last line, a stray line) lists what it holds,
// told once, with the file as it was kept beside it before any save. Only a file that gives no list
// (noise, UTF-16, no entries) goes aside, named after the local time, and the program starts with none.
TEST_F(ProjectData_, ServerListsAreReadAsFarAsTheyGoAndNeverLost)
{
    const QByteArray good = Header
        + "  <servers>\r\n    <server class=\"SQLite\" server=\"/data/a.db\" />\r\n"
          "    <server class=\"SQLite\" server=\"/data/b.db\" />\r\n  </servers>\r\n";
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 256);
    QByteArray printableNoise;
    for (int i = 0; i < 600; ++i)
        printableNoise += char(33 + (i * 37) % 90); // holds "<" but no NUL
    const QString utf16Text = QString::fromLatin1(good);
    const QByteArray utf16 = QByteArray("\xff\xfe")
        + QByteArray(reinterpret_cast<const char*>(utf16Text.utf16()), utf16Text.size() * 2);
    enum TOutcome { Kept, Repaired, Aside };
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        TOutcome Outcome;
        int Servers; // listed at start
    };
    const TCase cases[] = {
        { "binary noise", noise, Aside, 0 },
        { "noise without NUL", printableNoise, Aside, 0 },
        { "text without markup", "just some words\r\n", Aside, 0 },
        { "UTF-16", utf16, Aside, 0 },
        { "cut inside the only entry", "<servers>\r\n  <server class=\"SQLite\" server=\"/da", Aside, 0 },
        { "comment never closed",
            "<!-- my list\r\n<servers><server class=\"SQLite\" server=\"/data/a.db\"/>"
            "</servers>\r\n",
            Aside, 0 },
        { "list element without entries, cut", "<servers>\r\n", Aside, 0 },
        // The entry the file ends in is left out: its path may be cut too.
        { "cut in the middle of a tag", good.left(good.indexOf("/data/b.db") + 4), Repaired, 1 },
        { "cut before the list's end", good.left(good.indexOf("  </servers>")), Repaired, 2 },
        { "a stray line after the list", good + "oops\r\n", Repaired, 2 },
        { "comments that end in a dash",
            Header
                + "<!-- database list, UTF-8 -->\r\n<servers>\r\n<!--ISO-8859-2-->"
                  "<server class=\"SQLite\" server=\"/data/a.db\"/><!--a--></servers>\r\n",
            Kept, 1 },
        { "as the program writes it", good, Kept, 2 },
        { "empty file", "", Kept, 0 },
        { "only blanks", " \r\n\t", Kept, 0 },
        { "declaration and comment", Header, Kept, 0 },
        { "upper-case names, no declaration",
            "<SERVERS><SERVER CLASS=\"SQLite\" SERVER=\"/data/a.db\"/></SERVERS>", Kept, 1 },
        // The reader nests the next entry in the one left open; both are entries all the same.
        { "element left open inside the list",
            "<servers><server class=\"SQLite\" server=\"/data/a.db\"><server class=\"SQLite\" "
            "server=\"/data/b.db\"/></servers>",
            Repaired, 2 },
        { "8-bit bytes that are no UTF-8",
            "<servers><server class=\"SQLite\" server=\"/data/\xe9.db\"/></servers>", Kept, 1 },
    };
    const QDateTime when(QDate(2026, 12, 12), QTime(15, 30, 0));
    const QString file = Box.DataFolder() + QStringLiteral("servers.xml");
    const QString aside = file + QStringLiteral(".unreadable-20261212-153000");
    const QString copy = file + QStringLiteral(".bak");
    auto start = [&] {
        TProjectDataSetup setup = Box.Setup();
        setup.Clock = [when] { return when; };
        return CreateProjectData<TSQLiteProjectData>(setup);
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Box.DataFolder()).removeRecursively();
        WriteFile(file, c.Bytes);
        auto module = start();
        EXPECT_TRUE(Box.CreateErrors.isEmpty());
        const QStringList notices = module->TakeStartupNotices();
        EXPECT_TRUE(module->TakeStartupNotices().isEmpty()) << "told once";
        EXPECT_EQ(TServerProducer::BuildFrom(module->Servers())->Count(), c.Servers);
        EXPECT_EQ(QFile::exists(aside), c.Outcome == Aside);
        EXPECT_EQ(QFile::exists(copy), c.Outcome == Repaired);
        switch (c.Outcome) {
        case Kept:
            EXPECT_TRUE(notices.isEmpty());
            EXPECT_EQ(ReadFile(file), c.Bytes);
            continue;
        case Repaired:
            EXPECT_EQ(notices,
                QStringList {
                    QStringLiteral("The list of databases \"%1\" was not complete; the program lists "
                                   "the databases it could read from it. A copy of the file as it "
                                   "was is kept in \"%2\".")
                        .arg(file, copy) });
            EXPECT_EQ(ReadFile(file), c.Bytes) << "untouched until the list changes";
            EXPECT_EQ(ReadFile(copy), c.Bytes);
            break;
        case Aside:
            EXPECT_FALSE(QFile::exists(file));
            EXPECT_EQ(ReadFile(aside), c.Bytes) << "moved as it was";
            EXPECT_EQ(notices,
                QStringList {
                    QStringLiteral("The list of databases \"%1\" could not be read. It was moved to "
                                   "\"%2\", and the program starts with an empty list.")
                        .arg(file, aside) });
            break;
        }
        // The next database joins what was listed; what was kept beside stays as it was.
        module->AddServer(QStringLiteral("/data/new.db"));
        module.reset();
        auto again = start();
        EXPECT_TRUE(again->TakeStartupNotices().isEmpty());
        EXPECT_EQ(TServerProducer::BuildFrom(again->Servers())->Count(), c.Servers + 1);
        EXPECT_TRUE(ReadFile(file).contains("/data/new.db"));
        EXPECT_EQ(ReadFile(c.Outcome == Aside ? aside : copy), c.Bytes);
    }

    // A damaged list read again before any save keeps its one copy; another damaged list does not take
    // that copy's place.
    QDir(Box.DataFolder()).removeRecursively();
    const QByteArray cut = good.left(good.indexOf("  </servers>"));
    for (const QByteArray& bytes :
        { cut, cut, cut + "  <server class=\"SQLite\" server=\"/data/c.db\" />" }) {
        WriteFile(file, bytes);
        start();
    }
    EXPECT_EQ(ReadFile(copy), cut);
    EXPECT_EQ(
        ReadFile(copy + QStringLiteral("-2")), cut + "  <server class=\"SQLite\" server=\"/data/c.db\" />");
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral("-3")));

    // A second unreadable list in the same second does not take the first one's place.
    QDir(Box.DataFolder()).removeRecursively();
    for (const QByteArray& bytes : { QByteArray("<servers><server"), QByteArray("<servers>") }) {
        WriteFile(file, bytes);
        start();
    }
    EXPECT_EQ(ReadFile(aside), "<servers><server");
    EXPECT_EQ(ReadFile(aside + QStringLiteral("-2")), "<servers>");
}

// Hand edits the reader nests otherwise than meant: an entry left open (its "/" missing, or "/ >"), a
// "/>" in a hand-written CDATA section that closes the list early, an end tag of another name. Every
// entry is listed all the same, told with the file kept beside, and saved back inside the list, where
// removing one takes only that one. Lists that an earlier save wrote with entries out of place read
// whole and come back into the list without a word.
TEST_F(ProjectData_, EveryEntryOfAHandEditedListIsListedSavedAndRemovedAlone)
{
    const auto entry = [](const char* Name, const char* End) {
        return "<server class=\"SQLite\" server=\"/x/" + QByteArray(Name) + ".db\"" + End + "\r\n";
    };
    const QByteArray bc = "  " + entry("b", " />") + "  " + entry("c", " />");
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        bool Damaged;
        QStringList Listed;
    };
    const QStringList abc { "/x/a.db", "/x/b.db", "/x/c.db" };
    const TCase cases[] = {
        { "entry without its slash", Header + "<servers>\r\n  " + entry("a", " >") + bc + "</servers>\r\n",
            true, abc },
        { "entry ended with \"/ >\"", Header + "<servers>\r\n  " + entry("a", " / >") + bc + "</servers>\r\n",
            true, abc },
        { "\"/>\" in a CDATA section",
            Header + "<servers>\r\n  " + entry("a", " />") + "  <![CDATA[ my note /> ]]>\r\n" + bc
                + "</servers>\r\n",
            true, abc },
        { "end tag of another name",
            Header + "<servers>\r\n  " + entry("a", "></serverx>") + "  " + entry("b", " />")
                + "</servers>\r\n",
            true, { "/x/a.db", "/x/b.db" } },
        { "entries nested by an earlier save",
            Header + "  <servers>\r\n    " + entry("a", " >") + bc + "    </server>\r\n  </servers>\r\n",
            false, abc },
        { "entries saved after the list",
            Header + "  <servers>\r\n    " + entry("a", " />") + "  </servers>\r\n" + bc, false, abc },
        { "entries without a list", Header + "  " + entry("a", " />") + bc, false, abc },
    };
    const QString copy = ServersFile() + QStringLiteral(".bak");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Box.DataFolder()).removeRecursively();
        WriteFile(ServersFile(), c.Bytes);
        auto module = Open();
        const QStringList told = c.Damaged
            ? QStringList { QStringLiteral("The list of databases \"%1\" was not complete; the program lists "
                                           "the databases it could read from it. A copy of the file as it "
                                           "was is kept in \"%2\".")
                                .arg(ServersFile(), copy) }
            : QStringList();
        EXPECT_EQ(module->TakeStartupNotices(), told);
        EXPECT_EQ(ReadFile(copy), c.Damaged ? c.Bytes : QByteArray());
        EXPECT_EQ(Listed(module->Servers()), c.Listed);
        EXPECT_EQ(TServerProducer::BuildFrom(module->Servers())->Count(), c.Listed.size());

        module->AddServer(QStringLiteral("/x/new.db"));
        EXPECT_TRUE(module->RemoveServer(QStringLiteral("/x/a.db")));
        QStringList left = c.Listed.mid(1) + QStringList { "/x/new.db" };
        QByteArray expected = Header + "  <servers>\r\n";
        for (const QString& path : left)
            expected += "    <server class=\"SQLite\" server=\"" + path.toUtf8() + "\" />\r\n";
        expected += "  </servers>\r\n";
        EXPECT_EQ(ReadFile(ServersFile()), expected);
        EXPECT_EQ(Listed(module->Servers()), left);
        EXPECT_EQ(ReadFile(copy), c.Damaged ? c.Bytes : QByteArray()) << "kept as it was";
        module.reset();

        auto again = Open();
        EXPECT_TRUE(again->TakeStartupNotices().isEmpty());
        EXPECT_EQ(Listed(again->Servers()), left);
    }
}

// Hand edits of every kind above, mixed at random with comments and elements of other names around the
// entries: every entry is listed, in the file's order, and the next save writes them all inside the list,
// comments among them, where the next start reads them whole.
TEST_F(ProjectData_, RandomHandEditsLoseNoEntryAndKeepTheirOrder)
{
    const char* const ends[] = { " />", " >", " / >", "></server>", "></serverx>", "/><![CDATA[ x /> ]]>",
        "/></servers>", "/><!-- a note -->" };
    const char* const before[]
        = { "", "", "<!-- work -->", "<group>", "</group>", "</servers>", "<servers>" };
    std::mt19937 random(29);
    for (int round = 0; round < 150; ++round) {
        QByteArray bytes = Header + "<servers>\r\n";
        QStringList all;
        const int count = 1 + int(random() % 8);
        for (int i = 0; i < count; ++i) {
            all << QStringLiteral("/x/%1.db").arg(i);
            bytes += "  " + QByteArray(before[random() % std::size(before)])
                + "<server class=\"SQLite\" server=\"" + all.last().toUtf8() + "\""
                + ends[random() % std::size(ends)] + "\r\n";
        }
        bytes += "</servers>\r\n";
        SCOPED_TRACE(bytes.toStdString());
        QDir(Box.DataFolder()).removeRecursively();
        WriteFile(ServersFile(), bytes);
        auto module = Open();
        EXPECT_EQ(Listed(module->Servers()), all);
        module->AddServer(QStringLiteral("/x/new.db"));
        all << QStringLiteral("/x/new.db");
        const QByteArray saved = ReadFile(ServersFile());
        EXPECT_EQ(saved.count("<server "), all.size()) << "nothing outside the list";
        EXPECT_EQ(saved.count("<!--work-->"), bytes.count("<!-- work -->"));
        module.reset();
        auto again = Open();
        EXPECT_TRUE(again->TakeStartupNotices().isEmpty());
        EXPECT_EQ(Listed(again->Servers()), all);
    }
}

// A list cut anywhere inside the tag that closes it still holds three whole entries, and so does one
// cut anywhere after the start tag of its last entry, in the end tag that another program may write for
// it; only an entry in whose start tag the file ends is left out, since its path may be cut too. What is
// listed is what the next save keeps, the file as it was staying beside it.
TEST_F(ProjectData_, AListCutInItsClosingTagKeepsEveryWholeEntry)
{
    const QByteArray head = Header
        + "  <servers>\r\n    <server class=\"SQLite\" server=\"/data/a.db\" />\r\n"
          "    <server class=\"SQLite\" server=\"/data/b.db\" />\r\n";
    const QByteArray third = "    <server class=\"SQLite\" server=\"/data/c.db\" />\r\n";
    const QByteArray thirdClosed = "    <server class=\"SQLite\" server=\"/data/c.db\"></server>\r\n";
    const QByteArray close = "</servers>";
    const QStringList all { "/data/a.db", "/data/b.db", "/data/c.db" };
    struct TCase {
        QByteArray Bytes;
        QStringList Listed;
    };
    std::vector<TCase> cases;
    for (int n = 1; n < close.size(); ++n) {
        cases.push_back({ head + third + "  " + close.left(n), all });
        cases.push_back({ head + thirdClosed + "  " + close.left(n), all });
    }
    // From its "<" up to the "/" before its last ">".
    for (qsizetype n = third.indexOf('<') + 1; n < third.indexOf('>'); ++n)
        cases.push_back({ head + third.left(n), { "/data/a.db", "/data/b.db" } });
    // From the ">" of its start tag on: "<", "</", "</s" ... "</server>".
    for (qsizetype n = thirdClosed.indexOf('>') + 1; n < thirdClosed.size(); ++n)
        cases.push_back({ head + thirdClosed.left(n), all });
    const QString copy = ServersFile() + QStringLiteral(".bak");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Bytes.right(20).toStdString());
        QDir(Box.DataFolder()).removeRecursively();
        WriteFile(ServersFile(), c.Bytes);
        auto module = Open();
        EXPECT_EQ(module->TakeStartupNotices().size(), 1);
        EXPECT_EQ(Listed(module->Servers()), c.Listed);
        EXPECT_EQ(TServerProducer::BuildFrom(module->Servers())->Count(), c.Listed.size());
        module->AddServer(QStringLiteral("/data/new.db"));
        EXPECT_EQ(ListedIn(ServersFile()), c.Listed + QStringList { "/data/new.db" });
        EXPECT_EQ(ReadFile(copy), c.Bytes);
        module.reset();
        auto again = Open();
        EXPECT_TRUE(again->TakeStartupNotices().isEmpty());
        EXPECT_EQ(Listed(again->Servers()), c.Listed + QStringList { "/data/new.db" });
    }
}

// A list that cannot be saved (a full disk, here a file size limit that makes writes fail as one does)
// is told with the file and the reason; nothing is published, and file and memory stay what the user
// had. The entry that was not added is neither lost from what the window shows nor brought back by a
// later save: the next change saves the list as shown.
TEST_F(ProjectData_, AddOnAFullDiskSaysSoAndKeepsFileAndList)
{
    for (const int count : { 3, 80 }) {
        SCOPED_TRACE(count);
        QDir(Box.DataFolder()).removeRecursively();
        auto module = Open();
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            paths << QStringLiteral("/data/projects/ledger-%1.db").arg(i);
            module->AddServer(paths.last());
        }
        const QByteArray before = ReadFile(ServersFile());
        EXPECT_EQ(before.size() > 4096, count > 3) << "lists smaller and larger than a write buffer";
        TBusLog log;
        log.Listen(module->Bus(), { QStringLiteral("servers.change") });
        QString message;
        {
            const FileSizeLimit limit(rlim_t(before.size()));
            try {
                module->AddServer(QStringLiteral("/data/full.db"));
            } catch (const Exception& e) {
                message = e.Message();
            }
        }
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("\"/data/full.db\" was not added: the list of databases could not be saved.\n")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1Char('"') + ServersFile() + QLatin1Char('"')))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLocal8Bit(strerror(EFBIG)))) << message.toStdString();
        EXPECT_TRUE(log.Subjects.isEmpty());
        EXPECT_EQ(ReadFile(ServersFile()), before);
        EXPECT_EQ(module->Servers()->SaveToBytes(), before) << "memory is what the file holds";
        EXPECT_EQ(QDir(Box.DataFolder()).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("servers.xml") })
            << "nothing half-written left behind";

        module->AddServer(QStringLiteral("/data/next.db"));
        EXPECT_EQ(ListedIn(ServersFile()), paths + QStringList { "/data/next.db" });
        EXPECT_EQ(log.Subjects.size(), 1);
        module.reset();
        EXPECT_EQ(Listed(Open()->Servers()), paths + QStringList { "/data/next.db" });
    }
}

// The settings as an ordinary user has them: the data folder and the list are theirs, and the folders
// above let them pass. The tests run as the superuser, whom no mode stops: the cases act as "nobody".
void GiveDataFolderToUnprivilegedUser(const TSandbox& Box)
{
    for (const QString& folder : { Box.Dir.path(), Box.ConfigFolder, Box.ConfigFolder + "/Fernhollow" })
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0711), 0);
    for (const QString& name : QDir(Box.DataFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        (void)chown(QFile::encodeName(Box.DataFolder() + name).constData(), 65534, 65534);
    (void)chown(QFile::encodeName(Box.DataFolder()).constData(), 65534, 65534);
}

mode_t ModeOf(const QString& File)
{
    struct stat st { };
    stat(QFile::encodeName(File).constData(), &st);
    return st.st_mode & 07777;
}

// A list the user made read-only is not replaced by an added database, however writable its folder:
// the add is refused with the system's reason, as on a full disk, and the file stays as it was, mode and
// all. The lock beside the list tells its reason too when it cannot be made.
TEST_F(ProjectData_, AListThatMayNotBeWrittenIsKeptAndTheAddSaysWhy)
{
    const QString data = Box.DataFolder();
    const QString lock = ServersFile() + QStringLiteral(".lock");
    struct TCase {
        const char* Name;
        QString Named; // the file the message names
        int Reason;
        std::function<std::shared_ptr<void>()> Break;
    };
    const TCase cases[] = {
        { "read-only list", ServersFile(), EACCES,
            [&] {
                chmod(QFile::encodeName(ServersFile()).constData(), 0444);
                return std::make_shared<AsUnprivilegedUser>();
            } },
        { "lock on a full disk", lock, EFBIG, [] { return std::make_shared<FileSizeLimit>(8); } },
        { "lock in a read-only folder", lock, EACCES,
            [&] {
                chmod(QFile::encodeName(data).constData(), 0555);
                return std::make_shared<AsUnprivilegedUser>();
            } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(data).removeRecursively();
        auto module = Open();
        module->AddServer(QStringLiteral("/data/a.db"));
        module->AddServer(QStringLiteral("/data/b.db"));
        GiveDataFolderToUnprivilegedUser(Box);
        const QByteArray before = ReadFile(ServersFile());
        TBusLog log;
        log.Listen(module->Bus(), { QStringLiteral("servers.change") });
        QString message;
        const mode_t was = ModeOf(ServersFile());
        mode_t mode = 0;
        {
            const std::shared_ptr<void> broken = c.Break();
            try {
                module->AddServer(QStringLiteral("/data/new.db"));
            } catch (const Exception& e) {
                message = e.Message();
            }
            mode = ModeOf(ServersFile());
        }
        EXPECT_EQ(message,
            QStringLiteral(
                "\"/data/new.db\" was not added: the list of databases could not be saved.\nCannot %1 "
                "file \"%2\". %3")
                .arg(c.Named == lock ? "create" : "write", c.Named,
                    QString::fromLocal8Bit(strerror(c.Reason))));
        EXPECT_TRUE(log.Subjects.isEmpty());
        EXPECT_EQ(ReadFile(ServersFile()), before);
        EXPECT_EQ(mode, c.Named == lock ? was : 0444u);
        EXPECT_EQ(Listed(module->Servers()), (QStringList { "/data/a.db", "/data/b.db" }));
        EXPECT_EQ(QDir(data).entryList(QDir::Files | QDir::Hidden), QStringList { "servers.xml" })
            << "nothing left behind";

        // Once the user may write it again, the next add saves.
        chmod(QFile::encodeName(data).constData(), 0755);
        chmod(QFile::encodeName(ServersFile()).constData(), 0644);
        module->AddServer(QStringLiteral("/data/new.db"));
        EXPECT_EQ(ListedIn(ServersFile()), (QStringList { "/data/a.db", "/data/b.db", "/data/new.db" }));
    }

    // A list that cannot be read is not moved aside when the user may not write it: a new list would
    // take its place at the next save.
    QDir(data).removeRecursively();
    WriteFile(ServersFile(), "just some words\r\n");
    chmod(QFile::encodeName(ServersFile()).constData(), 0444);
    GiveDataFolderToUnprivilegedUser(Box);
    std::unique_ptr<TSQLiteProjectData> module;
    QStringList notices;
    QString message;
    {
        AsUnprivilegedUser nobody;
        module = Open();
        notices = module->TakeStartupNotices();
        try {
            module->AddServer(QStringLiteral("/data/new.db"));
        } catch (const Exception& e) {
            message = e.Message();
        }
    }
    const QString kept
        = QStringLiteral("The list of databases \"%1\" could not be read. It may not be written "
                         "(%2), so it stays in its place and changes to the list are not saved "
                         "while it is there.")
              .arg(ServersFile(), QString::fromLocal8Bit(strerror(EACCES)));
    EXPECT_EQ(notices, QStringList { kept });
    EXPECT_EQ(message,
        QStringLiteral("\"/data/new.db\" was not added: the list of databases could not be saved.\n") + kept);
    EXPECT_EQ(ReadFile(ServersFile()), "just some words\r\n");
    EXPECT_EQ(QDir(data).entryList(QDir::Files | QDir::Hidden), QStringList { "servers.xml" });
}

// The copy of a damaged list is made before the list is first written over. On a full disk no copy can
// be made, which is told with the reason: nothing cut is left to pass for it, the list is not written while
// that lasts, and the first change after it makes the copy and saves.
TEST_F(ProjectData_, DamagedListOnAFullDiskIsNotWrittenOverUnkept)
{
    QByteArray cut = Header + "  <servers>\r\n";
    for (int i = 0; i < 3; ++i)
        cut += "    <server class=\"SQLite\" server=\"/data/projects/ledger-" + QByteArray::number(i)
            + ".db\" />\r\n";
    cut += "  </serv";
    WriteFile(ServersFile(), cut);
    const QString copy = ServersFile() + QStringLiteral(".bak");
    std::unique_ptr<TSQLiteProjectData> module;
    QString message;
    {
        const FileSizeLimit limit(rlim_t(cut.size() - 1));
        module = Open();
        try {
            module->AddServer(QStringLiteral("/data/new.db"));
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_FALSE(QFile::exists(copy));
    }
    const QString locked
        = QStringLiteral("The list of databases \"%1\" was not complete; the program lists the "
                         "databases it could read from it. No copy of the file could be made "
                         "beside it (Cannot write file \"%2\". %3), so changes to the list are not saved "
                         "while it is there.")
              .arg(ServersFile(), copy, QString::fromLocal8Bit(strerror(EFBIG)));
    EXPECT_EQ(module->TakeStartupNotices(), QStringList { locked });
    EXPECT_EQ(message,
        QStringLiteral("\"/data/new.db\" was not added: the list of databases could not be saved.\n")
            + locked);
    EXPECT_EQ(ReadFile(ServersFile()), cut);
    EXPECT_EQ(QDir(Box.DataFolder()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("servers.xml") });
    EXPECT_EQ(Listed(module->Servers()).size(), 3);

    module->AddServer(QStringLiteral("/data/new.db"));
    EXPECT_EQ(ReadFile(copy), cut);
    EXPECT_EQ(ListedIn(ServersFile()).size(), 4);
    EXPECT_EQ(module->TakeChangeNotices(),
        QStringList { QStringLiteral("The list of databases \"%1\" was not complete; the program lists the "
                                     "databases it could read from it. A copy of the file as it was is kept "
                                     "in \"%2\".")
                          .arg(ServersFile(), copy) });
}

// Two windows of the program on one settings folder: each change is made on the list as the other left
// it, and the list in memory becomes what was saved, so no window drops what another saved after it
// read the list. A window publishes "servers.change" when its list changed, also when only the other
// window's changes came in.
TEST_F(ProjectData_, TwoWindowsOnOneListKeepEachOthersChanges)
{
    std::unique_ptr<TSQLiteProjectData> windows[] = { Open(), Open() };
    TBusLog logs[2];
    for (int i = 0; i < 2; ++i)
        logs[i].Listen(windows[i]->Bus(), { QStringLiteral("servers.change") });
    enum TOp { Add, Remove };
    struct TStep {
        int Window;
        TOp Op;
        const char* Path;
        QStringList Listed; // in that window afterwards, and in the file
        bool Published;
    };
    const TStep steps[] = {
        { 0, Add, "/data/a.db", { "/data/a.db" }, true },
        { 1, Add, "/data/b.db", { "/data/a.db", "/data/b.db" }, true },
        { 0, Add, "/data/c.db", { "/data/a.db", "/data/b.db", "/data/c.db" }, true },
        { 1, Remove, "/data/a.db", { "/data/b.db", "/data/c.db" }, false },
        // Gone already: nothing to save, but the window takes in the list as it is.
        { 0, Remove, "/data/a.db", { "/data/b.db", "/data/c.db" }, false },
        { 0, Add, "/data/b.db", { "/data/b.db", "/data/c.db" }, false },
        { 1, Add, "/data/d.db", { "/data/b.db", "/data/c.db", "/data/d.db" }, true },
        // Listed already by the other window: only its list comes in.
        { 0, Add, "/data/d.db", { "/data/b.db", "/data/c.db", "/data/d.db" }, true },
        { 0, Remove, "/data/c.db", { "/data/b.db", "/data/d.db" }, false },
        { 1, Add, "/data/a.db", { "/data/b.db", "/data/d.db", "/data/a.db" }, true },
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(QStringLiteral("window %1 %2 %3")
                         .arg(step.Window)
                         .arg(step.Op == Add ? "adds" : "removes", step.Path)
                         .toStdString());
        TSQLiteProjectData& window = *windows[step.Window];
        const int published = logs[step.Window].Subjects.size();
        if (step.Op == Add)
            window.AddServer(QString::fromLatin1(step.Path));
        else
            window.RemoveServer(QString::fromLatin1(step.Path));
        EXPECT_EQ(Listed(window.Servers()), step.Listed);
        EXPECT_EQ(ListedIn(ServersFile()), step.Listed);
        EXPECT_EQ(logs[step.Window].Subjects.size(), published + (step.Published ? 1 : 0));
    }
    EXPECT_EQ(Listed(Open()->Servers()), (QStringList { "/data/b.db", "/data/d.db", "/data/a.db" }));
}

// A list damaged while the program runs (a hand edit cut it, left an entry open, or turned it to noise) is
// met at the next change: kept beside as it was, told, and the change is made on what could be read from it,
// or on the list the window shows when nothing could.
TEST_F(ProjectData_, ListDamagedWhileTheProgramRunsIsKeptAndTold)
{
    const QDateTime when(QDate(2026, 12, 12), QTime(15, 30, 0));
    TProjectDataSetup setup = Box.Setup();
    setup.Clock = [when] { return when; };
    const QByteArray cut = Header
        + "  <servers>\r\n    <server class=\"SQLite\" server=\"/data/b.db\" />\r\n"
          "    <server class=\"SQLite\" server=\"/data/c.db\" />\r\n    <server class=\"SQ";
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        QString KeptIn;
        QString Notice;
        QStringList Listed;
    };
    const QString copy = ServersFile() + QStringLiteral(".bak");
    const QString aside = ServersFile() + QStringLiteral(".unreadable-20261212-153000");
    const TCase cases[] = {
        { "cut", cut, copy,
            QStringLiteral(
                "The list of databases \"%1\" was not complete; the program lists the databases it "
                "could read from it. A copy of the file as it was is kept in \"%2\".")
                .arg(ServersFile(), copy),
            { "/data/b.db", "/data/c.db", "/data/new.db" } },
        { "an entry left open",
            Header
                + "<servers>\r\n  <server class=\"SQLite\" server=\"/data/b.db\" >\r\n"
                  "  <server class=\"SQLite\" server=\"/data/c.db\" />\r\n</servers>\r\n",
            copy,
            QStringLiteral(
                "The list of databases \"%1\" was not complete; the program lists the databases it "
                "could read from it. A copy of the file as it was is kept in \"%2\".")
                .arg(ServersFile(), copy),
            { "/data/b.db", "/data/c.db", "/data/new.db" } },
        { "noise", QByteArray("\x01\x00\x02 noise", 9), aside,
            QStringLiteral("The list of databases \"%1\" could not be read. It was moved to \"%2\", and the "
                           "program keeps the list it shows.")
                .arg(ServersFile(), aside),
            { "/data/a.db", "/data/new.db" } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Box.DataFolder()).removeRecursively();
        auto module = CreateProjectData<TSQLiteProjectData>(setup);
        module->AddServer(QStringLiteral("/data/a.db"));
        WriteFile(ServersFile(), c.Bytes);
        module->AddServer(QStringLiteral("/data/new.db"));
        EXPECT_EQ(ReadFile(c.KeptIn), c.Bytes);
        EXPECT_EQ(module->TakeChangeNotices(), QStringList { c.Notice });
        EXPECT_TRUE(module->TakeStartupNotices().isEmpty());
        EXPECT_EQ(Listed(module->Servers()), c.Listed);
        EXPECT_EQ(ListedIn(ServersFile()), c.Listed);
    }
}

// Windows that change the list at the same moment wait for each other's save: every database that any
// of them added is listed. A window that died holding the list's lock does not stop the others.
TEST_F(ProjectData_, WindowsAddingAtOnceLoseNoDatabase)
{
    const int each = 30;
    const auto start = [&](const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(QS_SERVER_LIST_WRITER), arguments);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    };
    auto module = Open();
    std::unique_ptr<QProcess> others[] = {
        start({ "add", Box.AppFolder, Box.ConfigFolder, "/data/second-", QString::number(each) }),
        start({ "add", Box.AppFolder, Box.ConfigFolder, "/data/third-", QString::number(each) }),
    };
    QStringList expected;
    for (int i = 0; i < each; ++i) {
        module->AddServer(QStringLiteral("/data/first-%1.db").arg(i));
        expected << QStringLiteral("/data/first-%1.db").arg(i);
    }
    for (auto& other : others) {
        ASSERT_TRUE(other->waitForFinished(60000));
        EXPECT_EQ(other->exitCode(), 0);
    }
    for (const char* prefix : { "/data/second-", "/data/third-" })
        for (int i = 0; i < each; ++i)
            expected << QString::fromLatin1(prefix) + QString::number(i) + QStringLiteral(".db");
    QStringList listed = ListedIn(ServersFile());
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);

    auto holder = start({ "hold", Box.ConfigFolder });
    ASSERT_TRUE(holder->waitForReadyRead(10000));
    holder->kill();
    holder->waitForFinished();
    ASSERT_TRUE(QFile::exists(ServersFile() + QStringLiteral(".lock")));
    QElapsedTimer timer;
    timer.start();
    module->AddServer(QStringLiteral("/data/after.db"));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(ListedIn(ServersFile()).contains(QStringLiteral("/data/after.db")));
    EXPECT_FALSE(QFile::exists(ServersFile() + QStringLiteral(".lock")));
}

// A list whose comment the program rewrote as "<!--... UTF-8-->" lost every entry after it at the next
// start. Removing a database saves the list; every start after that lists the rest, comment and all.
TEST_F(ProjectData_, ACommentInTheServerListHidesNoEntryAfterSaves)
{
    const QString file = Box.DataFolder() + QStringLiteral("servers.xml");
    WriteFile(file,
        "<?xml version=\"1.0\"?>\r\n<!-- database list, UTF-8 -->\r\n<servers>\r\n"
        "  <server class=\"SQLite\" server=\"/data/a.db\" />\r\n  <!-- work -->\r\n"
        "  <server class=\"SQLite\" server=\"/data/b.db\" />\r\n"
        "  <server class=\"SQLite\" server=\"/data/c.db\" />\r\n</servers>\r\n");
    int left = 3;
    for (const char* path : { "/data/a.db", "/data/b.db", "/data/c.db" }) {
        auto module = Open();
        EXPECT_TRUE(module->TakeStartupNotices().isEmpty());
        ASSERT_EQ(TServerProducer::BuildFrom(module->Servers())->Count(), left--);
        EXPECT_TRUE(module->RemoveServer(QString::fromLatin1(path))); // as the tree removes one
    }
    EXPECT_EQ(TServerProducer::BuildFrom(Open()->Servers())->Count(), 0);
    EXPECT_TRUE(ReadFile(file).contains("<!--database list, UTF-8-->\r\n"));
    EXPECT_TRUE(ReadFile(file).contains("<!--work-->\r\n"));
}

TEST_F(ProjectData_, DialogFileFilterListsEachExtension)
{
    class TFilterModule : public TSQLiteProjectData {
    public:
        using TSQLiteProjectData::TSQLiteProjectData;
        QString FileFilter() const override { return Filter; }
        QString Filter;
    };
    struct TCase {
        const char* Filter;
        const char* Expected;
    };
    const TCase cases[] = {
        { "sqb;db3;db;sqlite", "Database files (sqb;db3;db;sqlite)|*.sqb;*.db3;*.db;*.sqlite;" },
        { "sqb;;db", "Database files (sqb;;db)|*.sqb;*.db;" },
        { "", "Database files ()|" },
    };
    TFilterModule module(Box.Setup());
    for (const TCase& c : cases) {
        module.Filter = QString::fromLatin1(c.Filter);
        EXPECT_EQ(module.DialogFileFilter(), QString::fromLatin1(c.Expected));
    }
    auto real = Open();
    EXPECT_EQ(real->FileFilter(), QStringLiteral("sqb;db3;db;sqlite"));
    EXPECT_FALSE(real->ServerIsFolder());
}

TEST_F(ProjectData_, EmptySchemeNameFallsBackToTheProductCode)
{
    class TNoScheme : public TFileProjectData {
    public:
        using TFileProjectData::TFileProjectData;
        void InitXMLScheme() override { }
        QString FileFilter() const override { return {}; }
    };
    WriteFile(
        Box.AppFolder + QStringLiteral("/XML/Quillstone.xml"), "<tree><node class=\"server\" /></tree>");
    {
        auto module = CreateProjectData<TNoScheme>(Box.Setup());
        EXPECT_EQ(module->XMLScheme, QStringLiteral("Quillstone"));
        EXPECT_EQ(module->DefaultServerClass(), QStringLiteral("Quillstone"));
        EXPECT_NE(module->XML()->Find("tree"), nullptr);
        EXPECT_TRUE(Box.CreateErrors.isEmpty());
    }
    // With no product code either, creation stops at the assertion and keeps no documents.
    TProjectDataSetup setup = Box.Setup();
    setup.ProductCode.clear();
    QString text;
    setup.OnCreateError = [&text](const std::exception& e) {
        if (auto* failed = dynamic_cast<const EAssertionFailed*>(&e))
            text = failed->Text();
    };
    auto module = CreateProjectData<TNoScheme>(setup);
    EXPECT_EQ(text, QStringLiteral("Assertion failure"));
    EXPECT_EQ(module->XML(), nullptr);
    EXPECT_EQ(module->Servers(), nullptr);
    EXPECT_EQ(ProjectData, module.get());
    EXPECT_NE(ProjectBus, nullptr);
}

TEST_F(ProjectData_, MissingSchemeReadsAsAnEmptyDocument)
{
    QFile::remove(Box.AppFolder + QStringLiteral("/XML/SQLite.xml"));
    auto module = Open();
    ASSERT_NE(module->XML(), nullptr);
    EXPECT_EQ(module->XML()->Count(), 0);
    EXPECT_EQ(Scheme::ServerNode(module->XML()), nullptr);
}

TEST_F(ProjectData_, ImageIndexOfIsCaseSensitive)
{
    auto module = Open();
    struct TCase {
        const char* Name;
        int Index;
    };
    const TCase tree[] = { { "database", 0 }, { "table", 2 }, { "Table", -1 }, { "folder", 11 },
        { "index_column", 13 }, { "", -1 } };
    for (const TCase& c : tree)
        EXPECT_EQ(ImageIndexOf(module->ilTree(), QString::fromLatin1(c.Name)), c.Index) << c.Name;
    EXPECT_EQ(ImageIndexOf(module->ilSQLEdit(), QStringLiteral("structure")), 3);
    EXPECT_EQ(ImageIndexOf(nullptr, QStringLiteral("table")), -1);
}

// A wizard page with one edit bound to the destination.
class TDestinationPage : public TCommonWizardFrame {
public:
    void InitFrame() override
    {
        edDestination = new TSpTBXEdit(this);
        edDestination->setObjectName(QStringLiteral("edDestination"));
        edDestination->setGeometry(12, 80, 200, 21);
        FControls
            = std::make_unique<QStringList>(QStringList { QStringLiteral("Destination=edDestination") });
    }
    TSpTBXEdit* edDestination = nullptr;
};

std::unique_ptr<TxmlNode> ParseXML(const char* Text)
{
    auto root = std::make_unique<TxmlNode>();
    root->SetName("Root");
    TxmlParser parser(root.get());
    parser.LoadFromBuffer(Text, qsizetype(strlen(Text)));
    return root;
}

void SendKey(QWidget* Target, int Key, const QString& Text = QString())
{
    QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier, Text);
    QApplication::sendEvent(Target, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier, Text);
    QApplication::sendEvent(Target, &release);
}

void Click(QWidget* Target)
{
    const QPointF at = QRectF(Target->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, Target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(Target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, Target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(Target, &release);
}

TEST_F(ProjectData_, RunWizardShowsTheDescriptionAndStoresOnStartOnly)
{
    auto module = Open();
    InitPropertyManager();
    InitWizardManager();
    RegisterWizardFrame<TDestinationPage>(QStringLiteral("TDestinationPage"));
    const auto doc = ParseXML(R"x(<wizard caption="Export to [converter]">
  <page class="TDestinationPage" caption="Destination"/>
  <page class="TDestinationPage" caption="Originals" if="DeleteOriginals=True"/>
</wizard>)x");
    QMainWindow main; // a wizard is shown over the program's main window

    const struct {
        bool Start;
        const char* Title;
        QStringList Rows;
        const char* Destination;
    } cases[] = {
        { true, "Export to csv", { "Destination" }, "/tmp/old.csvX" },
        { false, "Export to csv", { "Destination" }, "/tmp/old.csv" },
    };
    for (const auto& c : cases) {
        TCustomProperties props;
        props.DefaultExt = QStringLiteral("csv");
        props.SetDestination(QStringLiteral("/tmp/old.csv"));
        QString title;
        QStringList rows;
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* wizard = qobject_cast<TCustomWizard*>(QApplication::activeModalWidget());
            ASSERT_NE(wizard, nullptr);
            // Whatever fails below, the dialog must not stay open.
            auto closer = qScopeGuard([wizard] {
                if (wizard->isVisible())
                    wizard->reject();
            });
            title = wizard->windowTitle();
            for (int i = 0; i < wizard->PageBox()->Pages().Count(); ++i)
                rows << wizard->PageBox()->Pages().Strings(i);
            auto* edit = qobject_cast<TSpTBXEdit*>(wizard->focusWidget());
            ASSERT_NE(edit, nullptr);
            shown = edit->text();
            if (c.Start) {
                QDir().mkpath(QS_SCREENSHOT_DIR);
                wizard->grab().save(QStringLiteral(QS_SCREENSHOT_DIR "/RunWizard.png"));
            }
            SendKey(edit, Qt::Key_End);
            SendKey(edit, Qt::Key_X, QStringLiteral("X"));
            Click(c.Start ? wizard->bnFinish : wizard->bnCancel);
        });
        EXPECT_EQ(module->RunWizard(doc.get(), &props), c.Start);
        EXPECT_EQ(title, c.Title);
        EXPECT_EQ(rows, c.Rows);
        EXPECT_EQ(shown, QStringLiteral("/tmp/old.csv"));
        EXPECT_EQ(props.Destination(), c.Destination);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // the wizard is gone
    }

    // A description without a wizard shows nothing.
    TCustomProperties props;
    EXPECT_FALSE(
        module->RunWizard(ParseXML("<export><page class=\"TDestinationPage\"/></export>").get(), &props));
    EXPECT_FALSE(module->RunWizard(nullptr, &props));
    TCustomProperties::ClearLastDestination();
    DoneWizardManager();
    DonePropertyManager();
}

} // namespace
