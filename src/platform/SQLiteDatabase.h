// One connection to an SQLite database file: its path and password, opening (read-write, never creating
// the file, keyed before the first read, with the "UTF16" collation), closing, and reopening on demand
// when a statement needs the database. A connection and its queries belong to the thread that opened it.
#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

struct sqlite3;
class TSQLite3Query;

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

private:
    friend class TSQLite3Query;
    void AttachQuery(TSQLite3Query* query);
    void DetachQuery(TSQLite3Query* query);

    std::vector<TSQLite3Query*> FQueries;
    QString FDatabaseName;
    QByteArray FPassword;
    sqlite3* FHandle = nullptr;
};

// Registers the collation "UTF16" on a connection: locale-aware comparison ignoring case.
void RegisterUTF16Collation(sqlite3* db);
