// The order of names in the files panel: numbers by their value, letter case and accents aside, and a
// total order in which only identical names tie.
#include "platform/NameOrder.h"
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace {

TEST(NameOrder, NumbersCountByValueWhileCaseAndAccentsWeighNothing)
{
    // The first of each pair goes before the second.
    const std::pair<const char*, const char*> pairs[] = {
        { "file2.db", "file10.db" },
        { "loop", "sub" },
        { "sub", "Sub2" },
        { "Sub2", "sub10" },
        { "file.db", "file1.db" }, // a name that ends before the number
        { "file-1.db", "file1.db" },
        { "v1.9", "v1.10" },
        { "a.db", "B.db" },
        { "Eta.db", "\xc3\xa9t\xc3\xa9.db" }, // "été" weighs as "ete"
        { "\xc3\xa9t\xc3\xa9.db", "ezra.db" },
        { "n18446744073709551615", "n18446744073709551616" }, // past 64 bits
        { "n99999999999999999999", "n100000000000000000000" },
        { "x\xd9\xa2", "x3" }, // an Arabic-Indic two
        { "file2.db", "file03.db" }, // the value first, then the zeros
        { "file02.db", "file2.db" }, // the same value: the names themselves decide
        { "A.db", "a.db" }, // so does letter case, between otherwise equal names
        { "9a", "10" },
    };
    for (const auto& [first, second] : pairs) {
        const QString a = QString::fromUtf8(first), b = QString::fromUtf8(second);
        EXPECT_LT(NameOrder::Compare(a, b), 0) << first << " before " << second;
        EXPECT_GT(NameOrder::Compare(b, a), 0) << first << " before " << second;
    }
    // A composed accent and a combining one weigh the same; the names still differ.
    const QString composed = QString::fromUtf8("caf\xc3\xa9"), combining = QString::fromUtf8("cafe\xcc\x81");
    EXPECT_EQ(NameOrder::SortKey(composed), NameOrder::SortKey(combining));
    EXPECT_EQ(NameOrder::SortKey(QStringLiteral("FILE007")), NameOrder::SortKey(QStringLiteral("file7")));
    EXPECT_NE(NameOrder::Compare(composed, combining), 0);
    EXPECT_EQ(NameOrder::Compare(composed, composed), 0);
}

TEST(NameOrder, IsATotalOrderOverAwkwardNames)
{
    // Digits of two scripts, leading zeros, case, accents composed and combining, a character beyond
    // the first plane, and the bytes of names that are not UTF-8 (kept as lone surrogates).
    const QStringList parts { QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("9"),
        QStringLiteral("10"), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("b"),
        QStringLiteral("."), QStringLiteral("-"), QString::fromUtf8("\xc3\xa9"),
        QString::fromUtf8("e\xcc\x81"), QString::fromUtf8("\xd9\xa3"), QString::fromUtf8("\xf0\x9f\x98\x80"),
        QString(QChar(0xDC80)), QString(QChar(0xDCFF)), QStringLiteral(" ") };
    std::mt19937 random(11);
    QStringList names;
    while (names.size() < 400) {
        QString name;
        for (int length = 1 + int(random() % 6); length > 0; --length)
            name += parts[int(random() % parts.size())];
        if (!names.contains(name))
            names << name;
    }
    const auto sorted = [&](QStringList list) {
        std::shuffle(list.begin(), list.end(), random);
        std::sort(list.begin(), list.end(),
            [](const QString& a, const QString& b) { return NameOrder::Compare(a, b) < 0; });
        return list;
    };
    const QStringList order = sorted(names);
    EXPECT_EQ(sorted(names), order) << "the order does not depend on where the names started";
    // Every pair agrees with the sorted sequence: no ties, and no cycles that a sort would hide.
    for (qsizetype i = 0; i < order.size(); ++i)
        for (qsizetype j = i + 1; j < order.size(); ++j)
            ASSERT_TRUE(
                NameOrder::Compare(order[i], order[j]) < 0 && NameOrder::Compare(order[j], order[i]) > 0)
                << i << " " << j;
}

} // namespace
