// One connection to an SQLite database file: its path and password, opening (read-write, never creating
// the file, keyed before the first read, with the "UTF16" collation), closing, and reopening on demand
// when a statement needs the database. A connection and its queries belong to the thread that opened it.
#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

struct sqlite3;
class TSQLite3Query;

// Hands control to the program now and then while a statement of this layer runs on the calling thread:
// every few thousand engine instructions, and before each read and write of the connection's files, so
// also within a single long instruction (a count of all rows of a table). A hook that returns true stops
// the statement, which then fails with SQLITE_INTERRUPT ("interrupted"). While the hook runs, the
// connection whose statement runs refuses every use, which the engine forbids; other connections work
// as usual. Set per thread; none is set at first.
using TStatementHook = bool (*)();
void SetStatementHook(TStatementHook Hook);

class TSQLite3Database {
public:
    TSQLite3Database() = default;
    ~TSQLite3Database();
    TSQLite3Database(const TSQLite3Database&) = delete;
    TSQLite3Database& operator=(const TSQLite3Database&) = delete;

    const QString& DatabaseName() const { return FDatabaseName; }
    // A new name closes an open connection; the next open uses the new file.
    void SetDatabaseName(const QString& value);
    // The password's bytes, kept for the next open; empty means the file is not keyed.
    const QByteArray& Password() const { return FPassword; }
    void SetPassword(const QByteArray& value) { FPassword = value; }

    bool Connected() const { return FHandle != nullptr; }
    void SetConnected(bool value);
    void Open();
    // Closes the queries on this database first; they can be opened again.
    void Close();

    // The engine's handle; null while closed.
    sqlite3* Handle() const { return FHandle; }
    // The handle of an open connection, opening the file first when it is closed.
    sqlite3* NeedHandle();

    // Runs the UTF-8 SQL text (every statement in it), discarding any rows.
    void Execute(const QByteArray& sql);

    // Whether a statement of this connection has handed control to the statement hook, which has not
    // returned yet: the connection cannot be used meanwhile.
    bool InHook() const { return FInHook; }

private:
    friend class TSQLite3Query;
    // Held while a statement of this layer is prepared or stepped: only then does the hook run.
    class TRunning {
    public:
        explicit TRunning(TSQLite3Database& Database)
            : FDatabase(Database)
        {
            ++FDatabase.FRunning;
        }
        ~TRunning() { --FDatabase.FRunning; }
        TRunning(const TRunning&) = delete;
        TRunning& operator=(const TRunning&) = delete;

    private:
        TSQLite3Database& FDatabase;
    };

    void AttachQuery(TSQLite3Query* query);
    void DetachQuery(TSQLite3Query* query);
    // Refuses any use from inside the statement hook.
    void CheckNotInHook() const;
    // Runs the statement hook when a statement runs; nonzero stops it.
    int Tick() noexcept;
    static int ProgressTick(void* self) noexcept;
    static void IoTick(void* self) noexcept;

    std::vector<TSQLite3Query*> FQueries;
    QString FDatabaseName;
    QByteArray FPassword;
    sqlite3* FHandle = nullptr;
    int FRunning = 0;
    bool FInHook = false;
};

// Registers the collation "UTF16" on a connection: locale-aware comparison ignoring case.
void RegisterUTF16Collation(sqlite3* db);
