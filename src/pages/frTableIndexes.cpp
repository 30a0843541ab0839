// The indexes page.
#include "pages/frTableIndexes.h"
#include "db/DBConnectProp.h"

TTableIndexesFrame::TTableIndexesFrame(QWidget* Parent)
    : TCommonTableGridFrame(Parent)
{
    SetupColumns();
}

TTableIndexesFrame::~TTableIndexesFrame() = default;

void TTableIndexesFrame::SetupColumns()
{
    AddColumn(ctString, QStringLiteral("Name"));
    AddColumn(ctString, QStringLiteral("Columns"));
    // Unique is a boolean column; GetCellText feeds it "1" or "0".
    AddColumn(ctBoolean, QStringLiteral("Unique"));
}

QString TTableIndexesFrame::GetCellText(int Row, int Column)
{
    if (!FIndexes || Row < 0 || Row >= FIndexes->Count())
        return {};
    const TDBIndex* index = FIndexes->GetItem(Row);
    switch (Column) {
    case 1:
        return index->Name;
    case 2:
        // The joined column names come from FColumnTexts, built in DoRefresh with one entry per
        // index; value() gives an empty string for a row it lacks.
        return FColumnTexts.value(Row);
    case 3:
        return index->IsUnique ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return {};
    }
}

void TTableIndexesFrame::DoRefresh()
{
    View->Clear();
    // Both the texts and the list are emptied before the fetch, so a fetch that throws leaves no
    // texts from indexes that are no longer loaded.
    FColumnTexts.clear();
    FIndexes.reset();
    FIndexes = Properties()->GetIndexes(TableName());
    const int count = FIndexes ? FIndexes->Count() : 0;
    for (int i = 0; i < count; ++i) {
        QStringList fields;
        // An index without a column list still appends an empty entry, which keeps FColumnTexts
        // aligned row for row with FIndexes; columns A and B give "A,B".
        if (const TDBIndexColumnList* columns = FIndexes->GetItem(i)->Columns.get())
            for (const TDBIndexColumn* column : *columns)
                fields << column->Field;
        FColumnTexts << fields.join(QLatin1Char(','));
    }
    LoadRows(count, false);
    // This page has no focused row: the grid would otherwise make its first row current the moment it
    // takes the focus by keyboard.
    View->setCurrentIndex(QModelIndex());
}
