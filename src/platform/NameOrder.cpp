#include "platform/NameOrder.h"
#include <algorithm>

namespace NameOrder {

namespace {

    // Starts a run of digits in the key; numbers sort where a digit would, after "." and "-", before letters.
    constexpr char16_t NumberMark = u'0';

    // The code point at At, moving At past it; a surrogate without its partner (a byte of a name that is not
    // UTF-8) stands for itself.
    char32_t Read(QStringView Text, qsizetype& At)
    {
        const char16_t c = Text[At++].unicode();
        if (QChar::isHighSurrogate(c) && At < Text.size() && QChar::isLowSurrogate(Text[At].unicode()))
            return QChar::surrogateToUcs4(c, Text[At++].unicode());
        return c;
    }

    int DigitOf(char32_t C)
    {
        if (C < 0x80)
            return C >= '0' && C <= '9' ? int(C - '0') : -1;
        return QChar::category(C) == QChar::Number_DecimalDigit ? QChar::digitValue(C) : -1;
    }

    void Append(QString& Key, char32_t C)
    {
        if (QChar::requiresSurrogates(C)) {
            Key += QChar(QChar::highSurrogate(C));
            Key += QChar(QChar::lowSurrogate(C));
        } else {
            Key += QChar(char16_t(C));
        }
    }

    // A character as the first level of the order sees it: its letters folded to one case, its accents
    // dropped, so that a composed "é" and an "e" followed by a combining accent weigh the same.
    void AppendLetter(QString& Key, char32_t C)
    {
        if (C < 0x80) {
            Key += QChar(char16_t(C >= 'A' && C <= 'Z' ? C + 32 : C));
            return;
        }
        if (QChar::decompositionTag(C) == QChar::Canonical) {
            const QString parts = QChar::decomposition(C);
            for (qsizetype at = 0; at < parts.size();)
                AppendLetter(Key, Read(parts, at));
            return;
        }
        if (QChar::category(C) == QChar::Mark_NonSpacing)
            return;
        Append(Key, QChar::toCaseFolded(C));
    }

} // namespace

QString SortKey(QStringView Name)
{
    QString key;
    key.reserve(Name.size() + 4);
    for (qsizetype at = 0; at < Name.size();) {
        qsizetype after = at;
        char32_t c = Read(Name, after);
        int digit = DigitOf(c);
        if (digit < 0) {
            AppendLetter(key, c);
            at = after;
            continue;
        }
        // A number weighs by its value: without its leading zeros, the one with more digits is larger,
        // and numbers of as many digits compare digit by digit. The count goes before the digits.
        key += QChar(NumberMark);
        const qsizetype countAt = key.size();
        key += QChar(char16_t(0));
        int count = 0;
        while (digit >= 0) {
            if (count > 0 || digit > 0) {
                key += QChar(char16_t(u'0' + digit));
                ++count;
            }
            at = after;
            if (at >= Name.size())
                break;
            c = Read(Name, after);
            digit = DigitOf(c);
        }
        key[countAt] = QChar(char16_t(std::min(count, 0xFFFF)));
    }
    return key;
}

int CompareKeys(QStringView AKey, QStringView A, QStringView BKey, QStringView B)
{
    const int byKey = AKey.compare(BKey);
    return byKey != 0 ? byKey : A.compare(B);
}

int Compare(QStringView A, QStringView B)
{
    return CompareKeys(SortKey(A), A, SortKey(B), B);
}

} // namespace NameOrder
