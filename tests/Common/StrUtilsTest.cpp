/*
 * Exercises the string helpers: word splitting over delimiter sets with 1-based indices, trimming,
 * padding, replacing, case-insensitive comparing, boolean parsing, and the string parser with its
 * enumerator. A character set holds only the codes 0 to 255, which the cases with wide characters
 * pin down.
 */
#include "Common/xStrUtils.h"
#include <gtest/gtest.h>

TEST(StrUtils, Words)
{
    const TSysCharSet semi = CharSet(";"), blank = CharSet(" "), comma = CharSet(",");
    // A run of delimiters counts as one, and leading or trailing ones make no empty words; index
    // 0, or an index past the last word, gives an empty string.
    EXPECT_EQ(WordCount(";;a;;b;", semi), 2);
    EXPECT_EQ(ExtractWord(";;a;;b;", 2, semi), QStringLiteral("b"));
    EXPECT_EQ(ExtractWord(";;a;;b;", 3, semi), QString());
    EXPECT_EQ(ExtractWord(";;a;;b;", 0, semi), QString());
    // In ";;a;;b;" word 2 starts at the sixth character; index 0 gives the position of the first
    // word (3 in "  ab cd"), and a text with no words gives 0.
    EXPECT_EQ(WordPosition(";;a;;b;", 2, semi), 6);
    // Only characters in the set delimit, so the blank after the comma stays in the word.
    EXPECT_EQ(ExtractWord("a, b", 2, comma), QStringLiteral(" b"));
    EXPECT_EQ(WordPosition("  ab cd", 2, blank), 6);
    EXPECT_EQ(WordPosition("  ab cd", 1, blank), 3);
    EXPECT_EQ(WordPosition("  ab cd", 0, blank), 3);
    EXPECT_EQ(WordPosition(";;;", 1, semi), 0);
    EXPECT_EQ(WordCount("", semi), 0);
    EXPECT_EQ(LastWord("a b  c ", blank), QStringLiteral("c"));
    // A character above 255 is never a delimiter, whatever the set holds.
    TSysCharSet low;
    low.set(0x2C); // the low byte of U+012C
    EXPECT_EQ(WordCount(QString(QChar(0x012C)) + "x", low), 1);

    QString t = "a b c";
    // DeleteWord removes the word and the delimiters that follow it: "a b c" loses "b ", "a b"
    // loses only "b", and an index past the last word leaves the text as it is.
    DeleteWord(t, 2, blank);
    EXPECT_EQ(t, QStringLiteral("a c"));
    t = "a b";
    DeleteWord(t, 2, blank);
    EXPECT_EQ(t, QStringLiteral("a "));
    DeleteWord(t, 5, blank);
    EXPECT_EQ(t, QStringLiteral("a "));
}

TEST(StrUtils, TrimPadReplaceCompare)
{
    QString t = "\r\nab\r\ncd\r\n";
    TrimChars(t, CharSet("\r\n"));
    EXPECT_EQ(t, QStringLiteral("ab\r\ncd"));
    struct Pad {
        QString text;
        int mode;
        QString want;
    } pads[] = { { "ab", 0, "ab***" }, { "ab", 1, "***ab" }, { "ab", 2, "**ab*" }, { "abcdef", 2, "abcdef" },
        { "ab", 3, "ab" } };
    // Padding to width 5: mode 0 pads on the right, mode 1 on the left, and mode 2 on both sides
    // with the odd extra on the left; a longer text is kept, and mode 3 changes nothing.
    for (Pad p : pads) {
        PadText(p.text, '*', 5, p.mode);
        EXPECT_EQ(p.text, p.want) << p.mode;
    }
    // ReplaceAll scans left to right without rescanning what it inserted, so "aaa" becomes "ba"
    // and replacing "b" with "bb" cannot loop; an empty pattern leaves the text as it is.
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), QStringLiteral("ba"));
    EXPECT_EQ(ReplaceAll("ab", "b", "bb"), QStringLiteral("abb"));
    EXPECT_EQ(ReplaceAll("ab", "", "x"), QStringLiteral("ab"));
    EXPECT_TRUE(SameTextLower("ABC", "abc"));
    // The two non-ASCII strings compare as unequal, so the folding does not reach them.
    EXPECT_FALSE(SameTextLower(QString::fromUtf8("\xC3\x84"), QString::fromUtf8("\xC3\xA4")));
    EXPECT_TRUE(IsTextInArray("DB", { "sqb", "db" }));
    EXPECT_FALSE(IsTextInArray("x", {}));
    // Only "1" and the cases of "true" tried here are taken, and exactly: a leading blank, "yes"
    // or "2" give false.
    for (const char* s : { "1", "TRUE", "True" })
        EXPECT_TRUE(TextToBool(s)) << s;
    for (const char* s : { "yes", "0", "2", " true", "" })
        EXPECT_FALSE(TextToBool(s)) << s;
}

TEST(StrUtils, ParserYieldsEveryPiece)
{
    QStringList got;
    const QString text = "sqb;db3;;db;";
    // Empty pieces between delimiters are skipped, so ";;;" yields none at all.
    for (const QString& s : ParseRange(ParseString(text, ';')))
        got << s;
    EXPECT_EQ(got, QStringList({ "sqb", "db3", "db" }));

    const QString none = ";;;";
    int n = 0;
    for (const QString& s : ParseRange(ParseString(none, ';')))
        n += int(s.size()) + 1;
    EXPECT_EQ(n, 0);

    // The enumerator protocol by hand, and the end state.
    const QString two = "a b";
    auto p = ParseString(two, CharSet(" "));
    TStringParserEnumerator e = p->GetEnumerator();
    ASSERT_TRUE(e.MoveNext());
    EXPECT_EQ(e.Current(), QStringLiteral("a"));
    ASSERT_TRUE(e.MoveNext());
    EXPECT_EQ(e.Current(), QStringLiteral("b"));
    EXPECT_FALSE(e.MoveNext());
    // After the last piece Eof holds and Next returns an empty string.
    EXPECT_TRUE(p->Eof());
    EXPECT_EQ(p->Next(), QString());

    // A delimiter given above 255 is taken modulo 256.
    const QString wide = "a,b";
    EXPECT_EQ(ParseString(wide, QChar(0x012C))->Next(), QStringLiteral("a"));
}
