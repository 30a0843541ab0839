// The description of one field of a dataset: name, type, size, whether it must hold a value, and the
// table column it comes from.
#pragma once
#include <QString>

enum class TFieldType : unsigned char {
    ftUnknown,
    ftWideString,
    ftLargeint,
    ftFloat,
    ftBlob,
    ftDate,
    ftTime,
    ftDateTime,
};

struct TFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0; // characters of a string field, 0 for the others
    bool Required = false;
    QString Origin; // "table.column" for a column read straight from a table, else empty
};
