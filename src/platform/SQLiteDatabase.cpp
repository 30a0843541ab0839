#include "platform/SQLiteDatabase.h"
#include "platform/CodePage.h"
#include "platform/SQLiteError.h"
#include "platform/SQLiteKey.h"
#include "platform/SQLiteQuery.h"
#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <sqlite3.h>

void ESQLite3::Raise(sqlite3* db, int resultCode)
{
    // The connection's message belongs to the last failure it recorded, which need not be this one.
    const bool own = db && (sqlite3_errcode(db) & 0xFF) == (resultCode & 0xFF);
    const QString message
        = own ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(resultCode));
    throw ESQLite3(resultCode & 0xFF, message);
}

namespace {

// Engine instructions between two calls of the progress handler. A call costs a look at the hook (and
// the hook a look at a clock): measured on a long computing statement, every 100 instructions cost 3% of
// its time, every 1000 well below 1%, and the calls then come some ten microseconds apart, far more
// often than the hook needs.
constexpr int kTickOps = 1000;

thread_local TStatementHook tStatementHook = nullptr;
// Statements run from inside the hook (on other connections) do not call it again.
thread_local bool tInHook = false;

int CompareUTF16(void* collator, int len1, const void* s1, int len2, const void* s2)
{
    const QStringView a(static_cast<const QChar*>(s1), len1 / 2);
    const QStringView b(static_cast<const QChar*>(s2), len2 / 2);
    const int r = static_cast<QCollator*>(collator)->compare(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void DestroyCollator(void* collator)
{
    delete static_cast<QCollator*>(collator);
}

} // namespace

void SetStatementHook(TStatementHook Hook)
{
    tStatementHook = Hook;
}

void RegisterUTF16Collation(sqlite3* db)
{
    // Each connection owns its collator (a collator is not safe to share); the engine frees it with the
    // connection.
    auto* collator = new QCollator(QLocale::system());
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    const int rc
        = sqlite3_create_collation_v2(db, "UTF16", SQLITE_UTF16LE, collator, CompareUTF16, DestroyCollator);
    if (rc != SQLITE_OK) {
        delete collator; // not taken over when registration fails
        ESQLite3::Raise(db, rc);
    }
}

TSQLite3Database::~TSQLite3Database()
{
    Close();
    for (TSQLite3Query* query : FQueries)
        query->FDatabase = nullptr;
}

void TSQLite3Database::AttachQuery(TSQLite3Query* query)
{
    FQueries.push_back(query);
}

void TSQLite3Database::DetachQuery(TSQLite3Query* query)
{
    FQueries.erase(std::remove(FQueries.begin(), FQueries.end(), query), FQueries.end());
}

void TSQLite3Database::SetDatabaseName(const QString& value)
{
    if (value == FDatabaseName)
        return;
    Close();
    FDatabaseName = value;
}

void TSQLite3Database::SetConnected(bool value)
{
    if (value)
        Open();
    else
        Close();
}

void TSQLite3Database::Open()
{
    if (FHandle)
        return;
    // The engine would open a private temporary database for an empty name; nothing here wants one.
    if (FDatabaseName.isEmpty())
        throw ESQLite3(SQLITE_CANTOPEN, QStringLiteral("No database file given"));
    sqlite3* db = nullptr;
    // The file system's own bytes: a name that is not UTF-8 opens that very file.
    const QByteArray path = CodePage::EncodeName(FDatabaseName);
    // A connection is used only by the thread that opened it: the lock the engine would otherwise take and
    // release around every call, several per value read, would guard nothing.
    int rc = SQLiteOpen(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, &db);
    if (rc != SQLITE_OK) {
        const QString reason
            = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        SQLiteCloseDeferred(db);
        throw ESQLite3(
            rc & 0xFF, QStringLiteral("Cannot open database \"%1\": %2").arg(FDatabaseName, reason));
    }
    sqlite3_extended_result_codes(db, 0);
    try {
        rc = SQLiteKeyDatabase(db, FPassword);
        if (rc != SQLITE_OK)
            ESQLite3::Raise(db, rc);
        RegisterUTF16Collation(db);
    } catch (...) {
        SQLiteCloseDeferred(db);
        throw;
    }
    sqlite3_progress_handler(db, kTickOps, &TSQLite3Database::ProgressTick, this);
    SQLiteSetIoHook(db, &TSQLite3Database::IoTick, this);
    FHandle = db;
}

void TSQLite3Database::Close()
{
    if (!FHandle)
        return;
    CheckNotInHook();
    // Only what this layer prepared is finalized here: the engine's modules (full-text search, R*Tree)
    // keep statements of their own on the handle and finalize them as the handle closes.
    for (TSQLite3Query* query : FQueries)
        query->Close();
    sqlite3* db = FHandle;
    FHandle = nullptr;
    // A handle kept alive by a statement prepared elsewhere must not call back into this object.
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    SQLiteSetIoHook(db, nullptr, nullptr);
    if (SQLiteClose(db) == SQLITE_BUSY) {
        // A statement prepared outside this layer is still open: the handle and its codec VFS go as soon
        // as it is finalized.
        SQLiteCloseDeferred(db);
    }
}

sqlite3* TSQLite3Database::NeedHandle()
{
    CheckNotInHook();
    Open();
    return FHandle;
}

void TSQLite3Database::CheckNotInHook() const
{
    if (FInHook)
        throw ESQLite3(
            SQLITE_MISUSE, QStringLiteral("The database is busy with a statement that is still running"));
}

int TSQLite3Database::Tick() noexcept
{
    const TStatementHook hook = tStatementHook;
    if (!hook || FRunning == 0 || tInHook)
        return 0;
    FInHook = tInHook = true;
    bool stop = false;
    try {
        stop = hook();
    } catch (...) {
        // Nothing may unwind through the engine.
    }
    FInHook = tInHook = false;
    // Within one long instruction no handler result reaches the engine, but the interruption does.
    if (stop && FHandle)
        sqlite3_interrupt(FHandle);
    return stop ? 1 : 0;
}

int TSQLite3Database::ProgressTick(void* self) noexcept
{
    return static_cast<TSQLite3Database*>(self)->Tick();
}

void TSQLite3Database::IoTick(void* self) noexcept
{
    static_cast<TSQLite3Database*>(self)->Tick();
}

void TSQLite3Database::Execute(const QByteArray& sql)
{
    sqlite3* db = NeedHandle();
    const TRunning running(*this);
    // Statement by statement, so that an ATTACH with a KEY clause reaches the codec wherever it stands.
    const char* text = sql.constData();
    const char* end = text + sql.size();
    while (text < end) {
        bool handled = false;
        int rc = SQLiteExecAttach(db, text, handled);
        if (rc != SQLITE_OK)
            ESQLite3::Raise(db, rc);
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        rc = sqlite3_prepare_v2(db, text, int(end - text), &stmt, &tail);
        if (rc != SQLITE_OK)
            ESQLite3::Raise(db, rc);
        text = tail;
        if (!stmt || handled) {
            sqlite3_finalize(stmt);
            continue;
        }
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) { }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            ESQLite3::Raise(db, rc);
    }
}
