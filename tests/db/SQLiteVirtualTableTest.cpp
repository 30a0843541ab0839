// Databases with virtual tables through the connection the explorer tree and the pages use: expanding
// columns, the data page and the SQL editor's queries, then disconnecting, connecting again and freeing.
#include "SQLiteTestFiles.h"
#include "db/SQLiteConnectProp.h"
#include <gtest/gtest.h>
#include <memory>

namespace {

// Setup script run when the database is created. It makes fts5, fts4 and rtree virtual tables with
// two rows each, plus an ordinary table whose single value is a JSON array that json_each, a
// table-valued function, splits into rows.
const char* const kVirtualTables = R"(
create virtual table ft using fts5(body);
insert into ft values('alpha beta'), ('gamma');
create virtual table f4 using fts4(body);
insert into f4 values('red fox'), ('blue fox');
create virtual table rt using rtree(id, x0, x1);
insert into rt values(1, 0, 1), (2, 5, 6);
create table docs(d);
insert into docs values('[10, 20, 30]');
)";

// Walks from the current row to Eof and collects column 0 as text, so the data set is left at Eof
// and a second call on it returns an empty list.
QStringList FirstColumn(TDataSet& rows)
{
    QStringList values;
    for (; !rows.Eof(); rows.Next())
        values << rows.AsString(0);
    return values;
}

} // namespace

TEST(SQLiteVirtualTables, PagesOnVirtualTablesSurviveDisconnectAndDestruction)
{
    // The same rounds run on a plain file and on an encrypted one, which is opened with the
    // password it was created with.
    for (const bool encrypted : { false, true }) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        TSQLiteTestFolder folder;
        const QString name = QStringLiteral("vt.db");
        auto props = std::make_unique<TSQLiteDBConnectProperties>();
        props->SetServer(encrypted ? folder.CreateEncryptedDatabase(name, "pw", kVirtualTables)
                                   : folder.CreateDatabase(name, kVirtualTables));
        props->SetPassword(encrypted ? QStringLiteral("pw") : QString());
        // Declared outside the round loop so the query from the last round outlives the connection
        // properties freed at the end.
        std::unique_ptr<TDataSet> stillOpen;
        // The first two rounds end with Disconnect, so rounds 1 and 2 connect again on the same
        // properties object. The last round stays connected.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            props->Connect(QString());
            ASSERT_TRUE(props->Connected());
            // For each virtual table, columns must be listed and OpenTable must return both
            // inserted rows.
            for (const char* table : { "ft", "f4", "rt" }) {
                EXPECT_GT(props->GetColumns(QString::fromUtf8(table))->Count(), 0) << table;
                auto rows = props->OpenTable(QString::fromUtf8(table), 0, 100);
                EXPECT_EQ(FirstColumn(*rows).size(), 2) << table;
            }
            auto matches = props->OpenSQL(QStringLiteral("select body from ft where ft match 'beta'"));
            EXPECT_EQ(FirstColumn(*matches), QStringList({ "alpha beta" }));
            auto values = props->OpenSQL(QStringLiteral("select value from docs, json_each(docs.d)"));
            EXPECT_EQ(FirstColumn(*values), QStringList({ "10", "20", "30" }));
            // Replacing the previous round's data set frees it only now, after its connection was
            // closed and opened again.
            stillOpen = props->OpenSQL(QStringLiteral("select body from f4 where f4 match 'fox'"));
            ASSERT_FALSE(stillOpen->Eof());
            if (round < 2)
                props->Disconnect();
            // Only round 2 skips Disconnect, so only then is the object still connected.
            EXPECT_EQ(props->Connected(), round == 2);
        }
        props.reset(); // freed while connected, with a query still open
        // The data set outlives its connection object and must report itself inactive instead of
        // reaching into the freed connection.
        EXPECT_FALSE(stillOpen->Active());
    }
}
