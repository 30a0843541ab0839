// Shared pieces of the main window tests: a project data module in a temporary folder, test pages
// registered in the page family, and data items on chosen connections.
#pragma once
#include "Common/ClassMan.h"
#include "Common/PathUtils.h"
#include "Common/ui/SpTBXDialogs.h"
#include "Common/xml/XMLIni.h"
#include "app/Main.h"
#include "db/SQLiteConnectProp.h"
#include "project/dmSQLite.h"
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace mainfixture {

// A server that hands out one connection object.
class TTestServer : public IServerDataItem {
public:
    std::shared_ptr<TDBConnectProperties> Connect = std::make_shared<TSQLiteDBConnectProperties>();
    std::shared_ptr<TDBConnectProperties> GetConnect() override { return Connect; }
    TxmlNode* GetNode() override { return nullptr; }
};

// An object of a database: a table named Name on Server.
class TTestItem : public IDataItem, public IDBDataItem {
public:
    TTestItem(QString AName, std::shared_ptr<TTestServer> AServer)
        : Name(std::move(AName))
        , FServer(std::move(AServer))
    {
    }
    IDataItemPtr GetParent() const override { return nullptr; }
    QString Caption() const override { return Name; }
    QString ImageName() const override { return QStringLiteral("table"); }
    std::shared_ptr<IServerDataItem> Server() override { return FServer; }
    QString Name;

private:
    std::shared_ptr<TTestServer> FServer;
};

// An item that is no database object.
class TPlainItem : public IDataItem {
public:
    IDataItemPtr GetParent() const override { return nullptr; }
    QString Caption() const override { return QStringLiteral("plain"); }
    QString ImageName() const override { return QStringLiteral("folder"); }
};

// A page that shows one table: it accepts a request for the table it opened.
class TTestPage : public TCommonFrame {
public:
    using TCommonFrame::TCommonFrame;
    bool Accept(const IDataItemPtr& DataItem, TxmlNode*) override
    {
        ++AcceptCalls;
        return DataItem && DataItem->Caption() == FName;
    }
    void Open(const IDataItemPtr& DataItem, TxmlNode* Scheme) override
    {
        TCommonFrame::Open(DataItem, Scheme);
        FName = DataItem->Caption();
        if (FName == QLatin1String("broken"))
            throw Exception(QStringLiteral("cannot read the table"));
        SetCaption(FName);
    }
    void SetActive(bool Value) override { ActiveCalls.append(Value); }
    QString FName;
    int AcceptCalls = 0;
    QList<bool> ActiveCalls;
};

class TDerivedTestPage : public TTestPage {
public:
    using TTestPage::TTestPage;
};

inline QString ResourcesFolder()
{
    return QDir::cleanPath(QStringLiteral(QS_TEST_DATA) + QStringLiteral("/../../resources"));
}

inline void SaveScreenshot(QWidget& W, const QString& Name)
{
    QDir().mkpath(QStringLiteral(QS_SCREENSHOT_DIR));
    W.grab().save(QStringLiteral(QS_SCREENSHOT_DIR) + QLatin1Char('/') + Name + QStringLiteral(".png"));
}

// A project data module of its own in a temporary folder, the page classes registered, and every
// question answered by a scripted prompt.
class TMainFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        InitClassManager();
        RegisterCoreClasses();
        RegisterFrame<TTestPage>(QStringLiteral("TestPage"));
        RegisterFrame<TDerivedTestPage>(QStringLiteral("DerivedTestPage"));
        TProjectDataSetup setup;
        setup.AppFolder = ResourcesFolder();
        setup.AppDataFolder = Temp.path();
        Project = CreateProjectData<TSQLiteProjectData>(setup);
        Scripted = std::make_shared<TScriptedPrompt>();
        PromptScope = std::make_unique<TPromptScope>(Scripted);
        SetUrlOpener([this](const QUrl& Url) {
            OpenedUrls << Url;
            return true;
        });
    }
    void TearDown() override
    {
        SetUrlOpener({});
        PromptScope.reset();
        Project.reset();
    }

    TMainFormSetup FormSetup(bool Tree = false)
    {
        TMainFormSetup setup;
        setup.CreateTree = Tree;
        setup.ScreenGeometry = [] { return QRect(0, 0, 1920, 1080); };
        setup.HasFont = [](const QString&) { return false; };
        setup.Random = [this](int Range) { return Draws.isEmpty() ? 0 : Draws.takeFirst() % Range; };
        setup.OnCreateError = [this](const QString& Message) { CreateErrors << Message; };
        return setup;
    }

    QVariant Request(const QString& Page, const IDataItemPtr& Item)
    {
        return QVariantList { Page, QVariant::fromValue(Item), QVariant() };
    }

    QTemporaryDir Temp;
    std::unique_ptr<TSQLiteProjectData> Project;
    std::shared_ptr<TScriptedPrompt> Scripted;
    std::unique_ptr<TPromptScope> PromptScope;
    QList<int> Draws;
    QStringList CreateErrors;
    QList<QUrl> OpenedUrls;
};

} // namespace mainfixture
