// The server item class of SQLite database files, registered as "sqlite".
#pragma once
#include "project/DBProducer.h"

class TSQLiteServerDataItem : public TServerDataItem {
public:
    explicit TSQLiteServerDataItem(IDataItemPtr AParent);
    std::shared_ptr<TDBConnectProperties> ConnectPropertiesClass() const override;
};

void RegisterSQLiteDataClasses();
