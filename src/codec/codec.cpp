// Keying and rekeying the databases of a connection opened through the codec VFS.
#include "codec/codec.h"

#include "codec/codec_context.h"
#include "codec/codec_error.h"
#include "codec/codec_vfs.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// A connection's progress handler as it was last set: the engine offers no way to read it back, and a
// rekey calls it per page rather than per engine instruction.
struct ProgressHandler {
    int ops = 0;
    int (*callback)(void*) = nullptr;
    void* arg = nullptr;
};

struct Connection {
    CodecVfs* vfs = nullptr;
    ProgressHandler progress;
    // While a rekey runs the engine is without the handler, so that only the rekey calls it.
    bool progressHeld = false;
};

std::mutex registryMutex;
std::unordered_map<sqlite3*, Connection>& registry()
{
    static std::unordered_map<sqlite3*, Connection> connections;
    return connections;
}

using ProgressSetter = void (*)(sqlite3*, int, int (*)(void*), void*);

// The engine's own sqlite3_progress_handler, which the one below stands in front of.
ProgressSetter engineProgressSetter()
{
    static const ProgressSetter setter = [] {
        const auto found = reinterpret_cast<ProgressSetter>(dlsym(RTLD_NEXT, "sqlite3_progress_handler"));
        return found == &sqlite3_progress_handler ? nullptr : found;
    }();
    return setter;
}

ProgressHandler progressOf(sqlite3* db)
{
    std::lock_guard<std::mutex> lock(registryMutex);
    const auto it = registry().find(db);
    return it == registry().end() ? ProgressHandler {} : it->second.progress;
}

// Takes the connection's progress handler away from the engine for the life of the object, when the
// connection has one; gives the engine the handler set last when it ends.
class ProgressHold {
public:
    explicit ProgressHold(sqlite3* db)
        : FDb(db)
    {
        {
            std::lock_guard<std::mutex> lock(registryMutex);
            const auto it = registry().find(db);
            FHeld = it != registry().end() && it->second.progress.callback && engineProgressSetter();
            if (FHeld)
                it->second.progressHeld = true;
        }
        if (FHeld)
            engineProgressSetter()(db, 0, nullptr, nullptr);
    }
    ~ProgressHold()
    {
        if (!FHeld)
            return;
        ProgressHandler last;
        {
            std::lock_guard<std::mutex> lock(registryMutex);
            const auto it = registry().find(FDb);
            if (it != registry().end()) {
                it->second.progressHeld = false;
                last = it->second.progress;
            }
        }
        engineProgressSetter()(FDb, last.ops, last.callback, last.arg);
    }
    ProgressHold(const ProgressHold&) = delete;
    ProgressHold& operator=(const ProgressHold&) = delete;

private:
    sqlite3* FDb;
    bool FHeld = false;
};

sqlite3_file* databaseFile(sqlite3* db, int index)
{
    const char* name = sqlite3_db_name(db, index);
    sqlite3_file* file = nullptr;
    if (name == nullptr || sqlite3_file_control(db, name, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK)
        return nullptr;
    return file;
}

// Runs one statement to its end; its error is left on the connection.
int run(sqlite3* db, const std::string& sql, std::string* firstValue = nullptr)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (firstValue && firstValue->empty() && sqlite3_column_text(statement, 0))
            *firstValue = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        rc = SQLITE_OK;
    }
    const int finalized = sqlite3_finalize(statement);
    return rc == SQLITE_DONE ? finalized : rc;
}

// Before a rekey the engine reads the database, which plays back a journal left by a crash and shows a
// wrong key (26), and copies the pages of the write-ahead log into the file where it can.
int prepareRekey(sqlite3* db, const char* name)
{
    char* quoted = sqlite3_mprintf("\"%w\"", name);
    if (quoted == nullptr)
        return SQLITE_NOMEM;
    const std::string schema(quoted);
    sqlite3_free(quoted);
    std::string journalMode;
    int rc = run(db, "SELECT count(*) FROM " + schema + ".sqlite_master");
    if (rc == SQLITE_OK)
        rc = run(db, "PRAGMA " + schema + ".journal_mode", &journalMode);
    // Whatever stays in the log (a statement still reads from it) refuses the rekey later on.
    if (rc == SQLITE_OK && sqlite3_stricmp(journalMode.c_str(), "wal") == 0)
        run(db, "PRAGMA " + schema + ".wal_checkpoint(TRUNCATE)");
    return rc;
}

// Notices sqlite3_interrupt between pages: a statement that touches no database yields one row per page,
// and its step fails with 9 once the connection is interrupted. A progress handler that the engine still
// holds (one set past sqlite3_progress_handler below) fails it with 9 as well; the parser, which checks
// the interrupt alone, tells them apart. A second statement stays active meanwhile, or the engine would
// clear the interrupt as soon as the first one failed.
class PageTicker {
public:
    explicit PageTicker(sqlite3* db)
        : FDb(db)
    {
    }
    ~PageTicker() { finish(); }
    PageTicker(const PageTicker&) = delete;
    PageTicker& operator=(const PageTicker&) = delete;

    int prepare()
    {
        int rc = sqlite3_prepare_v2(FDb, "SELECT 1 UNION ALL SELECT 2", -1, &FActive, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v2(FDb,
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n", -1,
                &FTicker, nullptr);
        return rc == SQLITE_OK ? result(sqlite3_step(FActive)) : rc;
    }

    // SQLITE_OK to go on; 4 when the progress handler stops the rekey, 9 when the connection is interrupted.
    int tick() { return result(sqlite3_step(FTicker)); }

    // Before the connection's error is set: finalizing a failed statement leaves its own error there.
    void finish()
    {
        sqlite3_finalize(FTicker);
        sqlite3_finalize(FActive);
        FTicker = FActive = nullptr;
    }

private:
    int result(int rc)
    {
        if (rc == SQLITE_ROW)
            return SQLITE_OK;
        if (rc != SQLITE_INTERRUPT)
            return rc;
        sqlite3_stmt* probe = nullptr;
        const int probed = sqlite3_prepare_v2(FDb, "SELECT 1", -1, &probe, nullptr);
        sqlite3_finalize(probe);
        return probed == SQLITE_INTERRUPT ? SQLITE_INTERRUPT : SQLITE_ABORT;
    }

    sqlite3* FDb;
    sqlite3_stmt* FActive = nullptr;
    sqlite3_stmt* FTicker = nullptr;
};

bool transactionOpen(sqlite3* db, int index)
{
    return sqlite3_get_autocommit(db) == 0
        || sqlite3_txn_state(db, sqlite3_db_name(db, index)) != SQLITE_TXN_NONE;
}

} // namespace

int qsOpen(const char* fileName, sqlite3** db, int flags, const void* key, int keyLength)
{
    return codecGuard(SQLITE_NOMEM, [&] {
        *db = nullptr;
        CodecVfs* vfs = CodecVfs::create();
        if (vfs == nullptr)
            return SQLITE_NOMEM;
        int rc = sqlite3_open_v2(fileName, db, flags, vfs->name());
        if (*db == nullptr) {
            vfs->release();
            return rc;
        }
        {
            // Whatever a closed connection at the same address left is gone with it.
            std::lock_guard<std::mutex> lock(registryMutex);
            registry()[*db] = Connection { vfs, ProgressHandler {}, false };
        }
        if (rc != SQLITE_OK)
            return rc;
        vfs->setMainContext(CodecVfs::contextOf(databaseFile(*db, 0)));
        if (key != nullptr && keyLength != 0)
            rc = qsKey(*db, key, keyLength);
        return rc;
    });
}

namespace {

// The connection is gone (or a zombie that frees itself): its VFS goes once its last file is closed.
void releaseVfs(sqlite3* db)
{
    CodecVfs* vfs = nullptr;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        const auto it = registry().find(db);
        if (it != registry().end()) {
            vfs = it->second.vfs;
            registry().erase(it);
        }
    }
    if (vfs)
        vfs->release();
}

} // namespace

int qsClose(sqlite3* db)
{
    if (db == nullptr)
        return SQLITE_OK;
    const int rc = sqlite3_close(db);
    if (rc != SQLITE_OK)
        return rc;
    releaseVfs(db);
    return SQLITE_OK;
}

int qsCloseDeferred(sqlite3* db)
{
    if (db == nullptr)
        return SQLITE_OK;
    int rc = sqlite3_close(db);
    if (rc == SQLITE_BUSY)
        rc = sqlite3_close_v2(db);
    // A connection left open for statements of others keeps its database file, and with it the VFS, open.
    if (rc == SQLITE_OK)
        releaseVfs(db);
    return rc;
}

int codecFindDatabase(sqlite3* db, const char* name, int* index)
{
    if (name == nullptr) {
        *index = 0;
        return SQLITE_OK;
    }
    for (int i = 0;; ++i) {
        const char* candidate = sqlite3_db_name(db, i);
        if (candidate == nullptr)
            break;
        if (sqlite3_stricmp(candidate, name) == 0) {
            *index = i;
            return SQLITE_OK;
        }
    }
    return codecSetError(db, std::string("no such database: ") + name);
}

int codecAttach(sqlite3* db, int index, const void* key, int keyLength)
{
    sqlite3_file* file = databaseFile(db, index);
    const bool wantKey = key != nullptr && (keyLength > 0 || keyLength == codecRawKeyLength);
    switch (CodecVfs::kindOf(file)) {
    case CodecVfs::FileKind::Main:
        break;
    case CodecVfs::FileKind::Foreign:
        // Never let a key be silently ignored: the pages would go to disk in the clear.
        if (wantKey)
            return codecSetError(db, "cannot key a database that was not opened through the codec");
        return SQLITE_OK;
    default:
        // No file (an in-memory database) or a temporary one, which has a random key of its own.
        return SQLITE_OK;
    }
    // Keying under an open transaction would mix pages of two keys in one file.
    if (transactionOpen(db, index))
        return codecSetError(db, "cannot change the key of a database within a transaction");
    const std::shared_ptr<CodecContext> ctx = CodecVfs::contextOf(file);
    if (wantKey) {
        uint8_t derived[codecDerivedKeyLength];
        codecDeriveKey(key, keyLength, derived);
        codecInstallKey(ctx.get(), derived);
        std::memset(derived, 0, sizeof derived);
    } else {
        codecRemoveKey(ctx.get());
    }
    // No page read under an earlier key may stay cached.
    sqlite3_db_release_memory(db);
    return SQLITE_OK;
}

int codecGetKey(sqlite3* db, int index, const void** key, int* keyLength)
{
    const std::shared_ptr<CodecContext> ctx = CodecVfs::contextOf(databaseFile(db, index));
    if (ctx && ctx->readOn) {
        *key = ctx->derivedKey;
        *keyLength = codecRawKeyLength;
    } else {
        *key = nullptr;
        *keyLength = 0;
    }
    return SQLITE_OK;
}

int codecRekeyDatabase(sqlite3* db, int index, const void* key, int keyLength)
{
    sqlite3_file* file = databaseFile(db, index);
    const bool newOn = key != nullptr && keyLength != 0;
    switch (CodecVfs::kindOf(file)) {
    case CodecVfs::FileKind::Main:
        break;
    case CodecVfs::FileKind::Foreign:
        if (newOn)
            return codecSetError(db, "cannot key a database that was not opened through the codec");
        return SQLITE_OK;
    default:
        return SQLITE_OK;
    }
    if (keyLength < 0)
        return codecSetError(db, "a new key must be a password");
    const std::shared_ptr<CodecContext> ctx = CodecVfs::contextOf(file);
    const bool oldOn = ctx->writeMainOn;
    uint8_t derived[codecDerivedKeyLength] {};
    if (newOn)
        codecDeriveKey(key, keyLength, derived);
    if ((oldOn && newOn && std::memcmp(derived, ctx->derivedKey, codecDerivedKeyLength) == 0)
        || (!oldOn && !newOn))
        return SQLITE_OK;
    const char* name = sqlite3_db_name(db, index);
    // Pages changed but not committed would be journaled or logged under the old key. A read transaction
    // is no obstacle: the content stays the same, only its encryption changes.
    if (sqlite3_txn_state(db, name) == SQLITE_TXN_WRITE)
        return codecSetError(db, "cannot change the key of a database within a transaction");
    if (sqlite3_db_readonly(db, name) == 1)
        return codecSetError(db, "cannot change the key of a read-only database", SQLITE_READONLY);

    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    ProgressHold hold(db);
    int rc = prepareRekey(db, name);
    PageTicker ticker(db);
    if (rc == SQLITE_OK)
        rc = ticker.prepare();
    // Every page is handled twice, copied into the rekey's journal and then rewritten, so the handler,
    // which runs once per N pages, runs once per 2N of these steps: before the (2N+1)th, (4N+1)th...
    uint64_t steps = 0;
    const auto tick = [&] {
        const ProgressHandler handler = progressOf(db);
        if (handler.callback) {
            if (steps >= 2 * uint64_t(handler.ops)) {
                if (handler.callback(handler.arg) != 0)
                    return SQLITE_ABORT;
                steps = 0;
            }
            ++steps;
        }
        return ticker.tick();
    };
    if (rc == SQLITE_OK)
        rc = CodecVfs::rekey(file, newOn ? derived : nullptr, tick);
    ticker.finish();
    if (rc == SQLITE_OK)
        sqlite3_db_release_memory(db); // nothing read under the old key stays cached
    else if (sqlite3_extended_errcode(db) != rc)
        codecSetError(db, sqlite3_errstr(rc), rc); // the engine's own failures have their message already
    sqlite3_mutex_leave(mutex);
    std::memset(derived, 0, sizeof derived);
    return rc;
}

int qsKey(sqlite3* db, const void* key, int keyLength)
{
    return qsKeyV2(db, nullptr, key, keyLength);
}

int qsKeyV2(sqlite3* db, const char* dbName, const void* key, int keyLength)
{
    return codecGuard(SQLITE_NOMEM, [&] {
        int index = 0;
        const int rc = codecFindDatabase(db, dbName, &index);
        return rc != SQLITE_OK ? rc : codecAttach(db, index, key, keyLength);
    });
}

int qsRekey(sqlite3* db, const void* key, int keyLength)
{
    return qsRekeyV2(db, nullptr, key, keyLength);
}

int qsRekeyV2(sqlite3* db, const char* dbName, const void* key, int keyLength)
{
    return codecGuard(SQLITE_NOMEM, [&] {
        int index = 0;
        const int rc = codecFindDatabase(db, dbName, &index);
        return rc != SQLITE_OK ? rc : codecRekeyDatabase(db, index, key, keyLength);
    });
}

// Stands in front of the engine's own setter, which it calls, so that the handler of a connection opened
// through the codec is known to the rekey. While a rekey runs, a handler set meanwhile (by the handler
// itself) reaches the engine when the rekey ends.
extern "C" void sqlite3_progress_handler(sqlite3* db, int ops, int (*callback)(void*), void* arg)
{
    bool held = false;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        const auto it = registry().find(db);
        if (it != registry().end()) {
            // As the engine keeps it: no handler for a step count below 1.
            it->second.progress
                = ops > 0 && callback ? ProgressHandler { ops, callback, arg } : ProgressHandler {};
            held = it->second.progressHeld;
        }
    }
    if (!held && engineProgressSetter())
        engineProgressSetter()(db, ops, callback, arg);
}

int qsSetIoHook(sqlite3* db, void (*hook)(void*), void* arg)
{
    CodecVfs* vfs = CodecVfs::ofConnection(db);
    if (vfs == nullptr)
        return SQLITE_MISUSE;
    vfs->setIoHook(hook, arg);
    return SQLITE_OK;
}
