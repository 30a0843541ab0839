#include "pages/frSQLHistory.h"
#include <QColor>
#include <QImage>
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

// A statement pasted as one long line and run: its row shows how it begins, cut with an ellipsis, and its tip
// the statement's beginning, cut likewise, not the whole line, which would take seconds to lay out.
TEST(SQLHistoryFrame, LongStatementShowsItsBeginning)
{
    TSQLHistoryFrame history;
    history.resize(400, 60);
    const QString head = QStringLiteral("insert into Artist(Name) values ('");
    history.Add(head + QString(2000000, QLatin1Char('Z')) + QStringLiteral("')"));
    history.Add(head + QStringLiteral("ZZ')"));
    const QModelIndex row = history.View->model()->index(1, 0);
    const QString tip = row.data(Qt::ToolTipRole).toString();
    EXPECT_LE(tip.size(), 2001);
    EXPECT_TRUE(tip.startsWith(head + QStringLiteral("ZZZ")));
    EXPECT_TRUE(tip.endsWith(QChar(0x2026)));
    EXPECT_EQ(
        history.View->model()->index(0, 0).data(Qt::ToolTipRole).toString(), head + QStringLiteral("ZZ')"));
    // Characters outside the basic plane where the tip is cut: none is cut in half.
    for (int at : { 1998, 1999 }) {
        TSQLHistoryFrame faces;
        faces.Add(head + QString(at - head.size(), QLatin1Char('Z'))
            + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(1000) + QStringLiteral("')"));
        const QString cut = faces.View->model()->index(0, 0).data(Qt::ToolTipRole).toString();
        EXPECT_TRUE(cut.isValidUtf16()) << at;
        EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << at;
    }
    // Both rows begin alike: the long one shows as much of its start as the short one.
    history.show();
    const QImage shot = history.View->viewport()->grab().toImage();
    const QRect first = history.View->visualRect(history.View->model()->index(0, 0));
    const QRect second = history.View->visualRect(row);
    // The text stands right of the numbered circle, which is as wide as the row is high.
    const int width = QFontMetrics(history.View->font()).horizontalAdvance(head);
    auto text = [&](const QRect& Row) {
        return shot.copy(Row.left() + Row.height() + 4, Row.top(), width, Row.height());
    };
    EXPECT_EQ(text(first), text(second));
    const QImage drawn = text(second);
    int dark = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            dark += QColor(drawn.pixel(x, y)).lightness() < 100 ? 1 : 0;
    EXPECT_GT(dark, 50);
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
