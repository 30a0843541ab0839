/*
 * Scan does the one pass every integer parser shares: leading spaces, a sign, a hex prefix, then
 * digits. It records where it stopped, whether any digit came and whether the value stayed in
 * range. TryStrToInt needs the scan to reach the end of the text, while PrefixToInt takes whatever
 * was read before a stray character. TryStrToFloat trims blanks and tabs, refuses non-ASCII and
 * leaves the number to std::from_chars.
 */
#include "platform/NumParse.h"
#include <QByteArray>
#include <cctype>
#include <charconv>
#include <string>

namespace NumParse {

namespace {

    struct TScan {
        int64_t Value = 0;
        bool Fits = true;
        // False when no digit follows the prefix, as in "", "-" or "$".
        bool AnyDigit = false;
        qsizetype End = 0; // position after the last character taken
    };

    int HexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    TScan Scan(QByteArrayView s)
    {
        TScan r;
        qsizetype i = 0, n = s.size();
        while (i < n && s[i] == ' ')
            ++i;
        bool neg = false;
        if (i < n && (s[i] == '-' || s[i] == '+'))
            neg = s[i++] == '-';
        bool hex = false;
        if (i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
            hex = true;
            ++i;
        } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
            hex = true;
            i += 2;
        }
        uint64_t v = 0;
        for (; i < n; ++i) {
            int d = hex ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
            if (d < 0)
                break;
            r.AnyDigit = true;
            if (r.Fits) {
                v = v * (hex ? 16 : 10) + uint64_t(d);
                // Decimal limits depend on the sign, so 2147483648 fits only as -2147483648; hex
                // allows all 32 bits. Once too large, v stops growing, so later digits cannot
                // overflow it, yet scanning goes on to find End.
                if (hex ? v > 0xFFFFFFFFULL : v > (neg ? 0x80000000ULL : 0x7FFFFFFFULL))
                    r.Fits = false;
            }
        }
        r.End = i;
        if (r.Fits) {
            // Hex keeps the bit pattern: FFFFFFFF becomes -1.
            int64_t sv = hex ? int64_t(int32_t(uint32_t(v))) : int64_t(v);
            r.Value = neg ? -sv : sv;
            // Negating the smallest pattern, as in "-$80000000", leaves the 32-bit range; the wrap
            // brings it back to -2147483648.
            if (hex && r.Value != int64_t(int32_t(r.Value)))
                r.Value = int32_t(uint32_t(r.Value));
        }
        return r;
    }

} // namespace

bool TryStrToInt(QByteArrayView text, int32_t& value)
{
    TScan r = Scan(text);
    if (!r.AnyDigit || !r.Fits || r.End != text.size())
        return false;
    value = int32_t(r.Value);
    return true;
}

bool TryStrToInt(QStringView text, int32_t& value)
{
    // Only ASCII can form a number; anything else fails the same way as a stray character.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text.utf16()[i];
        // '\x7f' is no digit, sign, blank or prefix, so Scan stops there and End falls short of
        // the size.
        bytes[i] = c < 0x80 ? char(c) : '\x7f';
    }
    return TryStrToInt(QByteArrayView(bytes), value);
}

int32_t StrToIntDef(QStringView text, int32_t def)
{
    int32_t v;
    return TryStrToInt(text, v) ? v : def;
}

int64_t PrefixToInt(QByteArrayView text, bool* fits)
{
    TScan r = Scan(text);
    if (fits)
        *fits = r.Fits;
    // An out-of-range number reads as 0, not as a clipped value.
    return r.AnyDigit && r.Fits ? r.Value : 0;
}

bool TryStrToFloat(QStringView text, double& value)
{
    std::string s;
    s.reserve(size_t(text.size()));
    for (QChar qc : text) {
        char16_t c = qc.unicode();
        if (c >= 0x80)
            return false;
        s.push_back(char(c));
    }
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    bool neg = false;
    if (b < e && (s[b] == '+' || s[b] == '-'))
        neg = s[b++] == '-';
    // from_chars would also take "inf" and "nan"; a setting never means those.
    if (b >= e || !(std::isdigit(static_cast<unsigned char>(s[b])) || s[b] == '.'))
        return false;
    double v = 0;
    // The sign was taken off first because from_chars accepts no leading "+".
    auto res = std::from_chars(s.data() + b, s.data() + e, v, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != s.data() + e)
        return false;
    value = neg ? -v : v;
    return true;
}

} // namespace NumParse
