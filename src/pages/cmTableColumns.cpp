// The column pages' grid: which columns show, and the texts of a column record.
#include "pages/cmTableColumns.h"
#include "db/DBConnectProp.h"

namespace {

// One entry per possible grid column: the header caption and the column type, which sets the
// alignment and whether the cell is painted as a check box.
struct TColumnDef {
    const char* Caption;
    TColumnType Type;
};

// Indexed by bit number; bit 0 names no column.
const TColumnDef ColumnDefs[] = {
    { "", ctString },
    { "Name", ctString },
    { "Origin", ctString },
    { "Type", ctString },
    { "Primary", ctBoolean },
    { "Not null", ctBoolean },
    { "Default", ctString },
    { "Comment", ctString },
};

QString BoolText(bool Value)
{
    // The check-box painting ticks a cell only when its text is exactly "1".
    return Value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

TCommonTableColumnsFrame::TCommonTableColumnsFrame(QWidget* Parent)
    : TCommonTableGridFrame(Parent)
{
}

TCommonTableColumnsFrame::~TCommonTableColumnsFrame() = default;

void TCommonTableColumnsFrame::SetupColumns()
{
    const int mask = VisibleColumns();
    // Columns are added in bit order after "NN", each tagged with its bit: a mask of 138 (bits 1,
    // 3 and 7) gives grid columns 1 to 3, tagged 1, 3 and 7.
    for (int bit = vcName; bit <= vcComment; ++bit)
        if (mask & (1 << bit))
            AddColumn(ColumnDefs[bit].Type, QString::fromLatin1(ColumnDefs[bit].Caption))->Tag = bit;
}

QString TCommonTableColumnsFrame::GetCellText(int Row, int Column)
{
    if (!FColumns || Row < 0 || Row >= FColumns->Count() || Column < 0 || Column >= View->ColumnCount())
        return {};
    const TDBColumn* column = FColumns->GetItem(Row);
    // The switch goes by tag, not by grid index, because the grid index of a field depends on
    // which bits the page sets.
    switch (View->Column(Column)->Tag) {
    case vcName:
        return column->Field;
    case vcOrigin:
        return column->Origin;
    case vcType:
        return column->Datatype;
    case vcPrimary:
        return BoolText(column->IsKey);
    case vcNotNull:
        return BoolText(!column->IsNull);
    case vcDefault:
        return column->DefaultValue;
    case vcComment:
        return column->Comment;
    default:
        return {};
    }
}

void TCommonTableColumnsFrame::DoRefresh()
{
    // No row may refer to the list once it is freed.
    View->Clear();
    FColumns.reset();
    // If Properties throws, the list stays empty and the grid keeps no rows.
    FColumns = Properties()->GetColumns(TableName());
    LoadRows(FColumns ? FColumns->Count() : 0, true);
}
