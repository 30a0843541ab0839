// The about box: version text, brand links, layout and the modal show.
#include "UniAbout2.h"
#include "Dancing.h"
#include "PathUtils.h"
#include "SpTBXDialogs.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// One row of expectations: Version goes into GetFileVersionText, FileVersion is what that returns,
// and Shown is what AboutVersionText makes of FileVersion.
struct VersionCase {
    const char* Version;
    const char* FileVersion;
    const char* Shown;
};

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

// The tests change the application-wide display name that the dialog reads, so the fixture
// restores it after each test to keep later tests unaffected.
class AboutTitle : public ::testing::Test {
protected:
    void SetUp() override { FSaved = QApplication::applicationDisplayName(); }
    void TearDown() override { QApplication::setApplicationDisplayName(FSaved); }
    QString FSaved;
};

// The brand links appear only when the title contains the brand word with its exact letter case.
// The lower-case title falls back to the maker's site and mail, so the check is case-sensitive.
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
        TUniAboutDlg Dlg;
        EXPECT_EQ(Dlg.lbSite->text().toStdString(), C.Site) << C.Title;
        EXPECT_EQ(Dlg.lbWrite->text().toStdString(), C.Mail) << C.Title;
    }
}

// Checks the fixed layout and a dancer created with one item and one running timer in the
// constructor. The window title reads "About" until show replaces it with the application display
// name.
TEST_F(AboutTitle, CreatedDialogHasItsLayoutAndARunningDancer)
{
    QApplication::setApplicationDisplayName(QStringLiteral("DBHarbormoth Quillstone"));
    TUniAboutDlg Dlg;
    EXPECT_EQ(Dlg.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(Dlg.size(), QSize(395, 245));
    // The version label is the prefix with two spaces followed by the shortened file version.
    EXPECT_EQ(Dlg.lbVersion->text(), QStringLiteral("Version  ") + AboutVersionText(GetFileVersionText()));
    EXPECT_TRUE(Dlg.lbVersion->font().bold());
    EXPECT_EQ(Dlg.pnDance->geometry(), QRect(8, 8, 105, 149));
    EXPECT_EQ(Dlg.bnClose->geometry(), QRect(310, 212, 75, 25));
    EXPECT_TRUE(Dlg.bnClose->isDefault());
    ASSERT_NE(Dlg.Dance, nullptr);
    EXPECT_EQ(Dlg.Dance->parentWidget(), Dlg.pnDance);
    EXPECT_EQ(Dlg.Dance->Count(), 1);
    EXPECT_TRUE(Dlg.Dance->Active());
    EXPECT_EQ(Dlg.Dance->TimerList()->Count(), 1);

    Dlg.show();
    EXPECT_EQ(Dlg.windowTitle(), QStringLiteral("DBHarbormoth Quillstone"));
    QDir().mkpath(QStringLiteral(QS_SCREENSHOT_DIR));
    Dlg.grab().save(QStringLiteral(QS_SCREENSHOT_DIR "/UniAboutDlg.png"));
    Dlg.close();
}

// With an opener that always fails, the mail link stays silent, and the site link reports one
// prompt whose message names the http URL.
TEST_F(AboutTitle, OnlyTheWebLinkReportsAFailure)
{
    auto Prompt = std::make_shared<TScriptedPrompt>();
    TPromptScope Scope(Prompt);
    QApplication::setApplicationDisplayName(QStringLiteral("Quillstone"));
    // The URL opener is a global hook. It is reset before the ASSERT below so that a failed
    // assertion cannot leave the failing opener in place for later tests.
    SetUrlOpener([](const QUrl&) { return false; });
    TUniAboutDlg Dlg;
    Dlg.lbWriteClick();
    EXPECT_TRUE(Prompt->Calls().isEmpty());
    Dlg.lbSiteClick();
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

// ShowAboutDlg runs the dialog modally. The zero-delay timer fires inside that modal loop, finds
// the dialog as the active modal widget and rejects it as Esc would. After the call returns, no
// about dialog may remain among the top-level widgets.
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
    EXPECT_TRUE(Seen);
    for (QWidget* W : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TUniAboutDlg*>(W), nullptr);
}

} // namespace
