// A forward-only query over one SQL statement: prepares the first statement of a text, runs it, and
// exposes the result columns with their metadata and field definitions, and the current row's values.
#pragma once
#include "platform/FieldDef.h"
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class TSQLite3Database;

// What the engine tells about one result column.
struct TSQLite3Column {
    QString ColumnName;
    int ColumnType = 0; // storage class of the first row's value (SQLITE_NULL when there is no row)
    QString ColumnDeclaration; // declared type text, empty for expressions
    QString ColumnOriginName; // the table column the value comes from, empty for expressions
    QString ColumnTableName;
    QString ColumnDatabaseName;
    bool ColumnIsPrimaryKey = false;
    bool ColumnNotNull = false;
};

class TSQLite3Query {
public:
    TSQLite3Query() = default;
    virtual ~TSQLite3Query();
    TSQLite3Query(const TSQLite3Query&) = delete;
    TSQLite3Query& operator=(const TSQLite3Query&) = delete;

    // The query closes with its database and forgets a database that is destroyed.
    TSQLite3Database* Database() const { return FDatabase; }
    void SetDatabase(TSQLite3Database* value);
    const QString& SelectSQL() const { return FSelectSQL; }
    void SetSelectSQL(const QString& value) { FSelectSQL = value; }
    // Values bound to ?1, ?2, ... when the query opens; markers without a value read as NULL.
    const QVariantList& Params() const { return FParams; }
    void SetParams(const QVariantList& value) { FParams = value; }

    // Prepares the first statement of SelectSQL (the rest of the text is ignored) and steps it once, so
    // a statement without result columns is carried out here. Opens a closed database first. An ATTACH
    // with a KEY clause goes to the page codec and gives no rows.
    void Open();
    void Close();
    bool Active() const { return FStmt != nullptr; }

    bool Eof() const { return FEof; }
    void Next();

    int FieldCount() const { return int(FFieldDefs.size()); }
    const std::vector<TFieldDef>& FieldDefs() const { return FFieldDefs; }
    const std::vector<TSQLite3Column>& Columns() const { return FColumns; }
    // -1 when no field has this name (compared ignoring case, as the engine does).
    int FieldIndex(const QString& name) const;
    // Like FieldIndex, but a missing field is an error naming it.
    int FieldByName(const QString& name) const;

    // Values of the current row. NULL reads as empty text, 0 and an empty byte string.
    int StorageType(int field) const;
    bool IsNull(int field) const;
    QString AsString(int field) const;
    qint64 AsInteger(int field) const;
    double AsFloat(int field) const;
    QByteArray AsBytes(int field) const;
    QVariant Value(int field) const; // null QVariant for NULL

    // The prepared statement positioned on the current row, for fast copies; null while closed.
    sqlite3_stmt* Handle() const { return FStmt; }

protected:
    // Called once per result column after the standard mapping has filled the definition.
    virtual void InitFieldDef(const TSQLite3Column& column, TFieldDef& fieldDef) { }

private:
    friend class TSQLite3Database;
    void Step();
    void BindParams();
    void BuildFields();
    void CheckField(int field) const;

    TSQLite3Database* FDatabase = nullptr;
    QString FSelectSQL;
    QVariantList FParams;
    sqlite3_stmt* FStmt = nullptr;
    sqlite3* FDb = nullptr;
    bool FEof = true;
    std::vector<TSQLite3Column> FColumns;
    std::vector<TFieldDef> FFieldDefs;
};

// The field type that a declared column type gives by SQLite's affinity rules; storageType (the first
// row's value) decides for a column without a declared type.
TFieldType FieldTypeOfDeclaration(const QString& declaration, int storageType);
