// Keying of a freshly opened connection with its password, before the engine reads a page. The one place
// where the component layer hands a password to the page codec.
#pragma once
#include <QByteArray>

struct sqlite3;

// Returns an SQLite result code. An empty password leaves the connection unkeyed.
int SQLiteKeyDatabase(sqlite3* db, const QByteArray& password);
