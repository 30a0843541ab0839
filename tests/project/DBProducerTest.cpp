// Data items and producers: the server level from the server list, connecting on the first level below
// a server, column images and captions, and the failures the tree has to answer.
#include "project/DBProducer.h"
#include "Common/xml/xXML.h"
#include "CoreFixture.h"
#include "db/DBConnectProp.h"
#include "platform/QsException.h"
#include "project/SQLiteData.h"

using namespace CoreFixture;

namespace {

// Writes the bytes to one fixed file in the sandbox and parses that file, so each call overwrites
// the file of the previous call; the caller owns the returned tree.
std::unique_ptr<TxmlNode> Document(TSandbox& box, const QByteArray& xml)
{
    const QString file = box.Path(QStringLiteral("servers-fixture.xml"));
    WriteFile(file, xml);
    return LoadXMLFile(file);
}

// A server that lists several databases; each database answers with one table named after it.
class TMultiConnect : public TDBServerConnectProperties {
public:
    // Ignores the argument, marks the connection open and counts the opens; the database item test
    // expects exactly one open for its copy.
    void Connect(const QString&) override
    {
        FOpen = true;
        ++Opens;
    }
    void Disconnect() override { FOpen = false; }
    std::unique_ptr<TDataSet> OpenSQL(const QString&) override { return nullptr; }
    void ExecSQL(const QString&) override { }
    bool GetConnected() const override { return FOpen; }
    std::unique_ptr<TDataSet> OpenTable(const QString&, int, int) override { return nullptr; }
    // The one table is named after the database the connection points at, so a table level shows
    // which database a connection was switched to: "main" gives "t_main".
    void GetTableNames(QStringList& Items) override { Items << QStringLiteral("t_") + GetDatabase(); }
    void GetViewNames(QStringList&) override { }
    std::unique_ptr<TDBIndexList> GetIndexes(const QString&) override
    {
        return std::make_unique<TDBIndexList>();
    }
    std::unique_ptr<TDBColumnList> GetColumns(const QString&) override
    {
        return std::make_unique<TDBColumnList>();
    }
    std::unique_ptr<TDBTriggerList> GetTriggers(const QString&) override { return nullptr; }
    std::unique_ptr<TDBForeignKeyList> GetForeignKeys(const QString&) override { return nullptr; }
    QString GetMetaSQL(TDBMetadata, const QString&) override { return {}; }
    QStringList GetServerList() override { return {}; }
    // Always two names, so a database level built over this server has exactly two items, "main"
    // first.
    void GetDatabaseNames(QStringList& Items) override
    {
        Items << QStringLiteral("main") << QStringLiteral("archive");
    }
    // The only state behind GetConnected; Connect sets it and Disconnect clears it.
    bool FOpen = false;
    int Opens = 0;
};

// A server item whose connection and any connection made from its class are TMultiConnect objects;
// the database item test casts the database item's connection with static_pointer_cast, so it
// relies on that class.
class TMultiServerItem : public TServerDataItem {
public:
    TMultiServerItem()
        : TServerDataItem(nullptr, std::make_shared<TMultiConnect>())
    {
    }
    std::shared_ptr<TDBConnectProperties> ConnectPropertiesClass() const override
    {
        return std::make_shared<TMultiConnect>();
    }
};

class DataItems : public ::testing::Test {
protected:
    // Registers everything once per suite, before the first test builds a producer.
    static void SetUpTestSuite() { RegisterAll(); }
    // Each test gets fresh project data over its own sandbox, and a log that listens only for
    // "server.connect", so Log.Subjects counts connection announcements.
    void SetUp() override
    {
        Module = CreateProjectData<TSQLiteProjectData>(Box.Setup());
        Log.Listen(ProjectBus, { QStringLiteral("server.connect") });
    }
    // Adds the path to the module's server list, rebuilds the whole server level and returns the
    // item whose caption equals the path, or nullptr when none matches; tests assert on that
    // nullptr before use.
    TServerDataItemPtr Server(const QString& path)
    {
        Module->AddServer(path);
        auto level = TServerProducer(nullptr).Build();
        for (const IDataItemPtr& item : *level)
            if (item->Caption() == path)
                return std::dynamic_pointer_cast<TServerDataItem>(item);
        return nullptr;
    }
    TSandbox Box;
    TBusLog Log;
    std::unique_ptr<TSQLiteProjectData> Module;
};

// Key columns get "field_key" whatever their type, including an empty one. Otherwise, per the
// cases: "bigint" maps to binary although "integer" maps to numeric, and an empty type maps to
// binary.
TEST_F(DataItems, ColumnImageFollowsTheDeclaredType)
{
    struct TCase {
        const char* Type;
        bool Key;
        const char* Image;
    };
    // Declared types fold case: the engine reports what the table's author wrote.
    const TCase cases[] = {
        { "integer", false, "field_numeric" },
        { "INTEGER", false, "field_numeric" },
        { "numeric(10,2)", false, "field_numeric" },
        { "bigint", false, "field_binary" },
        { "varchar(20)", false, "field_text" },
        { "NCHAR", false, "field_text" },
        { "datetime", false, "field_date" },
        { "timestamp", false, "field_date" },
        { "", false, "field_binary" },
        { "blob", false, "field_binary" },
        { "text", true, "field_key" },
        { "", true, "field_key" },
    };
    // The message names the type and key flag, so a failing row can be told apart from the others.
    for (const TCase& c : cases)
        EXPECT_EQ(
            TColumnDataItem::ColumnImage(QString::fromLatin1(c.Type), c.Key), QString::fromLatin1(c.Image))
            << c.Type << " key " << c.Key;
}

// The caption is "field: type", and the comment follows after one blank only when there is a
// comment; becoming a key also switches the image to "field_key".
TEST_F(DataItems, ColumnCaptionHasNoTrailingBlankWithoutComment)
{
    TDBColumn column;
    column.Field = QStringLiteral("name");
    column.Datatype = QStringLiteral("text");
    auto item = std::make_shared<TColumnDataItem>(nullptr);
    item->SetColumn(column);
    EXPECT_EQ(item->Caption(), QStringLiteral("name: text"));
    column.IsKey = true;
    column.Comment = QStringLiteral("primary key");
    item->SetColumn(column);
    EXPECT_EQ(item->Caption(), QStringLiteral("name: text primary key"));
    EXPECT_EQ(item->ImageName(), QStringLiteral("field_key"));
}

// Empty text, another root element, an empty list and a child element that is not a server each
// give no items. Class names match whatever their case, so "SQLite" and "sqlite" are both listed.
TEST_F(DataItems, ServerLevelFollowsTheServerList)
{
    struct TCase {
        const char* Xml;
        int Count;
    };
    const TCase cases[] = {
        { "", 0 },
        { "<other />", 0 },
        { "<servers />", 0 },
        { "<servers><note /></servers>", 0 },
        { "<servers><server class=\"SQLite\" server=\"/a.db\" /><server class=\"sqlite\" server=\"/b.db\" "
          "/></servers>",
            2 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Xml);
        auto doc = Document(Box, c.Xml);
        auto level = TServerProducer::BuildFrom(doc.get());
        ASSERT_EQ(level->Count(), c.Count);
        // Each listed item is a top-level SQLite server, is its own server, takes its caption from
        // the node's "server" attribute, and starts unconnected.
        for (const IDataItemPtr& item : *level) {
            auto server = std::dynamic_pointer_cast<TSQLiteServerDataItem>(item);
            ASSERT_NE(server, nullptr);
            EXPECT_EQ(item->GetParent(), nullptr);
            EXPECT_EQ(server->GetNode()->GetValues("server"), item->Caption());
            EXPECT_EQ(server->Server().get(), static_cast<IServerDataItem*>(server.get()));
            EXPECT_FALSE(server->GetConnect()->Connected());
        }
    }
    // Building the level from the list announces no connection.
    EXPECT_TRUE(Log.Subjects.isEmpty());
}

TEST_F(DataItems, EntriesOfNoKnownClassAreLeftOutAndLeftAlone)
{
    // A stale class, an empty or missing one, a producer's name: each is left out, the rest is listed.
    const QByteArray xml = "<servers>"
                           "<server class=\"Oracle\" server=\"/o.db\" />"
                           "<server class=\"SQLite\" server=\"/a.db\" />"
                           "<server class=\"\" server=\"/e.db\" />"
                           "<server server=\"/m.db\" />"
                           "<server class=\"table\" server=\"/t.db\" />"
                           "<server class=\"sqlite\" server=\"/b.db\" />"
                           "</servers>";
    auto doc = Document(Box, xml);
    std::vector<TxmlNode*> skipped;
    // Nodes that are left out are collected here in document order, which the expected list below
    // relies on.
    auto level = TServerProducer::BuildFrom(doc.get(), &skipped);
    QStringList listed;
    for (const IDataItemPtr& item : *level)
        listed << item->Caption();
    EXPECT_EQ(listed, (QStringList { "/a.db", "/b.db" }));
    QStringList left;
    for (TxmlNode* node : skipped)
        left << node->GetValues("server");
    EXPECT_EQ(left, (QStringList { "/o.db", "/e.db", "/m.db", "/t.db" }));
    // A second parse of the same bytes serializes the same, so building the level neither removed
    // nor changed the entries it left out.
    EXPECT_EQ(doc->SaveToBytes(), Document(Box, xml)->SaveToBytes()) << "the document is as it was read";
    EXPECT_TRUE(Log.Subjects.isEmpty());
}

TEST_F(DataItems, EveryConnectionAttemptIsAnnounced)
{
    // A file that is not a database opens closed without an error, like an encrypted one.
    const QString path = Box.Path(QStringLiteral("noise.db"));
    // The bytes follow a fixed formula, so the file is the same on every run: i = 0 gives 13, i =
    // 1 gives 7932 % 251 = 151, and every value stays within 0..250.
    QByteArray noise(8192, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    WriteFile(path, noise);
    TServerDataItemPtr server = Server(path);
    ASSERT_NE(server, nullptr);

    // Building the producer attempts the connection and announces it even though the file is not a
    // database; the connection stays closed and only Build reports EDBEncrypted.
    TTableProducer tables(server);
    EXPECT_EQ(Log.Subjects, QStringList { QStringLiteral("server.connect") });
    EXPECT_FALSE(server->GetConnect()->Connected());
    EXPECT_THROW(tables.Build(), EDBEncrypted);
    // A new producer over a server that is still closed tries again, which makes the second
    // announcement.
    TViewProducer views(server); // still closed: tries, and announces, again
    EXPECT_EQ(Log.Subjects.size(), 2);

    // A file that cannot be opened: the error leaves the producer and nothing is announced.
    TServerDataItemPtr missing = Server(Box.Path(QStringLiteral("missing.db")));
    ASSERT_NE(missing, nullptr);
    // A file that does not exist throws out of the producer's constructor, is not announced, and
    // is not created as a side effect.
    EXPECT_THROW(TTableProducer { missing }, std::exception);
    EXPECT_EQ(Log.Subjects.size(), 2);
    EXPECT_FALSE(QFile::exists(Box.Path(QStringLiteral("missing.db"))));
}

TEST_F(DataItems, EncryptedFileOpensOnceThePasswordFits)
{
    const QString path = Box.Path(QStringLiteral("golden.db"));
    // The encrypted fixture is copied into the sandbox, so opening it cannot alter the test data.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QS_TEST_DATA "/codec/golden.db"), path));
    TServerDataItemPtr server = Server(path);
    std::shared_ptr<TDBConnectProperties> connect = server->GetConnect();
    const QStringList passwords = { QString(), QStringLiteral("wrong") };
    // The empty and the wrong password go through the same path. Each attempt is announced, leaves
    // the connection closed, and makes Build throw, giving two announcements before the right
    // password.
    for (const QString& password : passwords) {
        connect->SetPassword(password);
        TTableProducer tables(server);
        EXPECT_FALSE(connect->Connected());
        EXPECT_THROW(tables.Build(), EDBEncrypted);
    }
    EXPECT_EQ(Log.Subjects.size(), 2);
    // With the fitting password, the third attempt connects, and the level builds without error.
    connect->SetPassword(QStringLiteral("secret"));
    TTableProducer tables(server);
    EXPECT_EQ(Log.Subjects.size(), 3);
    EXPECT_TRUE(connect->Connected());
    EXPECT_NO_THROW(tables.Build());
}

TEST_F(DataItems, OpenServerIsNotConnectedAgain)
{
    const QString path = Box.Path(QStringLiteral("shop.db"));
    MakeDatabase(path, QStringLiteral("explorer.sql"));
    TServerDataItemPtr server = Server(path);
    // The second producer finds the server open and does not connect again, so both share one
    // announcement. The fixture has two tables and one view.
    TTableProducer first(server);
    TViewProducer second(server);
    EXPECT_EQ(Log.Subjects.size(), 1);
    EXPECT_EQ(first.Build()->Count(), 2);
    EXPECT_EQ(second.Build()->Count(), 1);
    // Once the connection is closed, the next producer connects again and announces it.
    server->GetConnect()->Disconnect();
    TTableProducer third(server); // expanding again after a disconnect connects again
    EXPECT_EQ(Log.Subjects.size(), 2);
}

TEST_F(DataItems, DatabaseItemIsItsOwnServerWithItsOwnConnection)
{
    auto server = std::make_shared<TMultiServerItem>();
    server->GetConnect()->SetServer(QStringLiteral("host"));
    // The database items get this same node pointer, which is checked below.
    TxmlNode node;
    server->SetNode(&node);
    std::weak_ptr<IDataItem> first;
    std::weak_ptr<TDBConnectProperties> firstConnect;
    {
        // The block keeps every strong reference to the level local, so the weak pointers taken
        // inside it can show afterwards that nothing else keeps the items alive.
        auto databases = TDatabaseProducer(server).Build();
        EXPECT_EQ(Log.Subjects, QStringList { QStringLiteral("server.connect") });
        ASSERT_EQ(databases->Count(), 2);
        auto main = std::dynamic_pointer_cast<TDatabaseDataItem>(databases->Items(0));
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->Caption(), QStringLiteral("main"));
        EXPECT_EQ(main->ImageName(), QStringLiteral("database"));
        EXPECT_EQ(main->GetDatabase(), QStringLiteral("main"));
        EXPECT_EQ(main->Server().get(), static_cast<IServerDataItem*>(main.get()));
        EXPECT_EQ(main->GetNode(), &node);

        // Its connection is a copy of the server's, opened on the first request, on its own database.
        auto connect = std::static_pointer_cast<TMultiConnect>(main->GetConnect());
        // A separate object, though the server name is copied from the server's connection.
        EXPECT_NE(connect, server->GetConnect());
        EXPECT_EQ(connect->Server(), QStringLiteral("host"));
        EXPECT_TRUE(connect->Connected());
        EXPECT_EQ(connect->GetDatabase(), QStringLiteral("main"));
        auto tables = TTableProducer(main).Build();
        ASSERT_EQ(tables->Count(), 1);
        EXPECT_EQ(tables->Items(0)->Caption(), QStringLiteral("t_main"));
        EXPECT_EQ(Supports<IDBDataItem>(tables->Items(0))->Server(), main->Server());
        EXPECT_EQ(connect->Opens, 1);
        // The table producer found the database item's connection open, so the log still holds
        // only the server's announcement and Opens stays 1.
        EXPECT_EQ(Log.Subjects.size(), 1) << "the database item was open already";
        first = main;
        firstConnect = connect;
    }
    // Nothing refers to a database item from below or from itself once its level is gone.
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(firstConnect.expired());
}

TEST_F(DataItems, LevelsBelowTheWrongParentFail)
{
    const QString path = Box.Path(QStringLiteral("shop.db"));
    MakeDatabase(path, QStringLiteral("explorer.sql"));
    TServerDataItemPtr server = Server(path);
    // SQLite connections list no databases.
    EXPECT_THROW(TDatabaseProducer(server).Build(), Exception);
    auto table = std::make_shared<TTableDataItem>(server);
    table->SetText(QStringLiteral("orders"));
    // An index-column level and a database item both refuse a table as their parent.
    EXPECT_THROW(TIndexColumnProducer(table).Build(), Exception);
    EXPECT_THROW(TDatabaseDataItem { table }, Exception);
    // A table without indexes gives an empty level.
    auto customers = std::make_shared<TTableDataItem>(server);
    customers->SetText(QStringLiteral("customers"));
    // A table with no indexes builds an empty level, not an error.
    EXPECT_EQ(TIndexProducer(customers).Build()->Count(), 0);
}

} // namespace
