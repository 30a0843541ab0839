// A small generic map with the key rules of the common library: text keys without regard to case,
// numeric and pointer keys by value; entries keep their insertion order, a present key keeps its value.
#pragma once
#include "platform/QsException.h"
#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

// The value type of a map used as a set.
struct TNull { };

namespace GenericHashDetail {
template <class T> struct IsFunction : std::false_type {
};
template <class R, class... A> struct IsFunction<std::function<R(A...)>> : std::true_type {
};
template <class T> struct IsSharedPtr : std::false_type {
};
template <class T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
};

template <class K>
constexpr bool SupportedKey
    = std::is_same_v<K,
          QString> || std::is_same_v<K, QByteArray> || std::is_integral_v<K> || std::is_enum_v<K> || std::is_pointer_v<K>;

template <class V>
constexpr bool SupportedValue
    = std::is_same_v<V,
          TNull> || std::is_integral_v<V> || std::is_enum_v<V> || std::is_pointer_v<V> || std::is_same_v<V, QString> || std::is_same_v<V, QByteArray> || IsFunction<V>::value
    || IsSharedPtr<V>::value;

// The name a value kind would have had in the original's run-time type information.
template <class V> QString KindName()
{
    if constexpr (std::is_floating_point_v<V>)
        return QStringLiteral("tkFloat");
    else if constexpr (std::is_array_v<V>)
        return QStringLiteral("tkArray");
    else
        return QStringLiteral("tkRecord");
}
}

template <class K, class V> class THash {
public:
    explicit THash(bool OwnObjects = false)
        : FOwnObjects(OwnObjects)
    {
        if constexpr (!GenericHashDetail::SupportedKey<K>)
            throw Exception(QStringLiteral("Not implemented"));
        if constexpr (!GenericHashDetail::SupportedValue<V>)
            throw Exception(QStringLiteral("Not implemented: ") + GenericHashDetail::KindName<V>());
    }
    ~THash() { Clear(); }
    THash(const THash&) = delete;
    THash& operator=(const THash&) = delete;

    // A present key keeps its value; an owned object offered again is not stored and not freed.
    void Add(const K& Key, const V& Value)
    {
        const auto folded = Fold(Key);
        if (FIndex.contains(folded))
            return;
        FIndex.insert(folded, static_cast<int>(FEntries.size()));
        FEntries.push_back({ Key, Value });
    }
    V Get(const K& Key) const
    {
        V result {};
        Get(Key, result);
        return result;
    }
    bool Get(const K& Key, V& Value) const
    {
        const auto it = FIndex.constFind(Fold(Key));
        if (it == FIndex.constEnd())
            return false;
        Value = FEntries[*it].Value;
        return true;
    }
    bool Exists(const K& Key) const { return FIndex.contains(Fold(Key)); }
    void Remove(const K& Key)
    {
        const auto it = FIndex.constFind(Fold(Key));
        if (it == FIndex.constEnd())
            return;
        const int pos = *it;
        Release(FEntries[pos].Value);
        FEntries.erase(FEntries.begin() + pos);
        Reindex();
    }
    void Clear()
    {
        for (auto& e : FEntries)
            Release(e.Value);
        FEntries.clear();
        FIndex.clear();
    }
    int Count() const { return static_cast<int>(FEntries.size()); }
    const V& GetValue(int Index) const { return FEntries.at(CheckIndex(Index)).Value; }
    const K& GetKey(int Index) const { return FEntries.at(CheckIndex(Index)).Key; }

private:
    struct Entry {
        K Key;
        V Value;
    };
    using Folded
        = std::conditional_t<std::is_same_v<K, QString> || std::is_same_v<K, QByteArray>, K, quintptr>;

    static Folded Fold(const K& Key)
    {
        if constexpr (std::is_same_v<K, QString>)
            return Key.toCaseFolded();
        else if constexpr (std::is_same_v<K, QByteArray>)
            return Key.toUpper();
        else if constexpr (std::is_pointer_v<K>)
            return reinterpret_cast<quintptr>(Key);
        else
            return static_cast<quintptr>(Key);
    }
    int CheckIndex(int Index) const
    {
        if (Index < 0 || Index >= Count())
            throw Exception(QStringLiteral("List index out of bounds (%1)").arg(Index));
        return Index;
    }
    void Release(V& Value)
    {
        if constexpr (std::is_pointer_v<V> && std::is_class_v<std::remove_pointer_t<V>>) {
            if (FOwnObjects)
                delete Value;
        }
    }
    void Reindex()
    {
        FIndex.clear();
        for (int i = 0; i < Count(); ++i)
            FIndex.insert(Fold(FEntries[i].Key), i);
    }

    bool FOwnObjects;
    std::vector<Entry> FEntries;
    QHash<Folded, int> FIndex;
};
