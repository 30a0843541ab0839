// The main window's page for writing and running SQL against one connection: toolbar, statement
// history, SQL editor, result grid and a status bar with row count and time. It follows its
// connection through the message bus and greys out while the connection is closed.
#pragma once
#include "pages/cmFrame.h"
#include <QVariant>
#include <functional>

class IMessageBusEx;
class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QStatusBar;
class QToolBar;
class QToolButton;
class TDataFrame;
class TSQLEditorFrame;
class TSQLHistoryFrame;

class TSQLEditFrame : public TCommonFrame {
    Q_OBJECT

public:
    explicit TSQLEditFrame(QWidget* AOwner = nullptr);
    ~TSQLEditFrame() override;

    bool Accept(const IDataItemPtr& DataItem, TxmlNode* Scheme) override;
    void Open(const IDataItemPtr& DataItem, TxmlNode* Scheme) override;
    // A null connection is a configuration fault.
    void SetProperties(const std::shared_ptr<TDBConnectProperties>& Value) override;
    void ConnectionLost() override;

    // Runs the first statement of SQL and shows its rows; blank text does nothing.
    void ExecuteStatement(const QString& SQL);
    void miExecuteClick();
    void miShowNullClick();
    void HistorySelect(QObject* Sender, const QString& SQL);
    void ConnectionChanged(IMessageBusEx* Sender, const QString& Subject, const QVariant& Data);

    // Milliseconds of a monotonic clock; replaceable so tests can time statements.
    std::function<qint64()> TickCount;

    QToolBar* Toolbar = nullptr;
    QAction* miExecute = nullptr;
    QAction* miShowNull = nullptr;
    QWidget* pnHistory = nullptr;
    QToolButton* btHistoryMinimize = nullptr;
    TSQLHistoryFrame* HistoryFrame = nullptr;
    QWidget* pnEditor = nullptr;
    TSQLEditorFrame* Editor = nullptr;
    QSplitter* sp1 = nullptr;
    QWidget* pnGrid = nullptr;
    TDataFrame* DataFrame = nullptr;
    QStatusBar* Statusbar = nullptr;
    QLabel* liCountCaption = nullptr;
    QLabel* liCount = nullptr;
    QLabel* liTimeCaption = nullptr;
    QLabel* liTime = nullptr;
    // Says when the text held statements after the first one, which did not run.
    QLabel* liNotice = nullptr;
    QMenu* pmEditor = nullptr;

private:
    void SetConnectedLook(bool Connected);
    IMessageBusEx* FBus = nullptr; // the bus subscribed to, so the page leaves the same one
};

// Registers the page classes of this unit in the page family ("SQLEditor").
void RegisterSQLEditorPages();
