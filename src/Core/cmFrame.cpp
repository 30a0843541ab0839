// The page base: caption and image through the page's tab, connection of the page's server.
#include "cmFrame.h"
#include "ClassMan.h"
#include "DBConnectProp.h"
#include "QsException.h"
#include "dmProject.h"
#include <QStackedWidget>
#include <QTabWidget>

bool TFrameClass::IsClassOf(const TCommonFrame* Frame) const
{
    // Only an exact match of the dynamic type counts: a subclass of the registered type is not its
    // class, and a null frame never is.
    return Frame && std::type_index(typeid(*Frame)) == Type;
}

TCommonFrame::TCommonFrame(QWidget* AOwner)
    : QWidget(AOwner)
{
    resize(320, 240);
}

TCommonFrame::~TCommonFrame() = default;

void TCommonFrame::SetProperties(const std::shared_ptr<TDBConnectProperties>& Value)
{
    FProperties = Value;
}

QTabWidget* TCommonFrame::TabControl() const
{
    // A tab widget keeps its pages in a stacked widget of its own.
    auto* stack = qobject_cast<QStackedWidget*>(parentWidget());
    // Nil when the page is not sitting inside a tab widget.
    return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

int TCommonFrame::TabIndex() const
{
    QTabWidget* tabs = TabControl();
    // Gives -1 without a tab widget; the const_cast is needed because indexOf takes a non-const
    // widget pointer.
    return tabs ? tabs->indexOf(const_cast<TCommonFrame*>(this)) : -1;
}

QString TCommonFrame::Caption() const
{
    const int index = TabIndex();
    // Text on the tab wins; FCaption is only the fallback for a page not yet placed on a tab.
    return index >= 0 ? TabControl()->tabText(index) : FCaption;
}

void TCommonFrame::SetCaption(const QString& Value)
{
    // Stored even when a tab exists, so the caption survives the page leaving the tab.
    FCaption = Value;
    const int index = TabIndex();
    if (index >= 0)
        TabControl()->setTabText(index, Value);
    emit CaptionChanged(Value);
}

int TCommonFrame::ImageIndex() const
{
    // Looked up anew on each call from FImageName in the project's tree image list, passing nil
    // when there is no project data.
    return ImageIndexOf(ProjectData ? ProjectData->ilTree() : nullptr, FImageName);
}

void TCommonFrame::SetImageName(const QString& Value)
{
    FImageName = Value;
    const int image = ImageIndex();
    const int index = TabIndex();
    if (index >= 0)
        TabControl()->setTabIcon(index, image >= 0 ? ProjectData->ilTree()->Icon(image) : QIcon());
    emit ImageChanged(image);
}

bool TCommonFrame::Active() const
{
    QTabWidget* tabs = TabControl();
    return tabs && tabs->currentWidget() == this;
}

void TCommonFrame::SetActive(bool Value) { }

void TCommonFrame::Open(const IDataItemPtr& DataItem, TxmlNode* Scheme)
{
    if (!DataItem)
        throw Exception(QStringLiteral("Interface not supported"));
    // The image is set before the IDBDataItem check, so an item without it still changes the image
    // and then throws.
    SetImageName(DataItem->ImageName());
    auto item = Supports<IDBDataItem>(DataItem);
    if (!item)
        throw Exception(QStringLiteral("Interface not supported"));
    auto server = item->Server();
    // An item without a server clears the connection properties.
    SetProperties(server ? server->GetConnect() : nullptr);
}

void TCommonFrame::ConnectionLost()
{
    FConnectionLost = true;
    // The flag stays set and the whole page is disabled, child widgets included.
    setEnabled(false);
}

void RegisterFrameClass(const QString& Name, TFrameClass Class)
{
    RegisterNamedClass<TCommonFrame>(Name, std::move(Class));
}

TFrameClass FindFrameClass(const QString& Name)
{
    TClassManager* manager = ClassManager();
    return manager ? manager->GetClass<TCommonFrame>(Name) : TFrameClass {};
}
