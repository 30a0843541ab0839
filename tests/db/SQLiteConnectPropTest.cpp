/*
 * Tests of the SQLite connection properties against real database files made in a temporary
 * folder. They cover listing tables, views, columns, indexes, foreign keys and triggers, fetching
 * object DDL, paging through tables, mapping declared types to field types, running statement
 * texts, and opening plain, damaged, missing and encrypted files. Most tests use a fixture that
 * builds shop.db from one schema and connects before each test; the rest make their own files.
 * Several tests check that listings reach the file's own objects under awkward or shadowed names,
 * and that each open and close of the connection is signalled.
 */
#include "db/SQLiteConnectProp.h"
#include "SQLiteTestFiles.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SQLiteError.h"
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The schema has a composite primary key and a two-column foreign key with both rules, plus an
// expression index. It also has a trigger whose ON clause spells the table in another case, tables
// named type, sql and name, and names with a space or a double quote. Finally it adds a table
// intARRAY, a view, and Zebra, whose capital letter sorts before the lower-case names.
const char* const kSchema = R"(
create table orders(shop integer not null, no integer, item text default 'pen', qty numeric(10,0),
  primary key(shop, no));
create table lines(shop integer, no integer, line integer not null, price numeric(10,2), at DateTime,
  d date, t TIME, memo varchar(20), big NUMERIC(10,0),
  foreign key(shop, no) references orders(shop, no) on delete cascade on update set null);
create index lines_expr on lines(lower(memo), line);
create unique index lines_key on lines(shop, no, line);
create trigger orders_log after insert on Orders begin select 1; end;
create trigger lines_log before delete on lines begin select 2; end;
insert into orders values(1, 1, 'pen', 3.75), (1, 2, 'ink', 5), (2, 1, '', null);
insert into lines values(1, 1, 1, 2.5, '2024-01-02 03:04:05', '2024-01-02', '03:04', 'blue', 7);
create table "type"(type text);
create table "sql"(sql text);
create table "name"(name text);
create table "my table"(x text);
create table "we""ird"(x text);
insert into "type" values('type'); insert into "sql" values('sql'); insert into "name" values('name');
insert into "my table" values('my table'); insert into "we""ird" values('we"ird');
create trigger "type_t" after insert on "type" begin select 1; end;
create trigger "sql_t" after insert on "sql" begin select 1; end;
create trigger "name_t" after insert on "name" begin select 1; end;
create trigger "my table_t" after insert on "my table" begin select 1; end;
create trigger "we""ird_t" after insert on "we""ird" begin select 1; end;
create table intARRAY(x);
create view v_orders as select * from orders;
create table Zebra(x);
)";

// Each test gets a fresh folder and a connected object on shop.db. FFolder is declared first, so
// it is built before and destroyed after FProps.
class SQLiteConnectPropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CreateDatabase runs the schema in a new file and returns its path, which becomes the
        // server.
        FProps.SetServer(FFolder.CreateDatabase(QStringLiteral("shop.db"), kSchema));
        FProps.Connect(QString());
        // A fatal failure in SetUp skips the test body, so no fixture test runs unconnected.
        ASSERT_TRUE(FProps.Connected());
    }
    // Runs a query and collects the first column of every row as text, in result order; an empty
    // result gives an empty list.
    QStringList Column(const QString& sql)
    {
        auto q = FProps.OpenSQL(sql);
        QStringList values;
        for (; !q->Eof(); q->Next())
            values << q->AsString(0);
        return values;
    }
    TSQLiteTestFolder FFolder;
    TSQLiteDBConnectProperties FProps;
};

} // namespace

TEST_F(SQLiteConnectPropTest, TableAndViewLists)
{
    QStringList tables;
    FProps.GetTableNames(tables);
    // Engine order: byte-wise, upper case first; IntArray in any case left out of the tables only.
    EXPECT_EQ(
        tables, QStringList({ "Zebra", "lines", "my table", "name", "orders", "sql", "type", "we\"ird" }));
    // The list is not cleared first, because GetViewNames appends to what the list already holds.
    QStringList views { QStringLiteral("kept") };
    FProps.GetViewNames(views);
    EXPECT_EQ(views, QStringList({ "kept", "v_orders" }));

    // A view of that name is listed.
    TSQLiteDBConnectProperties other;
    // This second file's only object is a view named IntArray, showing that the name is dropped
    // from table lists alone.
    other.SetServer(
        FFolder.CreateDatabase(QStringLiteral("views.db"), "create view IntArray as select 1 as one;"));
    views.clear();
    other.GetViewNames(views);
    EXPECT_EQ(views, QStringList({ "IntArray" }));
}

TEST_F(SQLiteConnectPropTest, ColumnsOfACompositeKey)
{
    // The types integer and text come back in upper case, while numeric(10,0) keeps its written
    // form. The key column no still allows null, defaults keep their quotes, and key columns carry
    // the comment primary key.
    auto columns = FProps.GetColumns(QStringLiteral("orders"));
    struct Expected {
        const char* field;
        const char* type;
        bool key;
        bool null;
        const char* defaultValue;
    };
    const Expected expected[] = {
        { "shop", "INTEGER", true, false, "" },
        { "no", "INTEGER", true, true, "" },
        { "item", "TEXT", false, true, "'pen'" },
        { "qty", "numeric(10,0)", false, true, "" },
    };
    ASSERT_EQ(columns->Count(), int(std::size(expected)));
    for (int i = 0; i < columns->Count(); ++i) {
        SCOPED_TRACE(i);
        const PDBColumn c = columns->GetItem(i);
        EXPECT_EQ(c->Field, QString::fromUtf8(expected[i].field));
        EXPECT_EQ(c->Datatype, QString::fromUtf8(expected[i].type));
        EXPECT_EQ(c->IsKey, expected[i].key);
        EXPECT_EQ(c->IsNull, expected[i].null);
        EXPECT_EQ(c->DefaultValue, QString::fromUtf8(expected[i].defaultValue));
        EXPECT_EQ(c->Comment, expected[i].key ? QStringLiteral("primary key") : QString());
        EXPECT_TRUE(c->Origin.isEmpty());
    }
    // An unknown table gives an empty column list rather than an error.
    EXPECT_EQ(FProps.GetColumns(QStringLiteral("missing"))->Count(), 0);
}

TEST_F(SQLiteConnectPropTest, IndexesWithTheirColumns)
{
    auto indexes = FProps.GetIndexes(QStringLiteral("lines"));
    // QMap keys come out sorted, so the index names compare in a fixed order.
    QMap<QString, QStringList> columns;
    QMap<QString, bool> unique;
    for (TDBIndex* index : *indexes) {
        for (TDBIndexColumn* c : *index->Columns)
            columns[index->Name] << c->Field;
        unique[index->Name] = index->IsUnique;
    }
    EXPECT_EQ(columns.keys(), QStringList({ "lines_expr", "lines_key" }));
    EXPECT_EQ(columns[QStringLiteral("lines_key")], QStringList({ "shop", "no", "line" }));
    EXPECT_TRUE(unique[QStringLiteral("lines_key")]);
    EXPECT_EQ(
        columns[QStringLiteral("lines_expr")], QStringList({ "", "line" })); // an expression has no name
    EXPECT_FALSE(unique[QStringLiteral("lines_expr")]);

    // The composite primary key shows as the engine's own unique index.
    auto own = FProps.GetIndexes(QStringLiteral("orders"));
    // The composite key of orders is its only index, named by the engine and holding both key
    // columns.
    ASSERT_EQ(own->Count(), 1);
    EXPECT_EQ(own->GetItem(0)->Name, QStringLiteral("sqlite_autoindex_orders_1"));
    EXPECT_EQ(own->GetItem(0)->Columns->Count(), 2);
}

TEST_F(SQLiteConnectPropTest, TwoColumnForeignKey)
{
    auto keys = FProps.GetForeignKeys(QStringLiteral("lines"));
    // Each column pair of the composite foreign key is its own record, sharing the target table
    // and rules, which appear in upper case.
    ASSERT_EQ(keys->Count(), 2);
    const char* const pairs[][2] = { { "shop", "shop" }, { "no", "no" } };
    for (int i = 0; i < 2; ++i) {
        const PDBForeignKey k = keys->GetItem(i);
        EXPECT_EQ(k->Columns, QString::fromUtf8(pairs[i][0]));
        EXPECT_EQ(k->ForeignColumns, QString::fromUtf8(pairs[i][1]));
        EXPECT_EQ(k->ForeignTable, QStringLiteral("orders"));
        EXPECT_EQ(k->UpdateRule, QStringLiteral("SET NULL"));
        EXPECT_EQ(k->DeleteRule, QStringLiteral("CASCADE"));
    }
    // orders references nothing, so its list is empty.
    EXPECT_EQ(FProps.GetForeignKeys(QStringLiteral("orders"))->Count(), 0);
}

TEST_F(SQLiteConnectPropTest, TriggersMatchTheTableWithoutRegardToCase)
{
    // The trigger was declared on Orders, yet every spelling of the table finds it. Event stays
    // teUnknown, so the event is not read from the SQL text.
    for (const char* table : { "orders", "ORDERS", "Orders" }) {
        auto triggers = FProps.GetTriggers(QString::fromUtf8(table));
        ASSERT_EQ(triggers->Count(), 1) << table;
        EXPECT_EQ(triggers->GetItem(0)->Name, QStringLiteral("orders_log"));
        EXPECT_TRUE(triggers->GetItem(0)->SQL.startsWith(QStringLiteral("CREATE TRIGGER orders_log")));
        EXPECT_EQ(triggers->GetItem(0)->Event, teUnknown);
    }
}

TEST_F(SQLiteConnectPropTest, OddNamesGiveTheirOwnObjects)
{
    // Each name either matches a column of the engine's catalog or needs quoting, yet every lookup
    // must return the object of that name and no other.
    for (const char* raw : { "type", "sql", "name", "my table", "we\"ird" }) {
        const QString name = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        const QString ddl = FProps.GetMetaSQL(dbmTable, name);
        // The schema wrote every one of these names in double quotes, so QuoteIdentifier must give
        // the name exactly as the stored DDL has it.
        EXPECT_TRUE(ddl.startsWith(QStringLiteral("CREATE TABLE ") + QuoteIdentifier(name)))
            << ddl.toStdString();

        auto triggers = FProps.GetTriggers(name);
        ASSERT_EQ(triggers->Count(), 1);
        EXPECT_EQ(triggers->GetItem(0)->Name, name + QStringLiteral("_t"));
        // The trigger DDL fetched by name equals the SQL held in the trigger list.
        EXPECT_EQ(FProps.GetMetaSQL(dbmTrigger, name + QStringLiteral("_t")), triggers->GetItem(0)->SQL);

        // Each table holds one row whose value is its own name, so reading the wrong object shows
        // at once.
        auto rows = FProps.OpenTable(name, 0, 100);
        ASSERT_FALSE(rows->Eof());
        EXPECT_EQ(rows->AsString(0), name);
        rows->Next();
        EXPECT_TRUE(rows->Eof());

        // QuoteTable must also make the name usable in hand-written SQL.
        EXPECT_EQ(
            Column(QStringLiteral("select count(*) from ") + FProps.QuoteTable(name)), QStringList({ "1" }));
        ASSERT_EQ(FProps.GetColumns(name)->Count(), 1);
        EXPECT_TRUE(FProps.GetIndexes(name)->Count() == 0);
    }
}

// Everything the explorer and the object pages read of one object, as text.
std::string Listing(TSQLiteDBConnectProperties& props, const QString& name, TDBMetadata kind)
{
    // Lines are built in a fixed order (columns, indexes, triggers, foreign keys, rows, count,
    // DDL) so that two listings compare as plain strings.
    QStringList out;
    const auto columns = props.GetColumns(name);
    for (const TDBColumn* c : *columns)
        out << QStringLiteral("column %1 %2 key %3 null %4")
                   .arg(c->Field, c->Datatype)
                   .arg(c->IsKey)
                   .arg(c->IsNull);
    const auto indexes = props.GetIndexes(name);
    for (const TDBIndex* index : *indexes) {
        QStringList fields;
        for (const TDBIndexColumn* c : *index->Columns)
            fields << c->Field;
        out << QStringLiteral("index %1(%2)").arg(index->Name, fields.join(QLatin1Char(',')));
    }
    const auto triggers = props.GetTriggers(name);
    for (const TDBTrigger* t : *triggers)
        out << QStringLiteral("trigger ") + t->SQL;
    const auto keys = props.GetForeignKeys(name);
    for (const TDBForeignKey* k : *keys)
        out << QStringLiteral("key %1 -> %2.%3").arg(k->Columns, k->ForeignTable, k->ForeignColumns);
    // Up to 100 rows are read from the start, with cells joined by a bar; a null cell prints as
    // empty, as in row 2|two|.
    for (auto rows = props.OpenTable(name, 0, 100); !rows->Eof(); rows->Next()) {
        QStringList values;
        for (int i = 0; i < rows->FieldCount(); ++i)
            values << rows->AsString(i);
        out << QStringLiteral("row ") + values.join(QLatin1Char('|'));
    }
    auto count = props.OpenSQL(QStringLiteral("select count(*) from ") + props.QuoteTable(name));
    out << QStringLiteral("count ") + count->AsString(0);
    out << QStringLiteral("ddl ") + props.GetMetaSQL(kind, name);
    return out.join(QLatin1Char('\n')).toStdString();
}

// SQLite resolves an unqualified name to a temporary object before one in the main file. Listings
// that resolved names that way would show the temporary objects instead of the listed ones.
TEST(SQLiteConnectProp, TemporaryObjectsOfTheSameNamesDoNotStandInForTheListedOnes)
{
    TSQLiteTestFolder folder;
    TSQLiteDBConnectProperties props;
    // The main file holds a table, view, index, trigger and foreign key under names the temporary
    // objects reuse. It also holds tables named by an empty string, a dotted name and a name with
    // a quote.
    props.SetServer(folder.CreateDatabase(QStringLiteral("shadow.db"), R"(
create table Artist(id integer primary key, name text);
create table Album(id integer primary key, title text not null, artist integer references Artist(id));
create index Album_title on Album(title);
create trigger Album_log after insert on Album begin select 1; end;
create view Titles as select title from Album;
create table ""(e text);
create table "a.b"(d text);
create table "we""ird"(w text);
insert into Album values(1, 'one', null), (2, 'two', null);
insert into "" values('empty name'); insert into "a.b" values('dotted'); insert into "we""ird" values('quoted');
)"));
    props.Connect(QString());
    ASSERT_TRUE(props.Connected());

    struct TCase {
        const char* Name;
        TDBMetadata Kind;
    };
    const TCase cases[] = {
        { "Album", dbmTable },
        { "Titles", dbmView },
        { "", dbmTable },
        { "a.b", dbmTable },
        { "we\"ird", dbmTable },
    };
    // Made on the same connection, as the SQL editor runs what is typed.
    const char* const temporary[] = {
        "create temp table Album(x, y)",
        "insert into temp.Album values(7, 8), (9, 10), (11, 12)",
        "create index temp.Album_title on Album(y)",
        "create temp trigger Album_log after insert on temp.Album begin select 2; end",
        "create temp view Titles as select 1 as one, 2 as two",
        "create temp table \"\"(p, q)",
        "insert into temp.\"\" values(1, 2)",
        "create temp table \"a.b\"(p, q)",
        "create temp table \"we\"\"ird\"(p, q)",
    };
    // Name lists and listings are taken before any temporary object exists.
    QStringList tables, views;
    props.GetTableNames(tables);
    props.GetViewNames(views);
    std::vector<std::string> before;
    for (const TCase& c : cases)
        before.push_back(Listing(props, QString::fromUtf8(c.Name), c.Kind));
    // The Album listing holds its index, its foreign key, the second row with a null artist, and a
    // count of 2.
    for (const char* line :
        { "index Album_title(title)", "key artist -> Artist.id", "row 2|two|", "count 2" })
        ASSERT_NE(before[0].find(line), std::string::npos) << line;

    for (const char* statement : temporary)
        props.OpenSQL(QString::fromUtf8(statement));
    // There are seven entries: the Album table, its index and trigger, the view, and the three
    // odd-named tables; the inserts add none.
    ASSERT_EQ(props.OpenSQL(QStringLiteral("select count(*) from temp.sqlite_master"))->AsInteger(0), 7);

    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].Name);
        // temp.Album holds three rows, yet the count must stay 2, so every read here reaches the
        // main file.
        EXPECT_EQ(Listing(props, QString::fromUtf8(cases[i].Name), cases[i].Kind), before[i]);
    }
    QStringList tablesAfter, viewsAfter;
    props.GetTableNames(tablesAfter);
    props.GetViewNames(viewsAfter);
    // Temporary objects join neither name list.
    EXPECT_EQ(tablesAfter, tables);
    EXPECT_EQ(viewsAfter, views);
}

TEST_F(SQLiteConnectPropTest, MetaSQLOfEachKind)
{
    // DDL is looked up by kind. A view name gives nothing as a table, and an unknown name gives
    // nothing. Stored procedure and function kinds give empty text for orders.
    EXPECT_TRUE(
        FProps.GetMetaSQL(dbmView, QStringLiteral("v_orders")).startsWith(QStringLiteral("CREATE VIEW")));
    EXPECT_TRUE(FProps.GetMetaSQL(dbmTable, QStringLiteral("v_orders")).isEmpty());
    EXPECT_TRUE(FProps.GetMetaSQL(dbmTable, QStringLiteral("nothing")).isEmpty());
    EXPECT_TRUE(FProps.GetMetaSQL(dbmStoredProcedure, QStringLiteral("orders")).isEmpty());
    EXPECT_TRUE(FProps.GetMetaSQL(dbmFunction, QStringLiteral("orders")).isEmpty());
}

TEST_F(SQLiteConnectPropTest, OpenTablePages)
{
    // Offset 1 with one row gives the second order, (1, 2, ink), and then the end.
    auto rows = FProps.OpenTable(QStringLiteral("orders"), 1, 1);
    ASSERT_FALSE(rows->Eof());
    EXPECT_EQ(rows->AsString(rows->FieldByName(QStringLiteral("item"))), QStringLiteral("ink"));
    rows->Next();
    EXPECT_TRUE(rows->Eof());
    // Offset 3 is past the three rows, so the page is empty. An unknown table throws ESQLite3
    // here, unlike GetColumns.
    EXPECT_TRUE(FProps.OpenTable(QStringLiteral("orders"), 3, 100)->Eof());
    EXPECT_THROW(FProps.OpenTable(QStringLiteral("absent"), 0, 100), ESQLite3);
}

TEST_F(SQLiteConnectPropTest, FieldMappingOfDeclaredTypes)
{
    // Field types follow the declared types of the joined columns. integer gives ftLargeint,
    // numeric(10,2) gives ftFloat, and the date and time types get their own field types. text and
    // varchar(20) both give a wide string of size 255 rather than the declared 20.
    auto q = FProps.OpenSQL(
        QStringLiteral("select l.*, o.item, o.qty, 1 + 1 from lines l join orders o using(shop, no)"));
    struct Case {
        const char* field;
        TFieldType type;
        int size;
    };
    const Case cases[] = {
        { "shop", TFieldType::ftLargeint, 0 },
        { "price", TFieldType::ftFloat, 0 },
        { "at", TFieldType::ftDateTime, 0 },
        { "d", TFieldType::ftDate, 0 },
        { "t", TFieldType::ftTime, 0 },
        { "memo", TFieldType::ftWideString, 255 },
        { "big", TFieldType::ftFloat, 0 }, // NUMERIC(10,0): the whole-number rule is case-sensitive
        { "item", TFieldType::ftWideString, 255 },
        { "qty", TFieldType::ftLargeint, 0 },
        { "1 + 1", TFieldType::ftLargeint, 0 },
    };
    // The expression column 1 + 1 has no declared type and still comes out as ftLargeint.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const int i = q->FieldByName(QString::fromUtf8(c.field));
        EXPECT_EQ(q->FieldDefs()[i].DataType, c.type);
        EXPECT_EQ(q->FieldDefs()[i].Size, c.size);
    }
    // The cell keeps its stored value whatever the field type says.
    auto orders = FProps.OpenSQL(QStringLiteral("select qty from orders order by shop, no"));
    EXPECT_EQ(orders->FieldDefs()[0].DataType, TFieldType::ftLargeint);
    EXPECT_DOUBLE_EQ(orders->AsFloat(0), 3.75);
    EXPECT_EQ(orders->AsString(0), QStringLiteral("3.75"));
}

TEST_F(SQLiteConnectPropTest, InitFieldDefEventSeesTheFinalDefinition)
{
    // A query object used directly, with a handler called for each column.
    TxSQLiteQuery q;
    QStringList seen;
    // The handler receives its own query, the engine column and the field definition already
    // sized, once per column in order.
    q.OnInitFieldDef = [&](TxSQLiteQuery* sender, const TSQLite3Column& column, TFieldDef& def) {
        EXPECT_EQ(sender, &q);
        seen << column.ColumnName + QLatin1Char('=') + QString::number(def.Size);
    };
    // The database and the SQL must be set before Open, which is where the handler runs.
    q.SetDatabase(&FProps.Connection());
    q.SetSelectSQL(QStringLiteral("select item, qty from orders"));
    q.Open();
    EXPECT_EQ(seen, QStringList({ "item=255", "qty=0" }));
}

TEST_F(SQLiteConnectPropTest, StatementTexts)
{
    // Only the first statement runs; the result of one without columns is an empty dataset.
    auto q
        = FProps.OpenSQL(QStringLiteral("insert into \"sql\" values('a'); insert into \"sql\" values('b')"));
    // An insert yields no columns, so the dataset has none and is already at its end.
    EXPECT_EQ(q->FieldCount(), 0);
    EXPECT_TRUE(q->Eof());
    // The schema put one row in sql, and 'a' makes two, so 'b' never ran.
    EXPECT_EQ(Column(QStringLiteral("select count(*) from \"sql\"")), QStringList({ "2" }));

    // A text with no statement throws ESQLite3 with a message instead of returning an empty
    // dataset.
    for (const char* text : { "", "  ", "/* nothing */", "-- nothing" }) {
        try {
            FProps.OpenSQL(QString::fromUtf8(text));
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const ESQLite3& e) {
            EXPECT_FALSE(e.Message().isEmpty());
        }
    }
    EXPECT_THROW(FProps.OpenSQL(QStringLiteral("select nothing from")), ESQLite3);
    EXPECT_TRUE(FProps.Connected()); // a failing query leaves the connection open

    // ExecSQL runs every statement of the text, so both the delete and the insert take effect.
    FProps.ExecSQL(QStringLiteral("delete from \"sql\"; insert into \"sql\" values('c')"));
    EXPECT_EQ(Column(QStringLiteral("select sql from \"sql\"")), QStringList({ "c" }));
    EXPECT_THROW(FProps.ExecSQL(QStringLiteral("drop table absent")), ESQLite3);
}

TEST_F(SQLiteConnectPropTest, TextsWithMoreThanOneStatement)
{
    struct TCase {
        const char* Sql;
        bool Further;
    };
    // Further is true only when a real statement follows the first one. Semicolons, white space
    // and comments after it do not count, nor do semicolons inside strings, comments or a trigger
    // body. An open string or comment runs to the end of the text.
    const TCase cases[] = {
        { "create table zz(x); insert into zz values(1);", true },
        { "select 1;select 2", true },
        { "select 1", false },
        { "select 1;", false },
        { "select 1; ;; \r\n\t", false },
        { "select 1; -- done\n/* really */", false },
        { "select 1; /* an open comment runs to the end", false },
        { "select ';' as a; ", false },
        { "select 1 -- a comment; select 2\n", false },
        { "select 1 /* ; */ ; select 2", true },
        { "create trigger tt after insert on \"sql\" begin select 1; select 2; end; select 3", true },
        { "create trigger tt after insert on \"sql\" begin select 1; select 2; end;", false },
        { "select 'open string; select 2", false },
        { "", false },
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FProps.HasFurtherStatements(QString::fromUtf8(c.Sql)), c.Further) << c.Sql;
}

TEST_F(SQLiteConnectPropTest, GeneratedColumnsAreColumnsHiddenOnesAreNot)
{
    // Generated columns, virtual or stored, are listed with their declared types; b has none, so
    // its type is empty.
    FProps.ExecSQL(QStringLiteral("create table g(a integer, b as (a*2) virtual, c int as (a+1) stored, "
                                  "d text not null as (a || 'x'), e)"));
    // A without-rowid table keeps both its primary key and its generated column.
    FProps.ExecSQL(QStringLiteral("create table w(k text primary key, v int as (length(k))) without rowid"));
    struct TCase {
        const char* Table;
        QStringList Columns; // name:type
    };
    const TCase cases[] = {
        { "g", { "a:INTEGER", "b:", "c:INT", "d:TEXT", "e:" } },
        { "w", { "k:TEXT", "v:INT" } },
        // A table-valued function is a virtual table with two hidden columns (json, root).
        { "json_each", { "key:", "value:", "type:", "atom:", "id:", "parent:", "fullkey:", "path:" } },
    };
    for (const TCase& c : cases) {
        auto columns = FProps.GetColumns(QString::fromUtf8(c.Table));
        QStringList seen;
        for (TDBColumn* column : *columns)
            seen << column->Field + QLatin1Char(':') + column->Datatype;
        EXPECT_EQ(seen, c.Columns) << c.Table;
    }
    // d keeps its not null constraint although it is generated, and k stays the key of the
    // without-rowid table.
    auto d = FProps.GetColumns(QStringLiteral("g"));
    EXPECT_FALSE(d->Find(QStringLiteral("d"))->IsNull);
    EXPECT_TRUE(FProps.GetColumns(QStringLiteral("w"))->Find(QStringLiteral("k"))->IsKey);
}

TEST_F(SQLiteConnectPropTest, TellsWhenTheConnectionOpensOrCloses)
{
    int told = 0;
    // The counter goes up once for each StateChanged signal.
    QObject::connect(&FProps, &TDBConnectProperties::StateChanged, [&] { ++told; });
    FProps.Disconnect();
    EXPECT_EQ(told, 1);
    // Closing a closed connection sends no signal.
    FProps.Disconnect();
    EXPECT_EQ(told, 1) << "closed already";
    // A statement reopens the file: listeners hear of it.
    Column(QStringLiteral("select 1"));
    // The query reopened the file and sent the second signal.
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(FProps.Connected());
    Column(QStringLiteral("select 2"));
    // Neither the second query nor Connect on an open connection sends a signal.
    FProps.Connect(QString());
    EXPECT_EQ(told, 2);
    // A listing that cannot open the file leaves it closed: nothing new to tell.
    FProps.Disconnect();
    EXPECT_EQ(told, 3);
    // This path lies in a folder that does not exist. The listing throws, the connection never
    // opens, and the count stays 3.
    FProps.SetServer(FFolder.Path(QStringLiteral("missing/none.db")));
    QStringList names;
    EXPECT_ANY_THROW(FProps.GetTableNames(names));
    EXPECT_FALSE(FProps.Connected());
    EXPECT_EQ(told, 3);
}

TEST_F(SQLiteConnectPropTest, CollationSurvivesDisconnect)
{
    // The query needs the collation named UTF16, which the engine only knows when it is registered
    // on the open connection; an unknown collation is an error.
    const QString sql
        = QStringLiteral("select x from (select 'b' x union all select 'A' union all select 'c')"
                         " order by x collate UTF16");
    EXPECT_EQ(Column(sql), QStringList({ "A", "b", "c" }));
    // Collations belong to an engine connection, so the reopened file must have it registered
    // again.
    FProps.Disconnect();
    EXPECT_FALSE(FProps.Connected());
    // A query reopens the file with its collation.
    EXPECT_EQ(Column(sql), QStringList({ "A", "b", "c" }));
    EXPECT_TRUE(FProps.Connected());
}

TEST(SQLiteConnectProp, FilesThatDoNotOpen)
{
    TSQLiteTestFolder folder;
    {
        // Random bytes: Connect returns with the connection closed; the listing says the file is encrypted.
        TSQLiteDBConnectProperties props;
        // RandomBytes fills a file that is not a database.
        props.SetServer(folder.CreateFile(QStringLiteral("noise.db"), TSQLiteTestFolder::RandomBytes()));
        // Connect does not throw for this file; it only leaves the connection closed.
        props.Connect(QString());
        EXPECT_FALSE(props.Connected());
        QStringList tables;
        // The listing throws EDBEncrypted, adds no names and leaves the connection closed;
        // GetColumns throws the same way.
        EXPECT_THROW(props.GetTableNames(tables), EDBEncrypted);
        EXPECT_FALSE(props.Connected());
        EXPECT_TRUE(tables.isEmpty());
        EXPECT_THROW(props.GetColumns(QStringLiteral("t")), EDBEncrypted);
    }
    {
        // Connect on a missing file throws ESQLite3 naming the path and creates no file there.
        const QString path = folder.Path(QStringLiteral("nowhere.db"));
        TSQLiteDBConnectProperties props;
        props.SetServer(path);
        try {
            props.Connect(QString());
            ADD_FAILURE() << "a missing file opened";
        } catch (const ESQLite3& e) {
            EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        }
        EXPECT_FALSE(props.Connected());
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST(SQLiteConnectProp, EncryptedFileAndItsPassword)
{
    TSQLiteTestFolder folder;
    TSQLiteDBConnectProperties props;
    // The file is encrypted with the password Geheimnis.
    props.SetServer(folder.CreateEncryptedDatabase(
        QStringLiteral("secret.db"), "Geheimnis", "create table t(x); create view v as select x from t;"));
    // An empty password fails, and so does one differing only in letter case. Both fail the way
    // random bytes do: the connection stays closed and the listing throws EDBEncrypted.
    for (const char* wrong : { "", "geheimnis" }) {
        props.SetPassword(QString::fromUtf8(wrong));
        props.Connect(QString());
        EXPECT_FALSE(props.Connected()) << wrong;
        QStringList tables;
        EXPECT_THROW(props.GetTableNames(tables), EDBEncrypted) << wrong;
        EXPECT_FALSE(props.Connected());
    }
    props.SetPassword(QStringLiteral("Geheimnis"));
    props.Connect(QString());
    ASSERT_TRUE(props.Connected());
    QStringList names;
    // Both calls append to names, tables first.
    props.GetTableNames(names);
    props.GetViewNames(names);
    EXPECT_EQ(names, QStringList({ "t", "v" }));

    // A query after Disconnect opens the file again with the password.
    props.Disconnect();
    // ExecSQL after Disconnect reopens the file using the password still set.
    props.ExecSQL(QStringLiteral("insert into t values('x')"));
    EXPECT_TRUE(props.Connected());
    EXPECT_EQ(props.OpenSQL(QStringLiteral("select count(*) from t"))->AsInteger(0), 1);
}

TEST(SQLiteConnectProp, AttachWithKeyFromTheEditor)
{
    TSQLiteTestFolder folder;
    const QString secret
        = folder.CreateEncryptedDatabase(QStringLiteral("secret.db"), "k", "create table s(x);");
    TSQLiteDBConnectProperties props;
    props.SetServer(folder.CreateDatabase(QStringLiteral("plain.db"), "create table p(y);"));
    props.Connect(QString());
    // A key typed in an ATTACH statement is used: a wrong key throws EDBEncrypted and the right
    // one attaches the file.
    EXPECT_THROW(props.OpenSQL(QStringLiteral("attach '%1' as s key 'wrong'").arg(secret)), EDBEncrypted);
    auto q = props.OpenSQL(QStringLiteral("attach '%1' as s key 'k'").arg(secret));
    // ATTACH returns no columns, and the attached table s is empty.
    EXPECT_EQ(q->FieldCount(), 0);
    EXPECT_EQ(props.OpenSQL(QStringLiteral("select count(*) from s.s"))->AsInteger(0), 0);
}

namespace {

// A hook that always answers true; once given to SetStatementHook, it makes a running listing end
// with SQLITE_INTERRUPT.
bool StopAtOnce()
{
    return true;
}

} // namespace

// A listing that the user stopped says nothing about the file: the connection stays open with the
// transaction it holds, which closing would have rolled back. A listing that fails closes it as before.
TEST_F(SQLiteConnectPropTest, StoppedListingKeepsTheConnectionAndItsTransaction)
{
    // Enough for the listings to reach the hook.
    QByteArray tables = "begin;";
    for (int i = 0; i < 1000; ++i)
        tables += "create table t" + QByteArray::number(i) + "(x);";
    // One transaction wraps the thousand creates, t0 to t999.
    FProps.ExecSQL(QString::fromLatin1(tables + "commit;"));
    // This transaction is left open with an uncommitted row, which closing the connection would
    // roll back.
    FProps.ExecSQL(QStringLiteral("begin"));
    FProps.ExecSQL(QStringLiteral("insert into orders values(3, 1, 'cap', 1)"));
    for (const bool views : { false, true }) {
        SCOPED_TRACE(views ? "views" : "tables");
        QStringList names;
        // The hook is set before each listing and cleared after it, so the queries that check the
        // state run unhindered.
        SetStatementHook(&StopAtOnce);
        try {
            if (views)
                FProps.GetViewNames(names);
            else
                FProps.GetTableNames(names);
            ADD_FAILURE() << "the listing ran to its end";
        } catch (const ESQLite3& e) {
            // The stop surfaces as ESQLite3 carrying the interrupt code.
            EXPECT_EQ(e.ErrorCode(), SQLITE_INTERRUPT);
        }
        SetStatementHook(nullptr);
        // After the stop the connection is still open and in its transaction, and the uncommitted
        // row is still there.
        EXPECT_TRUE(FProps.Connected());
        EXPECT_TRUE(FProps.InTransaction());
        EXPECT_EQ(Column(QStringLiteral("select item from orders where shop = 3")), QStringList { "cap" });
    }
}
