// The DDL page of a view: its CREATE VIEW statement.
#pragma once
#include "pages/cmDDL.h"

class TViewDDLFrame final : public TCommonDDLFrame {
    Q_OBJECT

public:
    using TCommonDDLFrame::TCommonDDLFrame;
    TDBMetadata MetaKind() override { return dbmView; }
};
