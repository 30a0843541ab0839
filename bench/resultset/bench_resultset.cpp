// Copying a million-row result into the in-memory result set, against the floor of stepping the same
// statement and reading every column with the bare engine on a connection opened as the program opens
// its own (no engine lock per call); the set's memory against the payload; and the memory of the whole
// path the SQL editor takes (connection, result grid with its model and view).
// Memory is what the allocator hands out (plus what the result sets map from the system), not what the
// code under test says it holds.
#include "Common/ui/SpTBXDialogs.h"
#include "Common/ui/vtSpTBX.h"
#include "db/SQLiteConnectProp.h"
#include "pages/frData.h"
#include "platform/CodePage.h"
#include "platform/MemDataSet.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SQLiteQuery.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <sqlite3.h>

namespace {

constexpr int kRows = 1000000;
// Best of many alternating rounds: the machine is shared, and the figures should not swing with it.
constexpr int kRounds = 9;

void Check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

void BuildDatabase(const QByteArray& path)
{
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.constData(), &db), db);
    Check(
        sqlite3_exec(db,
            "create table t(id integer primary key, qty integer, price real, name text, tag blob);"
            "with recursive c(i) as (select 1 union all select i + 1 from c where i < 1000000)"
            " insert into t select i, (i * 7919) % 100000, i * 0.25,"
            " printf('item %d %s', i, substr('abcdefghijklmnop', 1, i % 17)), randomblob(8 + i % 9) from c;",
            nullptr, nullptr, nullptr),
        db);
    sqlite3_close(db);
}

std::size_t MemoryInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd + TMemDataSet::MappedBytes();
}

struct Floor {
    double ms;
    std::size_t payload;
    std::size_t cells;
};

// How the floor reads: the way the program reads (one entry into the statement per cell, on a connection
// without the engine's per-call lock), or with two or three calls per cell, with or without that lock:
// these two are printed only to show what each of them costs.
enum class Access { AsTheProgram, PerColumnCalls, PerColumnCallsSerialized };

// Reads one cell by its storage class through the accessors given, into the checksum and the payload.
template <class Int, class Real, class Bytes, class Text, class Blob>
void ReadCell(int type, Int int64, Real real, Bytes bytes, Text text, Blob blob, std::uint64_t& sum,
    std::size_t& payload)
{
    switch (type) {
    case SQLITE_INTEGER:
        sum += std::uint64_t(int64());
        payload += 8;
        break;
    case SQLITE_FLOAT:
        sum += std::uint64_t(real());
        payload += 8;
        break;
    case SQLITE_TEXT: {
        const auto* t = text();
        const int n = bytes();
        sum += n ? t[0] : 0;
        payload += std::size_t(n);
        break;
    }
    case SQLITE_BLOB: {
        const auto* b = static_cast<const unsigned char*>(blob());
        const int n = bytes();
        sum += n ? b[0] : 0;
        payload += std::size_t(n);
        break;
    }
    default:
        break;
    }
}

// The physical floor: step and read every column by its storage class.
Floor BareLoop(const QByteArray& path, Access access = Access::AsTheProgram)
{
    sqlite3* db = nullptr;
    const int threading
        = access == Access::PerColumnCallsSerialized ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX;
    Check(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | threading, nullptr), db);
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(db, "select * from t", -1, &stmt, nullptr), db);
    const int columns = sqlite3_column_count(stmt);
    std::size_t payload = 0, cells = 0;
    std::uint64_t sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            ++cells;
            if (access == Access::AsTheProgram) {
                sqlite3_value* v = sqlite3_column_value(stmt, c);
                ReadCell(
                    sqlite3_value_type(v), [&] { return sqlite3_value_int64(v); },
                    [&] { return sqlite3_value_double(v); }, [&] { return sqlite3_value_bytes(v); },
                    [&] { return sqlite3_value_text(v); }, [&] { return sqlite3_value_blob(v); }, sum,
                    payload);
            } else {
                ReadCell(
                    sqlite3_column_type(stmt, c), [&] { return sqlite3_column_int64(stmt, c); },
                    [&] { return sqlite3_column_double(stmt, c); },
                    [&] { return sqlite3_column_bytes(stmt, c); },
                    [&] { return sqlite3_column_text(stmt, c); },
                    [&] { return sqlite3_column_blob(stmt, c); }, sum, payload);
            }
        }
    }
    sqlite3_finalize(stmt);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    if (sum == 42)
        std::printf(" ");
    return { ms, payload, cells };
}

struct Copy {
    double ms;
    std::size_t memory;
    int records;
};

Copy CopyIntoResultSet(const QString& path)
{
    const std::size_t before = MemoryInUse();
    auto ds = std::make_unique<TMemDataSet>();
    double ms;
    {
        TSQLite3Database db;
        db.SetDatabaseName(path);
        db.Open();
        QElapsedTimer timer;
        timer.start();
        TSQLite3Query query;
        query.SetDatabase(&db);
        query.SetSelectSQL(QStringLiteral("select * from t"));
        query.Open();
        ds->CopyFrom(query);
        ms = double(timer.nsecsElapsed()) / 1e6;
    }
    // The connection and its page cache are gone: what is left is the set.
    return { ms, MemoryInUse() - before, ds->RecordCount() };
}

struct Grid {
    double ms;
    std::size_t memory;
    int rows;
};

// As the SQL editor runs a statement: the connection opens it, the result grid copies every row (the
// question after 1000 rows answered with OK) and shows them; then the statement and the connection go.
Grid OpenInResultGrid(const QString& path)
{
    auto prompt = std::make_shared<TScriptedPrompt>();
    TPromptScope scope(prompt);
    TDataFrame frame;
    frame.resize(800, 600);
    SkinVirtualTrees(&frame);
    frame.show();
    QApplication::processEvents();
    const std::size_t before = MemoryInUse();
    QElapsedTimer timer;
    double ms;
    {
        TSQLiteDBConnectProperties props;
        props.SetServer(path);
        props.Connect(QString());
        timer.start();
        auto dataset = props.OpenSQL(QStringLiteral("select * from t"));
        frame.Open(dataset.get(), 0);
        QApplication::processEvents();
        ms = double(timer.nsecsElapsed()) / 1e6;
        dataset.reset();
        props.Disconnect();
    }
    return { ms, MemoryInUse() - before, frame.RowCount() };
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.db"));
    const QByteArray native = CodePage::EncodeName(path);
    BuildDatabase(native);

    BareLoop(native); // warm the page cache
    double bareBest = 1e300, copyBest = 1e300;
    double beforeBest[2] = { 1e300, 1e300 }; // the floor as it was read before, without and with the lock
    Floor floor {};
    Copy copy {};
    const auto floors = [&] {
        floor = BareLoop(native);
        bareBest = std::min(bareBest, floor.ms);
        beforeBest[0] = std::min(beforeBest[0], BareLoop(native, Access::PerColumnCalls).ms);
        beforeBest[1] = std::min(beforeBest[1], BareLoop(native, Access::PerColumnCallsSerialized).ms);
    };
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2) {
            copy = CopyIntoResultSet(path);
            floors();
        } else {
            floors();
            copy = CopyIntoResultSet(path);
        }
        copyBest = std::min(copyBest, copy.ms);
    }
    if (copy.records != kRows) {
        std::fprintf(stderr, "copied %d records, expected %d\n", copy.records, kRows);
        return 1;
    }
    const Grid grid = OpenInResultGrid(path);
    if (grid.rows != kRows) {
        std::fprintf(stderr, "the grid shows %d rows, expected %d\n", grid.rows, kRows);
        return 1;
    }
    const double cells = double(floor.cells);
    const double payloadPerCell = double(floor.payload) / cells;
    const double perCell = double(copy.memory) / cells;
    const double gridPerCell = double(grid.memory) / cells;
    std::printf("rows %d x 5 columns: bare step loop %.1f ms, copy into result set %.1f ms, time ratio %.2f "
                "(target <= 1.15); the floor read as before gives %.2f (%.1f ms, calls per column), "
                "%.2f (%.1f ms, also serialized)\n",
        kRows, bareBest, copyBest, copyBest / bareBest, copyBest / beforeBest[0], beforeBest[0],
        copyBest / beforeBest[1], beforeBest[1]);
    std::printf("result set %.1f bytes per cell, raw payload %.1f bytes per cell, memory ratio %.2f "
                "(target <= 1.2)\n",
        perCell, payloadPerCell, perCell / payloadPerCell);
    std::printf("SQL editor path (connection, result grid, model and view) %.1f bytes per cell, %.0f ms; "
                "grid memory ratio %.2f (target <= 1.3)\n",
        gridPerCell, grid.ms, gridPerCell / payloadPerCell);
    return 0;
}
