// Deletes 40,000 keys in a shuffled order, once from one hash of 40,000 entries and once from ten
// hashes of 4,000 entries each, and prints how the time of deleting a hash's keys grows with the size
// of the hash. Both runs hold the same number of entries in memory, so both meet the same caches: a
// lone hash of 4,000 entries fits a second-level cache of 2 MB and one of 40,000 does not, which
// alone puts even Qt's own QHash at 14 to 16 instead of 10 on such a processor. With deletions of
// constant average cost the ratio stays near 10. Each figure is the best of 15 alternating rounds;
// only the deletions are timed.
//
// It also empties a hash of 40,000 entries by position, always deleting the key at position 0 as a
// caller walking the hash would, against deleting the same keys by key in a shuffled order: with
// positions that stay cheap to read while entries go, the ratio stays near 1.
#include "Common/xHash.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int TotalKeys = 40000;

struct TItem {
    int Value = 0;
};

// One kind of hash: makes one, fills it, deletes one key from it, and empties it by position.
struct TKind {
    const char* Name;
    std::function<std::shared_ptr<void>()> Make;
    std::function<void(void*, const QString&, int)> Add;
    std::function<void(void*, const QString&)> Delete;
    std::function<void(void*)> DeleteFromTheFront;
};

template <class H>
TKind Kind(const char* Name, std::function<H*()> Make, std::function<void(H&, const QString&, int)> Add,
    std::function<void(H&, const QString&)> Delete, std::function<QString(const H&, int)> KeyAt)
{
    return { Name,
        [Make] { return std::shared_ptr<void>(Make(), [](void* p) { delete static_cast<H*>(p); }); },
        [Add](void* h, const QString& k, int i) { Add(*static_cast<H*>(h), k, i); },
        [Delete](void* h, const QString& k) { Delete(*static_cast<H*>(h), k); },
        [Delete, KeyAt](void* p) {
            H& h = *static_cast<H*>(p);
            while (h.Count())
                Delete(h, KeyAt(h, 0));
        } };
}

// The keys of TotalKeys / PerHash hashes of PerHash entries each, and the order they are deleted in.
struct TKeys {
    struct TKey {
        QString Text;
        int Hash;
    };
    std::vector<TKey> Inserted;
    std::vector<TKey> Deleted;
    int Hashes;
};

TKeys MakeKeys(int PerHash)
{
    TKeys keys;
    keys.Hashes = TotalKeys / PerHash;
    for (int i = 0; i < TotalKeys; ++i)
        keys.Inserted.push_back({ QStringLiteral("Subject.%1.Key").arg(i), i / PerHash });
    std::mt19937 random(12345);
    std::shuffle(keys.Inserted.begin(), keys.Inserted.end(), random);
    keys.Deleted = keys.Inserted;
    std::shuffle(keys.Deleted.begin(), keys.Deleted.end(), random);
    // The caller's own copies, laid out in the order they are used: reading them is not the hash's cost.
    for (auto& key : keys.Deleted)
        key.Text = QString(key.Text.constData(), key.Text.size());
    return keys;
}

// Seconds to delete every key once.
double DeleteSeconds(const TKind& Kind, const TKeys& Keys)
{
    std::vector<std::shared_ptr<void>> hashes;
    for (int h = 0; h < Keys.Hashes; ++h)
        hashes.push_back(Kind.Make());
    for (size_t i = 0; i < Keys.Inserted.size(); ++i)
        Kind.Add(hashes[size_t(Keys.Inserted[i].Hash)].get(), Keys.Inserted[i].Text, int(i));
    const auto t0 = std::chrono::steady_clock::now();
    for (const auto& key : Keys.Deleted)
        Kind.Delete(hashes[size_t(key.Hash)].get(), key.Text);
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

// Seconds to empty one hash of every key by deleting the key at position 0 until none is left.
double WalkSeconds(const TKind& Kind, const TKeys& Keys)
{
    const auto hash = Kind.Make();
    for (size_t i = 0; i < Keys.Inserted.size(); ++i)
        Kind.Add(hash.get(), Keys.Inserted[i].Text, int(i));
    const auto t0 = std::chrono::steady_clock::now();
    Kind.DeleteFromTheFront(hash.get());
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

} // namespace

int main()
{
    using TObjects = TWideStringObjectHash<TItem>;
    const TKind kinds[] = {
        Kind<TObjects>(
            "owning object hash", [] { return new TObjects(true, false); },
            [](TObjects& h, const QString& k, int) { h.Add(k, new TItem); },
            [](TObjects& h, const QString& k) { h.Delete(k); },
            [](const TObjects& h, int i) { return h.GetKey(i); }),
        Kind<TWideStringIntegerHash>(
            "integer hash", [] { return new TWideStringIntegerHash; },
            [](TWideStringIntegerHash& h, const QString& k, int i) { h.Add(k, i); },
            [](TWideStringIntegerHash& h, const QString& k) { h.Delete(k); },
            [](const TWideStringIntegerHash& h, int i) { return h.GetKey(i); }),
        Kind<TWideStringHash>(
            "string set", [] { return new TWideStringHash; },
            [](TWideStringHash& h, const QString& k, int) { h.Add(k); },
            [](TWideStringHash& h, const QString& k) { h.Remove(k); },
            [](const TWideStringHash& h, int i) { return h.GetString(i); }),
    };
    const TKeys one = MakeKeys(TotalKeys);
    const TKeys ten = MakeKeys(TotalKeys / 10);
    double worst = 0, worstWalk = 0;
    for (const TKind& kind : kinds) {
        // Alternating rounds meet the same load from other programs; the best round of each counts.
        double large = 1e9, small = 1e9, walk = 1e9;
        for (int round = 0; round < 15; ++round) {
            large = std::min(large, DeleteSeconds(kind, one));
            small = std::min(small, DeleteSeconds(kind, ten) / 10);
            walk = std::min(walk, WalkSeconds(kind, one));
        }
        const double ratio = large / small;
        std::printf("%-20s delete the keys of a 4k hash %.5f s, of a 40k hash %.5f s, ratio %.2f\n",
            kind.Name, small, large, ratio);
        std::printf("%-20s empty a 40k hash from position 0 %.5f s, by key %.5f s, ratio %.2f\n", kind.Name,
            walk, large, walk / large);
        worst = std::max(worst, ratio);
        worstWalk = std::max(worstWalk, walk / large);
    }
    std::printf("hash delete scaling ratio (time 40k / time 4k, worst hash) %.2f\n", worst);
    std::printf(
        "hash delete by position ratio (time from position 0 / time by key, worst hash) %.2f\n", worstWalk);
    return 0;
}
