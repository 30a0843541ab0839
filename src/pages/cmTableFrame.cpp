// The page base: owner lookup through the widgets above the page, and the page family.
#include "pages/cmTableFrame.h"
#include "Common/ClassMan.h"
#include "db/DBConnectProp.h"
#include "pages/frAction.h"
#include "platform/QsException.h"

TCommonTableFrame::TCommonTableFrame(QWidget* Parent)
    : QWidget(Parent)
{
    resize(320, 240);
}

TCommonTableFrame::~TCommonTableFrame() = default;

TActionFrame* TCommonTableFrame::CheckOwnerFrame()
{
    if (FOwnerFrame)
        return FOwnerFrame;
    // The visual parents: the page's sheet, its tab control, and so on up to the object page.
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget())
        if (auto* owner = qobject_cast<TActionFrame*>(widget)) {
            FOwnerFrame = owner;
            return owner;
        }
    throw EAssertionFailed(QStringLiteral("Owner frame is invalid"), "cmTableFrame", 40);
}

QString TCommonTableFrame::TableName()
{
    return CheckOwnerFrame()->ObjectName();
}

TDBConnectProperties* TCommonTableFrame::Properties()
{
    TActionFrame* owner = CheckOwnerFrame();
    // A page whose server item went with a tree reload must not touch the connection again.
    if (owner->IsConnectionLost())
        throw Exception(QStringLiteral("The connection of this page is closed"));
    TDBConnectProperties* connection = owner->Properties().get();
    if (!connection)
        throw EAssertionFailed(QStringLiteral("Properties is nil"), "cmTableFrame", __LINE__);
    return connection;
}

void RegisterTablePage(const QString& Name, TCommonTableFrame::TClassFactory Factory)
{
    RegisterNamedClass<TCommonTableFrame>(Name, std::move(Factory));
}

TCommonTableFrame::TClassFactory FindTablePage(const QString& Name)
{
    TClassManager* manager = ClassManager();
    return manager ? manager->GetClass<TCommonTableFrame>(Name) : TCommonTableFrame::TClassFactory {};
}
