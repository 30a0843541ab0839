#include "db/SQLiteConnectProp.h"
#include "platform/CodePage.h"
#include "platform/SQLiteError.h"
#include <algorithm>
#include <sqlite3.h>

QString QuoteIdentifier(const QString& Name)
{
    QString quoted = Name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

TSQLiteDBConnectProperties::TSQLiteDBConnectProperties(QObject* parent)
    : TDBFileConnectProperties(parent)
    , FConnection(std::make_unique<TSQLite3Database>())
{
    FLogin = QStringLiteral("Admin");
    BeginTableQuote = QStringLiteral("\"");
    EndTableQuote = QStringLiteral("\"");
}

TSQLiteDBConnectProperties::~TSQLiteDBConnectProperties() = default;

TSQLiteDBConnectProperties::TStateWatch::TStateWatch(TSQLiteDBConnectProperties* Owner)
    : FOwner(Owner)
{
    ++FOwner->FWatchDepth;
}

TSQLiteDBConnectProperties::TStateWatch::~TStateWatch()
{
    if (--FOwner->FWatchDepth > 0)
        return;
    const bool connected = FOwner->FConnection->Connected();
    if (connected == FOwner->FToldConnected)
        return;
    FOwner->FToldConnected = connected;
    // Also runs while an error leaves the operation: nothing a listener does may escape.
    try {
        emit FOwner->StateChanged();
    } catch (...) {
    }
}

void TSQLiteDBConnectProperties::Connect(const QString& Database)
{
    TStateWatch watch(this);
    if (FConnection->Connected())
        return;
    SyncConnection();
    try {
        FConnection->SetConnected(true); // keys the file and registers the collation "UTF16"
        // The first read of the file: a missing or wrong password shows here.
        OpenSQL(QStringLiteral("SELECT name FROM sqlite_master LIMIT 1"));
    } catch (const EDBEncrypted&) {
        FConnection->SetConnected(false);
    } catch (...) {
        FConnection->SetConnected(false);
        throw;
    }
}

void TSQLiteDBConnectProperties::Disconnect()
{
    TStateWatch watch(this);
    FConnection->SetConnected(false);
}

bool TSQLiteDBConnectProperties::GetConnected() const
{
    return FConnection->Connected();
}

bool TSQLiteDBConnectProperties::InTransaction() const
{
    sqlite3* db = FConnection->Handle();
    return db && sqlite3_get_autocommit(db) == 0;
}

void TSQLiteDBConnectProperties::SyncConnection()
{
    if (FConnection->Connected())
        return;
    FConnection->SetPassword(CodePage::FromUnicode(FPassword));
    FConnection->SetDatabaseName(FServer);
}

std::unique_ptr<TxSQLiteQuery> TSQLiteDBConnectProperties::OpenQuery(
    const QString& SQL, const QVariantList& Params)
{
    TStateWatch watch(this);
    SyncConnection(); // a closed connection reopens with the current path and password
    auto query = std::make_unique<TxSQLiteQuery>();
    query->SetDatabase(FConnection.get());
    query->SetSelectSQL(SQL);
    query->SetParams(Params);
    try {
        query->Open();
    } catch (const ESQLite3& e) {
        if (e.ErrorCode() == SQLITE_NOTADB)
            throw EDBEncrypted(e.Message());
        throw;
    }
    return query;
}

std::unique_ptr<TDataSet> TSQLiteDBConnectProperties::OpenSQL(const QString& SQL)
{
    return OpenQuery(SQL);
}

void TSQLiteDBConnectProperties::ExecSQL(const QString& SQL)
{
    TStateWatch watch(this);
    SyncConnection();
    FConnection->Execute(SQL.toUtf8());
}

QString TSQLiteDBConnectProperties::QuoteTable(const QString& TableName) const
{
    // The listed objects are those of the main schema; unqualified, a temporary object of the same name
    // would answer in their place. An empty name is a name like any other for the engine, written "".
    return QStringLiteral("\"main\".") + QuoteIdentifier(TableName);
}

std::unique_ptr<TDataSet> TSQLiteDBConnectProperties::OpenTable(
    const QString& TableName, int Start, int Limit)
{
    return OpenSQL(QStringLiteral("select * from %1 limit %2 offset %3")
                       .arg(QuoteTable(TableName))
                       .arg(Limit)
                       .arg(Start));
}

void TSQLiteDBConnectProperties::GetNames(const QString& Type, QStringList& Items, bool SkipIntArray)
{
    TStateWatch watch(this);
    try {
        auto query = OpenQuery(
            QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = ?1 ORDER BY name"), { Type });
        for (; !query->Eof(); query->Next()) {
            const QString name = query->AsString(0);
            if (!SkipIntArray || name.compare(QLatin1String("IntArray"), Qt::CaseInsensitive) != 0)
                Items << name;
        }
    } catch (const ESQLite3& e) {
        // Stopped by the user, the listing says nothing about the file; closing would roll back a
        // transaction that the connection holds.
        if (e.ErrorCode() != SQLITE_INTERRUPT)
            FConnection->SetConnected(false);
        throw;
    } catch (...) {
        FConnection->SetConnected(false);
        throw;
    }
}

void TSQLiteDBConnectProperties::GetTableNames(QStringList& Items)
{
    GetNames(QStringLiteral("table"), Items, true);
}

void TSQLiteDBConnectProperties::GetViewNames(QStringList& Items)
{
    GetNames(QStringLiteral("view"), Items, false);
}

std::unique_ptr<TDBColumnList> TSQLiteDBConnectProperties::GetColumns(const QString& Table)
{
    auto list = std::make_unique<TDBColumnList>();
    // Generated columns, stored or not, are columns of the table; the hidden columns of a virtual table
    // (hidden 1) are not. Every metadata query names the main schema: without it the engine looks in
    // the temporary schema first, where the SQL editor may have made an object of the same name.
    auto query = OpenQuery(
        QStringLiteral("select * from pragma_table_xinfo(?1, 'main') where hidden <> 1"), { Table });
    const int name = query->FieldByName(QStringLiteral("name"));
    const int type = query->FieldByName(QStringLiteral("type"));
    const int defaultValue = query->FieldByName(QStringLiteral("dflt_value"));
    const int pk = query->FieldByName(QStringLiteral("pk"));
    const int notNull = query->FieldByName(QStringLiteral("notnull"));
    for (; !query->Eof(); query->Next()) {
        PDBColumn column = list->Add();
        column->Field = query->AsString(name);
        column->Datatype = query->AsString(type);
        column->DefaultValue = query->AsString(defaultValue);
        column->IsKey = query->AsInteger(pk) != 0;
        column->IsNull = query->AsInteger(notNull) == 0;
        if (column->IsKey)
            column->Comment = QStringLiteral("primary key");
    }
    return list;
}

std::unique_ptr<TDBIndexList> TSQLiteDBConnectProperties::GetIndexes(const QString& Table)
{
    auto list = std::make_unique<TDBIndexList>();
    {
        auto query = OpenQuery(QStringLiteral("select * from pragma_index_list(?1, 'main')"), { Table });
        const int name = query->FieldByName(QStringLiteral("name"));
        const int unique = query->FieldByName(QStringLiteral("unique"));
        for (; !query->Eof(); query->Next()) {
            PDBIndex index = list->Add();
            index->Name = query->AsString(name);
            index->IsUnique = query->AsInteger(unique) == 1;
        }
    }
    for (TDBIndex* index : *list) {
        auto query
            = OpenQuery(QStringLiteral("select * from pragma_index_info(?1, 'main')"), { index->Name });
        const int name = query->FieldByName(QStringLiteral("name"));
        for (; !query->Eof(); query->Next())
            index->Columns->Add()->Field = query->AsString(name); // empty for an expression
    }
    return list;
}

std::unique_ptr<TDBForeignKeyList> TSQLiteDBConnectProperties::GetForeignKeys(const QString& Table)
{
    auto list = std::make_unique<TDBForeignKeyList>();
    auto query = OpenQuery(QStringLiteral("select * from pragma_foreign_key_list(?1, 'main')"), { Table });
    const int from = query->FieldByName(QStringLiteral("from"));
    const int table = query->FieldByName(QStringLiteral("table"));
    const int to = query->FieldByName(QStringLiteral("to"));
    const int onUpdate = query->FieldByName(QStringLiteral("on_update"));
    const int onDelete = query->FieldByName(QStringLiteral("on_delete"));
    for (; !query->Eof(); query->Next()) {
        PDBForeignKey key = list->Add();
        key->Columns = query->AsString(from);
        key->ForeignTable = query->AsString(table);
        key->ForeignColumns = query->AsString(to);
        key->UpdateRule = query->AsString(onUpdate);
        key->DeleteRule = query->AsString(onDelete);
    }
    return list;
}

std::unique_ptr<TDBTriggerList> TSQLiteDBConnectProperties::GetTriggers(const QString& Table)
{
    auto list = std::make_unique<TDBTriggerList>();
    // Table names in SQLite ignore the case of ASCII letters, as NOCASE does.
    auto query = OpenQuery(QStringLiteral("select name, sql from main.sqlite_master"
                                          " where type = 'trigger' and tbl_name = ?1 collate nocase"),
        { Table });
    for (; !query->Eof(); query->Next()) {
        PDBTrigger trigger = list->Add();
        trigger->Name = query->AsString(0);
        trigger->SQL = query->AsString(1);
    }
    return list;
}

QString TSQLiteDBConnectProperties::GetMetaSQL(TDBMetadata Meta, const QString& Name)
{
    static const char* const types[] = { "table", "view", "{stored}", "{function}", "trigger" };
    auto query = OpenQuery(
        QStringLiteral("select sql from main.sqlite_master where name = ?1 collate nocase and type = ?2"),
        { Name, QString::fromLatin1(types[Meta]) });
    return query->Eof() ? QString() : query->AsString(0);
}

bool TSQLiteDBConnectProperties::HasFurtherStatements(const QString& SQL) const
{
    const QByteArray text = SQL.toUtf8();
    // The first statement ends at the first ";" that completes it by the engine's own rules (strings,
    // comments and trigger bodies hold semicolons of their own).
    qsizetype end = -1;
    for (qsizetype semicolon = text.indexOf(';'); semicolon >= 0;
         semicolon = text.indexOf(';', semicolon + 1)) {
        if (sqlite3_complete(text.left(semicolon + 1).constData())) {
            end = semicolon + 1;
            break;
        }
    }
    if (end < 0)
        return false;
    // What follows: blanks, comments and empty statements are no statements.
    const char* p = text.constData() + end;
    const char* const stop = text.constData() + text.size();
    while (p < stop) {
        if (static_cast<unsigned char>(*p) <= ' ' || *p == ';') {
            ++p;
        } else if (*p == '-' && p + 1 < stop && p[1] == '-') {
            while (p < stop && *p != '\n')
                ++p;
        } else if (*p == '/' && p + 1 < stop && p[1] == '*') {
            const char* close = std::search(p + 2, stop, "*/", "*/" + 2);
            p = close == stop ? stop : close + 2; // an open comment runs to the end of the text
        } else {
            return true;
        }
    }
    return false;
}

QString TSQLiteDBConnectProperties::Keywords() const
{
    return QStringLiteral(
        "alter;analyze;attach;database;begin;transaction;commit;create;index;table;trigger;view;virtual;"
        "delete;"
        "detach;drop;end;explain;indexed;insert;on;conflict;pragma;reindex;release;savepoint;replace;"
        "rollback;"
        "vacuum;top;limit;like;and;or;not;null;match;avg;count;group_concat;max;min;sum;total;abs;changes;"
        "coalesce;glob;ifnull;hex;last_insert_rowid;length;load_extension;lower;ltrim;nullif;quote;random;"
        "randomblob;round;rtrim;soundex;sqlite_source_id;sqlite_version;substr;total_changes;trim;typeof;"
        "upper;"
        "zeroblob;date;time;datetime;julianday;strftime;by;is;primary;key;collate;autoincrement;default;"
        "constraint;check;foreign;references;cascade;restrict;action;deferrable;initially;deferred;immediate;"
        "after;before;of;when;update;set;old;new;as;left;join;inner;outer;natural;cross;union;into;values;"
        "integer;text;blob;varchar;nvarchar;word;date;time;datetime");
}
