// The explorer tree: the registered database files and, below each, the levels that the scheme file
// describes. Levels are built when a node is first expanded; the panel talks to the rest of the program
// through the message bus ("request.frame", "request.sql.editor", "server.disconnect").
#pragma once
#include <QAbstractItemModel>
#include <QFont>
#include <QPersistentModelIndex>
#include <QTreeView>
#include <QWidget>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class QAction;
class TDBConnectProperties;
class QMenu;
class QToolBar;
class TViewItem;
class TDefaultViewItem;
class TServerViewItem;
class TxmlNode;
class TPngImageList;
class IServerDataItem;
class IMessageBusEx;

// The tree's nodes: each owns its view item and points to the scheme element of its level, which the
// scheme document owns.
class TTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TTreeModel(QObject* Parent = nullptr);
    ~TTreeModel() override;

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& Index) const override;
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;

    TViewItem* ViewItem(const QModelIndex& Index) const;
    TxmlNode* SchemeNode(const QModelIndex& Index) const;
    // Whether the node's level has been built (it then has children).
    bool HasChildNodes(const QModelIndex& Index) const;

    // Appends a node below Parent (a root node for an invalid Parent); it shows an expand button when
    // the scheme element has children or the view item can expand.
    QModelIndex AddNode(const QModelIndex& Parent, std::unique_ptr<TViewItem> Item, TxmlNode* Scheme);
    // The same for a whole level at once.
    void AddNodes(const QModelIndex& Parent, std::vector<std::unique_ptr<TViewItem>> Items, TxmlNode* Scheme);
    // Frees every node and makes Items the root level.
    void Reset(std::vector<std::unique_ptr<TViewItem>> Items, TxmlNode* Scheme);
    // Frees the children; the node keeps its expand button so that expanding builds the level again.
    void DeleteChildren(const QModelIndex& Index);
    // Drops the expand button of a node whose level turned out empty.
    void SetHasChildren(const QModelIndex& Index, bool Value);
    void Clear();
    // Tells the view that a node's caption, image or font changed (a connection opened or closed).
    void NodeChanged(const QModelIndex& Index);

    void SetImages(TPngImageList* Images) { FImages = Images; }
    // The tree's font, which styled items start from.
    void SetFont(const QFont& Font) { FFont = Font; }

private:
    struct TNode;
    TNode* NodeOf(const QModelIndex& Index) const;
    static void Append(TNode* Parent, std::unique_ptr<TViewItem> Item, TxmlNode* Scheme);
    QModelIndex IndexOf(TNode* Node) const;
    std::unique_ptr<TNode> FRoot;
    TPngImageList* FImages = nullptr;
    QFont FFont;
};

// Before the user's command closes a connection that holds an open transaction: asks, naming the
// database, whether to commit it or roll it back. False when the user cancels or the commit fails (its
// error shown); the connection then stays open with its transaction. True at once for a connection
// without one.
bool AskOpenTransaction(const std::shared_ptr<TDBConnectProperties>& Connect);

class TTreeFrame : public QWidget {
    Q_OBJECT
public:
    explicit TTreeFrame(QWidget* AOwner = nullptr);
    ~TTreeFrame() override;

    QTreeView* Tree = nullptr;

    // Rebuilds the root level from the server list in memory; connects nothing.
    void LoadTree();
    std::shared_ptr<IServerDataItem> CurrentServer() const;
    std::shared_ptr<IServerDataItem> GetNodeServer(const QModelIndex& Node) const;
    bool IsEmpty() const;
    // Publishes "request.frame" for the SQL editor of the focused node's server (or database).
    void RunSQLEditor();
    // The same for the server (or database) whose connection is Connect; nothing when no node has it.
    void RunSQLEditorFor(const TDBConnectProperties* Connect);

    void bnServerConnectClick();
    void bnServerRemoveClick();
    // Sender is the popup item when the command comes from the popup menu; nullptr otherwise.
    void miDisconnectClick(QObject* Sender = nullptr);
    void miRemoveClick();
    void miSQLEditorClick();

    TTreeModel* Model() const { return FModel; }
    // The popup menu of a node: the server menu for server nodes (remembered as the popup node), none
    // for other nodes.
    QMenu* PopupMenuFor(const QModelIndex& Node);
    // Builds the levels of a node that has none yet, as a first expansion does.
    void ExpandNode(const QModelIndex& Node);
    // The picture shown while no database is listed; nullptr while the tree is shown.
    QWidget* EmptyImage() const { return FEmptyImage; }

    // Before the program closes at the user's command: asks about each listed database whose
    // connection holds an open transaction (see AskOpenTransaction). False when the user cancelled.
    bool AskOpenTransactions();

    // Whether an open page works on the connection. A reload keeps such a server's item, and with it the
    // connection, open or closed, as long as the server is still listed; others are closed and dropped.
    std::function<bool(const TDBConnectProperties* Connect)> ConnectionInUse;

    QToolBar* tbTree = nullptr;
    QAction* bnServerAdd = nullptr;
    QAction* bnServerRemove = nullptr;
    QAction* bnServerConnect = nullptr;
    QAction* bnServerInfo = nullptr;
    QAction* bnServerShowAll = nullptr;
    QMenu* pmServer = nullptr;
    QAction* miSQLEditor = nullptr;
    QAction* miDisconnect = nullptr;
    QAction* miRemove = nullptr;
    // Ctrl+Del on the tree: removes the focused server node's database, without asking.
    QAction* acRemoveKey = nullptr;

signals:
    // The root level was built again; the servers that left the list took their connections along.
    void Reloaded();

private:
    void ServersChanged(IMessageBusEx* Sender, const QString& Subject, const QVariant& Data);
    void TreeExpanded(const QModelIndex& Node);
    void TreeDblClick(const QModelIndex& Node);
    // Publishes "request.frame" for the SQL editor of the server or database item of Node.
    void RequestSQLEditor(const QModelIndex& Node);
    void TreeFocusChanged();
    void UpdateEmptyState();
    void ExpandSchemeNode(const QModelIndex& Node, TxmlNode* Level);
    bool AskPassword(const QModelIndex& Node);
    QModelIndex FindServerNode(const QModelIndex& Node) const;
    QModelIndex FocusedNode() const;
    void RemoveServer(const QModelIndex& ServerNode);
    // Tells once about server list entries the tree leaves out.
    void ReportSkipped(const std::vector<TxmlNode*>& Skipped);
    // Tells what the project data module found when it read a damaged server list again.
    void ReportListNotices();
    // A connection of the tree opened or closed: the node's colour and the Connect button follow.
    void ConnectionStateChanged();
    // Every node whose data item is a server (or database) item, in tree order: Under and the nodes
    // below it (the whole tree for an invalid Under).
    std::vector<QModelIndex> ServerItemNodes(const QModelIndex& Under = QModelIndex()) const;
    // The connections that close with a server node: its own and those of the databases below it.
    std::vector<std::shared_ptr<TDBConnectProperties>> ServerConnections(const QModelIndex& ServerNode) const;
    // Asks about the open transactions of the connections; false when the user cancelled.
    static bool AskOpenTransactions(const std::vector<std::shared_ptr<TDBConnectProperties>>& Connections);

    TTreeModel* FModel = nullptr;
    QPersistentModelIndex FPopupNode;
    QWidget* FEmptyImage = nullptr;
    bool FSubscribed = false;
    // Set while the tree itself changes connections (reload, destruction): it refreshes afterwards.
    bool FQuiet = false;
    // The skipped entries told about, by class and file.
    std::set<QString> FReportedSkipped;
};
