#include "pages/frSQLEdit.h"
#include "Common/GraphUtils.h"
#include "Common/MessageBusIntf.h"
#include "Common/ui/BusyInput.h"
#include "Common/ui/DialogFit.h"
#include "Common/ui/GuardedCall.h"
#include "db/DBConnectProp.h"
#include "pages/frData.h"
#include "pages/frSQLEditor.h"
#include "pages/frSQLHistory.h"
#include "platform/QsException.h"
#include "project/dmProject.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>
#include <optional>

namespace {

const QStringList kConnectionSubjects
    = { QStringLiteral("server.disconnect"), QStringLiteral("server.connect") };
const QColor kDisabledBack(232, 232, 232);

QIcon SQLEditIcon(int Index)
{
    TPngImageList* images = ProjectData ? ProjectData->ilSQLEdit() : nullptr;
    return images && Index < images->Count() ? images->Icon(Index) : QIcon();
}

bool IsBlank(const QString& SQL)
{
    for (QChar c : SQL)
        if (c.unicode() > ' ')
            return false;
    return true;
}

} // namespace

TSQLEditFrame::TSQLEditFrame(QWidget* AOwner)
    : TCommonFrame(AOwner)
{
    setObjectName(QString());
    resize(672, 468);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Toolbar = new QToolBar(tr("Toolbar"), this);
    FitBarHeight(Toolbar, 26, 16);
    Toolbar->setMovable(false);
    Toolbar->setFloatable(false);
    Toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Toolbar->setIconSize(QSize(16, 16));
    miExecute = new QAction(SQLEditIcon(0), tr("Execute [F9]"), this);
    miExecute->setShortcut(QKeySequence(Qt::Key_F9));
    miExecute->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(miExecute);
    connect(miExecute, &QAction::triggered, this, [this] { Guarded(this, [this] { miExecuteClick(); }); });
    miShowNull = new QAction(SQLEditIcon(1), tr("Show {null} values"), this);
    miShowNull->setCheckable(true);
    connect(miShowNull, &QAction::triggered, this, [this] { Guarded(this, [this] { miShowNullClick(); }); });
    Toolbar->addAction(miExecute);
    Toolbar->addSeparator();
    Toolbar->addAction(miShowNull);
    layout->addWidget(Toolbar);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    sp1 = splitter;
    splitter->setChildrenCollapsible(false);

    pnHistory = new QWidget(splitter);
    auto* historyLayout = new QVBoxLayout(pnHistory);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    historyLayout->setSpacing(0);
    auto* historyBar = new QWidget(pnHistory);
    historyBar->setAutoFillBackground(true);
    historyBar->setBackgroundRole(QPalette::Button);
    auto* barLayout = new QHBoxLayout(historyBar);
    barLayout->setContentsMargins(4, 0, 0, 0);
    barLayout->setSpacing(0);
    barLayout->addWidget(new QLabel(tr("History"), historyBar), 1);
    btHistoryMinimize = new QToolButton(historyBar);
    btHistoryMinimize->setAutoRaise(true);
    btHistoryMinimize->setCheckable(true);
    btHistoryMinimize->setArrowType(Qt::UpArrow);
    btHistoryMinimize->setFixedSize(16, 14);
    barLayout->addWidget(btHistoryMinimize);
    historyLayout->addWidget(historyBar);
    connect(btHistoryMinimize, &QToolButton::toggled, this, [this, historyBar](bool minimized) {
        HistoryFrame->setVisible(!minimized);
        btHistoryMinimize->setArrowType(minimized ? Qt::DownArrow : Qt::UpArrow);
        const int barHeight = historyBar->sizeHint().height();
        pnHistory->setMaximumHeight(minimized ? barHeight : QWIDGETSIZE_MAX);
        // The editor gives and takes the room.
        QList<int> sizes = sp1->sizes();
        const int target = minimized ? barHeight : 74;
        const int delta = std::min(sizes[1], target - sizes[0]);
        sizes[0] += delta;
        sizes[1] -= delta;
        sp1->setSizes(sizes);
    });
    HistoryFrame = new TSQLHistoryFrame(pnHistory);
    historyLayout->addWidget(HistoryFrame, 1);
    HistoryFrame->SetOnSelect([this](QObject* Sender, const QString& SQL) { HistorySelect(Sender, SQL); });

    pnEditor = new QWidget(splitter);
    auto* editorLayout = new QVBoxLayout(pnEditor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    Editor = new TSQLEditorFrame(pnEditor);
    editorLayout->addWidget(Editor);
    setFocusProxy(Editor);
    // This page neither offers nor marks tables.
    Editor->OnTablesList = nullptr;
    Editor->OnTableCheckWord = nullptr;
    Editor->OnAliasCheckWord = nullptr;

    pnGrid = new QWidget(splitter);
    auto* gridLayout = new QVBoxLayout(pnGrid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    DataFrame = new TDataFrame(pnGrid);
    gridLayout->addWidget(DataFrame);
    splitter->setHandleWidth(5);
    splitter->setSizes({ 74, 468 - 26 - 74 - 204 - 25, 204 });
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    Statusbar = new QStatusBar(this);
    Statusbar->setSizeGripEnabled(false);
    liCountCaption = new QLabel(tr("Count: "), Statusbar);
    liCount = new QLabel(Statusbar);
    liCount->setMinimumWidth(60);
    auto* si1 = new QFrame(Statusbar);
    si1->setFrameShape(QFrame::VLine);
    si1->setFrameShadow(QFrame::Sunken);
    liTimeCaption = new QLabel(tr("Time: "), Statusbar);
    liTime = new QLabel(Statusbar);
    Statusbar->addWidget(liCountCaption);
    Statusbar->addWidget(liCount);
    Statusbar->addWidget(si1);
    liNotice = new QLabel(Statusbar);
    liNotice->setObjectName(QStringLiteral("liNotice"));
    QPalette noticePalette = liNotice->palette();
    noticePalette.setColor(QPalette::WindowText, QColor(170, 60, 0));
    liNotice->setPalette(noticePalette);
    auto* si2 = new QFrame(Statusbar);
    si2->setFrameShape(QFrame::VLine);
    si2->setFrameShadow(QFrame::Sunken);
    Statusbar->addWidget(liTimeCaption);
    Statusbar->addWidget(liTime);
    Statusbar->addWidget(si2);
    Statusbar->addWidget(liNotice, 1);
    layout->addWidget(Statusbar);

    // The editor's popup offers the toolbar's commands; the key shows as text only, the toolbar's
    // action owns the shortcut.
    pmEditor = new QMenu(this);
    auto* executeItem = pmEditor->addAction(miExecute->icon(), tr("Execute") + QLatin1Char('\t') + tr("F9"));
    connect(executeItem, &QAction::triggered, miExecute, &QAction::trigger);
    connect(miExecute, &QAction::changed, executeItem,
        [this, executeItem] { executeItem->setEnabled(miExecute->isEnabled()); });
    pmEditor->addAction(miShowNull);
    Editor->Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Editor->Editor, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& Pos) { pmEditor->popup(Editor->Editor->mapToGlobal(Pos)); });

    TickCount = [] {
        static QElapsedTimer timer;
        if (!timer.isValid())
            timer.start();
        return timer.elapsed();
    };

    FBus = ProjectBus;
    if (FBus)
        FBus->Subscribe(kConnectionSubjects, TMessageBusClientEvent(this, &TSQLEditFrame::ConnectionChanged));
}

TSQLEditFrame::~TSQLEditFrame()
{
    // The bus keeps no reference to the page; leave before the components go. A bus freed at
    // shutdown before the page has cleared ProjectBus, and then has nothing to leave.
    if (FBus && FBus == ProjectBus)
        FBus->Unsubscribe(kConnectionSubjects, this);
}

bool TSQLEditFrame::Accept(const IDataItemPtr& DataItem, TxmlNode* /*Scheme*/)
{
    auto item = Supports<IDBDataItem>(DataItem);
    if (!item)
        return false;
    auto server = item->Server();
    return server && FProperties && server->GetConnect() == FProperties;
}

void TSQLEditFrame::Open(const IDataItemPtr& DataItem, TxmlNode* Scheme)
{
    TCommonFrame::Open(DataItem, Scheme);
    QString caption = tr("SQL Editor");
    const QString database = FProperties ? FProperties->GetDatabase() : QString();
    if (!database.isEmpty())
        caption += QStringLiteral(": ") + database;
    SetCaption(caption);
}

void TSQLEditFrame::SetProperties(const std::shared_ptr<TDBConnectProperties>& Value)
{
    if (!Value)
        throw EAssertionFailed(QStringLiteral("Properties is nil"), "frSQLEdit", 139);
    if (FProperties)
        disconnect(FProperties.get(), &TDBConnectProperties::StateChanged, this, nullptr);
    TCommonFrame::SetProperties(Value);
    Editor->SetProperties(Value.get());
    // Another page's statement may reopen a file that the tree disconnected; no bus message tells
    // of that, and the page must not stay grey over an open connection.
    connect(Value.get(), &TDBConnectProperties::StateChanged, this, [this] {
        Guarded(this, [this] {
            if (FProperties && !IsConnectionLost())
                SetConnectedLook(FProperties->Connected());
        });
    });
}

void TSQLEditFrame::ConnectionLost()
{
    SetConnectedLook(false);
    // Greyed like a closed connection, but the statement typed and the rows shown stay to be selected
    // and copied.
    Editor->setEnabled(true);
    DataFrame->View->setEnabled(true);
    TCommonFrame::ConnectionLost();
}

void TSQLEditFrame::miExecuteClick()
{
    ExecuteStatement(Editor->SQL());
}

void TSQLEditFrame::ExecuteStatement(const QString& SQL)
{
    if (IsBlank(SQL))
        return;
    // F9 reaches the page even while the toolbar is greyed out.
    if (!Toolbar->isEnabled() || IsConnectionLost() || !FProperties)
        return;
    HistoryFrame->Add(SQL);
    // Keys and clicks given while the statement runs (a second F9) must not run it again. The rows of a
    // select are computed while they are copied: that is part of the run.
    std::optional<TBusyInput> busy(std::in_place);
    // The question after 1000 records runs an event loop; the connection must outlive the copy.
    const std::shared_ptr<TDBConnectProperties> connection = FProperties;
    std::unique_ptr<TDataSet> dataset;
    std::optional<QString> error;
    {
        // The statement runs on this thread: the window cannot answer meanwhile, and says so.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        try {
            const qint64 t0 = TickCount();
            dataset = connection->OpenSQL(SQL);
            const qint64 t1 = TickCount();
            liTime->setText(FormatElapsedTime(t1 - t0));
        } catch (const Exception& e) {
            error = e.Message();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    if (error) {
        busy.reset();
        SpTBXShowMessage(QStringLiteral("%1"), { *error }, mtError);
        return;
    }
    // Only the first statement runs; the rest of the text must not look as if it had.
    liNotice->setText(connection->HasFurtherStatements(SQL)
            ? tr("Only the first statement was executed; the statements after it were not.")
            : QString());
    const QPointer<TSQLEditFrame> self(this);
    try {
        DataFrame->Open(dataset.get(), 0);
    } catch (...) {
        // The previous result went with the first row copied, and the grid shows none after a copy that
        // failed or was stopped: neither does the status bar.
        if (self) {
            liCount->clear();
            liTime->clear();
        }
        throw;
    }
    if (!self)
        return;
    liCount->setText(QLocale().toString(qint64(DataFrame->RowCount())));
}

void TSQLEditFrame::miShowNullClick()
{
    TDataOptions options = DataFrame->Options();
    options.setFlag(dotShowNull, miShowNull->isChecked());
    DataFrame->SetOptions(options);
}

void TSQLEditFrame::HistorySelect(QObject* /*Sender*/, const QString& SQL)
{
    Editor->SetSQL(SQL);
}

void TSQLEditFrame::ConnectionChanged(
    IMessageBusEx* /*Sender*/, const QString& /*Subject*/, const QVariant& Data)
{
    Guarded(this, [&] {
        auto* connection = VariantToObject<TDBConnectProperties>(Data);
        if (!connection || connection != FProperties.get() || IsConnectionLost())
            return;
        SetConnectedLook(connection->Connected());
    });
}

void TSQLEditFrame::SetConnectedLook(bool Connected)
{
    Editor->setEnabled(Connected);
    Editor->SetPaper(Connected ? QColor() : kDisabledBack);
    DataFrame->SetConnected(Connected);
    Toolbar->setEnabled(Connected);
    miExecute->setEnabled(Connected);
}

void RegisterSQLEditorPages()
{
    RegisterFrame<TSQLEditFrame>(QStringLiteral("SQLEditor"));
}
