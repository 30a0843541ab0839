// Encrypted database files for the connection layer: open a file through the page codec, key and rekey a
// connection's databases, and ATTACH with a KEY clause. Every call returns an SQLite result code (0 OK,
// 1 error, 7 out of memory, 9 interrupted, or the engine's own) and never throws; where a connection
// exists, sqlite3_errmsg tells the reason.
#pragma once

#include <sqlite3.h>

// Opens `fileName` like sqlite3_open_v2 with `flags`, through a codec VFS of its own, and keys the main
// database with the key's bytes right after opening. A null key or a length of 0 opens it without a codec
// (it may be keyed later). A wrong key is not noticed here: the first read fails with 26 (SQLITE_NOTADB).
// As with sqlite3_open_v2, *db may be set even on failure; close it with qsClose in every case.
int qsOpen(const char* fileName, sqlite3** db, int flags, const void* key, int keyLength);
// Closes a connection opened by qsOpen and frees its VFS; SQLITE_BUSY (nothing closed) while statements
// are still open.
int qsClose(sqlite3* db);
// Closes it in any case, like sqlite3_close_v2: statements still open keep the connection and its VFS
// alive until the last of them is finalized, then both are freed.
int qsCloseDeferred(sqlite3* db);

// Key a database of the connection: a password (length > 0), the raw 60-byte derived key (length -60, as
// codecGetKey reports it), or nothing (null or length 0: the database is read and written plain).
// Keying reads nothing and drops the page cache. It is refused (1) while a transaction is open, and for a
// database opened through another VFS, whose pages would otherwise be written in the clear.
int qsKey(sqlite3* db, const void* key, int keyLength);
// `dbName`: "main", "temp" or an attached name in any letter case; null is the main database.
int qsKeyV2(sqlite3* db, const char* dbName, const void* key, int keyLength);

// Rewrites every page of a database in place under a new password (length > 0) or in the clear (null or
// 0): its content, rowids, page count and free pages stay exactly as they were. A read statement open on
// the connection may go on reading afterwards; a write transaction on the database refuses it (1), and
// another connection using the file, a journal waiting to be played back or pages still in the
// write-ahead log make it SQLITE_BUSY. The connection's progress handler runs once per N pages (N its
// step count, as sqlite3_progress_handler set it; this library stands in front of that call to learn
// it), not per engine instruction, and nowhere else meanwhile. Its stopping the rekey gives 4,
// sqlite3_interrupt 9; then, after any other failure, and when the process dies at any moment, the file
// stays wholly under the old key. The same key again, or no key on a plain database, writes nothing and
// returns 0.
int qsRekey(sqlite3* db, const void* key, int keyLength);
int qsRekeyV2(sqlite3* db, const char* dbName, const void* key, int keyLength);

// ATTACH [DATABASE] file AS name KEY expr: the engine parses KEY but ignores it, so the connection layer
// hands every statement here first. *handled is false when `sql` is no ATTACH with a KEY clause (then run
// it as usual; an ATTACH without KEY takes the main database's key). Otherwise the statement was carried
// out: a single name is text, any other expression (a scalar subquery too) is evaluated; a text key gives
// its bytes in the main database's encoding (UTF-16 ones in a UTF-16 database), a blob its own bytes
// (either empty: a plain file), NULL (an unbound parameter too) the main database's key, a
// number fails with 1 "Invalid key value"; a wrong key fails with 26 and leaves nothing attached.
int qsExecAttach(sqlite3* db, const char* sql, bool* handled);

// Calls `hook` with `arg` before every read and write that the engine asks of the files of a connection
// opened by qsOpen (its databases, journals, logs and temporary files): the engine may go through a whole
// table within one of its instructions (a count of all rows), where no progress handler runs. The hook
// runs on the thread that uses the connection and must not use the connection. Null removes it.
// SQLITE_MISUSE for a connection that was not opened by qsOpen.
int qsSetIoHook(sqlite3* db, void (*hook)(void*), void* arg);

// The steps behind the calls above, by database index (0 main, 1 temp, then attached in order).
int codecFindDatabase(sqlite3* db, const char* name, int* index);
int codecAttach(sqlite3* db, int index, const void* key, int keyLength);
// The 60 derived key bytes (length -60) of a keyed database, or null and 0.
int codecGetKey(sqlite3* db, int index, const void** key, int* keyLength);
int codecRekeyDatabase(sqlite3* db, int index, const void* key, int keyLength);
