// The columns page of a view: name, origin and type.
#pragma once
#include "pages/cmTableColumns.h"

class TViewColumnsFrame final : public TCommonTableColumnsFrame {
    Q_OBJECT

public:
    explicit TViewColumnsFrame(QWidget* Parent = nullptr)
        : TCommonTableColumnsFrame(Parent)
    {
        SetupColumns();
    }
    int VisibleColumns() override { return 1 << vcName | 1 << vcOrigin | 1 << vcType; }
};
