// The wizard's page list: headings, open and closed groups, the marked row and clicks.
#include "Common/wizard/xWizardBox.h"
#include "Common/ui/SpTBXDialogs.h"
#include "platform/QsException.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

void Click(QWidget& W, int x, int y)
{
    // A press alone is enough: the box acts on the button press.
    QMouseEvent Press(QEvent::MouseButtonPress, QPointF(x, y), W.mapToGlobal(QPointF(x, y)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&W, &Press);
}

// Rows drawn as "text" with "*" for the current row, ">" or "v" for a closed or open heading, and
// the left edge of the text.
std::vector<std::string> Picture(const TxWizardBox& Box)
{
    std::vector<std::string> Out;
    for (const auto& R : Box.DrawnRows()) {
        std::string S = R.Text.toStdString();
        if (R.Current)
            S += "*";
        if (R.Arrow == TxWizardBox::arDown)
            S += "v";
        if (R.Arrow == TxWizardBox::arRight)
            S += ">";
        // The number after "@" is the text's left edge: 24 at the top level, 40 inside an open
        // group.
        Out.push_back(S + "@" + std::to_string(R.Rect.left()));
    }
    return Out;
}

class WizardBox : public ::testing::Test {
protected:
    void Fill(std::initializer_list<const char*> Captions)
    {
        for (const char* C : Captions)
            Box.Pages().Add(QString::fromUtf8(C));
    }
    // 149 is the width of the wizard's left panel in its default size.
    void SetUp() override { Box.resize(149, 300); }
    TxWizardBox Box;
};

TEST_F(WizardBox, StartsWithoutCurrentPageAndItsColours)
{
    EXPECT_EQ(Box.PageIndex(), -1);
    EXPECT_EQ(Box.Pages().Count(), 0);
    EXPECT_EQ(Box.BackgroundColor(), QColor(0, 64, 128));
    EXPECT_EQ(Box.BorderColor(), QColor(Qt::white));
    EXPECT_EQ(Box.GradientStartColor(), QColor(Qt::white));
    EXPECT_EQ(Box.InactiveFontColor(), QColor(Qt::black));
    EXPECT_EQ(Box.ActiveFontColor(), QColor(0, 0, 128));
    EXPECT_EQ(Box.property("ActiveFontColor").value<QColor>(), QColor(0, 0, 128));
}

TEST_F(WizardBox, GroupsOpenOnlyAroundTheCurrentPage)
{
    Fill({ "A", "G\\B", "G\\C", "D" });
    // Index 1 names "G\B" as added; the box inserts the heading "G" at row 1, so that page moves
    // to index 2.
    Box.SetPageIndex(1); // G\B before the heading is inserted
    ASSERT_EQ(Box.Pages().Count(), 5);
    EXPECT_EQ(Box.Pages().Strings(1), QStringLiteral("G"));
    EXPECT_EQ(Box.Pages().Objects(1), nullptr);
    EXPECT_TRUE(Box.IsHeading(1));
    EXPECT_FALSE(Box.IsHeading(2));
    EXPECT_EQ(Box.PageIndex(), 2);
    EXPECT_EQ(Picture(Box), (std::vector<std::string> { "A@24", "Gv@24", "B*@40", "C@40", "D@24" }));
    // Rows start at y 16 with a pitch of 32 and end 2 pixels before the right edge: row 2 spans y
    // 80 to 111.
    EXPECT_EQ(Box.DrawnRows()[2].Rect, QRect(QPoint(40, 16 + 2 * 32), QPoint(149 - 2, 16 + 3 * 32 - 1)));
    EXPECT_TRUE(Box.DrawnRows()[1].Bold);
    EXPECT_FALSE(Box.DrawnRows()[3].Bold);

    // Moving to D closes G: its pages are no longer drawn and its arrow points right.
    Box.SetPageIndex(4);
    EXPECT_EQ(Box.Pages().Count(), 5); // the heading is found again, not added twice
    EXPECT_EQ(Picture(Box), (std::vector<std::string> { "A@24", "G>@24", "D*@24" }));

    Box.show();
    QDir().mkpath(QStringLiteral(QS_SCREENSHOT_DIR));
    Box.grab().save(QStringLiteral(QS_SCREENSHOT_DIR "/xWizardBox.png"));
}

TEST_F(WizardBox, CurrentHeadingMovesToItsFirstPage)
{
    Fill({ "A", "G\\B", "G\\C" });
    // Choosing a heading moves on to the first page below it.
    Box.SetPageIndex(0);
    Box.SetPageIndex(1); // the heading
    EXPECT_EQ(Box.PageIndex(), 2);
    EXPECT_EQ(Picture(Box), (std::vector<std::string> { "A@24", "Gv@24", "B*@40", "C@40" }));
}

TEST_F(WizardBox, CaptionEqualToAGroupIsItsHeading)
{
    // "G" equals the group's name, so it serves as the group's heading and none is added; "g\C"
    // joins the same group despite the case.
    Fill({ "A", "G", "G\\B", "g\\C" });
    Box.SetPageIndex(0);
    EXPECT_EQ(Box.Pages().Count(), 4);
    EXPECT_TRUE(Box.IsHeading(1));
    EXPECT_EQ(Picture(Box), (std::vector<std::string> { "A*@24", "G>@24" }));
    // y 53 lies in the second row, the closed heading, so the click opens G at its first page.
    Click(Box, 10, 16 + 32 + 5);
    EXPECT_EQ(Box.PageIndex(), 2);
    EXPECT_EQ(Picture(Box), (std::vector<std::string> { "A@24", "Gv@24", "B*@40", "C@40" }));
}

TEST_F(WizardBox, ClicksAskFirstThenMove)
{
    Fill({ "A", "G\\B", "G\\C", "D" });
    Box.SetPageIndex(0);
    std::vector<std::pair<int, int>> Asked;
    int Changes = 0;
    bool AllowNext = true;
    // FOnChanging is asked before each move with the current and the new index, and Allow false
    // cancels it; FOnChange runs only after a move.
    Box.FOnChanging = [&](QObject* Sender, int Current, int New, bool& Allow) {
        EXPECT_EQ(Sender, &Box);
        Asked.emplace_back(Current, New);
        Allow = AllowNext;
    };
    Box.FOnChange = [&](QObject*) { ++Changes; };

    struct {
        int y;
        bool Allow;
        int PageIndex;
        int Asks;
        int Changes;
    } const Steps[] = {
        { 5, true, 0, 0, 0 }, // the margin above the first row is the first row: the current one
        { 16 + 32 + 1, true, 2, 1, 1 }, // the closed group's heading opens its first page
        { 16 + 6 * 32, true, 2, 1, 1 }, // below the last drawn row
        { 16 + 4 * 32 + 31, false, 2, 2, 1 }, // D, refused
        { 16 + 4 * 32 + 31, true, 4, 3, 2 }, // D
    };
    for (const auto& S : Steps) {
        AllowNext = S.Allow;
        Click(Box, 30, S.y);
        EXPECT_EQ(Box.PageIndex(), S.PageIndex) << S.y;
        EXPECT_EQ(int(Asked.size()), S.Asks) << S.y;
        EXPECT_EQ(Changes, S.Changes) << S.y;
    }
    EXPECT_EQ(Asked[0], std::make_pair(0, 2));
    // The first question went from A to B, the heading's first page; the third from B to D.
    EXPECT_EQ(Asked[2], std::make_pair(2, 4));
}

TEST_F(WizardBox, PageAtPosUsesTheDrawnRows)
{
    Fill({ "A", "G\\B", "D" });
    Box.SetPageIndex(3); // D: G closed
    // y 0 to 15, the margin above, counts as the first row; with G closed the third drawn row is
    // D, list index 3; below the last row or above the box gives -1.
    const std::pair<int, int> Cases[] = { { 0, 0 }, { 15, 0 }, { 16 + 31, 0 }, { 16 + 32, 1 },
        { 16 + 2 * 32, 3 }, { 16 + 3 * 32, -1 }, { -20, -1 } };
    for (auto [y, Row] : Cases)
        EXPECT_EQ(Box.PageAtPos(QPoint(30, y)), Row) << y;
}

TEST_F(WizardBox, NoCurrentPageKeepsThePicture)
{
    Fill({ "A", "B" });
    Box.SetPageIndex(1);
    const QImage Before = Box.Bitmap();
    const auto Rows = Box.DrawnRows().size();
    // Index -1 leaves the picture and the drawn rows as they were.
    Box.SetPageIndex(-1);
    EXPECT_EQ(Box.Bitmap(), Before);
    EXPECT_EQ(Box.DrawnRows().size(), Rows);
}

TEST_F(WizardBox, CurrentRowPastTheEndMarksNothing)
{
    Fill({ "A", "G\\B" });
    // An index past the list marks no row, and the group stays closed.
    Box.SetPageIndex(7);
    EXPECT_EQ(Picture(Box), (std::vector<std::string> { "A@24", "G>@24" }));
}

TEST_F(WizardBox, WithoutSizeRowsAreStillWorkedOut)
{
    TxWizardBox Empty;
    // With no area there is no bitmap, yet the heading is still inserted and the rows are still
    // worked out.
    Empty.resize(0, 0);
    Empty.Pages().Add(QStringLiteral("G\\B"));
    Empty.SetPageIndex(0);
    EXPECT_TRUE(Empty.Bitmap().isNull());
    EXPECT_TRUE(Empty.IsHeading(0));
    EXPECT_EQ(Empty.PageIndex(), 1);
    EXPECT_EQ(Empty.DrawnRows().size(), 2u);
}

TEST_F(WizardBox, ResizeRedrawsAtTheNewSize)
{
    Fill({ "A" });
    Box.SetPageIndex(0);
    Box.show();
    Box.resize(200, 120);
    QApplication::processEvents();
    EXPECT_EQ(Box.Bitmap().size(), QSize(200, 120));
    // The redraw follows the new size, and the rows end 2 pixels before the new right edge.
    EXPECT_EQ(Box.DrawnRows()[0].Rect.right(), 200 - 2);
}

TEST_F(WizardBox, RowsGrowWithTheFontAndClicksFollowThem)
{
    Fill({ "Title", "Output\\Compression", "Output\\Format", "Finish" });
    for (int Points : { 9, 16, 24 }) {
        SCOPED_TRACE(Points);
        QFont F = Box.font();
        F.setPointSize(Points);
        Box.setFont(F);
        // NeededSize fits the rows in the font; the width is kept at least 149.
        Box.resize(Box.NeededSize().expandedTo(QSize(149, 0)));
        Box.SetPageIndex(2); // Compression: the group is open
        F.setBold(true);
        const QFontMetrics Bold(F);
        ASSERT_EQ(Box.DrawnRows().size(), 5u);
        if (Points == 9) {
            EXPECT_EQ(Box.RowPitch(), 32);
        }
        for (const auto& R : Box.DrawnRows()) {
            SCOPED_TRACE(R.Text.toStdString());
            EXPECT_GE(R.Rect.height(), Bold.height() + 2);
            const int Arrow = R.Arrow == TxWizardBox::arNone ? 0 : 8 + 4;
            EXPECT_LE(R.Rect.left() + Bold.horizontalAdvance(R.Text) + Arrow, R.Rect.right());
            EXPECT_LT(R.Rect.bottom(), Box.height());
            // A click anywhere on the row finds it.
            EXPECT_EQ(Box.PageAtPos(QPoint(30, R.Rect.top())), R.Index);
            EXPECT_EQ(Box.PageAtPos(QPoint(30, R.Rect.bottom())), R.Index);
        }
        Click(Box, 30, Box.DrawnRows()[4].Rect.center().y());
        EXPECT_EQ(Box.PageIndex(), 4);
        EXPECT_EQ(Box.DrawnRows().back().Text, QStringLiteral("Finish"));
        EXPECT_TRUE(Box.DrawnRows().back().Current);
    }
}

TEST_F(WizardBox, AFailingChangeHandlerIsShownNotThrown)
{
    auto Prompt = std::make_shared<TScriptedPrompt>();
    TPromptScope Scope(Prompt);
    Fill({ "A", "B" });
    Box.SetPageIndex(0);
    // The box catches the handler's exception and shows its message through the prompt; the page
    // index has already moved to 1.
    Box.FOnChange = [](QObject*) { throw Exception(QStringLiteral("Class TNoSuchFrame not found")); };
    Click(Box, 30, 16 + 32 + 4);
    ASSERT_EQ(Prompt->Calls().size(), 1);
    EXPECT_EQ(Prompt->Calls()[0].Msg, QStringLiteral("Class TNoSuchFrame not found"));
    EXPECT_EQ(Box.PageIndex(), 1);
}

} // namespace
