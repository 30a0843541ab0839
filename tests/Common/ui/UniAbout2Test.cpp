// The about box: version text, brand links, layout and the modal show.
#include "Common/ui/UniAbout2.h"
#include "Common/PathUtils.h"
#include "Common/ui/Dancing.h"
#include "Common/ui/SpTBXDialogs.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

struct VersionCase {
    const char* Version;
    const char* FileVersion;
    const char* Shown;
};

// Each row feeds its input through both stages in a chain. AboutVersionText gets the output of
// GetFileVersionText, not the raw input, so a wrong padding fails both expectations. Streaming
// C.Version names the failing row.
TEST(UniAbout2, VersionTextDropsTheThirdNumber)
{
    const VersionCase Cases[] = {
        { "2.3.0.117", "2.3.0.117", "2.3.117" },
        { "1.0.0.0", "1.0.0.0", "1.0.0" },
        { "5.1.2.3", "5.1.2.3", "5.1.3" },
        { "0.1.0", "0.1.0.0", "0.1.0" },
        { "7", "7.0.0.0", "7.0.0" },
        { "", "-", "-" },
        { "1.x.2", "-", "-" },
        { "1.2.3.4.5", "-", "-" },
        { "70000.1.2.3", "-", "-" },
    };
    for (const auto& C : Cases) {
        const QString File = GetFileVersionText(QString::fromLatin1(C.Version));
        EXPECT_EQ(File.toStdString(), C.FileVersion) << C.Version;
        EXPECT_EQ(AboutVersionText(File).toStdString(), C.Shown) << C.Version;
    }
}

// The display name is process-wide and these tests overwrite it, so each test saves it in SetUp
// and puts it back in TearDown. Otherwise a later test would see the previous test's title.
class AboutTitle : public ::testing::Test {
protected:
    void SetUp() override { FSaved = QApplication::applicationDisplayName(); }
    void TearDown() override { QApplication::setApplicationDisplayName(FSaved); }
    QString FSaved;
};

// The last row differs from the first only in letter case and still gets the maker's links, so the
// brand match is case-sensitive. A bare title gets the maker's links too.
TEST_F(AboutTitle, BrandInTheTitleSwitchesBothLinks)
{
    struct {
        const char* Title;
        const char* Site;
        const char* Mail;
    } const Cases[] = {
        { "DBHarbormoth Quillstone", AboutBrandSite, AboutBrandMail },
        { "Quillstone", AboutMakerSite, AboutMakerMail },
        { "dbharbormoth Quillstone", AboutMakerSite, AboutMakerMail },
    };
    for (const auto& C : Cases) {
        QApplication::setApplicationDisplayName(QString::fromLatin1(C.Title));
        // A new dialog per row, checked straight after construction without show. The links are
        // therefore already chosen from the title by the time the constructor returns.
        TUniAboutDlg Dlg;
        EXPECT_EQ(Dlg.lbSite->text().toStdString(), C.Site) << C.Title;
        EXPECT_EQ(Dlg.lbWrite->text().toStdString(), C.Mail) << C.Title;
    }
}

TEST_F(AboutTitle, CreatedDialogHasItsLayoutAndARunningDancer)
{
    QApplication::setApplicationDisplayName(QStringLiteral("DBHarbormoth Quillstone"));
    TUniAboutDlg Dlg;
    EXPECT_EQ(Dlg.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(Dlg.size(), QSize(395, 245));
    // The version label is built from the program's own file version, run through the same
    // two-stage formatting as the table test, after two blanks.
    EXPECT_EQ(Dlg.lbVersion->text(), QStringLiteral("Version  ") + AboutVersionText(GetFileVersionText()));
    EXPECT_TRUE(Dlg.lbVersion->font().bold());
    EXPECT_EQ(Dlg.pnDance->geometry(), QRect(8, 8, 105, 149));
    EXPECT_EQ(Dlg.bnClose->geometry(), QRect(310, 212, 75, 25));
    EXPECT_TRUE(Dlg.bnClose->isDefault());
    // ASSERT rather than EXPECT, because the lines below dereference Dance. The dancer must
    // already be running with one item and one timer before the dialog is ever shown.
    ASSERT_NE(Dlg.Dance, nullptr);
    EXPECT_EQ(Dlg.Dance->parentWidget(), Dlg.pnDance);
    EXPECT_EQ(Dlg.Dance->Count(), 1);
    EXPECT_TRUE(Dlg.Dance->Active());
    EXPECT_EQ(Dlg.Dance->TimerList()->Count(), 1);

    Dlg.show();
    EXPECT_EQ(Dlg.windowTitle(), QStringLiteral("DBHarbormoth Quillstone"));
    // mkpath creates the screenshot folder if needed. The saved picture is only written, never
    // compared.
    QDir().mkpath(QStringLiteral(QS_SCREENSHOT_DIR));
    Dlg.grab().save(QStringLiteral(QS_SCREENSHOT_DIR "/UniAboutDlg.png"));
    Dlg.close();
}

TEST_F(AboutTitle, OnlyTheWebLinkReportsAFailure)
{
    // Prompt records each prompt made while Scope lives, so the test can count and read them.
    auto Prompt = std::make_shared<TScriptedPrompt>();
    TPromptScope Scope(Prompt);
    QApplication::setApplicationDisplayName(QStringLiteral("Quillstone"));
    SetUrlOpener([](const QUrl&) { return false; });
    TUniAboutDlg Dlg;
    Dlg.lbWriteClick();
    EXPECT_TRUE(Prompt->Calls().isEmpty());
    Dlg.lbSiteClick();
    // The failing opener is removed before the ASSERT below. A fatal failure returns from the test
    // at once and would otherwise leave it installed for later tests.
    SetUrlOpener(nullptr);
    ASSERT_EQ(Prompt->Calls().size(), 1);
    EXPECT_TRUE(
        Prompt->Calls()[0].Msg.contains(QStringLiteral("http://") + QString::fromLatin1(AboutMakerSite)));
}

TEST_F(AboutTitle, LinksOpenTheSiteAndAMail)
{
    QApplication::setApplicationDisplayName(QStringLiteral("DBHarbormoth Quillstone"));
    QStringList Opened;
    SetUrlOpener([&](const QUrl& Url) {
        Opened << Url.toString();
        return true;
    });
    TUniAboutDlg Dlg;
    Dlg.lbSiteClick();
    Dlg.lbWriteClick();
    SetUrlOpener(nullptr);
    EXPECT_EQ(Opened,
        QStringList({ QStringLiteral("http://") + QString::fromLatin1(AboutBrandSite),
            QStringLiteral("mailto:") + QString::fromLatin1(AboutBrandMail) }));
}

// ShowAboutDlg runs a modal loop and returns only when the dialog closes, so the check is queued
// on a zero-delay timer that fires inside that loop. There it finds the dialog as the active modal
// widget and rejects it, as Esc would.
TEST(UniAbout2, ShowAboutDlgReturnsWhenClosedWithEsc)
{
    bool Seen = false;
    QTimer::singleShot(0, [&] {
        auto* Dlg = qobject_cast<TUniAboutDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(Dlg, nullptr);
        Seen = true;
        Dlg->reject();
    });
    ShowAboutDlg();
    // Seen proves the timer ran while the dialog was modal. The loop below requires that no
    // TUniAboutDlg is left among the top-level widgets once ShowAboutDlg has returned.
    EXPECT_TRUE(Seen);
    for (QWidget* W : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TUniAboutDlg*>(W), nullptr);
}

// Columns of an image band that hold anything other than the background colour.
QList<bool> InkColumns(const QImage& Image, int Top, int Bottom, const QColor& Background)
{
    // There is one flag per image column. Rows are clamped to the image, and Bottom is exclusive,
    // so a band reaching past an edge reads only existing rows. For example, a 10-pixel-wide image
    // gives 10 flags; a flag is true if any row in [Top, Bottom) differs from Background there.
    QList<bool> ink(Image.width(), false);
    for (int y = std::max(0, Top); y < std::min(Image.height(), Bottom); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (Image.pixelColor(x, y) != Background)
                ink[x] = true;
    return ink;
}

TEST(UniAbout2Layout, CaptionsAndTheirValuesNeverTouchWhateverTheFont)
{
    struct TCase {
        const char* Family;
        int Points;
        bool Later; // the font changes after the box is made
    };
    const TCase Cases[] = { { "", 8, false }, { "DejaVu Sans", 8, false }, { "DejaVu Serif", 12, false },
        { "DejaVu Sans Mono", 11, false }, { "DejaVu Sans", 14, true }, { "Nimbus Mono PS", 13, true } };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Family) + " " + std::to_string(C.Points) + (C.Later ? " later" : ""));
        TUniAboutDlg Dlg(nullptr, QString::fromLatin1(C.Family));
        // The font is set after construction whenever the size is not 8 or the row asks for a late
        // change. This makes the dialog lay itself out again on a font change, not only when it is
        // built.
        if (C.Later || C.Points != 8) {
            QFont F = Dlg.font();
            F.setPointSize(C.Points);
            Dlg.setFont(F);
        }
        Dlg.show();
        // processEvents lets show and any relayout from the font change finish before geometries
        // are read and the dialog is grabbed.
        QApplication::processEvents();
        // Labels as wide as their texts in their own fonts, so nothing of a text is cut.
        for (QLabel* L : { Dlg.lblVerCaption, Dlg.lbVersion, Dlg.lblHome, static_cast<QLabel*>(Dlg.lbSite) })
            EXPECT_GE(L->width(), L->fontMetrics().horizontalAdvance(L->text())) << L->text().toStdString();
        EXPECT_TRUE(Dlg.lbVersion->font().bold());
        EXPECT_EQ(Dlg.lbVersion->font().family(), Dlg.font().family());

        const QImage Shot = Dlg.grab().toImage();
        // The background colour is sampled 3 pixels in from the right edge and 2 below the version
        // label's top, a spot the test treats as plain background.
        const QColor Background = Shot.pixelColor(Dlg.width() - 3, Dlg.lbVersion->y() + 2);
        const std::pair<QLabel*, QLabel*> Pairs[]
            = { { Dlg.lblVerCaption, Dlg.lbVersion }, { Dlg.lblHome, static_cast<QLabel*>(Dlg.lbSite) } };
        for (const auto& [Caption, Value] : Pairs) {
            SCOPED_TRACE(Caption->text().toStdString());
            // The geometric check comes first; the pixel scan below then checks the painted
            // strokes, which may sit inside a label's rectangle.
            EXPECT_LT(Caption->geometry().right(), Value->geometry().left());
            // On screen: the caption's last stroke and the value's first are parted by background.
            const QRect Band = Caption->geometry().united(Value->geometry());
            const QList<bool> Ink = InkColumns(Shot, Band.top(), Band.bottom() + 1, Background);
            int CaptionEnd = -1, ValueStart = -1;
            // A large font may carry a value past the box's edge; only what is on screen counts.
            const int Last = int(Ink.size()) - 1;
            for (int x = Caption->x(); x <= std::min(Caption->geometry().right(), Last); ++x)
                if (Ink[x])
                    CaptionEnd = x;
            // This scan runs right to left, so ValueStart ends at the leftmost inked column of the
            // value. The scan above leaves CaptionEnd at the caption's rightmost inked column.
            for (int x = std::min(Value->geometry().right(), Last); x >= Value->x(); --x)
                if (Ink[x])
                    ValueStart = x;
            ASSERT_GE(CaptionEnd, 0);
            ASSERT_GE(ValueStart, 0);
            // At least 3 columns apart. Caption ink ending at 100 with value ink starting at 103
            // passes; starting at 102 fails.
            EXPECT_GE(ValueStart - CaptionEnd, 3) << "ink at " << CaptionEnd << " and " << ValueStart;
        }
        if (C.Later && C.Points == 14)
            Shot.save(QStringLiteral(QS_SCREENSHOT_DIR "/UniAboutDlg_large_font.png"));
    }
}

TEST(UniAbout2Layout, TheBoxGrowsToShowEveryTextWholeAndApart)
{
    struct TCase {
        const char* Family;
        int Points; // 12 points is what 8 points are at 144 dots per inch
        bool Later; // the font changes after the box is made
    };
    const TCase Cases[] = { { "", 8, false }, { "", 12, false }, { "", 16, false },
        { "DejaVu Serif", 12, false }, { "DejaVu Sans", 12, true }, { "Nimbus Mono PS", 14, true } };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Family) + " " + std::to_string(C.Points) + (C.Later ? " later" : ""));
        TUniAboutDlg Dlg(nullptr, QString::fromLatin1(C.Family));
        // Here setFont depends only on Points; Later only labels the trace.
        if (C.Points != 8) {
            QFont F = Dlg.font();
            F.setPointSize(C.Points);
            Dlg.setFont(F);
        }
        Dlg.show();
        QApplication::processEvents();
        // *C.Family is false only for the empty family. So only the default-font 8-point row pins
        // the exact size, while the larger rows must merely fit.
        if (C.Points == 8 && !*C.Family) {
            EXPECT_EQ(Dlg.size(), QSize(395, 245)); // the box as drawn for its own font
        }
        const QList<QLabel*> Labels = { Dlg.lblVerCaption, Dlg.lbVersion, Dlg.lblHome, Dlg.lbSite, Dlg.Label1,
            Dlg.Label2, Dlg.Label3, Dlg.Label4, Dlg.lbWrite };
        for (QLabel* L : Labels) {
            SCOPED_TRACE(L->text().toStdString());
            // Width and height both at least the size hint, so no label's text is clipped in
            // either direction.
            EXPECT_GE(L->width(), L->sizeHint().width());
            EXPECT_GE(L->height(), L->sizeHint().height());
        }
        const std::pair<QWidget*, const char*> Parts[]
            = { { Dlg.lblVerCaption, "lblVerCaption" }, { Dlg.lbVersion, "lbVersion" },
                  { Dlg.lblHome, "lblHome" }, { Dlg.lbSite, "lbSite" }, { Dlg.Label1, "Label1" },
                  { Dlg.Label2, "Label2" }, { Dlg.Label3, "Label3" }, { Dlg.Label4, "Label4" },
                  { Dlg.lbWrite, "lbWrite" }, { Dlg.img1, "img1" }, { Dlg.pnDance, "pnDance" },
                  { Dlg.bnClose, "bnClose" }, { Dlg.Bevel2, "Bevel2" }, { Dlg.Bevel3, "Bevel3" } };
        // Inside is the dialog less a 4-pixel margin on each side, and every part must lie wholly
        // within it.
        const QRect Inside = Dlg.rect().adjusted(4, 4, -4, -4);
        // B starts after A, so each unordered pair is compared exactly once. The pnDance exemption
        // below needs only that order, since pnDance comes before Bevel2 in Parts.
        for (auto A = std::begin(Parts); A != std::end(Parts); ++A) {
            const QRect R = A->first->geometry();
            EXPECT_TRUE(Inside.contains(R)) << A->second << " ends at " << R.right() << "," << R.bottom()
                                            << " in " << Dlg.width() << "x" << Dlg.height();
            for (auto B = std::next(A); B != std::end(Parts); ++B) {
                // The upper line runs beneath the animation panel by design.
                if (A->first == Dlg.pnDance && B->first == Dlg.Bevel2)
                    continue;
                // At least one pixel apart: rows that meet read as one.
                EXPECT_FALSE(R.adjusted(-1, -1, 1, 1).intersects(B->first->geometry()))
                    << A->second << " and " << B->second;
            }
        }
        if (C.Points == 12 && !*C.Family)
            Dlg.grab().save(QStringLiteral(QS_SCREENSHOT_DIR "/UniAboutDlg_144dpi.png"));
    }
}

} // namespace
