// The exception of the SQLite component layer: the engine's message with the result code of the failed
// call, so callers can tell "not a database" (26) from other failures.
#pragma once
#include "platform/QsException.h"

struct sqlite3;

class ESQLite3 : public Exception {
public:
    ESQLite3(int errorCode, const QString& message)
        : Exception(message)
        , FErrorCode(errorCode)
    {
    }
    // The primary result code (extended codes are reduced to their low byte).
    int ErrorCode() const { return FErrorCode; }

    // Raises the connection's current message with the given result code.
    [[noreturn]] static void Raise(sqlite3* db, int resultCode);

private:
    int FErrorCode;
};
