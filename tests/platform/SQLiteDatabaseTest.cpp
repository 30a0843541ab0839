/*
 * Exercises TSQLite3Database against files created in a TSQLiteTestFolder. It covers opening and
 * failing to open, closing and reopening on demand, engine errors passed on as ESQLite3 with the
 * engine's code, a case-blind UTF16 collation, password-encrypted files and keyed ATTACH, and
 * closing while statements are still live. Results are read through the Column helper and compared
 * as string lists. Several tests show that such a read opens a closed connection by itself. Each
 * test builds its own folder and database object, so no state carries from one test to the next.
 */
#include "platform/SQLiteDatabase.h"
#include "QueryColumn.h"
#include "SQLiteTestFiles.h"
#include "platform/SQLiteError.h"
#include "platform/SQLiteQuery.h"
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

// The failed open must report SQLITE_CANTOPEN and name the path in its message. It must also leave
// no file behind, so connecting never creates a database that is missing.
TEST(SQLiteDatabase, MissingFileIsNotCreatedAndTheErrorNamesIt)
{
    TSQLiteTestFolder folder;
    const QString path = folder.Path(QStringLiteral("absent.db"));
    TSQLite3Database db;
    db.SetDatabaseName(path);
    try {
        db.SetConnected(true);
        FAIL() << "opened a missing file";
    } catch (const ESQLite3& e) {
        EXPECT_EQ(e.ErrorCode(), SQLITE_CANTOPEN);
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
    }
    // After the failed open the object stays disconnected rather than half-open.
    EXPECT_FALSE(db.Connected());
    EXPECT_FALSE(QFileInfo::exists(path));
}

// With no database name, both an explicit Open and the open that a query triggers throw
// SQLITE_CANTOPEN.
TEST(SQLiteDatabase, WithoutAFileNameNothingOpens)
{
    TSQLite3Database db;
    try {
        db.Open();
        FAIL() << "opened a database without a name";
    } catch (const ESQLite3& e) {
        EXPECT_EQ(e.ErrorCode(), SQLITE_CANTOPEN);
    }
    // Column tries to open the connection on demand, and that attempt fails the same way, so
    // nothing is left connected.
    EXPECT_THROW(Column(db, QStringLiteral("select 1")), ESQLite3);
    EXPECT_FALSE(db.Connected());
}

TEST(SQLiteDatabase, OpensClosesAndReopensForAQuery)
{
    TSQLiteTestFolder folder;
    TSQLite3Database db;
    db.SetDatabaseName(
        folder.CreateDatabase(QStringLiteral("a.db"), "create table t(x); insert into t values(1);"));
    db.SetConnected(true);
    ASSERT_TRUE(db.Connected());
    // Execute runs both statements of the text; the later read of 1, 2, 3 proves the second insert
    // ran too.
    db.Execute("insert into t values(2); insert into t values(3)");
    db.SetConnected(false);
    EXPECT_FALSE(db.Connected());
    // Closing releases the engine handle itself, not just a flag.
    EXPECT_EQ(db.Handle(), nullptr);

    // A query on the closed connection opens the file again.
    EXPECT_EQ(Column(db, QStringLiteral("select x from t order by x")), QStringList({ "1", "2", "3" }));
    EXPECT_TRUE(db.Connected());

    // A new file name closes the connection; the next statement opens the new file.
    db.SetDatabaseName(
        folder.CreateDatabase(QStringLiteral("b.db"), "create table u(y); insert into u values(9);"));
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(Column(db, QStringLiteral("select y from u")), QStringList({ "9" }));
}

// A second insert of the same value breaks the unique constraint. Execute must pass on the
// engine's code and the text of its message.
TEST(SQLiteDatabase, ExecuteReportsTheEngineError)
{
    TSQLiteTestFolder folder;
    TSQLite3Database db;
    db.SetDatabaseName(folder.CreateDatabase(QStringLiteral("a.db"), "create table t(x unique);"));
    // SetConnected is never called, so Execute opens the connection by itself.
    db.Execute("insert into t values(1)");
    try {
        db.Execute("insert into t values(1)");
        FAIL();
    } catch (const ESQLite3& e) {
        EXPECT_EQ(e.ErrorCode(), SQLITE_CONSTRAINT);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("UNIQUE"))) << e.Message().toStdString();
    }
}

TEST(SQLiteDatabase, RandomBytesAreNotADatabase)
{
    TSQLiteTestFolder folder;
    TSQLite3Database db;
    db.SetDatabaseName(folder.CreateFile(QStringLiteral("noise.db"), TSQLiteTestFolder::RandomBytes()));
    db.SetConnected(true); // the engine reads nothing before the first statement
    try {
        // The first statement is where the header is read, so the failure appears here as
        // SQLITE_NOTADB rather than at open.
        Column(db, QStringLiteral("select name from sqlite_master"));
        FAIL();
    } catch (const ESQLite3& e) {
        EXPECT_EQ(e.ErrorCode(), SQLITE_NOTADB);
    }
}

// Running the same queries twice, with a Close in between, checks that the UTF16 collation is
// registered again on each reopen and is not lost with the old handle.
TEST(SQLiteDatabase, UTF16CollationIgnoresCaseAndSurvivesAReopen)
{
    TSQLiteTestFolder folder;
    TSQLite3Database db;
    db.SetDatabaseName(folder.CreateDatabase(QStringLiteral("a.db"),
        "create table t(x text);"
        "insert into t values('b'),('A'),('c'),('a');"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Ties under the case-blind collation fall back to the plain order of x. So 'A' and 'a'
        // tie first, and then 'A' sorts before 'a'.
        EXPECT_EQ(Column(db, QStringLiteral("select x from t order by x collate UTF16, x")),
            QStringList({ "A", "a", "b", "c" }));
        EXPECT_EQ(Column(db, QStringLiteral("select 'x' = 'X' collate UTF16")), QStringList({ "1" }));
        db.Close();
    }
}

// Each case opens a fresh connection with one password. The exact one reads the row, while an
// empty password or one that differs only in letter case gets SQLITE_NOTADB.
TEST(SQLiteDatabase, EncryptedFileOpensOnlyWithItsPassword)
{
    TSQLiteTestFolder folder;
    const QString path = folder.CreateEncryptedDatabase(
        QStringLiteral("secret.db"), "pässword", "create table t(x); insert into t values('hidden');");
    struct Case {
        const char* password;
        int code; // 0: opens
    };
    for (const Case c :
        { Case { "pässword", 0 }, Case { "", SQLITE_NOTADB }, Case { "Pässword", SQLITE_NOTADB } }) {
        SCOPED_TRACE(c.password);
        TSQLite3Database db;
        db.SetDatabaseName(path);
        db.SetPassword(QByteArray(c.password));
        try {
            EXPECT_EQ(Column(db, QStringLiteral("select x from t")), QStringList({ "hidden" }));
            // Reaching this line means the read succeeded, which only the case with code 0 allows.
            EXPECT_EQ(c.code, 0);
        } catch (const ESQLite3& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The row's text must not appear anywhere in the raw file bytes, so the stored pages are
    // really encrypted.
    EXPECT_FALSE(file.readAll().contains("hidden"));
}

// An ATTACH with a KEY clause must hand that key on for the attached file. This is checked through
// a query, inside a multi-statement Execute, and with the key computed by a subquery.
TEST(SQLiteDatabase, AttachWithKeyReachesTheCodec)
{
    TSQLiteTestFolder folder;
    const QString secret = folder.CreateEncryptedDatabase(
        QStringLiteral("secret.db"), "key-1", "create table s(x); insert into s values(42);");
    TSQLite3Database db;
    db.SetDatabaseName(folder.CreateDatabase(QStringLiteral("plain.db"), "create table p(y);"));
    const QByteArray file = secret.toUtf8();

    // Through a query: the ATTACH gives no rows.
    TSQLite3Query q;
    q.SetDatabase(&db);
    // A wrong key leaves the attached file unreadable, which the query reports as SQLITE_NOTADB
    // when it opens.
    q.SetSelectSQL(QStringLiteral("attach '%1' as wrong key 'key-2'").arg(secret));
    try {
        q.Open();
        ADD_FAILURE() << "attached with a wrong key";
    } catch (const ESQLite3& e) {
        EXPECT_EQ(e.ErrorCode(), SQLITE_NOTADB);
    }
    q.SetSelectSQL(QStringLiteral("attach '%1' as s1 key 'key-1'").arg(secret));
    q.Open();
    // A successful ATTACH yields no result columns.
    EXPECT_EQ(q.FieldCount(), 0);
    EXPECT_EQ(Column(db, QStringLiteral("select x from s1.s")), QStringList({ "42" }));

    // Through Execute, amid other statements.
    db.Execute(
        "insert into p values(1); attach '" + file + "' as s2 key 'key-1'; insert into p select x from s2.s");
    EXPECT_EQ(Column(db, QStringLiteral("select y from p order by y")), QStringList({ "1", "42" }));

    // A key that a scalar subquery gives.
    db.Execute("attach '" + file
        + "' as s3 key (select 'key-' || count(*) from p where y = 1);"
          " insert into p select x + 1 from s3.s");
    // 43 is the 42 read from the attached file plus one.
    EXPECT_EQ(Column(db, QStringLiteral("select y from p order by y")), QStringList({ "1", "42", "43" }));
}

namespace {

// Modules of the engine keep statements of their own on the handle and finalize them when the
// connection lets go of their tables.
struct VirtualTableCase {
    const char* name;
    const char* script;
    const char* query; // the query a data page or the SQL editor runs
    const char* columnsOf; // the table whose columns the tree expands; null for none
    QStringList expected;
};

// The cases cover fts5 searched with MATCH and read as a plain paged scan, then fts4, rtree, and
// json_each. json_each has no table of its own, so it has no columns to expand.
const VirtualTableCase virtualTableCases[] = {
    { "fts5",
        "create virtual table ft using fts5(body);"
        "insert into ft values('alpha beta'), ('gamma'), ('beta delta');",
        "select * from ft where ft match 'beta' order by rowid", "ft", { "alpha beta", "beta delta" } },
    { "fts5Scan", "create virtual table ft using fts5(body); insert into ft values('one'), ('two');",
        "select * from \"ft\" limit 100 offset 0", "ft", { "one", "two" } },
    { "fts4",
        "create virtual table f4 using fts4(body);"
        "insert into f4 values('red fox'), ('blue fox'), ('green');",
        "select body from f4 where f4 match 'fox' order by docid", "f4", { "red fox", "blue fox" } },
    { "rtree",
        "create virtual table rt using rtree(id, x0, x1, y0, y1);"
        "insert into rt values(1, 0, 1, 0, 1), (2, 5, 6, 5, 6);",
        "select id from rt where x0 >= 4", "rt", { "2" } },
    { "jsonEach", "create table docs(d); insert into docs values('[10, 20, 30]');",
        "select value from docs, json_each(docs.d) where value > 15", nullptr, { "20", "30" } },
};

} // namespace

// Every case runs on both a plain and an encrypted file. In each round it expands columns,
// queries, and leaves a query open while closing. A final query then reopens the file, and the
// object is destroyed while connected.
TEST(SQLiteDatabase, ConnectionsWithVirtualTablesCloseReopenAndDie)
{
    for (const bool encrypted : { false, true }) {
        for (const VirtualTableCase& c : virtualTableCases) {
            SCOPED_TRACE(std::string(c.name) + (encrypted ? " encrypted" : " plain"));
            TSQLiteTestFolder folder;
            const QString name = QStringLiteral("vt.db");
            const QString path = encrypted ? folder.CreateEncryptedDatabase(name, "pw", c.script)
                                           : folder.CreateDatabase(name, c.script);
            auto db = std::make_unique<TSQLite3Database>();
            db->SetDatabaseName(path);
            db->SetPassword(encrypted ? QByteArray("pw") : QByteArray());
            for (int round = 0; round < 2; ++round) {
                if (c.columnsOf) {
                    EXPECT_FALSE(Column(*db,
                        QStringLiteral("select name from pragma_table_info('%1')")
                            .arg(QString::fromUtf8(c.columnsOf)))
                                     .isEmpty());
                }
                EXPECT_EQ(Column(*db, QString::fromUtf8(c.query)), c.expected);
                // A query still open on the module's table when the connection closes.
                TSQLite3Query open;
                open.SetDatabase(db.get());
                open.SetSelectSQL(QString::fromUtf8(c.query));
                open.Open();
                // The query must hold a row, so that its statement is still mid-step when Close
                // runs.
                ASSERT_FALSE(open.Eof());
                db->Close();
                EXPECT_FALSE(db->Connected());
                // Closing the database also deactivates the query that used it.
                EXPECT_FALSE(open.Active());
            }
            EXPECT_EQ(Column(*db, QString::fromUtf8(c.query)), c.expected);
            db.reset(); // destroyed while open
        }
    }
}

// A statement prepared on the handle outside the connection's own queries neither blocks the close nor
// is finalized by it; the handle and its file go once that statement is finalized.
TEST(SQLiteDatabase, CloseWithAStatementOfOthersLetsGoOnceItIsFinalized)
{
    TSQLiteTestFolder folder;
    const QString path = folder.CreateEncryptedDatabase(
        QStringLiteral("a.db"), "pw", "create table t(x); insert into t values(1), (2);");
    TSQLite3Database db;
    db.SetDatabaseName(path);
    db.SetPassword("pw");
    db.Open();
    // This statement is prepared straight on the engine handle, outside any TSQLite3Query.
    sqlite3_stmt* foreign = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db.Handle(), "select x from t order by x", -1, &foreign, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(foreign), SQLITE_ROW);
    db.Close();
    EXPECT_FALSE(db.Connected());
    // After Close the statement still steps, so the handle was not torn down beneath it. It reads
    // the second row, whose value is 2.
    EXPECT_EQ(sqlite3_step(foreign), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(foreign, 0), 2);
    EXPECT_EQ(sqlite3_finalize(foreign), SQLITE_OK);
    // Once the foreign statement is finalized, a query opens the file again normally.
    EXPECT_EQ(Column(db, QStringLiteral("select count(*) from t")), QStringList({ "2" }));
}
