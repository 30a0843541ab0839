// Crashes in the middle of a transaction (the writer is killed): the next open under the right key rolls
// back from the journal or recovers the log, with no committed data lost; no key or a wrong key fails with
// 26 and harms nothing. Hot journals and logs built by the OpenSSL reference from a plain crash recover too.
#include "CodecTestSupport.h"

#include <algorithm>
#include <csignal>
#include <sys/wait.h>

using namespace codectest;

namespace {

const char* const summary = "SELECT count(*) || ' ' || sum(length(data)) || ' ' || sum(id) FROM t";

struct CrashCase {
    const char* journalMode;
    int pageSize;
};

std::string caseName(const CrashCase& c)
{
    return std::string(c.journalMode) + std::to_string(c.pageSize);
}

// Base rows (committed); in WAL mode a second committed transaction stays in the log only.
void prepare(sqlite3* db, const CrashCase& c)
{
    ASSERT_EQ(exec(db, "PRAGMA page_size=" + std::to_string(c.pageSize)), SQLITE_OK);
    ASSERT_EQ(query(db, std::string("PRAGMA journal_mode=") + c.journalMode), c.journalMode);
    ASSERT_EQ(exec(db,
                  "PRAGMA wal_autocheckpoint=0; CREATE TABLE t(id INTEGER PRIMARY KEY, data BLOB);"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<40)"
                  " INSERT INTO t SELECT i, randomblob("
                      + std::to_string(c.pageSize) + ") FROM n;"),
        SQLITE_OK);
}

// What the killed writer does: commit once more, then change every page without committing. The small
// cache makes the engine write changed pages to the file (or log) before the commit that never comes.
void crashingWriter(sqlite3* db)
{
    exec(db,
        "PRAGMA cache_size=5; PRAGMA wal_autocheckpoint=0;"
        "INSERT INTO t SELECT id + 1000, data FROM t WHERE id <= 10;"
        "BEGIN; UPDATE t SET data = randomblob(length(data) + 100);"
        "INSERT INTO t SELECT id + 2000, data FROM t WHERE id <= 40;");
    kill(getpid(), SIGKILL);
}

std::string expectedAfterCrash(const CrashCase& c)
{
    const long bytes = 50L * c.pageSize;
    const long ids = 40L * 41 / 2 + 10L * 11 / 2 + 10L * 1000;
    return "50 " + std::to_string(bytes) + " " + std::to_string(ids);
}

// Runs `work` in a child that kills itself; false when the child ended any other way.
template <typename Work> bool runKilled(Work work)
{
    const pid_t child = fork();
    if (child == 0) {
        work();
        _exit(3); // not reached: the work ends in SIGKILL
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

class CodecCrash : public ::testing::TestWithParam<CrashCase> { };

TEST_P(CodecCrash, RightKeyRecoversNoKeyAndWrongKeyFailWithoutHarm)
{
    const CrashCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("crash.db");
    sqlite3* db = openCodec(path, "pw");
    prepare(db, c);
    qsClose(db);
    ASSERT_TRUE(runKilled([&] {
        sqlite3* writer = nullptr;
        qsOpen(path.c_str(), &writer, SQLITE_OPEN_READWRITE, "pw", 2);
        crashingWriter(writer);
    }));
    const bool wal = std::string(c.journalMode) == "wal";
    ASSERT_TRUE(fileExists(path + (wal ? "-wal" : "-journal")));

    for (const char* password : { "", "wrong" }) {
        db = openCodec(path, password, SQLITE_OPEN_READWRITE);
        EXPECT_EQ(query(db, summary), notADatabase()) << '"' << password << '"';
        qsClose(db);
    }
    db = openCodec(path, "pw", SQLITE_OPEN_READWRITE);
    EXPECT_EQ(query(db, summary), expectedAfterCrash(c));
    EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(exec(db, "INSERT INTO t VALUES(5000, x'00')"), SQLITE_OK);
    qsClose(db);
}

INSTANTIATE_TEST_SUITE_P(JournalsAndPageSizes, CodecCrash,
    ::testing::Values(CrashCase { "delete", 512 }, CrashCase { "delete", 4096 },
        CrashCase { "delete", 65536 }, CrashCase { "persist", 512 }, CrashCase { "persist", 4096 },
        CrashCase { "wal", 512 }, CrashCase { "wal", 4096 }, CrashCase { "wal", 65536 }),
    [](const auto& info) { return caseName(info.param); });

// A plain database prepared for the case, then a writer killed in the middle of its transaction.
bool crashPlain(const std::string& plain, const CrashCase& c)
{
    sqlite3* db = openPlain(plain);
    prepare(db, c);
    sqlite3_close(db);
    return runKilled([&] {
        sqlite3* writer = nullptr;
        sqlite3_open_v2(plain.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr);
        crashingWriter(writer);
    });
}

// A plain crash, encrypted afterwards by the reference: our codec must read the reference's journal and
// log, whose checksums cover the encrypted images.
class CodecReferenceCrash : public ::testing::TestWithParam<CrashCase> { };

TEST_P(CodecReferenceCrash, HotJournalAndLogOfTheReferenceAreRecovered)
{
    const CrashCase& c = GetParam();
    TempDir dir;
    const std::string plain = dir.file("plain.db");
    ASSERT_TRUE(crashPlain(plain, c));
    const bool wal = std::string(c.journalMode) == "wal";
    const std::string suffix = wal ? "-wal" : "-journal";
    ASSERT_TRUE(fileExists(plain + suffix));

    const Bytes key = referenceKey("pw");
    const std::string path = dir.file("enc.db");
    writeFile(path, referenceDatabase(readFile(plain), key, uint32_t(c.pageSize), true));
    writeFile(path + suffix,
        wal ? referenceWal(readFile(plain + suffix), key) : referenceJournal(readFile(plain + suffix), key));

    sqlite3* db = openCodec(path, "pw", SQLITE_OPEN_READWRITE);
    EXPECT_EQ(query(db, summary), expectedAfterCrash(c));
    EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok");
    qsClose(db);
    // Recovered in place: the file alone now holds the committed state under the key.
    EXPECT_FALSE(fileExists(path + suffix));
    writeFile(dir.file("check.db"), referenceDatabase(readFile(path), key, uint32_t(c.pageSize), false));
    sqlite3* check = openPlain(dir.file("check.db"));
    EXPECT_EQ(query(check, summary), expectedAfterCrash(c));
    sqlite3_close(check);
}

INSTANTIATE_TEST_SUITE_P(JournalsAndPageSizes, CodecReferenceCrash,
    ::testing::Values(CrashCase { "delete", 512 }, CrashCase { "delete", 4096 }, CrashCase { "wal", 1024 },
        CrashCase { "wal", 4096 }),
    [](const auto& info) { return caseName(info.param); });

// Journals of old engine versions leave the page size in their header 0: the database's own page size
// then applies, which for an encrypted file is known only under its key.
class CodecOldJournal : public ::testing::TestWithParam<int> { };

TEST_P(CodecOldJournal, HotJournalWithoutPageSizeIsRecoveredAndAWrongKeyHarmsNothing)
{
    const CrashCase c { "delete", GetParam() };
    TempDir dir;
    const std::string plain = dir.file("plain.db");
    ASSERT_TRUE(crashPlain(plain, c));
    Bytes journal = readFile(plain + "-journal");
    ASSERT_GT(journal.size(), 28u);
    ASSERT_EQ(be32(journal.data() + 24), uint32_t(c.pageSize));
    const Bytes key = referenceKey("pw");
    Bytes encryptedJournal = referenceJournal(journal, key);
    putBe32(journal.data() + 24, 0);
    putBe32(encryptedJournal.data() + 24, 0);

    const std::string path = dir.file("enc.db");
    const Bytes encrypted = referenceDatabase(readFile(plain), key, uint32_t(c.pageSize), true);
    writeFile(plain + "-journal", journal);
    writeFile(path, encrypted);
    writeFile(path + "-journal", encryptedJournal);

    // The engine itself recovers the plain case.
    sqlite3* db = openPlain(plain);
    EXPECT_EQ(query(db, summary), expectedAfterCrash(c));
    sqlite3_close(db);

    for (const char* password : { "", "wrong" }) {
        db = openCodec(path, password, SQLITE_OPEN_READWRITE);
        EXPECT_EQ(query(db, summary), notADatabase()) << '"' << password << '"';
        qsClose(db);
    }
    EXPECT_EQ(readFile(path), encrypted);
    db = openCodec(path, "pw", SQLITE_OPEN_READWRITE);
    EXPECT_EQ(query(db, summary), expectedAfterCrash(c));
    EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok");
    qsClose(db);
    EXPECT_FALSE(fileExists(path + "-journal"));
}

INSTANTIATE_TEST_SUITE_P(PageSizes, CodecOldJournal, ::testing::Values(512, 1024, 8192));

// With power-safe overwrite off the engine pads each commit to a sector boundary with copies of its last
// frame and syncs in the middle of one; the log must still recover frame by frame.
TEST(CodecWalPadding, LogWrittenWithoutPowerSafeOverwriteRecovers)
{
    TempDir dir;
    const std::string path = dir.file("psow.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(qsOpen(("file:" + path + "?psow=0").c_str(), &db,
                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, "pw", 2),
        SQLITE_OK);
    prepare(db, CrashCase { "wal", 1024 });
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(exec(db,
                      "PRAGMA synchronous=FULL; UPDATE t SET data = randomblob(1000 + " + std::to_string(i)
                          + ") WHERE id % 3 = " + std::to_string(i % 3)),
            SQLITE_OK)
            << sqlite3_errmsg(db);
    const std::string before = query(db, summary);
    // A copy taken while the writer is open is a log that nobody has checked yet.
    const Bytes log = readFile(path + "-wal");
    EXPECT_GT(log.size(), 7u * 4096);
    writeFile(dir.file("copy.db"), readFile(path));
    writeFile(dir.file("copy.db-wal"), log);
    qsClose(db);

    db = openCodec(dir.file("copy.db"), "pw", SQLITE_OPEN_READWRITE);
    EXPECT_EQ(query(db, summary), before);
    EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok");
    qsClose(db);
}

} // namespace

namespace {

// Pages spilled to the log and changed again in the same transaction are written over in their frames,
// and the engine rewrites the checksums from there on; a copy must still recover the whole commit.
TEST(CodecWalRewrite, FramesWrittenTwiceInOneTransactionRecover)
{
    TempDir dir;
    const std::string path = dir.file("db");
    sqlite3* db = openCodec(path, "pw");
    prepare(db, CrashCase { "wal", 1024 });
    ASSERT_EQ(
        exec(db,
            "PRAGMA cache_size=3; BEGIN; UPDATE t SET data = randomblob(900);"
            "UPDATE t SET data = randomblob(1100); UPDATE t SET id = id + 100 WHERE id % 2 = 0; COMMIT;"),
        SQLITE_OK);
    const std::string expected = query(db, summary);
    writeFile(dir.file("copy"), readFile(path));
    writeFile(dir.file("copy-wal"), readFile(path + "-wal"));
    qsClose(db);
    db = openCodec(dir.file("copy"), "pw", SQLITE_OPEN_READWRITE);
    EXPECT_EQ(query(db, summary), expected);
    EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok");
    qsClose(db);
}

} // namespace

namespace {

// Beneath the codec VFS in the child only: the process dies at the n-th change to a database, journal or
// log file (a write, sync or truncation, or the deletion of any file). The VFS beneath gives files of
// different kinds different methods, so each set is patched on its own.
struct KillSwitchMethods {
    const sqlite3_io_methods* original;
    sqlite3_io_methods patched;
};

struct KillSwitch {
    using Methods = KillSwitchMethods;
    static inline sqlite3_vfs vfs {};
    static inline sqlite3_vfs* inner = nullptr;
    static inline int changesLeft = 0;
    static inline Methods methods[4] {};

    static const sqlite3_io_methods* originalOf(sqlite3_file* file)
    {
        for (const Methods& m : methods)
            if (file->pMethods == &m.patched)
                return m.original;
        abort();
    }
    static void change()
    {
        if (--changesLeft < 0)
            kill(getpid(), SIGKILL);
    }
    static int write(sqlite3_file* file, const void* buf, int amt, sqlite3_int64 off)
    {
        change();
        return originalOf(file)->xWrite(file, buf, amt, off);
    }
    // A killed process loses nothing that was written, synced or not.
    static int sync(sqlite3_file*, int)
    {
        change();
        return SQLITE_OK;
    }
    static int truncate(sqlite3_file* file, sqlite3_int64 size)
    {
        change();
        return originalOf(file)->xTruncate(file, size);
    }
    static int remove(sqlite3_vfs*, const char* name, int syncDir)
    {
        change();
        return inner->xDelete(inner, name, syncDir);
    }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        const int rc = inner->xOpen(inner, name, file, flags, outFlags);
        if (rc != SQLITE_OK || file->pMethods == nullptr
            || !(flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)))
            return rc;
        for (Methods& m : methods) {
            if (m.original == nullptr) {
                m.original = file->pMethods;
                m.patched = *file->pMethods;
                m.patched.xWrite = write;
                m.patched.xSync = sync;
                m.patched.xTruncate = truncate;
            }
            if (m.original == file->pMethods) {
                file->pMethods = &m.patched;
                return rc;
            }
        }
        abort();
    }

    // Becomes the default VFS, so that the codec VFS created next wraps it.
    static void arm(int changes)
    {
        inner = sqlite3_vfs_find(nullptr);
        vfs = *inner;
        vfs.zName = "kill-switch";
        vfs.xOpen = open;
        vfs.xDelete = remove;
        changesLeft = changes;
        sqlite3_vfs_register(&vfs, 1);
    }
};

// Runs `work` in a child: true when the kill switch ended it, false when it came to its end.
template <typename Work> bool killedOrDone(Work work)
{
    const pid_t child = fork();
    if (child == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "status " << status;
    return killed;
}

struct RekeyCrashCase {
    const char* journalMode;
    const char* from;
    const char* to;
};

// Everything a rekey must leave as it was: rows and rowids (a table without INTEGER PRIMARY KEY, with
// gaps), the page count and the free pages.
std::string contentOf(const std::string& path, const std::string& password)
{
    sqlite3* db = openCodec(path, password, SQLITE_OPEN_READWRITE);
    std::string content = query(db, summary);
    if (content != notADatabase()) {
        content += " | " + query(db, "SELECT group_concat(rowid || '=' || v) FROM g") + " | pages "
            + query(db, "PRAGMA page_count") + " free " + query(db, "PRAGMA freelist_count");
        if (query(db, "PRAGMA integrity_check") != "ok")
            content += " | integrity failed";
    }
    qsClose(db);
    return content;
}

class CodecRekeyCrash : public ::testing::TestWithParam<RekeyCrashCase> { };

TEST_P(CodecRekeyCrash, AKillAtAnyMomentLeavesTheFileWhollyUnderOneKey)
{
    const RekeyCrashCase& c = GetParam();
    const bool wal = std::string(c.journalMode) == "wal";
    TempDir dir;
    const std::string original = dir.file("original");
    sqlite3* db = openCodec(original, c.from);
    prepare(db, CrashCase { c.journalMode, 1024 });
    ASSERT_EQ(
        exec(db,
            "CREATE TABLE g(v); INSERT INTO g VALUES('a'), ('b'), ('c'), ('d'), ('e'), ('f'), ('g'), ('h');"
            "DELETE FROM g WHERE rowid IN (3, 6); DELETE FROM t WHERE id % 4 = 0;"),
        SQLITE_OK);
    // In WAL mode the copy holds committed pages in its log only.
    const Bytes file = readFile(original);
    const Bytes log = wal ? readFile(original + "-wal") : Bytes();
    ASSERT_TRUE(!wal || log.size() > 0);
    qsClose(db);
    const std::string path = dir.file("db");
    auto restore = [&] {
        for (const char* suffix : { "-journal", "-wal", "-shm" })
            unlink((path + suffix).c_str());
        writeFile(path, file);
        if (wal)
            writeFile(path + "-wal", log);
    };
    restore();
    const std::string expected = contentOf(path, c.from);
    ASSERT_NE(expected.find(" | 1=a,2=b,4=d,5=e,7=g,8=h | "), std::string::npos) << expected;
    ASSERT_EQ(expected.find("free 0"), std::string::npos) << expected;

    int point = 0;
    for (;; ++point) {
        SCOPED_TRACE(point);
        restore();
        const bool killed = killedOrDone([&] {
            KillSwitch::arm(point);
            sqlite3* writer = nullptr;
            qsOpen(path.c_str(), &writer, SQLITE_OPEN_READWRITE, c.from, int(std::strlen(c.from)));
            qsRekey(writer, c.to, int(std::strlen(c.to)));
            qsClose(writer);
        });
        // Whichever key opens the file first, the other finds it not a database and leaves it as it is.
        const std::string underNew = contentOf(path, c.to);
        const std::string underOld = contentOf(path, c.from);
        EXPECT_EQ(contentOf(path, c.to), underNew);
        if (!killed) {
            EXPECT_EQ(underNew, expected);
            EXPECT_EQ(underOld, notADatabase());
            break;
        }
        EXPECT_TRUE((underOld == expected && underNew == notADatabase())
            || (underNew == expected && underOld == notADatabase()))
            << "old: " << underOld << "\nnew: " << underNew;
        ASSERT_LT(point, 2000);
    }
    // Every page was copied to the journal and written again, each a point to die at.
    EXPECT_GT(point, 2 * 40);
}

INSTANTIATE_TEST_SUITE_P(Journals, CodecRekeyCrash,
    ::testing::Values(RekeyCrashCase { "delete", "old", "new" }, RekeyCrashCase { "persist", "", "new" },
        RekeyCrashCase { "truncate", "old", "" }, RekeyCrashCase { "wal", "old", "new" }),
    [](const auto& info) { return std::string(info.param.journalMode); });

} // namespace
