// Keying and rekeying the databases of a connection opened through the codec VFS.
#include "codec.h"

#include "codec_context.h"
#include "codec_error.h"
#include "codec_vfs.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

std::mutex registryMutex;
std::unordered_map<sqlite3*, CodecVfs*>& registry()
{
    static std::unordered_map<sqlite3*, CodecVfs*> connections;
    return connections;
}

sqlite3_file* databaseFile(sqlite3* db, int index)
{
    const char* name = sqlite3_db_name(db, index);
    sqlite3_file* file = nullptr;
    if (name == nullptr || sqlite3_file_control(db, name, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK)
        return nullptr;
    return file;
}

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
            std::lock_guard<std::mutex> lock(registryMutex);
            registry()[*db] = vfs;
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
            vfs = it->second;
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
    if (transactionOpen(db, index))
        return codecSetError(db, "cannot change the key of a database within a transaction");

    // The engine rewrites every page in one transaction: the file is written under the new key, while the
    // journal keeps the old images under the old key and reads still use it, so a failure or a crash rolls
    // back to a file that is wholly under the old key. The page cache is never reset inside it.
    const AesContext oldWriteMainKey = ctx->writeMainKey;
    ctx->rekeyRunning = true;
    ctx->writeMainOn = newOn;
    if (newOn) {
        aes256ExpandEncryptKey(derived, &ctx->writeMainKey);
        aes256ExpandDecryptKey(derived, &ctx->rekeyReadKey);
    }
    char* sql = sqlite3_mprintf("VACUUM \"%w\"", sqlite3_db_name(db, index));
    const int rc = sql ? sqlite3_exec(db, sql, nullptr, nullptr, nullptr) : SQLITE_NOMEM;
    sqlite3_free(sql);
    if (rc == SQLITE_OK) {
        if (newOn)
            codecInstallKey(ctx.get(), derived);
        else
            codecRemoveKey(ctx.get());
    } else {
        ctx->writeMainOn = oldOn;
        ctx->writeMainKey = oldWriteMainKey;
    }
    ctx->rekeyRunning = false;
    ctx->rekeyPages.clear();
    ctx->rekeyFrames.clear();
    std::memset(&ctx->rekeyReadKey, 0, sizeof ctx->rekeyReadKey);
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
