/*
 * Checks that a server list entry's path, winauth flag and password come back unchanged after
 * being written to an XML node or file and read again by TSQLiteDBConnectProperties. TServerList
 * builds an in-memory document shaped like the program's list. Some tests save it to a temporary
 * file and reload it with LoadXMLFile; others load properties straight from a node. The password
 * tests compare the stored attribute with ScramblePassword under the program's constants. One test
 * goes through the project module in a sandbox, opening it twice so that the second read can only
 * come from the file the first one wrote.
 */
#include "Common/xml/xXML.h"
#include "CoreFixture.h"
#include "db/PasswordScrambler.h"
#include "db/SQLiteConnectProp.h"
#include "platform/CodePage.h"
#include "project/DBProducer.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

// A server list document as the program keeps it: a root, "servers", and one "server" per database.
struct TServerList {
    // Root owns the whole tree and Servers points into it, so Servers is valid only while Root
    // lives.
    std::unique_ptr<TxmlNode> Root = std::make_unique<TxmlNode>();
    TxmlNode* Servers;
    TServerList()
    {
        Root->SetName("Root");
        // Servers is set here, before any AddServer call, because AddServer adds under it.
        Servers = Root->Add("servers");
    }
    TxmlNode* AddServer(const QString& path)
    {
        TxmlNode* server = Servers->Add("server");
        server->SetValues("class", QStringLiteral("SQLite"));
        // The path is stored as CodePage::ToUnicode of its UTF-8 bytes; the first test checks that
        // the saved file then holds those bytes.
        server->SetValues("server", CodePage::ToUnicode(path.toUtf8()));
        return server;
    }
};

// Gives the attribute names in the order the node holds them, so a test can check the order Save
// writes them in.
QByteArrayList AttrNames(TxmlNode* node)
{
    QByteArrayList names;
    for (const TAttrRec& a : *node->Attr())
        names << a.Name;
    return names;
}

} // namespace

TEST(ServerList, PathsSurviveTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("servers.xml"));
    const QString paths[] = {
        QStringLiteral("/home/ann/Сирень/база.db"),
        QStringLiteral("/data/紫丁香/数据.sqlite"),
        QStringLiteral("/tmp/a & b <c>.db"),
    };
    {
        TServerList list;
        for (const QString& p : paths)
            list.AddServer(p);
        list.Root->SaveToFile(file);
    }
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_TRUE(bytes.contains(paths[0].toUtf8())); // the path's UTF-8 bytes, one file byte per byte

    // Reading the saved file back and loading each node checks the whole round trip, including the
    // &, < and > in the third path.
    std::unique_ptr<TxmlNode> root = LoadXMLFile(file);
    TxmlNode* servers = root->FindNode("servers");
    ASSERT_NE(servers, nullptr);
    ASSERT_EQ(servers->Count(), int(std::size(paths)));
    for (int i = 0; i < servers->Count(); ++i) {
        TSQLiteDBConnectProperties props, copy;
        props.Load(servers->Nodes(i));
        EXPECT_EQ(props.Server(), paths[i]);
        // For these SQLite properties, GetDatabase gives the same path as Server.
        EXPECT_EQ(props.GetDatabase(), paths[i]);
        // Assign is checked as well: the copy must carry the path too.
        copy.Assign(props);
        EXPECT_EQ(copy.Server(), paths[i]);
    }
}

TEST(ServerList, AnElementWithOnlyClassAndServer)
{
    TServerList list;
    TxmlNode* server = list.AddServer(QStringLiteral("/a.db"));
    TSQLiteDBConnectProperties props;
    // The password and winauth are set before Load so that Load is seen to clear them when the
    // element has neither, not merely leave them.
    props.SetPassword(QStringLiteral("old"));
    props.SetWinAuthentication(true);
    props.Load(server);
    EXPECT_EQ(props.Server(), QStringLiteral("/a.db"));
    EXPECT_TRUE(props.Login().isEmpty()); // "Admin" is gone: the element has no login
    EXPECT_TRUE(props.Password().isEmpty());
    EXPECT_FALSE(props.WinAuthentication());
    EXPECT_FALSE(props.Valid());
}

TEST(ServerList, WinAuthReadsAsABoolean)
{
    struct Case {
        const char* text;
        bool value;
    };
    // Per this table, only "1" and "true" in any case read as true; "0", "False", "" and "yes" all
    // read as false.
    for (const Case c :
        { Case { "1", true }, Case { "0", false }, Case { "True", true }, Case { "TRUE", true },
            Case { "true", true }, Case { "False", false }, Case { "", false }, Case { "yes", false } }) {
        TServerList list;
        TxmlNode* server = list.AddServer(QStringLiteral("/a.db"));
        server->SetValues("winauth", QString::fromUtf8(c.text));
        TSQLiteDBConnectProperties props;
        props.Load(server);
        EXPECT_EQ(props.WinAuthentication(), c.value) << c.text;
    }
    // Save writes winauth as "1" or "0", and Load reads that form back.
    for (const bool value : { true, false }) {
        TServerList list;
        TSQLiteDBConnectProperties props, back;
        props.SetWinAuthentication(value);
        TxmlNode* server = list.Servers->Add("server");
        props.Save(server);
        EXPECT_EQ(server->GetValues("winauth"), value ? QStringLiteral("1") : QStringLiteral("0"));
        back.Load(server);
        EXPECT_EQ(back.WinAuthentication(), value);
    }
}

TEST(ServerList, SaveSetsItsAttributesInOrder)
{
    TServerList list;
    TxmlNode* server = list.AddServer(QStringLiteral("/old.db"));
    TSQLiteDBConnectProperties props;
    // The node was added with "/old.db". Save overwrites server with the properties' own value and
    // writes the attributes in a fixed order. It writes login as "Admin" even though no login was
    // set.
    props.SetServer(QStringLiteral("/new.db"));
    props.SetPassword(QStringLiteral("pw"));
    props.Save(server);
    EXPECT_EQ(AttrNames(server), QByteArrayList({ "class", "server", "login", "winauth", "password" }));
    EXPECT_EQ(server->GetValues("server"), QStringLiteral("/new.db"));
    EXPECT_EQ(server->GetValues("login"), QStringLiteral("Admin"));
    // By default the password is stored scrambled, so the attribute never holds the plain text.
    EXPECT_NE(server->GetValues("password"), QStringLiteral("pw"));
}

TEST(ServerList, StoredPasswords)
{
    // The empty password is included and must come back empty.
    const QString passwords[] = {
        QStringLiteral("secret"),
        QStringLiteral("pässwörd"),
        QStringLiteral("пароль 密码"),
        QStringLiteral(" blanks "),
        QStringLiteral("a\x01\x7f"),
        QString(),
    };
    for (const QString& password : passwords) {
        SCOPED_TRACE(password.toStdString());
        // Scrambled: the element holds one character per scrambled byte of the password.
        TServerList list;
        TSQLiteDBConnectProperties props, back;
        props.SetPassword(password);
        TxmlNode* server = list.Servers->Add("server");
        props.Save(server);
        // FromUnicode turns the attribute back into bytes, so it can be compared directly with
        // ScramblePassword's result.
        const QByteArray stored = CodePage::FromUnicode(server->GetValues("password"));
        EXPECT_EQ(stored,
            ScramblePassword(
                CodePage::FromUnicode(password), PasswordStartKey, PasswordMultiplier, PasswordAddend));
        back.Load(server);
        EXPECT_EQ(back.Password(), password);

        // Plain: Save empties the attribute and Load takes it as it is.
        TSQLiteDBConnectProperties plain;
        plain.SetStorePassword(false);
        plain.SetPassword(password);
        plain.Save(server);
        EXPECT_TRUE(server->GetValues("password").isEmpty());
        // Writing the plain text by hand shows that Load does not unscramble when storing is off.
        server->SetValues("password", password);
        plain.Load(server);
        EXPECT_EQ(plain.Password(), password);
    }
}

// Paths that the file's reader would once have changed (blanks and controls at the ends, line breaks,
// tabs) are listed again after a restart exactly as added: the same database, never a second entry.
TEST(ServerList, AwkwardPathsSurviveARestart)
{
    // Registration must come before a project module is created in the sandbox.
    CoreFixture::RegisterAll();
    CoreFixture::TSandbox box;
    const QString paths[] = {
        QStringLiteral("/data/ends in a blank.db "),
        QStringLiteral("/data/ends in two blanks.db  "),
        QStringLiteral("/data/line\nbreak.db"),
        QStringLiteral("/data/carriage\r\nreturn.db"),
        QStringLiteral("/data/tab\tinside.db\t"),
        QStringLiteral("/data/two  blanks  inside.db"),
        QStringLiteral("/data/a & b \"quoted\" <tag>.db"),
        QStringLiteral("/data/&#32;&amp; as typed.db"),
        QString::fromUtf8("/data/\x01control\x1f.db"),
        QString::fromUtf8("/data/\xC3\xA9t\xC3\xA9 \xE6\x95\xB0\xE6\x8D\xAE.db "),
        CodePage::DecodeName("/data/not utf-8 \xff\xe9.db"), // as a disk from another system holds it
        QStringLiteral("/data/plain.db"),
    };
    {
        // This module adds every path and is destroyed at the end of the block. The module opened
        // below on the same sandbox can then know the paths only from the saved list.
        auto module = CreateProjectData<TSQLiteProjectData>(box.Setup());
        for (const QString& p : paths)
            module->AddServer(p);
        ASSERT_EQ(module->Servers()->Find("servers")->Count(), int(std::size(paths)));
    }
    auto module = CreateProjectData<TSQLiteProjectData>(box.Setup());
    TxmlNode* servers = module->Servers()->Find("servers");
    ASSERT_NE(servers, nullptr);
    ASSERT_EQ(servers->Count(), int(std::size(paths)));
    for (int i = 0; i < servers->Count(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        TSQLiteDBConnectProperties props;
        props.Load(servers->Nodes(i));
        EXPECT_EQ(props.Server(), paths[i]);
    }
    // The count stays the same, so each path is matched exactly, not with its blanks trimmed or
    // its line breaks changed.
    for (const QString& p : paths)
        module->AddServer(p); // all listed already
    EXPECT_EQ(servers->Count(), int(std::size(paths)));
    // The level built from the list must show each path unchanged, in the order it was added.
    auto level = TServerProducer(nullptr).Build();
    ASSERT_EQ(level->Count(), int(std::size(paths)));
    for (int i = 0; i < level->Count(); ++i)
        EXPECT_EQ(level->Items(i)->Caption(), paths[i]);
}

// Scrambled passwords hold any byte, control characters and blanks at the ends included; they come
// back from the file exactly.
TEST(ServerList, RandomPasswordsSurviveTheFile)
{
    const char16_t palette[] = { u'a', u'Z', u'7', u' ', u'!', u'&', u'<', u'>', u'"', u'\'', u';', u'#',
        u'~', 0xE9, 0xFC, 0x436, 0x5BC6, 0x20AC };
    // The fixed seed gives the same 3000 passwords on every run, so a failing index can be
    // repeated.
    std::mt19937 rng(2024);
    QStringList passwords;
    for (int i = 0; i < 3000; ++i) {
        QString p;
        // Lengths run from 0 to 23, so empty passwords occur too.
        for (int k = int(rng() % 24); k > 0; --k)
            p += QChar(palette[rng() % std::size(palette)]);
        passwords << p;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("servers.xml"));
    {
        TServerList list;
        for (const QString& p : passwords) {
            TSQLiteDBConnectProperties props;
            props.SetServer(QStringLiteral("/data/a.db"));
            props.SetPassword(p);
            props.Save(list.Servers->Add("server"));
        }
        list.Root->SaveToFile(file);
    }
    std::unique_ptr<TxmlNode> root = LoadXMLFile(file);
    TxmlNode* servers = root->FindNode("servers");
    ASSERT_NE(servers, nullptr);
    ASSERT_EQ(servers->Count(), int(passwords.size()));
    int controlFirst = 0;
    for (int i = 0; i < servers->Count(); ++i) {
        TSQLiteDBConnectProperties props;
        props.Load(servers->Nodes(i));
        // ASSERT stops at the first mismatch and names its index, instead of flooding the output
        // with thousands of failures.
        ASSERT_EQ(props.Password(), passwords[i]) << "password " << i;
        const QByteArray scrambled = ScramblePassword(
            CodePage::FromUnicode(passwords[i]), PasswordStartKey, PasswordMultiplier, PasswordAddend);
        // Counts passwords whose scrambled form starts with a byte of 32 or less, a blank or
        // control character.
        controlFirst += !scrambled.isEmpty() && uchar(scrambled.front()) <= 32;
    }
    EXPECT_GT(controlFirst, 100); // the case that used to read back wrong is well covered
}
