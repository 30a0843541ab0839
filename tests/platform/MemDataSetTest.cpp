/*
 * Checks that TMemDataSet reads every cell back with the storage class and value the SQLite engine
 * gave it. A set is filled either by CopyFrom from an open TSQLite3Query or row by row through
 * SetFields and AppendRecord. For each test the fixture creates a fresh database holding a small
 * mixed table t and a 3000-row table n. Open points the shared query at that database and runs a
 * select, and it must come before CopyFrom. The tests cover range checks, long values, progress
 * callbacks that cancel, errors in the middle of a copy, sources without columns, reals written as
 * the engine writes them, UTF-16 databases, appends after a copy and the return of mapped memory.
 */
#include "platform/MemDataSet.h"
#include "SQLiteTestFiles.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SQLiteError.h"
#include "platform/SQLiteQuery.h"
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <sqlite3.h>

namespace {

// Builds a field definition that carries only a name, for sets filled by AppendRecord rather than
// copied from a query.
TFieldDef Field(const char* name)
{
    TFieldDef f;
    f.Name = QString::fromUtf8(name);
    return f;
}

class MemDataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Row 2 holds a non-null empty text and an empty blob, row 3 holds only NULLs, and row 4
        // holds non-ASCII text and a zero-length blob. n holds 1 to 3000, built by a recursive
        // CTE, for the tests that need many rows.
        FDb.SetDatabaseName(FFolder.CreateDatabase(QStringLiteral("m.db"),
            "create table t(id integer primary key, qty numeric(10,0), name text, data blob);"
            "insert into t values(1, 3.75, 'pen', x'0001ff');"
            "insert into t values(2, 5.0, '', x'');"
            "insert into t values(3, null, null, null);"
            "insert into t values(4, 12, 'Сирень 紫丁香', zeroblob(0));"
            "create table n(i);"
            "with recursive c(i) as (select 1 union all select i + 1 from c where i < 3000)"
            " insert into n select i from c;"));
    }
    // The shared query is pointed at FDb on each call, so one test may Open several statements in
    // turn.
    void Open(const QString& sql)
    {
        FQuery.SetDatabase(&FDb);
        FQuery.SetSelectSQL(sql);
        FQuery.Open();
    }
    // Declared before FDb and FQuery, so it is destroyed after them, since members are destroyed
    // in reverse order of declaration.
    TSQLiteTestFolder FFolder;
    TSQLite3Database FDb;
    TSQLite3Query FQuery;
};

} // namespace

TEST_F(MemDataSetTest, CellsKeepTheirStorageClass)
{
    Open(QStringLiteral("select * from t order by id"));
    TMemDataSet ds;
    // Field names keep the source's spelling and Origin is table.column, while FieldIndex ignores
    // case: "DATA" finds data at index 3.
    EXPECT_TRUE(ds.CopyFrom(FQuery));
    ASSERT_TRUE(ds.Active());
    ASSERT_EQ(ds.RecordCount(), 4);
    ASSERT_EQ(ds.FieldCount(), 4);
    EXPECT_EQ(ds.Fields()[1].Name, QStringLiteral("qty"));
    EXPECT_EQ(ds.Fields()[2].Origin, QStringLiteral("t.name"));
    EXPECT_EQ(ds.FieldIndex(QStringLiteral("DATA")), 3);

    struct Cell {
        int row, field;
        TCellType type;
        const char* text;
    };
    // Expected type and text of each cell, where blob texts are raw bytes. qty of row 0 stays real
    // because numeric affinity turns 3.75 into an integer only when no digits would be lost.
    const Cell cells[] = {
        { 0, 0, TCellType::ctInteger, "1" },
        { 0, 1, TCellType::ctReal, "3.75" },
        { 0, 2, TCellType::ctText, "pen" },
        { 0, 3, TCellType::ctBlob, "\x00\x01\xff" },
        { 1, 1, TCellType::ctInteger, "5" }, // numeric affinity stores 5.0 as an integer
        { 1, 2, TCellType::ctText, "" },
        { 1, 3, TCellType::ctBlob, "" },
        { 2, 1, TCellType::ctNull, "" },
        { 2, 2, TCellType::ctNull, "" },
        { 2, 3, TCellType::ctNull, "" },
        { 3, 1, TCellType::ctInteger, "12" },
        { 3, 2, TCellType::ctText, "Сирень 紫丁香" },
    };
    // Read backwards, so nothing depends on the order of access.
    for (int i = int(std::size(cells)) - 1; i >= 0; --i) {
        const Cell& c = cells[i];
        SCOPED_TRACE(testing::Message() << c.row << "," << c.field);
        EXPECT_EQ(ds.CellType(c.row, c.field), c.type);
        EXPECT_EQ(ds.IsNull(c.row, c.field), c.type == TCellType::ctNull);
        if (c.type == TCellType::ctBlob)
            EXPECT_EQ(ds.AsBytes(c.row, c.field), QByteArray(c.text, c.row == 0 ? 3 : 0));
        else
            EXPECT_EQ(ds.AsString(c.row, c.field), QString::fromUtf8(c.text));
    }
    EXPECT_DOUBLE_EQ(ds.AsFloat(0, 1), 3.75);
    EXPECT_EQ(ds.AsInteger(3, 0), 4);
    EXPECT_EQ(ds.Value(0, 1), QVariant(3.75));
    // NULL reads as an invalid QVariant, while the empty text of row 1 is a valid QVariant holding
    // a string, so the two stay distinguishable.
    EXPECT_FALSE(ds.Value(2, 2).isValid());
    EXPECT_EQ(ds.Value(1, 2), QVariant(QString()));
    EXPECT_TRUE(ds.Value(1, 2).isValid());
}

TEST_F(MemDataSetTest, OutOfRangeCellsRaise)
{
    // One column and four rows, so row -1, row 4, field 1 and field -1 each fall just outside the
    // set.
    Open(QStringLiteral("select id from t"));
    TMemDataSet ds;
    ds.CopyFrom(FQuery);
    for (auto [row, field] : { std::pair(-1, 0), std::pair(4, 0), std::pair(0, 1), std::pair(0, -1) })
        EXPECT_THROW(ds.CellType(row, field), Exception) << row << "," << field;
}

TEST_F(MemDataSetTest, LongValuesAndManyRows)
{
    const QString big(100000, QLatin1Char('x'));
    // Id 5 gets a 100000-character text and a 70000-byte blob, which together are the 170000 bytes
    // that MemoryUsed must exceed below.
    FDb.Execute("insert into t values(5, 0, '" + big.toUtf8() + "', randomblob(70000))");
    // The left join maps n.i 2996 to 3000 onto ids 1 to 5, so rows 2995 to 2999 carry t's values
    // and every earlier row has NULL name and data. Row r holds n.i = r + 1, so row 2995 is id 1,
    // "pen".
    Open(QStringLiteral("select t.name, t.data, n.i from n left join t on t.id = n.i - 2995 order by n.i"));
    TMemDataSet ds;
    ds.CopyFrom(FQuery);
    ASSERT_EQ(ds.RecordCount(), 3000);
    // Taking every 211th row samples the whole range without reading all 3000.
    for (int row = 0; row < 3000; row += 211)
        EXPECT_EQ(ds.AsInteger(row, 2), row + 1);
    EXPECT_EQ(ds.AsString(2999, 2), QStringLiteral("3000"));
    // QString comparison does not tell empty from null, so AsString alone cannot separate the
    // empty text from NULL; the CellType checks on the next lines do.
    EXPECT_EQ(ds.AsString(2996, 0), QString()); // the empty text of id 2
    EXPECT_EQ(ds.CellType(2996, 0), TCellType::ctText);
    EXPECT_EQ(ds.CellType(2997, 0), TCellType::ctNull);
    EXPECT_EQ(ds.AsString(2999, 0), big);
    EXPECT_EQ(ds.RawBytes(2999, 1).size(), 70000);
    EXPECT_EQ(ds.AsString(2995, 0), QStringLiteral("pen"));
    EXPECT_GT(ds.MemoryUsed(), std::size_t(170000));
}

TEST_F(MemDataSetTest, ProgressCanStopTheCopy)
{
    struct Case {
        int cancelAt; // 0: never
        int records;
        bool complete;
    };
    // cancelAt 1001 stops in the middle, 1 stops after the first record and 0 never stops. The
    // record whose callback set cancel is kept, so the record count equals cancelAt.
    for (const Case c : { Case { 1001, 1001, false }, Case { 1, 1, false }, Case { 0, 3000, true } }) {
        SCOPED_TRACE(c.cancelAt);
        Open(QStringLiteral("select i from n order by i"));
        TMemDataSet ds;
        int calls = 0;
        // The callback receives 1-based record numbers in order, with cancel false on entry.
        // Setting it stops the copy and makes CopyFrom return false.
        const bool complete = ds.CopyFrom(FQuery, [&](int recNo, bool& cancel) {
            EXPECT_EQ(recNo, ++calls);
            EXPECT_FALSE(cancel);
            cancel = recNo == c.cancelAt;
        });
        EXPECT_EQ(complete, c.complete);
        EXPECT_EQ(ds.RecordCount(), c.records);
        EXPECT_EQ(calls, c.records);
        // The last record kept holds its own number, which shows that no later row slipped in
        // after the cancel.
        EXPECT_EQ(ds.AsInteger(c.records - 1, 0), c.records);
    }
}

TEST_F(MemDataSetTest, SourceErrorKeepsTheRecordsCopied)
{
    // abs of the smallest 64-bit integer overflows, so the engine raises an error when it reaches
    // i = 1500, after 1499 rows have been read.
    Open(QStringLiteral("select case when i = 1500 then abs(-9223372036854775807 - 1) else i end from n"));
    TMemDataSet ds;
    // The error comes out of CopyFrom as ESQLite3 rather than as a false result, and the set keeps
    // the rows read before it.
    EXPECT_THROW(ds.CopyFrom(FQuery), ESQLite3);
    EXPECT_EQ(ds.RecordCount(), 1499);
    EXPECT_EQ(ds.AsInteger(1498, 0), 1499);
}

TEST_F(MemDataSetTest, SourceWithoutFieldsLeavesItClosed)
{
    TMemDataSet ds;
    // A field and a record from before, to show that a copy from a source without columns clears
    // them.
    ds.SetFields({ Field("old") });
    ds.AppendRecord({ 1 });
    // A delete has no result columns: CopyFrom still reports completion, but the set ends inactive
    // and empty.
    Open(QStringLiteral("delete from n where i > 10"));
    EXPECT_TRUE(ds.CopyFrom(FQuery));
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.FieldCount(), 0);
    EXPECT_EQ(ds.RecordCount(), 0);

    // A query that was never opened gives the same outcome.
    TSQLite3Query closed;
    EXPECT_TRUE(ds.CopyFrom(closed));
    EXPECT_FALSE(ds.Active());

    // Fields but no rows: open and empty.
    Open(QStringLiteral("select * from t where 0"));
    ds.CopyFrom(FQuery);
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.FieldCount(), 4);
    EXPECT_EQ(ds.RecordCount(), 0);
}

TEST(MemDataSet, AppendedValuesKeepTheirKind)
{
    TMemDataSet ds;
    // Appending before any fields are set raises.
    EXPECT_THROW(ds.AppendRecord({ 1 }), Exception);
    ds.SetFields({ Field("a"), Field("b"), Field("c") });
    // A value wider than 32 bits keeps its full width, a double stays real, and a QByteArray with
    // an embedded zero stays a blob of both bytes.
    ds.AppendRecord({ qint64(1) << 40, 0.5, QByteArray("\0z", 2) });
    // An empty QString is text, not NULL; only the invalid QVariant gives NULL.
    ds.AppendRecord({ QStringLiteral("text"), QString(""), QVariant() });
    // The bool is stored as an integer and reads back as 1, while 5.0 and -0.25 stay reals.
    ds.AppendRecord({ true, 5.0, -0.25 });
    EXPECT_EQ(ds.AsInteger(0, 0), qint64(1) << 40);
    EXPECT_EQ(ds.CellType(0, 1), TCellType::ctReal);
    EXPECT_EQ(ds.AsBytes(0, 2), QByteArray("\0z", 2));
    EXPECT_EQ(ds.CellType(1, 0), TCellType::ctText);
    EXPECT_EQ(ds.CellType(1, 1), TCellType::ctText);
    EXPECT_EQ(ds.CellType(1, 2), TCellType::ctNull);
    EXPECT_EQ(ds.AsInteger(2, 0), 1);
    EXPECT_EQ(ds.AsString(2, 1), QStringLiteral("5.0")); // reals read as the engine writes them
    EXPECT_EQ(ds.AsString(2, 2), QStringLiteral("-0.25"));
    ds.AppendRecord({ 7 });
    EXPECT_EQ(ds.CellType(3, 2), TCellType::ctNull); // missing values are NULL
}

namespace {

// Every cell of the copy against the engine's own value for the same row, read straight from the query.
void ExpectSameAsEngine(TSQLite3Database& db, const QString& sql, const TMemDataSet& ds)
{
    // Runs the same statement a second time, so each row of the copy is compared with a live row
    // from the engine.
    TSQLite3Query ref;
    ref.SetDatabase(&db);
    ref.SetSelectSQL(sql);
    ref.Open();
    ASSERT_EQ(ds.FieldCount(), ref.FieldCount());
    // Indexed by the value StorageType returns: 1 to 4 give integer, real, text and blob, and both
    // 0 and 5 give NULL.
    const TCellType byStorage[] = { TCellType::ctNull, TCellType::ctInteger, TCellType::ctReal,
        TCellType::ctText, TCellType::ctBlob, TCellType::ctNull };
    int row = 0;
    int mismatches = 0;
    // Stops after ten mismatching cells, so a broken copy does not flood the output.
    for (; !ref.Eof() && mismatches < 10; ref.Next(), ++row) {
        ASSERT_LT(row, ds.RecordCount());
        for (int f = 0; f < ref.FieldCount(); ++f) {
            const TCellType type = byStorage[ref.StorageType(f)];
            const QVariant want = ref.Value(f);
            // Besides type and value, a cell must agree on QVariant nullness, and for text
            // RawBytes must equal the UTF-8 of the engine's string byte for byte.
            const bool same = ds.CellType(row, f) == type && ds.Value(row, f) == want
                && ds.Value(row, f).isNull() == want.isNull()
                && (type != TCellType::ctText || ds.RawBytes(row, f) == ref.AsString(f).toUtf8());
            if (!same) {
                ++mismatches;
                ADD_FAILURE() << "row " << row << ", field " << ref.FieldDefs()[f].Name.toStdString() << ": "
                              << ds.AsString(row, f).left(40).toStdString() << " instead of "
                              << want.toString().left(40).toStdString();
            }
        }
    }
    // Equal counts show that the copy has no rows beyond the engine's result.
    EXPECT_EQ(row, ds.RecordCount());
}

} // namespace

// Each column of each group of rows is kept in the form that suits it; whatever the form, every cell reads
// back as the engine gave it. 2500 rows span two full groups and a partial one.
TEST_F(MemDataSetTest, EveryColumnShapeReadsBackExactly)
{
    // Each column tests one shape. seq and down step steadily and same is constant; seq_nulls has
    // sparse NULLs and first_null a single leading NULL. wide takes a product modulo 2^32 minus
    // 2^31, so it spans the signed 32-bit range. extreme cycles the 64-bit limits, and seq_jump
    // jumps to the largest integer every 1000th row. The others are reals with NULLs, short and
    // long texts, blobs, a column mixing every storage class, one that turns from integer to text
    // after row 1024, and an all-NULL column.
    const QString sql = QStringLiteral(
        "with recursive c(i) as (select 1 union all select i + 1 from c where i < 2500) select"
        " i as seq,"
        " 5000 - i * 3 as down,"
        " 7 as same,"
        " case when i % 97 = 0 then null else i end as seq_nulls,"
        " case when i = 1 then null else i * 10 end as first_null,"
        " (i * 2654435761) % 4294967296 - 2147483648 as wide,"
        " case i % 3 when 0 then 9223372036854775807 when 1 then -9223372036854775807 - 1 else 0 end as "
        "extreme,"
        " case when i % 1000 = 0 then 9223372036854775807 else i end as seq_jump,"
        " case when i % 3 = 0 then null else i / 7.0 end as real_nulls,"
        " case when i % 10 = 0 then null when i % 10 = 1 then '' else printf('%.*c', i % 50, 'x') end as "
        "text,"
        " case when i % 10 = 0 then printf('%.2000c', 'y') || i else 'Сирень' end as long_text,"
        " cast(printf('b%d', i) as blob) as bytes,"
        " case when i % 7 = 0 then x'' when i % 7 = 1 then null else zeroblob(i % 5) end as blob_nulls,"
        " case i % 5 when 0 then i when 1 then i * 0.5 when 2 then 'x' || i when 3 then cast(i as blob)"
        "   else null end as mixed,"
        " case when i < 1025 then i else 'late text ' || i end as changes,"
        " null as none"
        " from c");
    Open(sql);
    TMemDataSet ds;
    ASSERT_TRUE(ds.CopyFrom(FQuery));
    ASSERT_EQ(ds.RecordCount(), 2500);
    ExpectSameAsEngine(FDb, sql, ds);
    // The texts of long_text pass 64 KB in every group; they are still whole.
    EXPECT_EQ(ds.AsString(2499, 10).size(), 2000 + 4);
    // Field 7 is seq_jump. Row 999 is i = 1000, where it takes the largest integer, and row 1000
    // is back to i = 1001.
    EXPECT_EQ(ds.AsInteger(999, 7), INT64_MAX);
    EXPECT_EQ(ds.AsInteger(1000, 7), 1001);
}

// Reals read as the text that the engine itself gives them, awkward values and random bit patterns
// alike; NaN, which the engine stores as NULL, is NULL when appended too.
TEST_F(MemDataSetTest, RealsReadAsTheEngineWritesThem)
{
    struct TCase {
        double Value;
        const char* Text; // as the engine writes it
    };
    const TCase awkward[] = {
        { 1e20, "1.0e+20" },
        { -0.0, "0.0" },
        { 0.0, "0.0" },
        { std::numeric_limits<double>::infinity(), "Inf" },
        { -std::numeric_limits<double>::infinity(), "-Inf" },
        { 1e-7, "1.0e-07" },
        { 0.1, "0.1" },
        { 1e15, "1.0e+15" },
        { 123456789012345680000.0, "1.23456789012346e+20" },
        { 123456789012345.6, "123456789012346.0" },
        { 9007199254740993.0, "9.00719925474099e+15" },
        { 1.0 / 3, "0.333333333333333" },
        { -2.5, "-2.5" },
        { 5e-324, "4.94065645841247e-324" },
        { 2.2250738585072014e-308, "2.2250738585072e-308" },
        { std::numeric_limits<double>::max(), "1.79769313486232e+308" },
    };
    // The table is filled through the C API, because sqlite3_bind_double stores the exact bits of
    // each double, which no SQL literal can do for every pattern.
    FDb.Open();
    FDb.Execute("create table r(x real)");
    // One transaction holds all 5016 inserts, so they are not committed one by one.
    FDb.Execute("begin");
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(FDb.Handle(), "insert into r values(?1)", -1, &insert, nullptr), SQLITE_OK);
    auto add = [&](double v) {
        sqlite3_bind_double(insert, 1, v);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    };
    for (const TCase& c : awkward)
        add(c.Value);
    // A 64-bit xorshift: each step gives a new bit pattern, which is copied into a double so that
    // any exponent, infinity, NaN or subnormal may occur.
    std::uint64_t bits = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 5000; ++i) {
        bits ^= bits << 13;
        bits ^= bits >> 7;
        bits ^= bits << 17;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        add(v);
    }
    sqlite3_finalize(insert);
    FDb.Execute("commit");

    // The second column is the engine's own text for each value, and it serves as the reference
    // for the random rows.
    Open(QStringLiteral("select x, cast(x as text) from r order by rowid"));
    TMemDataSet ds;
    ASSERT_TRUE(ds.CopyFrom(FQuery));
    for (int i = 0; i < int(std::size(awkward)); ++i)
        EXPECT_EQ(ds.AsString(i, 0), QLatin1String(awkward[i].Text)) << "value " << i;
    int mismatches = 0;
    for (int row = 0; row < ds.RecordCount() && mismatches < 10; ++row) {
        // A NaN pattern arrives as NULL in both columns, so nullness is compared as well as text.
        if (ds.AsString(row, 0) != ds.AsString(row, 1) || ds.IsNull(row, 0) != ds.IsNull(row, 1)) {
            ++mismatches;
            ADD_FAILURE() << "row " << row << ": " << ds.AsString(row, 0).toStdString() << " instead of "
                          << ds.AsString(row, 1).toStdString();
        }
    }

    TMemDataSet appended;
    appended.SetFields({ Field("x") });
    // AppendRecord turns NaN into NULL as the engine does, and 1e20 reads in the engine's exponent
    // form.
    appended.AppendRecord({ std::numeric_limits<double>::quiet_NaN() });
    appended.AppendRecord({ 1e20 });
    EXPECT_TRUE(appended.IsNull(0, 0));
    EXPECT_EQ(appended.AsString(1, 0), QStringLiteral("1.0e+20"));
}

// Texts of a database kept in UTF-16 come out as UTF-8, byte for byte as the engine converts them.
TEST_F(MemDataSetTest, TextsOfAUtf16DatabaseReadBackExactly)
{
    for (const char* encoding : { "UTF-16le", "UTF-16be" }) {
        SCOPED_TRACE(encoding);
        const QByteArray script = QByteArray("pragma encoding = '") + encoding + "';"
            + "create table u(t, b);"
              "insert into u values('pen', x'00ff'), ('', x''), (null, null), ('Сирень 紫丁香 😀', 'x');"
              "with recursive c(i) as (select 1 union all select i + 1 from c where i < 1500)"
              " insert into u select printf('%.*c', i % 30, 'ä') || i, cast(i as blob) from c;";
        TSQLite3Database db;
        // Each encoding gets its own file name, so the two databases never share a file.
        db.SetDatabaseName(FFolder.CreateDatabase(QStringLiteral("%1.db").arg(encoding), script.constData()));
        const QString sql = QStringLiteral("select t, b from u");
        TSQLite3Query query;
        query.SetDatabase(&db);
        query.SetSelectSQL(sql);
        query.Open();
        TMemDataSet ds;
        ASSERT_TRUE(ds.CopyFrom(query));
        ASSERT_EQ(ds.RecordCount(), 1504);
        EXPECT_EQ(ds.AsString(3, 0), QStringLiteral("Сирень 紫丁香 😀"));
        EXPECT_EQ(ds.CellType(1, 0), TCellType::ctText);
        // The value 'x' inserted into b stays text, because the column has no declared type.
        EXPECT_EQ(ds.CellType(3, 1), TCellType::ctText);
        ExpectSameAsEngine(db, sql, ds);
    }
}

TEST_F(MemDataSetTest, RecordsAppendedAfterACopyJoinItsLastRows)
{
    // 1500 copied rows whose third column is all NULL; AppendRecord then adds 600 more.
    Open(QStringLiteral("select i, 'n' || i, null from n where i <= 1500 order by i"));
    TMemDataSet ds;
    ds.CopyFrom(FQuery);
    for (int i = 1501; i <= 2100; ++i)
        ds.AppendRecord({ i, QStringLiteral("n%1").arg(i), i % 2 ? QVariant(0.5) : QVariant() });
    ASSERT_EQ(ds.RecordCount(), 2100);
    // Rows on both sides of 1024 and 2048, the first and last rows, and the border at 1500 between
    // copied and appended rows.
    for (int row : { 0, 1023, 1024, 1499, 1500, 2047, 2048, 2099 }) {
        SCOPED_TRACE(row);
        EXPECT_EQ(ds.AsInteger(row, 0), row + 1);
        EXPECT_EQ(ds.AsString(row, 1), QStringLiteral("n%1").arg(row + 1));
        EXPECT_EQ(ds.IsNull(row, 2), row < 1500 || (row + 1) % 2 == 0);
    }
    // Row 1500 is i = 1501, the first appended row, which is odd and so holds 0.5.
    EXPECT_EQ(ds.AsFloat(1500, 2), 0.5);
}

// A large result lives in areas taken from the system; they go back when the set goes, and the next set
// that takes them over reads as exactly as the first.
TEST_F(MemDataSetTest, LargeResultsReadBackAndGiveTheirMemoryBack)
{
    // 300000 rows of integer, text and real.
    const QString sql
        = QStringLiteral("with recursive c(i) as (select 1 union all select i + 1 from c where i < 300000)"
                         " select i, printf('%.*c', i % 40, 'z') || i, i * 0.5 from c");
    // The baseline is taken first, so memory mapped by other live sets does not affect the
    // comparison.
    const std::size_t before = TMemDataSet::MappedBytes();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Open(sql);
        auto ds = std::make_unique<TMemDataSet>();
        ASSERT_TRUE(ds->CopyFrom(FQuery));
        // Once CopyFrom has returned, the set reads back without its source.
        FQuery.Close();
        EXPECT_GT(TMemDataSet::MappedBytes(), before);
        ExpectSameAsEngine(FDb, sql, *ds);
        // Destroying the set must give back exactly what it mapped. The second round checks that a
        // set taking over that memory reads just as exactly.
        ds.reset();
        EXPECT_EQ(TMemDataSet::MappedBytes(), before);
    }
}
