// The triggers page of a table: one row per trigger (name, event, timing, for each row) and, below
// the grid, the SQL of the focused trigger in an SQL editor.
#pragma once
#include "pages/cmTableGrid.h"

class QSplitter;
class TDBTriggerList;
class TSQLEditorFrame;

class TTableTriggersFrame final : public TCommonTableGridFrame {
    Q_OBJECT

public:
    explicit TTableTriggersFrame(QWidget* Parent = nullptr);
    ~TTableTriggersFrame() override;

    // Hands the connection to the editor.
    void Init() override;
    void DoRefresh() override;
    void SetupColumns() override;
    QString GetCellText(int Row, int Column) override;
    // Shows the SQL of the newly focused trigger; the row already shown changes nothing.
    void ViewFocusChanged(int Row);

    const TDBTriggerList* Triggers() const { return FTriggers.get(); }

    QSplitter* sp1 = nullptr;
    TSQLEditorFrame* Editor = nullptr;

private:
    std::unique_ptr<TDBTriggerList> FTriggers;
    // The row whose SQL the editor shows; -1 for none.
    int FLastNode = -1;
};
