/*
 * Loads and saves SQLite connection properties through a "server" element of a server list. Paths
 * with non-ASCII and markup characters must survive a saved file, and Load must clear what the
 * element lacks. The tests also check that winauth reads as a boolean, that Save writes its
 * attributes in a fixed order, and that passwords are kept scrambled unless storing them is turned
 * off. TServerList builds the tree each test starts from; AddServer stores a path converted by
 * CodePage::ToUnicode from its UTF-8 bytes, and Load must give the original path back.
 */
#include "CodePage.h"
#include "PasswordScrambler.h"
#include "SQLiteConnectProp.h"
#include "xXML.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A server list document as the program keeps it: a root, "servers", and one "server" per database.
struct TServerList {
    // Root owns the whole tree. Servers points into it and stays valid only while Root lives.
    std::unique_ptr<TxmlNode> Root = std::make_unique<TxmlNode>();
    TxmlNode* Servers;
    TServerList()
    {
        Root->SetName("Root");
        Servers = Root->Add("servers");
    }
    TxmlNode* AddServer(const QString& path)
    {
        TxmlNode* server = Servers->Add("server");
        server->SetValues("class", QStringLiteral("SQLite"));
        server->SetValues("server", CodePage::ToUnicode(path.toUtf8()));
        return server;
    }
};

QByteArrayList AttrNames(TxmlNode* node)
{
    QByteArrayList names;
    // Names are collected in the attribute list's own order, which the test on Save's order relies
    // on.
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

    std::unique_ptr<TxmlNode> root = LoadXMLFile(file);
    TxmlNode* servers = root->FindNode("servers");
    ASSERT_NE(servers, nullptr);
    ASSERT_EQ(servers->Count(), int(std::size(paths)));
    for (int i = 0; i < servers->Count(); ++i) {
        // Load must give back the exact path, and for SQLite GetDatabase must equal the server
        // path. Assign must carry the path to another object.
        TSQLiteDBConnectProperties props, copy;
        props.Load(servers->Nodes(i));
        EXPECT_EQ(props.Server(), paths[i]);
        EXPECT_EQ(props.GetDatabase(), paths[i]);
        copy.Assign(props);
        EXPECT_EQ(copy.Server(), paths[i]);
    }
}

TEST(ServerList, AnElementWithOnlyClassAndServer)
{
    TServerList list;
    TxmlNode* server = list.AddServer(QStringLiteral("/a.db"));
    TSQLiteDBConnectProperties props;
    props.SetPassword(QStringLiteral("old"));
    props.SetWinAuthentication(true);
    // The password and winauth set beforehand must not survive Load: attributes the element lacks
    // come back empty or false, and the result is not Valid.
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
    // "1" and "true" in any letter case read as true. "0", "False", the empty text and "yes" read
    // as false.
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
    for (const bool value : { true, false }) {
        TServerList list;
        TSQLiteDBConnectProperties props, back;
        props.SetWinAuthentication(value);
        TxmlNode* server = list.Servers->Add("server");
        props.Save(server);
        // Save writes winauth as "1" or "0", and Load reads either back unchanged.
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
    props.SetServer(QStringLiteral("/new.db"));
    props.SetPassword(QStringLiteral("pw"));
    props.Save(server);
    // Save rewrites class and server and appends the rest in this order. The login, never set, is
    // written as "Admin", and the password is not stored as typed.
    EXPECT_EQ(AttrNames(server), QByteArrayList({ "class", "server", "login", "winauth", "password" }));
    EXPECT_EQ(server->GetValues("server"), QStringLiteral("/new.db"));
    EXPECT_EQ(server->GetValues("login"), QStringLiteral("Admin"));
    EXPECT_NE(server->GetValues("password"), QStringLiteral("pw"));
}

TEST(ServerList, StoredPasswords)
{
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
        // The stored text, turned back into bytes, must equal ScramblePassword over the password's
        // bytes with the program's key constants. Load must undo it, the empty password included.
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
        server->SetValues("password", password);
        plain.Load(server);
        EXPECT_EQ(plain.Password(), password);
    }
}
