// Random bytes as an encrypted database with its rollback journal or its write-ahead log: opening,
// recovering, reading, checking and writing must end in an error code, never in a crash.
// Input: one byte of options, a 4-byte big-endian length of the database part, the database bytes, then
// the journal or log bytes.
#include "codec/codec.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const std::string& folder()
{
    static const std::string path = [] {
        std::string pattern
            = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/fuzzcodecXXXXXX");
        return std::string(mkdtemp(pattern.data()) ? pattern.c_str() : ".");
    }();
    return path;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

void run(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        for (int rows = 0; rows < 1000 && sqlite3_step(statement) == SQLITE_ROW; ++rows) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
                sqlite3_column_bytes(statement, i);
        }
    }
    sqlite3_finalize(statement);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const uint8_t options = data[0];
    size_t databaseSize = size_t(data[1]) << 24 | size_t(data[2]) << 16 | size_t(data[3]) << 8 | data[4];
    data += 5;
    size -= 5;
    if (databaseSize > size)
        databaseSize = size;
    const bool wal = options & 1;
    const std::string path = folder() + "/fuzz.db";
    for (const char* suffix : { "-journal", "-wal", "-shm" })
        unlink((path + suffix).c_str());
    writeFile(path, data, databaseSize);
    if (size > databaseSize)
        writeFile(path + (wal ? "-wal" : "-journal"), data + databaseSize, size - databaseSize);

    sqlite3* db = nullptr;
    const char* key = (options & 2) ? "wrong" : "fuzz";
    if (qsOpen(path.c_str(), &db, SQLITE_OPEN_READWRITE, key, int(std::strlen(key))) == SQLITE_OK) {
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
        run(db, "SELECT * FROM sqlite_master");
        run(db, "PRAGMA integrity_check");
        run(db, "SELECT * FROM t");
        if (options & 4) {
            run(db, "PRAGMA cache_size=2");
            run(db, "INSERT INTO t SELECT * FROM t LIMIT 20");
            run(db, "DELETE FROM t WHERE rowid % 2 = 0");
        }
        if (options & 8)
            qsRekey(db, "other", 5);
    }
    qsClose(db);
    return 0;
}
