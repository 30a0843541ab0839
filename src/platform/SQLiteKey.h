// The component layer's bridge to the page codec: opening a file through the codec's VFS, keying it
// with its password before the engine reads a page, closing it, and ATTACH ... KEY, which the engine
// itself would parse and ignore.
#pragma once
#include <QByteArray>

struct sqlite3;

// Each returns an SQLite result code.
int SQLiteOpen(const QByteArray& fileName, int flags, sqlite3** db);
// An empty password leaves the file unencrypted.
int SQLiteKeyDatabase(sqlite3* db, const QByteArray& password);
// SQLITE_BUSY, with nothing closed, while statements are still open on the handle.
int SQLiteClose(sqlite3* db);
// Closes in any case: statements still open keep the handle until the last of them is finalized.
int SQLiteCloseDeferred(sqlite3* db);
// Carries out the first statement of sql when it is an ATTACH with a KEY clause; handled tells.
int SQLiteExecAttach(sqlite3* db, const char* sql, bool& handled);
// Calls hook(arg) before every read and write of the connection's files; null removes it.
int SQLiteSetIoHook(sqlite3* db, void (*hook)(void*), void* arg);
