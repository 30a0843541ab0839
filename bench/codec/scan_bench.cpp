// A full scan of a table of about 100 MB, encrypted through the page codec against the same table in a
// plain file read by the engine alone, in one run. Every page read of the encrypted file is decrypted.
#include "bench_codec.h"
#include "codec/codec.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int Rows = 100000;
constexpr int RowBytes = 1000;
// Each scan takes a few tens of milliseconds, so single runs swing with whatever else the machine does;
// the best of many alternating rounds is stable.
constexpr int Rounds = 15;

bool fill(sqlite3* db)
{
    const std::string sql = "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                            "CREATE TABLE t(id INTEGER PRIMARY KEY, data BLOB);"
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<"
        + std::to_string(Rows) + ") INSERT INTO t SELECT i, randomblob(" + std::to_string(RowBytes)
        + ") FROM n;";
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The files were written without syncing: their write-back must not run during the timed scans. And the
// way the kernel caches a file depends on how it was written, so both are dropped from its cache and then
// read back in the same way by an untimed scan.
bool settle(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    const bool ok = fd >= 0 && fsync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

// Opens the file afresh for every scan, so that no page comes from the engine's cache.
bool scan(const std::string& path, const char* password, long long* total)
{
    sqlite3* db = nullptr;
    const int rc = password
        ? qsOpen(path.c_str(), &db, SQLITE_OPEN_READONLY, password, int(std::strlen(password)))
        : sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    bool ok = rc == SQLITE_OK;
    sqlite3_stmt* statement = nullptr;
    ok = ok
        && sqlite3_prepare_v2(db, "SELECT sum(length(data)) FROM t", -1, &statement, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_step(statement) == SQLITE_ROW;
    if (ok)
        *total = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    if (password)
        qsClose(db);
    else
        sqlite3_close(db);
    return ok;
}

} // namespace

int runTableScanBench()
{
    std::string folder
        = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/qsscanXXXXXX");
    if (mkdtemp(folder.data()) == nullptr)
        return 1;
    const std::string plainPath = folder + "/plain.db", encryptedPath = folder + "/encrypted.db";
    sqlite3* plain = nullptr;
    sqlite3* encrypted = nullptr;
    bool ok = sqlite3_open_v2(plainPath.c_str(), &plain, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            == SQLITE_OK
        && fill(plain);
    sqlite3_close(plain);
    ok = ok
        && qsOpen(encryptedPath.c_str(), &encrypted, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "bench", 5)
            == SQLITE_OK
        && fill(encrypted);
    qsClose(encrypted);
    ok = ok && settle(plainPath) && settle(encryptedPath);

    long long plainTotal = 0, encryptedTotal = 0;
    double plainSeconds = 0, encryptedSeconds = 0;
    ok = ok && scan(plainPath, nullptr, &plainTotal) && scan(encryptedPath, "bench", &encryptedTotal);
    if (ok) {
        // Alternating rounds share whatever the machine does meanwhile.
        plainSeconds = encryptedSeconds = 1e30;
        for (int round = 0; round < Rounds && ok; ++round) {
            plainSeconds = std::min(
                plainSeconds, bestSeconds(1, [&] { ok &= scan(plainPath, nullptr, &plainTotal); }));
            encryptedSeconds = std::min(encryptedSeconds,
                bestSeconds(1, [&] { ok &= scan(encryptedPath, "bench", &encryptedTotal); }));
        }
        ok = ok && plainTotal == encryptedTotal && plainTotal == (long long)Rows * RowBytes;
    }
    unlink(plainPath.c_str());
    unlink(encryptedPath.c_str());
    rmdir(folder.c_str());
    if (!ok) {
        std::printf("scan: could not build or read the databases\n");
        return 1;
    }
    std::printf("scan of %lld MB, best of %d: encrypted %.4f s plain %.4f s\n", plainTotal / 1000000, Rounds,
        encryptedSeconds, plainSeconds);
    std::printf("scan time ratio encrypted/plain %.2f\n", encryptedSeconds / plainSeconds);
    return 0;
}
