// Keying, rekeying, ATTACH with and without KEY, and VACUUM on encrypted databases.
#include "CodecTestSupport.h"

#include <algorithm>
#include <tuple>

using namespace codectest;

namespace {

// 400 rows of 300 random bytes each, named 'row-1' to 'row-400'.
const char* const rows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<400)"
                         " INSERT INTO t SELECT i, 'row-' || i, randomblob(300) FROM n;";
const char* const summary = "SELECT count(*) || ' ' || sum(length(data)) || ' ' || max(name) FROM t";
// 400 rows of 300 bytes give 120000. max(name) compares text, so 'row-99' beats 'row-400' because
// '9' sorts after '4'.
const char* const expectedSummary = "400 120000 row-99";

// Page size and journal mode are set before the table is created, while the file is still empty. A
// failing ASSERT here returns from this helper only, so the calling test records the failure but
// keeps running.
void createFilled(const std::string& path, const std::string& password, const char* journalMode = "delete",
    int pageSize = 4096)
{
    sqlite3* db = openCodec(path, password);
    ASSERT_EQ(exec(db, "PRAGMA page_size=" + std::to_string(pageSize)), SQLITE_OK);
    ASSERT_EQ(query(db, std::string("PRAGMA journal_mode=") + journalMode), journalMode);
    ASSERT_EQ(exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, data BLOB)"), SQLITE_OK);
    ASSERT_EQ(exec(db, rows), SQLITE_OK);
    ASSERT_EQ(qsClose(db), SQLITE_OK);
}

// The content as the given password reads it; a plain open for an empty password.
std::string summaryWith(const std::string& path, const std::string& password)
{
    sqlite3* db = openCodec(path, password);
    std::string result = query(db, summary);
    // Integrity is checked only when the rows read right. A damaged but readable file then reports
    // 'integrity failed', and any error text passes through unchanged.
    if (result == expectedSummary && query(db, "PRAGMA integrity_check") != "ok")
        result = "integrity failed";
    qsClose(db);
    return result;
}

// Decrypts the file with the reference at the given page size into reference.db in dir, which each
// call overwrites. It reports whether the plain engine finds that copy intact.
bool referenceDecodes(const std::string& path, const std::string& password, uint32_t pageSize, TempDir& dir)
{
    writeFile(
        dir.file("reference.db"), referenceDatabase(readFile(path), referenceKey(password), pageSize, false));
    sqlite3* db = openPlain(dir.file("reference.db"));
    const bool ok = query(db, "PRAGMA integrity_check") == "ok";
    sqlite3_close(db);
    return ok;
}

TEST(CodecKey, NullOrEmptyKeyRemovesTheCodecAndRawKeyIsTakenAsItIs)
{
    TempDir dir;
    createFilled(dir.file("enc.db"), "pw");
    sqlite3* db = openCodec(dir.file("enc.db"), "pw");
    const void* raw = nullptr;
    int rawLength = 0;
    ASSERT_EQ(codecGetKey(db, 0, &raw, &rawLength), SQLITE_OK);
    // codecGetKey reports the derived key with a negative length, -60 here, and its 60 bytes equal
    // the reference derivation of the password.
    ASSERT_EQ(rawLength, -60);
    EXPECT_EQ(
        Bytes(static_cast<const uint8_t*>(raw), static_cast<const uint8_t*>(raw) + 60), referenceKey("pw"));
    // Copied now, because the later codecGetKey call overwrites raw with null.
    const Bytes derived(static_cast<const uint8_t*>(raw), static_cast<const uint8_t*>(raw) + 60);

    // A null key removes the codec whatever the length, so the encrypted pages are read as they
    // are and fail.
    EXPECT_EQ(qsKey(db, nullptr, 5), SQLITE_OK);
    EXPECT_EQ(query(db, summary), notADatabase());
    EXPECT_EQ(codecGetKey(db, 0, &raw, &rawLength), SQLITE_OK);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(rawLength, 0);
    // A negative length takes the 60 bytes as the key itself, with no derivation, and the file
    // reads again.
    EXPECT_EQ(qsKey(db, derived.data(), -60), SQLITE_OK);
    EXPECT_EQ(query(db, summary), expectedSummary);
    // Length 0 makes the key empty, which removes the codec even though the pointer is not null.
    EXPECT_EQ(qsKey(db, "pw", 0), SQLITE_OK);
    EXPECT_EQ(query(db, summary), notADatabase());
    EXPECT_EQ(qsKey(db, "pw", 2), SQLITE_OK);
    EXPECT_EQ(query(db, summary), expectedSummary);
    qsClose(db);
}

TEST(CodecKey, DatabaseNamesIgnoreCaseAndUnknownNamesFail)
{
    TempDir dir;
    createFilled(dir.file("enc.db"), "pw");
    sqlite3* db = openCodec(dir.file("enc.db"), "");
    // Database names match without regard to case, so MAIN keys main.
    EXPECT_EQ(qsKeyV2(db, "MAIN", "pw", 2), SQLITE_OK);
    EXPECT_EQ(query(db, summary), expectedSummary);
    EXPECT_EQ(qsKeyV2(db, "nosuch", "pw", 2), SQLITE_ERROR);
    // The failure message is left on the connection, readable through sqlite3_errmsg.
    EXPECT_STREQ(sqlite3_errmsg(db), "no such database: nosuch");
    EXPECT_EQ(qsRekeyV2(db, "other", "pw", 2), SQLITE_ERROR);
    EXPECT_STREQ(sqlite3_errmsg(db), "no such database: other");
    // The temp database accepts a key and the call succeeds.
    EXPECT_EQ(qsKeyV2(db, "temp", "pw", 2), SQLITE_OK);
    qsClose(db);
}

TEST(CodecKey, InMemoryDatabaseAcceptsAKeyAndStaysUsable)
{
    sqlite3* db = openCodec(":memory:", "pw");
    // Changing the key of an in-memory database succeeds, and tables can still be created and
    // filled.
    EXPECT_EQ(qsKey(db, "other", 5), SQLITE_OK);
    EXPECT_EQ(exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, data BLOB)"), SQLITE_OK);
    EXPECT_EQ(exec(db, rows), SQLITE_OK);
    EXPECT_EQ(query(db, summary), expectedSummary);
    qsClose(db);
}

// Keying inside a transaction would leave pages of two keys in one file.
TEST(CodecKey, KeyingInsideATransactionIsRefused)
{
    TempDir dir;
    createFilled(dir.file("enc.db"), "pw");
    sqlite3* db = openCodec(dir.file("enc.db"), "pw");
    // The UPDATE makes this a write transaction before either key call is tried.
    ASSERT_EQ(exec(db, "BEGIN; UPDATE t SET name = name || '';"), SQLITE_OK);
    EXPECT_EQ(qsKey(db, "other", 5), SQLITE_ERROR);
    EXPECT_EQ(qsRekey(db, "other", 5), SQLITE_ERROR);
    // The refused calls leave the transaction intact, and it commits under the old key, as the
    // reopen below confirms.
    EXPECT_EQ(exec(db, "COMMIT"), SQLITE_OK);
    qsClose(db);
    EXPECT_EQ(summaryWith(dir.file("enc.db"), "pw"), expectedSummary);
}

// A key for a file opened through another VFS must fail, not write the file in the clear.
TEST(CodecKey, KeyForAConnectionOfAnotherVfsIsAnError)
{
    TempDir dir;
    sqlite3* db = openPlain(dir.file("plain.db"));
    EXPECT_EQ(qsKey(db, "pw", 2), SQLITE_ERROR);
    EXPECT_EQ(qsRekey(db, "pw", 2), SQLITE_ERROR);
    // Removing a key from a connection of another VFS has nothing to remove and succeeds.
    EXPECT_EQ(qsKey(db, nullptr, 0), SQLITE_OK);
    bool handled = false;
    // The KEY clause is taken over and then refused; the count below shows that nothing was
    // attached.
    EXPECT_EQ(qsExecAttach(db, ("ATTACH '" + dir.file("a.db") + "' AS a KEY 'pw'").c_str(), &handled),
        SQLITE_ERROR);
    EXPECT_TRUE(handled);
    EXPECT_EQ(query(db, "SELECT count(*) FROM pragma_database_list"), "1");
    sqlite3_close(db);
}

struct AttachCase {
    const char* name;
    const char* fileKey; // how the attached file was made: "" plain
    const char* clause; // KEY clause as typed, empty for none
    // Result code of the ATTACH, whether run by qsExecAttach or by plain exec.
    int expected;
    // Expected error message, or null to skip the message check.
    const char* message;
};

class CodecAttach : public ::testing::TestWithParam<AttachCase> { };

TEST_P(CodecAttach, KeyClauseDecidesTheKeyOfTheAttachedFile)
{
    const AttachCase& c = GetParam();
    TempDir dir;
    createFilled(dir.file("main.db"), "main");
    createFilled(dir.file("other.db"), c.fileKey);
    sqlite3* db = openCodec(dir.file("main.db"), "main");
    ASSERT_EQ(query(db, "SELECT count(*) FROM t"), "400"); // the schema is read, as after connecting
    bool handled = false;
    const std::string sql = "ATTACH DATABASE '" + dir.file("other.db") + "' AS other " + c.clause + ";";
    int rc = qsExecAttach(db, sql.c_str(), &handled);
    // Only a statement with a KEY clause is taken over. The others run through plain exec, where
    // the attached file takes the main database's key, as the noneIsMainKey case shows.
    EXPECT_EQ(handled, std::string(c.clause).size() > 0);
    if (!handled)
        rc = exec(db, sql);
    EXPECT_EQ(rc, c.expected) << sqlite3_errmsg(db);
    if (c.message) {
        EXPECT_STREQ(sqlite3_errmsg(db), c.message);
    }
    if (c.expected == SQLITE_OK) {
        EXPECT_EQ(query(db, "SELECT count(*) FROM other.t"), "400");
        EXPECT_EQ(exec(db, "INSERT INTO other.t VALUES(1000, 'x', NULL)"), SQLITE_OK);
        EXPECT_EQ(exec(db, "DETACH other"), SQLITE_OK);
    } else {
        // A refused ATTACH leaves main as the only database.
        EXPECT_EQ(query(db, "SELECT count(*) FROM pragma_database_list"), "1");
    }
    qsClose(db);
    // After a successful ATTACH one row was added with NULL data, so the sum stays 120000 and 'x'
    // sorts after every 'row-' name. Otherwise the file must still read exactly as it was made.
    const std::string expected = c.expected == SQLITE_OK ? "401 120000 x" : expectedSummary;
    EXPECT_EQ(summaryWith(dir.file("other.db"), c.fileKey), expected);
}

// Cases whose file key is 'main' show that NULL, an unbound parameter or a subquery without a row
// fall back to the main database's key. Integer, real and numeric subquery results are refused as
// invalid keys.
INSTANTIATE_TEST_SUITE_P(Clauses, CodecAttach,
    ::testing::Values(AttachCase { "text", "other", "KEY 'other'", SQLITE_OK, nullptr },
        AttachCase { "blob", "other", "key x'6f74686572'", SQLITE_OK, nullptr },
        AttachCase { "expression", "other", "KEY 'oth' || 'er'", SQLITE_OK, nullptr },
        AttachCase { "emptyIsPlain", "", "KEY ''", SQLITE_OK, nullptr },
        AttachCase { "emptyBlobIsPlain", "", "KEY x''", SQLITE_OK, nullptr },
        // A scalar subquery's value is the key, as any other value would be.
        AttachCase { "subquery", "other", "KEY (SELECT 'other')", SQLITE_OK, nullptr },
        AttachCase { "subqueryInParentheses", "other", "KEY ((SELECT 'oth' || 'er'))", SQLITE_OK, nullptr },
        AttachCase { "valuesSubquery", "other", "KEY (VALUES('other'))", SQLITE_OK, nullptr },
        AttachCase {
            "subqueryReadingMain", "row-7", "KEY (SELECT name FROM t WHERE id = 7)", SQLITE_OK, nullptr },
        AttachCase { "subqueryWithoutRowIsMainKey", "main", "KEY (SELECT 'x' WHERE 0)", SQLITE_OK, nullptr },
        AttachCase { "subqueryOfANumber", "other", "KEY (SELECT 1)", SQLITE_ERROR, "Invalid key value" },
        // Nothing can be bound to a parameter typed in: it is NULL.
        AttachCase { "unboundParameter", "main", "KEY ?", SQLITE_OK, nullptr },
        AttachCase { "unboundNamedParameter", "main", "KEY :k", SQLITE_OK, nullptr },
        AttachCase { "unboundTclParameter", "main", "KEY $k", SQLITE_OK, nullptr },
        AttachCase { "nullIsMainKey", "main", "KEY NULL", SQLITE_OK, nullptr },
        AttachCase { "noneIsMainKey", "main", "", SQLITE_OK, nullptr },
        AttachCase { "integer", "other", "KEY 1", SQLITE_ERROR, "Invalid key value" },
        AttachCase { "real", "other", "KEY 1.5", SQLITE_ERROR, "Invalid key value" },
        AttachCase { "wrongKey", "other", "KEY 'wrong'", SQLITE_NOTADB, nullptr },
        AttachCase { "noneOnPlainFile", "", "", SQLITE_NOTADB, nullptr },
        AttachCase { "noneOnOtherKey", "other", "", SQLITE_NOTADB, nullptr },
        // A name is text, as for the other arguments of ATTACH.
        AttachCase { "bareName", "secret", "KEY secret", SQLITE_OK, nullptr },
        AttachCase { "quotedName", "se\"cret", "KEY \"se\"\"cret\"", SQLITE_OK, nullptr },
        AttachCase { "bracketedName", "secret", "KEY [secret]", SQLITE_OK, nullptr },
        AttachCase { "nameInParentheses", "secret", "KEY ((secret))", SQLITE_OK, nullptr },
        AttachCase { "wordTrue", "true", "KEY true", SQLITE_OK, nullptr },
        AttachCase {
            "nameInAnExpression", "secret", "KEY secret || ''", SQLITE_ERROR, "no such column: secret" },
        // Nothing may follow the key expression.
        AttachCase {
            "textAfterTheKey", "k", "KEY 'k' FROM u WHERE 1", SQLITE_ERROR, "near \"FROM\": syntax error" },
        AttachCase { "secondKey", "k", "KEY 'k' 'k'", SQLITE_ERROR, "near \"'k'\": syntax error" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodecAttachText, OnlyAttachWithAKeyClauseIsTakenOver)
{
    TempDir dir;
    sqlite3* db = openCodec(dir.file("main.db"), "main");
    // None of these texts is an ATTACH with a KEY clause: KEY inside a string, key as the alias,
    // the statement inside a comment, KEY in a later statement, or no text at all. Each returns OK
    // with handled false.
    for (const char* sql : { "SELECT 'ATTACH x AS y KEY z'", "ATTACH 'f' AS key",
             "-- ATTACH 'f' AS a KEY 'k'\nSELECT 1", "ATTACH 'f' AS a; SELECT 1 KEY", "" }) {
        bool handled = true;
        EXPECT_EQ(qsExecAttach(db, sql, &handled), SQLITE_OK) << sql;
        EXPECT_FALSE(handled) << sql;
    }
    bool handled = false;
    // Lower case, a leading comment, a semicolon inside the file name, a quoted alias with a space
    // and a statement after the ATTACH must all be parsed right.
    const std::string quoted
        = "/* c */ attach database '" + dir.file("a;b.db") + "' as \"a b\" key 'k' ; SELECT 1";
    EXPECT_EQ(qsExecAttach(db, quoted.c_str(), &handled), SQLITE_OK) << sqlite3_errmsg(db);
    EXPECT_TRUE(handled);
    EXPECT_EQ(exec(db, "CREATE TABLE \"a b\".t(x); INSERT INTO \"a b\".t VALUES(1)"), SQLITE_OK);
    EXPECT_EQ(exec(db, "DETACH \"a b\""), SQLITE_OK);
    // An in-memory database takes a key and stays plain.
    EXPECT_EQ(qsExecAttach(db, "ATTACH ':memory:' AS m KEY 'x'", &handled), SQLITE_OK) << sqlite3_errmsg(db);
    // The in-memory database attached with a key is usable and is detached in the same exec.
    EXPECT_EQ(exec(db, "CREATE TABLE m.t(x); INSERT INTO m.t VALUES(1); DETACH m;"), SQLITE_OK);
    qsClose(db);
    // The file with a semicolon in its name was written under key k, and the reference decodes it
    // at a 4096-byte page.
    EXPECT_TRUE(referenceDecodes(dir.file("a;b.db"), "k", 4096, dir));
}

// The key must not be lost on a file that a URI sends through another VFS.
TEST(CodecAttachText, KeyForAFileOfAnotherVfsLeavesNothingAttached)
{
    TempDir dir;
    sqlite3* db = nullptr;
    ASSERT_EQ(qsOpen(("file:" + dir.file("main.db")).c_str(), &db,
                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, "main", 4),
        SQLITE_OK);
    bool handled = false;
    const std::string sql = "ATTACH 'file:" + dir.file("a.db") + "?vfs=unix' AS a KEY 'k'";
    // The URI sends a.db to the unix VFS, which has no codec, so the keyed ATTACH fails and main
    // stays the only database.
    EXPECT_EQ(qsExecAttach(db, sql.c_str(), &handled), SQLITE_ERROR);
    EXPECT_EQ(query(db, "SELECT count(*) FROM pragma_database_list"), "1");
    qsClose(db);
}

TEST(CodecVacuum, PageSizeChangeIsDroppedAndTheKeyKept)
{
    TempDir dir;
    createFilled(dir.file("enc.db"), "pw");
    sqlite3* db = openCodec(dir.file("enc.db"), "pw");
    EXPECT_EQ(exec(db, "DELETE FROM t WHERE id > 200; PRAGMA page_size=1024; VACUUM;"), SQLITE_OK);
    EXPECT_EQ(query(db, "PRAGMA page_size"), "4096");
    EXPECT_EQ(query(db, "SELECT count(*) FROM t"), "200");
    // VACUUM INTO writes a copy that the reference decodes with the same key and page size.
    EXPECT_EQ(exec(db, ("VACUUM INTO '" + dir.file("copy.db") + "'").c_str()), SQLITE_OK);
    qsClose(db);
    EXPECT_TRUE(referenceDecodes(dir.file("enc.db"), "pw", 4096, dir));
    EXPECT_TRUE(referenceDecodes(dir.file("copy.db"), "pw", 4096, dir));
    // A plain database still changes its page size.
    sqlite3* plain = openCodec(dir.file("plain.db"), "");
    EXPECT_EQ(
        exec(plain, "CREATE TABLE t(x); INSERT INTO t VALUES(1); PRAGMA page_size=1024; VACUUM;"), SQLITE_OK);
    EXPECT_EQ(query(plain, "PRAGMA page_size"), "1024");
    qsClose(plain);
}

struct RekeyCase {
    const char* name;
    const char* from;
    const char* to;
    const char* journalMode;
    int cacheSize; // small caches spill pages written under the new key before the commit
};

class CodecRekey : public ::testing::TestWithParam<RekeyCase> { };

TEST_P(CodecRekey, RewritesTheFileUnderTheNewKey)
{
    const RekeyCase& c = GetParam();
    TempDir dir;
    createFilled(dir.file("db"), c.from, c.journalMode);
    sqlite3* db = openCodec(dir.file("db"), c.from);
    // A checkpoint inside the rekey's commit reads back log frames written under the new key.
    ASSERT_EQ(
        exec(db, "PRAGMA wal_autocheckpoint=5; PRAGMA cache_size=" + std::to_string(c.cacheSize)), SQLITE_OK);
    // Rekeys the whole file. With a cache of 10, pages already written under the new key are
    // spilled before the commit.
    ASSERT_EQ(qsRekey(db, c.to, int(std::strlen(c.to))), SQLITE_OK) << sqlite3_errmsg(db);
    // The same connection must read the rows and write again after the rekey.
    EXPECT_EQ(query(db, summary), expectedSummary);
    EXPECT_EQ(exec(db, "UPDATE t SET name = 'row-' || id"), SQLITE_OK);
    EXPECT_EQ(qsClose(db), SQLITE_OK);
    // Afterwards only the new key opens the file; the old one finds it not a database.
    EXPECT_EQ(summaryWith(dir.file("db"), c.to), expectedSummary);
    EXPECT_EQ(summaryWith(dir.file("db"), c.from), notADatabase());
    // An empty new key leaves a plain file, which is not fed to the reference.
    if (*c.to) {
        EXPECT_TRUE(referenceDecodes(dir.file("db"), c.to, 4096, dir));
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, CodecRekey,
    ::testing::Values(RekeyCase { "plainToKey", "", "new", "delete", 2000 },
        RekeyCase { "keyToKey", "old", "new", "delete", 2000 },
        RekeyCase { "keyToKeySpilling", "old", "new", "delete", 10 },
        RekeyCase { "keyToPlain", "old", "", "delete", 10 },
        RekeyCase { "walPlainToKey", "", "new", "wal", 10 },
        RekeyCase { "walKeyToKey", "old", "new", "wal", 10 },
        RekeyCase { "walKeyToPlain", "old", "", "wal", 2000 }),
    [](const auto& info) { return std::string(info.param.name); });

// The plain content of every page of a file (decrypted when a password is given).
Bytes plainPages(const std::string& path, const std::string& password, uint32_t pageSize)
{
    const Bytes file = readFile(path);
    return password.empty() ? file : referenceDatabase(file, referenceKey(password), pageSize, false);
}

struct InPlaceCase {
    const char* name;
    const char* from;
    const char* to;
    const char* journalMode;
    int pageSize;
};

class CodecRekeyInPlace : public ::testing::TestWithParam<InPlaceCase> { };

TEST_P(CodecRekeyInPlace, EveryPageKeepsItsContentAndAReadingStatementGoesOn)
{
    const InPlaceCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("db");
    createFilled(path, c.from, c.journalMode, c.pageSize);
    sqlite3* db = openCodec(path, c.from);
    // Rowids of a table without INTEGER PRIMARY KEY, with gaps, and free pages: a rebuild would lose both.
    ASSERT_EQ(
        exec(db,
            "CREATE TABLE g(v); INSERT INTO g VALUES('a'), ('b'), ('c'), ('d'), ('e'), ('f'), ('g'), ('h');"
            "DELETE FROM g WHERE rowid IN (3, 6); DELETE FROM t WHERE id > 300;"
            "PRAGMA wal_checkpoint(TRUNCATE);"),
        SQLITE_OK);
    // Page and free counts are kept to show that the rekey leaves the file's layout as it was. The
    // deletes must have left free pages for that check to mean anything.
    const std::string pages = query(db, "PRAGMA page_count");
    const std::string freePages = query(db, "PRAGMA freelist_count");
    ASSERT_NE(freePages, "0");
    // The plaintext of every page, taken after the checkpoint moved any log frames into the file.
    const Bytes before = plainPages(path, c.from, uint32_t(c.pageSize));

    // A scan of the whole table, half done when the key changes, reads its pages from the file again.
    ASSERT_EQ(exec(db, "PRAGMA cache_size=4"), SQLITE_OK);
    // A running hash of a row's blob. Unsigned arithmetic wraps, so long blobs are fine; the value
    // only has to match between the two passes.
    auto bytesOf = [](sqlite3_stmt* row) {
        const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(row, 1));
        uint64_t sum = 0;
        for (int i = 0; i < sqlite3_column_bytes(row, 1); ++i)
            sum = sum * 31 + data[i];
        return sum;
    };
    sqlite3_stmt* scan = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, data FROM t ORDER BY id", -1, &scan, nullptr), SQLITE_OK);
    uint64_t expectedBytes = 0;
    // A first full pass gives the sum that the interrupted scan must reach.
    while (sqlite3_step(scan) == SQLITE_ROW)
        expectedBytes += bytesOf(scan);
    ASSERT_EQ(sqlite3_reset(scan), SQLITE_OK);
    uint64_t scannedBytes = 0;
    // 150 of the 300 rows are read before the rekey, leaving the scan in the middle of the table.
    for (int i = 0; i < 150; ++i) {
        ASSERT_EQ(sqlite3_step(scan), SQLITE_ROW);
        scannedBytes += bytesOf(scan);
    }
    sqlite3_stmt* reading = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "SELECT rowid, v FROM g ORDER BY rowid", -1, &reading, nullptr), SQLITE_OK);
    // The second statement has read only rowid 1 when the key changes.
    ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);
    std::string rowids = std::to_string(sqlite3_column_int(reading, 0));
    // The rekey runs while both read statements are open on this connection.
    ASSERT_EQ(qsRekey(db, c.to, int(std::strlen(c.to))), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(reading) == SQLITE_ROW)
        rowids += "," + std::to_string(sqlite3_column_int(reading, 0));
    EXPECT_EQ(sqlite3_finalize(reading), SQLITE_OK);
    // Rows 3 and 6 were deleted, and the statement still sees the gaps after the rekey.
    EXPECT_EQ(rowids, "1,2,4,5,7,8");
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(scan)) == SQLITE_ROW)
        scannedBytes += bytesOf(scan);
    EXPECT_EQ(rc, SQLITE_DONE);
    EXPECT_EQ(sqlite3_finalize(scan), SQLITE_OK);
    // The scan finishes after the rekey and sees exactly the bytes of the full pass.
    EXPECT_EQ(scannedBytes, expectedBytes);
    EXPECT_EQ(query(db, "PRAGMA page_count"), pages);
    EXPECT_EQ(query(db, "PRAGMA freelist_count"), freePages);
    EXPECT_EQ(query(db, "SELECT count(*) || ' ' || max(id) FROM t"), "300 300");
    EXPECT_EQ(qsClose(db), SQLITE_OK);
    EXPECT_FALSE(fileExists(path + "-journal"));
    // Decrypted with the new key, every page matches its plaintext from before byte for byte. An
    // empty key compares the raw file.
    EXPECT_EQ(plainPages(path, c.to, uint32_t(c.pageSize)), before);
    EXPECT_EQ(summaryWith(path, c.from), notADatabase());

    // Written and read again under the new key.
    db = openCodec(path, c.to);
    // A new row gets rowid 9, after the kept gaps, and writes under the new key pass the integrity
    // check.
    EXPECT_EQ(exec(db, "INSERT INTO g VALUES('i'); UPDATE t SET name = 'x' WHERE id = 1;"), SQLITE_OK);
    EXPECT_EQ(query(db, "SELECT group_concat(rowid) FROM g"), "1,2,4,5,7,8,9");
    EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok");
    qsClose(db);
}

INSTANTIATE_TEST_SUITE_P(Keys, CodecRekeyInPlace,
    ::testing::Values(InPlaceCase { "plainToKey", "", "new", "delete", 4096 },
        InPlaceCase { "keyToKey", "old", "new", "delete", 1024 },
        InPlaceCase { "keyToPlain", "old", "", "persist", 512 },
        InPlaceCase { "keyToKeyTruncate", "old", "new", "truncate", 8192 },
        InPlaceCase { "walKeyToKey", "old", "new", "wal", 4096 },
        InPlaceCase { "walPlainToKey", "", "new", "wal", 1024 }),
    [](const auto& info) { return std::string(info.param.name); });

// Another connection on the file, or pages still in the log that a statement of the connection reads
// from, refuse the rekey; nothing changes.
TEST(CodecRekeyRefused, OtherUsersOfTheFileLeaveItUnchanged)
{
    TempDir dir;
    for (const char* journalMode : { "delete", "wal" }) {
        SCOPED_TRACE(journalMode);
        const std::string path = dir.file(std::string("db-") + journalMode);
        createFilled(path, "old", journalMode);
        // Two connections on one file; the other one holds a read statement open across the rekey
        // attempt.
        sqlite3* db = openCodec(path, "old");
        sqlite3* other = openCodec(path, "old");
        sqlite3_stmt* reading = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT id FROM t", -1, &reading, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);
        const Bytes before = readFile(path);
        // Another connection's read makes the rekey fail with SQLITE_BUSY. The connection keeps
        // that error code, and the file stays unchanged.
        EXPECT_EQ(qsRekey(db, "new", 3), SQLITE_BUSY);
        EXPECT_EQ(sqlite3_errcode(db), SQLITE_BUSY);
        EXPECT_EQ(readFile(path), before);
        // The other connection's statement keeps going after the refusal.
        EXPECT_EQ(sqlite3_step(reading), SQLITE_ROW);
        sqlite3_finalize(reading);
        qsClose(other);

        if (std::string(journalMode) == "wal") {
            // The update leaves pages in the log, and this connection's own statement reads from
            // them, which also refuses the rekey.
            ASSERT_EQ(exec(db, "UPDATE t SET name = 'w' || id WHERE id < 10"), SQLITE_OK);
            ASSERT_EQ(
                sqlite3_prepare_v2(db, "SELECT name FROM t WHERE id < 10", -1, &reading, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);
            EXPECT_EQ(qsRekey(db, "new", 3), SQLITE_BUSY);
            // The refused rekey leaves the main file as it was.
            EXPECT_EQ(readFile(path), before);
            sqlite3_finalize(reading);
        }
        const std::string content = query(db, "SELECT group_concat(name) FROM t");
        // With no reader left, the rekey succeeds and the same content reads under the new key.
        EXPECT_EQ(qsRekey(db, "new", 3), SQLITE_OK) << sqlite3_errmsg(db);
        qsClose(db);
        db = openCodec(path, "new");
        EXPECT_EQ(query(db, "SELECT group_concat(name) FROM t"), content);
        qsClose(db);
    }
}

TEST(CodecRekeyNoChange, SameKeyOrNoKeyOnAPlainFileWritesNothing)
{
    TempDir dir;
    createFilled(dir.file("enc.db"), "pw");
    createFilled(dir.file("plain.db"), "");
    const Bytes encrypted = readFile(dir.file("enc.db"));
    const Bytes plain = readFile(dir.file("plain.db"));
    sqlite3* db = openCodec(dir.file("enc.db"), "pw");
    // Rekeying to the key already in use writes nothing to the file.
    EXPECT_EQ(qsRekey(db, "pw", 2), SQLITE_OK);
    qsClose(db);
    db = openCodec(dir.file("plain.db"), "");
    EXPECT_EQ(qsRekey(db, nullptr, 0), SQLITE_OK);
    // A negative length on a plain file is refused, and the file stays byte-identical.
    EXPECT_EQ(qsRekey(db, "x", -60), SQLITE_ERROR);
    qsClose(db);
    EXPECT_EQ(readFile(dir.file("enc.db")), encrypted);
    EXPECT_EQ(readFile(dir.file("plain.db")), plain);
}

struct StopCase {
    const char* name;
    const char* journalMode;
    int cacheSize;
    int stopAtPercent; // of the progress callbacks a whole rekey makes
    bool interrupt; // the handler interrupts the connection instead of answering stop
    int expected;
};

class CodecRekeyStopped : public ::testing::TestWithParam<StopCase> { };

// Counts each progress callback and returns 0, so the work goes on.
int countCall(void* calls)
{
    ++*static_cast<int*>(calls);
    return 0;
}

struct Stopper {
    sqlite3* db;
    int left;
    bool interrupt;
};

int stopWhenDone(void* arg)
{
    auto* stopper = static_cast<Stopper*>(arg);
    // The first `left` calls let the rekey go on. The next one either returns 1 to stop it, or
    // interrupts the connection and returns 0.
    if (--stopper->left >= 0)
        return 0;
    if (!stopper->interrupt)
        return 1;
    sqlite3_interrupt(stopper->db);
    return 0;
}

TEST_P(CodecRekeyStopped, LeavesTheFileUnderTheOldKey)
{
    const StopCase& c = GetParam();
    TempDir dir;
    // A whole rekey of the same file tells how far to let the stopped one go.
    createFilled(dir.file("probe"), "old", c.journalMode);
    sqlite3* db = openCodec(dir.file("probe"), "old");
    ASSERT_EQ(exec(db, "PRAGMA cache_size=" + std::to_string(c.cacheSize)), SQLITE_OK);
    int calls = 0;
    // With N of 1, the count is the number of callbacks that a whole rekey of this file makes.
    sqlite3_progress_handler(db, 1, countCall, &calls);
    ASSERT_EQ(qsRekey(db, "new", 3), SQLITE_OK);
    qsClose(db);
    ASSERT_GT(calls, 10);

    createFilled(dir.file("db"), "old", c.journalMode);
    const Bytes before = readFile(dir.file("db"));
    db = openCodec(dir.file("db"), "old");
    ASSERT_EQ(exec(db, "PRAGMA cache_size=" + std::to_string(c.cacheSize)), SQLITE_OK);
    // With 200 calls and 60 percent, left is 120, so the 121st callback stops the rekey; 0 percent
    // stops it at the first callback.
    Stopper stopper { db, calls * c.stopAtPercent / 100, c.interrupt };
    sqlite3_progress_handler(db, 1, stopWhenDone, &stopper);
    // A stop gives SQLITE_ABORT and an interrupt gives SQLITE_INTERRUPT, and the connection's
    // error code matches.
    EXPECT_EQ(qsRekey(db, "new", 3), c.expected);
    EXPECT_EQ(sqlite3_errcode(db), c.expected);
    // The handler is removed so that the checks below are not stopped themselves.
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    // A stopped rekey rolls back: the file is byte-identical, no journal is left, and the
    // connection still reads and writes under the old key.
    EXPECT_EQ(readFile(dir.file("db")), before);
    EXPECT_FALSE(fileExists(dir.file("db-journal")));
    EXPECT_EQ(query(db, summary), expectedSummary);
    EXPECT_EQ(exec(db, "UPDATE t SET name = 'row-' || id"), SQLITE_OK);
    qsClose(db);
    EXPECT_EQ(summaryWith(dir.file("db"), "old"), expectedSummary);
    EXPECT_EQ(summaryWith(dir.file("db"), "new"), notADatabase());
}

INSTANTIATE_TEST_SUITE_P(Stops, CodecRekeyStopped,
    ::testing::Values(StopCase { "atOnce", "delete", 2000, 0, false, SQLITE_ABORT },
        StopCase { "midwaySpilling", "delete", 10, 60, false, SQLITE_ABORT },
        StopCase { "nearTheEndSpilling", "delete", 10, 95, false, SQLITE_ABORT },
        StopCase { "walMidway", "wal", 10, 60, false, SQLITE_ABORT },
        StopCase { "interruptedEarly", "delete", 2000, 20, true, SQLITE_INTERRUPT },
        StopCase { "interruptedLate", "persist", 2000, 90, true, SQLITE_INTERRUPT }),
    [](const auto& info) { return std::string(info.param.name); });

// The handler runs once per N pages rewritten (before page N+1, 2N+1...), however many engine
// instructions the rekey takes, and is the engine's again afterwards.
TEST(CodecRekeyProgress, HandlerRunsOncePerNPages)
{
    TempDir dir;
    createFilled(dir.file("db"), "k0");
    sqlite3* db = openCodec(dir.file("db"), "k0");
    const int pages = std::stoi(query(db, "PRAGMA page_count"));
    ASSERT_GT(pages, 20);
    // Steps of 1, 2 and 7; just below the page count, at it and beyond it; and 0, which removes
    // the handler.
    const int stepCounts[] = { 1, 2, 7, pages - 1, pages, 1000, 0 };
    int key = 0;
    for (const int ops : stepCounts) {
        SCOPED_TRACE(ops);
        int calls = 0;
        sqlite3_progress_handler(db, ops, countCall, &calls);
        const std::string next = "k" + std::to_string(++key);
        ASSERT_EQ(qsRekey(db, next.c_str(), int(next.size())), SQLITE_OK) << sqlite3_errmsg(db);
        // With 30 pages and N of 7, the pages after the first give 29 / 7 = 4 calls, before pages
        // 8, 15, 22 and 29. N equal to the page count or larger gives none.
        EXPECT_EQ(calls, ops > 0 ? (pages - 1) / ops : 0);
    }
    int calls = 0;
    // After the rekeys the handler counts engine instructions again, so an ordinary query calls
    // it.
    sqlite3_progress_handler(db, 1, countCall, &calls);
    EXPECT_EQ(query(db, summary), expectedSummary);
    EXPECT_GT(calls, 0);
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    qsClose(db);
    EXPECT_EQ(summaryWith(dir.file("db"), "k" + std::to_string(key)), expectedSummary);
}

TEST(CodecStatementJournal, LargeStatementRollbackRestoresTheRows)
{
    TempDir dir;
    createFilled(dir.file("enc.db"), "pw");
    sqlite3* db = openCodec(dir.file("enc.db"), "pw");
    // The unique index makes row 399's new name collide with row 400.
    ASSERT_EQ(exec(db, "CREATE UNIQUE INDEX t_name ON t(name); BEGIN;"), SQLITE_OK);
    // Fails on the last row, after the statement journal has spilled to its (encrypted) file.
    EXPECT_EQ(exec(db,
                  "UPDATE t SET name = CASE WHEN id = 399 THEN 'row-400' ELSE 'new-' || id END,"
                  " data = randomblob(300) WHERE id < 400"),
        SQLITE_CONSTRAINT);
    // Only the statement is rolled back; the transaction commits with every row as it was.
    EXPECT_EQ(exec(db, "COMMIT"), SQLITE_OK);
    EXPECT_EQ(query(db, summary), expectedSummary);
    qsClose(db);
}

TEST(CodecTemporary, TempTablesAndSortsSpillingToDiskWork)
{
    TempDir dir;
    createFilled(dir.file("enc.db"), "pw");
    sqlite3* db = openCodec(dir.file("enc.db"), "pw");
    // temp_store=FILE and a cache of 10 pages push the temp table, its index and the sort into
    // temporary files.
    ASSERT_EQ(exec(db,
                  "PRAGMA temp_store=FILE; PRAGMA cache_size=10;"
                  "CREATE TEMP TABLE c AS SELECT * FROM t; CREATE INDEX temp.c_data ON c(data);"),
        SQLITE_OK);
    EXPECT_EQ(
        query(db, "SELECT count(*) || ' ' || sum(length(data)) || ' ' || max(name) FROM c"), expectedSummary);
    EXPECT_EQ(query(db, "SELECT count(*) FROM (SELECT data FROM t ORDER BY data)"), "400");
    qsClose(db);
}

} // namespace

namespace {

class CodecSharing : public ::testing::TestWithParam<const char*> { };

// Each connection has a VFS of its own; they still share the file, its journal or its log and index.
TEST_P(CodecSharing, TwoConnectionsSeeEachOthersCommits)
{
    TempDir dir;
    createFilled(dir.file("db"), "pw", GetParam());
    sqlite3* a = openCodec(dir.file("db"), "pw");
    sqlite3* b = openCodec(dir.file("db"), "pw");
    EXPECT_EQ(query(b, summary), expectedSummary);
    // A 5000-byte blob spreads over overflow pages, which the other connection reads through its
    // own VFS.
    EXPECT_EQ(exec(a, "INSERT INTO t VALUES(1000, 'zz', randomblob(5000))"), SQLITE_OK);
    EXPECT_EQ(query(b, "SELECT name FROM t WHERE id = 1000"), "zz");
    EXPECT_EQ(exec(b, "DELETE FROM t WHERE id > 100"), SQLITE_OK);
    // b's delete leaves rows 1 to 100, and a sees them.
    EXPECT_EQ(query(a, "SELECT count(*) FROM t"), "100");
    qsClose(a);
    EXPECT_EQ(query(b, "PRAGMA integrity_check"), "ok");
    qsClose(b);
}

INSTANTIATE_TEST_SUITE_P(Journals, CodecSharing, ::testing::Values("delete", "wal"));

} // namespace

namespace {

// A log restarted by one connection and appended to by another: every frame chains from what is on
// disk, so a copy of the files (a crash) recovers the last commit.
TEST(CodecSharingLog, FramesChainAcrossConnectionsAndRestarts)
{
    TempDir dir;
    createFilled(dir.file("db"), "pw", "wal");
    sqlite3* a = openCodec(dir.file("db"), "pw");
    sqlite3* b = openCodec(dir.file("db"), "pw");
    // With automatic checkpoints off, the log restarts only at the explicit RESTART below.
    for (sqlite3* db : { a, b })
        ASSERT_EQ(exec(db, "PRAGMA wal_autocheckpoint=0"), SQLITE_OK);
    EXPECT_EQ(exec(a, "UPDATE t SET name = 'a1' WHERE id = 1"), SQLITE_OK);
    // RESTART lets the next writer, b, write the log from its start; a then appends after b's
    // frame.
    EXPECT_EQ(exec(a, "PRAGMA wal_checkpoint(RESTART)"), SQLITE_OK);
    EXPECT_EQ(exec(b, "UPDATE t SET name = 'b1' WHERE id = 1"), SQLITE_OK);
    EXPECT_EQ(exec(a, "UPDATE t SET name = 'a2' WHERE id = 1"), SQLITE_OK);
    // The files are copied while both connections are open, as a crash would leave them.
    writeFile(dir.file("copy"), readFile(dir.file("db")));
    writeFile(dir.file("copy-wal"), readFile(dir.file("db-wal")));
    qsClose(a);
    qsClose(b);
    sqlite3* copy = openCodec(dir.file("copy"), "pw");
    // The copy holds a's last commit, so recovery follows the frame chain through both
    // connections' writes.
    EXPECT_EQ(query(copy, "SELECT name FROM t WHERE id = 1"), "a2");
    EXPECT_EQ(query(copy, "PRAGMA integrity_check"), "ok");
    qsClose(copy);
}

} // namespace

namespace {

// A backup from a database of another page size would change the page size under the key; it is refused
// and the destination stays as it was.
TEST(CodecPageSize, BackupOfAnotherPageSizeIsRefusedAndHarmsNothing)
{
    TempDir dir;
    sqlite3* source = openPlain(dir.file("source.db"));
    ASSERT_EQ(
        exec(source, "PRAGMA page_size=1024; CREATE TABLE s(x); INSERT INTO s VALUES(randomblob(3000))"),
        SQLITE_OK);
    createFilled(dir.file("enc.db"), "pw");
    sqlite3* db = openCodec(dir.file("enc.db"), "pw");
    // Backs up a plain source with a 1024-byte page into the encrypted destination with a
    // 4096-byte page.
    sqlite3_backup* backup = sqlite3_backup_init(db, "main", source, "main");
    ASSERT_NE(backup, nullptr);
    // Any result but SQLITE_DONE: the copy must not complete.
    EXPECT_NE(sqlite3_backup_step(backup, -1), SQLITE_DONE);
    sqlite3_backup_finish(backup);
    sqlite3_close(source);
    EXPECT_EQ(query(db, summary), expectedSummary);
    qsClose(db);
    EXPECT_EQ(summaryWith(dir.file("enc.db"), "pw"), expectedSummary);
}

// Memory-mapped reads would hand the engine encrypted pages.
TEST(CodecPageSize, MemoryMappedReadsStayOff)
{
    TempDir dir;
    createFilled(dir.file("enc.db"), "pw");
    sqlite3* db = openCodec(dir.file("enc.db"), "pw");
    // Asks for a 256 MiB map; reads and writes must still give the right rows.
    ASSERT_EQ(exec(db, "PRAGMA mmap_size=268435456"), SQLITE_OK);
    EXPECT_EQ(query(db, summary), expectedSummary);
    EXPECT_EQ(exec(db, "UPDATE t SET name = name || ''"), SQLITE_OK);
    qsClose(db);
}

// The key of ATTACH is a text as the main database holds it (UTF-16 bytes in a UTF-16 database), and a
// blob's own bytes in every encoding.
struct EncodedKeyCase {
    const char* name;
    const char* clause;
    std::string utf8Key, utf16leKey, utf16beKey; // the attached file's key; "" plain, "main" the main key
};

// Lets googletest name a case by its clause in messages, instead of dumping the struct's bytes.
void PrintTo(const EncodedKeyCase& c, std::ostream* os)
{
    *os << c.clause;
}

class CodecAttachEncoding : public ::testing::TestWithParam<std::tuple<const char*, EncodedKeyCase>> { };

TEST_P(CodecAttachEncoding, AttachedFileKeyedWithTheseBytesOpens)
{
    const auto& [encoding, c] = GetParam();
    // Picks the attached file's key for the encoding that both databases use.
    const std::string& key = std::string(encoding) == "UTF-8" ? c.utf8Key
        : std::string(encoding) == "UTF-16le"                 ? c.utf16leKey
                                                              : c.utf16beKey;
    TempDir dir;
    // Both files get the encoding before their first table. other.db is keyed with this encoding's
    // bytes, or left plain when they are empty.
    for (const auto& [file, password] :
        { std::pair { "main.db", std::string("main") }, { "other.db", key } }) {
        sqlite3* made = openCodec(dir.file(file), password);
        const std::string fill = std::string("PRAGMA encoding='") + encoding + "';"
            + "CREATE TABLE t(x); INSERT INTO t VALUES('" + file + "');";
        ASSERT_EQ(exec(made, fill), SQLITE_OK);
        ASSERT_EQ(qsClose(made), SQLITE_OK);
    }
    sqlite3* db = openCodec(dir.file("main.db"), "main");
    ASSERT_EQ(query(db, "PRAGMA encoding"), encoding);
    bool handled = false;
    const std::string sql = "ATTACH '" + dir.file("other.db") + "' AS other " + c.clause;
    // The attach opens other.db only if the clause yields exactly the key bytes it was made with.
    ASSERT_EQ(qsExecAttach(db, sql.c_str(), &handled), SQLITE_OK) << sqlite3_errmsg(db);
    EXPECT_EQ(query(db, "SELECT x FROM other.t"), "other.db");
    EXPECT_EQ(exec(db, "INSERT INTO other.t VALUES('added')"), SQLITE_OK);
    qsClose(db);
    // Reopened alone with those bytes, the file holds the row written through the attachment.
    sqlite3* alone = openCodec(dir.file("other.db"), key);
    EXPECT_EQ(query(alone, "SELECT group_concat(x) FROM t"), "other.db,added");
    qsClose(alone);
}

const std::string blob("\x00\xff\x10", 3);

INSTANTIATE_TEST_SUITE_P(Keys, CodecAttachEncoding,
    ::testing::Combine(::testing::Values("UTF-8", "UTF-16le", "UTF-16be"),
        ::testing::Values(EncodedKeyCase { "blob", "KEY x'00ff10'", blob, blob, blob },
            EncodedKeyCase { "blobOfASubquery", "KEY (SELECT x'00ff10')", blob, blob, blob },
            EncodedKeyCase { "blobOfAnExpression", "KEY CAST('pw' AS BLOB)", "pw", std::string("p\0w\0", 4),
                std::string("\0p\0w", 4) },
            EncodedKeyCase { "text", "KEY 'p\xc3\xa4'", "p\xc3\xa4", std::string("p\0\xe4\0", 4),
                std::string("\0p\0\xe4", 4) },
            EncodedKeyCase { "textOfASubquery", "KEY (SELECT 'pw')", "pw", std::string("p\0w\0", 4),
                std::string("\0p\0w", 4) },
            EncodedKeyCase { "textOfABlob", "KEY CAST(x'00ff1000' AS TEXT)", std::string("\0\xff\x10\0", 4),
                std::string("\0\xff\x10\0", 4), std::string("\0\xff\x10\0", 4) },
            EncodedKeyCase { "name", "KEY pw", "pw", std::string("p\0w\0", 4), std::string("\0p\0w", 4) },
            // Nothing can be bound to a parameter typed in: it is NULL, the main database's key.
            EncodedKeyCase { "unboundParameter", "KEY ?", "main", "main", "main" },
            EncodedKeyCase { "emptyBlob", "KEY x''", "", "", "" })),
    [](const auto& info) {
        std::string encoding = std::get<0>(info.param);
        // googletest names may not contain '-', so UTF-16le becomes UTF16le.
        encoding.erase(std::remove(encoding.begin(), encoding.end(), '-'), encoding.end());
        return encoding + "_" + std::get<1>(info.param).name;
    });

} // namespace

namespace {

TEST(CodecRekeyAttached, AttachedDatabaseIsRekeyedByName)
{
    TempDir dir;
    createFilled(dir.file("main.db"), "main");
    createFilled(dir.file("other.db"), "a");
    sqlite3* db = openCodec(dir.file("main.db"), "main");
    bool handled = false;
    ASSERT_EQ(qsExecAttach(db, ("ATTACH '" + dir.file("other.db") + "' AS other KEY 'a'").c_str(), &handled),
        SQLITE_OK);
    // Rekeys only the attached database; the name matches without regard to case, and the new key
    // is the single byte b.
    EXPECT_EQ(qsRekeyV2(db, "OTHER", "b", 1), SQLITE_OK) << sqlite3_errmsg(db);
    EXPECT_EQ(query(db, "SELECT count(*) FROM other.t"), "400");
    qsClose(db);
    EXPECT_EQ(summaryWith(dir.file("other.db"), "b"), expectedSummary);
    // The main database keeps its key.
    EXPECT_EQ(summaryWith(dir.file("main.db"), "main"), expectedSummary);
}

} // namespace

namespace {

// The codec reports its failures like the engine does, and leaves nothing behind that SQL could reach.
TEST(CodecErrors, MessagesReachTheConnectionAndNothingOfTheCodecIsVisibleToSql)
{
    TempDir dir;
    createFilled(dir.file("enc.db"), "pw");
    struct Connection {
        const char* name;
        sqlite3* db;
    };
    // A codec file, an in-memory codec database and a file of another VFS must all report errors
    // the same way.
    const Connection connections[] = {
        { "codecFile", openCodec(dir.file("enc.db"), "pw") },
        { "inMemory", openCodec(":memory:", "pw") },
        { "otherVfs", openPlain(dir.file("plain.db")) },
    };
    for (const Connection& c : connections) {
        SCOPED_TRACE(c.name);
        sqlite3* db = c.db;
        // An open read statement does not stand in the way of the report.
        ASSERT_EQ(exec(db, "CREATE TABLE IF NOT EXISTS r(x); INSERT INTO r VALUES(1), (2);"), SQLITE_OK);
        sqlite3_stmt* reading = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT x FROM r", -1, &reading, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);
        // The unknown name fails with SQLITE_ERROR, and its message is left on the connection.
        EXPECT_EQ(qsKeyV2(db, "nosuch", "pw", 2), SQLITE_ERROR);
        EXPECT_EQ(sqlite3_errcode(db), SQLITE_ERROR);
        EXPECT_STREQ(sqlite3_errmsg(db), "no such database: nosuch");
        bool handled = false;
        // KEY 1 is refused as an invalid key value on every kind of connection.
        EXPECT_EQ(qsExecAttach(db, "ATTACH 'x.db' AS x KEY 1", &handled), SQLITE_ERROR);
        EXPECT_STREQ(sqlite3_errmsg(db), "Invalid key value");
        // The read statement keeps returning rows after both errors.
        EXPECT_EQ(sqlite3_step(reading), SQLITE_ROW);
        sqlite3_finalize(reading);

        // On failure query yields the result code, and 1 is SQLITE_ERROR; the message shows that
        // no such function exists.
        EXPECT_EQ(query(db, "SELECT qs_codec_error('x')"), "<rc 1>");
        EXPECT_STREQ(sqlite3_errmsg(db), "no such function: qs_codec_error");
        EXPECT_EQ(query(db, "SELECT * FROM qs_codec_error"), "<rc 1>");
        EXPECT_EQ(query(db, "PRAGMA qs_codec_error"), "");
        EXPECT_EQ(query(db, "PRAGMA main.qs_codec_error('x')"), "");
        // No function or module with codec in its name is registered.
        EXPECT_EQ(query(db,
                      "SELECT count(*) FROM pragma_function_list WHERE name LIKE '%codec%'"
                      " UNION ALL SELECT count(*) FROM pragma_module_list WHERE name LIKE '%codec%'"),
            "0");
        EXPECT_EQ(query(db, "SELECT group_concat(x) FROM r"), "1,2");
    }
    for (const Connection& c : connections)
        qsClose(c.db);
}

} // namespace
