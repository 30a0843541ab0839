/*
 * Picks a field type for each SQLite result column from its declared type, then hands the column
 * and field definition to the owner's OnInitFieldDef handler. SQLFormatSettings supplies one
 * shared C locale without digit grouping.
 */
#include "db/xSQLite.h"

void TxSQLiteQuery::InitFieldDef(const TSQLite3Column& column, TFieldDef& fieldDef)
{
    const QString& declaration = column.ColumnDeclaration;
    // "date", "time" and "datetime" must match whole, in any case, but "numeric" is a
    // case-sensitive prefix. For "numeric(10,0)" (13 characters), the two characters from index 10
    // are ",0", so it becomes ftLargeint.
    if (declaration.compare(QLatin1String("date"), Qt::CaseInsensitive) == 0)
        fieldDef.DataType = TFieldType::ftDate;
    else if (declaration.compare(QLatin1String("time"), Qt::CaseInsensitive) == 0)
        fieldDef.DataType = TFieldType::ftTime;
    else if (declaration.compare(QLatin1String("datetime"), Qt::CaseInsensitive) == 0)
        fieldDef.DataType = TFieldType::ftDateTime;
    else if (declaration.startsWith(QLatin1String("numeric")) && declaration.size() >= 3
        && QStringView(declaration).mid(declaration.size() - 3, 2) == QLatin1String(",0"))
        fieldDef.DataType = TFieldType::ftLargeint; // numeric(n,0) holds whole numbers
    else if (fieldDef.DataType == TFieldType::ftWideString)
        fieldDef.Size = 255;
    // Runs after every choice above, so the handler can override any of them.
    if (OnInitFieldDef)
        OnInitFieldDef(this, column, fieldDef);
}

const QLocale& SQLFormatSettings()
{
    static const QLocale settings = [] {
        QLocale locale = QLocale::c();
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale;
    }();
    return settings;
}
