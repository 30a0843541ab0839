// The query dataset of the SQLite back end: maps declared column types to field types (dates, times,
// whole-number numerics, sized texts) and lets its owner adjust each field definition.
#pragma once
#include "platform/SQLiteQuery.h"
#include <QLocale>
#include <functional>

class TxSQLiteQuery;

// Called for each result column once its field definition is complete.
using TInitFieldDefEvent
    = std::function<void(TxSQLiteQuery* Sender, const TSQLite3Column& AColumn, TFieldDef& AFieldDef)>;

class TxSQLiteQuery : public TSQLite3Query {
public:
    TInitFieldDefEvent OnInitFieldDef;

protected:
    void InitFieldDef(const TSQLite3Column& column, TFieldDef& fieldDef) override;
};

// Number formats that do not depend on the user's locale: "." as decimal separator, no grouping.
const QLocale& SQLFormatSettings();
