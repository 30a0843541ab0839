// Small hashes keyed by text: string to object (wide or 8-bit keys), string to integer, and a set of
// strings. Entries keep their insertion order and can be read by position; a key that is present keeps
// its first value on Add. Lookups of absent keys give nil, 0 or false, never an error.
#pragma once
#include "platform/QsException.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <list>
#include <vector>

// Raised for a positional read outside the entries.
class EHashError : public Exception {
public:
    using Exception::Exception;
};

// Unicode simple case folding of each UTF-16 code unit on its own: keys keep their length, surrogates
// and code units above U+FF3A stay as they are.
QString FoldKeyCase(const QString& key);
// 8-bit keys fold ASCII letters only: the 8-bit text is UTF-8 here, and folding its high bytes as if
// they were single characters would make different names meet.
QByteArray FoldAnsiKeyCase(const QByteArray& key);
// How string overloads of the 8-bit hash turn a key into bytes.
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

// Entries in insertion order, in a list so that a deletion unlinks its entry in constant time, plus
// an index from the key to the entry. Reads by position go through a table of the entries in order,
// which a deletion invalidates and the next such read rebuilds, so positions seen from outside
// always run from 0 to Count - 1.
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

    int Count() const { return static_cast<int>(FEntries.size()); }

    // The entry of a key, or nullptr.
    TEntry* Find(const Key& key)
    {
        const auto it = FIndex.constFind(IndexKey(key));
        return it == FIndex.constEnd() ? nullptr : &*it.value();
    }
    const TEntry* Find(const Key& key) const { return const_cast<TOrderedHash*>(this)->Find(key); }

    // The entry of the key, inserted with value when absent; inserted tells which.
    TEntry& Insert(const Key& key, const Value& value, bool& inserted)
    {
        const auto it = FIndex.constFind(IndexKey(key));
        if (it != FIndex.constEnd()) {
            inserted = false;
            return *it.value();
        }
        FEntries.push_back({ key, value });
        const auto last = std::prev(FEntries.end());
        FIndex.insert(IndexKey(last->FKey), last);
        if (FOrderValid)
            FOrder.push_back(&*last);
        inserted = true;
        return *last;
    }

    // Removes the key's entry and hands back its value; false when the key is absent.
    bool Erase(const Key& key, Value& removed)
    {
        const auto it = FIndex.find(IndexKey(key));
        if (it == FIndex.end())
            return false;
        const auto entry = it.value();
        FIndex.erase(it);
        removed = std::move(entry->FValue);
        if (FOrderValid && !FOrder.empty() && FOrder.back() == &*entry)
            FOrder.pop_back();
        else
            FOrderValid = false;
        FEntries.erase(entry);
        return true;
    }

    void Clear()
    {
        FIndex.clear();
        FEntries.clear();
        FOrder.clear();
        FOrderValid = true;
    }

    // Every entry in order, the hash left empty.
    std::vector<TEntry> TakeAll()
    {
        std::vector<TEntry> entries;
        entries.reserve(FEntries.size());
        for (TEntry& e : FEntries)
            entries.push_back(std::move(e));
        Clear();
        return entries;
    }

    // Entries by position.
    TEntry& At(int pos) { return *FOrder[Check(pos)]; }
    const TEntry& At(int pos) const { return *FOrder[Check(pos)]; }
    bool IsDeleted(int pos) const
    {
        Check(pos);
        return false;
    }

private:
    TIndexKey<Key> IndexKey(const Key& key) const { return { key, FRule }; }

    // Rebuilding the order table changes nothing the hash holds, so reads by position may do it.
    size_t Check(int pos) const
    {
        if (!FOrderValid) {
            FOrder.clear();
            FOrder.reserve(FEntries.size());
            for (const TEntry& e : FEntries)
                FOrder.push_back(const_cast<TEntry*>(&e));
            FOrderValid = true;
        }
        if (pos < 0 || pos >= Count())
            throw EHashError(QStringLiteral("Hash index out of bounds (%1)").arg(pos));
        return static_cast<size_t>(pos);
    }

    TKeyRule FRule;
    std::list<TEntry> FEntries;
    QHash<TIndexKey<Key>, typename std::list<TEntry>::iterator> FIndex;
    mutable std::vector<TEntry*> FOrder;
    mutable bool FOrderValid = true;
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
