// The indexes page of a table: name, the indexed columns joined by commas, and uniqueness.
#pragma once
#include "pages/cmTableGrid.h"
#include <QStringList>

class TDBIndexList;

class TTableIndexesFrame final : public TCommonTableGridFrame {
    Q_OBJECT

public:
    explicit TTableIndexesFrame(QWidget* Parent = nullptr);
    ~TTableIndexesFrame() override;

    void DoRefresh() override;
    void SetupColumns() override;
    QString GetCellText(int Row, int Column) override;

    const TDBIndexList* Indexes() const { return FIndexes.get(); }

private:
    std::unique_ptr<TDBIndexList> FIndexes;
    // The column names of each row's index, built once per load.
    QStringList FColumnTexts;
};
