#include "Common/GenericHash.h"
#include "Common/xHash.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace {

// Counts its destructions, so ownership faults show as wrong counts (and the sanitizer build catches
// any double free).
struct TTracked {
    explicit TTracked(int* deaths, int id = 0)
        : FDeaths(deaths)
        , FId(id)
    {
    }
    ~TTracked() { ++*FDeaths; }
    int* FDeaths;
    int FId;
};

} // namespace

// Keys fold by Unicode 6.1: letters added later, and mappings to them, stay as they are.
TEST(Hash, CaseFoldingOfKeys)
{
    struct TCase {
        const char16_t* A;
        const char16_t* B;
        bool Same;
    };
    const TCase cases[] = {
        { u"Table", u"TABLE", true },
        { u"\u03c2", u"\u03c3", true }, // final and medial sigma
        { u"\u03a3", u"\u03c2", true },
        { u"\u00df", u"\u1e9e", true }, // small and capital sharp s
        { u"\u00df", u"ss", false }, // different length never meets
        { u"\u00e9t\u00e9", u"\u00c9T\u00c9", true },
        { u"\u212a", u"k", true }, // Kelvin sign
        { u"\u10c7", u"\u2d27", true }, // Georgian letters new in 6.1 itself
        { u"\ua7aa", u"\u0266", true },
        { u"\uff41", u"\uff21", true }, // fullwidth a/A, just inside the folded range
        { u"\u037f", u"\u03f3", false }, // Greek yot: capital added in 7.0
        { u"\u1c80", u"\u0432", false }, // rounded ve, 9.0
        { u"\ua7ae", u"\u026a", false }, // small capital I, 9.0
        { u"\u1c90", u"\u10d0", false }, // Georgian Mtavruli, 11.0
        { u"\uab70", u"\u13a0", false }, // Cherokee small letters, 8.0
        { u"\u13f8", u"\u13f0", false },
        { u"\u0130", u"i", false }, // dotted capital I has no simple folding
        { u"\U00010428", u"\U00010400", false }, // surrogates fold to themselves
        { u"a", u"b", false },
    };
    for (const TCase& c : cases) {
        const QString a = QString::fromUtf16(c.A), b = QString::fromUtf16(c.B);
        TWideStringHash set;
        set.Add(a);
        EXPECT_EQ(set.Exists(b), c.Same) << a.toStdString();
        TWideStringObjectHash<int> objects(false, false);
        objects.Add(b, nullptr);
        EXPECT_EQ(objects.Exists(a), c.Same) << a.toStdString();
        THash<QString, int> map;
        map.Add(a, 1);
        EXPECT_EQ(map.Exists(b), c.Same) << a.toStdString();
    }
}

TEST(Hash, ObjectHashCaseSensitivityAndFirstValueWins)
{
    int deaths = 0;
    {
        TWideStringObjectHash<TTracked> exact(true, true);
        exact.Add("a", new TTracked(&deaths, 1));
        exact.Add("A", new TTracked(&deaths, 2));
        EXPECT_EQ(exact.Count(), 2);
        EXPECT_EQ(exact.Get("A")->FId, 2);

        TWideStringObjectHash<TTracked> folded(false, false);
        TTracked first(&deaths, 1), second(&deaths, 2);
        folded.Add("a", &first);
        folded.Add("A", &second);
        EXPECT_EQ(folded.Count(), 1);
        EXPECT_EQ(folded.Get("A"), &first);
        EXPECT_EQ(folded.Get("a"), &first);
        EXPECT_EQ(folded.Get("b"), nullptr);
        EXPECT_FALSE(folded.Exists("b"));
        folded.Delete("b"); // absent: no error
        folded.Delete("A");
        EXPECT_EQ(folded.Count(), 0);
        EXPECT_EQ(deaths, 0); // not owned
    }
    EXPECT_EQ(deaths, 4); // the two owned ones with the hash, then the two locals
}

TEST(Hash, OwningHashFreesOnDeleteClearAndUpdate)
{
    int deaths = 0;
    TStringObjectHash<TTracked> hash(true);
    auto* kept = new TTracked(&deaths, 1);
    EXPECT_TRUE(hash.Add(QByteArray("one"), kept));
    auto* rejected = new TTracked(&deaths, 2);
    EXPECT_FALSE(hash.Add(QString("ONE"), rejected)); // present: neither stored nor freed
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(hash.Get("One"), kept);
    delete rejected;
    deaths = 0;

    hash.Update(QByteArray("one"), kept); // the same object stays alive
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(hash.Get("one")->FId, 1);
    hash.Update(QByteArray("ONE"), new TTracked(&deaths, 3));
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(hash.Get("one")->FId, 3);
    EXPECT_EQ(hash.GetKey(0), QByteArray("one")); // the stored key keeps its first spelling

    hash.Update(QByteArray("two"), new TTracked(&deaths, 4)); // absent: inserted
    EXPECT_EQ(hash.Count(), 2);
    hash.Clear();
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(hash.Count(), 0);
}

TEST(Hash, AnsiKeysFoldAsciiOnly)
{
    TStringObjectHash<int> hash(false);
    int a = 1, b = 2;
    hash.Add(QString("sqlite"), &a);
    EXPECT_EQ(hash.Get(QString("SQLite")), &a);
    // UTF-8 bytes of two different letters must stay two keys.
    hash.Add(QString::fromUtf16(u"\u0161"), &a);
    hash.Add(QString::fromUtf16(u"\u010a"), &b);
    EXPECT_EQ(hash.Count(), 3);
    EXPECT_EQ(hash.Get(QString::fromUtf16(u"\u010a")), &b);

    // Names decoded from bytes that are not UTF-8 keep those bytes as their keys.
    TStringObjectHash<int> names(false);
    int c = 3;
    for (const auto& [bytes, value] :
        { std::pair { QByteArray("\x80"), &a }, { QByteArray("\x81"), &b }, { QByteArray("x\xffY"), &c } })
        EXPECT_TRUE(names.Add(CodePage::ToUnicode(bytes), value)) << bytes.toHex().constData();
    EXPECT_EQ(names.Count(), 3);
    EXPECT_EQ(names.Get(CodePage::ToUnicode(QByteArray("\x81"))), &b);
    EXPECT_EQ(names.Get(QByteArray("X\xffy")), &c);
    EXPECT_EQ(names.GetKey(0), QByteArray("\x80"));
}

TEST(Hash, DestroyObjectsFreesEvenWhenNotOwned)
{
    int deaths = 0;
    TWideStringObjectHash<TTracked> hash(false, false);
    TTracked x0(&deaths), y0(&deaths);
    hash.Add("x", &x0);
    hash.Add("y", &y0);
    hash.Clear();
    EXPECT_EQ(deaths, 0);
    auto* x = new TTracked(&deaths);
    hash.Add("x", x);
    hash.DestroyObjects();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(hash.Count(), 0);
}

TEST(Hash, PositionsFollowInsertionOrderAfterDeletes)
{
    TWideStringObjectHash<int> hash(false, true);
    TWideStringIntegerHash numbers;
    TWideStringHash set;
    int dummy = 0;
    const QStringList keys { "k0", "k1", "k2", "k3", "k4" };
    for (int i = 0; i < keys.size(); ++i) {
        hash.Add(keys[i], &dummy);
        numbers.Add(keys[i], i);
        set.Add(keys[i]);
    }
    hash.Delete("k1");
    numbers.Delete("K3");
    set.Remove("k0");
    set.Remove("absent");

    const QStringList hashWant { "k0", "k2", "k3", "k4" };
    ASSERT_EQ(hash.Count(), 4);
    for (int i = 0; i < hash.Count(); ++i) {
        EXPECT_FALSE(hash.IsDeleted(i));
        EXPECT_EQ(hash.GetKey(i), hashWant[i]);
    }
    const QStringList numWant { "k0", "k1", "k2", "k4" };
    ASSERT_EQ(numbers.Count(), 4);
    for (int i = 0; i < numbers.Count(); ++i) {
        EXPECT_EQ(numbers.GetKey(i), numWant[i]);
        EXPECT_EQ(numbers.GetNumber(i), keys.indexOf(numWant[i]));
    }
    const QStringList setWant { "k1", "k2", "k3", "k4" };
    ASSERT_EQ(set.Count(), 4);
    for (int i = 0; i < set.Count(); ++i)
        EXPECT_EQ(set.GetString(i), setWant[i]);
    EXPECT_TRUE(set.Exists("K4"));

    // Insertion after a delete goes to the end, and lookups still find every key.
    hash.Add("k1", &dummy);
    EXPECT_EQ(hash.GetKey(4), "k1");
    for (const QString& k : keys)
        EXPECT_TRUE(hash.Exists(k)) << k.toStdString();

    for (int bad : { -1, 5 }) {
        EXPECT_THROW(hash.GetObject(bad), EHashError);
        EXPECT_THROW(hash.IsDeleted(bad), EHashError);
        EXPECT_THROW(numbers.GetKey(bad), EHashError);
        EXPECT_THROW(set.GetString(bad), EHashError);
    }
}

TEST(Hash, IntegerHashAbsentIsZeroButNotPresent)
{
    TWideStringIntegerHash h;
    h.Add("zero", 0);
    h.Add("five", 5);
    h.Add("FIVE", 6); // present: keeps 5
    EXPECT_EQ(h.Get("Five"), 5);
    EXPECT_EQ(h.Get("zero"), 0);
    EXPECT_EQ(h.Get("absent"), 0);
    EXPECT_TRUE(h.Exists("ZERO"));
    EXPECT_FALSE(h.Exists("absent"));
    h.Update("five", 7);
    h.Update("seven", 7);
    EXPECT_EQ(h.Get("FIVE"), 7);
    EXPECT_EQ(h.Count(), 3);
}

TEST(Hash, LoadFileMask)
{
    struct TCase {
        const char* Mask;
        QStringList Want;
    };
    const TCase cases[] = {
        { "", {} }, { ";;;", {} }, { "sqb;.db3;;db", { ".sqb", ".db3", ".db" } }, { "db;DB", { ".db" } },
        { "*.txt", { ".*.txt" } }, { " db", { ". db" } }, // entries are not trimmed
    };
    for (const TCase& c : cases) {
        TWideStringHash set;
        set.LoadFileMask(c.Mask);
        QStringList got;
        for (int i = 0; i < set.Count(); ++i)
            got << set.GetString(i);
        EXPECT_EQ(got, c.Want) << c.Mask;
    }
    TWideStringHash set;
    set.LoadFileMask("sqb;db3");
    EXPECT_TRUE(set.Exists(".SQB"));
    EXPECT_FALSE(set.Exists("sqb"));
}

TEST(Hash, LoadStringsAndArrayKeepOrder)
{
    TWideStringHash set;
    set.LoadStrings({ "select", "from", "SELECT" });
    set.LoadArray({ "where", "From" });
    ASSERT_EQ(set.Count(), 3);
    EXPECT_EQ(set.GetString(0), "select");
    EXPECT_EQ(set.GetString(1), "from");
    EXPECT_EQ(set.GetString(2), "where");
}

// Random additions, deletions and reads by position against a plain list of the expected entries.
TEST(Hash, MixedOperationsKeepOrderAndLookups)
{
    std::mt19937 random(7);
    TWideStringIntegerHash numbers;
    struct TExpected {
        QString Key;
        int Number;
    };
    std::vector<TExpected> expected;
    auto find = [&expected](const QString& key) {
        return std::find_if(expected.begin(), expected.end(),
            [&key](const TExpected& e) { return e.Key.compare(key, Qt::CaseInsensitive) == 0; });
    };
    for (int step = 0; step < 20000; ++step) {
        const int n = int(random() % 300);
        // Some keys longer than the pieces the hash folds at a time, differing only near the end.
        QString key
            = (n % 7 == 0 ? QString(70, QLatin1Char('x')) : QString()) + QStringLiteral("Key%1").arg(n);
        if (random() % 2)
            key = key.toUpper();
        switch (random() % 4) {
        case 0:
        case 1:
            numbers.Add(key, step);
            if (find(key) == expected.end())
                expected.push_back({ key, step });
            break;
        case 2:
            numbers.Delete(key);
            if (auto it = find(key); it != expected.end())
                expected.erase(it);
            break;
        default:
            if (!expected.empty()) {
                const int pos = int(random() % expected.size());
                ASSERT_EQ(numbers.GetKey(pos), expected[size_t(pos)].Key) << step;
                ASSERT_EQ(numbers.GetNumber(pos), expected[size_t(pos)].Number) << step;
            }
        }
        ASSERT_EQ(numbers.Count(), int(expected.size())) << step;
        const auto it = find(key);
        ASSERT_EQ(numbers.Exists(key.toLower()), it != expected.end()) << step;
        ASSERT_EQ(numbers.Get(key), it != expected.end() ? it->Number : 0) << step;
    }
    for (int i = 0; i < numbers.Count(); ++i)
        EXPECT_EQ(numbers.GetKey(i), expected[size_t(i)].Key);
}

// Keys longer than the pieces the hash folds at a time meet only when the whole key compares equal.
TEST(Hash, LongKeysFoldAsAWhole)
{
    const QString base = QString(200, QChar(0x00e9)) + QStringLiteral("Tail");
    TWideStringObjectHash<int> folded(false, false);
    TStringObjectHash<int> ansi(false);
    int v = 1;
    folded.Add(base, &v);
    ansi.Add(base, &v);
    EXPECT_TRUE(folded.Exists(base.toUpper()));
    EXPECT_TRUE(ansi.Exists(QString(200, QChar(0x00e9)) + QStringLiteral("TAIL"))); // ASCII letters only
    EXPECT_FALSE(ansi.Exists(base.toUpper()));
    EXPECT_FALSE(folded.Exists(QString(200, QChar(0x00e9)) + QStringLiteral("Tall")));
    EXPECT_FALSE(folded.Exists(QString(199, QChar(0x00e9)) + QStringLiteral("Tail")));
}

// Deleting by position, from wherever, while entries come and go; checked against a plain list.
TEST(Hash, DeletingByPositionKeepsTheRestInOrder)
{
    struct TCase {
        const char* Name;
        std::function<int(int count, std::mt19937& random)> Position;
    };
    const TCase cases[] = {
        { "front", [](int, std::mt19937&) { return 0; } },
        { "back", [](int count, std::mt19937&) { return count - 1; } },
        { "middle", [](int count, std::mt19937&) { return count / 2; } },
        { "anywhere", [](int count, std::mt19937& random) { return int(random() % unsigned(count)); } },
    };
    for (const TCase& c : cases) {
        std::mt19937 random(11);
        TWideStringIntegerHash numbers;
        std::vector<QString> expected;
        int next = 0;
        auto add = [&] {
            const QString key = QStringLiteral("Key%1").arg(next);
            numbers.Add(key, next++);
            expected.push_back(key);
        };
        // Enough entries for several groups of slots, so finding a position crosses groups.
        for (int i = 0; i < 10000; ++i)
            add();
        for (int step = 0; !expected.empty(); ++step) {
            const int pos = c.Position(int(expected.size()), random);
            const QString key = numbers.GetKey(pos);
            ASSERT_EQ(key, expected[size_t(pos)]) << c.Name << " step " << step;
            numbers.Delete(key);
            expected.erase(expected.begin() + pos);
            if (step % 7 == 0 && step < 8000)
                add();
            ASSERT_EQ(numbers.Count(), int(expected.size())) << c.Name;
            if (step % 1000 == 0) {
                for (size_t i = 0; i < expected.size(); ++i)
                    ASSERT_EQ(numbers.GetKey(int(i)), expected[i]) << c.Name << " step " << step;
            }
        }
        EXPECT_THROW(numbers.GetKey(0), EHashError) << c.Name;
        add(); // an emptied hash takes entries again from position 0
        EXPECT_EQ(numbers.GetKey(0), expected[0]) << c.Name;
    }
}

// Emptying a hash by always deleting the key at position 0 costs about what deleting the same keys by
// key does: a deletion must not make the next read by position walk the whole hash. Measured against
// each other in the same run, so the load of the machine and the build's checks weigh on both; it was
// a hundred times slower and more when each read by position rebuilt the positions.
TEST(Hash, EmptyingFromTheFrontCostsWhatDeletingByKeyDoes)
{
    std::vector<QString> keys;
    for (int i = 0; i < 65536; ++i)
        keys.push_back(QStringLiteral("Subject.%1").arg(i));
    auto seconds = [](const std::function<void(TWideStringHash&)>& empty, const std::vector<QString>& keys) {
        TWideStringHash set;
        for (const QString& key : keys)
            set.Add(key);
        const auto t0 = std::chrono::steady_clock::now();
        empty(set);
        EXPECT_EQ(set.Count(), 0);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    std::vector<QString> shuffled = keys;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    const double byKey = seconds(
        [&shuffled](TWideStringHash& set) {
            for (const QString& key : shuffled)
                set.Remove(key);
        },
        keys);
    const double fromTheFront = seconds(
        [](TWideStringHash& set) {
            while (set.Count())
                set.Remove(set.GetString(0));
        },
        keys);
    EXPECT_LT(fromTheFront, 10 * byKey) << fromTheFront << " s against " << byKey << " s";
}

// The generic map: text keys by the rules of the hashes above, numbers and pointers by value, values
// owned when asked for, positions in insertion order.
TEST(Hash, GenericMapKeysOwnershipAndPositions)
{
    int deaths = 0;
    {
        THash<QString, TTracked*> owning(true);
        owning.Add("one", new TTracked(&deaths, 1));
        owning.Add("two", new TTracked(&deaths, 2));
        owning.Add("three", new TTracked(&deaths, 3));
        owning.Remove("TWO");
        EXPECT_EQ(deaths, 1);
        owning.Remove("absent");
        ASSERT_EQ(owning.Count(), 2);
        EXPECT_EQ(owning.GetKey(1), "three");
        EXPECT_EQ(owning.GetValue(1)->FId, 3);
        EXPECT_THROW(owning.GetKey(2), Exception);
    }
    EXPECT_EQ(deaths, 3);

    THash<QByteArray, int> ansi;
    ansi.Add("Name", 1);
    ansi.Add("NAME", 2); // present: keeps 1
    ansi.Add("n\xc3\xa4me", 3);
    EXPECT_EQ(ansi.Count(), 2);
    EXPECT_EQ(ansi.Get("name"), 1);
    EXPECT_FALSE(ansi.Exists("N\xc3\x84ME")); // only ASCII letters fold

    int a = 0, b = 0;
    THash<int*, QString> pointers;
    pointers.Add(&a, "a");
    pointers.Add(&b, "b");
    EXPECT_EQ(pointers.GetKey(1), &b);
    EXPECT_EQ(pointers.Get(&b), "b");
    pointers.Remove(&a);
    EXPECT_EQ(pointers.GetKey(0), &b);

    THash<int, TNull> numbers;
    for (int n : { -1, 7, -1, 0 })
        numbers.Add(n, {});
    ASSERT_EQ(numbers.Count(), 3);
    EXPECT_EQ(numbers.GetKey(0), -1);
    EXPECT_TRUE(numbers.Exists(0));
    EXPECT_FALSE(numbers.Exists(1));
}
