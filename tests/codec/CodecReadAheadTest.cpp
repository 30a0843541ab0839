// Pages that a sequential scan reads ahead must never be served once another connection may have changed
// them: every scan after a change sees the change, in either journal mode, in a table that fits one
// read-ahead and in one that takes many.
#include "CodecTestSupport.h"

using namespace codectest;

namespace {

TEST(CodecReadAhead, ScansAfterAChangeSeeIt)
{
    struct Case {
        const char* journalMode;
        const char* afterChange; // run by the writer once its change is committed
        int rows;
    };
    const Case cases[] = {
        { "DELETE", "", 6 },
        { "DELETE", "", 300 },
        { "WAL", "PRAGMA wal_checkpoint(TRUNCATE);", 6 },
        { "WAL", "PRAGMA wal_checkpoint(TRUNCATE);", 300 },
        { "WAL", "", 300 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.journalMode) + " " + c.afterChange + " rows " + std::to_string(c.rows));
        const int n = c.rows;
        TempDir dir;
        const std::string path = dir.file("scan.db");
        sqlite3* writer = openCodec(path, "pw");
        ASSERT_NE(writer, nullptr);
        // 500 characters a row: 300 rows take about 40 pages of 4 KiB.
        ASSERT_EQ(exec(writer,
                      std::string("PRAGMA journal_mode=") + c.journalMode
                          + "; CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<"
                          + std::to_string(n) + ") INSERT INTO t SELECT i, hex(zeroblob(250)) FROM n;"),
            SQLITE_OK);

        // A small cache sends the reader's scans to the file again and again.
        sqlite3* reader = openCodec(path, "pw");
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(exec(reader, "PRAGMA cache_size=5"), SQLITE_OK);
        auto counts = [&] {
            return query(
                reader, "SELECT count(*) || ' ' || sum(v GLOB '1*') || ' ' || sum(length(v)) FROM t");
        };
        auto expect = [](int rows, int ones, int length) {
            return std::to_string(rows) + " " + std::to_string(ones) + " " + std::to_string(length);
        };
        EXPECT_EQ(counts(), expect(n, 0, 500 * n));

        ASSERT_EQ(
            exec(writer, std::string("UPDATE t SET v = replace(v, '0', '1');") + c.afterChange), SQLITE_OK);
        EXPECT_EQ(counts(), expect(n, n, 500 * n));

        ASSERT_EQ(exec(writer,
                      "WITH RECURSIVE n(i) AS (SELECT 1001 UNION ALL SELECT i+1 FROM n WHERE i<1100) "
                      "INSERT INTO t SELECT i, hex(zeroblob(100)) FROM n;"
                          + std::string(c.afterChange)),
            SQLITE_OK);
        EXPECT_EQ(counts(), expect(n + 100, n, 500 * n + 20000));

        // The reader's own change, read back by its next scan and by the writer.
        ASSERT_EQ(exec(reader, "DELETE FROM t WHERE id % 2 = 0"), SQLITE_OK);
        const int odd = (n + 1) / 2;
        EXPECT_EQ(counts(), expect(odd + 50, odd, 500 * odd + 10000));
        EXPECT_EQ(query(writer, "SELECT count(*) FROM t"), std::to_string(odd + 50));

        EXPECT_EQ(qsClose(reader), SQLITE_OK);
        EXPECT_EQ(qsClose(writer), SQLITE_OK);
    }
}

} // namespace
