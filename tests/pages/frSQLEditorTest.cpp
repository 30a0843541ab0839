/*
 * Checks the SQL tokenizer and the SQL editor frame built on it. The analyzer tests feed text
 * straight to TSQLAnalyzer and check its tokens and named ranges, including invariants over
 * thousands of random texts and a time bound on a long script. The frame tests share a fixture
 * that creates a SQLite database with the tables items and Orders, connects to it and sizes the
 * frame. Most of them call SetProperties first, so keywords, table lists and marks come from that
 * connection. Helpers force colouring, locate gutter buttons, grab pixel bands of the viewport and
 * type characters, so folding and the gutter are checked by the pixels drawn.
 */
#include "pages/frSQLEditor.h"
#include "AnswerInterval.h"
#include "Common/ui/BusyInput.h"
#include "Common/ui/SpTBXDialogs.h"
#include "SQLiteTestFiles.h"
#include "Waits.h"
#include "db/DBConnectProp.h"
#include "db/SQLiteConnectProp.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QWheelEvent>
#include <Qsci/qsciscintilla.h>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

class SQLEditorFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two tables give the table popup and the marks a known list, and the mixed-case
        // Orders lets matching be checked without regard to case.
        FProps.SetServer(FFolder.CreateDatabase(QStringLiteral("ed.db"), R"(
create table items(id integer primary key, name text);
create table Orders(id integer, item integer);
)"));
        FProps.Connect(QString());
        // A fatal failure here ends SetUp, and Google Test then skips the test body, so no test
        // runs against an unconnected database.
        ASSERT_TRUE(FProps.Connected());
        // A fixed size gives the pixel tests a known viewport before any of them shows the frame.
        FFrame.resize(500, 300);
    }
    int StyleAt(const QString& text, const QString& word)
    {
        FFrame.SetSQL(text);
        // SCI_COLOURISE from 0 to -1 styles the whole document now, so the frame need not be shown
        // or painted first.
        FFrame.Editor->SendScintilla(QsciScintilla::SCI_COLOURISE, 0UL, -1L);
        const int bytePos = int(text.left(text.indexOf(word)).toUtf8().size());
        return int(FFrame.Editor->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, ulong(bytePos)));
    }
    // The middle of a line's button in the gutter, for a line above any fold.
    QPoint FoldButton(int Line) const
    {
        QsciScintilla* ed = FFrame.Editor;
        const int height = int(ed->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0UL));
        const int x = ed->marginWidth(0) + ed->marginWidth(1) + ed->marginWidth(2) / 2;
        return QPoint(x, Line * height + height / 2);
    }
    // The pixels of a line's band in a picture of the editor's viewport.
    QImage LineBand(int Line) const
    {
        QsciScintilla* ed = FFrame.Editor;
        const int height = int(ed->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0UL));
        // The band is cut at Line times the text height from the viewport's top, so it holds only
        // while the document is not scrolled.
        return ed->viewport()->grab().toImage().copy(0, Line * height, ed->viewport()->width(), height);
    }
    // Where, left to right, a colour shows in a picture; {-1, -1} when nowhere.
    static std::pair<int, int> ColourExtent(const QImage& Image, QColor Colour, int FromX = 0)
    {
        // Colours must match exactly, so edge pixels of another shade are not counted. left is the
        // smallest and right the largest matching x over all rows, e.g. hits at x 30 and 70 give
        // {30, 70}, a width of 40.
        int left = -1, right = -1;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = FromX; x < Image.width(); ++x)
                if (Image.pixelColor(x, y) == Colour) {
                    left = left < 0 ? x : std::min(left, x);
                    right = std::max(right, x);
                }
        return { left, right };
    }
    void Type(const QString& chars)
    {
        // Each character goes as its own key press with key code 0 and the character as event
        // text, so the editor takes it as typed text and its popup logic runs after every
        // character. No release events are sent.
        for (QChar c : chars) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(FFrame.Editor, &press);
        }
    }

    // No test may block on a real message box.
    TPromptScope FPromptScope { std::make_shared<TScriptedPrompt>() };
    // Members are built in declaration order and destroyed in reverse, so the prompt scope above
    // is constructed before these and destroyed after them, and FFrame is destroyed before FProps
    // and the folder.
    TSQLiteTestFolder FFolder;
    TSQLiteDBConnectProperties FProps;
    TSQLEditorFrame FFrame;
};

TEST(SQLAnalyzerTest, TokenClasses)
{
    TSQLAnalyzer analyzer;
    const QString text = QStringLiteral(
        "Select \"a b\" x_1, 1.5e3 2.5 42 /* c\n d */ grant 'it''s from' -- note\n#;(@ \"open");
    // Every expected token is listed in order, so whitespace yields none. The quoted identifier
    // counts as a string, the doubled quote stays inside one string, the block comment runs across
    // its newline, adjacent symbols like ";(@" form one token, "#" is unknown, and the unclosed
    // quote runs to the end.
    const struct {
        const char* text;
        int type;
    } expected[] = {
        { "Select", sttSection },
        { "\"a b\"", sttString },
        { "x_1", sttIdentifier },
        { ",", sttSymbol },
        { "1.5e3", sttFloat },
        { "2.5", sttFloat },
        { "42", sttInteger },
        { "/* c\n d */", sttComment },
        { "grant", sttKeyword },
        { "'it''s from'", sttString },
        { "-- note", sttComment },
        { "#", sttUnknown },
        { ";(@", sttSymbol },
        { "\"open", sttString },
    };
    const TSQLAnalysis a = analyzer.Analyze(text);
    // Asserted first, so the loop below never indexes past the tokens.
    ASSERT_EQ(a.Tokens.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        // Puts the index into any failure message from the two checks below.
        SCOPED_TRACE(i);
        EXPECT_EQ(a.TokenText(int(i)), QString::fromUtf8(expected[i].text));
        EXPECT_EQ(a.Tokens[i].Type, expected[i].type);
    }
    // A literal's "from" opens no section.
    EXPECT_EQ(
        std::count_if(a.Ranges.begin(), a.Ranges.end(), [](const TSQLRange& r) { return r.Rule == "from"; }),
        0);
}

TEST(SQLAnalyzerTest, SectionTableAndAliasRanges)
{
    TSQLAnalyzer analyzer;
    const QString text = QStringLiteral("select a from main.items i, Orders /* x */ o where i.id = 1");
    const TSQLAnalysis a = analyzer.Analyze(text);
    QStringList rules;
    for (const TSQLRange& r : a.Ranges)
        rules << r.Rule + ":" + r.Name;
    // If this check fails, the message lists every range found.
    EXPECT_TRUE(rules.contains("Start section:select ...")) << rules.join(" | ").toStdString();
    EXPECT_TRUE(rules.contains("from:from ..."));
    EXPECT_TRUE(rules.contains("owner.table:main.items"));
    EXPECT_TRUE(rules.contains("alias:Alias = ( i )"));
    EXPECT_TRUE(rules.contains("alias:Alias = ( o )")); // the comment between is skipped
    EXPECT_TRUE(rules.contains("Comment start:/* ... */"));
    const auto from
        = std::find_if(a.Ranges.begin(), a.Ranges.end(), [](const TSQLRange& r) { return r.Rule == "from"; });
    // Start and End are character offsets into the text. The from range runs from "from" up to the
    // space before "where", keeping that space and the comment between a table and its alias.
    EXPECT_EQ(text.mid(from->Start, from->End - from->Start), "from main.items i, Orders /* x */ o ");
}

TEST(SQLAnalyzerTest, AnyTextGivesOrderedTokensAndRangesInsideThem)
{
    // Pieces that meet every rule, glued at random, including unfinished strings and comments.
    const QStringList pieces
        = { "select", "FROM", "where", "t", "a_1", ",", ".", "@", " ", "\n", "\"", "'", "/*", "*/", "--", "1",
              "2.5", "3e", "+", "é", QString::fromUtf8("\xF0\x9F\x98\x80"), "#", "\t", "order", "by" };
    TSQLAnalyzer analyzer;
    quint32 seed = 12345;
    // A linear congruential generator with a fixed seed makes every round repeatable. Shifting out
    // the low 8 bits drops the bits with the shortest periods.
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // Picks 0 to 23 pieces, so the empty text is among the inputs.
        const int count = int(next() % 24);
        for (int i = 0; i < count; ++i)
            text += pieces[int(next() % pieces.size())];
        SCOPED_TRACE(text.toStdString());
        const TSQLAnalysis a = analyzer.Analyze(text);
        int end = 0;
        for (const TSQLToken& t : a.Tokens) {
            // Tokens must come in order, without overlap, and be non-empty.
            ASSERT_GE(t.Start, end);
            ASSERT_GT(t.End, t.Start);
            ASSERT_LE(t.End, text.size());
            // Byte offsets must equal the UTF-8 length of the text before the token. The non-ASCII
            // pieces make these differ from character offsets.
            ASSERT_EQ(t.ByteStart, text.left(t.Start).toUtf8().size());
            ASSERT_EQ(t.ByteEnd, text.left(t.End).toUtf8().size());
            end = t.End;
        }
        // Only whitespace may follow the last token. Gaps between tokens are not checked here.
        for (int i = end; i < text.size(); ++i)
            ASSERT_TRUE(text[i].isSpace());
        for (const TSQLRange& r : a.Ranges) {
            // A range names tokens First to Last inclusive by valid indices and must not end
            // before it starts.
            ASSERT_LE(0, r.First);
            ASSERT_LE(r.First, r.Last);
            ASSERT_LT(r.Last, int(a.Tokens.size()));
            ASSERT_LE(r.Start, r.End);
        }
    }
}

TEST(SQLAnalyzerTest, LongScriptsTakeLinearTime)
{
    // A script that is opened or pasted is analysed whole: that must not take quadratic time.
    QString text;
    // Each copy of the line is 78 characters, so about 3,850 copies are analysed. A quadratic pass
    // over 300,000 characters would far exceed the 5-second bound.
    while (text.size() < 300000)
        text += "select a.id, 'text' from t a, u b where a.id = b.id and x > 1.5; /* c */ -- d\n";
    QElapsedTimer timer;
    timer.start();
    const TSQLAnalysis a = TSQLAnalyzer().Analyze(text);
    EXPECT_LT(timer.elapsed(), 5000);
    // The lower bound on tokens shows the whole script was tokenized, not cut short.
    EXPECT_GT(a.Tokens.size(), 60000u);
}

TEST_F(SQLEditorFrameTest, KeywordsFollowTheConnection)
{
    EXPECT_EQ(StyleAt("grant pragma", "grant"), ssReservedWord);
    EXPECT_EQ(StyleAt("grant pragma", "pragma"), ssIdentifier);
    FFrame.SetProperties(&FProps);
    for (const char* word : { "pragma", "vacuum" })
        EXPECT_EQ(StyleAt("grant pragma vacuum", word), ssReservedWord) << word;
    EXPECT_EQ(StyleAt("grant pragma vacuum", "grant"), ssIdentifier);
    // Section words match without regard to case.
    EXPECT_EQ(StyleAt("select x FROM t", "FROM"), ssSection);
    EXPECT_EQ(StyleAt("x /* c */", "/*"), ssComment);
    EXPECT_EQ(FFrame.SyntAnalyzer->description(ssReservedWord), "Reserved word");
    EXPECT_STREQ(FFrame.SyntAnalyzer->language(), "SQL");
}

TEST_F(SQLEditorFrameTest, TablePopupOnlyWhereATableCanStand)
{
    FFrame.SetProperties(&FProps);
    QStringList tables;
    FProps.GetTableNames(tables);
    // The popup must offer exactly this list, in this order.
    ASSERT_EQ(tables.size(), 2);
    const struct {
        const char* text;
        int pos; // -1: the end of the text
        bool tables;
    } cases[] = {
        { "i", 0, false }, // the first token of the text
        { "select * from i", -2, true },
        { "select * from items i", -2, false }, // an alias after a table
        { "select * from items, o", -2, true },
        { "select * from ", -1, true },
        { "select * from items where i", -2, false }, // outside the FROM clause
        { "select i", -2, false },
        { "select * from /* c */ i", -2, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        FFrame.SetSQL(text);
        // The list is prefilled, so an empty result proves the call cleared it.
        QStringList list { "stale" };
        // A negative pos counts back from the end: -1 is just past the last character and -2 is on
        // it. For example, "select * from i" has 15 characters, so -2 gives 14, the position of
        // "i".
        FFrame.acpTablesGetAutoCompleteList(c.pos < 0 ? int(text.size()) + c.pos + 1 : c.pos, list);
        if (c.tables)
            EXPECT_EQ(list, tables);
        else
            EXPECT_TRUE(list.isEmpty());
    }
}

TEST_F(SQLEditorFrameTest, TypingAWordStartOpensThePopup)
{
    FFrame.SetProperties(&FProps);
    FFrame.show();
    // On an empty text, the typed letter is the first token, where no table can stand, so no list
    // opens.
    Type("o");
    EXPECT_FALSE(FFrame.Editor->isListActive());
    FFrame.SetSQL("select * from ");
    // Moves the caret to the end, so the typed character follows "from ".
    FFrame.Editor->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    Type("O");
    EXPECT_TRUE(FFrame.Editor->isListActive());
    // Closes the list, so the next check starts with none open.
    FFrame.Editor->cancelList();
    FFrame.SetSQL("select * from items ");
    FFrame.Editor->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    Type("i");
    EXPECT_FALSE(FFrame.Editor->isListActive());
    // An embedding page may unbind the popup.
    FFrame.OnTablesList = nullptr;
    FFrame.SetSQL("select * from ");
    FFrame.Editor->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    Type("O");
    EXPECT_FALSE(FFrame.Editor->isListActive());
}

TEST_F(SQLEditorFrameTest, TablesAndAliasesAreMarked)
{
    FFrame.SetProperties(&FProps);
    const QString text = QStringLiteral("select x from ITEMS i where i.name = 'items'");
    FFrame.SetSQL(text);
    // The marks are made on a later turn of the event loop, so it must run before they are
    // checked.
    QApplication::processEvents();
    // As used here, the second argument is false for a table mark and true for an alias mark.
    // ITEMS is marked though the table is items, while the same word inside a string literal is
    // not.
    EXPECT_TRUE(FFrame.HasMark(text.indexOf("ITEMS"), false));
    EXPECT_FALSE(FFrame.HasMark(text.indexOf("'items'") + 1, false));
    EXPECT_TRUE(FFrame.HasMark(text.indexOf(" i ") + 1, true));
    EXPECT_FALSE(FFrame.HasMark(text.indexOf("x"), true));
    FFrame.OnTableCheckWord = nullptr;
    FFrame.OnAliasCheckWord = nullptr;
    // With both check callbacks unbound, recomputing the marks clears the old ones.
    FFrame.UpdateMarks();
    EXPECT_FALSE(FFrame.HasMark(text.indexOf("ITEMS"), false));
    EXPECT_FALSE(FFrame.HasMark(text.indexOf(" i ") + 1, true));
}

TEST_F(SQLEditorFrameTest, TableListFailureLeavesTheCacheEmpty)
{
    TSQLiteDBConnectProperties locked;
    // The database is encrypted, so listing its tables fails on this connection.
    locked.SetServer(FFolder.CreateEncryptedDatabase("locked.db", "secret", "create table hidden(x);"));
    {
        TSQLEditorFrame direct;
        direct.SetProperties(&locked);
        direct.SetSQL("select * from hidden");
        // Without a guard, the first check throws. A second check of the same word returns true
        // without throwing. Position 14 is where "hidden" starts in "select * from hidden".
        EXPECT_THROW(direct.TableHighlighterCheckWord("hidden", 14), Exception);
        EXPECT_TRUE(direct.TableHighlighterCheckWord("hidden", 14));
    }
    // Marking runs behind the guard: the error shows once, later marks find no tables.
    auto prompt = std::make_shared<TScriptedPrompt>();
    TPromptScope scope(prompt);
    EXPECT_NO_THROW(FFrame.SetProperties(&locked));
    FFrame.SetSQL("select * from hidden");
    QApplication::processEvents();
    FFrame.SetSQL("select * from hidden h");
    QApplication::processEvents();
    // Two rounds of marking raise exactly one error prompt, and no table mark appears afterwards.
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].DlgType, mtError);
    EXPECT_FALSE(FFrame.HasMark(14, false));
}

// The marks wait for a statement of their connection that runs when they are due (the window answers
// from inside it), and are made once it is done, without an error: the connection's table list cannot be
// read meanwhile.
TEST_F(SQLEditorFrameTest, TableMarksWaitForARunningStatementOfTheirConnection)
{
    auto prompt = std::make_shared<TScriptedPrompt>();
    const TPromptScope scope(prompt);
    FFrame.SetProperties(&FProps);
    const QString text = QStringLiteral("select x from items");
    FFrame.SetSQL(text); // the marks are due on the next turn of the event loop
    const TAnswerInterval answering(std::chrono::milliseconds(0));
    bool answered = false;
    // The queued call records whether the event loop runs it while the statement below is still
    // executing, which shows the window answered during it.
    QMetaObject::invokeMethod(
        &FFrame, [&answered] { answered = TBusyInput::InStatement(); }, Qt::QueuedConnection);
    qint64 count = 0;
    {
        const TBusyInput busy;
        // The recursive query counts to 200000, so the statement lasts long enough for queued
        // events and the due marks to come round while it runs.
        const auto query = FProps.OpenSQL(
            QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 200000) "
                           "select count(*) from c"));
        count = query->AsInteger(0);
        // Checked while the statement still runs: no mark has been made yet.
        EXPECT_FALSE(FFrame.HasMark(text.indexOf("items"), false));
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(count, 200000);
    // After the statement ends, the marks appear within the wait, and no prompt was raised.
    EXPECT_TRUE(WaitFor([&] { return FFrame.HasMark(text.indexOf("items"), false); }));
    EXPECT_TRUE(prompt->Calls().isEmpty());
}

TEST_F(SQLEditorFrameTest, ZoomWithCtrlAndTheWheel)
{
    const struct {
        int size;
        int delta;
        Qt::KeyboardModifiers mods;
        int expected;
        bool consumed;
    } cases[] = {
        { 12, 120, Qt::ControlModifier, 13, true },
        { 12, -120, Qt::ControlModifier, 11, true },
        { 72, 120, Qt::ControlModifier, 72, true },
        { 6, -120, Qt::ControlModifier, 6, true },
        { 12, 120, Qt::ControlModifier | Qt::ShiftModifier, 12, false },
        { 12, 120, Qt::NoModifier, 12, false },
    };
    // One notch of 120 changes the size by one point. At the bounds 72 and 6, the notch is still
    // consumed but the size stays. Shift with Ctrl, or no modifier, leaves the event unconsumed.
    for (const auto& c : cases) {
        FFrame.SetFontSize(c.size);
        EXPECT_EQ(FFrame.Zoom(c.delta, c.mods), c.consumed);
        EXPECT_EQ(FFrame.FontSize(), c.expected);
    }
    FFrame.SetFontSize(10);
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
        Qt::ControlModifier, Qt::NoScrollPhase, false);
    // A real Ctrl+wheel event on the viewport has the same effect: 10 becomes 11.
    QApplication::sendEvent(FFrame.Editor->viewport(), &wheel);
    EXPECT_EQ(FFrame.FontSize(), 11);
    // The initial size steps from 12 to 14 between the arguments 1200 and 1201.
    EXPECT_EQ(TSQLEditorFrame::InitialFontSize(1200), 12);
    EXPECT_EQ(TSQLEditorFrame::InitialFontSize(1201), 14);
    // Consolas is chosen when the given list holds it; otherwise a non-empty family is still
    // returned.
    EXPECT_EQ(TSQLEditorFrame::PreferredFontFamily({ "Arial", "Consolas" }), "Consolas");
    EXPECT_FALSE(TSQLEditorFrame::PreferredFontFamily({ "Arial" }).isEmpty());
}

TEST_F(SQLEditorFrameTest, StatusBarShowsCaretAndMode)
{
    // The position reads column, then line.
    EXPECT_EQ(FFrame.liPos->text(), "  1: 1");
    EXPECT_EQ(FFrame.liMode->text(), "Insert");
    FFrame.show();
    FFrame.SetSQL(QStringLiteral("select\n  é1"));
    FFrame.Editor->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    QApplication::processEvents();
    EXPECT_EQ(FFrame.liPos->text(), "  5: 2");
    QKeyEvent insert(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
    QApplication::sendEvent(FFrame.Editor, &insert);
    QApplication::processEvents();
    // Insert toggles overwrite mode without changing the text.
    EXPECT_EQ(FFrame.liMode->text(), "Overwrite");
    EXPECT_EQ(FFrame.SQL(), QStringLiteral("select\n  é1"));
}

TEST_F(SQLEditorFrameTest, Screenshot)
{
    FFrame.SetProperties(&FProps);
    FFrame.SetSQL("/* items with their orders */\nselect i.name, count(*) as n\n  from items i, Orders o\n"
                  " where o.item = i.id and i.name <> 'pen'\n group by i.name");
    FFrame.show();
    QApplication::processEvents();
    QDir().mkpath(QS_SCREENSHOT_DIR);
    // Saves the drawn frame as a PNG under the screenshot directory, which mkpath creates if
    // absent.
    EXPECT_TRUE(FFrame.grab().save(QString(QS_SCREENSHOT_DIR) + "/SQLEditorFrame.png"));
}

TEST_F(SQLEditorFrameTest, FoldedRangesShowTheirText)
{
    const struct {
        const char* text;
        int line;
        const char* shown;
        const char* screenshot;
    } cases[] = {
        { "select i.name, o.id\n  from items i,\n       Orders o\n where o.item = i.id\n", 1, "from ...",
            "SQLEditorFoldedSection" },
        { "/* items with\n   their orders */\n-- newest first\nselect 1", 0, "/* ... */",
            "SQLEditorFoldedComment" },
        { "SELECT a,\n  b\n  FROM t", 0, "SELECT ...", nullptr },
    };
    FFrame.resize(520, 260);
    FFrame.show();
    QsciScintilla* ed = FFrame.Editor;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FFrame.SetSQL(QString::fromUtf8(c.text));
        QApplication::processEvents();
        // textEnd is the x pixel where the header line's text ends. The box colour is searched
        // only to its right, so the text's own pixels are ignored.
        const int textEnd = int(ed->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL,
            ed->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, ulong(c.line))));
        const QColor box(96, 96, 96);
        // Before folding, no box is drawn.
        EXPECT_EQ(ColourExtent(LineBand(c.line), box, textEnd).first, -1);

        // Clicking the header's gutter button folds it: the header is no longer expanded and the
        // line below is hidden.
        QTest::mouseClick(ed->viewport(), Qt::LeftButton, Qt::NoModifier, FoldButton(c.line));
        QApplication::processEvents();
        EXPECT_FALSE(ed->SendScintilla(QsciScintilla::SCI_GETFOLDEXPANDED, ulong(c.line)));
        EXPECT_FALSE(ed->SendScintilla(QsciScintilla::SCI_GETLINEVISIBLE, ulong(c.line) + 1));
        // The folded line ends in a box as wide as its text.
        const auto [left, right] = ColourExtent(LineBand(c.line), box, textEnd);
        ASSERT_GT(left, textEnd);
        QFont font(ed->font());
        const int wanted = QFontMetrics(FFrame.SyntAnalyzer->font(ssDefault))
                               .horizontalAdvance(QString::fromUtf8(c.shown));
        // The box width must match the advance of the shown label, in the default style's font,
        // within 4 pixels. For example, the third case keeps the upper case of its text in "SELECT
        // ...".
        EXPECT_NEAR(right - left, wanted, 4) << c.shown;
        if (c.screenshot) {
            QDir().mkpath(QS_SCREENSHOT_DIR);
            EXPECT_TRUE(FFrame.grab().save(QStringLiteral(QS_SCREENSHOT_DIR "/%1.png").arg(c.screenshot)));
        }

        // A second click unfolds: the hidden line returns and the box is gone.
        QTest::mouseClick(ed->viewport(), Qt::LeftButton, Qt::NoModifier, FoldButton(c.line));
        QApplication::processEvents();
        EXPECT_TRUE(ed->SendScintilla(QsciScintilla::SCI_GETLINEVISIBLE, ulong(c.line) + 1));
        EXPECT_EQ(ColourExtent(LineBand(c.line), box, textEnd).first, -1);
    }
}

TEST_F(SQLEditorFrameTest, FoldedLineShowsTheTextItHasNow)
{
    FFrame.resize(520, 200);
    FFrame.show();
    QsciScintilla* ed = FFrame.Editor;
    FFrame.SetSQL("select a from\n  items\n where x");
    QApplication::processEvents();
    QTest::mouseClick(ed->viewport(), Qt::LeftButton, Qt::NoModifier, FoldButton(0));
    QApplication::processEvents();
    auto boxWidth = [&] {
        const auto [left, right] = ColourExtent(LineBand(0), QColor(96, 96, 96));
        return right - left;
    };
    const QFontMetrics metrics(FFrame.SyntAnalyzer->font(ssDefault));
    EXPECT_NEAR(boxWidth(), metrics.horizontalAdvance("from ..."), 4);
    // With "from" gone the select section runs on below the line: the folded line is now that section.
    ed->SendScintilla(QsciScintilla::SCI_GOTOPOS, 13UL);
    QTest::keyClick(ed, Qt::Key_Backspace);
    QApplication::processEvents();
    EXPECT_FALSE(ed->SendScintilla(QsciScintilla::SCI_GETFOLDEXPANDED, 0UL));
    EXPECT_FALSE(ed->SendScintilla(QsciScintilla::SCI_GETLINEVISIBLE, 1UL));
    EXPECT_NEAR(boxWidth(), metrics.horizontalAdvance("select ..."), 4);
}

TEST_F(SQLEditorFrameTest, GutterButtonsAndColour)
{
    FFrame.resize(400, 200);
    FFrame.show();
    FFrame.SetSQL("select a,\n  b\n  from t");
    QApplication::processEvents();
    QsciScintilla* ed = FFrame.Editor;
    // left is where margin 2, which holds the fold buttons, begins.
    const int left = ed->marginWidth(0) + ed->marginWidth(1), width = ed->marginWidth(2);
    // The black strokes on the header line's button: a minus, five pixels wide, or a plus of the same
    // size centred on it.
    auto strokes = [&] {
        const QImage line = LineBand(0);
        const QImage band = line.copy(left, 0, width, line.height());
        QList<QPoint> black;
        for (int y = 0; y < band.height(); ++y)
            for (int x = 0; x < band.width(); ++x)
                if (band.pixelColor(x, y) == QColor(Qt::black))
                    black << QPoint(x, y);
        // Pixels are collected row by row, left to right, so the five minus pixels come out as one
        // run on a single row.
        return black;
    };
    const QList<QPoint> minus = strokes();
    ASSERT_EQ(minus.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(minus[i], minus[0] + QPoint(i, 0));
    QTest::mouseClick(ed->viewport(), Qt::LeftButton, Qt::NoModifier, FoldButton(0));
    QApplication::processEvents();
    const QList<QPoint> plus = strokes();
    // The plus adds four vertical pixels through the minus's middle pixel, two above and two
    // below: 5 + 4 = 9.
    ASSERT_EQ(plus.size(), 9);
    for (const QPoint& p : minus)
        EXPECT_TRUE(plus.contains(p));
    for (int dy : { -2, -1, 1, 2 })
        EXPECT_TRUE(plus.contains(minus[2] + QPoint(0, dy)));
    // The button sits in the skin's button face, not on the gutter.
    const QImage band = LineBand(0);
    // Two pixels left of the minus lies the button face, which must differ from the gutter colour
    // at the margin's top-left corner.
    EXPECT_NE(band.pixelColor(left + minus[0].x() - 2, minus[0].y()), band.pixelColor(left, 0));

    // The gutter: the button face mixed with white, 40 parts to 60, down to the bottom.
    const QColor face = FFrame.palette().color(QPalette::Button);
    // Integer mixing, e.g. a face channel of 240 gives (240*40 + 255*60)/100 = 249.
    const QColor gutter((face.red() * 40 + 255 * 60) / 100, (face.green() * 40 + 255 * 60) / 100,
        (face.blue() * 40 + 255 * 60) / 100);
    const QImage view = ed->viewport()->grab().toImage();
    // Sampled three pixels above the bottom, at the gutter's left and in the middle of the fold
    // margin, so the colour must reach past the last line.
    EXPECT_EQ(view.pixelColor(2, view.height() - 3), gutter);
    EXPECT_EQ(view.pixelColor(left + width / 2, view.height() - 3), gutter);
}

TEST_F(SQLEditorFrameTest, SectionsAndCommentsFold)
{
    FFrame.SetSQL("select a\n  from t\n where x = 1\n/* a\n b */\n   and y = 2");
    FFrame.Editor->SendScintilla(QsciScintilla::SCI_COLOURISE, 0UL, -1L);
    const long base = QsciScintilla::SC_FOLDLEVELBASE, head = QsciScintilla::SC_FOLDLEVELHEADERFLAG;
    const long expected[] = { base, base, base | head, (base + 1) | head, base + 2, base + 1 };
    for (int line = 0; line < 6; ++line)
        EXPECT_EQ(FFrame.Editor->SendScintilla(QsciScintilla::SCI_GETFOLDLEVEL, ulong(line)), expected[line])
            << line;
}

} // namespace
