// The codec's failures become the connection's error the way the engine's own do: through a statement
// that fails with the message. Nothing that user SQL could reach is registered for it: a PRAGMA that the
// codec VFS answers only while it is armed, or, on a connection without a file of the codec VFS, a
// virtual table module that exists only while that statement is prepared. The connection's mutex is held
// throughout, so no other statement can come in between.
#include "codec/codec_error.h"

#include "codec/codec_vfs.h"

namespace {

const char* const errorModule = "qs_codec_error";

int errorConnect(sqlite3*, void* message, int, const char* const*, sqlite3_vtab**, char** error)
{
    *error = sqlite3_mprintf("%s", static_cast<const std::string*>(message)->c_str());
    return SQLITE_ERROR;
}

int errorDisconnect(sqlite3_vtab*)
{
    return SQLITE_OK;
}

void prepareToFail(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sql && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK)
        sqlite3_finalize(statement);
}

} // namespace

int codecSetError(sqlite3* db, const std::string& message, int code)
{
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    bool reported = false;
    for (int i = 0; !reported && sqlite3_db_name(db, i); ++i) {
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(db, sqlite3_db_name(db, i), SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK
            || !CodecVfs::armError(file, message, code))
            continue;
        char* sql = sqlite3_mprintf("PRAGMA \"%w\".%s", sqlite3_db_name(db, i), codecErrorPragma);
        prepareToFail(db, sql);
        sqlite3_free(sql);
        CodecVfs::disarmError(file);
        reported = true;
    }
    if (!reported) {
        // An eponymous table: its constructor's message becomes the statement's error.
        static const sqlite3_module module = [] {
            sqlite3_module m {};
            m.xConnect = errorConnect;
            m.xDisconnect = errorDisconnect;
            return m;
        }();
        std::string text = message;
        if (sqlite3_create_module_v2(db, errorModule, &module, &text, nullptr) == SQLITE_OK) {
            char* sql = sqlite3_mprintf("SELECT * FROM \"%w\"", errorModule);
            prepareToFail(db, sql);
            sqlite3_free(sql);
            sqlite3_create_module_v2(db, errorModule, nullptr, nullptr, nullptr);
        }
    }
    sqlite3_mutex_leave(mutex);
    return code;
}
