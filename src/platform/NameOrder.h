// The order in which the files panel lists names: as people count, numbers by their value, letter case
// and accents aside. It never consults the process locale, so a machine set to "C" lists a folder the
// way one set to a language does (a collator in numeric mode falls back to byte order there).
#pragma once
#include <QString>
#include <QStringView>

namespace NameOrder {

// A key whose plain comparison, code unit by code unit, gives the order. Names that differ only in
// letter case, accents or leading zeros have the same key.
QString SortKey(QStringView Name);
// Negative, zero or positive: by key, then by the names themselves, so that only identical names tie.
int Compare(QStringView A, QStringView B);
// The same, with both keys already made.
int CompareKeys(QStringView AKey, QStringView A, QStringView BKey, QStringView B);

} // namespace NameOrder
