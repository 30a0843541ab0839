// The whole explorer model, built headless the way the tree builds it: the shipped scheme over a fixture
// database, level by level, with captions, images, fonts and bus messages.
#include "project/DataView.h"
#include "Common/xml/xXML.h"
#include "CoreFixture.h"
#include "db/DBConnectProp.h"
#include "platform/QsException.h"
#include <functional>

using namespace CoreFixture;

namespace {

using TViewItems = std::vector<std::unique_ptr<TViewItem>>;

// Captions in tree order, so a whole level can be compared in one expectation.
QStringList Captions(const TViewItems& items)
{
    QStringList result;
    for (const auto& item : items)
        result << item->Caption();
    return result;
}

// Image names in tree order, parallel to Captions.
QStringList Images(const TViewItems& items)
{
    QStringList result;
    for (const auto& item : items)
        result << item->ImageName();
    return result;
}

// Returns the first "node" child whose class equals the name exactly, or nullptr when there is
// none.
TxmlNode* Level(TxmlNode* parent, const char* className)
{
    for (TxmlNode* node : *parent)
        if (node->IsName("node") && node->GetValues("class") == QLatin1String(className))
            return node;
    return nullptr;
}

// Every level below a node, as the tree adds them when the node expands.
TViewItems ExpandNode(TViewItem* item, TxmlNode* scheme)
{
    TViewItems result;
    // An item that expands itself supplies its own list, and the scheme is not consulted.
    if (item->CanExpand()) {
        auto list = item->Expand();
        return list->TakeItems();
    }
    // Otherwise each "node" child of the scheme level adds its items in scheme order. Other
    // elements, such as actions, are skipped, and the cast assumes the item is a TDefaultViewItem.
    for (TxmlNode* level : *scheme) {
        if (!level->IsName("node"))
            continue;
        TViewItems items = Scheme::BuildLevel(static_cast<TDefaultViewItem*>(item), level);
        for (auto& i : items)
            result.push_back(std::move(i));
    }
    return result;
}

class ExplorerModel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAll(); }
    // Each test builds shop.db from explorer.sql and gets fresh project data. The log hears both
    // list changes and connection attempts.
    void SetUp() override
    {
        DbPath = Box.Path(QStringLiteral("shop.db"));
        MakeDatabase(DbPath, QStringLiteral("explorer.sql"));
        Module = CreateProjectData<TSQLiteProjectData>(Box.Setup());
        Log.Listen(ProjectBus, { QStringLiteral("servers.change"), QStringLiteral("server.connect") });
    }
    TSandbox Box;
    TBusLog Log;
    QString DbPath;
    std::unique_ptr<TSQLiteProjectData> Module;
};

TEST_F(ExplorerModel, BuildsEveryLevelFromTheSchemeAndTheDatabase)
{
    Module->AddServer(DbPath);
    TxmlNode* serverLevel = Scheme::ServerNode(Module->XML());
    ASSERT_NE(serverLevel, nullptr);
    // The shipped scheme goes straight from server to tables and views, with no database level.
    EXPECT_FALSE(Scheme::HasDatabaseLevel(Module->XML()));

    TViewItems roots = Scheme::BuildServerLevel();
    ASSERT_EQ(roots.size(), 1u);
    TViewItem* root = roots[0].get();
    EXPECT_EQ(root->Caption(), DbPath);
    EXPECT_EQ(root->ImageName(), QStringLiteral("server"));
    ASSERT_NE(root->Font(), nullptr);
    EXPECT_EQ(root->Font()->Style, TFontStyles(fsBold));
    EXPECT_EQ(root->Font()->Color, 0x000000u);
    auto server = static_cast<TServerViewItem*>(root)->Server();
    EXPECT_FALSE(server->GetConnect()->Connected());
    // Adding the server publishes "servers.change" only. Building the root level opens nothing.
    EXPECT_EQ(Log.Subjects, QStringList { QStringLiteral("servers.change") }) << "loading connects nothing";

    // Expanding the server: one connection attempt, announced once, then a folder per non-empty level.
    TViewItems folders = ExpandNode(root, serverLevel);
    EXPECT_EQ(Captions(folders), (QStringList { QStringLiteral("Tables (2)"), QStringLiteral("Views (1)") }));
    EXPECT_EQ(Images(folders), (QStringList { QStringLiteral("folder"), QStringLiteral("folder") }));
    // Folders have their own font color, unlike the table items, whose font is nullptr.
    EXPECT_EQ(folders[0]->Font()->Color, 0x800000u);
    EXPECT_EQ(
        Log.Subjects, (QStringList { QStringLiteral("servers.change"), QStringLiteral("server.connect") }));
    // The announcement carries the server's own connection object as its payload.
    EXPECT_EQ(VariantToObject<TDBConnectProperties>(Log.Payloads.at(1)), server->GetConnect().get());
    EXPECT_TRUE(server->GetConnect()->Connected());
    // The same root item, after its server connected, reports 0x000080 instead of the 0x000000 it
    // had before.
    EXPECT_EQ(root->Font()->Color, 0x000080u);

    TxmlNode* tableLevel = Level(serverLevel, "table");
    TxmlNode* viewLevel = Level(serverLevel, "view");
    TViewItems tables = ExpandNode(folders[0].get(), tableLevel);
    EXPECT_EQ(Captions(tables), (QStringList { QStringLiteral("customers"), QStringLiteral("orders") }));
    EXPECT_EQ(Images(tables), (QStringList { QStringLiteral("table"), QStringLiteral("table") }));
    EXPECT_EQ(tables[0]->Font(), nullptr);

    // Columns are built with the table level as scheme. A key column's caption ends in " primary
    // key" and takes the key image.
    TViewItems customers = ExpandNode(tables[0].get(), tableLevel);
    EXPECT_EQ(Captions(customers),
        (QStringList { QStringLiteral("id: INTEGER primary key"), QStringLiteral("name: varchar(40)"),
            QStringLiteral("born: date") }));
    EXPECT_EQ(Images(customers),
        (QStringList {
            QStringLiteral("field_key"), QStringLiteral("field_text"), QStringLiteral("field_date") }));

    // Orders has four columns and then an index folder. The folder comes last, and the test
    // expands it as orders[4].
    TViewItems orders = ExpandNode(tables[1].get(), tableLevel);
    EXPECT_EQ(Captions(orders),
        (QStringList { QStringLiteral("id: INTEGER primary key"), QStringLiteral("customer: INTEGER"),
            QStringLiteral("total: numeric(10,2)"), QStringLiteral("note: BLOB"),
            QStringLiteral("Indexes (1)") }));
    EXPECT_EQ(Images(orders),
        (QStringList { QStringLiteral("field_key"), QStringLiteral("field_numeric"),
            QStringLiteral("field_numeric"), QStringLiteral("field_binary"), QStringLiteral("folder") }));
    TxmlNode* indexLevel = Level(tableLevel, "index");
    TViewItems indexes = ExpandNode(orders[4].get(), indexLevel);
    EXPECT_EQ(Captions(indexes), QStringList { QStringLiteral("orders_customer (unique)") });
    EXPECT_EQ(Images(indexes), QStringList { QStringLiteral("index") });
    // The index "orders_customer" lists its two columns in this order.
    TViewItems indexColumns = ExpandNode(indexes[0].get(), indexLevel);
    EXPECT_EQ(Captions(indexColumns), (QStringList { QStringLiteral("customer"), QStringLiteral("total") }));
    EXPECT_EQ(Images(indexColumns),
        (QStringList { QStringLiteral("index_column"), QStringLiteral("index_column") }));

    TViewItems views = ExpandNode(folders[1].get(), viewLevel);
    EXPECT_EQ(Captions(views), QStringList { QStringLiteral("big_orders") });
    EXPECT_EQ(Images(views), QStringList { QStringLiteral("view") });
    TViewItems viewColumns = ExpandNode(views[0].get(), viewLevel);
    EXPECT_EQ(viewColumns.size(), 2u);

    // Only the first attempt connected: nothing more was published while the levels were built.
    EXPECT_EQ(Log.Subjects.size(), 2);

    // Items reach their server through the parent chain.
    auto table = Supports<IDBDataItem>(static_cast<TDefaultViewItem*>(tables[0].get())->Data());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Server(), server);
    EXPECT_NE(Supports<IDBDataObject>(static_cast<TDefaultViewItem*>(tables[0].get())->Data()), nullptr);
    EXPECT_EQ(Supports<IDBDataObject>(static_cast<TDefaultViewItem*>(customers[0].get())->Data()), nullptr);
}

TEST_F(ExplorerModel, ServerAndConnectionAreFreedWhenTheTreeLetsGo)
{
    Module->AddServer(DbPath);
    TViewItems roots = Scheme::BuildServerLevel();
    TxmlNode* serverLevel = Scheme::ServerNode(Module->XML());
    // Weak pointers watch the server item and its connection without keeping either alive.
    std::weak_ptr<IDataItem> serverItem = static_cast<TDefaultViewItem*>(roots[0].get())->Data();
    std::weak_ptr<TDBConnectProperties> connection
        = static_cast<TServerViewItem*>(roots[0].get())->Server()->GetConnect();
    TViewItems folders = ExpandNode(roots[0].get(), serverLevel);
    TViewItems tables = ExpandNode(folders[0].get(), Level(serverLevel, "table"));
    ASSERT_TRUE(connection.lock()->Connected());

    // A page that shares the connection keeps the object, closed.
    std::shared_ptr<TDBConnectProperties> page = connection.lock();
    // Releasing the roots alone is not enough, because the items below still hold their server.
    roots.clear(); // the tables still hold their server
    EXPECT_FALSE(serverItem.expired());
    folders.clear();
    tables.clear();
    // Once the last item below is gone, the server item is freed and its connection is closed,
    // though the page still holds it.
    EXPECT_TRUE(serverItem.expired());
    EXPECT_FALSE(page->Connected());
    page.reset();
    EXPECT_TRUE(connection.expired());
}

TEST_F(ExplorerModel, UnknownOrForeignProducerClassFailsWithTheTreesAssertion)
{
    Module->AddServer(DbPath);
    TViewItems roots = Scheme::BuildServerLevel();
    // An unknown name, a non-producer name, a server class name and an empty name each raise the
    // same assertion, and its text quotes the name.
    for (const char* className : { "nosuch", "DescriptionView", "sqlite", "" }) {
        SCOPED_TRACE(className);
        TxmlNode level;
        level.SetName("node");
        level.SetValues("class", QString::fromLatin1(className));
        try {
            Scheme::BuildLevel(static_cast<TDefaultViewItem*>(roots[0].get()), &level);
            ADD_FAILURE() << "no assertion";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Text(),
                QStringLiteral("Can not find data producer for class \"%1\"").arg(QLatin1String(className)));
        }
    }
    // Producer names are found whatever their case.
    TxmlNode upper;
    upper.SetName("node");
    upper.SetValues("class", QStringLiteral("TABLE"));
    EXPECT_EQ(Captions(Scheme::BuildLevel(static_cast<TDefaultViewItem*>(roots[0].get()), &upper)),
        QStringList { QStringLiteral("Tables (2)") });
}

TEST_F(ExplorerModel, SchemeReadersFindTheServerLevel)
{
    struct TCase {
        const char* Xml;
        const char* ServerMarker; // the "action" of the node expected as server level; nullptr: none
        bool Database;
    };
    // Element names and classes match whatever their case. The first of two server nodes wins. A
    // Database node below the server sets HasDatabaseLevel, and an empty file gives nullptr and
    // false.
    const TCase cases[] = {
        { "<tree><node class=\"table\" action=\"t\" /><node class=\"Server\" action=\"s\" /></tree>", "s",
            false },
        { "<Tree><NODE class=\"SERVER\" action=\"s\"><node class=\"Database\" /></NODE></Tree>", "s", true },
        { "<tree><node class=\"server\" action=\"1\" /><node class=\"server\" action=\"2\" /></tree>", "1",
            false },
        { "<tree><node class=\"table\" /></tree>", nullptr, false },
        { "<actions />", nullptr, false },
        { "", nullptr, false },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Xml);
        const QString file = Box.Path(QStringLiteral("scheme.xml"));
        WriteFile(file, c.Xml);
        std::unique_ptr<TxmlNode> doc = LoadXMLFile(file);
        TxmlNode* server = Scheme::ServerNode(doc.get());
        if (c.ServerMarker) {
            ASSERT_NE(server, nullptr);
            EXPECT_EQ(server->GetValues("action"), QString::fromLatin1(c.ServerMarker));
        } else {
            EXPECT_EQ(server, nullptr);
        }
        EXPECT_EQ(Scheme::HasDatabaseLevel(doc.get()), c.Database);
    }
}

TEST_F(ExplorerModel, SchemeReadersFindTheFirstActionOfAName)
{
    const QString file = Box.Path(QStringLiteral("scheme.xml"));
    WriteFile(file,
        "<Actions><ACTION name=\"Table\" tag=\"1\" /><action name=\"table\" tag=\"2\" />"
        "<action name=\"t\u00c9\" tag=\"3\" /></Actions><actions><action name=\"view\" /></actions>");
    std::unique_ptr<TxmlNode> doc = LoadXMLFile(file);
    struct TCase {
        const char* Name;
        const char* Tag; // nullptr: not found
    };
    // Letters beyond ASCII keep their case.
    const TCase cases[] = { { "table", "1" }, { "TABLE", "1" }, { "t\u00c9", "3" }, { "t\u00e9", nullptr },
        { "view", nullptr }, { "", nullptr } };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TxmlNode* action = Scheme::Action(doc.get(), QString::fromUtf8(c.Name));
        if (c.Tag) {
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(action->GetValues("tag"), QString::fromLatin1(c.Tag));
        } else {
            EXPECT_EQ(action, nullptr);
        }
    }
    // A null document gives nullptr rather than failing.
    EXPECT_EQ(Scheme::Action(nullptr, QStringLiteral("table")), nullptr);
}

// The shipped scheme names only registered producers, actions that exist, and the object pages.
TEST_F(ExplorerModel, ShippedSchemeIsConsistent)
{
    TxmlNode* doc = Module->XML();
    TxmlNode* server = Scheme::ServerNode(doc);
    ASSERT_NE(server, nullptr);
    const QStringList pageNames = { QStringLiteral("TableData"), QStringLiteral("TableColumns"),
        QStringLiteral("ViewColumns"), QStringLiteral("TableIndexes"), QStringLiteral("TableTriggers"),
        QStringLiteral("TableForeignKeys"), QStringLiteral("TableDDL"), QStringLiteral("ViewDDL") };
    QStringList producers;
    QStringList usedPages;
    // Walks every "node" element recursively. Each class must be registered, and each named action
    // must exist and contain only page elements with a known name and a caption.
    std::function<void(TxmlNode*)> walk = [&](TxmlNode* level) {
        for (TxmlNode* node : *level) {
            if (!node->IsName("node"))
                continue;
            const QString className = node->GetValues("class");
            producers << className;
            EXPECT_TRUE(FindProducerClass(className)) << className.toStdString();
            const QString actionName = node->GetValues("action");
            if (!actionName.isEmpty()) {
                TxmlNode* action = Scheme::Action(doc, actionName);
                ASSERT_NE(action, nullptr) << actionName.toStdString();
                for (TxmlNode* page : *action) {
                    EXPECT_TRUE(page->IsName("page"));
                    EXPECT_TRUE(pageNames.contains(page->GetValues("name")))
                        << page->GetValues("name").toStdString();
                    EXPECT_FALSE(page->GetValues("caption").isEmpty());
                    usedPages << page->GetValues("name");
                }
            }
            walk(node);
        }
    };
    walk(server);
    // Sorted, the classes must be exactly these six, so column appears at two levels and no other
    // class appears.
    producers.sort();
    EXPECT_EQ(producers,
        (QStringList { QStringLiteral("column"), QStringLiteral("column"), QStringLiteral("index"),
            QStringLiteral("index_column"), QStringLiteral("table"), QStringLiteral("view") }));
    usedPages.sort();
    QStringList allPages = pageNames;
    allPages.sort();
    // usedPages keeps duplicates, so equality with the eight sorted names means each page is used
    // by exactly one action, once.
    EXPECT_EQ(usedPages, allPages);
}

} // namespace
