// Small hashes keyed by text: string to object (wide or 8-bit keys), string to integer, and a set of
// strings. Entries keep their insertion order and can be read by position; a key that is present keeps
// its first value on Add. Lookups of absent keys give nil, 0 or false, never an error.
#pragma once
#include "platform/QsException.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

// Raised for a positional read outside the entries.
class EHashError : public Exception {
public:
    using Exception::Exception;
};

// Unicode 6.1 simple case folding of each UTF-16 code unit on its own: keys keep their length;
// surrogates, code units above U+FF3A and letters that Unicode added after 6.1 stay as they are.
QString FoldKeyCase(const QString& key);
// 8-bit keys fold ASCII letters only: the 8-bit text is UTF-8 here, and folding its high bytes as if
// they were single characters would make different names meet.
QByteArray FoldAnsiKeyCase(const QByteArray& key);
// How string overloads of the 8-bit hash turn a key into bytes: the program's code page.
QByteArray AnsiKey(const QString& key);

namespace xhash_detail {

// How keys compare: exactly, by FoldKeyCase, or by FoldAnsiKeyCase.
enum class TKeyRule : unsigned char { Exact, FoldCase, FoldAscii };

// A key as the index holds it: the entry's own text, shared rather than copied, hashed and compared
// by its rule without building a folded copy.
template <class Text> struct TIndexKey {
    Text Key;
    TKeyRule Rule;
};
size_t qHash(const TIndexKey<QString>& key, size_t seed) noexcept;
bool operator==(const TIndexKey<QString>& a, const TIndexKey<QString>& b) noexcept;
size_t qHash(const TIndexKey<QByteArray>& key, size_t seed) noexcept;
bool operator==(const TIndexKey<QByteArray>& a, const TIndexKey<QByteArray>& b) noexcept;
// Numbers and pointers of the generic map, compared by value.
inline size_t qHash(const TIndexKey<quint64>& key, size_t seed) noexcept
{
    return ::qHash(key.Key, seed);
}
inline bool operator==(const TIndexKey<quint64>& a, const TIndexKey<quint64>& b) noexcept
{
    return a.Key == b.Key;
}

// Entries in insertion order, read by position as well as by key. Each entry sits in a numbered slot;
// a deletion only empties its slot, so it costs the same wherever the entry stands, and the slots are
// packed again once at least half of them are empty. Positions seen from outside skip the empty slots
// and always run from 0 to Count - 1: a bit per slot and a count per group of slots find the slot of
// a position without walking the entries.
template <class Key, class Value> class TOrderedHash {
public:
    struct TEntry {
        Key FKey;
        Value FValue;
    };

    explicit TOrderedHash(TKeyRule Rule)
        : FRule(Rule)
    {
    }
    TOrderedHash(const TOrderedHash&) = delete;
    TOrderedHash& operator=(const TOrderedHash&) = delete;

    int Count() const { return FCount; }

    // The entry of a key, or nullptr.
    TEntry* Find(const Key& key)
    {
        const auto it = FIndex.constFind(IndexKey(key));
        return it == FIndex.constEnd() ? nullptr : &it.value()->Entry;
    }
    const TEntry* Find(const Key& key) const { return const_cast<TOrderedHash*>(this)->Find(key); }

    // The entry of the key, inserted with value when absent; inserted tells which.
    TEntry& Insert(const Key& key, const Value& value, bool& inserted)
    {
        const auto it = FIndex.constFind(IndexKey(key));
        if (it != FIndex.constEnd()) {
            inserted = false;
            return it.value()->Entry;
        }
        const size_t slot = FSlots.size();
        auto node = std::make_unique<TNode>(TNode { { key, value }, slot });
        // Room first, so that a failing allocation leaves the hash as it was.
        if (slot == FSlots.capacity())
            FSlots.reserve(std::max<size_t>(16, 2 * slot));
        FBits.resize(slot / 64 + 1);
        FGroups.resize(slot / GroupSlots + 1);
        FIndex.insert(IndexKey(node->Entry.FKey), node.get());
        FBits[slot / 64] |= Bit(slot);
        ++FGroups[slot / GroupSlots];
        ++FCount;
        FSlots.push_back(std::move(node));
        inserted = true;
        return FSlots.back()->Entry;
    }

    // Removes the key's entry and hands back its value; false when the key is absent.
    bool Erase(const Key& key, Value& removed)
    {
        const auto it = FIndex.find(IndexKey(key));
        if (it == FIndex.end())
            return false;
        const size_t slot = it.value()->Slot;
        FIndex.erase(it);
        removed = std::move(FSlots[slot]->Entry.FValue);
        FSlots[slot].reset();
        FBits[slot / 64] &= ~Bit(slot);
        --FGroups[slot / GroupSlots];
        --FCount;
        // Empty slots at the end go at once, so deleting from the back never leaves any.
        while (!FSlots.empty() && !FSlots.back())
            FSlots.pop_back();
        if (FSlots.size() - size_t(FCount) >= MinPack && FSlots.size() - size_t(FCount) >= size_t(FCount))
            Pack();
        return true;
    }

    void Clear()
    {
        FIndex.clear();
        FSlots.clear();
        FBits.clear();
        FGroups.clear();
        FCount = 0;
    }

    // Every entry in order, the hash left empty.
    std::vector<TEntry> TakeAll()
    {
        std::vector<TEntry> entries;
        entries.reserve(size_t(FCount));
        for (auto& node : FSlots)
            if (node)
                entries.push_back(std::move(node->Entry));
        Clear();
        return entries;
    }

    // Entries by position.
    TEntry& At(int pos) { return FSlots[SlotOf(Check(pos))]->Entry; }
    const TEntry& At(int pos) const { return FSlots[SlotOf(Check(pos))]->Entry; }
    bool IsDeleted(int pos) const
    {
        Check(pos);
        return false;
    }

private:
    struct TNode {
        TEntry Entry;
        size_t Slot;
    };
    // Slots per counted group: 64 words of 64 bits.
    static constexpr size_t GroupSlots = 4096;
    // Fewer empty slots than this are not worth packing.
    static constexpr size_t MinPack = 64;

    static quint64 Bit(size_t slot) { return quint64(1) << (slot % 64); }
    TIndexKey<Key> IndexKey(const Key& key) const { return { key, FRule }; }

    size_t Check(int pos) const
    {
        if (pos < 0 || pos >= FCount)
            throw EHashError(QStringLiteral("Hash index out of bounds (%1)").arg(pos));
        return static_cast<size_t>(pos);
    }

    // The slot of the entry at a position: whole groups, then whole words, then the bit within the word.
    size_t SlotOf(size_t pos) const
    {
        if (FSlots.size() == size_t(FCount))
            return pos;
        size_t group = 0;
        while (pos >= size_t(FGroups[group]))
            pos -= size_t(FGroups[group++]);
        size_t word = group * (GroupSlots / 64);
        while (pos >= size_t(std::popcount(FBits[word])))
            pos -= size_t(std::popcount(FBits[word++]));
        quint64 bits = FBits[word];
        for (; pos > 0; --pos)
            bits &= bits - 1;
        return word * 64 + size_t(std::countr_zero(bits));
    }

    // Moves the entries down over the empty slots, keeping their order.
    void Pack()
    {
        size_t to = 0;
        for (auto& node : FSlots)
            if (node) {
                node->Slot = to;
                FSlots[to++] = std::move(node);
            }
        FSlots.resize(to);
        FBits.assign(to / 64 + 1, 0);
        FGroups.assign(to / GroupSlots + 1, 0);
        for (size_t slot = 0; slot < to; ++slot) {
            FBits[slot / 64] |= Bit(slot);
            ++FGroups[slot / GroupSlots];
        }
    }

    TKeyRule FRule;
    std::vector<std::unique_ptr<TNode>> FSlots;
    // A bit per slot that holds an entry, and the number of entries in each group of slots.
    std::vector<quint64> FBits;
    std::vector<int> FGroups;
    int FCount = 0;
    QHash<TIndexKey<Key>, TNode*> FIndex;
};

} // namespace xhash_detail

// String to object. With ownership the hash deletes a value when its entry goes.
template <class T> class TWideStringObjectHash {
public:
    TWideStringObjectHash(bool ownObjects, bool caseSensitive)
        : FHash(caseSensitive ? xhash_detail::TKeyRule::Exact : xhash_detail::TKeyRule::FoldCase)
        , FOwnObjects(ownObjects)
        , FCaseSensitive(caseSensitive)
    {
    }
    TWideStringObjectHash(const TWideStringObjectHash&) = delete;
    TWideStringObjectHash& operator=(const TWideStringObjectHash&) = delete;
    ~TWideStringObjectHash() { Clear(); }

    // A present key keeps its value; the rejected value is neither stored nor deleted, so the result
    // tells the caller whether the hash took it.
    bool Add(const QString& key, T* value)
    {
        bool inserted;
        FHash.Insert(key, value, inserted);
        return inserted;
    }
    T* Get(const QString& key) const
    {
        const auto* entry = FHash.Find(key);
        return entry ? entry->FValue : nullptr;
    }
    bool Exists(const QString& key) const { return FHash.Find(key) != nullptr; }
    void Delete(const QString& key)
    {
        T* value = nullptr;
        if (FHash.Erase(key, value) && FOwnObjects)
            delete value;
    }
    void Clear() { Drop(FOwnObjects); }
    void DestroyObjects() { Drop(true); }
    int Count() const { return FHash.Count(); }
    bool IsDeleted(int index) const { return FHash.IsDeleted(index); }
    T* GetObject(int index) const { return FHash.At(index).FValue; }
    T* operator[](int index) const { return GetObject(index); }
    QString GetKey(int index) const { return FHash.At(index).FKey; }
    bool OwnObjects() const { return FOwnObjects; }
    bool CaseSensitive() const { return FCaseSensitive; }

private:
    void Drop(bool freeValues)
    {
        // Detach first: a value's destructor must not see a half-cleared hash.
        auto entries = FHash.TakeAll();
        if (freeValues)
            for (auto& e : entries)
                delete e.FValue;
    }

    xhash_detail::TOrderedHash<QString, T*> FHash;
    bool FOwnObjects;
    bool FCaseSensitive;
};

// 8-bit key to object, keys without regard to ASCII letter case.
template <class T> class TStringObjectHash {
public:
    explicit TStringObjectHash(bool ownObjects)
        : FHash(xhash_detail::TKeyRule::FoldAscii)
        , FOwnObjects(ownObjects)
    {
    }
    TStringObjectHash(const TStringObjectHash&) = delete;
    TStringObjectHash& operator=(const TStringObjectHash&) = delete;
    ~TStringObjectHash() { Clear(); }

    bool Add(const QByteArray& key, T* value)
    {
        bool inserted;
        FHash.Insert(key, value, inserted);
        return inserted;
    }
    bool Add(const QString& key, T* value) { return Add(AnsiKey(key), value); }
    bool Add(const char* key, T* value) { return Add(QByteArray(key), value); }
    T* Get(const QByteArray& key) const
    {
        const auto* entry = FHash.Find(key);
        return entry ? entry->FValue : nullptr;
    }
    T* Get(const QString& key) const { return Get(AnsiKey(key)); }
    T* Get(const char* key) const { return Get(QByteArray(key)); }
    bool Exists(const QByteArray& key) const { return FHash.Find(key) != nullptr; }
    bool Exists(const QString& key) const { return Exists(AnsiKey(key)); }
    bool Exists(const char* key) const { return Exists(QByteArray(key)); }

    // A present key takes the new value; the replaced one is deleted when owned, unless it is the same.
    void Update(const QByteArray& key, T* value)
    {
        bool inserted;
        auto& entry = FHash.Insert(key, value, inserted);
        if (inserted)
            return;
        T* old = entry.FValue;
        entry.FValue = value;
        if (FOwnObjects && old != value)
            delete old;
    }
    void Update(const QString& key, T* value) { Update(AnsiKey(key), value); }
    void Update(const char* key, T* value) { Update(QByteArray(key), value); }

    void Clear() { Drop(FOwnObjects); }
    void DestroyObjects() { Drop(true); }
    int Count() const { return FHash.Count(); }
    T* GetObject(int index) const { return FHash.At(index).FValue; }
    T* operator[](int index) const { return GetObject(index); }
    QByteArray GetKey(int index) const { return FHash.At(index).FKey; }

private:
    void Drop(bool freeValues)
    {
        auto entries = FHash.TakeAll();
        if (freeValues)
            for (auto& e : entries)
                delete e.FValue;
    }

    xhash_detail::TOrderedHash<QByteArray, T*> FHash;
    bool FOwnObjects;
};

// String to a 32-bit integer, keys without regard to case.
class TWideStringIntegerHash {
public:
    void Add(const QString& key, int value);
    void Update(const QString& key, int value);
    int Get(const QString& key) const;
    bool Exists(const QString& key) const;
    void Delete(const QString& key);
    void Clear() { FHash.Clear(); }
    int Count() const { return FHash.Count(); }
    bool IsDeleted(int index) const { return FHash.IsDeleted(index); }
    int GetNumber(int index) const { return FHash.At(index).FValue; }
    int operator[](int index) const { return GetNumber(index); }
    QString GetKey(int index) const { return FHash.At(index).FKey; }

private:
    xhash_detail::TOrderedHash<QString, int> FHash { xhash_detail::TKeyRule::FoldCase };
};

// A set of strings without regard to case.
class TWideStringHash {
public:
    void Add(const QString& key);
    bool Exists(const QString& key) const;
    void Remove(const QString& key);
    void Clear() { FHash.Clear(); }
    int Count() const { return FHash.Count(); }
    QString GetString(int index) const { return FHash.At(index).FKey; }
    QString operator[](int index) const { return GetString(index); }

    // Adds the extensions of a ";"-separated list, each with a leading "."; no wildcard meaning.
    void LoadFileMask(const QString& fileMask);
    void LoadStrings(const QStringList& sl);
    void LoadArray(std::initializer_list<QString> str);

private:
    struct TNone { };
    xhash_detail::TOrderedHash<QString, TNone> FHash { xhash_detail::TKeyRule::FoldCase };
};
