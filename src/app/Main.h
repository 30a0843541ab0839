// The main window: the menu bar, the explorer tree on the left and, on the right, the tab control in
// which every page lives. Pages are asked for through the message bus and reused when an open page
// already shows what is asked for; the window's layout is kept between runs in "desktop.xml".
#pragma once
#include "pages/cmFrame.h"
#include "platform/QsException.h"
#include <QColor>
#include <QList>
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QTabBar>
#include <QTabWidget>
#include <functional>
#include <memory>
#include <optional>

class IMessageBusEx;
class IXMLIni;
class QAction;
class QMenu;
class QMenuBar;
class QSplitter;
class QVBoxLayout;
class TDBConnectProperties;

// A colour from hue, saturation and lightness, each 0 to 1; channels round halves to even.
QColor HSLToColor(double H, double S, double L);

// A whole number from 0 to Range - 1.
using TRandomSource = std::function<int(int Range)>;
// The generator of the run, seeded once.
TRandomSource DefaultRandomSource();

// The tab sheet of one page: it owns the page and keeps the tab's colours and font state.
class TPageItem : public QWidget {
    Q_OBJECT
public:
    // Previous is the last tab before this one is appended; the new hue keeps clear of its hue.
    TPageItem(QWidget* AOwner, const TPageItem* Previous, const TRandomSource& Random);
    ~TPageItem() override;

    // Top and bottom colour of the tab's gradient; Random draws hues until one is far from Previous's.
    static void PickColors(
        const TPageItem* Previous, const TRandomSource& Random, QColor& Top, QColor& Bottom);
    void SetFrame(TCommonFrame* AFrame);
    bool Destroying() const { return FDestroying; }

    QColor FColorTop;
    QColor FColorBottom;
    QPointer<TCommonFrame> Frame;
    bool Bold = false;
    QColor FontColor = Qt::black;

private:
    bool FDestroying = false;
};

// Tabs painted in the page's own colours: a vertical gradient, a light blue outline open at the
// bottom, and an orange line along the top of the active tab.
class TPageTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TPageTabBar(QWidget* Parent = nullptr);
    std::function<TPageItem*(int Index)> ItemAt;
    // The tab's rectangle and colours as painted; exposed for the painting tests.
    void TabColors(int Index, bool Hot, QRect& R, QColor& Top, QColor& Bottom) const;
    // The tab under the mouse; -1 when the mouse is over none.
    int HotIndex() const { return FHotIndex; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    QSize tabSizeHint(int Index) const override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void tabLayoutChange() override;

private:
    // Repaints when the mouse has moved onto another tab, or off the tabs.
    void SetHotIndex(int Index);

    int FHotIndex = -1;
    QPoint FMousePos;
};

class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* Parent = nullptr);
    TPageTabBar* PageTabBar() const { return FTabBar; }
    TPageItem* Item(int Index) const;
    int IndexOfItem(const TPageItem* Item) const { return indexOf(const_cast<TPageItem*>(Item)); }

private:
    TPageTabBar* FTabBar;
};

// What the window takes from outside, so that tests can substitute it.
struct TMainFormSetup {
    TRandomSource Random; // empty: the run's generator
    std::function<QRect()> ScreenGeometry; // empty: the primary screen's
    // The areas of the screens that windows may take (without task bars); empty: those of the
    // platform's screens, or ScreenGeometry's rectangle when that is given.
    std::function<QList<QRect>()> AvailableGeometries;
    // The window manager's frame around the window as it stands (title bar and borders); empty: the
    // platform's, known once the window has been framed on the screen.
    std::function<QMargins()> FrameMargins;
    std::function<bool(const QString& Family)> HasFont; // empty: the font database's
    std::shared_ptr<IXMLIni> DesktopIni; // empty: the project data module's
    QString ProductCode = QStringLiteral("Quillstone");
    // The help module's menu, whose commands the Help menu shows; none leaves the Help menu empty.
    QMenu* HelpMenu = nullptr;
    // Builds the explorer tree; false leaves a placeholder (tests of the page host).
    bool CreateTree = true;
    // Reports an error of the creation steps; the window is kept without the steps after it.
    std::function<void(const QString& Message)> OnCreateError;
};

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(TMainFormSetup Setup = {}, QWidget* Parent = nullptr);
    ~TMainForm() override;

    // The creation steps after the window is built; run by CreateMainForm.
    virtual void FormCreate();

    // Bus handlers. They raise; the subscriptions run them behind the guard.
    void SQLEditorRequested(IMessageBusEx* Sender, const QString& Subject, const QVariant& Data);
    void FrameRequested(IMessageBusEx* Sender, const QString& Subject, const QVariant& Data);

    TCommonFrame* OpenPage(const TFrameClass& FrameClass, const QString& Caption);
    // Gives the keys to the SQL editor page in front, after a command that asked for an editor.
    void FocusSQLEditor();
    void UpdateEmptyPage();
    void WMPageClosed();
    // Closes the tab at Index as its close button does.
    void ClosePage(int Index);
    int PageCount() const;
    TCommonFrame* Page(int Index) const;

    // Greys out pages whose connection no longer belongs to a server of the tree (its database left the
    // list); they can never work again, but what they show can still be read and copied.
    void CheckPageConnections();
    // Whether a page that still works uses the connection.
    bool ConnectionInUse(const TDBConnectProperties* Connect) const;
    // Shows what the project data module had to tell at start-up (a server list moved aside).
    void ShowStartupNotices();

    virtual void LoadDesktop();
    virtual void LoadQuestState();
    virtual void SaveDesktop();
    void LoadFormBounds(const QRect& Default, IXMLIni& Store, bool Maximized, const QString& Prefix);
    void SaveFormBounds(IXMLIni& Store, const QString& Prefix);
    void AskFeedback();
    // Maximizes the window; one not yet shown is maximized once it shows at its normal bounds.
    void Maximize();
    void setVisible(bool Visible) override;
    // Whether the window is to be maximized at its first showing, or the window manager has still to
    // carry that out.
    bool MaximizePending() const;
    // The address of the feedback page for a product.
    static QString FeedbackUrl(const QString& ProductCode);
    // Left, top, width and height of a first run on a screen of that size.
    static QRect DefaultBounds(const QRect& Screen);
    // Bounds as they can be reached: at least Least in size; kept when they lie on the screens' areas,
    // otherwise no larger than the area of the screen that shows most of them (or lies nearest) and
    // moved fully onto it.
    static QRect FitToScreens(const QRect& Bounds, const QList<QRect>& Areas, const QSize& Least = QSize());
    // The index of the area that shows most of Bounds, or lies nearest; -1 when there is none.
    static int ScreenOf(const QRect& Bounds, const QList<QRect>& Areas);
    // The command of the page on show that answers Key; none when the page shows no such command.
    QAction* ActivePageCommand(const QKeySequence& Key) const;

    // Connects the focused node's server (the tree's connect command); nothing when it is connected.
    void miConnectClick();
    void miDisconnectClick();
    void miEditorClick();
    void miNewEditorClick();
    void miExitClick();

    // The tree's SQL editor command; the same for the server of a given connection; the tree's
    // connections that are still in use by a server item.
    std::function<void()> RunSQLEditor;
    std::function<void(const TDBConnectProperties* Connect)> RunSQLEditorFor;
    std::function<void()> ConnectFocused;
    std::function<void()> DisconnectFocused;
    std::function<std::vector<TDBConnectProperties*>()> LiveConnections;
    // Asks about the tree's open transactions before the window closes; false when the user cancelled.
    std::function<bool()> AskOpenTransactions;

    QMenuBar* tbMenu = nullptr;
    QMenu* miDatabase = nullptr;
    QAction* miConnect = nullptr;
    QAction* miDisconnect = nullptr;
    QAction* miExit = nullptr;
    QMenu* miSQL = nullptr;
    QAction* miEditor = nullptr;
    QAction* miNewEditor = nullptr;
    QMenu* miView = nullptr;
    QMenu* miHelp = nullptr;
    QWidget* pnTree = nullptr;
    QVBoxLayout* pnTreeLayout = nullptr;
    QWidget* TreeFrame = nullptr;
    QSplitter* spTree = nullptr;
    QWidget* pnView = nullptr;
    TPageControl* pgMain = nullptr;
    QWidget* FEmptyImage = nullptr;
    bool bShowQuest = false;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    IXMLIni& Desktop() const;
    QString FormName() const { return objectName(); }
    void SQLEditorRequestedGuarded(IMessageBusEx* Sender, const QString& Subject, const QVariant& Data);
    void FrameRequestedGuarded(IMessageBusEx* Sender, const QString& Subject, const QVariant& Data);
    void ConnectionsChanged(IMessageBusEx* Sender, const QString& Subject, const QVariant& Data);
    void pgMainActiveTabChanging(TPageItem* Old, TPageItem* New);
    void PageTabClosing(int Index, bool& Allow, bool& CloseAndFree);
    void PageTabClose();
    void ApplySkin(const QString& Name);
    int TreeWidth() const;
    void SetTreeWidth(int Width);
    QList<QRect> ScreenAreas() const;
    // The frame around the window: the setup's, or the one the window manager has put around it.
    QMargins FrameMargins() const;
    // The window's outer bounds, its frame included, in the normal state.
    QRect OuterBounds() const;
    // Gives the window the outer bounds fitted onto the screens, its frame included as far as known;
    // while it is not known, with room for the frame Assumed.
    void PlaceWindow(const QRect& Outer, const QMargins& Assumed = QMargins());
    // Places the window again when its frame has become known, or has changed, since it was placed.
    void FitFrame();
    // Notes that the window manager has maximized the window that started so.
    void NoteMaximized();
    // Narrows the tree when the window leaves the pages less than their least width.
    void KeepPagesRoom();
    // Raises, for the closing to show, why the layout could not be written.
    void CheckDesktopWritten(IXMLIni& Store, bool Written);

    TMainFormSetup FSetup;
    QPointer<TPageItem> FActiveItem;
    bool FShown = false;
    int FTreeWidth = 0;
    bool FClosed = false;
    // The closing asks its questions or saves the layout.
    bool FClosing = false;
    // Where the window was placed from the stored layout, under which frame, and the size it took; kept
    // until the user resizes the window, so that a frame known only later is fitted in as well.
    std::optional<QRect> FPlacedOuter;
    QMargins FPlacedMargins;
    QPoint FPlacedPos;
    QSize FPlacedSize;
    bool FPlacing = false;
    // Stored maximized: maximized once shown; then until the window manager has done so.
    bool FMaximizeOnShow = false;
    bool FMaximizing = false;
};

// Reports an error of the creation steps through the setup, or in a message box.
void ReportCreateError(const TMainFormSetup& Setup, const QString& Message);

// Builds a window of class T and runs its creation steps; an error there is reported and the window
// is kept as it stands, without the steps after the failing one.
template <class T> std::unique_ptr<T> CreateMainForm(TMainFormSetup Setup = {})
{
    auto form = std::make_unique<T>(Setup);
    try {
        form->FormCreate();
    } catch (const Exception& e) {
        ReportCreateError(Setup, e.Message());
    } catch (const std::exception& e) {
        ReportCreateError(Setup, QString::fromLocal8Bit(e.what()));
    }
    return form;
}
