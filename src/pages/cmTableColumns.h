// The base of the two column pages: the columns of a table or view, with a subset of the seven
// possible grid columns chosen by each page's bit mask.
#pragma once
#include "pages/cmTableGrid.h"

class TDBColumnList;

class TCommonTableColumnsFrame : public TCommonTableGridFrame {
    Q_OBJECT

public:
    // Bits of VisibleColumns, also the tags of the grid columns.
    enum : int {
        vcName = 1,
        vcOrigin = 2,
        vcType = 3,
        vcPrimary = 4,
        vcNotNull = 5,
        vcDefault = 6,
        vcComment = 7
    };

    explicit TCommonTableColumnsFrame(QWidget* Parent = nullptr);
    ~TCommonTableColumnsFrame() override;

    void DoRefresh() override;
    void SetupColumns() override;
    QString GetCellText(int Row, int Column) override;
    // Bit n set: show the column tagged n.
    virtual int VisibleColumns() = 0;

    const TDBColumnList* Columns() const { return FColumns.get(); }

private:
    std::unique_ptr<TDBColumnList> FColumns;
};
