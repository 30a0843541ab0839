#include "pages/frSQLHistory.h"
#include <QListView>
#include <gtest/gtest.h>

namespace {

QStringList Statements(const TSQLHistoryFrame& h)
{
    QStringList list;
    for (int i = 0; i < h.Count(); ++i)
        list << h.Row(i).SQL;
    return list;
}

TEST(SQLHistoryFrame, IdenticalStatementMovesToTheTop)
{
    TSQLHistoryFrame history;
    for (const char* sql : { "select 1", "select 2", "select 3", "select 1", "SELECT 1", "select 1" })
        history.Add(QString::fromUtf8(sql));
    EXPECT_EQ(Statements(history), (QStringList { "select 1", "SELECT 1", "select 3", "select 2" }));
    EXPECT_EQ(history.View->model()->rowCount(), 4);
    EXPECT_EQ(history.View->model()->index(0, 0).data().toString(), " select 1");
    // Trailing blanks make another statement: the history keeps the text as run.
    history.Add("select 2 ");
    EXPECT_EQ(history.Count(), 5);
}

TEST(SQLHistoryFrame, OneLineForm)
{
    const struct {
        const char* sql;
        const char* prepared;
    } cases[] = {
        { "select *\nfrom t", " select * from t" },
        { "  select *  \r\n\tfrom t\t\r\n", " select * from t " },
        { "a\rb", " a b" },
        { "", " " },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSQLHistoryFrame::PrepareSQL(QString::fromUtf8(c.sql)), QString::fromUtf8(c.prepared))
            << c.sql;
    TSQLHistoryFrame history;
    history.Add("select *\nfrom t");
    EXPECT_EQ(history.Row(0).SQL, "select *\nfrom t");
    EXPECT_EQ(history.Row(0).SQLPrepared, " select * from t");
}

TEST(SQLHistoryFrame, SelectHandsTheFocusedStatementBack)
{
    TSQLHistoryFrame history;
    QStringList selected;
    history.SelectFocused(); // no rows, no handler
    history.Add("select 1");
    history.Add("select\n2");
    history.SelectFocused(); // no handler
    history.SetOnSelect([&](QObject* sender, const QString& sql) {
        EXPECT_EQ(sender, &history);
        selected << sql;
    });
    history.SelectFocused(); // no focused row
    EXPECT_TRUE(selected.isEmpty());
    history.View->setCurrentIndex(history.View->model()->index(0, 0));
    history.SelectFocused();
    EXPECT_EQ(selected, QStringList { "select\n2" });
}

} // namespace
