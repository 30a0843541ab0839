// Temporary objects made in the SQL editor under the names of listed ones: the explorer's levels and
// every page of an object page still show the objects of the database file.
#include "ObjectPageFixture.h"
#include "pages/cmDDL.h"
#include "pages/cmTableGrid.h"
#include "pages/frData.h"
#include "pages/frSQLEdit.h"
#include "pages/frSQLEditor.h"
#include "pages/frTableData.h"
#include "pages/frTableTriggers.h"

using namespace ObjectPageFixture;

namespace {

// Reads each cell's display text, walking row by row and then column by column, into one flat
// list; a model with no rows gives an empty list.
QStringList GridTexts(QAbstractItemModel* model)
{
    QStringList texts;
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            texts << model->index(r, c).data().toString();
    return texts;
}

// What each page of an object page shows: its caption, then its texts (the data page: the position
// and its first rows).
std::string Shown(TActionFrame* page)
{
    QStringList lines;
    // TopTabs may be null; the loop condition then stops at once and the result is an empty
    // string.
    QTabWidget* tabs = page->TopTabs();
    for (int i = 0; tabs && i < tabs->count(); ++i) {
        TCommonTableFrame* frame = PageItem(tabs, i)->Frame;
        QStringList texts;
        // The trigger page is a grid page, so it is tested inside the grid branch and adds both
        // its grid texts and its editor's SQL.
        if (auto* data = dynamic_cast<TTableDataFrame*>(frame)) {
            texts << data->liCount->text();
            // At most three rows are taken. A table of 250 rows contributes only rows 0, 1 and 2,
            // each with all of its columns.
            for (int r = 0; r < std::min(data->DataFrame->RowCount(), 3); ++r)
                for (int c = 0; c < data->DataFrame->ColumnCount(); ++c)
                    texts << data->DataFrame->CellText(r, c);
        } else if (auto* grid = dynamic_cast<TCommonTableGridFrame*>(frame)) {
            texts << GridTexts(grid->View->model());
            if (auto* triggers = dynamic_cast<TTableTriggersFrame*>(frame))
                texts << triggers->Editor->SQL();
        } else if (auto* ddl = dynamic_cast<TCommonDDLFrame*>(frame)) {
            texts << ddl->Editor->SQL();
        }
        // Each tab gives one line such as "Data: 1 - 100 / 250 | 1 | 1 | row 1": the caption, then
        // the texts joined with " | ".
        lines << tabs->tabText(i) + QStringLiteral(": ") + texts.join(QStringLiteral(" | "));
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

// Captions are joined with ", " in the order the producer built them, so index columns in index
// order read "b, a".
QString Captions(const std::unique_ptr<cmProducer::TDataList>& items)
{
    QStringList captions;
    for (const IDataItemPtr& item : *items)
        captions << item->Caption();
    return captions.join(QStringLiteral(", "));
}

class TemporaryObjects : public TObjectPageTest {
protected:
    // The explorer's levels below the table or view: columns, indexes and the columns of each index.
    std::string Levels(const QString& name, bool view)
    {
        // A view gets only the column line. A table adds a line of index captions, then one line
        // per index with that index's columns.
        IDataItemPtr item = Item(name, view);
        QStringList levels { Captions(TColumnProducer(item).Build()) };
        if (!view) {
            auto indexes = TIndexProducer(item).Build();
            levels << Captions(indexes);
            for (const IDataItemPtr& index : *indexes)
                levels << Captions(TIndexColumnProducer(index).Build());
        }
        return levels.join(QLatin1Char('\n')).toStdString();
    }
};

TEST_F(TemporaryObjects, DoNotStandInForTheListedOnes)
{
    CreateModule();
    struct TCase {
        const char* Name;
        bool View;
    };
    // The temp objects below reuse these names with the other kind: "type" (a table in the file)
    // becomes a temp view, and "big view" (a view in the file) becomes a temp table.
    const TCase cases[]
        = { { "my table", false }, { "we\"ird", false }, { "type", false }, { "big view", true } };
    // The first pass records what each page and level shows before any temp object exists. The
    // second pass must match it exactly.
    std::vector<std::string> pages, levels;
    for (const TCase& c : cases) {
        pages.push_back(Shown(OpenObject(QString::fromUtf8(c.Name), c.View)));
        levels.push_back(Levels(QString::fromUtf8(c.Name), c.View));
    }
    // These checks prove the recorded baseline holds real content, so the later equality cannot
    // pass on two empty outputs.
    ASSERT_NE(pages[0].find("Data: 1 - 100 / 250 | 1 | 1 | row 1"), std::string::npos) << pages[0];
    ASSERT_NE(pages[1].find("Foreign keys: 1 | parent | type | id"), std::string::npos) << pages[1];
    ASSERT_NE(levels[0].find("my index\nb, a"), std::string::npos) << levels[0];

    // Typed into the SQL editor of the same database, one statement at a time.
    auto* editor = new TSQLEditFrame;
    Tabs->addTab(editor, QString());
    // SQLite keeps temp objects per connection, so they matter only through the connection the
    // editor is opened on, the fixture's Server().
    editor->Open(Server(), nullptr);
    // They make seven entries in temp.sqlite_master: three tables, one view, two indexes and one
    // trigger. "k integer primary key" is the rowid and adds no automatic index.
    const char* const statements[] = {
        "create temp table \"my table\"(x, y)",
        "insert into temp.\"my table\" values('temporary', 0)",
        "create index temp.\"my index\" on \"my table\"(y)",
        "create temp trigger trg_ins after insert on temp.\"my table\" begin select 9; end",
        "create temp table \"we\"\"ird\"(k integer primary key, parent references \"my table\"(x))",
        "create unique index temp.weird_v on \"we\"\"ird\"(parent)",
        "create temp view \"type\" as select 'shadow' as id",
        "create temp table \"big view\"(one)",
    };
    for (const char* sql : statements) {
        editor->Editor->SetSQL(QString::fromUtf8(sql));
        editor->miExecute->trigger();
    }
    // An empty call list means none of the statements raised a prompt.
    ASSERT_TRUE(Prompt->Calls().isEmpty());
    auto made = Server()->GetConnect()->OpenSQL(QStringLiteral("select count(*) from temp.sqlite_master"));
    ASSERT_EQ(made->AsInteger(0), 7);

    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const QString name = QString::fromUtf8(cases[i].Name);
        // Each page and level must equal the baseline taken before the temp objects existed.
        EXPECT_EQ(Shown(OpenObject(name, cases[i].View)), pages[i]);
        EXPECT_EQ(Levels(name, cases[i].View), levels[i]);
    }
    EXPECT_TRUE(Prompt->Calls().isEmpty());
}

} // namespace
