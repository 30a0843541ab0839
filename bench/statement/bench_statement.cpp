// What the stop handler costs a long statement that busy work runs: the engine calls it every 1000
// instructions and before each read of a file, and every 15 ms it lets a shown window answer. Two plain
// long statements, each timed through the program's connection inside busy work against the same
// statement on a bare connection of the engine (through the same page codec, without any handler): one
// that only computes, and a count of a table of 100 MB from a cold page cache, which the engine does in a
// single instruction between reads. Best of alternating rounds, as the machine is shared.
#include "Common/ui/BusyInput.h"
#include "codec/codec.h"
#include "platform/CodePage.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SQLiteQuery.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace {

constexpr int kRounds = 9;

const char* const kCompute = "with recursive c(x) as (select 1 union all select x + 1 from c where x < "
                             "4000000) select sum(x) from c";
const char* const kCount = "select count(*) from big";

void Check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        std::exit(1);
    }
}

void BuildDatabase(const QByteArray& path)
{
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.constData(), &db), db);
    Check(sqlite3_exec(db,
              "pragma journal_mode = off; create table big(b);"
              "with recursive c(x) as (select 1 union all select x + 1 from c where x < 100000)"
              " insert into big select randomblob(1000) from c;",
              nullptr, nullptr, nullptr),
        db);
    sqlite3_close(db);
}

// The statement on a bare connection opened afresh, through the page codec as the program's are.
double Bare(const QByteArray& path, const char* sql, qint64& result)
{
    sqlite3* db = nullptr;
    Check(qsOpen(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr, 0), db);
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), db);
    if (sqlite3_step(stmt) != SQLITE_ROW)
        Check(SQLITE_ERROR, db);
    result = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    qsClose(db);
    return ms;
}

// The same statement as busy work runs it: the program's connection, its handler on, the window shown.
double WithHandler(const QString& path, const char* sql, qint64& result)
{
    TSQLite3Database db;
    db.SetDatabaseName(path);
    db.Open();
    const TBusyInput busy;
    QElapsedTimer timer;
    timer.start();
    TSQLite3Query query;
    query.SetDatabase(&db);
    query.SetSelectSQL(QString::fromLatin1(sql));
    query.Open();
    result = query.AsInteger(0);
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("A window that answers while the statement runs"));
    window.resize(400, 300);
    window.show();
    QApplication::processEvents();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.db"));
    const QByteArray native = CodePage::EncodeName(path);
    BuildDatabase(native);

    const struct {
        const char* Name;
        const char* SQL;
    } statements[] = { { "computing", kCompute }, { "count of a 100 MB table", kCount } };
    for (const auto& s : statements) {
        qint64 bareResult = 0, result = 0;
        Bare(native, s.SQL, bareResult); // warm the file into the system's cache
        double bare = 1e300, with = 1e300;
        for (int round = 0; round < kRounds; ++round) {
            if (round % 2) {
                with = std::min(with, WithHandler(path, s.SQL, result));
                bare = std::min(bare, Bare(native, s.SQL, bareResult));
            } else {
                bare = std::min(bare, Bare(native, s.SQL, bareResult));
                with = std::min(with, WithHandler(path, s.SQL, result));
            }
        }
        if (result != bareResult) {
            std::fprintf(stderr, "%s: %lld with the handler, %lld without\n", s.Name, result, bareResult);
            return 1;
        }
        std::printf("%s: bare engine %.1f ms, with stop handler %.1f ms; statement time ratio with stop "
                    "handler/without %.2f (target <= 1.03)\n",
            s.Name, bare, with, with / bare);
    }
    return 0;
}
