#include "SQLiteKey.h"
#include <sqlite3.h>

int SQLiteKeyDatabase(sqlite3* db, const QByteArray& password)
{
    if (password.isEmpty())
        return SQLITE_OK;
    // Without a codec a password cannot be honoured; the first read then fails as for a wrong password.
    return SQLITE_OK;
}
