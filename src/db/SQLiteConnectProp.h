// The SQLite back end: a connection to one database file, its queries, and the metadata queries that
// answer the explorer tree and the object pages. Names never go into SQL text unquoted: metadata is read
// through bound parameters and table names are quoted as identifiers.
#pragma once
#include "db/DBFileConnectProp.h"
#include "db/xSQLite.h"
#include "platform/SQLiteDatabase.h"
#include <memory>

class TSQLiteDBConnectProperties : public TDBFileConnectProperties {
    Q_OBJECT

public:
    explicit TSQLiteDBConnectProperties(QObject* parent = nullptr);
    ~TSQLiteDBConnectProperties() override;

    // Opens Server with Password; a file that needs another password leaves the connection closed
    // without an error. The argument is not used.
    void Connect(const QString& Database) override;
    void Disconnect() override;
    bool GetConnected() const override;
    bool InTransaction() const override;
    // Runs the first statement of the text; result 26 of the engine becomes EDBEncrypted.
    std::unique_ptr<TDataSet> OpenSQL(const QString& SQL) override;
    void ExecSQL(const QString& SQL) override;
    std::unique_ptr<TDataSet> OpenTable(const QString& TableName, int Start, int Limit) override;
    void GetTableNames(QStringList& Items) override;
    void GetViewNames(QStringList& Items) override;
    std::unique_ptr<TDBIndexList> GetIndexes(const QString& Table) override;
    std::unique_ptr<TDBColumnList> GetColumns(const QString& Table) override;
    std::unique_ptr<TDBTriggerList> GetTriggers(const QString& Table) override;
    std::unique_ptr<TDBForeignKeyList> GetForeignKeys(const QString& Table) override;
    QString GetMetaSQL(TDBMetadata Meta, const QString& Name) override;
    QString Keywords() const override;
    // The listed object of the main schema: "main". and the name as a double-quoted identifier with inner
    // quotes doubled, whatever the name looks like.
    QString QuoteTable(const QString& TableName) const override;
    // Whether anything but blanks, comments and empty statements follows the first statement.
    bool HasFurtherStatements(const QString& SQL) const override;
    QString FileMask() const override { return QString(); }
    bool EditAfterIns() const override { return false; }

    TSQLite3Database& Connection() { return *FConnection; }

private:
    // Tells StateChanged once the outermost operation ends with the connection in another state than
    // last told; operations nest (Connect probes with a query), listeners hear only the outcome.
    class TStateWatch {
    public:
        explicit TStateWatch(TSQLiteDBConnectProperties* Owner);
        ~TStateWatch();
        TStateWatch(const TStateWatch&) = delete;
        TStateWatch& operator=(const TStateWatch&) = delete;

    private:
        TSQLiteDBConnectProperties* FOwner;
    };

    std::unique_ptr<TxSQLiteQuery> OpenQuery(const QString& SQL, const QVariantList& Params = {});
    void SyncConnection();
    void GetNames(const QString& Type, QStringList& Items, bool SkipIntArray);

    std::unique_ptr<TSQLite3Database> FConnection;
    int FWatchDepth = 0;
    bool FToldConnected = false;
};

// A name as an SQLite identifier: between double quotes, inner double quotes doubled.
QString QuoteIdentifier(const QString& Name);
