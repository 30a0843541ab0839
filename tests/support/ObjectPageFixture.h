// Shared pieces of the object page tests: a project data module over temporary folders with a fixture
// database listed, the explorer items of its tables and views, and object pages opened the way the
// main window opens them (inside a tab of a tab control).
#pragma once
#include "Common/ui/SpTBXDialogs.h"
#include "Common/xml/xXML.h"
#include "CoreFixture.h"
#include "db/DBConnectProp.h"
#include "db/SQLiteConnectProp.h"
#include "pages/frAction.h"
#include "project/DBProducer.h"
#include "project/DataView.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <memory>

namespace ObjectPageFixture {

using namespace CoreFixture;

inline void RegisterPages()
{
    RegisterAll();
    RegisterObjectPages();
}

inline void MakeFixtureDatabase(const QString& path)
{
    MakeDatabaseFrom(path, QStringLiteral(QS_TEST_DATA "/gui/objectpage.sql"));
}

// A connection whose every metadata query fails, as a file that went away would.
class TFailingConnect : public TSQLiteDBConnectProperties {
public:
    [[noreturn]] static void Fail() { throw Exception(QStringLiteral("metadata failed")); }
    std::unique_ptr<TDBIndexList> GetIndexes(const QString&) override { Fail(); }
    std::unique_ptr<TDBColumnList> GetColumns(const QString&) override { Fail(); }
    std::unique_ptr<TDBTriggerList> GetTriggers(const QString&) override { Fail(); }
    std::unique_ptr<TDBForeignKeyList> GetForeignKeys(const QString&) override { Fail(); }
    QString GetMetaSQL(TDBMetadata, const QString&) override { Fail(); }
};

// Brings the widget forward through every tab control above it, shows the window and saves a picture
// of the whole window.
inline void SaveScreenshot(QWidget* widget, const QString& name)
{
    for (QWidget* child = widget; child && child->parentWidget(); child = child->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(child->parentWidget()->parentWidget()))
            if (tabs->indexOf(child) >= 0)
                tabs->setCurrentWidget(child);
    QWidget* window = widget->window();
    window->show();
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral(QS_SCREENSHOT_DIR));
    window->grab().save(QStringLiteral(QS_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

inline QStringList TabCaptions(QTabWidget* tabs)
{
    QStringList result;
    for (int i = 0; tabs && i < tabs->count(); ++i)
        result << tabs->tabText(i);
    return result;
}

inline TActionFrame::TPageItem* PageItem(QTabWidget* tabs, int index)
{
    return dynamic_cast<TActionFrame::TPageItem*>(tabs->widget(index));
}

// The module, the fixture database and a main tab control to put pages in. Errors shown to the user go
// to a scripted prompt.
class TObjectPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterPages(); }

    // A scheme of the test's own replaces the shipped one when given before the module is created.
    void CreateModule(const QByteArray& scheme = QByteArray())
    {
        if (!scheme.isEmpty())
            WriteFile(Box.AppFolder + QStringLiteral("/XML/SQLite.xml"), scheme);
        Module = CreateProjectData<TSQLiteProjectData>(Box.Setup());
    }

    void SetUp() override
    {
        DatabasePath = Box.Path(QStringLiteral("fixture.db"));
        MakeFixtureDatabase(DatabasePath);
        Prompt = std::make_shared<TScriptedPrompt>();
        PromptScope = std::make_unique<TPromptScope>(Prompt);
        Tabs = std::make_unique<QTabWidget>();
        Tabs->resize(900, 600);
    }

    void TearDown() override
    {
        Tabs.reset();
        Objects.clear();
        ServerItem.reset();
        Module.reset();
    }

    TServerDataItemPtr Server()
    {
        if (ServerItem)
            return ServerItem;
        if (!Module)
            CreateModule();
        Module->AddServer(DatabasePath);
        auto level = TServerProducer(nullptr).Build();
        for (const IDataItemPtr& item : *level)
            if (item->Caption() == DatabasePath)
                ServerItem = std::dynamic_pointer_cast<TServerDataItem>(item);
        EXPECT_NE(ServerItem, nullptr);
        return ServerItem;
    }

    // The explorer item of a table or view, as the tree lists it.
    IDataItemPtr Item(const QString& name, bool view = false)
    {
        std::unique_ptr<cmProducer::TDataList> items;
        if (view)
            items = TViewProducer(Server()).Build();
        else
            items = TTableProducer(Server()).Build();
        for (const IDataItemPtr& item : *items)
            if (item->Caption() == name) {
                Objects.push_back(item);
                return item;
            }
        ADD_FAILURE() << "no object " << name.toStdString();
        return nullptr;
    }

    // The scheme level whose items open the action: the tree's "table" or "view" node.
    TxmlNode* Level(const char* className)
    {
        TxmlNode* server = Scheme::ServerNode(Module->XML());
        if (server)
            for (TxmlNode* node : *server)
                if (node->IsName("node") && node->GetValues("class") == QLatin1String(className))
                    return node;
        return nullptr;
    }

    // Creates an object page in a new tab and opens it; the page stays even when Open fails.
    TActionFrame* OpenPage(const IDataItemPtr& item, TxmlNode* scheme)
    {
        auto* page = new TActionFrame();
        Tabs->addTab(page, QString());
        Tabs->setCurrentWidget(page);
        page->Open(item, scheme);
        return page;
    }

    TActionFrame* OpenObject(const QString& name, bool view = false)
    {
        IDataItemPtr item = Item(name, view);
        return OpenPage(item, Level(view ? "view" : "table"));
    }

    // The page frame of the top-level tab with this caption.
    template <class T> T* Page(TActionFrame* page, const QString& caption)
    {
        QTabWidget* tabs = page->TopTabs();
        for (int i = 0; tabs && i < tabs->count(); ++i)
            if (tabs->tabText(i) == caption)
                return dynamic_cast<T*>(PageItem(tabs, i)->Frame);
        return nullptr;
    }

    TSandbox Box;
    QString DatabasePath;
    std::unique_ptr<TSQLiteProjectData> Module;
    TServerDataItemPtr ServerItem;
    std::vector<IDataItemPtr> Objects;
    std::shared_ptr<TScriptedPrompt> Prompt;
    std::unique_ptr<TPromptScope> PromptScope;
    std::unique_ptr<QTabWidget> Tabs;
};

} // namespace ObjectPageFixture
