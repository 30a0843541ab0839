// The object page: finds its action in the scheme and builds the nested tabs and pages.
#include "frAction.h"
#include "DataView.h"
#include "QsException.h"
#include "cmTableFrame.h"
#include "dmProject.h"
#include "frTableColumns.h"
#include "frTableDDL.h"
#include "frTableData.h"
#include "frTableForeignKeys.h"
#include "frTableIndexes.h"
#include "frTableTriggers.h"
#include "frViewColumns.h"
#include "frViewDDL.h"
#include "vtSpTBX.h"
#include "xXML.h"
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Keeps a widget from repainting while it is rebuilt, whatever way the scope is left. It restores the
// widget's own setting, not the one it inherits: restoring an inherited "off" would switch the widget
// off for good once its parent is switched on again.
class TUpdateLock {
public:
    // Records whether updates were switched off on this widget itself, through
    // WA_ForceUpdatesDisabled, before switching them off for the duration of the scope.
    explicit TUpdateLock(QWidget* Widget)
        : FWidget(Widget)
        , FWasEnabled(!Widget->testAttribute(Qt::WA_ForceUpdatesDisabled))
    {
        FWidget->setUpdatesEnabled(false);
    }
    // Runs on every exit from the scope, so an exception from a page's Init or DoRefresh during
    // BuildPages still lets the frame paint again.
    ~TUpdateLock() { FWidget->setUpdatesEnabled(FWasEnabled); }
    // Copying is deleted so that exactly one destructor restores the saved setting.
    TUpdateLock(const TUpdateLock&) = delete;
    TUpdateLock& operator=(const TUpdateLock&) = delete;

private:
    QWidget* FWidget;
    bool FWasEnabled;
};

// Qt allows a single layout per widget, so an existing vertical layout is reused. This matters
// because the constructor and then BuildPages both ask for the frame's layout. A new layout gets
// no margins or spacing, so the tab widget or page frame fills the container.
QVBoxLayout* FillLayout(QWidget* Container)
{
    if (auto* layout = qobject_cast<QVBoxLayout*>(Container->layout()))
        return layout;
    auto* layout = new QVBoxLayout(Container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Only direct children named "page" count. A page that has them gets its own nested tab row below
// it.
bool HasChildPages(TxmlNode* Node)
{
    for (TxmlNode* child : *Node)
        if (child->IsName("page"))
            return true;
    return false;
}

} // namespace

TActionFrame::TPageItem::TPageItem(QWidget* Parent)
    : QWidget(Parent)
{
}

TActionFrame::TActionFrame(QWidget* AOwner)
    : TCommonFrame(AOwner)
{
    FillLayout(this);
}

TActionFrame::~TActionFrame() = default;

// Walks up the parent chain to the nearest item that implements IDBDataObject. The item itself
// counts if it implements it. The result is empty when no ancestor does, for example for a server
// item.
IDataItemPtr TActionFrame::FindObjectItem(IDataItemPtr Item)
{
    while (Item && !Supports<IDBDataObject>(Item))
        Item = Item->GetParent();
    return Item;
}

// The scheme is not consulted: the page is reused whenever the nearest object item carries the
// caption that Open stored in FObjectName. An item with no object ancestor never matches.
bool TActionFrame::Accept(const IDataItemPtr& DataItem, TxmlNode* Scheme)
{
    const IDataItemPtr item = FindObjectItem(DataItem);
    return item && item->Caption() == FObjectName;
}

void TActionFrame::Open(const IDataItemPtr& DataItem, TxmlNode* Scheme)
{
    TCommonFrame::Open(DataItem, Scheme);
    const IDataItemPtr item = FindObjectItem(DataItem);
    FObjectName = item ? item->Caption() : QString();
    SetCaption(FObjectName);
    // Without a scheme the action name is empty.
    const QString actionName = Scheme ? Scheme->GetValues("action") : QString();
    // A scheme without "actions" defines no action at all.
    TxmlNode* action = Scheme::Action(ProjectData ? ProjectData->XML() : nullptr, actionName);
    // Opening stops with an assertion exception before anything is built, although the caption has
    // already been set.
    if (!action)
        throw EAssertionFailed(QStringLiteral("Action %1 not defined").arg(actionName), "frAction", 60);
    Build(action);
}

void TActionFrame::Build(TxmlNode* Node)
{
    // One lock covers the whole recursive build, so the frame does not repaint after each tab or
    // page is added.
    TUpdateLock lock(this);
    BuildPages(this, Node, true);
}

// Each call adds one tab widget to the container and one tab for each "page" child. The tab
// position alternates with depth: top level North, child pages South, grandchildren North again.
void TActionFrame::BuildPages(QWidget* Container, TxmlNode* Node, bool TabsOnTop)
{
    auto* tabs = new QTabWidget(Container);
    tabs->setTabPosition(TabsOnTop ? QTabWidget::North : QTabWidget::South);
    tabs->setDocumentMode(true);
    FillLayout(Container)->addWidget(tabs);
    // Only the first tab widget created, the outermost one, is kept in FTopTabs. Nested calls
    // leave it unchanged.
    if (!FTopTabs)
        FTopTabs = tabs;

    const IxmlNodeListPtr pages = Node->List("page");
    for (TxmlNode* page : *pages) {
        auto* item = new TPageItem();
        // The caption goes on first, so a page that fails to load still shows which one it is.
        tabs->addTab(item, page->GetValues("caption"));
        // addTab has already given the parentless item to the tab widget as its parent.
        item->Node = page;
        const QString name = page->GetValues("name");
        // A name starting with '@' gets no frame; such a page only holds its child pages.
        if (!name.startsWith(QLatin1Char('@'))) {
            const TCommonTableFrame::TClassFactory pageClass = FindTablePage(name);
            if (!pageClass)
                throw EAssertionFailed(
                    QStringLiteral("Frame for page %1 not found").arg(name), "frAction", 122);
            // The frame stays in a unique_ptr until the page item becomes its parent. Only then is
            // it released to Qt ownership through the layout.
            std::unique_ptr<TCommonTableFrame> frame = pageClass();
            item->Frame = frame.get();
            frame->setParent(item);
            FillLayout(item)->addWidget(frame.release());
            SkinVirtualTrees(item->Frame);
            // Init runs before the first DoRefresh, so each page loads its data as soon as it is
            // built.
            item->Frame->Init();
            item->Frame->DoRefresh();
        }
        // Recursion flips TabsOnTop, which gives the alternating tab rows.
        if (HasChildPages(page))
            BuildPages(item, page, !TabsOnTop);
    }
}

namespace {

template <class T> void RegisterPage(const char* Name)
{
    // The registered factory default-constructs T, so every page class listed here needs a
    // constructor without arguments.
    RegisterTablePage(QString::fromLatin1(Name), [] { return std::unique_ptr<TCommonTableFrame>(new T()); });
}

} // namespace

void RegisterObjectPages()
{
    // "ObjectAction" registers the frame itself. The page names below are matched against a scheme
    // page's "name" value by FindTablePage in BuildPages.
    RegisterFrame<TActionFrame>(QStringLiteral("ObjectAction"));
    RegisterPage<TTableDataFrame>("TableData");
    RegisterPage<TTableColumnsFrame>("TableColumns");
    RegisterPage<TViewColumnsFrame>("ViewColumns");
    RegisterPage<TTableIndexesFrame>("TableIndexes");
    RegisterPage<TTableTriggersFrame>("TableTriggers");
    RegisterPage<TTableForeignKeysFrame>("TableForeignKeys");
    RegisterPage<TTableDDLFrame>("TableDDL");
    RegisterPage<TViewDDLFrame>("ViewDDL");
}
