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

// A plain crash, encrypted afterwards by the reference: our codec must read the reference's journal and
// log, whose checksums cover the encrypted images.
class CodecReferenceCrash : public ::testing::TestWithParam<CrashCase> { };

TEST_P(CodecReferenceCrash, HotJournalAndLogOfTheReferenceAreRecovered)
{
    const CrashCase& c = GetParam();
    TempDir dir;
    const std::string plain = dir.file("plain.db");
    sqlite3* db = openPlain(plain);
    prepare(db, c);
    sqlite3_close(db);
    ASSERT_TRUE(runKilled([&] {
        sqlite3* writer = nullptr;
        sqlite3_open_v2(plain.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr);
        crashingWriter(writer);
    }));
    const bool wal = std::string(c.journalMode) == "wal";
    const std::string suffix = wal ? "-wal" : "-journal";
    ASSERT_TRUE(fileExists(plain + suffix));

    const Bytes key = referenceKey("pw");
    const std::string path = dir.file("enc.db");
    writeFile(path, referenceDatabase(readFile(plain), key, uint32_t(c.pageSize), true));
    writeFile(path + suffix,
        wal ? referenceWal(readFile(plain + suffix), key) : referenceJournal(readFile(plain + suffix), key));

    db = openCodec(path, "pw", SQLITE_OPEN_READWRITE);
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
    sqlite3* db = openPlain(plain);
    prepare(db, c);
    sqlite3_close(db);
    ASSERT_TRUE(runKilled([&] {
        sqlite3* writer = nullptr;
        sqlite3_open_v2(plain.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr);
        crashingWriter(writer);
    }));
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
    db = openPlain(plain);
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

// Beneath the codec VFS in the child only: the process dies at the n-th write to a file of the given kind.
struct KillSwitch {
    static inline sqlite3_vfs vfs {};
    static inline sqlite3_vfs* inner = nullptr;
    static inline sqlite3_io_methods patched {};
    static inline int (*innerWrite)(sqlite3_file*, const void*, int, sqlite3_int64) = nullptr;
    static inline int fileFlags = 0;
    static inline int writesLeft = 0;
    static inline std::vector<sqlite3_file*> watched;

    static int write(sqlite3_file* file, const void* buf, int amt, sqlite3_int64 off)
    {
        if (std::find(watched.begin(), watched.end(), file) != watched.end() && --writesLeft < 0)
            kill(getpid(), SIGKILL);
        return innerWrite(file, buf, amt, off);
    }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        const int rc = inner->xOpen(inner, name, file, flags, outFlags);
        if (rc == SQLITE_OK && file->pMethods && (flags & fileFlags)) {
            if (!innerWrite) {
                patched = *file->pMethods;
                innerWrite = patched.xWrite;
                patched.xWrite = write;
            }
            file->pMethods = &patched;
            watched.push_back(file);
        }
        return rc;
    }

    // Becomes the default VFS, so that the codec VFS created next wraps it.
    static void arm(int flags, int writes)
    {
        inner = sqlite3_vfs_find(nullptr);
        vfs = *inner;
        vfs.zName = "kill-switch";
        vfs.xOpen = open;
        fileFlags = flags;
        writesLeft = writes;
        sqlite3_vfs_register(&vfs, 1);
    }
};

struct RekeyCrashCase {
    const char* journalMode;
    int writesBeforeKill;
};

class CodecRekeyCrash : public ::testing::TestWithParam<RekeyCrashCase> { };

TEST_P(CodecRekeyCrash, FileOpensUnderTheOldKeyOnly)
{
    const RekeyCrashCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("db");
    sqlite3* db = openCodec(path, "old");
    prepare(db, CrashCase { c.journalMode, 1024 });
    qsClose(db);
    const bool wal = std::string(c.journalMode) == "wal";
    ASSERT_TRUE(runKilled([&] {
        KillSwitch::arm(wal ? SQLITE_OPEN_WAL : SQLITE_OPEN_MAIN_DB, c.writesBeforeKill);
        sqlite3* writer = nullptr;
        qsOpen(path.c_str(), &writer, SQLITE_OPEN_READWRITE, "old", 3);
        exec(writer, "PRAGMA cache_size=5");
        qsRekey(writer, "new", 3);
    }));
    db = openCodec(path, "old", SQLITE_OPEN_READWRITE);
    EXPECT_EQ(query(db, summary), "40 40960 820");
    EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok");
    qsClose(db);
    db = openCodec(path, "new", SQLITE_OPEN_READWRITE);
    EXPECT_EQ(query(db, summary), notADatabase());
    qsClose(db);
}

INSTANTIATE_TEST_SUITE_P(Writes, CodecRekeyCrash,
    ::testing::Values(RekeyCrashCase { "delete", 0 }, RekeyCrashCase { "delete", 20 },
        RekeyCrashCase { "wal", 0 }, RekeyCrashCase { "wal", 20 }),
    [](const auto& info) {
        return std::string(info.param.journalMode) + std::to_string(info.param.writesBeforeKill);
    });

} // namespace
