// The codec VFS: one per connection, wrapping the default VFS, so that every page the engine reads or
// writes in a database file, its rollback journal and its write-ahead log passes through the page codec,
// and statement journals and temporary files are encrypted as byte streams under a random key.
#pragma once

#include "codec/codec_context.h"

#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

// Means nothing to the engine; a PRAGMA of this name fails only while the codec has armed it.
constexpr const char* codecErrorPragma = "qs_codec_error";

class CodecVfs {
public:
    // Registers a new instance (not as the default VFS); null when out of memory or no default VFS.
    static CodecVfs* create();
    // The instance the connection's main database was opened through, or null.
    static CodecVfs* ofConnection(sqlite3* db);

    const char* name() const { return FName.c_str(); }
    // The owner is done with the instance: it unregisters and frees itself once no file is open.
    void release();

    // Attached databases without a key of their own take the main database's key, as the engine's
    // ATTACH without KEY would.
    void setMainContext(std::shared_ptr<CodecContext> ctx) { FMainContext = std::move(ctx); }
    const std::shared_ptr<CodecContext>& mainContext() const { return FMainContext; }

    // The key for the next database file opened (ATTACH ... KEY): derived bytes, or an explicitly empty
    // key for a plain file. Cleared on use.
    void setPendingKey(const uint8_t* derived);
    void clearPendingKey() { FPendingSet = false; }

    // What a file of a connection is, seen from outside.
    enum class FileKind { None, Foreign, Main, Journal, Wal, Temp, Other };
    static FileKind kindOf(sqlite3_file* file);
    // The key state of a database file opened through a codec VFS, or null.
    static std::shared_ptr<CodecContext> contextOf(sqlite3_file* file);

    // Rewrites every page of the database file in place under `newKey` (60 derived bytes; null: plain),
    // leaving every byte of its content, its size and its free pages as they were. The file is held under
    // an exclusive lock throughout and first copied, page by page as it is on disk, into a rollback
    // journal in the engine's own format, which is removed once the rewrite is on disk: until then the
    // engine plays it back after a crash, under whatever key it opens the file with (decrypting and
    // encrypting again under one key gives the stored bytes back), so the file is wholly under the old key
    // or wholly under the new one. `tick` runs before each page; a result other than SQLITE_OK stops the
    // rekey with that result and leaves the file as it was. On success the file's context takes the new
    // key. SQLITE_BUSY when another connection uses the file, a journal waits to be played back or the
    // write-ahead log holds pages; SQLITE_NOTADB when page 1 does not read under the current key.
    static int rekey(sqlite3_file* file, const uint8_t* newKey, const std::function<int()>& tick);

    // The next PRAGMA with the name `codecErrorPragma` on the database file (a codec VFS's, kind Main) fails
    // with `message` and `code`, which the engine then reports as the connection's error. False for any
    // other file.
    static bool armError(sqlite3_file* file, const std::string& message, int code);
    static void disarmError(sqlite3_file* file);

    // Called before every read and write of the instance's files (see qsSetIoHook).
    void setIoHook(void (*hook)(void*), void* arg)
    {
        FIoHook = hook;
        FIoHookArg = arg;
    }

private:
    friend struct CodecVfsAccess;
    CodecVfs() = default;
    void fileClosed();

    sqlite3_vfs FBase {};
    sqlite3_vfs* FInner = nullptr;
    std::string FName;
    int FOpenFiles = 0;
    bool FReleased = false;
    std::shared_ptr<CodecContext> FMainContext;
    // Journal and log names point into the same allocation as their database's name, which is how a
    // journal finds the key of its database.
    std::map<const char*, std::weak_ptr<CodecContext>> FDatabases;
    void (*FIoHook)(void*) = nullptr;
    void* FIoHookArg = nullptr;
    bool FPendingSet = false;
    bool FPendingOn = false;
    uint8_t FPendingKey[codecDerivedKeyLength] {};
};
