// Small hashes keyed by text: string to object (wide or 8-bit keys), string to integer, and a set of
// strings. Entries keep their insertion order and can be read by position; a key that is present keeps
// its first value on Add. Lookups of absent keys give nil, 0 or false, never an error.
#pragma once
#include "QsException.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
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

// Entries in insertion order plus an index from the compared form of the key to the position. A
// deletion closes its gap at once, so positions are always 0 to Count - 1.
template <class Key, class Value> class TOrderedHash {
public:
    struct TEntry {
        Key FKey;
        Value FValue;
    };

    int Count() const { return static_cast<int>(FEntries.size()); }
    int Find(const Key& folded) const { return FIndex.value(folded, -1); }

    // Returns the position of the key, inserting it when absent; inserted tells which.
    int Insert(const Key& key, const Key& folded, const Value& value, bool& inserted)
    {
        auto it = FIndex.constFind(folded);
        if (it != FIndex.constEnd()) {
            inserted = false;
            return it.value();
        }
        FEntries.push_back({ key, value });
        FIndex.insert(folded, Count() - 1);
        inserted = true;
        return Count() - 1;
    }

    void Erase(int pos, const Key& folded)
    {
        FEntries.erase(FEntries.begin() + pos);
        FIndex.remove(folded);
        for (auto it = FIndex.begin(); it != FIndex.end(); ++it)
            if (it.value() > pos)
                --it.value();
    }

    void Clear()
    {
        FEntries.clear();
        FIndex.clear();
    }

    TEntry& At(int pos)
    {
        Check(pos);
        return FEntries[static_cast<size_t>(pos)];
    }
    const TEntry& At(int pos) const
    {
        Check(pos);
        return FEntries[static_cast<size_t>(pos)];
    }
    bool IsDeleted(int pos) const
    {
        Check(pos);
        return false;
    }
    std::vector<TEntry>& Entries() { return FEntries; }

private:
    void Check(int pos) const
    {
        if (pos < 0 || pos >= Count())
            throw EHashError(QStringLiteral("Hash index out of bounds (%1)").arg(pos));
    }

    std::vector<TEntry> FEntries;
    QHash<Key, int> FIndex;
};

} // namespace xhash_detail

// String to object. With ownership the hash deletes a value when its entry goes.
template <class T> class TWideStringObjectHash {
public:
    TWideStringObjectHash(bool ownObjects, bool caseSensitive)
        : FOwnObjects(ownObjects)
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
        FHash.Insert(key, Fold(key), value, inserted);
        return inserted;
    }
    T* Get(const QString& key) const
    {
        int pos = FHash.Find(Fold(key));
        return pos < 0 ? nullptr : FHash.At(pos).FValue;
    }
    bool Exists(const QString& key) const { return FHash.Find(Fold(key)) >= 0; }
    void Delete(const QString& key)
    {
        const QString folded = Fold(key);
        int pos = FHash.Find(folded);
        if (pos < 0)
            return;
        T* value = FHash.At(pos).FValue;
        FHash.Erase(pos, folded);
        if (FOwnObjects)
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
    QString Fold(const QString& key) const { return FCaseSensitive ? key : FoldKeyCase(key); }
    void Drop(bool freeValues)
    {
        // Detach first: a value's destructor must not see a half-cleared hash.
        auto entries = std::move(FHash.Entries());
        FHash.Clear();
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
        : FOwnObjects(ownObjects)
    {
    }
    TStringObjectHash(const TStringObjectHash&) = delete;
    TStringObjectHash& operator=(const TStringObjectHash&) = delete;
    ~TStringObjectHash() { Clear(); }

    bool Add(const QByteArray& key, T* value)
    {
        bool inserted;
        FHash.Insert(key, FoldAnsiKeyCase(key), value, inserted);
        return inserted;
    }
    bool Add(const QString& key, T* value) { return Add(AnsiKey(key), value); }
    bool Add(const char* key, T* value) { return Add(QByteArray(key), value); }
    T* Get(const QByteArray& key) const
    {
        int pos = FHash.Find(FoldAnsiKeyCase(key));
        return pos < 0 ? nullptr : FHash.At(pos).FValue;
    }
    T* Get(const QString& key) const { return Get(AnsiKey(key)); }
    T* Get(const char* key) const { return Get(QByteArray(key)); }
    bool Exists(const QByteArray& key) const { return FHash.Find(FoldAnsiKeyCase(key)) >= 0; }
    bool Exists(const QString& key) const { return Exists(AnsiKey(key)); }
    bool Exists(const char* key) const { return Exists(QByteArray(key)); }

    // A present key takes the new value; the replaced one is deleted when owned, unless it is the same.
    void Update(const QByteArray& key, T* value)
    {
        bool inserted;
        int pos = FHash.Insert(key, FoldAnsiKeyCase(key), value, inserted);
        if (inserted)
            return;
        T* old = FHash.At(pos).FValue;
        FHash.At(pos).FValue = value;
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
        auto entries = std::move(FHash.Entries());
        FHash.Clear();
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
    xhash_detail::TOrderedHash<QString, int> FHash;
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
    xhash_detail::TOrderedHash<QString, TNone> FHash;
};
