// The page base: caption and image shown on the page's tab, the active state, the connection taken
// from the item's server, and the page family of the class registry.
#include "MainFixture.h"
#include "dmProject.h"
#include <QTabWidget>

using namespace mainfixture;

namespace {

class CommonFrameTest : public TMainFixture { };

TEST_F(CommonFrameTest, CaptionAndImageGoToTheTabThatHoldsThePage)
{
    TTestPage alone;
    alone.SetCaption(QStringLiteral("kept"));
    EXPECT_EQ(alone.Caption(), QStringLiteral("kept"));
    EXPECT_EQ(alone.TabIndex(), -1);
    EXPECT_FALSE(alone.Active());

    // The page may sit on a sheet of the tab control or be the sheet itself.
    QTabWidget tabs;
    auto* sheet = new QWidget;
    auto* nested = new TTestPage(sheet);
    auto* direct = new TTestPage;
    tabs.addTab(sheet, QString());
    tabs.addTab(direct, QString());
    nested->SetCaption(QStringLiteral("orders"));
    direct->SetImageName(QStringLiteral("view"));
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("orders"));
    EXPECT_EQ(direct->ImageIndex(), ImageIndexOf(ProjectData->ilTree(), QStringLiteral("view")));
    EXPECT_FALSE(tabs.tabIcon(1).isNull());
    tabs.setTabText(1, QStringLiteral("renamed"));
    EXPECT_EQ(direct->Caption(), QStringLiteral("renamed"));
    EXPECT_TRUE(nested->Active());
    tabs.setCurrentIndex(1);
    EXPECT_FALSE(nested->Active());
    EXPECT_TRUE(direct->Active());

    // Image names are matched with their letter case; an unknown one shows no image.
    direct->SetImageName(QStringLiteral("VIEW"));
    EXPECT_EQ(direct->ImageIndex(), -1);
    EXPECT_TRUE(tabs.tabIcon(1).isNull());
}

TEST_F(CommonFrameTest, OpenTakesImageAndTheConnectionOfTheItemsServer)
{
    auto server = std::make_shared<TTestServer>();
    TTestPage page;
    page.Open(std::make_shared<TTestItem>(QStringLiteral("orders"), server), nullptr);
    EXPECT_EQ(page.Properties(), server->Connect);
    EXPECT_EQ(page.ImageName(), QStringLiteral("table"));

    TTestPage other;
    EXPECT_THROW(other.Open(std::make_shared<TPlainItem>(), nullptr), Exception);
    EXPECT_THROW(other.Open(nullptr, nullptr), Exception);
    EXPECT_EQ(other.Properties(), nullptr);
}

TEST_F(CommonFrameTest, PageFamilyIgnoresCaseKeepsTheFirstClassAndMatchesExactClassesOnly)
{
    RegisterFrame<TDerivedTestPage>(QStringLiteral("testpage"));
    const TFrameClass cls = FindFrameClass(QStringLiteral("TESTPAGE"));
    ASSERT_TRUE(cls);
    std::unique_ptr<TCommonFrame> page(cls(nullptr));
    EXPECT_TRUE(dynamic_cast<TTestPage*>(page.get()));
    EXPECT_TRUE(cls.IsClassOf(page.get()));
    TDerivedTestPage derived;
    EXPECT_FALSE(cls.IsClassOf(&derived));
    EXPECT_FALSE(FindFrameClass(QStringLiteral("Nope")));
}

TEST_F(CommonFrameTest, LostConnectionGreysThePageOut)
{
    TTestPage page;
    EXPECT_TRUE(page.isEnabled());
    page.ConnectionLost();
    EXPECT_FALSE(page.isEnabled());
    EXPECT_TRUE(page.IsConnectionLost());
}

} // namespace
