/*
 * Tests three platform helpers. CodePage must turn any byte string into a QString and back
 * unchanged: valid UTF-8 decodes as text, and other bytes escape to single code units, as 0xFF
 * becomes U+DCFF. NameCompare's rules must agree or differ on case, non-ASCII letters and zero
 * bytes as the tables say. NumParse must accept only whole, strict integers in decimal or hex,
 * read integer prefixes with an overflow flag, and take plain floats. Each table prints the
 * failing input.
 */
#include "platform/CodePage.h"
#include "platform/NameCompare.h"
#include "platform/NumParse.h"
#include <gtest/gtest.h>
#include <random>

TEST(CodePage, EveryByteStringRoundTrips)
{
    const QByteArray cases[] = {
        QByteArray("plain ascii"),
        QByteArray("caf\xC3\xA9 \xF0\x9F\x98\x80"), // valid 2- and 4-byte sequences
        QByteArray("\xC3(\xA9\xFF\xFE\x80", 6), // stray and cut sequences
        QByteArray("\xED\xA0\x80\xED\xB2\x80", 6), // encoded surrogates are not text
        QByteArray("\xC0\xAF\xE0\x80\xAF\xF4\x90\x80\x80", 9), // overlong and beyond U+10FFFF
        QByteArray("a\0b", 3),
    };
    for (const QByteArray& b : cases)
        EXPECT_EQ(CodePage::FromUnicode(CodePage::ToUnicode(b)), b) << b.toHex().constData();

    // The fixed seed 7 makes every run draw the same 2000 strings, each 0 to 23 bytes long.
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        QByteArray b(int(rng() % 24), Qt::Uninitialized);
        for (char& c : b)
            c = char(rng());
        // ASSERT stops at the first failing string, so one fault does not print up to 2000
        // failures.
        ASSERT_EQ(CodePage::FromUnicode(CodePage::ToUnicode(b)), b) << b.toHex().constData();
    }
}

TEST(CodePage, ValidUtf8DecodesAndStrayBytesEscape)
{
    EXPECT_EQ(CodePage::ToUnicode(QByteArray("caf\xC3\xA9")), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(CodePage::ToUnicode(QByteArray("\xFF")), QString(QChar(0xDCFF)));
    // Unlike U+DCFF above, U+D800 is not an escaped byte, so nothing maps it back and it becomes
    // "?".
    EXPECT_EQ(CodePage::FromUnicode(QString(QChar(0xD800))), QByteArray("?")); // no 8-bit form
    EXPECT_EQ(CodePage::FromUnicode(QString::fromUtf8("\xE2\x82\xAC")), QByteArray("\xE2\x82\xAC"));
}

TEST(NameCompare, Rules)
{
    using namespace NameCompare;
    struct Case {
        const char* a;
        const char* b;
        // The ruleA column is checked against both SameNameA and SameNameC, and ruleB against both
        // SameNameB overloads.
        bool ruleA, ruleB;
    } cases[] = {
        { "server", "SERVER", true, true },
        { "server", "servers", false, false },
        { "", "", true, true },
        { "\xC3\x84rger", "\xC3\xA4RGER", true, false }, // non-ASCII letters fold only by rule A
        { "a_b", "A_B", true, true },
        { "a[", "A{", false, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameNameA(c.a, c.b), c.ruleA) << c.a << " " << c.b;
        EXPECT_EQ(SameNameB(QByteArrayView(c.a), QByteArrayView(c.b)), c.ruleB) << c.a << " " << c.b;
        // The QString overload of rule B must give the same answer as the byte overload on the
        // same UTF-8 text.
        EXPECT_EQ(SameNameB(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.ruleB) << c.a << " " << c.b;
        EXPECT_EQ(SameNameC(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.ruleA) << c.a << " " << c.b;
    }
    // Rule A stops at a zero byte; rule C compares full lengths.
    EXPECT_TRUE(SameNameA(QByteArrayView("ab\0x", 4), QByteArrayView("AB")));
    // The explicit length 4 keeps the zero char, so 4 units against 2 cannot match.
    EXPECT_FALSE(SameNameC(QStringView(u"ab\0x", 4), QStringView(u"AB")));
}

TEST(NumParse, StrictIntegers)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        { "42", true, 42 },
        { "  -7", true, -7 },
        { "+5", true, 5 },
        { "$1F", true, 31 },
        { "x10", true, 16 },
        { "0x10", true, 16 },
        { "0X1a", true, 26 },
        { "-$10", true, -16 },
        { "$FFFFFFFF", true, -1 },
        { "2147483647", true, 2147483647 },
        { "-2147483648", true, INT32_MIN },
        { "2147483648", false, 0 },
        { "$100000000", false, 0 },
        { "", false, 0 },
        { "$", false, 0 },
        { "12a", false, 0 },
        { "1 ", false, 0 },
        { "1.5", false, 0 },
        { "\t1", false, 0 },
    };
    for (const Case& c : cases) {
        // The value is checked only on success, so nothing is asserted about what a failed parse
        // leaves in v.
        int32_t v = 0;
        EXPECT_EQ(NumParse::TryStrToInt(QByteArrayView(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(NumParse, PrefixIntegersAndFloats)
{
    bool fits = true;
    EXPECT_EQ(NumParse::PrefixToInt("65;"), 65);
    // Hex digits are read up to the first non-digit, so "x41zz" yields 0x41, which is 65.
    EXPECT_EQ(NumParse::PrefixToInt("x41zz"), 0x41);
    EXPECT_EQ(NumParse::PrefixToInt("abc"), 0);
    // 99999999999 exceeds INT32_MAX, so the flag must clear; the returned value is not checked.
    NumParse::PrefixToInt("99999999999", &fits);
    EXPECT_FALSE(fits);

    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = { { "0.5", true, 0.5 }, { " -1e3 ", true, -1000 }, { ".25", true, 0.25 }, { "0,5", false, 0 },
        { "inf", false, 0 }, { "nan", false, 0 }, { "", false, 0 }, { "1x", false, 0 } };
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(NumParse::TryStrToFloat(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}
