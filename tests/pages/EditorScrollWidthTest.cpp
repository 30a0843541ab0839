// The SQL editor's sideways scrolling: text put in or typed over a long line shows from its start, and
// the scroll range is as wide as the widest line of the text the editor holds.
#include "Common/ui/SpTBXDialogs.h"
#include "SQLiteTestFiles.h"
#include "db/SQLiteConnectProp.h"
#include "pages/frSQLEditor.h"
#include <QApplication>
#include <QScrollBar>
#include <Qsci/qsciscintilla.h>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Sci = QsciScintillaBase;

const QString kLong = QStringLiteral("select ") + QStringList(60, QStringLiteral("column_x")).join(", ")
    + QStringLiteral(" from items");

class EditorScrollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FProps.SetServer(FFolder.CreateDatabase(QStringLiteral("ed.db"), "create table items(id integer);"));
        FProps.Connect(QString());
        FFrame.SetProperties(&FProps);
        FFrame.resize(500, 300);
        FFrame.show();
        FFrame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FFrame));
        FFrame.Editor->setFocus();
    }
    long Send(unsigned Message, unsigned long W = 0, long L = 0) const
    {
        return FFrame.Editor->SendScintilla(Message, W, L);
    }
    // Lets deferred work and the editor's own painting run.
    static void Settle() { QTest::qWait(60); }
    // The long line put in, and the view scrolled to its end as the End key does.
    void ScrolledRightOnALongLine()
    {
        FFrame.SetSQL(kLong);
        Settle();
        QTest::keyClick(FFrame.Editor, Qt::Key_End);
        Settle();
        ASSERT_GT(Send(Sci::SCI_GETXOFFSET), 0);
    }
    // The width of a line as the editor lays it out.
    long LineWidth(int Line) const
    {
        const long start = Send(Sci::SCI_POSITIONFROMLINE, ulong(Line));
        const long end = Send(Sci::SCI_GETLINEENDPOSITION, ulong(Line));
        return Send(Sci::SCI_POINTXFROMPOSITION, 0, end) - Send(Sci::SCI_POINTXFROMPOSITION, 0, start);
    }
    long WidestLine() const
    {
        long widest = 0;
        for (int line = 0; line < FFrame.Editor->lines(); ++line)
            widest = std::max(widest, LineWidth(line));
        return widest;
    }
    // Dark pixels of the first text line, within the first characters' room.
    bool FirstCharactersShown()
    {
        const long textStart = Send(Sci::SCI_POINTXFROMPOSITION, 0, 0) + Send(Sci::SCI_GETXOFFSET);
        const int height = int(Send(Sci::SCI_TEXTHEIGHT, 0));
        const QImage shot = FFrame.Editor->viewport()->grab().toImage();
        for (int y = 0; y < height; ++y)
            for (int x = int(textStart); x < int(textStart) + 6; ++x)
                if (QColor(shot.pixel(x, y)).lightness() < 110)
                    return true;
        return false;
    }

    TPromptScope FPromptScope { std::make_shared<TScriptedPrompt>() };
    TSQLiteTestFolder FFolder;
    TSQLiteDBConnectProperties FProps;
    TSQLEditorFrame FFrame;
};

TEST_F(EditorScrollTest, NewTextShowsFromItsStartAndTheRangeFitsIt)
{
    QString tall;
    for (int i = 0; i < 40; ++i)
        tall += QStringLiteral("select %1;\n").arg(i);
    tall += kLong.left(150) + QStringLiteral("\nselect 'é\tend';");
    struct TCase {
        const char* Name;
        std::function<void(TSQLEditorFrame&)> Change;
        const char* Text;
    };
    const TCase cases[] = {
        { "short text put in", [](TSQLEditorFrame& f) { f.SetSQL(QStringLiteral("select 1")); }, "select 1" },
        { "short text typed over",
            [](TSQLEditorFrame& f) {
                QTest::keyClick(f.Editor, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(f.Editor, QStringLiteral("select 1"));
            },
            "select 1" },
        { "long line put in below the view", [&tall](TSQLEditorFrame& f) { f.SetSQL(tall); }, nullptr },
        { "same long line put in", [](TSQLEditorFrame& f) { f.SetSQL(kLong); }, nullptr },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScrolledRightOnALongLine();
        c.Change(FFrame);
        Settle();
        if (c.Text) {
            EXPECT_EQ(FFrame.SQL(), QString::fromUtf8(c.Text));
        }
        EXPECT_EQ(Send(Sci::SCI_GETXOFFSET), 0);
        EXPECT_TRUE(FirstCharactersShown());
        const long caret = Send(Sci::SCI_GETCARETWIDTH);
        const long widest = WidestLine() + caret + 1;
        EXPECT_NEAR(Send(Sci::SCI_GETSCROLLWIDTH), widest, 2);
        QScrollBar* bar = FFrame.Editor->horizontalScrollBar();
        const bool wider = widest > bar->pageStep();
        EXPECT_EQ(bar->isVisible(), wider);
        if (wider) {
            EXPECT_NEAR(bar->maximum() + bar->pageStep(), widest, 2);
        }
    }
}

// The widest line of a long script sets the range, wherever it stands and whatever characters it holds:
// letters beyond ASCII and tabs are as wide as the editor lays them out.
TEST_F(EditorScrollTest, WidestLineOfALongScriptSetsTheRange)
{
    QString script;
    for (int i = 0; i < 4000; ++i)
        script += QStringLiteral("select 'Сирень %1';\n").arg(i);
    script += QStringLiteral("select\t'") + QString(200, QChar(u'ж'))
        + QStringLiteral("',\t\t'紫丁香'; -- é\tend");
    FFrame.SetSQL(script);
    Settle();
    const long widest = LineWidth(FFrame.Editor->lines() - 1) + Send(Sci::SCI_GETCARETWIDTH) + 1;
    EXPECT_NEAR(Send(Sci::SCI_GETSCROLLWIDTH), widest, 2);
    EXPECT_EQ(Send(Sci::SCI_GETXOFFSET), 0);
}

// Deleting at the end of a long line, scrolled right, leaves the text where it is around the caret; the
// range narrows once the view no longer needs it.
TEST_F(EditorScrollTest, DeletingAtTheEndOfALongLineKeepsTheCaretInView)
{
    ScrolledRightOnALongLine();
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(FFrame.Editor, Qt::Key_Backspace);
        Settle();
        const long caretX = Send(Sci::SCI_POINTXFROMPOSITION, 0, Send(Sci::SCI_GETCURRENTPOS));
        EXPECT_GT(Send(Sci::SCI_GETXOFFSET), 0);
        EXPECT_GE(caretX, Send(Sci::SCI_POINTXFROMPOSITION, 0, 0) + Send(Sci::SCI_GETXOFFSET) - 1);
        EXPECT_LT(caretX, FFrame.Editor->viewport()->width());
    }
    // Back at the start of the line, the next deletion fits the range to the line.
    QTest::keyClick(FFrame.Editor, Qt::Key_Home);
    QTest::keyClick(FFrame.Editor, Qt::Key_Delete);
    Settle();
    EXPECT_EQ(Send(Sci::SCI_GETXOFFSET), 0);
    EXPECT_NEAR(Send(Sci::SCI_GETSCROLLWIDTH), LineWidth(0) + Send(Sci::SCI_GETCARETWIDTH) + 1, 2);
}

// Keys on a long line widen or narrow the range by what they typed or removed, as measuring the line anew
// gives, letters of several bytes included; a tab makes the line measured anew.
TEST_F(EditorScrollTest, KeysOnALongLineKeepTheRangeAtItsWidth)
{
    const QString line = QStringLiteral("select '") + QString(80, QChar(u'ж')) + QStringLiteral("é紫")
        + QString(150, QLatin1Char('x')) + QStringLiteral("' from items");
    FFrame.SetSQL(line + QStringLiteral("\nselect 1"));
    Settle();
    const long caret = Send(Sci::SCI_GETCARETWIDTH);
    EXPECT_NEAR(Send(Sci::SCI_GETSCROLLWIDTH), LineWidth(0) + caret + 1, 2);
    auto type = [this](const QString& Text) {
        for (const QChar c : Text)
            QTest::sendKeyEvent(QTest::Click, FFrame.Editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        Settle();
    };
    const long before = LineWidth(0);
    // Five letters of two and three bytes go, and more than their width comes back: the range grows only
    // once the line is wider than it was.
    Send(Sci::SCI_GOTOPOS, ulong(line.left(90).toUtf8().size()));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(FFrame.Editor, Qt::Key_Backspace);
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(FFrame.Editor, Qt::Key_Delete);
    Settle();
    EXPECT_LT(LineWidth(0), before);
    type(QStringLiteral("ab紫жé"));
    type(QStringLiteral("紫"));
    ASSERT_GT(LineWidth(0), before);
    EXPECT_NEAR(Send(Sci::SCI_GETSCROLLWIDTH), LineWidth(0) + caret + 1, 2);
    type(QStringLiteral("\tz"));
    EXPECT_NEAR(Send(Sci::SCI_GETSCROLLWIDTH), LineWidth(0) + caret + 1, 2);
    QTest::keyClick(FFrame.Editor, Qt::Key_Home);
    type(QStringLiteral("y"));
    EXPECT_NEAR(Send(Sci::SCI_GETSCROLLWIDTH), LineWidth(0) + caret + 1, 2);
}

} // namespace
