// The foreign keys page of a table: one row per column pair of each foreign key, with its rules.
#pragma once
#include "pages/cmTableGrid.h"

class TDBForeignKeyList;

class TTableForeignKeysFrame final : public TCommonTableGridFrame {
    Q_OBJECT

public:
    explicit TTableForeignKeysFrame(QWidget* Parent = nullptr);
    ~TTableForeignKeysFrame() override;

    void DoRefresh() override;
    void SetupColumns() override;
    QString GetCellText(int Row, int Column) override;

    const TDBForeignKeyList* Keys() const { return FKeys.get(); }

private:
    std::unique_ptr<TDBForeignKeyList> FKeys;
};
