// Locale-free number parsing. Integers take optional leading blanks, a sign, and decimal digits or
// hexadecimal digits after "$", "x", "X", "0x" or "0X"; floats always use "." whatever the locale.
#pragma once
#include <QByteArrayView>
#include <QStringView>
#include <cstdint>

namespace NumParse {

// The whole text must be a number in 32-bit range. Hexadecimal covers 0..FFFFFFFF, stored as its bit
// pattern, so "$FFFFFFFF" reads -1.
bool TryStrToInt(QByteArrayView text, int32_t& value);
bool TryStrToInt(QStringView text, int32_t& value);
int32_t StrToIntDef(QStringView text, int32_t def);

// Reads as far as the text fits a number and keeps the digits before the first one that does not;
// 0 when there are none. fits is false when the digits do not fit in 32 bits (value is then undefined).
int64_t PrefixToInt(QByteArrayView text, bool* fits = nullptr);

// The whole text (blanks allowed around it) must be a decimal floating-point number.
bool TryStrToFloat(QStringView text, double& value);

} // namespace NumParse
