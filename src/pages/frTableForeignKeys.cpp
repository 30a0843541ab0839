// The foreign keys page.
#include "pages/frTableForeignKeys.h"
#include "db/DBConnectProp.h"

// SetupColumns runs in the constructor, so the grid has its five captions before any refresh asks
// for cell text.
TTableForeignKeysFrame::TTableForeignKeysFrame(QWidget* Parent)
    : TCommonTableGridFrame(Parent)
{
    SetupColumns();
}

TTableForeignKeysFrame::~TTableForeignKeysFrame() = default;

void TTableForeignKeysFrame::SetupColumns()
{
    // GetCellText numbers these columns 1 to 5 in this order; any other column number gets empty
    // text.
    for (const char* caption :
        { "Columns", "Foreign table", "Foreign columns", "Update rule", "Delete rule" })
        AddColumn(ctString, QString::fromLatin1(caption));
}

QString TTableForeignKeysFrame::GetCellText(int Row, int Column)
{
    // A row outside the loaded list, or no list at all, gives empty text instead of reading past
    // the list.
    if (!FKeys || Row < 0 || Row >= FKeys->Count())
        return {};
    const TDBForeignKey* key = FKeys->GetItem(Row);
    switch (Column) {
    case 1:
        return key->Columns;
    case 2:
        return key->ForeignTable;
    case 3:
        return key->ForeignColumns;
    case 4:
        return key->UpdateRule;
    case 5:
        return key->DeleteRule;
    default:
        return {};
    }
}

void TTableForeignKeysFrame::DoRefresh()
{
    View->Clear();
    // If the fetch below throws, FKeys stays empty, matching the cleared grid, instead of holding
    // keys that no row shows.
    FKeys.reset();
    FKeys = Properties()->GetForeignKeys(TableName());
    LoadRows(FKeys ? FKeys->Count() : 0, true);
}
