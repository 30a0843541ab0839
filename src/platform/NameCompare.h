// The three ways the program compares names without regard to letter case. None depends on the process
// locale: ASCII takes a fast path, anything else uses simple Unicode case folding.
#pragma once
#include <QByteArrayView>
#include <QStringView>

namespace NameCompare {

// Rule A: 8-bit names, each up to its first zero byte, any letter case (element and attribute names).
bool SameNameA(QByteArrayView a, QByteArrayView b);
// Rule B: only the 26 ASCII letters fold; every other character must be identical.
bool SameNameB(QStringView a, QStringView b);
bool SameNameB(QByteArrayView a, QByteArrayView b);
// Rule C: full-length texts, any letter case.
bool SameNameC(QStringView a, QStringView b);

} // namespace NameCompare
