// The page base: caption and image shown on the page's tab, the active state, the connection taken
// from the item's server, and the page family of the class registry.
#include "MainFixture.h"
#include "project/dmProject.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

using namespace mainfixture;

namespace {

class CommonFrameTest : public TMainFixture { };

TEST_F(CommonFrameTest, CaptionAndImageGoToTheTabThatHoldsThePage)
{
    // A page on no tab keeps its caption itself, reports tab index -1 and is not active.
    TTestPage alone;
    alone.SetCaption(QStringLiteral("kept"));
    EXPECT_EQ(alone.Caption(), QStringLiteral("kept"));
    EXPECT_EQ(alone.TabIndex(), -1);
    EXPECT_FALSE(alone.Active());

    // The page may sit on a sheet of the tab control or be the sheet itself.
    QTabWidget tabs;
    // The nested page sits on sheet, which is tab 0; the direct page is tab 1.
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
    // The caption is read back from the tab. Renaming the tab directly therefore changes what
    // Caption returns.
    tabs.setTabText(1, QStringLiteral("renamed"));
    EXPECT_EQ(direct->Caption(), QStringLiteral("renamed"));
    // QTabWidget makes the first added tab current, so the page on sheet 0 starts active until
    // index 1 is selected.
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
    // Open takes the connection from the item's server, here server->Connect, and the image name
    // "table" from the test item.
    auto server = std::make_shared<TTestServer>();
    TTestPage page;
    page.Open(std::make_shared<TTestItem>(QStringLiteral("orders"), server), nullptr);
    EXPECT_EQ(page.Properties(), server->Connect);
    EXPECT_EQ(page.ImageName(), QStringLiteral("table"));

    TTestPage other;
    // Both a plain item and a null item throw, and the page keeps no connection.
    EXPECT_THROW(other.Open(std::make_shared<TPlainItem>(), nullptr), Exception);
    EXPECT_THROW(other.Open(nullptr, nullptr), Exception);
    EXPECT_EQ(other.Properties(), nullptr);
}

TEST_F(CommonFrameTest, PageFamilyIgnoresCaseKeepsTheFirstClassAndMatchesExactClassesOnly)
{
    // The second registration under "testpage" is ignored: the class found, even by the upper-case
    // name, still builds a TTestPage. IsClassOf rejects its derived class, and an unknown name
    // gives an empty class.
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

TEST_F(CommonFrameTest, LostConnectionTakesTheCommandsAndLeavesTheTextToCopy)
{
    TTestPage page;
    auto* layout = new QVBoxLayout(&page);
    auto* bar = new QToolBar(&page);
    QAction* command = bar->addAction(QStringLiteral("Refresh"));
    auto* list = new QListWidget(&page);
    list->addItems({ QStringLiteral("first"), QStringLiteral("second") });
    auto* text = new QsciScintilla(&page);
    text->setText(QStringLiteral("select * from orders"));
    for (QWidget* w : std::initializer_list<QWidget*> { bar, list, text })
        layout->addWidget(w);
    // The page is shown and made active so that focus, key clicks and the clipboard behave as in a
    // real window.
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));

    // After ConnectionLost, actions and the toolbar are disabled but the page is not. Lists and
    // editors get a grey base colour of 232, 232, 232.
    page.ConnectionLost();
    EXPECT_TRUE(page.IsConnectionLost());
    EXPECT_FALSE(command->isEnabled());
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_TRUE(page.isEnabled());
    EXPECT_EQ(list->palette().color(QPalette::Base), QColor(232, 232, 232));
    // Scintilla packs colours with red in the low byte: 232 | 232<<8 | 232<<16 is 0xE8E8E8, the
    // same grey.
    EXPECT_EQ(text->SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, QsciScintillaBase::STYLE_DEFAULT),
        232 | 232 << 8 | 232 << 16);

    // The text can be selected and copied, not changed.
    text->setFocus();
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("select * from orders"));
    QTest::keyClicks(text, QStringLiteral("x"));
    EXPECT_EQ(text->text(), QStringLiteral("select * from orders"));
    list->setFocus();
    // Down moves the list from no current item to a valid one, proving the list was left enabled.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_TRUE(list->currentIndex().isValid()) << "the list still takes the keys";
    SaveScreenshot(page, QStringLiteral("page_connection_lost"));
}

} // namespace
