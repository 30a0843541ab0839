// Reporting the codec's own failures through the connection, like the engine's (sqlite3_errmsg).
#pragma once

#include <sqlite3.h>

#include <string>

// Leaves `message` as the connection's error message with code 1, and returns 1.
int codecSetError(sqlite3* db, const std::string& message);
