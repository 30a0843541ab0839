/*
 * Implements the three case-insensitive name rules without the process locale. Rule B folds only
 * the ASCII letters A to Z, byte by byte or UTF-16 unit by unit. Rule A cuts each 8-bit name at
 * its first zero byte and uses rule B when both names are ASCII; otherwise it decodes both with
 * CodePage and compares them with Qt's case folding. Rule C does the same for UTF-16 texts, with
 * no cut.
 */
#include "platform/NameCompare.h"
#include "platform/CodePage.h"
#include <QString>
#include <cstring>

namespace NameCompare {

static inline unsigned char LowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

static QByteArrayView UpToZero(QByteArrayView v)
{
    // memchr is skipped for an empty view, whose data may be null; with no zero byte the whole
    // view is kept.
    const void* z = v.isEmpty() ? nullptr : std::memchr(v.data(), 0, size_t(v.size()));
    return z ? v.first(static_cast<const char*>(z) - v.data()) : v;
}

bool SameNameB(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool SameNameB(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.utf16()[i], y = b.utf16()[i];
        if (x == y)
            continue;
        // Only ASCII pairs fold, so "É" against "é" counts as different here.
        if (x < 0x80 && y < 0x80 && LowerAscii(x) == LowerAscii(y))
            continue;
        return false;
    }
    return true;
}

bool SameNameA(QByteArrayView a, QByteArrayView b)
{
    a = UpToZero(a);
    b = UpToZero(b);
    if (CodePage::IsAscii(a.data(), a.size()) && CodePage::IsAscii(b.data(), b.size()))
        return SameNameB(a, b);
    return CodePage::ToUnicode(a.data(), a.size())
               .compare(CodePage::ToUnicode(b.data(), b.size()), Qt::CaseInsensitive)
        == 0;
}

bool SameNameC(QStringView a, QStringView b)
{
    if (CodePage::IsAscii(a) && CodePage::IsAscii(b))
        return SameNameB(a, b);
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace NameCompare
