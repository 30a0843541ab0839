// The statement hook: how a long statement hands control to the program and is stopped by it, and what
// the connection allows while the hook runs.
#include "QueryColumn.h"
#include "SQLiteTestFiles.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SQLiteError.h"
#include "platform/SQLiteQuery.h"
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// What the hook of a test does: counts its calls, asks to stop from the StopAt-th call on (0: never),
// and runs Meanwhile at each call, as the program's hook runs the window's handlers.
struct THookProbe {
    int Calls = 0;
    int StopAt = 0;
    std::function<void()> Meanwhile;
};

THookProbe* Probe = nullptr;

bool ProbeHook()
{
    ++Probe->Calls;
    if (Probe->Meanwhile)
        Probe->Meanwhile();
    return Probe->StopAt > 0 && Probe->Calls >= Probe->StopAt;
}

struct THookScope {
    explicit THookScope(THookProbe& P)
    {
        Probe = &P;
        SetStatementHook(&ProbeHook);
    }
    ~THookScope()
    {
        SetStatementHook(nullptr);
        Probe = nullptr;
    }
};

const char* const kEndless = "with recursive c(x) as (select 1 union all select x + 1 from c)";

// A table of about 6 MB: more than the engine caches, so a count of its rows reads page after page.
QString BigDatabase(const TSQLiteTestFolder& folder)
{
    return folder.CreateDatabase(QStringLiteral("big.db"),
        "create table big(b); create table grown(x);"
        "with recursive c(x) as (select 1 union all select x + 1 from c where x < 40000)"
        " insert into big select randomblob(150) from c;");
}

} // namespace

// Whatever keeps the engine busy, the hook is reached and stops it: an endless statement opened, stepped
// or executed, and a count of all rows, which the engine does within one instruction, between reads.
TEST(SQLiteStatementHook, StopsEveryKindOfLongStatement)
{
    TSQLiteTestFolder folder;
    const QString path = BigDatabase(folder);
    struct TCase {
        const char* Name;
        std::function<void(TSQLite3Database&)> Run;
    };
    const TCase cases[] = {
        { "opened",
            [](TSQLite3Database& db) {
                Column(db, QString::fromLatin1(kEndless) + " select count(*) from c");
            } },
        { "stepped row by row",
            [](TSQLite3Database& db) { Column(db, QString::fromLatin1(kEndless) + " select x from c"); } },
        { "executed",
            [](TSQLite3Database& db) {
                db.Execute(QByteArray("insert into grown ") + kEndless + " select x from c");
            } },
        { "count of all rows",
            [](TSQLite3Database& db) { Column(db, QStringLiteral("select count(*) from big")); } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSQLite3Database db; // opened afresh: nothing of the big table is cached
        db.SetDatabaseName(path);
        db.Open();
        THookProbe probe;
        probe.StopAt = 3;
        {
            const THookScope hook(probe);
            try {
                c.Run(db);
                ADD_FAILURE() << "the statement ran to its end";
            } catch (const ESQLite3& e) {
                EXPECT_EQ(e.ErrorCode(), SQLITE_INTERRUPT);
                EXPECT_EQ(e.Message(), QStringLiteral("interrupted"));
            }
        }
        EXPECT_GE(probe.Calls, 3);
        // The stop ends with the statement: the next one runs whole, and a change stopped midway is gone.
        EXPECT_EQ(Column(db, QStringLiteral("select count(*) from big")), QStringList { "40000" });
        EXPECT_EQ(Column(db, QStringLiteral("select count(*) from grown")), QStringList { "0" });
    }
}

// From inside the hook the connection whose statement runs refuses every use with an error of its own,
// where the engine would misbehave; another connection works, and its statements do not reach the hook
// again. The statement goes on to its result afterwards.
TEST(SQLiteStatementHook, ConnectionOfTheRunningStatementRefusesUseFromTheHook)
{
    TSQLiteTestFolder folder;
    const QString path = BigDatabase(folder);
    TSQLite3Database db, other;
    db.SetDatabaseName(path);
    other.SetDatabaseName(path);
    db.Open();
    THookProbe probe;
    QStringList refused;
    QStringList fromOther;
    int depth = 0, deepest = 0;
    probe.Meanwhile = [&] {
        deepest = std::max(deepest, ++depth);
        if (probe.Calls == 1) {
            EXPECT_TRUE(db.InHook());
            const std::pair<const char*, std::function<void()>> uses[] = {
                { "query", [&] { Column(db, QStringLiteral("select 1")); } },
                { "execute", [&] { db.Execute("create table x(y)"); } },
                { "close", [&] { db.SetConnected(false); } },
                { "another file", [&] { db.SetDatabaseName(folder.Path(QStringLiteral("other.db"))); } },
            };
            for (const auto& [name, use] : uses) {
                try {
                    use();
                } catch (const ESQLite3& e) {
                    if (e.ErrorCode() == SQLITE_MISUSE)
                        refused << QString::fromLatin1(name);
                }
            }
            fromOther = Column(other, QStringLiteral("select count(*) from big"));
        }
        --depth;
    };
    {
        const THookScope hook(probe);
        EXPECT_EQ(Column(db, QStringLiteral("select count(*) from big, (select 1 union all select 2)")),
            QStringList { "80000" });
    }
    EXPECT_EQ(refused, QStringList({ "query", "execute", "close", "another file" }));
    EXPECT_EQ(fromOther, QStringList { "40000" });
    EXPECT_EQ(deepest, 1);
    EXPECT_GT(probe.Calls, 1);
    EXPECT_FALSE(db.InHook());
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(db.DatabaseName(), path);
    EXPECT_EQ(Column(db, QStringLiteral("select count(*) from big")), QStringList { "40000" });
}

// The hook set on one thread never runs on another, whose statements the program's window has nothing to
// do with.
TEST(SQLiteStatementHook, BelongsToTheThreadThatSetIt)
{
    TSQLiteTestFolder folder;
    const QString path = BigDatabase(folder);
    THookProbe probe;
    const THookScope hook(probe);
    Qt::HANDLE caller = nullptr;
    probe.Meanwhile = [&] { caller = QThread::currentThreadId(); };
    std::thread other([&] {
        TSQLite3Database db;
        db.SetDatabaseName(path);
        EXPECT_EQ(Column(db, QStringLiteral("select count(*) from big")), QStringList { "40000" });
    });
    other.join();
    EXPECT_EQ(probe.Calls, 0);
    TSQLite3Database db;
    db.SetDatabaseName(path);
    EXPECT_EQ(Column(db, QStringLiteral("select count(*) from big")), QStringList { "40000" });
    EXPECT_GT(probe.Calls, 0);
    EXPECT_EQ(caller, QThread::currentThreadId());
}
