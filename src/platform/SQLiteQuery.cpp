/*
 * Runs one statement through a TSQLite3Database's handle and reads its rows. Open sends an ATTACH
 * ... KEY to the codec, or else prepares the text, binds FParams by position, steps once and
 * builds column metadata and field definitions from that first step. Next steps further, and the
 * accessors read the current row from the statement, with every field reading NULL once FEof is
 * set. FStmt, FDb, FEof, FColumns and FFieldDefs are set together by Open and cleared together by
 * Close. SetDatabase registers the query with its database through AttachQuery and DetachQuery.
 */
#include "platform/SQLiteQuery.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SQLiteError.h"
#include "platform/SQLiteKey.h"
#include <QRegularExpression>
#include <sqlite3.h>

namespace {

// The engine's name calls can return null, such as the table name of an expression column, and
// null becomes an empty string here.
QString Utf8OrEmpty(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Reads the first number after an opening parenthesis: "VARCHAR(40)" gives 40, "DECIMAL( 10, 2)"
// gives 10, and "TEXT" gives 0.
int DeclaredLength(const QString& declaration)
{
    static const QRegularExpression length(QStringLiteral("\\(\\s*(\\d+)"));
    const QRegularExpressionMatch m = length.match(declaration);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

TFieldType FieldTypeOfDeclaration(const QString& declaration, int storageType)
{
    // With no declared type, the first row's storage class decides; SQLITE_TEXT and SQLITE_NULL,
    // which an empty result records, both give wide string.
    if (declaration.trimmed().isEmpty()) {
        switch (storageType) {
        case SQLITE_INTEGER:
            return TFieldType::ftLargeint;
        case SQLITE_FLOAT:
            return TFieldType::ftFloat;
        case SQLITE_BLOB:
            return TFieldType::ftBlob;
        default:
            return TFieldType::ftWideString;
        }
    }
    // The engine's own affinity rules, in its order.
    const QString t = declaration.toUpper();
    // INT is tested first, so "BIGINT" and also "POINT" are integers even where a later test would
    // match.
    if (t.contains(QLatin1String("INT")))
        return TFieldType::ftLargeint;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB"))
        || t.contains(QLatin1String("TEXT")))
        return TFieldType::ftWideString;
    // "DOUBLE", "DECIMAL(10,2)" and "DATE" match none of these tests and fall through to float.
    if (t.contains(QLatin1String("BLOB")))
        return TFieldType::ftBlob;
    return TFieldType::ftFloat; // REAL and NUMERIC affinity
}

TSQLite3Query::~TSQLite3Query()
{
    // Detaching here leaves the database no pointer to a destroyed query; SetDatabase also
    // finalizes the statement first.
    SetDatabase(nullptr);
}

void TSQLite3Query::SetDatabase(TSQLite3Database* value)
{
    // Closing before the switch finalizes the statement on the connection it was prepared on.
    Close();
    if (FDatabase)
        FDatabase->DetachQuery(this);
    FDatabase = value;
    if (FDatabase)
        FDatabase->AttachQuery(this);
}

void TSQLite3Query::Open()
{
    // The hook check comes before Close, so a rejected call leaves the current statement as it
    // was.
    if (FDatabase)
        FDatabase->CheckNotInHook();
    Close();
    if (!FDatabase)
        throw ESQLite3(SQLITE_MISUSE, QStringLiteral("The query has no database"));
    // NeedHandle opens a closed database; the one handle serves attach, prepare and error
    // messages.
    sqlite3* db = FDatabase->NeedHandle();
    // The guard lives until Open returns, across the attach, prepare, bind and first step.
    const TSQLite3Database::TRunning running(*FDatabase);
    const QByteArray sql = FSelectSQL.toUtf8();
    bool handled = false;
    int rc = SQLiteExecAttach(db, sql.constData(), handled);
    if (rc != SQLITE_OK)
        ESQLite3::Raise(db, rc);
    // Once the codec has carried out the ATTACH, the query stays closed: no statement, no fields,
    // Eof true.
    if (handled)
        return;
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement is compiled; the tail pointer is not asked for, so the rest of the
    // text is dropped.
    rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        ESQLite3::Raise(db, rc);
    // Prepare succeeds with a null statement for text that holds only whitespace or comments.
    if (!stmt)
        throw ESQLite3(SQLITE_ERROR, QStringLiteral("The SQL text holds no statement"));
    // Set before binding so BindParams, Step and BuildFields can use them, and so Close in the
    // handler finalizes the statement.
    FStmt = stmt;
    FDb = db;
    try {
        BindParams();
        Step();
        BuildFields();
    } catch (...) {
        // Any failure leaves the query fully closed rather than holding a statement without
        // fields.
        Close();
        throw;
    }
}

void TSQLite3Query::Close()
{
    // A second call finds FStmt null and only clears state that is already empty.
    if (FStmt)
        sqlite3_finalize(FStmt);
    FStmt = nullptr;
    FDb = nullptr;
    FEof = true;
    FColumns.clear();
    FFieldDefs.clear();
}

void TSQLite3Query::BindParams()
{
    // Entry i binds to parameter i + 1 because the engine counts from 1; an entry past the
    // statement's last parameter makes the bind fail with the engine's range error.
    for (int i = 0; i < FParams.size(); ++i) {
        const QVariant& v = FParams[i];
        int rc;
        if (v.isNull()) {
            rc = sqlite3_bind_null(FStmt, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            // Bool binds as an integer: true as 1, false as 0.
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(FStmt, i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(FStmt, i + 1, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                // SQLITE_TRANSIENT makes the engine copy the bytes, since b goes out of scope at
                // the end of the case.
                rc = sqlite3_bind_blob64(
                    FStmt, i + 1, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
                break;
            }
            // Every other type binds as the UTF-8 text of QVariant::toString.
            default: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text64(
                    FStmt, i + 1, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            ESQLite3::Raise(FDb, rc);
    }
}

void TSQLite3Query::Step()
{
    // Each step, the ones from Next included, runs under the same guard as Open.
    const TSQLite3Database::TRunning running(*FDatabase);
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) {
        FEof = false;
        return;
    }
    // FEof is set before raising, so after a failed step every field reads NULL.
    FEof = true;
    if (rc != SQLITE_DONE)
        ESQLite3::Raise(FDb, rc);
}

void TSQLite3Query::Next()
{
    // On a closed query or after the last row this does nothing, so a while (!Eof()) Next() loop
    // ends without error.
    if (!FStmt || FEof)
        return;
    FDatabase->CheckNotInHook();
    Step();
}

void TSQLite3Query::BuildFields()
{
    // Runs after the first step, so FEof tells whether a row exists whose storage classes can be
    // read.
    const int count = sqlite3_column_count(FStmt);
    FColumns.resize(count);
    FFieldDefs.resize(count);
    for (int i = 0; i < count; ++i) {
        TSQLite3Column& c = FColumns[i];
        c.ColumnName = Utf8OrEmpty(sqlite3_column_name(FStmt, i));
        // With no row, SQLITE_NULL is recorded, and an undeclared column then maps to wide string.
        c.ColumnType = FEof ? SQLITE_NULL : sqlite3_column_type(FStmt, i);
        c.ColumnDeclaration = Utf8OrEmpty(sqlite3_column_decltype(FStmt, i));
        const char* database = sqlite3_column_database_name(FStmt, i);
        const char* table = sqlite3_column_table_name(FStmt, i);
        const char* origin = sqlite3_column_origin_name(FStmt, i);
        c.ColumnDatabaseName = Utf8OrEmpty(database);
        c.ColumnTableName = Utf8OrEmpty(table);
        c.ColumnOriginName = Utf8OrEmpty(origin);
        // Both names exist only for a column taken straight from a table; for an expression, or
        // when the lookup fails, both flags stay false.
        if (table && origin) {
            int notNull = 0, primaryKey = 0;
            if (sqlite3_table_column_metadata(
                    FDb, database, table, origin, nullptr, nullptr, &notNull, &primaryKey, nullptr)
                == SQLITE_OK) {
                c.ColumnNotNull = notNull != 0;
                c.ColumnIsPrimaryKey = primaryKey != 0;
            }
        }

        TFieldDef& f = FFieldDefs[i];
        f.Name = c.ColumnName;
        f.DataType = FieldTypeOfDeclaration(c.ColumnDeclaration, c.ColumnType);
        // Only text fields get a size: "VARCHAR(40)" gives 40, while a text type without a length,
        // or any other type, gives 0.
        f.Size = f.DataType == TFieldType::ftWideString ? DeclaredLength(c.ColumnDeclaration) : 0;
        f.Required = c.ColumnNotNull;
        // For example "orders.id"; empty for an expression column.
        f.Origin = c.ColumnTableName.isEmpty() ? QString()
                                               : c.ColumnTableName + QLatin1Char('.') + c.ColumnOriginName;
        InitFieldDef(c, f);
    }
}

int TSQLite3Query::FieldIndex(const QString& name) const
{
    // A linear search; when two columns share a name, as two "id" columns of a join do, the first
    // one wins.
    for (int i = 0; i < FieldCount(); ++i)
        if (FFieldDefs[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TSQLite3Query::FieldByName(const QString& name) const
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw Exception(QStringLiteral("Field '%1' not found").arg(name));
    return i;
}

void TSQLite3Query::CheckField(int field) const
{
    // FieldCount is 0 while the query is closed, so every index fails then.
    if (field < 0 || field >= FieldCount())
        throw Exception(QStringLiteral("Field index out of range (%1)").arg(field));
}

int TSQLite3Query::StorageType(int field) const
{
    CheckField(field);
    // After the last row there is no current row, so every field reports NULL without asking the
    // engine.
    return FEof ? SQLITE_NULL : sqlite3_column_type(FStmt, field);
}

bool TSQLite3Query::IsNull(int field) const
{
    return StorageType(field) == SQLITE_NULL;
}

QString TSQLite3Query::AsString(int field) const
{
    if (IsNull(field))
        return QString();
    // Pointer first, length second: the order the engine asks for when it converts.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, field));
    // The byte count keeps embedded zero bytes; a stored integer 42 reads as "42" because the
    // engine converts it.
    return QString::fromUtf8(text, sqlite3_column_bytes(FStmt, field));
}

qint64 TSQLite3Query::AsInteger(int field) const
{
    // Other storage classes are converted by the engine: text "17" reads as 17.
    return IsNull(field) ? 0 : sqlite3_column_int64(FStmt, field);
}

double TSQLite3Query::AsFloat(int field) const
{
    return IsNull(field) ? 0.0 : sqlite3_column_double(FStmt, field);
}

QByteArray TSQLite3Query::AsBytes(int field) const
{
    if (IsNull(field))
        return QByteArray();
    const auto* data = static_cast<const char*>(sqlite3_column_blob(FStmt, field));
    // A zero-length blob gives a null pointer with length 0, which makes an empty QByteArray.
    return QByteArray(data, sqlite3_column_bytes(FStmt, field));
}

QVariant TSQLite3Query::Value(int field) const
{
    // Each branch reads the value in its own storage class, so an integer stays a qint64 and text
    // is not converted.
    switch (StorageType(field)) {
    case SQLITE_INTEGER:
        return QVariant(AsInteger(field));
    case SQLITE_FLOAT:
        return QVariant(AsFloat(field));
    case SQLITE_TEXT:
        return QVariant(AsString(field));
    case SQLITE_BLOB:
        return QVariant(AsBytes(field));
    default:
        return QVariant();
    }
}
