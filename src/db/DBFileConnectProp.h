// Connections whose database is one file: the server and the database are the same value, the path.
#pragma once
#include "db/DBConnectProp.h"

class TDBFileConnectProperties : public TDBConnectProperties {
    Q_OBJECT

public:
    using TDBConnectProperties::TDBConnectProperties;

    void SetDatabase(const QString& Value) override { FServer = Value; }
    QString GetDatabase() const override { return FServer; }

    // The file-name pattern of the back end's files.
    virtual QString FileMask() const = 0;
    virtual bool EditAfterIns() const = 0;
};
