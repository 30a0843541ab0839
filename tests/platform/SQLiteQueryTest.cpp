/*
 * Exercises TSQLite3Query over a fixture database holding an orders table, keyed on two columns,
 * and an empty log table. It covers column metadata and field definitions, the mapping from
 * declared types to field types, values of the current row, running only the first statement,
 * error reporting, a field-definition hook, lifetime tied to the database, and positional
 * parameters. The fixture's Open helper sets the database and the SQL before calling Open, and
 * every test follows that order. Opening a query reconnects a closed database.
 */
#include "platform/SQLiteQuery.h"
#include "SQLiteTestFiles.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SQLiteError.h"
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// SetUp writes q.db with the rows (1, 1, 'pen', 3.75, '') and (1, 2, 'ink', 5, null). Each test
// gets a fresh folder and database object.
class SQLiteQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FDb.SetDatabaseName(FFolder.CreateDatabase(QStringLiteral("q.db"),
            "create table orders(shop integer not null, no integer, item text, qty numeric(10,0), note "
            "varchar(40),"
            " primary key(shop, no));"
            "insert into orders values(1, 1, 'pen', 3.75, '');"
            "insert into orders values(1, 2, 'ink', 5, null);"
            "create table log(line);"));
    }
    // Opening prepares and runs the statement, so any error throws from here.
    void Open(TSQLite3Query& q, const QString& sql)
    {
        q.SetDatabase(&FDb);
        q.SetSelectSQL(sql);
        q.Open();
    }
    TSQLiteTestFolder FFolder;
    TSQLite3Database FDb;
};

} // namespace

// An alias changes ColumnName but keeps the origin name. An expression column has no declaration,
// origin, table or database.
TEST_F(SQLiteQueryTest, ColumnMetadata)
{
    TSQLite3Query q;
    Open(q, QStringLiteral("select shop, no as number, item, qty, note, shop + no from orders"));
    struct Expected {
        const char* name;
        const char* declaration;
        const char* origin;
        bool primaryKey;
        bool notNull;
    };
    const Expected expected[] = {
        { "shop", "INTEGER", "shop", true, true },
        { "number", "INTEGER", "no", true, false },
        { "item", "TEXT", "item", false, false },
        { "qty", "numeric(10,0)", "qty", false, false },
        { "note", "varchar(40)", "note", false, false },
        { "shop + no", "", "", false, false },
    };
    ASSERT_EQ(q.FieldCount(), int(std::size(expected)));
    for (int i = 0; i < q.FieldCount(); ++i) {
        SCOPED_TRACE(i);
        const TSQLite3Column& c = q.Columns()[i];
        EXPECT_EQ(c.ColumnName, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(c.ColumnDeclaration, QString::fromUtf8(expected[i].declaration));
        EXPECT_EQ(c.ColumnOriginName, QString::fromUtf8(expected[i].origin));
        EXPECT_EQ(c.ColumnIsPrimaryKey, expected[i].primaryKey);
        EXPECT_EQ(c.ColumnNotNull, expected[i].notNull);
        EXPECT_EQ(q.FieldDefs()[i].Required, expected[i].notNull);
        // Only columns that have an origin come from orders in main, and the field's Origin joins
        // the table name to the original column name.
        const bool fromTable = *expected[i].origin != 0;
        EXPECT_EQ(c.ColumnTableName, fromTable ? QStringLiteral("orders") : QString());
        EXPECT_EQ(c.ColumnDatabaseName, fromTable ? QStringLiteral("main") : QString());
        EXPECT_EQ(
            q.FieldDefs()[i].Origin, fromTable ? QStringLiteral("orders.") + c.ColumnOriginName : QString());
    }
    // Lookup goes by result name and ignores case, so NUMBER finds column 1. The original name no
    // is not found, and FieldByName throws for it.
    EXPECT_EQ(q.FieldIndex(QStringLiteral("NUMBER")), 1);
    EXPECT_EQ(q.FieldIndex(QStringLiteral("no")), -1);
    EXPECT_THROW(q.FieldByName(QStringLiteral("no")), Exception);
}

// A declared type decides the field type whatever the stored value. Only an empty declaration
// falls back to the value's storage class, where NULL gives a wide string.
TEST(SQLiteFieldType, FollowsTheDeclaredTypeOrTheFirstValue)
{
    struct Case {
        const char* declaration;
        int storage;
        TFieldType type;
    };
    const Case cases[] = {
        { "INTEGER", SQLITE_TEXT, TFieldType::ftLargeint },
        { "tinyint", SQLITE_NULL, TFieldType::ftLargeint },
        { "varchar(10)", SQLITE_INTEGER, TFieldType::ftWideString },
        { "NCHAR", SQLITE_NULL, TFieldType::ftWideString },
        { "clob", SQLITE_NULL, TFieldType::ftWideString },
        { "blob", SQLITE_NULL, TFieldType::ftBlob },
        { "real", SQLITE_NULL, TFieldType::ftFloat },
        { "double precision", SQLITE_NULL, TFieldType::ftFloat },
        { "numeric(10,2)", SQLITE_NULL, TFieldType::ftFloat },
        { "", SQLITE_INTEGER, TFieldType::ftLargeint },
        { "", SQLITE_FLOAT, TFieldType::ftFloat },
        { "", SQLITE_TEXT, TFieldType::ftWideString },
        { "", SQLITE_BLOB, TFieldType::ftBlob },
        { "", SQLITE_NULL, TFieldType::ftWideString },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldTypeOfDeclaration(QString::fromUtf8(c.declaration), c.storage), c.type)
            << c.declaration << " " << c.storage;
}

TEST_F(SQLiteQueryTest, ValuesOfTheCurrentRow)
{
    TSQLite3Query q;
    Open(q, QStringLiteral("select item, qty, note, x'00ff', 2.5 from orders order by no"));
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.AsString(0), QStringLiteral("pen"));
    EXPECT_EQ(q.StorageType(1), SQLITE_FLOAT); // a real in a numeric(10,0) column keeps its fraction
    EXPECT_DOUBLE_EQ(q.AsFloat(1), 3.75);
    EXPECT_FALSE(q.IsNull(2));
    EXPECT_TRUE(q.AsString(2).isEmpty());
    // The blob literal keeps its zero byte, so AsBytes returns both bytes.
    EXPECT_EQ(q.AsBytes(3), QByteArray("\x00\xff", 2));
    EXPECT_EQ(q.Value(4), QVariant(2.5));
    EXPECT_EQ(q.FieldDefs()[0].DataType, TFieldType::ftWideString);
    EXPECT_EQ(q.FieldDefs()[3].DataType, TFieldType::ftBlob); // taken from the first value
    q.Next();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.AsInteger(1), 5);
    EXPECT_TRUE(q.IsNull(2));
    EXPECT_FALSE(q.Value(2).isValid());
    q.Next();
    // Past the last row, Eof holds and every column reads as null.
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.IsNull(0));
    q.Next(); // stays at the end
    EXPECT_TRUE(q.Eof());
    // The result has five columns, so index 5 does not exist and reading it throws.
    EXPECT_THROW(q.AsString(5), Exception);
}

// Only the first insert runs, so log ends with one row. The statement yields no columns and is at
// Eof at once.
TEST_F(SQLiteQueryTest, RunsOnlyTheFirstStatement)
{
    TSQLite3Query q;
    Open(q, QStringLiteral("insert into log values('one'); insert into log values('two')"));
    EXPECT_EQ(q.FieldCount(), 0);
    EXPECT_TRUE(q.Eof());
    Open(q, QStringLiteral("select count(*) from log"));
    EXPECT_EQ(q.AsInteger(0), 1);
}

// Each bad text throws ESQLite3 with the engine code and a message fragment, and leaves the query
// inactive. Empty, blank and comment-only texts count as holding no statement.
TEST_F(SQLiteQueryTest, TextsThatFail)
{
    struct Case {
        const char* sql;
        int code;
        const char* message;
    };
    const Case cases[] = {
        { "", SQLITE_ERROR, "holds no statement" },
        { "   \n ", SQLITE_ERROR, "holds no statement" },
        { "-- only a comment", SQLITE_ERROR, "holds no statement" },
        { "select from", SQLITE_ERROR, "syntax error" },
        { "select * from missing", SQLITE_ERROR, "no such table: missing" },
        { "select abs(-9223372036854775807 - 1)", SQLITE_ERROR, "integer overflow" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TSQLite3Query q;
        try {
            Open(q, QString::fromUtf8(c.sql));
            ADD_FAILURE() << "no error";
        } catch (const ESQLite3& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.Message().toStdString();
        }
        EXPECT_FALSE(q.Active());
    }
}

// Overriding InitFieldDef lets a subclass see each column with its type already chosen and change
// the definition.
class THookedQuery : public TSQLite3Query {
public:
    QStringList Seen;

protected:
    void InitFieldDef(const TSQLite3Column& column, TFieldDef& fieldDef) override
    {
        Seen << column.ColumnName + QLatin1Char(':') + QString::number(int(fieldDef.DataType));
        // This size must survive into FieldDefs, which shows the hook's changes are kept.
        fieldDef.Size = 7;
    }
};

TEST_F(SQLiteQueryTest, FieldDefinitionHookSeesEveryColumnOnce)
{
    THookedQuery q;
    Open(q, QStringLiteral("select item, no from orders"));
    EXPECT_EQ(q.Seen,
        QStringList({ QStringLiteral("item:%1").arg(int(TFieldType::ftWideString)),
            QStringLiteral("no:%1").arg(int(TFieldType::ftLargeint)) }));
    EXPECT_EQ(q.FieldDefs()[0].Size, 7);
}

// Closing the database closes its queries, and reopening the query reconnects the database.
// Destroying a database clears the query's pointer to it, so Open then throws.
TEST_F(SQLiteQueryTest, ClosesWithItsDatabase)
{
    TSQLite3Query q;
    Open(q, QStringLiteral("select item from orders order by no"));
    FDb.Close();
    EXPECT_FALSE(q.Active());
    EXPECT_TRUE(q.Eof());
    q.Open(); // and opens them both again
    EXPECT_TRUE(FDb.Connected());
    EXPECT_EQ(q.AsString(0), QStringLiteral("pen"));

    // A second database on the same file is destroyed while its query is still open.
    auto db = std::make_unique<TSQLite3Database>();
    db->SetDatabaseName(FDb.DatabaseName());
    TSQLite3Query orphan;
    orphan.SetDatabase(db.get());
    orphan.SetSelectSQL(QStringLiteral("select 1"));
    orphan.Open();
    db.reset();
    EXPECT_EQ(orphan.Database(), nullptr);
    EXPECT_FALSE(orphan.Active());
    EXPECT_THROW(orphan.Open(), ESQLite3);
}

TEST_F(SQLiteQueryTest, BindsParametersByPosition)
{
    TSQLite3Query q;
    // Values bind in order: the first value goes to ?1 and the fifth to ?5. No value is given for
    // ?6.
    q.SetParams({ QStringLiteral("orders"), 2, QVariant(), QByteArray("\x01", 1), 0.5 });
    Open(q,
        QStringLiteral("select name, ?2 + 1, ?3 is null, typeof(?4), ?5, ?6 is null from sqlite_master where "
                       "name = ?1"));
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.AsString(0), QStringLiteral("orders"));
    // ?2 is bound to 2, and adding 1 gives 3.
    EXPECT_EQ(q.AsInteger(1), 3);
    EXPECT_EQ(q.AsInteger(2), 1);
    EXPECT_EQ(q.AsString(3), QStringLiteral("blob"));
    EXPECT_DOUBLE_EQ(q.AsFloat(4), 0.5);
    EXPECT_EQ(q.AsInteger(5), 1); // a marker without a value reads as NULL

    // Two values are given but the statement has only one marker, so binding the second fails with
    // SQLITE_RANGE.
    q.SetParams({ 1, 2 });
    try {
        Open(q, QStringLiteral("select ?1"));
        ADD_FAILURE() << "bound a value to a marker that is not there";
    } catch (const ESQLite3& e) {
        EXPECT_EQ(e.ErrorCode(), SQLITE_RANGE);
    }
}
