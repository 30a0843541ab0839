// The object page: finds its action in the scheme and builds the nested tabs and pages.
#include "pages/frAction.h"
#include "Common/ui/BusyInput.h"
#include "Common/ui/vtSpTBX.h"
#include "Common/xml/xXML.h"
#include "pages/cmTableFrame.h"
#include "pages/frTableColumns.h"
#include "pages/frTableDDL.h"
#include "pages/frTableData.h"
#include "pages/frTableForeignKeys.h"
#include "pages/frTableIndexes.h"
#include "pages/frTableTriggers.h"
#include "pages/frViewColumns.h"
#include "pages/frViewDDL.h"
#include "platform/QsException.h"
#include "project/DataView.h"
#include "project/dmProject.h"
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Keeps a widget from repainting while it is rebuilt (or lets a held one paint for a while: the statements
// of a page that reads its object let the window answer, and the object page as built so far paints then
// rather than leaving a hole), whatever way the scope is left. It restores the widget's own setting, not
// the one it inherits: restoring an inherited "off" would switch the widget off for good once its parent
// is switched on again.
class TUpdateLock {
public:
    explicit TUpdateLock(QWidget* Widget, bool Enabled = false)
        : FWidget(Widget)
        , FWasEnabled(!Widget->testAttribute(Qt::WA_ForceUpdatesDisabled))
    {
        FWidget->setUpdatesEnabled(Enabled);
    }
    ~TUpdateLock() { FWidget->setUpdatesEnabled(FWasEnabled); }
    TUpdateLock(const TUpdateLock&) = delete;
    TUpdateLock& operator=(const TUpdateLock&) = delete;

private:
    QWidget* FWidget;
    bool FWasEnabled;
};

QVBoxLayout* FillLayout(QWidget* Container)
{
    if (auto* layout = qobject_cast<QVBoxLayout*>(Container->layout()))
        return layout;
    auto* layout = new QVBoxLayout(Container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The tab bar of the object page's tab controls: the selected tab in the skin's colours, a light
// gradient inside a grey outline with a two-tone inner line, open towards its page.
class TObjectTabBar : public QTabBar {
public:
    explicit TObjectTabBar(QWidget* Parent)
        : QTabBar(Parent)
    {
        // A click on a tab takes the focus, so that the page's keys (F5) answer right after it.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent* Event) override
    {
        QTabBar::paintEvent(Event);
        const int index = currentIndex();
        if (index < 0)
            return;
        QStyleOptionTab option;
        initStyleOption(&option, index);
        const QRect r = tabRect(index);
        if (!r.isValid())
            return;
        const bool south = shape() == QTabBar::RoundedSouth || shape() == QTabBar::TriangularSouth;
        QPainter p(this);
        p.setClipRect(Event->rect());
        // The outer edge is the lighter one.
        QLinearGradient body(r.topLeft(), r.bottomLeft());
        body.setColorAt(0, south ? ObjectTabColors::BodyBottom : ObjectTabColors::BodyTop);
        body.setColorAt(1, south ? ObjectTabColors::BodyTop : ObjectTabColors::BodyBottom);
        p.fillRect(r, body);
        const int outer = south ? r.bottom() : r.top();
        const int inner = south ? r.bottom() - 1 : r.top() + 1;
        const int open = south ? r.top() : r.bottom();
        // Outer line, its corners cut.
        p.setPen(ObjectTabColors::Border);
        p.drawLine(r.left() + 1, outer, r.right() - 1, outer);
        p.drawLine(r.left(), outer + (south ? -1 : 1), r.left(), open);
        p.drawLine(r.right(), outer + (south ? -1 : 1), r.right(), open);
        // Inner line: light on the left and along the outer edge, lighter still on the right.
        p.setPen(ObjectTabColors::InnerLight);
        p.drawLine(r.left() + 1, inner, r.right() - 1, inner);
        p.drawLine(r.left() + 1, inner, r.left() + 1, open);
        p.setPen(ObjectTabColors::InnerLighter);
        p.drawLine(r.right() - 1, inner + (south ? -1 : 1), r.right() - 1, open);
        option.rect = r;
        option.palette.setColor(QPalette::WindowText, Qt::black);
        p.end();
        QStylePainter label(this);
        label.setClipRect(Event->rect());
        label.drawControl(QStyle::CE_TabBarTabLabel, option);
    }
};

class TObjectTabs : public QTabWidget {
public:
    explicit TObjectTabs(QWidget* Parent)
        : QTabWidget(Parent)
    {
        setTabBar(new TObjectTabBar(this));
    }
};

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

IDataItemPtr TActionFrame::FindObjectItem(IDataItemPtr Item)
{
    while (Item && !Supports<IDBDataObject>(Item))
        Item = Item->GetParent();
    return Item;
}

bool TActionFrame::Accept(const IDataItemPtr& DataItem, TxmlNode* Scheme)
{
    const IDataItemPtr item = FindObjectItem(DataItem);
    return item && item->Caption() == FObjectName;
}

void TActionFrame::Open(const IDataItemPtr& DataItem, TxmlNode* Scheme)
{
    // Counting and reading the rows may take a while; clicks and keys given meanwhile are not replayed
    // on a window that has changed under them.
    const TBusyInput busy;
    TCommonFrame::Open(DataItem, Scheme);
    const IDataItemPtr item = FindObjectItem(DataItem);
    FObjectName = item ? item->Caption() : QString();
    SetCaption(FObjectName);
    const QString actionName = Scheme ? Scheme->GetValues("action") : QString();
    // A scheme without "actions" defines no action at all.
    TxmlNode* action = Scheme::Action(ProjectData ? ProjectData->XML() : nullptr, actionName);
    if (!action)
        throw EAssertionFailed(QStringLiteral("Action %1 not defined").arg(actionName), "frAction", 60);
    Build(action);
}

void TActionFrame::Build(TxmlNode* Node)
{
    TUpdateLock lock(this);
    BuildPages(this, Node, true);
}

void TActionFrame::BuildPages(QWidget* Container, TxmlNode* Node, bool TabsOnTop)
{
    auto* tabs = new TObjectTabs(Container);
    tabs->setTabPosition(TabsOnTop ? QTabWidget::North : QTabWidget::South);
    tabs->setDocumentMode(true);
    FillLayout(Container)->addWidget(tabs);
    if (!FTopTabs)
        FTopTabs = tabs;

    const IxmlNodeListPtr pages = Node->List("page");
    for (TxmlNode* page : *pages) {
        auto* item = new TPageItem();
        // The caption goes on first, so a page that fails to load still shows which one it is.
        tabs->addTab(item, page->GetValues("caption"));
        item->Node = page;
        const QString name = page->GetValues("name");
        if (!name.startsWith(QLatin1Char('@'))) {
            const TCommonTableFrame::TClassFactory pageClass = FindTablePage(name);
            if (!pageClass)
                throw EAssertionFailed(
                    QStringLiteral("Frame for page %1 not found").arg(name), "frAction", 122);
            std::unique_ptr<TCommonTableFrame> frame = pageClass();
            item->Frame = frame.get();
            frame->setParent(item);
            FillLayout(item)->addWidget(frame.release());
            SkinVirtualTrees(item->Frame);
            const TUpdateLock reading(this, true);
            item->Frame->Init();
            item->Frame->DoRefresh();
        }
        if (HasChildPages(page))
            BuildPages(item, page, !TabsOnTop);
    }
}

namespace {

template <class T> void RegisterPage(const char* Name)
{
    RegisterTablePage(QString::fromLatin1(Name), [] { return std::unique_ptr<TCommonTableFrame>(new T()); });
}

} // namespace

void RegisterObjectPages()
{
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
