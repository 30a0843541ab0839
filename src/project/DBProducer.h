// Server, database, table, view, column, index and index-column items of the explorer tree, with the
// producers that build each level from the server list and the connection's metadata queries.
#pragma once
#include "Core/cmProducer.h"

class TServerDataItem;
// The virtual constructor of a server item class, as the class registry stores it.
using TServerDataItemClass = std::function<std::shared_ptr<TServerDataItem>(IDataItemPtr AParent)>;

// A registered database file. The connection is created by the concrete class (SQLiteData) and closed
// when the item dies; pages that still share it then hold a closed connection.
class TServerDataItem : public TDataItem,
                        public IDBDataObject,
                        public IDBDataItem,
                        public IDataDecoration,
                        public IServerDataItem {
public:
    using TClassFactory = TServerDataItemClass;
    TServerDataItem(IDataItemPtr AParent, std::shared_ptr<TDBConnectProperties> AConnect);
    ~TServerDataItem() override;
    QString Caption() const override;
    QString ImageName() const override { return QStringLiteral("server"); }
    TFontProperties* Font() override;
    std::shared_ptr<TDBConnectProperties> GetConnect() override { return FConnect; }
    TxmlNode* GetNode() override { return FNode; }
    void SetNode(TxmlNode* Node) { FNode = Node; }
    std::shared_ptr<IServerDataItem> Server() override;
    // A new, closed connection of the class this server uses.
    virtual std::shared_ptr<TDBConnectProperties> ConnectPropertiesClass() const = 0;

private:
    std::shared_ptr<TDBConnectProperties> FConnect;
    TFontProperties FFont;
    TxmlNode* FNode = nullptr;
};

using TServerDataItemPtr = std::shared_ptr<TServerDataItem>;
void RegisterServerItemClass(const QString& Name, TServerDataItemClass Class);
// Empty when the name is not registered as a server item class.
TServerDataItemClass FindServerItemClass(const QString& Name);

// Builds the top level from the server list document of the project data module. An element whose
// "class" is empty or names no server item class is left out (and left as it is in the document), so
// one stale or half-written entry never hides the others.
class TServerProducer : public TDataProducer {
public:
    using TDataProducer::TDataProducer;
    std::unique_ptr<cmProducer::TDataList> Build() override;
    // The elements the last Build left out, in document order.
    const std::vector<TxmlNode*>& Skipped() const { return FSkipped; }
    // The same from a given server list document (the root that holds "servers").
    static std::unique_ptr<cmProducer::TDataList> BuildFrom(
        TxmlNode* Servers, std::vector<TxmlNode*>* Skipped = nullptr);

private:
    std::vector<TxmlNode*> FSkipped;
};

class TDBObjectDataItem : public TDataItem, public IDBDataItem {
public:
    explicit TDBObjectDataItem(IDataItemPtr AParent);
    QString Caption() const override { return FText; }
    std::shared_ptr<IServerDataItem> Server() override;
    const QString& Text() const { return FText; }
    void SetText(const QString& Value) { FText = Value; }

protected:
    // Held upwards only; empty for an item that is its own server.
    std::shared_ptr<IServerDataItem> FServer;
    QString FText;
};

// Connects a closed server when it is created: the point at which expanding the tree opens a database.
class TDBObjectProducer : public TDataProducer {
public:
    explicit TDBObjectProducer(IDataItemPtr AParent);
    const std::shared_ptr<IServerDataItem>& Server() const { return FServer; }

protected:
    std::shared_ptr<TDBConnectProperties> Connection() const;
    std::shared_ptr<IServerDataItem> FServer;
};

class TTableDataItem : public TDBObjectDataItem, public IDBDataObject {
public:
    using TDBObjectDataItem::TDBObjectDataItem;
    QString ImageName() const override { return QStringLiteral("table"); }
};

class TViewDataItem : public TDBObjectDataItem, public IDBDataObject {
public:
    using TDBObjectDataItem::TDBObjectDataItem;
    QString ImageName() const override { return QStringLiteral("view"); }
};

struct TDBColumn;
struct TDBIndex;

class TColumnDataItem : public TDBObjectDataItem {
public:
    using TDBObjectDataItem::TDBObjectDataItem;
    QString ImageName() const override { return FImageName; }
    void SetColumn(const TDBColumn& Column);
    // The image of a column from its declared type and key flag.
    static QString ColumnImage(const QString& Datatype, bool IsKey);

private:
    QString FImageName;
};

// The columns of an index, copied so the item outlives the metadata list it came from.
struct TIndexColumnInfo {
    QString Field;
    QString Order;
    QString Collate;
};

class TIndexDataItem : public TDBObjectDataItem {
public:
    using TDBObjectDataItem::TDBObjectDataItem;
    QString ImageName() const override { return QStringLiteral("index"); }
    void SetIndex(const TDBIndex& Index);
    const std::vector<TIndexColumnInfo>& Columns() const { return FColumns; }

private:
    std::vector<TIndexColumnInfo> FColumns;
};

class TIndexColumnDataItem : public TDBObjectDataItem {
public:
    using TDBObjectDataItem::TDBObjectDataItem;
    QString ImageName() const override { return QStringLiteral("index_column"); }
};

// A database of a server that lists several; it is its own server, with its own copy of the connection.
class TDatabaseDataItem : public TDBObjectDataItem, public IServerDataItem, public IDatabaseDataItem {
public:
    explicit TDatabaseDataItem(IDataItemPtr AParent);
    ~TDatabaseDataItem() override;
    QString ImageName() const override { return QStringLiteral("database"); }
    std::shared_ptr<TDBConnectProperties> GetConnect() override;
    // The connection as it is, without opening it.
    const std::shared_ptr<TDBConnectProperties>& Connection() const { return FConnect; }
    // The server list element of the server above.
    TxmlNode* GetNode() override;
    QString GetDatabase() override { return FText; }
    std::shared_ptr<IServerDataItem> Server() override;

private:
    std::shared_ptr<TDBConnectProperties> FConnect;
};

class TTableProducer : public TDBObjectProducer {
public:
    using TDBObjectProducer::TDBObjectProducer;
    std::unique_ptr<cmProducer::TDataList> Build() override;
};

class TViewProducer : public TDBObjectProducer {
public:
    using TDBObjectProducer::TDBObjectProducer;
    std::unique_ptr<cmProducer::TDataList> Build() override;
};

class TColumnProducer : public TDBObjectProducer {
public:
    using TDBObjectProducer::TDBObjectProducer;
    std::unique_ptr<cmProducer::TDataList> Build() override;
};

class TIndexProducer : public TDBObjectProducer {
public:
    using TDBObjectProducer::TDBObjectProducer;
    std::unique_ptr<cmProducer::TDataList> Build() override;
};

class TIndexColumnProducer : public TDBObjectProducer {
public:
    using TDBObjectProducer::TDBObjectProducer;
    std::unique_ptr<cmProducer::TDataList> Build() override;
};

class TDatabaseProducer : public TDBObjectProducer {
public:
    using TDBObjectProducer::TDBObjectProducer;
    std::unique_ptr<cmProducer::TDataList> Build() override;
};

// Registers "database", "table", "view", "column", "index" and "index_column".
void RegisterDBProducerClasses();
