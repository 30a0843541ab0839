// The contract between the database manager and its back ends: a connection's settings (server or file,
// login, password), opening and closing it, running queries, and the metadata queries whose answers
// come back as record lists (columns, indexes, triggers, foreign keys).
#pragma once
#include "Common/DataList.h"
#include "Common/xml/cmProp.h"
#include "platform/QsException.h"
#include "platform/SQLiteQuery.h"
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class TxmlNode;

// Connection objects are settings objects, though they keep their settings in the server list.
using TDBConnectPropertiesBase = TCustomProperties;

// What a query returns: an open, forward-only dataset that the caller owns.
using TDataSet = TSQLite3Query;

// The database file is encrypted (or no database); the message is the back end's.
class EDBEncrypted : public Exception {
public:
    using Exception::Exception;
};

// An operation that this connection class does not provide.
class EAbstractError : public Exception {
public:
    EAbstractError()
        : Exception(QStringLiteral("Abstract Error"))
    {
    }
};

enum TDBMetadata : unsigned char { dbmTable, dbmView, dbmStoredProcedure, dbmFunction, dbmTrigger };
enum TDBTriggerEvent : unsigned char { teUnknown, teInsert, teUpdate, teDelete };
enum TDBTriggerType : unsigned char { ttUnknown, ttBefore, ttAfter, ttInsteadOf };

struct TDBColumn {
    QString Field;
    QString Origin;
    QString Datatype;
    bool IsKey = false; // belongs to the primary key
    bool IsNull = false; // accepts NULL
    QString DefaultValue;
    QString Comment;
};
using PDBColumn = TDBColumn*;

struct TDBIndexColumn {
    QString Field;
    QString Order;
    QString Collate;
};
using PDBIndexColumn = TDBIndexColumn*;

class TDBIndexColumnList : public TDataList<TDBIndexColumn> { };

struct TDBIndex {
    QString Name;
    bool IsUnique = false;
    std::unique_ptr<TDBIndexColumnList> Columns; // created by TDBIndexList::Add, freed with the record
};
using PDBIndex = TDBIndex*;

struct TDBTrigger {
    QString Name;
    TDBTriggerEvent Event = teUnknown;
    TDBTriggerType TriggerType = ttUnknown;
    bool EachRow = false;
    QString SQL;
};
using PDBTrigger = TDBTrigger*;

// One record per column pair of a foreign key.
struct TDBForeignKey {
    QString Columns;
    QString ForeignTable;
    QString ForeignColumns;
    QString UpdateRule;
    QString DeleteRule;
};
using PDBForeignKey = TDBForeignKey*;

class TDBColumnList : public TDataList<TDBColumn> {
public:
    // The first column whose name equals Name, letter case significant; nullptr when none does.
    PDBColumn Find(const QString& Name) const;
};

class TDBIndexList : public TDataList<TDBIndex> {
public:
    // A new index record that comes with an empty column list.
    PDBIndex Add();
};

class TDBTriggerList : public TDataList<TDBTrigger> { };
class TDBForeignKeyList : public TDataList<TDBForeignKey> { };

class TDBConnectProperties : public TDBConnectPropertiesBase {
    Q_OBJECT
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
    Q_PROPERTY(int ServerVersion READ ServerVersion WRITE SetServerVersion)
    Q_PROPERTY(QString Login READ Login WRITE SetLogin)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
    Q_PROPERTY(bool WinAuthentication READ WinAuthentication WRITE SetWinAuthentication)
    Q_PROPERTY(bool StorePassword READ StorePassword WRITE SetStorePassword)
    Q_PROPERTY(QString Database READ GetDatabase WRITE SetDatabase)

public:
    explicit TDBConnectProperties(QObject* parent = nullptr);
    ~TDBConnectProperties() override;

    virtual void Connect(const QString& Database) = 0;
    virtual void Disconnect() = 0;
    virtual std::unique_ptr<TDataSet> OpenSQL(const QString& SQL) = 0;
    virtual void ExecSQL(const QString& SQL) = 0;
    virtual void SetDatabase(const QString& Value) { FDatabase = Value; }
    virtual QString GetDatabase() const { return FDatabase; }
    virtual bool GetConnected() const = 0;
    // Whether the open connection holds a transaction that is neither committed nor rolled back;
    // closing the connection would roll it back. A back end that cannot tell answers false.
    virtual bool InTransaction() const { return false; }
    virtual std::unique_ptr<TDataSet> OpenTable(const QString& TableName, int Start, int Limit) = 0;
    virtual void GetTableNames(QStringList& Items) = 0;
    virtual void GetViewNames(QStringList& Items) = 0;
    virtual std::unique_ptr<TDBIndexList> GetIndexes(const QString& Table) = 0;
    virtual std::unique_ptr<TDBColumnList> GetColumns(const QString& Table) = 0;
    virtual std::unique_ptr<TDBTriggerList> GetTriggers(const QString& Table) = 0;
    virtual std::unique_ptr<TDBForeignKeyList> GetForeignKeys(const QString& Table) = 0;
    // No back end offers it yet.
    virtual std::unique_ptr<TDataSet> GetTable(const QString& Table) { throw EAbstractError(); }
    virtual QString GetMetaSQL(TDBMetadata Meta, const QString& Name) = 0;
    virtual bool Valid() const;
    // The back end's SQL words separated by ";".
    virtual QString Keywords() const;
    // The table name as it goes into SQL text.
    virtual QString QuoteTable(const QString& TableName) const;
    // Whether statements follow the first statement of SQL (more than blanks and comments); OpenSQL
    // runs only the first. A back end that cannot tell answers false.
    virtual bool HasFurtherStatements(const QString& SQL) const { return false; }

    // Settings from and into one "server" element of the server list.
    void Load(TxmlNode* Root);
    void Save(TxmlNode* Root) const;
    // Takes over Server, Login, Password and WinAuthentication of Props.
    void Assign(const TDBConnectProperties& Props);

    bool Connected() const { return GetConnected(); }
    const QString& Server() const { return FServer; }
    void SetServer(const QString& Value) { FServer = Value; }
    int ServerVersion() const { return FServerVersion; }
    void SetServerVersion(int Value) { FServerVersion = Value; }
    const QString& Login() const { return FLogin; }
    void SetLogin(const QString& Value) { FLogin = Value; }
    const QString& Password() const { return FPassword; }
    void SetPassword(const QString& Value) { FPassword = Value; }
    bool WinAuthentication() const { return FWinAuthentication; }
    void SetWinAuthentication(bool Value) { FWinAuthentication = Value; }
    bool StorePassword() const { return FStorePassword; }
    void SetStorePassword(bool Value) { FStorePassword = Value; }

    QString BeginTableQuote;
    QString EndTableQuote;

signals:
    // The connection opened or closed, whoever caused it: a page's statement reopens a closed file.
    void StateChanged();

protected:
    bool FStorePassword = true;
    int FServerVersion = 0;
    QString FServer;
    QString FLogin;
    QString FPassword;
    bool FWinAuthentication = false;
    QString FDatabase;
};

// A back end that reaches several databases on a server.
class TDBServerConnectProperties : public TDBConnectProperties {
    Q_OBJECT

public:
    using TDBConnectProperties::TDBConnectProperties;
    virtual QStringList GetServerList() = 0;
    virtual void GetDatabaseNames(QStringList& Items) = 0;
};
