// Typed attribute values and string lists.
#include "Common/xml/xXML.h"
#include "Common/xml/xXMLParser.h"
#include <QDate>
#include <gtest/gtest.h>
#include <limits>

TEST(XmlValues, BooleansAndIntegers)
{
    TxmlNode n;
    // Nonzero integers, "0.5" and "true" in any letter case read as true.
    for (const char* t : { "1", "2", "256", "0.5", "TRUE", "true" }) {
        n.SetValues("b", QString::fromLatin1(t));
        EXPECT_TRUE(n.GetValueBool("b")) << t;
    }
    // "yes", "no", the empty text and a missing attribute all read as false.
    for (const char* t : { "0", "False", "no", "$100", "", "yes" }) {
        n.SetValues("b", QString::fromLatin1(t));
        EXPECT_FALSE(n.GetValueBool("b")) << t;
    }
    EXPECT_FALSE(n.GetValueBool("absent"));
    // SetValueBool writes "1" or "0".
    n.SetValueBool("w", true);
    EXPECT_EQ(n.GetValues("w"), QStringLiteral("1"));
    n.SetValueBool("w", false);
    EXPECT_EQ(n.GetValues("w"), QStringLiteral("0"));

    struct Case {
        const char* text;
        int32_t value;
    } ints[] = { { "12", 12 }, { "$1F", 31 }, { "x10", 16 }, { "0x10", 16 }, { " -3", -3 }, { "12a", 0 },
        { "", 0 }, { "1.0", 0 } };
    for (const Case& c : ints) {
        n.SetValues("i", QString::fromLatin1(c.text));
        EXPECT_EQ(n.GetValueInt("i"), c.value) << c.text;
    }
    n.SetValueInt("i", -42);
    EXPECT_EQ(n.GetValues("i"), QStringLiteral("-42"));
}

TEST(XmlValues, SetsAndOrdinals)
{
    TxmlNode n;
    struct Case {
        const char* text;
        quint64 mask;
    } sets[] = { { "[b,c]", 6 }, { "(b c)", 6 }, { "{a;c]", 5 }, { "[]", 0 }, { "[b,d]", 2 }, { "B", 2 } };
    for (const Case& c : sets) {
        n.SetValues("s", QString::fromLatin1(c.text));
        EXPECT_EQ(n.GetEnumValue("s", "a,b,c", 99), c.mask) << c.text;
    }
    // A missing attribute returns the default, 99.
    EXPECT_EQ(n.GetEnumValue("absent", "a,b,c", 99), 99u);
    // SetEnumValue writes the names of the set bits, comma separated in square brackets.
    n.SetEnumValue("s", "a,b,c", 6);
    EXPECT_EQ(n.GetValues("s"), QStringLiteral("[b,c]"));
    n.SetEnumValue("s", "a,b,c", 0);
    EXPECT_EQ(n.GetValues("s"), QStringLiteral("[]"));

    // SetOrdValue writes the name at the given index, and GetOrdValue finds it regardless of
    // letter case. An unknown name gives the default, and an index past the list writes an empty
    // value.
    n.SetOrdValue("o", "a,b,c", 2);
    EXPECT_EQ(n.GetValues("o"), QStringLiteral("c"));
    n.SetValues("o", "C");
    EXPECT_EQ(n.GetOrdValue("o", "a,b,c", 7), 2u);
    n.SetValues("o", "d");
    EXPECT_EQ(n.GetOrdValue("o", "a,b,c", 7), 7u);
    n.SetOrdValue("o", "a,b,c", 9);
    EXPECT_EQ(n.GetValues("o"), QString());

    // Blanks in the name list stay, so " b" is written, and it survives the file.
    TxmlNode root;
    TxmlNode* e = root.Add("e");
    e->SetOrdValue("o", "a, b", 1);
    EXPECT_EQ(e->GetValues("o"), QStringLiteral(" b"));
    TxmlParser p(nullptr);
    const QByteArray saved = root.SaveToBytes();
    // The leading blank is written as the character reference &#32;, so the parser keeps it when
    // the file is read back.
    EXPECT_TRUE(saved.contains("<e o=\"&#32;b\" />")) << saved.constData();
    p.LoadFromBuffer(saved.constData(), saved.size());
    EXPECT_EQ(p.Root()->Nodes(1)->GetValues("o"), QStringLiteral(" b"));
    EXPECT_EQ(p.Root()->Nodes(1)->GetOrdValue("o", "a, b", 5), 1u);

    // Bits beyond 63 in a long list are ignored.
    QByteArray many;
    for (int i = 0; i < 70; ++i)
        many += (i ? "," : "") + QByteArray("n") + QByteArray::number(i);
    n.SetValues("m", "[n0,n63,n64]");
    // n0 sets bit 0 (value 1), n63 sets the top bit, and n64 is dropped.
    EXPECT_EQ(n.GetEnumValue("m", many, 0), (quint64(1) << 63) | 1u);
}

TEST(XmlValues, DatesAndTimes)
{
    // Day numbers count from base, and the fraction is the time of day: 14:05:09 is 50709 / 86400.
    const QDate base(1899, 12, 30);
    const double christmas = double(base.daysTo(QDate(2024, 12, 25))) + (14 * 3600 + 5 * 60 + 9) / 86400.0;
    TxmlNode n;
    n.SetValueDate("d", christmas);
    // The written form is six digits (month, day, two-digit year), a blank, then hh:mm:ss. A whole
    // day omits the time, and a value below one day omits the date.
    EXPECT_EQ(n.GetValues("d"), QStringLiteral("122524 14:05:09"));
    EXPECT_NEAR(n.GetValueDate("d"), christmas, 1e-6);
    n.SetValueDate("t", (14 * 3600 + 5 * 60 + 9) / 86400.0);
    EXPECT_EQ(n.GetValues("t"), QStringLiteral("14:05:09"));
    n.SetValueDate("day", double(base.daysTo(QDate(2024, 12, 25))));
    EXPECT_EQ(n.GetValues("day"), QStringLiteral("122524"));

    const double today = double(base.daysTo(QDate::currentDate()));
    struct Case {
        const char* text;
        double value;
    } reads[] = {
        { "14:05:09", (14 * 3600 + 5 * 60 + 9) / 86400.0 },
        { "25:00:00", 0 },
        { "12:30", (12 * 3600 + 30 * 60) / 86400.0 },
        { "122524", double(base.daysTo(QDate(2024, 12, 25))) },
        { "133124", today }, // month 13: not a date
        { "", today },
    };
    for (const Case& c : reads) {
        n.SetValues("r", QString::fromLatin1(c.text));
        EXPECT_NEAR(n.GetValueDate("r"), c.value, 1e-6) << c.text;
    }

    // The first and last days that can be written; anything else is refused and changes nothing.
    const double first = double(base.daysTo(QDate(1, 1, 1))), last = double(base.daysTo(QDate(9999, 12, 31)));
    n.SetValueDate("w", first);
    EXPECT_EQ(n.GetValues("w"), QStringLiteral("010101"));
    n.SetValueDate("w", last + 0.5);
    EXPECT_EQ(n.GetValues("w"), QStringLiteral("123199 12:00:00"));
    // NaN, the infinities, huge values and any day outside the range throw ExmlDateError and leave
    // the previous value untouched.
    for (const double bad :
        { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(), 1e300, -1e300, first - 1, last + 1 }) {
        EXPECT_THROW(n.SetValueDate("w", bad), ExmlDateError) << bad;
        EXPECT_EQ(n.GetValues("w"), QStringLiteral("123199 12:00:00")) << bad;
    }
}

TEST(XmlValues, StringLists)
{
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QStringLiteral("  s%1 &amp; ").arg(i);
    TxmlNode n;
    n.Add("old");
    // WriteList replaces the existing children, so "old" goes, with one "Item" per string. A limit
    // of 0 writes all ten, and 5 keeps the first five.
    n.WriteList(ten, 0);
    EXPECT_EQ(n.Count(), 10);
    EXPECT_TRUE(n.Nodes(0)->Valid());
    EXPECT_EQ(n.Nodes(0)->Name(), QByteArray("Item"));
    n.WriteList(ten, 5);
    EXPECT_EQ(n.Count(), 5);
    QStringList back;
    n.ReadList(back);
    EXPECT_EQ(back.size(), 5);
    EXPECT_EQ(back[0], QStringLiteral("s0 &")); // decoded and trimmed on first use
}
