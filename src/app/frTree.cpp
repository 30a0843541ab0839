// The explorer tree's model, its frame with toolbar and server menu, and the building of its levels.
#include "app/frTree.h"
#include "Common/MessageBusIntf.h"
#include "Common/ui/BusyInput.h"
#include "Common/ui/GuardedCall.h"
#include "Common/ui/SpTBXDialogs.h"
#include "Common/ui/SpTBXInput.h"
#include "Common/xml/xXML.h"
#include "db/DBConnectProp.h"
#include "platform/CodePage.h"
#include "platform/QsException.h"
#include "project/DBProducer.h"
#include "project/DataView.h"
#include "project/dmProject.h"
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

struct TTreeModel::TNode {
    TNode* Parent = nullptr;
    std::vector<std::unique_ptr<TNode>> Children;
    std::unique_ptr<TViewItem> Item;
    TxmlNode* Scheme = nullptr;
    bool HasChildren = false;
    // The place among its parent's children: children are only ever appended or removed all at once,
    // and a view asks for a node's parent (and so its row) all the time.
    int Row = 0;
};

TTreeModel::TTreeModel(QObject* Parent)
    : QAbstractItemModel(Parent)
    , FRoot(std::make_unique<TNode>())
{
}

TTreeModel::~TTreeModel() = default;

TTreeModel::TNode* TTreeModel::NodeOf(const QModelIndex& Index) const
{
    if (!Index.isValid())
        return FRoot.get();
    return static_cast<TNode*>(Index.internalPointer());
}

QModelIndex TTreeModel::IndexOf(TNode* Node) const
{
    if (!Node || Node == FRoot.get())
        return QModelIndex();
    return createIndex(Node->Row, 0, Node);
}

QModelIndex TTreeModel::index(int Row, int Column, const QModelIndex& Parent) const
{
    TNode* parent = NodeOf(Parent);
    if (Column != 0 || Row < 0 || Row >= int(parent->Children.size()))
        return QModelIndex();
    return createIndex(Row, 0, parent->Children[size_t(Row)].get());
}

QModelIndex TTreeModel::parent(const QModelIndex& Index) const
{
    if (!Index.isValid())
        return QModelIndex();
    return IndexOf(NodeOf(Index)->Parent);
}

int TTreeModel::rowCount(const QModelIndex& Parent) const
{
    if (Parent.column() > 0)
        return 0;
    return int(NodeOf(Parent)->Children.size());
}

int TTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool TTreeModel::hasChildren(const QModelIndex& Parent) const
{
    const TNode* node = NodeOf(Parent);
    return !node->Children.empty() || (Parent.isValid() && node->HasChildren);
}

namespace {

// Colours of the font properties are $BBGGRR.
QColor ColorOf(quint32 Value)
{
    return QColor(int(Value & 0xFF), int((Value >> 8) & 0xFF), int((Value >> 16) & 0xFF));
}

} // namespace

QVariant TTreeModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid())
        return QVariant();
    TViewItem* item = NodeOf(Index)->Item.get();
    if (!item)
        return QVariant();
    switch (Role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return item->Caption();
    case Qt::DecorationRole: {
        const int image = ImageIndexOf(FImages, item->ImageName());
        if (image < 0)
            return QVariant();
        return FImages->Icon(image);
    }
    case Qt::FontRole: {
        TFontProperties* font = item->Font();
        if (!font)
            return QVariant();
        QFont result = FFont;
        result.setBold(font->Style.testFlag(fsBold));
        result.setItalic(font->Style.testFlag(fsItalic));
        result.setUnderline(font->Style.testFlag(fsUnderline));
        result.setStrikeOut(font->Style.testFlag(fsStrikeOut));
        return result;
    }
    case Qt::ForegroundRole: {
        TFontProperties* font = item->Font();
        if (!font || font->Color == TFontProperties::clDefault)
            return QVariant();
        return ColorOf(font->Color);
    }
    default:
        return QVariant();
    }
}

TViewItem* TTreeModel::ViewItem(const QModelIndex& Index) const
{
    return Index.isValid() ? NodeOf(Index)->Item.get() : nullptr;
}

TxmlNode* TTreeModel::SchemeNode(const QModelIndex& Index) const
{
    return Index.isValid() ? NodeOf(Index)->Scheme : nullptr;
}

bool TTreeModel::HasChildNodes(const QModelIndex& Index) const
{
    return !NodeOf(Index)->Children.empty();
}

void TTreeModel::Append(TNode* Parent, std::unique_ptr<TViewItem> Item, TxmlNode* Scheme)
{
    auto node = std::make_unique<TNode>();
    node->Parent = Parent;
    node->Scheme = Scheme;
    node->HasChildren = (Scheme && Scheme->Count() > 0) || (Item && Item->CanExpand());
    node->Item = std::move(Item);
    node->Row = int(Parent->Children.size());
    Parent->Children.push_back(std::move(node));
}

QModelIndex TTreeModel::AddNode(const QModelIndex& Parent, std::unique_ptr<TViewItem> Item, TxmlNode* Scheme)
{
    TNode* parent = NodeOf(Parent);
    const int row = int(parent->Children.size());
    beginInsertRows(Parent, row, row);
    Append(parent, std::move(Item), Scheme);
    endInsertRows();
    return index(row, 0, Parent);
}

void TTreeModel::AddNodes(
    const QModelIndex& Parent, std::vector<std::unique_ptr<TViewItem>> Items, TxmlNode* Scheme)
{
    if (Items.empty())
        return;
    TNode* parent = NodeOf(Parent);
    const int first = int(parent->Children.size());
    // One insertion for the level: the view takes it in at once rather than row by row.
    beginInsertRows(Parent, first, first + int(Items.size()) - 1);
    parent->Children.reserve(parent->Children.size() + Items.size());
    for (auto& item : Items)
        Append(parent, std::move(item), Scheme);
    endInsertRows();
}

void TTreeModel::Reset(std::vector<std::unique_ptr<TViewItem>> Items, TxmlNode* Scheme)
{
    beginResetModel();
    // Moved out first: freeing view items may free server items, whose destructors must not find a
    // half-built list.
    std::vector<std::unique_ptr<TNode>> children = std::move(FRoot->Children);
    FRoot->Children.clear();
    children.clear();
    FRoot->Children.reserve(Items.size());
    for (auto& item : Items)
        Append(FRoot.get(), std::move(item), Scheme);
    endResetModel();
}

void TTreeModel::DeleteChildren(const QModelIndex& Index)
{
    TNode* node = NodeOf(Index);
    if (!node->Children.empty()) {
        beginRemoveRows(Index, 0, int(node->Children.size()) - 1);
        // Moved out first: freeing view items may free server items, whose destructors must not find a
        // half-cleared list.
        std::vector<std::unique_ptr<TNode>> children = std::move(node->Children);
        node->Children.clear();
        children.clear();
        endRemoveRows();
    }
    if (Index.isValid())
        node->HasChildren = true;
}

void TTreeModel::SetHasChildren(const QModelIndex& Index, bool Value)
{
    if (!Index.isValid())
        return;
    NodeOf(Index)->HasChildren = Value;
    emit dataChanged(Index, Index);
}

void TTreeModel::Clear()
{
    beginResetModel();
    std::vector<std::unique_ptr<TNode>> children = std::move(FRoot->Children);
    FRoot->Children.clear();
    children.clear();
    endResetModel();
}

void TTreeModel::NodeChanged(const QModelIndex& Index)
{
    if (Index.isValid())
        emit dataChanged(Index, Index);
}

// ---- the frame

namespace {

// Holds the view's painting while a level is put in or cleared, also when an error leaves early.
class TUpdateGuard {
public:
    explicit TUpdateGuard(QWidget* Widget)
        : FWidget(Widget)
        , FWasEnabled(Widget->updatesEnabled())
    {
        FWidget->setUpdatesEnabled(false);
    }
    ~TUpdateGuard()
    {
        if (FWidget)
            FWidget->setUpdatesEnabled(FWasEnabled);
    }

private:
    QPointer<QWidget> FWidget;
    bool FWasEnabled;
};

// A database with a badge of the command in its lower right corner.
QImage ToolbarImage(int Emblem)
{
    static const char* const badges[] = { "badge/add", "badge/disconnect", "badge/view", "badge/information",
        "badge/remove", "badge/connect" };
    return BadgedImage(QStringLiteral("base/database"), QString::fromLatin1(badges[Emblem]), QSize(24, 24));
}

const char* const ToolbarImages[] = { "server_add", "server_disconnect", "server_view", "server_information",
    "server_delete", "server_connect" };

// The picture shown instead of an empty tree: a database drum with a plus sign, kept in proportion and
// centred in the frame.
class TEmptyImage : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(32, 16, -32, -16);
        if (area.width() <= 0 || area.height() <= 0)
            return;
        // The drawing is 100 by 120 units.
        const qreal scale = qMin(area.width() / 100.0, area.height() / 120.0);
        p.translate(area.center().x() - 50 * scale, area.center().y() - 60 * scale);
        p.scale(scale, scale);
        const QColor line(150, 170, 200);
        const QColor fill(225, 233, 245);
        p.setPen(QPen(line, 3));
        p.setBrush(fill);
        QPainterPath drum;
        drum.moveTo(10, 20);
        drum.lineTo(10, 90);
        drum.arcTo(QRectF(10, 80, 80, 20), 180, 180);
        drum.lineTo(90, 20);
        p.drawPath(drum);
        p.setBrush(Qt::NoBrush);
        for (qreal y : { 43.0, 66.0 })
            p.drawArc(QRectF(10, y - 10, 80, 20), 180 * 16, 180 * 16);
        p.setBrush(fill.lighter(104));
        p.drawEllipse(QRectF(10, 10, 80, 20));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 170, 120));
        p.drawEllipse(QRectF(62, 82, 34, 34));
        p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(79, 90), QPointF(79, 108));
        p.drawLine(QPointF(70, 99), QPointF(88, 99));
    }
};

const TPngImageList& ilTreeToolbar()
{
    static const std::unique_ptr<TPngImageList> list = [] {
        auto result = std::make_unique<TPngImageList>(QSize(24, 24));
        for (int i = 0; i < 6; ++i)
            result->Add(QString::fromLatin1(ToolbarImages[i]), ToolbarImage(i));
        return result;
    }();
    return *list;
}

} // namespace

TTreeFrame::TTreeFrame(QWidget* AOwner)
    : QWidget(AOwner)
{
    setObjectName(QStringLiteral("TreeFrame"));
    resize(320, 240);
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tbTree = new QToolBar(this);
    tbTree->setObjectName(QStringLiteral("tbTree"));
    tbTree->setMovable(false);
    tbTree->setFixedHeight(34);
    tbTree->setIconSize(QSize(24, 24));
    tbTree->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const auto addButton = [&](const char* name, const QString& caption, int image) {
        QAction* action = tbTree->addAction(ilTreeToolbar().Icon(image), caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    bnServerAdd = addButton("bnServerAdd", QStringLiteral("Add"), 0);
    bnServerRemove = addButton("bnServerRemove", QStringLiteral("Remove"), 4);
    tbTree->addSeparator();
    bnServerConnect = addButton("bnServerConnect", QStringLiteral("Connect"), 5);
    bnServerInfo = addButton("bnServerInfo", QStringLiteral("Information"), 3);
    tbTree->addSeparator();
    bnServerShowAll = addButton("bnServerShowAll", QStringLiteral("Show all"), 2);
    layout->addWidget(tbTree);
    connect(bnServerRemove, &QAction::triggered, this,
        [this] { Guarded(this, [this] { bnServerRemoveClick(); }); });
    connect(bnServerConnect, &QAction::triggered, this,
        [this] { Guarded(this, [this] { bnServerConnectClick(); }); });

    // The keys repeat commands of the main window's menu, so they are shown as text only.
    pmServer = new QMenu(this);
    pmServer->setObjectName(QStringLiteral("pmServer"));
    miSQLEditor = pmServer->addAction(QStringLiteral("SQL Editor\tF4"));
    miSQLEditor->setObjectName(QStringLiteral("miSQLEditor"));
    miDisconnect = pmServer->addAction(QStringLiteral("Disconnect"));
    miDisconnect->setObjectName(QStringLiteral("miDisconnect"));
    pmServer->addSeparator();
    miRemove = pmServer->addAction(QStringLiteral("Remove\tCtrl+Del"));
    miRemove->setObjectName(QStringLiteral("miRemove"));
    connect(
        miSQLEditor, &QAction::triggered, this, [this] { Guarded(this, [this] { miSQLEditorClick(); }); });
    connect(miDisconnect, &QAction::triggered, this,
        [this] { Guarded(this, [this] { miDisconnectClick(miDisconnect); }); });
    connect(miRemove, &QAction::triggered, this, [this] { Guarded(this, [this] { miRemoveClick(); }); });

    FModel = new TTreeModel(this);
    FModel->SetImages(ProjectData ? ProjectData->ilTree() : nullptr);
    Tree = new QTreeView(this);
    Tree->setObjectName(QStringLiteral("DBTree"));
    Tree->setFrameShape(QFrame::NoFrame);
    Tree->setHeaderHidden(true);
    Tree->setRootIsDecorated(true);
    Tree->setUniformRowHeights(true);
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A node is selected by its caption, not across the row (a tree view's default): the skin marks the
    // caption only and leaves the indent alone.
    Tree->setSelectionBehavior(QAbstractItemView::SelectItems);
    Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    Tree->setModel(FModel);
    FModel->SetFont(Tree->font());
    // A server's caption is its file's path: the middle goes, the file name stays in sight.
    Tree->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(Tree, 1);
    acRemoveKey = new QAction(this);
    acRemoveKey->setObjectName(QStringLiteral("acRemoveKey"));
    acRemoveKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    acRemoveKey->setShortcutContext(Qt::WidgetShortcut);
    Tree->addAction(acRemoveKey);
    connect(acRemoveKey, &QAction::triggered, this, [this] {
        Guarded(this, [this] {
            const QModelIndex node = FocusedNode();
            if (dynamic_cast<TServerViewItem*>(FModel->ViewItem(node)))
                RemoveServer(node);
        });
    });
    connect(Tree, &QTreeView::expanded, this,
        [this](const QModelIndex& index) { Guarded(this, [&] { TreeExpanded(index); }); });
    connect(Tree, &QTreeView::doubleClicked, this,
        [this](const QModelIndex& index) { Guarded(this, [&] { TreeDblClick(index); }); });
    connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this] { Guarded(this, [this] { TreeFocusChanged(); }); });
    connect(Tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        Guarded(this, [&] {
            if (QMenu* menu = PopupMenuFor(Tree->indexAt(pos)))
                menu->popup(Tree->viewport()->mapToGlobal(pos));
        });
    });

    LoadTree();
    if (ProjectBus) {
        ProjectBus->Subscribe(
            QStringLiteral("servers.change"), TMessageBusClientEvent(this, &TTreeFrame::ServersChanged));
        FSubscribed = true;
    }
}

TTreeFrame::~TTreeFrame()
{
    if (FSubscribed && ProjectBus)
        ProjectBus->Unsubscribe(this);
    // The view must not paint nodes that are being freed; the servers go while the frame is whole, as
    // their connections tell it that they close.
    Tree->setModel(nullptr);
    FQuiet = true;
    FModel->Clear();
}

void TTreeFrame::ServersChanged(IMessageBusEx*, const QString&, const QVariant&)
{
    Guarded(this, [this] { LoadTree(); });
}

void TTreeFrame::LoadTree()
{
    // A failure while loading still leaves the panel showing what it holds.
    struct TFinish {
        TTreeFrame* Frame;
        ~TFinish()
        {
            Frame->UpdateEmptyState();
            Frame->TreeFocusChanged();
        }
    } finish { this };
    std::vector<TxmlNode*> skipped;
    {
        TUpdateGuard update(Tree);
        const bool wasQuiet = std::exchange(FQuiet, true);
        struct TRestore {
            bool& Flag;
            bool Value;
            ~TRestore() { Flag = Value; }
        } restore { FQuiet, wasQuiet };

        TServerProducer producer(nullptr);
        std::unique_ptr<cmProducer::TDataList> servers = producer.Build();
        skipped = producer.Skipped();

        // A server still listed whose connection an open page works on keeps its item: the page goes
        // on with it, and asking for its pages again finds them. So does one whose connection holds an
        // open transaction, which closing would roll back unasked. Every other connection closes. The
        // list may have been read again from the file meanwhile, so a server is found by its file,
        // never by its element.
        std::vector<IDataItemPtr> old;
        old.reserve(size_t(FModel->rowCount()));
        std::unordered_multimap<QString, IDataItemPtr> held;
        for (int row = 0; row < FModel->rowCount(); ++row) {
            auto* item = dynamic_cast<TServerViewItem*>(FModel->ViewItem(FModel->index(row, 0)));
            if (!item)
                continue;
            old.push_back(item->Data());
            auto previous = Supports<IServerDataItem>(item->Data());
            const std::shared_ptr<TDBConnectProperties> connect = previous ? previous->GetConnect() : nullptr;
            if (connect && ((ConnectionInUse && ConnectionInUse(connect.get())) || connect->InTransaction()))
                held.emplace(connect->Server(), item->Data());
        }
        std::vector<IDataItemPtr> level;
        level.reserve(size_t(servers->Count()));
        std::unordered_set<const IDataItem*> kept;
        for (const IDataItemPtr& server : *servers) {
            IDataItemPtr item = server;
            if (!held.empty()) {
                const auto found = held.find(Supports<IServerDataItem>(server)->GetConnect()->Server());
                if (found != held.end() && typeid(*found->second) == typeid(*server)) {
                    item = found->second;
                    held.erase(found);
                    kept.insert(item.get());
                    // The element it was read from may be gone with the list read before.
                    if (auto keptServer = std::dynamic_pointer_cast<TServerDataItem>(item))
                        keptServer->SetNode(Supports<IServerDataItem>(server)->GetNode());
                }
            }
            level.push_back(std::move(item));
        }
        std::vector<std::shared_ptr<TDBConnectProperties>> closing;
        for (const IDataItemPtr& item : old) {
            if (kept.count(item.get()))
                continue;
            std::shared_ptr<TDBConnectProperties> connect = Supports<IServerDataItem>(item)->GetConnect();
            if (connect && connect->Connected())
                closing.push_back(std::move(connect));
        }
        old.clear();
        // Pages on a dropped server keep a closed object; they learn of it as after a Disconnect.
        for (const auto& connect : closing) {
            connect->Disconnect();
            PublishConnection(QStringLiteral("server.disconnect"), connect.get());
        }

        FPopupNode = QPersistentModelIndex();
        TxmlNode* serverLevel = Scheme::ServerNode(ProjectData ? ProjectData->XML() : nullptr);
        std::vector<std::unique_ptr<TViewItem>> nodes;
        nodes.reserve(level.size());
        for (const IDataItemPtr& server : level) {
            if (auto watched = Supports<IServerDataItem>(server)->GetConnect())
                connect(watched.get(), &TDBConnectProperties::StateChanged, this,
                    &TTreeFrame::ConnectionStateChanged, Qt::UniqueConnection);
            nodes.push_back(std::make_unique<TServerViewItem>(server));
        }
        FModel->Reset(std::move(nodes), serverLevel);
        if (FModel->rowCount() > 0)
            Tree->setCurrentIndex(FModel->index(0, 0));
    }
    ReportSkipped(skipped);
    ReportListNotices();
    emit Reloaded();
}

void TTreeFrame::ReportSkipped(const std::vector<TxmlNode*>& Skipped)
{
    QStringList lines;
    for (TxmlNode* node : Skipped) {
        const QString className = node->GetValues("class");
        // By what it holds: the list read again from the file has new elements for the same entries.
        if (!FReportedSkipped.insert(className + QLatin1Char('\n') + node->GetValues("server")).second)
            continue;
        QString file = QString::fromUtf8(CodePage::FromUnicode(node->GetValues("server")));
        if (file.isEmpty())
            file = QStringLiteral("(no file)");
        lines << (className.isEmpty() ? QStringLiteral("%1 (no class)").arg(file)
                                      : QStringLiteral("%1 (class \"%2\")").arg(file, className));
    }
    if (lines.isEmpty())
        return;
    const QString list = ProjectData ? ProjectData->DataPath() + QStringLiteral("servers.xml")
                                     : QStringLiteral("servers.xml");
    const QString text
        = QStringLiteral("These entries of the list of databases were skipped: their class names no kind of "
                         "database that this program opens. They stay in \"%1\" as they are.\n\n")
              .arg(list)
        + lines.join(QLatin1Char('\n'));
    // After the loading, so that the tree (at start-up: the whole window) is there behind the message.
    QMetaObject::invokeMethod(
        this, [text] { Guarded([&] { Prompt().MessageDlg(text, mbOK, mtWarning, {}); }); },
        Qt::QueuedConnection);
}

void TTreeFrame::ReportListNotices()
{
    if (!ProjectData)
        return;
    const QStringList notices = ProjectData->TakeChangeNotices();
    if (notices.isEmpty())
        return;
    QMetaObject::invokeMethod(
        this,
        [notices] {
            for (const QString& notice : notices)
                Guarded([&] { Prompt().MessageDlg(notice, mbOK, mtWarning, {}); });
        },
        Qt::QueuedConnection);
}

void TTreeFrame::ConnectionStateChanged()
{
    if (FQuiet)
        return;
    Guarded(this, [this] {
        for (int row = 0; row < FModel->rowCount(); ++row)
            FModel->NodeChanged(FModel->index(row, 0));
        TreeFocusChanged();
    });
}

bool AskOpenTransaction(const std::shared_ptr<TDBConnectProperties>& Connect)
{
    if (!Connect || !Connect->InTransaction())
        return true;
    const QString database = Connect->GetDatabase();
    const int answer = SpTBXMessageDlg(
        QStringLiteral("The database \"%1\" has a transaction that is not committed./n/n"
                       "Yes commits it, No rolls it back, Cancel keeps the database open as it is."),
        { database }, mbYes | mbNo | mbCancel, mtConfirmation);
    if (answer != mrYes && answer != mrNo)
        return false;
    // The question ran an event loop in which the connection may have closed, taking the transaction.
    if (!Connect->InTransaction())
        return true;
    try {
        Connect->ExecSQL(answer == mrYes ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    } catch (const Exception& e) {
        // A commit that the engine refuses (a locked file, a deferred constraint) leaves the transaction
        // open: closing now would throw the changes away.
        SpTBXShowMessage(answer == mrYes
                ? QStringLiteral("The transaction of \"%1\" was not committed:/n%2")
                : QStringLiteral("The transaction of \"%1\" was not rolled back:/n%2"),
            { database, e.Message() }, mtError);
        return false;
    }
    return true;
}

bool TTreeFrame::AskOpenTransactions(const std::vector<std::shared_ptr<TDBConnectProperties>>& Connections)
{
    for (const auto& connect : Connections)
        if (!AskOpenTransaction(connect))
            return false;
    return true;
}

bool TTreeFrame::AskOpenTransactions()
{
    // Held here, so a reload during a question cannot free a connection that is still to be asked about.
    std::vector<std::shared_ptr<TDBConnectProperties>> connections;
    for (int row = 0; row < FModel->rowCount(); ++row)
        for (auto& connect : ServerConnections(FModel->index(row, 0)))
            connections.push_back(std::move(connect));
    return AskOpenTransactions(connections);
}

std::vector<std::shared_ptr<TDBConnectProperties>> TTreeFrame::ServerConnections(
    const QModelIndex& ServerNode) const
{
    std::vector<std::shared_ptr<TDBConnectProperties>> result;
    auto* server = dynamic_cast<TServerViewItem*>(FModel->ViewItem(ServerNode));
    if (!server)
        return result;
    if (auto connect = server->Server()->GetConnect())
        result.push_back(std::move(connect));
    // Only this server's levels: asking for every server in turn must not walk the whole tree each time.
    for (const QModelIndex& node : ServerItemNodes(ServerNode)) {
        // A database item opens its database when asked for its connection; looking must not.
        const auto database = std::dynamic_pointer_cast<TDatabaseDataItem>(
            static_cast<TDefaultViewItem*>(FModel->ViewItem(node))->Data());
        if (database && database->Connection())
            result.push_back(database->Connection());
    }
    return result;
}

std::vector<QModelIndex> TTreeFrame::ServerItemNodes(const QModelIndex& Under) const
{
    const bool database = Scheme::HasDatabaseLevel(ProjectData ? ProjectData->XML() : nullptr);
    std::vector<QModelIndex> result;
    std::vector<QModelIndex> pending { Under };
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        for (int row = FModel->rowCount(parent) - 1; row >= 0; --row)
            pending.push_back(FModel->index(row, 0, parent));
        if (auto* item = dynamic_cast<TDefaultViewItem*>(FModel->ViewItem(parent))) {
            const bool fits = database ? Supports<IDatabaseDataItem>(item->Data()) != nullptr
                                       : Supports<IServerDataItem>(item->Data()) != nullptr;
            if (fits)
                result.push_back(parent);
        }
    }
    return result;
}

bool TTreeFrame::IsEmpty() const
{
    return FModel->rowCount() == 0;
}

void TTreeFrame::UpdateEmptyState()
{
    const bool empty = IsEmpty();
    Tree->setVisible(!empty);
    bnServerRemove->setEnabled(!empty);
    bnServerInfo->setEnabled(!empty);
    if (!empty) {
        delete FEmptyImage;
        FEmptyImage = nullptr;
    } else if (!FEmptyImage) {
        FEmptyImage = new TEmptyImage(this);
        FEmptyImage->setObjectName(QStringLiteral("DBTREEIMAGE"));
        static_cast<QVBoxLayout*>(layout())->addWidget(FEmptyImage, 1);
    }
}

QModelIndex TTreeFrame::FocusedNode() const
{
    return Tree->currentIndex();
}

QModelIndex TTreeFrame::FindServerNode(const QModelIndex& Node) const
{
    for (QModelIndex node = Node; node.isValid(); node = node.parent())
        if (dynamic_cast<TServerViewItem*>(FModel->ViewItem(node)))
            return node;
    return QModelIndex();
}

std::shared_ptr<IServerDataItem> TTreeFrame::GetNodeServer(const QModelIndex& Node) const
{
    const QModelIndex server = FindServerNode(Node);
    if (!server.isValid())
        return nullptr;
    return static_cast<TServerViewItem*>(FModel->ViewItem(server))->Server();
}

std::shared_ptr<IServerDataItem> TTreeFrame::CurrentServer() const
{
    return GetNodeServer(FocusedNode());
}

void TTreeFrame::TreeExpanded(const QModelIndex& Node)
{
    if (!FModel->HasChildNodes(Node))
        ExpandNode(Node);
}

void TTreeFrame::ExpandNode(const QModelIndex& Node)
{
    if (!Node.isValid() || FModel->HasChildNodes(Node))
        return;
    // Opening the file and reading its lists take their time; clicks given meanwhile are not replayed.
    const TBusyInput busy;
    QPersistentModelIndex node(Node);
    QPointer<TTreeFrame> self(this);
    // Whatever happens, a node left without children loses its button, and the Connect button follows.
    struct TFinish {
        QPointer<TTreeFrame> Frame;
        QPersistentModelIndex Node;
        ~TFinish()
        {
            if (!Frame)
                return;
            if (Node.isValid()) {
                Frame->FModel->NodeChanged(Node);
                if (!Frame->FModel->HasChildNodes(Node)) {
                    Frame->FModel->SetHasChildren(Node, false);
                    Frame->Tree->collapse(Node);
                }
            }
            Frame->TreeFocusChanged();
        }
    } finish { self, node };

    // Only putting a level in holds the view's painting: the statements that open the file and read its
    // lists let the window answer, and the tree paints then, as it does under the password question.
    TViewItem* item = FModel->ViewItem(node);
    if (item->CanExpand()) {
        std::unique_ptr<TViewList> list = item->Expand();
        if (list) {
            const TUpdateGuard update(Tree);
            FModel->AddNodes(node, list->TakeItems(), FModel->SchemeNode(node));
        }
        return;
    }
    TxmlNode* scheme = FModel->SchemeNode(node);
    if (!scheme)
        throw Exception(QStringLiteral("Can not expand node"));
    std::vector<TxmlNode*> levels;
    for (TxmlNode* level : *scheme)
        if (level->IsName("node"))
            levels.push_back(level);
    for (TxmlNode* level : levels) {
        try {
            ExpandSchemeNode(node, level);
        } catch (const EDBEncrypted&) {
            const bool retry = AskPassword(node);
            // The question ran an event loop: a reload may have freed the node meanwhile.
            if (!self || !node.isValid())
                return;
            if (retry)
                ExpandSchemeNode(node, level);
        }
    }
}

void TTreeFrame::ExpandSchemeNode(const QModelIndex& Node, TxmlNode* Level)
{
    auto parent = dynamic_cast<TDefaultViewItem*>(FModel->ViewItem(Node));
    if (!parent)
        throw Exception(QStringLiteral("Can not expand node"));
    QPersistentModelIndex node(Node);
    std::vector<std::unique_ptr<TViewItem>> items = Scheme::BuildLevel(parent, Level);
    // Building announced "server.connect", whose answer may have changed the tree.
    if (!node.isValid())
        return;
    const TUpdateGuard update(Tree);
    FModel->AddNodes(node, std::move(items), Level);
}

bool TTreeFrame::AskPassword(const QModelIndex& Node)
{
    std::shared_ptr<IServerDataItem> server = GetNodeServer(Node);
    if (!server)
        return false;
    // The connection is held here, so a reload during the question cannot free it under us.
    std::shared_ptr<TDBConnectProperties> connect = server->GetConnect();
    QPointer<TTreeFrame> self(this);
    QPersistentModelIndex node(Node);
    QString password;
    for (;;) {
        if (!SpTBXInputQuery(
                QStringLiteral("Database is encrypted"), QStringLiteral("Password:"), password, true))
            return false;
        // The question ran an event loop: a reload may have dropped the server meanwhile.
        if (!self || !node.isValid())
            return false;
        connect->SetPassword(password);
        connect->Connect(QString());
        if (connect->Connected())
            return true;
    }
}

void TTreeFrame::TreeFocusChanged()
{
    const QModelIndex server = FindServerNode(FocusedNode());
    bnServerConnect->setEnabled(server.isValid());
    bool connected = false;
    if (server.isValid()) {
        std::shared_ptr<TDBConnectProperties> connect
            = static_cast<TServerViewItem*>(FModel->ViewItem(server))->Server()->GetConnect();
        connected = connect && connect->Connected();
    }
    bnServerConnect->setIcon(ilTreeToolbar().Icon(connected ? 1 : 5));
}

void TTreeFrame::bnServerConnectClick()
{
    const QModelIndex server = FindServerNode(FocusedNode());
    if (!server.isValid())
        return;
    std::shared_ptr<TDBConnectProperties> connect
        = static_cast<TServerViewItem*>(FModel->ViewItem(server))->Server()->GetConnect();
    if (connect->Connected()) {
        miDisconnectClick(nullptr);
    } else {
        QPersistentModelIndex node(server);
        ExpandNode(node);
        if (node.isValid() && FModel->HasChildNodes(node))
            Tree->expand(node);
    }
    TreeFocusChanged();
}

void TTreeFrame::miDisconnectClick(QObject* Sender)
{
    QModelIndex server;
    if (Sender == miDisconnect && FPopupNode.isValid())
        server = FPopupNode;
    else
        server = FindServerNode(FocusedNode());
    if (!server.isValid())
        return;
    std::shared_ptr<TDBConnectProperties> connect
        = static_cast<TServerViewItem*>(FModel->ViewItem(server))->Server()->GetConnect();
    QPersistentModelIndex node(server);
    QPointer<TTreeFrame> self(this);
    if (!AskOpenTransactions(ServerConnections(server)) || !self)
        return;
    connect->Disconnect();
    // A question may have run an event loop in which a reload rebuilt the tree.
    if (node.isValid()) {
        TUpdateGuard update(Tree);
        // The focus leaves the levels that go away for their server.
        if (FindServerNode(FocusedNode()) == node && FocusedNode() != node)
            Tree->setCurrentIndex(node);
        Tree->collapse(node);
        FModel->DeleteChildren(node);
        FModel->NodeChanged(node);
    }
    FPopupNode = QPersistentModelIndex();
    PublishConnection(QStringLiteral("server.disconnect"), connect.get());
    TreeFocusChanged();
}

void TTreeFrame::miSQLEditorClick()
{
    if (!FPopupNode.isValid())
        return;
    std::shared_ptr<IServerDataItem> server = GetNodeServer(FPopupNode);
    if (server)
        PublishConnection(QStringLiteral("request.sql.editor"), server->GetConnect().get());
}

void TTreeFrame::RequestSQLEditor(const QModelIndex& Node)
{
    auto* item = static_cast<TDefaultViewItem*>(FModel->ViewItem(Node));
    if (ProjectBus)
        ProjectBus->Publish(QStringLiteral("request.frame"),
            QVariantList { QStringLiteral("SQLEditor"), QVariant::fromValue(item->Data()),
                ObjectToVariant(FModel->SchemeNode(Node)) });
}

void TTreeFrame::RunSQLEditor()
{
    const bool database = Scheme::HasDatabaseLevel(ProjectData ? ProjectData->XML() : nullptr);
    for (QModelIndex node = FocusedNode(); node.isValid(); node = node.parent()) {
        auto item = dynamic_cast<TDefaultViewItem*>(FModel->ViewItem(node));
        if (!item)
            continue;
        const bool fits = database ? Supports<IDatabaseDataItem>(item->Data()) != nullptr
                                   : Supports<IServerDataItem>(item->Data()) != nullptr;
        if (!fits)
            continue;
        RequestSQLEditor(node);
        return;
    }
}

void TTreeFrame::RunSQLEditorFor(const TDBConnectProperties* Connect)
{
    if (!Connect)
        return;
    for (const QModelIndex& node : ServerItemNodes()) {
        auto* item = static_cast<TDefaultViewItem*>(FModel->ViewItem(node));
        // A database item opens its database when asked for its connection; looking must not.
        const auto database = std::dynamic_pointer_cast<TDatabaseDataItem>(item->Data());
        const auto connection
            = database ? database->Connection() : Supports<IServerDataItem>(item->Data())->GetConnect();
        if (connection.get() != Connect)
            continue;
        RequestSQLEditor(node);
        return;
    }
}

void TTreeFrame::TreeDblClick(const QModelIndex&)
{
    const QModelIndex node = FocusedNode();
    if (!node.isValid())
        return;
    TxmlNode* scheme = FModel->SchemeNode(node);
    if (!scheme || scheme->GetValues("action").isEmpty())
        return;
    auto item = dynamic_cast<TDefaultViewItem*>(FModel->ViewItem(node));
    if (!item)
        return;
    if (ProjectBus)
        ProjectBus->Publish(QStringLiteral("request.frame"),
            QVariantList {
                QStringLiteral("ObjectAction"), QVariant::fromValue(item->Data()), ObjectToVariant(scheme) });
}

QMenu* TTreeFrame::PopupMenuFor(const QModelIndex& Node)
{
    if (!dynamic_cast<TServerViewItem*>(FModel->ViewItem(Node)))
        return nullptr;
    FPopupNode = Node;
    return pmServer;
}

void TTreeFrame::RemoveServer(const QModelIndex& ServerNode)
{
    if (!ProjectData)
        return;
    QPersistentModelIndex node(ServerNode);
    QPointer<TTreeFrame> self(this);
    if (!AskOpenTransactions(ServerConnections(ServerNode)) || !self || !node.isValid())
        return;
    const std::shared_ptr<TDBConnectProperties> connect
        = static_cast<TServerViewItem*>(FModel->ViewItem(node))->Server()->GetConnect();
    // By its file: another window may have saved the list since, which then is read again. When the
    // list cannot be saved, the error passes on and list and tree stay as they were.
    if (connect)
        ProjectData->RemoveServer(connect->Server());
    // Also when nothing was removed: the list read again may hold what another window changed.
    LoadTree();
}

void TTreeFrame::bnServerRemoveClick()
{
    const QModelIndex server = FindServerNode(FocusedNode());
    if (!server.isValid())
        return;
    QPersistentModelIndex node(server);
    const QString caption = FModel->ViewItem(server)->Caption();
    if (SpTBXMessageDlg(QStringLiteral("Remove server %1?"), { caption }, mbOK | mbCancel, mtConfirmation)
        != mrOk)
        return;
    if (node.isValid())
        RemoveServer(node);
}

void TTreeFrame::miRemoveClick()
{
    if (FPopupNode.isValid())
        RemoveServer(FPopupNode);
}
