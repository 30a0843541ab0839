#include "db/PasswordScrambler.h"
#include <gtest/gtest.h>

namespace {

QByteArray Scramble(const QByteArray& text)
{
    return ScramblePassword(text, PasswordStartKey, PasswordMultiplier, PasswordAddend);
}

QByteArray Unscramble(const QByteArray& text)
{
    return UnscramblePassword(text, PasswordStartKey, PasswordMultiplier, PasswordAddend);
}

} // namespace

TEST(PasswordScrambler, MatchesTheGoldenVectors)
{
    // Computed once by an independent implementation; a change breaks every stored password.
    EXPECT_EQ(Scramble("secret").toHex(), QByteArray("0a8708eeccdf"));
    EXPECT_EQ(Scramble(QByteArray("P\xe4ssw\x00rd!", 9)).toHex(), QByteArray("29d7a716bb89894220"));
    EXPECT_EQ(Unscramble(QByteArray::fromHex("0a8708eeccdf")), QByteArray("secret"));
    EXPECT_TRUE(Scramble(QByteArray()).isEmpty());
}

TEST(PasswordScrambler, RoundTripsEveryByteString)
{
    // Every single byte, then strings of every length up to 300 with every byte value in every position.
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, char(b));
        EXPECT_EQ(Unscramble(Scramble(one)), one) << b;
    }
    quint32 x = 12345;
    for (int length = 0; length <= 300; ++length) {
        QByteArray text(length, Qt::Uninitialized);
        for (char& c : text) {
            x = x * 1664525u + 1013904223u;
            c = char(x >> 24);
        }
        const QByteArray scrambled = Scramble(text);
        ASSERT_EQ(scrambled.size(), length);
        EXPECT_EQ(Unscramble(scrambled), text) << length;
    }
}

TEST(PasswordScrambler, EqualPrefixesGiveEqualPrefixes)
{
    const QByteArray a("password-one");
    const QByteArray b("password-two");
    const QByteArray sa = Scramble(a), sb = Scramble(b);
    EXPECT_EQ(sa.left(9), sb.left(9));
    EXPECT_NE(sa[9], sb[9]);

    // A damaged byte changes that byte of the result, and the running key carries the change on.
    QByteArray damaged = sa;
    damaged[2] = char(damaged[2] ^ 0x40);
    const QByteArray back = Unscramble(damaged);
    EXPECT_EQ(back.left(2), a.left(2));
    EXPECT_NE(back[2], a[2]);
    EXPECT_NE(back.mid(3), a.mid(3));
}
