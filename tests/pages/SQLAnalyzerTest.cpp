// The analysis that follows an editor's text edit by edit: after any edits it must equal a full analysis
// of the resulting text (tokens, ranges, aliases), and so must the editor's styles, fold levels and marks.
#include "Common/ui/SpTBXDialogs.h"
#include "SQLiteTestFiles.h"
#include "db/SQLiteConnectProp.h"
#include "pages/frSQLEditor.h"
#include <QApplication>
#include <Qsci/qsciscintilla.h>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Pieces that meet every token and block rule, including strings and comments that open and close,
// characters of one, two, three and four UTF-8 bytes, and long gaps (an edit reaches back past them).
const QStringList kPieces = { "select", "FROM", "from", "where", "order", "by", "group", "having", "t", "a_1",
    "items", "Orders", "x", ",", ".", "@", " ", " ", "\n", "\n", "\"", "'", "/*", "*/", "--", "1", "2.5",
    "3e", "e+", "+", "é", "€", QString::fromUtf8("\xF0\x9F\x98\x80"), "#", "\t", "grant", "as", ";", "(", ")",
    "*", "customers", "          ", "\n\n\n" };

class TRandom {
public:
    explicit TRandom(quint32 Seed)
        : FSeed(Seed)
    {
    }
    int Next(int Bound) { return int(((FSeed = FSeed * 1664525u + 1013904223u) >> 8) % quint32(Bound)); }
    QString Pieces(int MaxCount)
    {
        QString text;
        for (int i = Next(MaxCount + 1); i > 0; --i)
            text += kPieces[Next(int(kPieces.size()))];
        return text;
    }

private:
    quint32 FSeed;
};

// Positions never split a character outside the basic plane.
int CharBoundary(const QString& Text, int Pos)
{
    return Pos > 0 && Pos < Text.size() && Text[Pos].isLowSurrogate() ? Pos - 1 : Pos;
}

QSet<QString> AliasWords(const TSQLAnalysis& A)
{
    QSet<QString> words;
    for (const TSQLRange& r : A.Ranges)
        if (r.Rule == QLatin1String("alias"))
            words.insert(A.TokenText(r.Last).toLower());
    return words;
}

std::string Describe(const TSQLAnalysis& A)
{
    std::string s;
    for (const TSQLToken& t : A.Tokens)
        s += QStringLiteral("[%1 %2-%3 b%4-%5] ")
                 .arg(A.Text.mid(t.Start, t.End - t.Start))
                 .arg(t.Start)
                 .arg(t.End)
                 .arg(t.ByteStart)
                 .arg(t.ByteEnd)
                 .toStdString();
    return s;
}

TEST(SQLDocumentAnalysisTest, EditsGiveWhatAFullAnalysisGives)
{
    TSQLAnalyzer analyzer;
    TRandom random(20240611);
    for (int round = 0; round < 300; ++round) {
        QString text = random.Pieces(40);
        TSQLDocumentAnalysis doc(analyzer);
        doc.Reset(text);
        for (int step = 0; step < 30; ++step) {
            const int pos = CharBoundary(text, random.Next(int(text.size()) + 1));
            int removed = random.Next(4) == 0 ? random.Next(int(text.size()) - pos + 1) : random.Next(3);
            removed = std::min(removed, int(text.size()) - pos);
            removed = CharBoundary(text, pos + removed) - pos;
            const QString inserted = random.Pieces(random.Next(3) == 0 ? 6 : 2);
            const QString before = text;
            const QSet<QString> aliasesBefore = doc.Aliases();
            const TSQLEdit edit = doc.Replace(pos, removed, inserted);
            text.replace(pos, removed, inserted);
            SCOPED_TRACE(QStringLiteral("round %1 step %2: '%3' -> '%4'")
                             .arg(round)
                             .arg(step)
                             .arg(before, text)
                             .toStdString());
            const TSQLAnalysis full = analyzer.Analyze(text);
            const TSQLAnalysis kept = doc.Snapshot();
            ASSERT_EQ(kept.Text, text);
            ASSERT_EQ(kept.Tokens, full.Tokens) << Describe(kept) << "\n" << Describe(full);
            ASSERT_EQ(kept.Ranges, full.Ranges);
            ASSERT_EQ(doc.Bytes(), text.toUtf8().size());
            const QSet<QString> aliases = AliasWords(full);
            ASSERT_EQ(doc.Aliases(), aliases);
            // Every alias that came or went is reported, so marks of that word elsewhere follow.
            for (const QString& w : (aliases - aliasesBefore) + (aliasesBefore - aliases))
                ASSERT_TRUE(edit.AliasWords.contains(w)) << w.toStdString();
            ASSERT_LE(edit.LexFrom, edit.LexTo);
        }
    }
}

TEST(SQLDocumentAnalysisTest, PositionsInCharactersAndBytes)
{
    TSQLAnalyzer analyzer;
    TSQLDocumentAnalysis doc(analyzer);
    const QString text = QStringLiteral("select 'é€' ") + QString::fromUtf8("\xF0\x9F\x98\x80") + " from t";
    doc.Reset(text);
    for (int pos = 0; pos <= text.size(); ++pos) {
        if (pos < text.size() && text[pos].isLowSurrogate())
            continue;
        const int bytes = int(text.left(pos).toUtf8().size());
        EXPECT_EQ(doc.ByteOfChar(pos), bytes) << pos;
        EXPECT_EQ(doc.CharOfByte(bytes), pos) << pos;
    }
    EXPECT_EQ(doc.CharsInBytes(8, 5), 2); // é and €
    EXPECT_EQ(doc.CharsInBytes(12, 4), 2); // one character outside the basic plane
}

// The trigger page's editor: keywords and tables of a real connection, table and alias marks on.
class SQLEditorEditsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FProps.SetServer(FFolder.CreateDatabase(QStringLiteral("edits.db"),
            "create table items(id integer primary key, name text);"
            "create table Orders(id integer, item integer); create table t(x);"));
        FProps.Connect(QString());
        ASSERT_TRUE(FProps.Connected());
        FFrame.resize(600, 400);
        FFrame.SetProperties(&FProps);
        FFrame.show();
        QApplication::processEvents();
    }

    // What the user sees of an editor: the style and the marks of every byte, the fold level of every line.
    struct TLook {
        std::vector<long> Styles, Tables, Aliases, Folds;
        bool operator==(const TLook&) const = default;
    };
    static TLook Look(TSQLEditorFrame& Frame)
    {
        QApplication::processEvents();
        QsciScintilla* ed = Frame.Editor;
        ed->SendScintilla(QsciScintilla::SCI_COLOURISE, 0UL, -1L);
        TLook look;
        const long length = ed->SendScintilla(QsciScintilla::SCI_GETLENGTH);
        for (long pos = 0; pos < length; ++pos) {
            look.Styles.push_back(ed->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, ulong(pos)));
            look.Tables.push_back(ed->SendScintilla(QsciScintilla::SCI_INDICATORVALUEAT, 8UL, pos));
            look.Aliases.push_back(ed->SendScintilla(QsciScintilla::SCI_INDICATORVALUEAT, 9UL, pos));
        }
        for (int line = 0; line < ed->lines(); ++line)
            look.Folds.push_back(ed->SendScintilla(QsciScintilla::SCI_GETFOLDLEVEL, ulong(line)));
        return look;
    }
    // The edited editor against a new one that is given the same text at once.
    void ExpectSameAsFresh()
    {
        TSQLEditorFrame fresh;
        fresh.SetProperties(&FProps);
        fresh.SetSQL(FFrame.SQL());
        const TLook edited = Look(FFrame), expected = Look(fresh);
        ASSERT_EQ(FFrame.Analysis().Tokens, fresh.Analysis().Tokens);
        ASSERT_EQ(FFrame.Analysis().Ranges, fresh.Analysis().Ranges);
        ASSERT_EQ(edited.Styles, expected.Styles);
        ASSERT_EQ(edited.Folds, expected.Folds);
        ASSERT_EQ(edited.Folds, FoldsOfTheRanges());
        ASSERT_EQ(edited.Tables, expected.Tables);
        ASSERT_EQ(edited.Aliases, expected.Aliases);
    }
    // The fold levels that the sections and runs of comments of a full analysis give: a line lies one level
    // deeper for each range that began on a line above and goes on into it; a range heads its first line.
    std::vector<long> FoldsOfTheRanges()
    {
        QsciScintilla* ed = FFrame.Editor;
        const TSQLAnalysis& a = FFrame.Analysis();
        const QByteArray bytes = a.Text.toUtf8();
        auto lineOf = [&](int Char) {
            return int(ed->SendScintilla(
                QsciScintilla::SCI_LINEFROMPOSITION, ulong(a.Text.left(Char).toUtf8().size())));
        };
        std::vector<long> folds(std::size_t(ed->lines()), QsciScintilla::SC_FOLDLEVELBASE);
        for (const TSQLRange& r : a.Ranges) {
            if (r.Rule != QLatin1String("from") && r.Rule != QLatin1String("Start section")
                && r.Rule != QLatin1String("Comment start"))
                continue;
            const int top = lineOf(r.Start),
                      bottom = lineOf(std::max(a.Tokens[std::size_t(r.Last)].End - 1, 0));
            if (bottom <= top)
                continue;
            folds[std::size_t(top)] |= QsciScintilla::SC_FOLDLEVELHEADERFLAG;
            for (int line = top + 1; line <= bottom; ++line)
                ++folds[std::size_t(line)];
        }
        return folds;
    }
    long ByteOf(int Char) const { return long(FFrame.SQL().left(Char).toUtf8().size()); }

    TPromptScope FPromptScope { std::make_shared<TScriptedPrompt>() };
    TSQLiteTestFolder FFolder;
    TSQLiteDBConnectProperties FProps;
    TSQLEditorFrame FFrame;
};

TEST_F(SQLEditorEditsTest, RandomEditsLookLikeAFreshEditor)
{
    TRandom random(77);
    QsciScintilla* ed = FFrame.Editor;
    FFrame.SetSQL(random.Pieces(60));
    for (int step = 0; step < 160; ++step) {
        const QString text = FFrame.SQL();
        const int pos = CharBoundary(text, random.Next(int(text.size()) + 1));
        const int end = CharBoundary(text, std::min(int(text.size()), pos + random.Next(8)));
        SCOPED_TRACE(QStringLiteral("step %1 on '%2'").arg(step).arg(text).toStdString());
        switch (random.Next(5)) {
        case 0: {
            const QByteArray inserted = random.Pieces(4).toUtf8();
            ed->SendScintilla(QsciScintilla::SCI_INSERTTEXT, ulong(ByteOf(pos)), inserted.constData());
            break;
        }
        case 1:
            ed->SendScintilla(QsciScintilla::SCI_DELETERANGE, ulong(ByteOf(pos)), ByteOf(end) - ByteOf(pos));
            break;
        case 2:
            // The user selects and types over the selection, or types at the caret.
            ed->SendScintilla(QsciScintilla::SCI_SETSEL, ulong(ByteOf(pos)), ByteOf(end));
            ed->SendScintilla(QsciScintilla::SCI_AUTOCCANCEL);
            QTest::keyClicks(ed, random.Next(2) ? QStringLiteral("from x, ") : QStringLiteral("o i"));
            break;
        case 3:
            ed->SendScintilla(QsciScintilla::SCI_SETSEL, ulong(ByteOf(pos)), ByteOf(pos));
            ed->SendScintilla(QsciScintilla::SCI_AUTOCCANCEL);
            QTest::keyClick(ed, random.Next(2) ? Qt::Key_Backspace : Qt::Key_Return);
            break;
        default:
            ed->SendScintilla(QsciScintilla::SCI_UNDO);
            break;
        }
        ed->SendScintilla(QsciScintilla::SCI_AUTOCCANCEL);
        ExpectSameAsFresh();
    }
}

TEST_F(SQLEditorEditsTest, TypingInABigScriptLooksLikeAFreshEditor)
{
    QString script;
    for (int i = 0; i < 60; ++i)
        script += QStringLiteral(
            "/* query %1 */\nselect i.id, o.item\n  from items i, Orders o\n where o.item = i.id\n"
            " order by i.name;\n\n")
                      .arg(i);
    // What is typed where: a comment that swallows the rest and is closed again, a section keyword that
    // splits a section, a new alias whose word is a column name all over the script, a quote that pairs with
    // the next one.
    const struct {
        const char* after;
        const char* typed;
    } cases[] = {
        { "query 30 */\n", "/* open " },
        { "open ", "*/" },
        { "query 20 */\nselect i.id", " from t where" },
        { "query 40 */\n", "select * from t name," },
        { "query 10 */\n", "'" },
    };
    FFrame.SetSQL(script);
    ExpectSameAsFresh();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString text = FFrame.SQL();
        const int at = int(text.indexOf(QString::fromUtf8(c.after))) + int(strlen(c.after));
        ASSERT_GE(at, int(strlen(c.after)));
        FFrame.Editor->SendScintilla(QsciScintilla::SCI_GOTOPOS, ulong(ByteOf(at)));
        QTest::keyClicks(FFrame.Editor, QString::fromUtf8(c.typed));
        FFrame.Editor->SendScintilla(QsciScintilla::SCI_AUTOCCANCEL);
        ExpectSameAsFresh();
    }
}

// Runs of one style longer than a piece (strings, comments, blanks, also with characters of several bytes)
// are painted in pieces; edits inside and around them, typed or pasted, style only what they changed, and
// the editor shows what a new one given the same text shows.
TEST_F(SQLEditorEditsTest, EditsInLongRunsLookLikeAFreshEditor)
{
    QString blob;
    for (int i = 0; i < 300; ++i)
        blob += QString::number(i * 7919 % 256, 16);
    const QString text = QStringLiteral("insert into t values (X'") + blob + QStringLiteral("', '")
        + QString(120, QChar(u'ж')) + QStringLiteral("é€")
        + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(40) + QStringLiteral("'")
        + QString(90, QLatin1Char(' ')) + QStringLiteral("/* ") + QString(200, QLatin1Char('Z'))
        + QStringLiteral(" */ -- ") + QString(100, QLatin1Char('-')) + QStringLiteral("\nselect 1");
    FFrame.SetSQL(text);
    ExpectSameAsFresh();
    TRandom random(29);
    QsciScintilla* ed = FFrame.Editor;
    for (int step = 0; step < 60; ++step) {
        const QString now = FFrame.SQL();
        const int pos = CharBoundary(now, random.Next(int(now.size()) + 1));
        const int end = CharBoundary(now, std::min(int(now.size()), pos + random.Next(40)));
        SCOPED_TRACE(QStringLiteral("step %1 at %2").arg(step).arg(pos).toStdString());
        ed->SendScintilla(QsciScintilla::SCI_SETSEL, ulong(ByteOf(pos)), ByteOf(end));
        switch (random.Next(4)) {
        case 0:
            for (const QChar c : random.Next(2) ? QStringLiteral("a'") : QStringLiteral("ж*/ "))
                QTest::sendKeyEvent(QTest::Click, ed, Qt::Key_unknown, QString(c), Qt::NoModifier);
            break;
        case 1:
            QTest::keyClick(ed, random.Next(2) ? Qt::Key_Backspace : Qt::Key_Delete);
            break;
        case 2: {
            const QByteArray pasted = (random.Pieces(3) + QString(40, QLatin1Char('q'))).toUtf8();
            ed->SendScintilla(QsciScintilla::SCI_REPLACESEL, 0UL, pasted.constData());
            break;
        }
        default:
            ed->SendScintilla(QsciScintilla::SCI_UNDO);
            break;
        }
        ed->SendScintilla(QsciScintilla::SCI_AUTOCCANCEL);
        ExpectSameAsFresh();
    }
}

TEST_F(SQLEditorEditsTest, EditsThatFoldOrUnfoldFarAway)
{
    // Edits whose effect on fold levels reaches lines away from the edit.
    const struct {
        const char* text;
        const char* at; // the edit goes after this text
        int removed;
        const char* inserted;
    } cases[] = {
        { "select a\n\n\nb", "\n\n\n", 1,
            "" }, // the section's last line goes: its first line no longer folds
        { "select a\n\n\n", "\n\n\n", 0, "b" },
        { "select\n\n\n\n\n\n\n\n\nb", "\n\n\n\n\n\n\n\n\n", 1, "" }, // the keyword ends its line
        { "a\nb\nc\nd", "", 0, "select " }, // the first section keyword of the text folds all that follows
        { "select a\nb\nc\nd", "", 7, "" },
        { "x\ny\nselect\nz", "x", 0, "\nfrom" },
        { "/* a */\nx\n/* b */\n/* c */", "*/\n", 1, "" }, // two runs of comments become one
        { "/* a */\n/* b */\n/* c */", "/* a */\n", 0, "x " },
        { "select 1\n  from t\n where x", "from t", 0, " order" },
        { "-- a\n-- b\nselect 1", "-- a", 0, "\n" },
        // A run that ends on the line where the next begins; several comments of a run on one line; a run
        // of many lines cut and joined in its middle.
        { "/* a\n */ x /* b\n c */", "*/ ", 1, "" },
        { "-- a\n/* b */ /* c */ /* d\n */\n-- e\n-- f", "/* c */", 0, " x" },
        { "x -- a\n-- b\n-- c\n-- d\n-- e\n-- f", "-- c\n", 0, "y " },
        { "x -- a\n-- b\n-- c\ny -- d\n-- e\n-- f", "-- c\n", 2, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " | " + c.inserted);
        FFrame.SetSQL(QString::fromUtf8(c.text));
        ExpectSameAsFresh();
        const long at = ByteOf(int(FFrame.SQL().indexOf(QString::fromUtf8(c.at))) + int(strlen(c.at)));
        FFrame.Editor->SendScintilla(QsciScintilla::SCI_DELETERANGE, ulong(at), long(c.removed));
        FFrame.Editor->SendScintilla(QsciScintilla::SCI_INSERTTEXT, ulong(at), c.inserted);
        ExpectSameAsFresh();
    }
}

} // namespace
