// The columns page of a table: name, type, primary key, not null, default and comment.
#pragma once
#include "pages/cmTableColumns.h"

class TTableColumnsFrame final : public TCommonTableColumnsFrame {
    Q_OBJECT

public:
    explicit TTableColumnsFrame(QWidget* Parent = nullptr)
        : TCommonTableColumnsFrame(Parent)
    {
        SetupColumns();
    }
    int VisibleColumns() override
    {
        return 1 << vcName | 1 << vcType | 1 << vcPrimary | 1 << vcNotNull | 1 << vcDefault | 1 << vcComment;
    }
};
