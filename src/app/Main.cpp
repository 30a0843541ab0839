// The main window: page hosting through the bus, tab painting, the empty-page picture, menus, skin and
// the layout kept in "desktop.xml".
#include "app/Main.h"
#include "Common/GraphUtils.h"
#include "Common/MessageBusIntf.h"
#include "Common/PathUtils.h"
#include "Common/ui/DialogFit.h"
#include "Common/ui/GuardedCall.h"
#include "Common/ui/SpTBXDialogs.h"
#include "Common/ui/vtSpTBX.h"
#include "Common/xStrUtils.h"
#include "Common/xml/XMLIni.h"
#include "Common/xml/XMLIniIntf.h"
#include "Common/xml/xXML.h"
#include "Core/cmDataView.h"
#include "app/frTree.h"
#include "db/DBConnectProp.h"
#include "project/DBProducer.h"
#include "project/dmProject.h"
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRegion>
#include <QScopedValueRollback>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QStyleFactory>
#include <QStyleOptionTab>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

namespace {

const QColor TabOutline(166, 202, 240);
const QColor ActiveTabLine(228, 175, 15);
const QString SkinOffice2007Blue = QStringLiteral("Office 2007 Blue");
constexpr int DesignTreeWidth = 249;
// The least width that the pages keep beside a stored tree width.
constexpr int MinPagesWidth = 200;
// Stored positions and sizes count as this far at most.
constexpr int FarOut = 1 << 24;

int ClampByte(double Channel)
{
    // Halves go to the even neighbour, as the platform's rounding does.
    const double rounded = std::nearbyint(Channel * 255);
    return int(std::clamp(rounded, 0.0, 255.0));
}

double HueToChannel(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (6 * t < 1)
        return p + (q - p) * 6 * t;
    if (2 * t < 1)
        return q;
    if (3 * t < 2)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

QFont PageTabFont()
{
    // Tahoma is not a font of this platform; fall back to the application's at the same size.
    QFont font = QFontDatabase::families().contains(QStringLiteral("Tahoma"))
        ? QFont(QStringLiteral("Tahoma"))
        : QApplication::font();
    font.setPointSize(8);
    return font;
}

// The guide shown while no page is open: three numbered steps and a sample statement, drawn to scale
// in the middle of the panel.
class TEmptyPageImage : public QWidget {
public:
    explicit TEmptyPageImage(QWidget* Parent)
        : QWidget(Parent)
    {
        setObjectName(QStringLiteral("EmptyImage"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QSizeF design(520, 360);
        const QRectF area = rect();
        const double scale = std::min(area.width() / design.width(), area.height() / design.height());
        if (scale <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(
            area.center().x() - design.width() * scale / 2, area.center().y() - design.height() * scale / 2);
        p.scale(scale, scale);

        const QColor ink(70, 90, 120);
        const QColor accent(60, 130, 210);
        const char* const steps[]
            = { "Select a database in the tree", "Open a connection", "Execute SQL in the editor (F9)" };
        QFont numberFont = font();
        numberFont.setPixelSize(22);
        numberFont.setBold(true);
        QFont textFont = font();
        textFont.setPixelSize(17);
        for (int i = 0; i < 3; ++i) {
            const QRectF circle(20, 20 + i * 70, 44, 44);
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(circle);
            p.setPen(Qt::white);
            p.setFont(numberFont);
            p.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
            p.setPen(ink);
            p.setFont(textFont);
            p.drawText(QRectF(84, 20 + i * 70, 420, 44), Qt::AlignVCenter | Qt::AlignLeft,
                QString::fromLatin1(steps[i]));
        }
        const QRectF sample(20, 240, 480, 100);
        p.setPen(QPen(TabOutline, 1.5));
        p.setBrush(QColor(255, 253, 240));
        p.drawRoundedRect(sample, 8, 8);
        QFont code(QStringLiteral("monospace"));
        code.setStyleHint(QFont::Monospace);
        code.setPixelSize(16);
        p.setFont(code);
        p.setPen(ink);
        p.drawText(sample.adjusted(16, 10, -16, -10), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("SELECT name, type\n  FROM sqlite_master\n WHERE type = 'table'"));
    }
};

// The explorer tree is not part of this window when the setup asks for none.
QWidget* NewTreePlaceholder(QWidget* Parent)
{
    auto* w = new QWidget(Parent);
    w->setObjectName(QStringLiteral("TreeFrame"));
    return w;
}

// The connections of every server and database node that the tree has built.
void CollectConnections(
    const TTreeModel& Model, const QModelIndex& Parent, std::vector<TDBConnectProperties*>& Result)
{
    for (int row = 0; row < Model.rowCount(Parent); ++row) {
        const QModelIndex node = Model.index(row, 0, Parent);
        if (auto* view = dynamic_cast<TDefaultViewItem*>(Model.ViewItem(node))) {
            // Asking a database item for its connection would open its database.
            if (auto database = std::dynamic_pointer_cast<TDatabaseDataItem>(view->Data()))
                Result.push_back(database->Connection().get());
            else if (auto server = Supports<IServerDataItem>(view->Data()))
                if (auto connect = server->GetConnect())
                    Result.push_back(connect.get());
        }
        CollectConnections(Model, node, Result);
    }
}

QPalette BluePalette()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette pal = fusion ? fusion->standardPalette() : QApplication::palette();
    pal.setColor(QPalette::Window, QColor(214, 228, 246));
    pal.setColor(QPalette::Button, QColor(221, 234, 250));
    pal.setColor(QPalette::Highlight, QColor(51, 122, 204));
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::AlternateBase, QColor(240, 246, 253));
    return pal;
}

void ShowErrorMessage(const QString& Message)
{
    Prompt().MessageDlg(Message, mbOK, mtError, {});
}

// The feedback question is asked in the platform's plain box, not in the program's skinned one.
bool AskOkCancelStandard(const QString& Message)
{
    return Prompt().StandardMessageDlg(Message, TMsgDlgButtons(mbOK) | mbCancel, mtInformation) == mrOk;
}

// Runs a handler behind the guard: the error is shown and the program goes on.
template <class F> void Guard(F&& Fn) noexcept
{
    Guarded(std::forward<F>(Fn));
}

} // namespace

void ReportCreateError(const TMainFormSetup& Setup, const QString& Message)
{
    if (Setup.OnCreateError) {
        Setup.OnCreateError(Message);
        return;
    }
    try {
        ShowErrorMessage(Message);
    } catch (...) {
    }
}

QColor HSLToColor(double H, double S, double L)
{
    if (H < 0)
        H += 1;
    if (H > 1)
        H -= 1;
    S = std::clamp(S, 0.0, 1.0);
    L = std::clamp(L, 0.0, 1.0);
    double r = L, g = L, b = L;
    if (S != 0) {
        const double q = L <= 0.5 ? L * (1 + S) : L + S - L * S;
        const double p = 2 * L - q;
        r = HueToChannel(p, q, H + 1.0 / 3);
        g = HueToChannel(p, q, H);
        b = HueToChannel(p, q, H - 1.0 / 3);
    }
    return QColor(ClampByte(r), ClampByte(g), ClampByte(b));
}

TRandomSource DefaultRandomSource()
{
    return [](int Range) { return int(QRandomGenerator::global()->bounded(Range)); };
}

// ---- TPageItem

TPageItem::TPageItem(QWidget* AOwner, const TPageItem* Previous, const TRandomSource& Random)
    : QWidget(AOwner)
{
    PickColors(Previous, Random ? Random : DefaultRandomSource(), FColorTop, FColorBottom);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

TPageItem::~TPageItem()
{
    FDestroying = true;
    // The page goes first, while the sheet it may still ask about exists.
    delete Frame.data();
}

void TPageItem::PickColors(
    const TPageItem* Previous, const TRandomSource& Random, QColor& Top, QColor& Bottom)
{
    double h0 = 0, s, l;
    if (Previous) {
        RGBToHSL(Previous->FColorTop, h0, s, l);
        h0 *= 360;
    }
    int h = Random(360);
    // A bounded number of draws: a source that keeps answering close hues must not hang the window.
    for (int tries = 0; Previous && std::abs(h - h0) <= 80 && tries < 1000; ++tries)
        h = Random(360);
    if (Previous && std::abs(h - h0) <= 80)
        h = int(std::fmod(h0 + 180, 360));
    Top = HSLToColor(h / 360.0, 0.9, 0.97);
    Bottom = HSLToColor(h / 360.0, 0.9, 0.77);
}

void TPageItem::SetFrame(TCommonFrame* AFrame)
{
    Frame = AFrame;
    if (AFrame) {
        AFrame->setParent(this);
        layout()->addWidget(AFrame);
    }
}

// ---- TPageTabBar

TPageTabBar::TPageTabBar(QWidget* Parent)
    : QTabBar(Parent)
{
    setFont(PageTabFont());
    setMouseTracking(true);
    setDrawBase(false);
    setExpanding(false);
    setElideMode(Qt::ElideNone);
}

void TPageTabBar::TabColors(int Index, bool Hot, QRect& R, QColor& Top, QColor& Bottom) const
{
    R = tabRect(Index);
    TPageItem* item = ItemAt ? ItemAt(Index) : nullptr;
    Top = item ? item->FColorTop : palette().color(QPalette::Button);
    Bottom = item ? item->FColorBottom : palette().color(QPalette::Button);
    const bool active = Index == currentIndex();
    if (active) {
        Top = ChangeLightness(Top, 0.9);
        Bottom = ChangeLightness(Bottom, 0.9);
    }
    if (Hot) {
        Top = ChangeLightness(Top, 0.9);
        Bottom = ChangeLightness(Bottom, 0.9);
    }
    if (!active && !Hot)
        R.adjust(1, 1, -1, 0);
}

void TPageTabBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (int i = 0; i < count(); ++i) {
        QRect r;
        QColor top, bottom;
        TabColors(i, i == FHotIndex, r, top, bottom);
        if (!r.isValid())
            continue;
        FillGradientRect(p, r, top, bottom, 0, 255);
        p.setPen(QPen(TabOutline, 1));
        p.drawLine(r.bottomLeft(), r.topLeft());
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topRight(), r.bottomRight());
        if (i == currentIndex()) {
            p.setPen(QPen(ActiveTabLine, 3));
            p.drawLine(QPoint(r.left(), r.top() + 1), QPoint(r.right(), r.top() + 1));
        }

        TPageItem* item = ItemAt ? ItemAt(i) : nullptr;
        int x = r.left() + 6;
        const QIcon icon = tabIcon(i);
        if (!icon.isNull()) {
            icon.paint(&p, QRect(x, r.center().y() - 8, 16, 16));
            x += 20;
        }
        QFont f = font();
        f.setBold(item && item->Bold);
        p.setFont(f);
        p.setPen(item ? item->FontColor : palette().color(QPalette::WindowText));
        int right = r.right() - 4;
        if (QWidget* button = tabButton(i, QTabBar::RightSide))
            right = button->geometry().left() - 2;
        p.drawText(QRect(x, r.top(), right - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, tabText(i));
    }
}

QSize TPageTabBar::tabSizeHint(int Index) const
{
    QSize size = QTabBar::tabSizeHint(Index);
    // The bold caption of the active tab must fit as well.
    QFont bold = font();
    bold.setBold(true);
    const int extra = QFontMetrics(bold).horizontalAdvance(tabText(Index))
        - QFontMetrics(font()).horizontalAdvance(tabText(Index));
    return QSize(size.width() + std::max(0, extra) + 8, std::max(size.height(), 24));
}

void TPageTabBar::SetHotIndex(int Index)
{
    if (Index == FHotIndex)
        return;
    FHotIndex = Index;
    update();
}

void TPageTabBar::mouseMoveEvent(QMouseEvent* Event)
{
    QTabBar::mouseMoveEvent(Event);
    FMousePos = Event->position().toPoint();
    SetHotIndex(tabAt(FMousePos));
}

void TPageTabBar::enterEvent(QEnterEvent* Event)
{
    QTabBar::enterEvent(Event);
    FMousePos = Event->position().toPoint();
    SetHotIndex(tabAt(FMousePos));
}

void TPageTabBar::leaveEvent(QEvent* Event)
{
    QTabBar::leaveEvent(Event);
    SetHotIndex(-1);
}

void TPageTabBar::tabLayoutChange()
{
    QTabBar::tabLayoutChange();
    // Tabs added, closed or moved shift under a resting mouse.
    if (FHotIndex >= 0)
        SetHotIndex(tabAt(FMousePos));
}

// ---- TPageControl

TPageControl::TPageControl(QWidget* Parent)
    : QTabWidget(Parent)
    , FTabBar(new TPageTabBar(this))
{
    FTabBar->ItemAt = [this](int Index) { return Item(Index); };
    setTabBar(FTabBar);
    setTabsClosable(true);
    setMovable(true);
    setDocumentMode(true);
    setUsesScrollButtons(true);
    setFont(PageTabFont());
}

TPageItem* TPageControl::Item(int Index) const
{
    return qobject_cast<TPageItem*>(widget(Index));
}

// ---- TMainForm

TMainForm::TMainForm(TMainFormSetup Setup, QWidget* Parent)
    : QMainWindow(Parent)
    , FSetup(std::move(Setup))
{
    if (!FSetup.Random)
        FSetup.Random = DefaultRandomSource();
    setObjectName(QStringLiteral("MainForm"));
    resize(755, 536);

    tbMenu = menuBar();
    tbMenu->setObjectName(QStringLiteral("tbMenu"));
    miDatabase = tbMenu->addMenu(QStringLiteral("&Database"));
    miDatabase->setObjectName(QStringLiteral("miDatabase"));
    miConnect = miDatabase->addAction(QStringLiteral("Connect"));
    miConnect->setObjectName(QStringLiteral("miConnect"));
    miDisconnect = miDatabase->addAction(QStringLiteral("Disconnect"));
    miDisconnect->setObjectName(QStringLiteral("miDisconnect"));
    miDatabase->addSeparator();
    miExit = miDatabase->addAction(QStringLiteral("Exit"));
    miExit->setObjectName(QStringLiteral("miExit"));
    miExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    miSQL = tbMenu->addMenu(QStringLiteral("SQL"));
    miSQL->setObjectName(QStringLiteral("miSQL"));
    miEditor = miSQL->addAction(QStringLiteral("SQL Editor"));
    miEditor->setObjectName(QStringLiteral("miEditor"));
    miEditor->setShortcut(QKeySequence(Qt::Key_F4));
    miNewEditor = miSQL->addAction(QStringLiteral("New sql editor"));
    miNewEditor->setObjectName(QStringLiteral("miNewEditor"));
    miView = tbMenu->addMenu(QStringLiteral("View"));
    miView->setObjectName(QStringLiteral("miView"));
    miHelp = tbMenu->addMenu(QStringLiteral("Help"));
    miHelp->setObjectName(QStringLiteral("miHelp"));
    connect(miConnect, &QAction::triggered, this, [this] { Guard([this] { miConnectClick(); }); });
    connect(miDisconnect, &QAction::triggered, this, [this] { Guard([this] { miDisconnectClick(); }); });
    connect(miEditor, &QAction::triggered, this, [this] { Guard([this] { miEditorClick(); }); });
    connect(miNewEditor, &QAction::triggered, this, [this] { Guard([this] { miNewEditorClick(); }); });
    connect(miExit, &QAction::triggered, this, [this] { miExitClick(); });

    auto* skins = new QActionGroup(this);
    QStringList names { SkinOffice2007Blue };
    names += QStyleFactory::keys();
    for (const QString& name : names) {
        QAction* a = miView->addAction(name);
        a->setCheckable(true);
        a->setChecked(name == SkinOffice2007Blue);
        skins->addAction(a);
        connect(a, &QAction::triggered, this, [this, name] { ApplySkin(name); });
    }

    spTree = new QSplitter(Qt::Horizontal, this);
    spTree->setObjectName(QStringLiteral("spTree"));
    spTree->setChildrenCollapsible(false);
    pnTree = new QWidget(spTree);
    pnTree->setObjectName(QStringLiteral("pnTree"));
    pnTreeLayout = new QVBoxLayout(pnTree);
    pnTreeLayout->setContentsMargins(3, 3, 3, 3);
    pnTreeLayout->setSpacing(0);
    if (FSetup.CreateTree) {
        auto* tree = new TTreeFrame(pnTree);
        TreeFrame = tree;
        QPointer<TTreeFrame> guard(tree);
        RunSQLEditor = [guard] {
            if (guard)
                guard->RunSQLEditor();
        };
        RunSQLEditorFor = [guard](const TDBConnectProperties* Connect) {
            if (guard)
                guard->RunSQLEditorFor(Connect);
        };
        tree->ConnectionInUse
            = [this](const TDBConnectProperties* Connect) { return ConnectionInUse(Connect); };
        // Pages of a database that left the list find out as soon as the tree has been built again.
        connect(tree, &TTreeFrame::Reloaded, this, [this] { Guard([this] { CheckPageConnections(); }); });
        ConnectFocused = [guard] {
            // The tree's toolbar command toggles; the menu item only ever connects.
            if (!guard)
                return;
            auto server = guard->CurrentServer();
            if (server && server->GetConnect() && !server->GetConnect()->Connected())
                guard->bnServerConnectClick();
        };
        DisconnectFocused = [guard] {
            if (guard)
                guard->miDisconnectClick(nullptr);
        };
        AskOpenTransactions = [guard] { return !guard || guard->AskOpenTransactions(); };
        LiveConnections = [guard] {
            std::vector<TDBConnectProperties*> result;
            if (guard)
                CollectConnections(*guard->Model(), QModelIndex(), result);
            return result;
        };
    } else {
        TreeFrame = NewTreePlaceholder(pnTree);
    }
    pnTreeLayout->addWidget(TreeFrame, 1);

    pnView = new QWidget(spTree);
    pnView->setObjectName(QStringLiteral("pnView"));
    pnView->setAutoFillBackground(true);
    pnView->setBackgroundRole(QPalette::Base);
    auto* viewLayout = new QVBoxLayout(pnView);
    viewLayout->setContentsMargins(4, 4, 4, 4);
    pgMain = new TPageControl(pnView);
    pgMain->setObjectName(QStringLiteral("pgMain"));
    viewLayout->addWidget(pgMain);
    spTree->addWidget(pnTree);
    spTree->addWidget(pnView);
    spTree->setStretchFactor(0, 0);
    spTree->setStretchFactor(1, 1);
    SetTreeWidth(DesignTreeWidth);
    setCentralWidget(spTree);

    connect(pgMain, &QTabWidget::currentChanged, this, [this](int Index) {
        Guard([this, Index] { pgMainActiveTabChanging(FActiveItem, pgMain->Item(Index)); });
    });
    connect(pgMain, &QTabWidget::tabCloseRequested, this,
        [this](int Index) { Guard([this, Index] { ClosePage(Index); }); });

    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(152, 198, 254));
    setPalette(pal);
    ApplySkin(SkinOffice2007Blue);
}

TMainForm::~TMainForm()
{
    // Pages go before the tree, whose server items own the connections the pages share.
    while (pgMain->count() > 0) {
        QWidget* sheet = pgMain->widget(0);
        pgMain->removeTab(0);
        delete sheet;
    }
}

void TMainForm::ApplySkin(const QString& Name)
{
    if (Name == SkinOffice2007Blue) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(BluePalette());
    } else if (QStyle* style = QStyleFactory::create(Name)) {
        QApplication::setStyle(style);
        QApplication::setPalette(style->standardPalette());
    }
}

void TMainForm::FormCreate()
{
    setWindowTitle(QApplication::applicationDisplayName());
    if (FSetup.HelpMenu) {
        for (QAction* a : FSetup.HelpMenu->actions())
            miHelp->addAction(a);
    }
    if (ProjectBus) {
        ProjectBus->Subscribe(
            QStringList { QStringLiteral("server.connect"), QStringLiteral("request.sql.editor") },
            TMessageBusClientEvent(this, &TMainForm::SQLEditorRequestedGuarded));
        ProjectBus->Subscribe(
            QStringLiteral("request.frame"), TMessageBusClientEvent(this, &TMainForm::FrameRequestedGuarded));
        ProjectBus->Subscribe(
            QStringList { QStringLiteral("servers.change"), QStringLiteral("server.disconnect") },
            TMessageBusClientEvent(this, &TMainForm::ConnectionsChanged));
    }
    const auto hasFont = FSetup.HasFont ? FSetup.HasFont : [](const QString& Family) {
        return QFontDatabase::families().contains(Family);
    };
    if (hasFont(QStringLiteral("Calibri"))) {
        QFont f(QStringLiteral("Calibri"));
        f.setPointSize(11);
        setFont(f);
        pgMain->setFont(PageTabFont());
        pgMain->tabBar()->setFont(PageTabFont());
    }
    SkinVirtualTrees(this);
    LoadDesktop();
}

void TMainForm::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    FitFrame();
    if (FShown)
        return;
    FShown = true;
    Guard([this] { LoadQuestState(); });
    // The empty-page picture has taken the place of the pages, and the window's least size follows it now,
    // before the window manager is handed the window, not a turn later: one that learns a new least size
    // while it maximizes the window can take the maximized size for the normal one.
    layout()->invalidate();
    layout()->activate();
    // Once the window is on the screen behind the message.
    QMetaObject::invokeMethod(
        this, [this] { Guard([this] { ShowStartupNotices(); }); }, Qt::QueuedConnection);
}

void TMainForm::ShowStartupNotices()
{
    if (!ProjectData)
        return;
    for (const QString& notice : ProjectData->TakeStartupNotices())
        Prompt().MessageDlg(notice, mbOK, mtWarning, {});
}

void TMainForm::closeEvent(QCloseEvent* Event)
{
    // Closed again while this closing asks its questions (the frame's close button once more, Exit, a
    // close put off until a statement ended): the closing under way decides by its answers.
    if (FClosing) {
        Event->ignore();
        return;
    }
    if (!FClosed) {
        const QScopedValueRollback closing(FClosing, true);
        // A close request of the window system for a window that is closing reaches the window, not
        // this closing, and would take the window off the screen at once: it is turned down there.
        const QPointer<QWindow> window = windowHandle();
        if (window)
            window->installEventFilter(this);
        const auto refuse = qScopeGuard([&window, this] {
            if (window)
                window->removeEventFilter(this);
        });
        // Before anything of the closing happens: Cancel leaves the window as it was.
        bool close = false;
        Guard([&] { close = !AskOpenTransactions || AskOpenTransactions(); });
        if (!close) {
            Event->ignore();
            return;
        }
        FClosed = true;
        Guard([this] {
            AskFeedback();
            try {
                SaveDesktop();
            } catch (const Exception& e) {
                ShowErrorMessage(e.Message());
            }
        });
    }
    QMainWindow::closeEvent(Event);
}

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (FMaximizing && Watched == windowHandle() && Event->type() == QEvent::WindowStateChange
        && Event->spontaneous() && (windowHandle()->windowStates() & Qt::WindowMaximized)) {
        // The window manager reports the window maximized, also when it did not have to move or resize
        // it for that.
        FMaximizing = false;
        windowHandle()->removeEventFilter(this);
    }
    if (FClosing && Event->type() == QEvent::Close && Watched == windowHandle()) {
        Event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TMainForm::keyPressEvent(QKeyEvent* Event)
{
    // A key that no widget took reaches the window; pressed in the tree beside the pages (the focus
    // stays there after a double click opens a table), the refresh key still refreshes the page on show.
    const QKeySequence key(Event->keyCombination());
    if (key == QKeySequence(Qt::Key_F5)) {
        if (QAction* command = ActivePageCommand(key)) {
            Event->accept();
            Guard([command] { command->trigger(); });
            return;
        }
    }
    QMainWindow::keyPressEvent(Event);
}

QAction* TMainForm::ActivePageCommand(const QKeySequence& Key) const
{
    auto* item = qobject_cast<TPageItem*>(pgMain->currentWidget());
    if (!item || !item->Frame)
        return nullptr;
    // Pages nested in tabs keep their commands while another tab is on show; only a shown one counts.
    for (QAction* action : item->Frame->findChildren<QAction*>()) {
        if (action->shortcut() != Key || !action->isEnabled())
            continue;
        for (QObject* object : action->associatedObjects())
            if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->isVisible())
                return action;
    }
    return nullptr;
}

// ---- Pages

void TMainForm::SQLEditorRequested(IMessageBusEx*, const QString& Subject, const QVariant& Data)
{
    // The editor of the server that connected, or whose menu asked: the focus may be elsewhere.
    if (auto* connect = VariantToObject<TDBConnectProperties>(Data)) {
        if (RunSQLEditorFor)
            RunSQLEditorFor(connect);
    } else if (RunSQLEditor) {
        RunSQLEditor();
    }
    // Asked for by the user (the tree's menu), the editor takes the keys; a connection made while
    // browsing the tree leaves the focus in the tree.
    if (Subject == QLatin1String("request.sql.editor"))
        FocusSQLEditor();
}

void TMainForm::FocusSQLEditor()
{
    auto* item = qobject_cast<TPageItem*>(pgMain->currentWidget());
    const TFrameClass editor = FindFrameClass(QStringLiteral("SQLEditor"));
    if (item && item->Frame && editor && editor.IsClassOf(item->Frame))
        item->Frame->setFocus(Qt::ShortcutFocusReason);
}

void TMainForm::SQLEditorRequestedGuarded(IMessageBusEx* Sender, const QString& Subject, const QVariant& Data)
{
    Guard([&] { SQLEditorRequested(Sender, Subject, Data); });
}

void TMainForm::FrameRequestedGuarded(IMessageBusEx* Sender, const QString& Subject, const QVariant& Data)
{
    Guard([&] { FrameRequested(Sender, Subject, Data); });
}

void TMainForm::FrameRequested(IMessageBusEx*, const QString&, const QVariant& Data)
{
    if (Data.metaType() != QMetaType::fromType<QVariantList>())
        throw EAssertionFailed(QStringLiteral("Data must be array"), "Main", 310);
    const QVariantList args = Data.toList();
    const QString name = args.value(0).toString();
    const QVariant itemValue = args.value(1);
    IDataItemPtr item;
    if (itemValue.metaType() == QMetaType::fromType<IDataItemPtr>())
        item = itemValue.value<IDataItemPtr>();
    if (!item)
        throw Exception(QStringLiteral("Interface not supported"));
    const QVariant schemeValue = args.value(2);
    TxmlNode* scheme = nullptr;
    if (schemeValue.isValid() && !schemeValue.isNull()) {
        scheme = VariantToObject<TxmlNode>(schemeValue);
        if (!scheme)
            throw Exception(QStringLiteral("Invalid class typecast"));
    }

    const TFrameClass frameClass = FindFrameClass(name);
    if (!frameClass)
        throw EAssertionFailed(QStringLiteral("Frame not found: ") + name, "Main", 317);

    TDBConnectProperties* connection = nullptr;
    if (auto db = Supports<IDBDataItem>(item)) {
        if (auto server = db->Server())
            connection = server->GetConnect().get();
    }

    for (int i = 0; i < pgMain->count(); ++i) {
        TPageItem* tab = pgMain->Item(i);
        TCommonFrame* frame = tab ? tab->Frame.data() : nullptr;
        if (!frame || !frameClass.IsClassOf(frame) || frame->Properties().get() != connection)
            continue;
        // Accept may ask the user; the tab may be gone when it returns.
        QPointer<TPageItem> guard(tab);
        if (frame->Accept(item, scheme) && guard) {
            pgMain->setCurrentWidget(tab);
            return;
        }
    }

    TCommonFrame* page = OpenPage(frameClass, QString());
    page->Open(item, scheme);
}

TCommonFrame* TMainForm::OpenPage(const TFrameClass& FrameClass, const QString& Caption)
{
    const TPageItem* previous = pgMain->count() > 0 ? pgMain->Item(pgMain->count() - 1) : nullptr;
    auto* item = new TPageItem(nullptr, previous, FSetup.Random);
    TCommonFrame* frame = nullptr;
    try {
        frame = FrameClass(item);
    } catch (...) {
        delete item;
        throw;
    }
    item->SetFrame(frame);
    SkinVirtualTrees(frame);
    item->Bold = true;
    pgMain->addTab(item, Caption);
    pgMain->setCurrentWidget(item);
    UpdateEmptyPage();
    return frame;
}

void TMainForm::pgMainActiveTabChanging(TPageItem* Old, TPageItem* New)
{
    if (Old == New)
        return;
    if (Old && !Old->Destroying()) {
        Old->Bold = false;
        Old->FontColor = QColor(50, 50, 50);
        if (Old->Frame)
            Old->Frame->SetActive(false);
    }
    FActiveItem = New;
    if (New) {
        New->Bold = true;
        New->FontColor = Qt::black;
        if (New->Frame)
            New->Frame->SetActive(true);
    }
    pgMain->tabBar()->update();
}

void TMainForm::PageTabClosing(int, bool& Allow, bool& CloseAndFree)
{
    Allow = true;
    CloseAndFree = true;
}

void TMainForm::ClosePage(int Index)
{
    TPageItem* item = pgMain->Item(Index);
    if (!item)
        return;
    bool allow = false, free = false;
    PageTabClosing(Index, allow, free);
    if (!allow)
        return;
    pgMain->removeTab(pgMain->indexOf(item));
    if (free)
        delete item;
    PageTabClose();
}

void TMainForm::PageTabClose()
{
    // After the tab control has finished with the closed tab.
    QMetaObject::invokeMethod(
        this, [this] { Guard([this] { WMPageClosed(); }); }, Qt::QueuedConnection);
}

void TMainForm::WMPageClosed()
{
    UpdateEmptyPage();
}

void TMainForm::UpdateEmptyPage()
{
    if (pgMain->count() > 0) {
        pgMain->show();
        delete FEmptyImage;
        FEmptyImage = nullptr;
        return;
    }
    pgMain->hide();
    if (!FEmptyImage) {
        FEmptyImage = new TEmptyPageImage(pnView);
        FEmptyImage->setContentsMargins(8, 8, 8, 8);
        pnView->layout()->addWidget(FEmptyImage);
        FEmptyImage->show();
    }
}

int TMainForm::PageCount() const
{
    return pgMain->count();
}

TCommonFrame* TMainForm::Page(int Index) const
{
    TPageItem* item = pgMain->Item(Index);
    return item ? item->Frame.data() : nullptr;
}

void TMainForm::ConnectionsChanged(IMessageBusEx*, const QString&, const QVariant&)
{
    // The tree reloads on the same message; look once it has finished.
    QMetaObject::invokeMethod(
        this, [this] { Guard([this] { CheckPageConnections(); }); }, Qt::QueuedConnection);
}

bool TMainForm::ConnectionInUse(const TDBConnectProperties* Connect) const
{
    for (int i = 0; i < pgMain->count(); ++i) {
        TCommonFrame* frame = Page(i);
        if (frame && !frame->IsConnectionLost() && frame->Properties().get() == Connect)
            return true;
    }
    return false;
}

void TMainForm::CheckPageConnections()
{
    if (!LiveConnections)
        return;
    const std::vector<TDBConnectProperties*> live = LiveConnections();
    for (int i = 0; i < pgMain->count(); ++i) {
        TCommonFrame* frame = Page(i);
        if (!frame || !frame->Properties() || frame->IsConnectionLost())
            continue;
        if (std::find(live.begin(), live.end(), frame->Properties().get()) == live.end())
            frame->ConnectionLost();
    }
}

// ---- Menu commands

void TMainForm::miConnectClick()
{
    if (ConnectFocused)
        ConnectFocused();
}

void TMainForm::miDisconnectClick()
{
    if (DisconnectFocused)
        DisconnectFocused();
}

void TMainForm::miEditorClick()
{
    if (RunSQLEditor) {
        RunSQLEditor();
        FocusSQLEditor();
    }
}

void TMainForm::miNewEditorClick()
{
    miEditorClick();
}

void TMainForm::miExitClick()
{
    close();
}

// ---- Desktop settings

IXMLIni& TMainForm::Desktop() const
{
    IXMLIni* store = FSetup.DesktopIni ? FSetup.DesktopIni.get()
                                       : (ProjectData ? ProjectData->DesktopIni().get() : nullptr);
    if (!store)
        throw Exception(QStringLiteral("The desktop settings are not available"));
    return *store;
}

// Why the desktop settings could not be read at start (the file and the system's reason), which leaves
// their store without a document; empty when they were read.
static QString DesktopReadError(IXMLIni& Store)
{
    const auto* own = dynamic_cast<const TXMLIni*>(&Store);
    return own ? own->ReadError() : QString();
}

int TMainForm::TreeWidth() const
{
    // Before the window is laid out the splitter reports no real sizes yet.
    return spTree->isVisible() ? spTree->sizes().value(0, FTreeWidth) : FTreeWidth;
}

void TMainForm::SetTreeWidth(int Width)
{
    FTreeWidth = Width;
    const int total = std::max(spTree->width(), Width + 200);
    spTree->setSizes({ Width, total - Width });
    pnTree->resize(Width, pnTree->height());
}

QRect TMainForm::DefaultBounds(const QRect& Screen)
{
    const int w = Screen.width(), h = Screen.height();
    return QRect(Screen.left() + w / 8, Screen.top() + h / 8, int(std::lround(w * 3 / 4.0)),
        int(std::lround(h * 3 / 4.0)));
}

int TMainForm::ScreenOf(const QRect& Bounds, const QList<QRect>& Areas)
{
    const auto overlap = [&Bounds](const QRect& Area) {
        const QRect common = Bounds.intersected(Area);
        return qint64(common.width()) * common.height();
    };
    const auto distance = [&Bounds](const QRect& Area) {
        const QPoint c = Bounds.center();
        const qint64 dx = c.x() < Area.left() ? Area.left() - c.x() : std::max(0, c.x() - Area.right());
        const qint64 dy = c.y() < Area.top() ? Area.top() - c.y() : std::max(0, c.y() - Area.bottom());
        return dx * dx + dy * dy;
    };
    int best = -1;
    for (int i = 0; i < Areas.size(); ++i) {
        if (best < 0) {
            best = i;
            continue;
        }
        const qint64 a = overlap(Areas[i]), b = overlap(Areas[best]);
        if (a > b || (a == 0 && b == 0 && distance(Areas[i]) < distance(Areas[best])))
            best = i;
    }
    return best;
}

QRect TMainForm::FitToScreens(const QRect& Bounds, const QList<QRect>& Areas, const QSize& Least)
{
    if (Bounds.isEmpty())
        return Bounds;
    const QRect bounds(Bounds.topLeft(), Bounds.size().expandedTo(Least));
    if (Areas.isEmpty())
        return bounds;
    QRegion reachable;
    for (const QRect& area : Areas)
        reachable += area;
    // Where the user left it, also across screens.
    if (QRegion(bounds).subtracted(reachable).isEmpty())
        return bounds;
    const QRect best = Areas[ScreenOf(bounds, Areas)];
    const int width = std::max(std::min(bounds.width(), best.width()), Least.width());
    const int height = std::max(std::min(bounds.height(), best.height()), Least.height());
    // A window larger than the area keeps its top left corner, and with it the title bar, on the area.
    const int left = std::max(best.left(), std::min(bounds.left(), best.left() + best.width() - width));
    const int top = std::max(best.top(), std::min(bounds.top(), best.top() + best.height() - height));
    return QRect(left, top, width, height);
}

QMargins TMainForm::FrameMargins() const
{
    if (FSetup.FrameMargins)
        return FSetup.FrameMargins();
    // Before the window manager has framed the window the frame is the window itself.
    const QRect frame = frameGeometry(), client = geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
        frame.bottom() - client.bottom());
}

QRect TMainForm::OuterBounds() const
{
    // pos() is where the frame starts; the size is the client's.
    return QRect(pos(), size().grownBy(FrameMargins()));
}

void TMainForm::PlaceWindow(const QRect& Outer, const QMargins& Assumed)
{
    const QMargins frame = FrameMargins();
    // Until the window is framed, its bounds are its outer bounds, fitted with room for the frame
    // assumed around them.
    const QMargins room = frame.isNull() ? Assumed : QMargins();
    // The layout's least size, which resize() keeps to, must fit on the screen as well.
    const QSize least = minimumSize().expandedTo(minimumSizeHint()).grownBy(frame).grownBy(room);
    const QRect fitted
        = FitToScreens(QRect(Outer.topLeft(), Outer.size().grownBy(room)), ScreenAreas(), least);
    const QScopedValueRollback placing(FPlacing, true);
    move(fitted.topLeft());
    resize(fitted.size().shrunkBy(frame).shrunkBy(room));
    FPlacedOuter = Outer;
    FPlacedMargins = frame;
    FPlacedPos = pos();
    FPlacedSize = size();
}

void TMainForm::FitFrame()
{
    // Until the window manager has maximized a window that started so, it may still report the window
    // as it was handed over: placing it then would give it other normal bounds than the stored ones.
    if (!FPlacedOuter || FPlacing || !isVisible() || MaximizePending()
        || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    const QMargins frame = FrameMargins();
    if (frame == FPlacedMargins) {
        // Under the same frame at another size, or elsewhere once the frame is known, the user has moved
        // the window: it is theirs from now on.
        if (size() != FPlacedSize || (!frame.isNull() && pos() != FPlacedPos))
            FPlacedOuter.reset();
        return;
    }
    // A frame known only now, or changed: the window as placed fits the screen again, frame included.
    // Another size as well is the window manager between two states (restoring a maximized window
    // reports the new state before the new frame); the next report settles it.
    if (size() == FPlacedSize)
        PlaceWindow(*FPlacedOuter);
}

void TMainForm::KeepPagesRoom()
{
    // The tree yields to the pages when the window narrows, down to its least width.
    const QList<int> sizes = spTree->sizes();
    if (!isVisible() || isMaximized() || MaximizePending() || isMinimized() || sizes.size() != 2
        || sizes[1] >= MinPagesWidth)
        return;
    const int tree = std::max(pnTree->minimumSizeHint().width(), sizes[0] + sizes[1] - MinPagesWidth);
    if (tree < sizes[0])
        spTree->setSizes({ tree, sizes[0] + sizes[1] - tree });
}

void TMainForm::changeEvent(QEvent* Event)
{
    QMainWindow::changeEvent(Event);
    if (Event->type() == QEvent::WindowStateChange) {
        // Restored by the program before the window manager confirmed the maximize: nothing is pending.
        if (FMaximizing && !Event->spontaneous() && !(windowState() & Qt::WindowMaximized))
            FMaximizing = false;
        FitFrame();
        KeepPagesRoom();
    }
}

void TMainForm::moveEvent(QMoveEvent* Event)
{
    QMainWindow::moveEvent(Event);
    NoteMaximized();
    FitFrame();
}

void TMainForm::resizeEvent(QResizeEvent* Event)
{
    QMainWindow::resizeEvent(Event);
    NoteMaximized();
    FitFrame();
    KeepPagesRoom();
}

QList<QRect> TMainForm::ScreenAreas() const
{
    if (FSetup.AvailableGeometries)
        return FSetup.AvailableGeometries();
    if (FSetup.ScreenGeometry)
        return { FSetup.ScreenGeometry() };
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    return areas;
}

void TMainForm::LoadDesktop()
{
    QRect screen;
    if (FSetup.ScreenGeometry)
        screen = FSetup.ScreenGeometry();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        screen = s->geometry();
    else
        screen = QRect(0, 0, 1024, 768);
    IXMLIni& store = Desktop();
    if (const QString unread = DesktopReadError(store); !unread.isEmpty()) {
        PlaceWindow(DefaultBounds(screen));
        throw Exception(QStringLiteral("The window layout could not be read.\n") + unread);
    }
    LoadFormBounds(DefaultBounds(screen), store, false, QStringLiteral("desktop"));
    bool opened = false;
    IniCheck(store.OpenKey(QStringLiteral("desktop\\mainwindow"), false, -1, opened));
    if (opened) {
        qint32 width = 0;
        IniCheck(store.ReadInteger(QStringLiteral("tree"), TreeWidth(), width));
        // The pages keep room beside the tree, whatever the stored width, in the window as it will show:
        // a maximized one takes the whole area of its screen.
        int window = this->width();
        const QList<QRect> areas = ScreenAreas();
        if ((isMaximized() || FMaximizeOnShow) && !areas.isEmpty()) {
            const QMargins frame = FrameMargins();
            window = areas[ScreenOf(OuterBounds(), areas)].width() - frame.left() - frame.right();
        }
        const int least = pnTree->minimumSizeHint().width();
        const int most = window - spTree->handleWidth() - MinPagesWidth;
        SetTreeWidth(std::max(std::min(width, most), least));
    }
}

void TMainForm::LoadFormBounds(const QRect& Default, IXMLIni& Store, bool Maximized, const QString& Prefix)
{
    // Rectangles are kept as left, top, width and height in the four places of the stored form.
    const QString key
        = IncludeTrailingSlash(Prefix).replace(QLatin1Char('/'), QLatin1Char('\\')) + FormName();
    bool found = false;
    IniCheck(Store.FindKey(key, found));
    if (found) {
        bool opened = false;
        IniCheck(Store.OpenKey(key, false, -1, opened));
        QRect stored;
        stored.setCoords(Default.left(), Default.top(), Default.width(), Default.height());
        QRect r;
        IniCheck(Store.ReadRect(QStringLiteral("Rect"), stored, r));
        if (r.right() > 100 && r.bottom() > 100) {
            // A screen unplugged since, or a rectangle edited by hand, must not hide the window. Far
            // beyond any screen is as good as the limit, and keeps the sums below in range.
            const auto limit = [](int Value) { return std::clamp(Value, -FarOut, FarOut); };
            PlaceWindow(QRect(limit(r.left()), limit(r.top()), limit(r.right()), limit(r.bottom())));
        }
        bool maximize = false;
        IniCheck(Store.ReadBool(QStringLiteral("Maximize"), Maximized, maximize));
        if (maximize)
            Maximize();
    } else {
        PlaceWindow(Default);
        if (Maximized)
            Maximize();
    }
}

void TMainForm::Maximize()
{
    // A window manager learns where a restore takes the window from the window as it is first shown;
    // handed one that is maximized already, some restore it over the whole screen. So a window not yet
    // on the screen shows at its normal bounds and is maximized right after.
    if (isVisible())
        setWindowState(windowState() | Qt::WindowMaximized);
    else
        FMaximizeOnShow = true;
}

void TMainForm::setVisible(bool Visible)
{
    // The window manager keeps the bounds of the window as first shown for the restore: they must fit
    // the screen with the frame that it has yet to put around them.
    if (Visible && !isVisible() && FMaximizeOnShow && FPlacedOuter)
        PlaceWindow(*FPlacedOuter, FrameAllowance());
    QMainWindow::setVisible(Visible);
    if (Visible && isVisible() && std::exchange(FMaximizeOnShow, false)) {
        FMaximizing = true;
        // Its report of the new state is how most window managers confirm it.
        if (QWindow* window = windowHandle())
            window->installEventFilter(this);
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

bool TMainForm::MaximizePending() const
{
    return FMaximizeOnShow || FMaximizing;
}

void TMainForm::NoteMaximized()
{
    // The window manager has put the window over the screen's area.
    if (FMaximizing && isMaximized() && (size() != FPlacedSize || pos() != FPlacedPos))
        FMaximizing = false;
}

void TMainForm::SaveFormBounds(IXMLIni& Store, const QString& Prefix)
{
    const QString key
        = IncludeTrailingSlash(Prefix).replace(QLatin1Char('/'), QLatin1Char('\\')) + FormName();
    bool opened = false;
    IniCheck(Store.OpenKey(key, true, -1, opened));
    IniCheck(Store.WriteBool(QStringLiteral("Maximize"), false));
    if (isMaximized() || MaximizePending()) {
        IniCheck(Store.WriteBool(QStringLiteral("Maximize"), true));
    } else if (!isMinimized()) {
        // What the next start restores: the bounds with the frame, as the window manager shows them.
        const QRect outer = OuterBounds();
        QRect r;
        r.setCoords(outer.left(), outer.top(), outer.width(), outer.height());
        IniCheck(Store.WriteRect(QStringLiteral("Rect"), r));
    }
}

void TMainForm::SaveDesktop()
{
    IXMLIni& store = Desktop();
    // A file that could not be read is not written over: it may be the user's, or no file at all.
    if (const QString unread = DesktopReadError(store); !unread.isEmpty())
        throw Exception(QStringLiteral("The window layout could not be saved, since its file could not be "
                                       "read when the program started.\n")
            + unread);
    bool opened = false;
    IniCheck(store.OpenKey(QStringLiteral("Desktop"), true, -1, opened));
    if (opened)
        IniCheck(store.WriteBool(QStringLiteral("ShowQuest"), bShowQuest));
    SaveFormBounds(store, QStringLiteral("desktop"));
    IniCheck(store.OpenKey(QStringLiteral("desktop\\mainwindow"), true, -1, opened));
    if (opened)
        IniCheck(store.WriteInteger(QStringLiteral("tree"), TreeWidth()));
    bool written = false;
    IniCheck(store.Flush(written));
    CheckDesktopWritten(store, written);
}

void TMainForm::CheckDesktopWritten(IXMLIni& Store, bool Written)
{
    if (Written)
        return;
    // The interface tells only whether the store wrote; ours also tells why not, and says nothing when it
    // had nothing to write to on purpose (kept read-only, or without a file).
    const auto* own = dynamic_cast<const TXMLIni*>(&Store);
    const QString reason = own ? own->FlushError() : QString();
    bool readOnly = false;
    if (own ? reason.isEmpty() : (Store.GetReadOnly(readOnly) == INI_OK && readOnly))
        return;
    QString message = QStringLiteral("The window layout could not be saved.");
    if (!reason.isEmpty())
        message += QLatin1Char('\n') + reason;
    throw Exception(message);
}

void TMainForm::LoadQuestState()
{
    IXMLIni& store = Desktop();
    // Told once already, when the layout was read.
    if (DesktopReadError(store).isEmpty()) {
        bool opened = false;
        IniCheck(store.OpenKey(QStringLiteral("Desktop"), false, -1, opened));
        if (opened)
            IniCheck(store.ReadBool(QStringLiteral("ShowQuest"), false, bShowQuest));
    }
    UpdateEmptyPage();
}

QString TMainForm::FeedbackUrl(const QString& ProductCode)
{
    QUrl url(QStringLiteral("https://www.harbormoth.com/Form.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("Product"), ProductCode);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

void TMainForm::AskFeedback()
{
    if (!IsTextInArray(FSetup.ProductCode, { QStringLiteral("Quillstone") }) || bShowQuest)
        return;
    bShowQuest = true;
    const QString text = QStringLiteral("Do you feel ") + FSetup.ProductCode
        + QStringLiteral(
            " is the converter you need?\nAnswer few short questions and we will know\nwhat to improve!");
    if (AskOkCancelStandard(text))
        ShellExecuteFile(FeedbackUrl(FSetup.ProductCode), QString(), QString(), 5);
}
