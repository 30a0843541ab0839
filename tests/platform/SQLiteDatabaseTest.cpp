#include "SQLiteDatabase.h"
#include "SQLiteError.h"
#include "SQLiteQuery.h"
#include "SQLiteTestFiles.h"
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

QStringList Column(TSQLite3Database& db, const QString& sql)
{
    TSQLite3Query q;
    q.SetDatabase(&db);
    q.SetSelectSQL(sql);
    q.Open();
    QStringList values;
    for (; !q.Eof(); q.Next())
        values << q.AsString(0);
    return values;
}

} // namespace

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
    EXPECT_FALSE(db.Connected());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(SQLiteDatabase, WithoutAFileNameNothingOpens)
{
    TSQLite3Database db;
    try {
        db.Open();
        FAIL() << "opened a database without a name";
    } catch (const ESQLite3& e) {
        EXPECT_EQ(e.ErrorCode(), SQLITE_CANTOPEN);
    }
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
    db.Execute("insert into t values(2); insert into t values(3)");
    db.SetConnected(false);
    EXPECT_FALSE(db.Connected());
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

TEST(SQLiteDatabase, ExecuteReportsTheEngineError)
{
    TSQLiteTestFolder folder;
    TSQLite3Database db;
    db.SetDatabaseName(folder.CreateDatabase(QStringLiteral("a.db"), "create table t(x unique);"));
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
        Column(db, QStringLiteral("select name from sqlite_master"));
        FAIL();
    } catch (const ESQLite3& e) {
        EXPECT_EQ(e.ErrorCode(), SQLITE_NOTADB);
    }
}

TEST(SQLiteDatabase, UTF16CollationIgnoresCaseAndSurvivesAReopen)
{
    TSQLiteTestFolder folder;
    TSQLite3Database db;
    db.SetDatabaseName(folder.CreateDatabase(QStringLiteral("a.db"),
        "create table t(x text);"
        "insert into t values('b'),('A'),('c'),('a');"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(Column(db, QStringLiteral("select x from t order by x collate UTF16, x")),
            QStringList({ "A", "a", "b", "c" }));
        EXPECT_EQ(Column(db, QStringLiteral("select 'x' = 'X' collate UTF16")), QStringList({ "1" }));
        db.Close();
    }
}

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
            EXPECT_EQ(c.code, 0);
        } catch (const ESQLite3& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("hidden"));
}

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
    q.SetSelectSQL(QStringLiteral("attach '%1' as wrong key 'key-2'").arg(secret));
    try {
        q.Open();
        ADD_FAILURE() << "attached with a wrong key";
    } catch (const ESQLite3& e) {
        EXPECT_EQ(e.ErrorCode(), SQLITE_NOTADB);
    }
    q.SetSelectSQL(QStringLiteral("attach '%1' as s1 key 'key-1'").arg(secret));
    q.Open();
    EXPECT_EQ(q.FieldCount(), 0);
    EXPECT_EQ(Column(db, QStringLiteral("select x from s1.s")), QStringList({ "42" }));

    // Through Execute, amid other statements.
    db.Execute(
        "insert into p values(1); attach '" + file + "' as s2 key 'key-1'; insert into p select x from s2.s");
    EXPECT_EQ(Column(db, QStringLiteral("select y from p order by y")), QStringList({ "1", "42" }));
}
