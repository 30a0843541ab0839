// The triggers page.
#include "pages/frTableTriggers.h"
#include "db/DBConnectProp.h"
#include "pages/frSQLEditor.h"
#include <QLayout>
#include <QSplitter>

TTableTriggersFrame::TTableTriggersFrame(QWidget* Parent)
    : TCommonTableGridFrame(Parent)
{
    // The grid is taken out of the frame's layout and put into a vertical splitter above the SQL
    // editor; the splitter then takes the grid's place in the layout.
    sp1 = new QSplitter(Qt::Vertical, this);
    sp1->setHandleWidth(5);
    sp1->setChildrenCollapsible(false);
    layout()->removeWidget(View);
    sp1->addWidget(View);
    Editor = new TSQLEditorFrame(sp1);
    sp1->addWidget(Editor);
    // Stretch factors 0 and 1 give any extra height to the editor; the starting split is 150
    // pixels for the grid and 250 for the editor.
    sp1->setStretchFactor(0, 0);
    sp1->setStretchFactor(1, 1);
    sp1->setSizes({ 150, 250 });
    layout()->addWidget(sp1);
    SetupColumns();
}

TTableTriggersFrame::~TTableTriggersFrame()
{
    // The grid's focus callback captures this frame; it is cleared first so that a focus change
    // while the children are destroyed cannot call into this frame.
    View->OnFocusChanged = nullptr;
}

void TTableTriggersFrame::SetupColumns()
{
    // Besides the captions, SetupColumns wires the focus callback that keeps the editor in step
    // with the focused row.
    View->OnFocusChanged = [this](int Row) { ViewFocusChanged(Row); };
    AddColumn(ctString, QStringLiteral("Name"));
    AddColumn(ctString, QStringLiteral("Event"));
    AddColumn(ctString, QStringLiteral("Type"));
    AddColumn(ctBoolean, QStringLiteral("For each row"));
}

void TTableTriggersFrame::Init()
{
    TCommonTableGridFrame::Init();
    // The base Init runs first; the editor then gets the same Properties() as this page.
    Editor->SetProperties(Properties());
}

QString TTableTriggersFrame::GetCellText(int Row, int Column)
{
    if (!FTriggers || Row < 0 || Row >= FTriggers->Count())
        return {};
    const TDBTrigger* trigger = FTriggers->GetItem(Row);
    switch (Column) {
    case 1:
        return trigger->Name;
    case 2:
        // An event or a timing value outside the listed ones shows as empty text.
        switch (trigger->Event) {
        case teInsert:
            return QStringLiteral("Insert");
        case teUpdate:
            return QStringLiteral("Update");
        case teDelete:
            return QStringLiteral("Delete");
        default:
            return {};
        }
    case 3:
        switch (trigger->TriggerType) {
        case ttBefore:
            return QStringLiteral("Before");
        case ttAfter:
            return QStringLiteral("After");
        case ttInsteadOf:
            return QStringLiteral("Instead Of");
        default:
            return {};
        }
    case 4:
        return trigger->EachRow ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return {};
    }
}

void TTableTriggersFrame::ViewFocusChanged(int Row)
{
    // Focus on a row outside the list, or before any list is loaded, leaves the editor as it is.
    if (Row == FLastNode || !FTriggers || Row < 0 || Row >= FTriggers->Count())
        return;
    FLastNode = Row;
    Editor->SetSQL(FTriggers->GetItem(Row)->SQL);
}

void TTableTriggersFrame::DoRefresh()
{
    // -1 matches no row, so after a reload the first focus change fills the editor, even when it
    // lands on the row shown before.
    FLastNode = -1;
    View->Clear();
    FTriggers.reset();
    FTriggers = Properties()->GetTriggers(TableName());
    LoadRows(FTriggers ? FTriggers->Count() : 0, true);
}
