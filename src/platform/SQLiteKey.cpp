/*
 * Thin wrappers that hand the component layer's calls to the codec's qs functions, turning Qt byte
 * arrays into pointers and lengths and the handled reference into a pointer, with each result code
 * passed back unchanged.
 */
#include "platform/SQLiteKey.h"
#include "codec/codec.h"

int SQLiteOpen(const QByteArray& fileName, int flags, sqlite3** db)
{
    return qsOpen(fileName.constData(), db, flags, nullptr, 0);
}

int SQLiteKeyDatabase(sqlite3* db, const QByteArray& password)
{
    if (password.isEmpty())
        return SQLITE_OK;
    return qsKey(db, password.constData(), int(password.size()));
}

int SQLiteClose(sqlite3* db)
{
    return qsClose(db);
}

int SQLiteCloseDeferred(sqlite3* db)
{
    return qsCloseDeferred(db);
}

int SQLiteExecAttach(sqlite3* db, const char* sql, bool& handled)
{
    return qsExecAttach(db, sql, &handled);
}

int SQLiteSetIoHook(sqlite3* db, void (*hook)(void*), void* arg)
{
    return qsSetIoHook(db, hook, arg);
}
