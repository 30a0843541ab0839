// SQLite server items.
#include "project/SQLiteData.h"
#include "db/SQLiteConnectProp.h"

// Each server item starts with its own fresh set of SQLite connection properties.
TSQLiteServerDataItem::TSQLiteServerDataItem(IDataItemPtr AParent)
    : TServerDataItem(std::move(AParent), std::make_shared<TSQLiteDBConnectProperties>())
{
}

std::shared_ptr<TDBConnectProperties> TSQLiteServerDataItem::ConnectPropertiesClass() const
{
    // Each call makes a new instance, so callers never share one.
    return std::make_shared<TSQLiteDBConnectProperties>();
}

void RegisterSQLiteDataClasses()
{
    // A server entry whose class is "sqlite" gets this item type.
    RegisterServerItemClass(QStringLiteral("sqlite"), [](IDataItemPtr parent) -> TServerDataItemPtr {
        return std::make_shared<TSQLiteServerDataItem>(std::move(parent));
    });
}
