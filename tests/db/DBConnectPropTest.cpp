/*
 * Unit tests for the connection-property base class, run through the SQLite subclass, and for the
 * metadata record lists. They cover table quoting, the validity rules, the file path serving as
 * both server and database, the keyword lists, how index records own their columns, column lookup
 * by letter case, and which settings Assign carries over.
 */
#include "db/DBConnectProp.h"
#include "db/DBFileConnectProp.h"
#include "db/SQLiteConnectProp.h"
#include <gtest/gtest.h>

TEST(DBConnectProperties, QuoteTable)
{
    TSQLiteDBConnectProperties props;
    struct Case {
        const char* begin;
        const char* end;
        const char* name;
        const char* quoted;
    };
    // Empty quote strings leave a name unchanged. A name already wrapped in the quotes is not
    // wrapped again, and an empty name stays empty even when quotes are set.
    const Case cases[] = {
        { "", "", "", "" },
        { "", "", "Orders", "Orders" },
        { "[", "]", "Orders", "[Orders]" },
        { "[", "]", "[Orders]", "[Orders]" },
        { "[", "]", "", "" },
    };
    for (const Case& c : cases) {
        props.BeginTableQuote = QString::fromUtf8(c.begin);
        props.EndTableQuote = QString::fromUtf8(c.end);
        // The qualified call runs the base-class QuoteTable rather than any override in the SQLite
        // class.
        EXPECT_EQ(
            props.TDBConnectProperties::QuoteTable(QString::fromUtf8(c.name)), QString::fromUtf8(c.quoted))
            << c.name;
    }
}

TEST(DBConnectProperties, Valid)
{
    TSQLiteDBConnectProperties props;
    EXPECT_EQ(props.Login(), QStringLiteral("Admin"));
    // A fresh object has the login Admin but no server, so it is not valid until a server is set.
    EXPECT_FALSE(props.Valid());
    props.SetServer(QStringLiteral("/data/a.db"));
    EXPECT_TRUE(props.Valid());
    props.SetLogin(QString()); // as a server list element without "login" leaves it
    // Without a login the settings are invalid unless Windows authentication is switched on.
    EXPECT_FALSE(props.Valid());
    props.SetWinAuthentication(true);
    EXPECT_TRUE(props.Valid());
}

TEST(DBConnectProperties, FileDatabaseIsTheServer)
{
    TSQLiteDBConnectProperties props;
    // For a file database, server and database are one value, so setting either one changes the
    // other.
    props.SetDatabase(QStringLiteral("/data/one.db"));
    EXPECT_EQ(props.Server(), QStringLiteral("/data/one.db"));
    props.SetServer(QStringLiteral("/data/two.db"));
    EXPECT_EQ(props.GetDatabase(), QStringLiteral("/data/two.db"));
    // Through the published property as well.
    props.setProperty("Database", QStringLiteral("/data/three.db"));
    EXPECT_EQ(props.Server(), QStringLiteral("/data/three.db"));
    EXPECT_EQ(props.property("Database").toString(), QStringLiteral("/data/three.db"));
    // The SQLite class has no file mask and does not edit after insert, and its GetTable throws
    // EAbstractError.
    EXPECT_TRUE(props.FileMask().isEmpty());
    EXPECT_FALSE(props.EditAfterIns());
    EXPECT_THROW(props.GetTable(QStringLiteral("t")), EAbstractError);
}

TEST(DBConnectProperties, Keywords)
{
    TSQLiteDBConnectProperties props;
    // Keywords returns one semicolon-separated string. The base list has 34 words from all to
    // view, and the SQLite list has 120 from alter to datetime with date twice, so duplicates are
    // kept.
    const QStringList generic = props.TDBConnectProperties::Keywords().split(QLatin1Char(';'));
    EXPECT_EQ(generic.size(), 34);
    EXPECT_EQ(generic.first(), QStringLiteral("all"));
    EXPECT_EQ(generic.last(), QStringLiteral("view"));
    const QStringList words = props.Keywords().split(QLatin1Char(';'));
    EXPECT_EQ(words.size(), 120);
    EXPECT_EQ(words.first(), QStringLiteral("alter"));
    EXPECT_EQ(words.last(), QStringLiteral("datetime"));
    EXPECT_EQ(words.count(QStringLiteral("date")), 2);
}

TEST(DBMetadataLists, IndexRecordsOwnTheirColumns)
{
    TDBIndexList list;
    // Add creates the record together with its own empty Columns list; the record starts with an
    // empty name and is not unique.
    PDBIndex index = list.Add();
    ASSERT_NE(index->Columns, nullptr);
    EXPECT_EQ(index->Columns->Count(), 0);
    EXPECT_TRUE(index->Name.isEmpty());
    EXPECT_FALSE(index->IsUnique);
    index->Columns->Add()->Field = QStringLiteral("a");
    list.Add()->Columns->Add();
    list.Delete(0); // frees the record with its column list (checked by the sanitizer build)
    EXPECT_EQ(list.Count(), 1);

    TDBTriggerList triggers;
    PDBTrigger trigger = triggers.Add();
    EXPECT_EQ(trigger->Event, teUnknown);
    EXPECT_EQ(trigger->TriggerType, ttUnknown);
    EXPECT_FALSE(trigger->EachRow);
}

TEST(DBMetadataLists, FindColumnRespectsLetterCase)
{
    TDBColumnList list;
    list.Add()->Field = QStringLiteral("ID");
    list.Add()->Field = QStringLiteral("name");
    list.Add()->Field = QStringLiteral("name");
    // Find compares names with letter case and, of two equal names, returns the first.
    EXPECT_EQ(list.Find(QStringLiteral("id")), nullptr);
    EXPECT_EQ(list.Find(QStringLiteral("ID")), list.GetItem(0));
    EXPECT_EQ(list.Find(QStringLiteral("name")), list.GetItem(1));
    EXPECT_EQ(list.Find(QStringLiteral("other")), nullptr);
}

TEST(DBConnectProperties, AssignCopiesTheSettingsOnly)
{
    TSQLiteDBConnectProperties source, copy;
    // The path has non-Latin letters and the password a control character, so the text must be
    // copied unchanged.
    source.SetServer(QStringLiteral("/data/Сирень/紫丁香.db"));
    source.SetLogin(QStringLiteral("ann"));
    source.SetPassword(QStringLiteral("pä ss\x01"));
    source.SetWinAuthentication(true);
    source.SetStorePassword(false);
    source.SetServerVersion(7);
    copy.BeginTableQuote = QStringLiteral("[");
    // Assign copies server, login, password and Windows authentication. StorePassword stays true
    // although the source has false, the server version stays 0, the copy keeps its own quote, and
    // it stays unconnected.
    copy.Assign(source);
    EXPECT_EQ(copy.Server(), source.Server());
    EXPECT_EQ(copy.Login(), QStringLiteral("ann"));
    EXPECT_EQ(copy.Password(), source.Password());
    EXPECT_TRUE(copy.WinAuthentication());
    EXPECT_TRUE(copy.StorePassword());
    EXPECT_EQ(copy.ServerVersion(), 0);
    EXPECT_EQ(copy.BeginTableQuote, QStringLiteral("["));
    EXPECT_FALSE(copy.Connected());
}
