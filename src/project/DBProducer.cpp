// Items and producers of the explorer tree's database levels.
#include "project/DBProducer.h"
#include "Common/ClassMan.h"
#include "Common/xml/xXML.h"
#include "db/DBConnectProp.h"
#include "platform/QsException.h"
#include "project/dmProject.h"

namespace {

// Checks the item first and then each parent in turn; a server item therefore finds itself, and
// null means no level above is a server.
std::shared_ptr<IServerDataItem> FindServer(IDataItemPtr item)
{
    while (item) {
        if (auto server = Supports<IServerDataItem>(item))
            return server;
        item = item->GetParent();
    }
    return nullptr;
}

} // namespace

void RegisterServerItemClass(const QString& Name, TServerDataItemClass Class)
{
    // Registered as a TServerDataItem class, the kind FindServerItemClass asks the class manager
    // for.
    RegisterNamedClass<TServerDataItem>(Name, std::move(Class));
}

TServerDataItemClass FindServerItemClass(const QString& Name)
{
    TClassManager* manager = ClassManager();
    // Without a class manager, the empty function makes BuildFrom skip the element.
    return manager ? manager->GetClass<TServerDataItem>(Name) : TServerDataItemClass {};
}

// ---- server items

TServerDataItem::TServerDataItem(IDataItemPtr AParent, std::shared_ptr<TDBConnectProperties> AConnect)
    : TDataItem(std::move(AParent))
    , FConnect(std::move(AConnect))
{
    // The bold style is set once; Font only updates the colour.
    FFont.Style = fsBold;
}

TServerDataItem::~TServerDataItem()
{
    // Pages may still share the connection; they must find it closed, like after a disconnect.
    if (FConnect) {
        // Destructors are noexcept, so a throwing Disconnect would end the program; its failure is
        // dropped instead.
        try {
            FConnect->Disconnect();
        } catch (...) {
        }
    }
}

QString TServerDataItem::Caption() const
{
    return FConnect->Server();
}

TFontProperties* TServerDataItem::Font()
{
    // Recomputed on each call, so the colour follows the connection state with no notice needed;
    // black while closed.
    FFont.Color = FConnect->Connected() ? 0x000080 : 0x000000;
    return &FFont;
}

std::shared_ptr<IServerDataItem> TServerDataItem::Server()
{
    // Returns this item's own shared pointer, so a caller holding the result keeps the server
    // alive.
    return std::static_pointer_cast<TServerDataItem>(shared_from_this());
}

std::unique_ptr<cmProducer::TDataList> TServerProducer::Build()
{
    // Cleared first so that Skipped reports only this Build; with no project data, BuildFrom gets
    // null and returns an empty list.
    FSkipped.clear();
    return BuildFrom(ProjectData ? ProjectData->Servers() : nullptr, &FSkipped);
}

std::unique_ptr<cmProducer::TDataList> TServerProducer::BuildFrom(
    TxmlNode* Servers, std::vector<TxmlNode*>* Skipped)
{
    auto result = std::make_unique<cmProducer::TDataList>();
    // A missing root or a root without a "servers" child gives an empty list.
    TxmlNode* list = Servers ? Servers->Find("servers") : nullptr;
    if (!list)
        return result;
    for (int i = 0; i < list->Count(); ++i) {
        TxmlNode* node = list->GetNodes(i);
        // Elements of other names are passed over and not reported as skipped.
        if (!node->IsName("server"))
            continue;
        const QString className = node->GetValues("class");
        const TServerDataItemClass serverClass
            = className.isEmpty() ? TServerDataItemClass {} : FindServerItemClass(className);
        if (!serverClass) {
            if (Skipped)
                Skipped->push_back(node);
            continue;
        }
        // Created without a parent, as a top-level item; Load reads the settings from the element
        // before SetNode binds it, and an exception from Load leaves BuildFrom and ends the build.
        TServerDataItemPtr item = serverClass(nullptr);
        item->GetConnect()->Load(node);
        item->SetNode(node);
        result->Add(item);
    }
    return result;
}

// ---- database objects

TDBObjectDataItem::TDBObjectDataItem(IDataItemPtr AParent)
    : TDataItem(std::move(AParent))
{
    // Looked up once, so a column item reaches its server through the table level above it.
    FServer = FindServer(FParent);
}

std::shared_ptr<IServerDataItem> TDBObjectDataItem::Server()
{
    return FServer;
}

TDBObjectProducer::TDBObjectProducer(IDataItemPtr AParent)
    : TDataProducer(std::move(AParent))
{
    FServer = FindServer(FParent);
    // With no server above, nothing is connected, and Connection() throws once a Build asks for
    // it.
    if (!FServer)
        return;
    std::shared_ptr<TDBConnectProperties> connect = FServer->GetConnect();
    // An open connection is left as it is, so building a level again neither reconnects nor
    // publishes.
    if (connect->Connected())
        return;
    connect->Connect(QString());
    // Published after every attempt, also when an encrypted file left the connection closed.
    if (ProjectBus)
        PublishConnection(QStringLiteral("server.connect"), connect.get());
}

std::shared_ptr<TDBConnectProperties> TDBObjectProducer::Connection() const
{
    // Every Build of the derived producers goes through here, so a producer outside any server
    // fails as soon as it builds.
    if (!FServer)
        throw Exception(QStringLiteral("No server above this level"));
    return FServer->GetConnect();
}

std::unique_ptr<cmProducer::TDataList> TTableProducer::Build()
{
    QStringList names;
    // Items follow the order of the returned names; each gets this producer's parent, the item
    // that was expanded.
    Connection()->GetTableNames(names);
    auto result = std::make_unique<cmProducer::TDataList>();
    for (const QString& name : names) {
        auto item = std::make_shared<TTableDataItem>(FParent);
        item->SetText(name);
        result->Add(item);
    }
    return result;
}

std::unique_ptr<cmProducer::TDataList> TViewProducer::Build()
{
    QStringList names;
    // The same as the table level, with view items.
    Connection()->GetViewNames(names);
    auto result = std::make_unique<cmProducer::TDataList>();
    for (const QString& name : names) {
        auto item = std::make_shared<TViewDataItem>(FParent);
        item->SetText(name);
        result->Add(item);
    }
    return result;
}

// ---- columns

QString TColumnDataItem::ColumnImage(const QString& Datatype, bool IsKey)
{
    // Declared types fold case: the engine reports "INTEGER" as readily as "integer".
    const QString type = Datatype.toLower();
    // A key column gets the key image whatever its type, so the tests below only see non-key
    // columns.
    if (IsKey)
        return QStringLiteral("field_key");
    // Prefix tests: "integer" and "numeric(10,2)" are numeric, while "bigint" does not start with
    // "int" and ends with the binary image.
    if (type.startsWith(QLatin1String("int")) || type.startsWith(QLatin1String("numeric")))
        return QStringLiteral("field_numeric");
    // Substring tests: "varchar(40)" is text and "datetime" a date; "text" and "real" match none
    // and get the binary image.
    if (type.contains(QLatin1String("char")))
        return QStringLiteral("field_text");
    if (type.contains(QLatin1String("date")) || type.contains(QLatin1String("time")))
        return QStringLiteral("field_date");
    return QStringLiteral("field_binary");
}

void TColumnDataItem::SetColumn(const TDBColumn& Column)
{
    // For example field "id", type "INTEGER" and comment "row key" give "id: INTEGER row key".
    FText = Column.Field + QStringLiteral(": ") + Column.Datatype;
    if (!Column.Comment.isEmpty())
        FText += QLatin1Char(' ') + Column.Comment;
    FImageName = ColumnImage(Column.Datatype, Column.IsKey);
}

std::unique_ptr<cmProducer::TDataList> TColumnProducer::Build()
{
    // FParent is the table item, whose caption is the table name asked for.
    auto columns = Connection()->GetColumns(FParent->Caption());
    auto result = std::make_unique<cmProducer::TDataList>();
    for (int i = 0; i < columns->Count(); ++i) {
        auto item = std::make_shared<TColumnDataItem>(FParent);
        item->SetColumn(*columns->GetItem(i));
        result->Add(item);
    }
    return result;
}

// ---- indexes

void TIndexDataItem::SetIndex(const TDBIndex& Index)
{
    // Cleared first so that a second call does not add to the old columns; a null column list
    // leaves none.
    FColumns.clear();
    if (Index.Columns) {
        for (int i = 0; i < Index.Columns->Count(); ++i) {
            const TDBIndexColumn& column = *Index.Columns->GetItem(i);
            FColumns.push_back({ column.Field, column.Order, column.Collate });
        }
    }
    FText = Index.Name;
    // For example, a unique index "ix_name" shows as "ix_name (unique)".
    if (Index.IsUnique)
        FText += QStringLiteral(" (unique)");
}

std::unique_ptr<cmProducer::TDataList> TIndexProducer::Build()
{
    auto indexes = Connection()->GetIndexes(FParent->Caption());
    auto result = std::make_unique<cmProducer::TDataList>();
    for (int i = 0; i < indexes->Count(); ++i) {
        auto item = std::make_shared<TIndexDataItem>(FParent);
        item->SetIndex(*indexes->GetItem(i));
        result->Add(item);
    }
    return result;
}

std::unique_ptr<cmProducer::TDataList> TIndexColumnProducer::Build()
{
    // This level reads the columns SetIndex copied, with no query to the connection, and it only
    // works below an index item.
    auto index = std::dynamic_pointer_cast<TIndexDataItem>(FParent);
    if (!index)
        throw Exception(QStringLiteral("Invalid class typecast"));
    auto result = std::make_unique<cmProducer::TDataList>();
    for (const TIndexColumnInfo& column : index->Columns()) {
        auto item = std::make_shared<TIndexColumnDataItem>(FParent);
        item->SetText(column.Field);
        result->Add(item);
    }
    return result;
}

// ---- databases of a server that lists several

TDatabaseDataItem::TDatabaseDataItem(IDataItemPtr AParent)
    : TDBObjectDataItem(std::move(AParent))
{
    FServer.reset(); // its own server: no counted reference to itself
    auto parentServer = std::dynamic_pointer_cast<TServerDataItem>(FParent);
    if (!parentServer)
        throw Exception(QStringLiteral("Interface not supported"));
    // A fresh connection of the parent's class, given the parent's settings by Assign, so the
    // parent's own connection keeps its database.
    FConnect = parentServer->ConnectPropertiesClass();
    FConnect->Assign(*parentServer->GetConnect());
}

TDatabaseDataItem::~TDatabaseDataItem()
{
    // For the same reason as in the server item, a failed disconnect is dropped.
    if (FConnect) {
        try {
            FConnect->Disconnect();
        } catch (...) {
        }
    }
}

std::shared_ptr<TDBConnectProperties> TDatabaseDataItem::GetConnect()
{
    // The database name is applied only while closed; a later SetText leaves an open connection on
    // its old database.
    if (!FConnect->Connected()) {
        FConnect->SetDatabase(FText);
        FConnect->Connect(QString());
    }
    return FConnect;
}

TxmlNode* TDatabaseDataItem::GetNode()
{
    // Null when the parent is not a server.
    auto parentServer = Supports<IServerDataItem>(FParent);
    return parentServer ? parentServer->GetNode() : nullptr;
}

std::shared_ptr<IServerDataItem> TDatabaseDataItem::Server()
{
    return std::static_pointer_cast<TDatabaseDataItem>(shared_from_this());
}

std::unique_ptr<cmProducer::TDataList> TDatabaseProducer::Build()
{
    // Only server connections that can list databases build this level; any other connection
    // raises an error.
    auto serverConnect = std::dynamic_pointer_cast<TDBServerConnectProperties>(Connection());
    if (!serverConnect)
        throw Exception(QStringLiteral("Invalid class typecast"));
    QStringList names;
    serverConnect->GetDatabaseNames(names);
    auto result = std::make_unique<cmProducer::TDataList>();
    for (const QString& name : names) {
        auto item = std::make_shared<TDatabaseDataItem>(FParent);
        item->SetText(name);
        result->Add(item);
    }
    return result;
}

void RegisterDBProducerClasses()
{
    // Each name maps to a factory that builds that level's producer for a given parent item.
    RegisterProducerClass(QStringLiteral("database"), [](IDataItemPtr p) -> std::unique_ptr<TDataProducer> {
        return std::make_unique<TDatabaseProducer>(std::move(p));
    });
    RegisterProducerClass(QStringLiteral("table"), [](IDataItemPtr p) -> std::unique_ptr<TDataProducer> {
        return std::make_unique<TTableProducer>(std::move(p));
    });
    RegisterProducerClass(QStringLiteral("view"), [](IDataItemPtr p) -> std::unique_ptr<TDataProducer> {
        return std::make_unique<TViewProducer>(std::move(p));
    });
    RegisterProducerClass(QStringLiteral("column"), [](IDataItemPtr p) -> std::unique_ptr<TDataProducer> {
        return std::make_unique<TColumnProducer>(std::move(p));
    });
    RegisterProducerClass(QStringLiteral("index"), [](IDataItemPtr p) -> std::unique_ptr<TDataProducer> {
        return std::make_unique<TIndexProducer>(std::move(p));
    });
    RegisterProducerClass(
        QStringLiteral("index_column"), [](IDataItemPtr p) -> std::unique_ptr<TDataProducer> {
            return std::make_unique<TIndexColumnProducer>(std::move(p));
        });
}
