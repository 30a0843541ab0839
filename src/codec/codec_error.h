// Reporting the codec's own failures through the connection, like the engine's (sqlite3_errmsg).
#pragma once

#include <sqlite3.h>

#include <string>

// Runs `work`, turning an exception (out of memory in a container) into `failure`: nothing may unwind
// through the engine or out of the codec's C-style calls.
template <typename Work> int codecGuard(int failure, Work work) noexcept
{
    try {
        return work();
    } catch (...) {
        return failure;
    }
}

// Leaves `message` as the connection's error message with the result code `code` (1 on a connection
// without a file of the codec VFS), and returns `code`.
int codecSetError(sqlite3* db, const std::string& message, int code = SQLITE_ERROR);
