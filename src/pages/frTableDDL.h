// The DDL page of a table: its CREATE TABLE statement.
#pragma once
#include "pages/cmDDL.h"

class TTableDDLFrame final : public TCommonDDLFrame {
    Q_OBJECT

public:
    using TCommonDDLFrame::TCommonDDLFrame;
    TDBMetadata MetaKind() override { return dbmTable; }
};
