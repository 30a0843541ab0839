// A small generic map with the key rules of the common library: text keys without regard to case,
// numeric and pointer keys by value; entries keep their insertion order, a present key keeps its value.
#pragma once
#include "Common/xHash.h"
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
        bool inserted;
        FHash.Insert(Stored(Key), Value, inserted);
    }
    V Get(const K& Key) const
    {
        V result {};
        Get(Key, result);
        return result;
    }
    bool Get(const K& Key, V& Value) const
    {
        const auto* entry = FHash.Find(Stored(Key));
        if (!entry)
            return false;
        Value = entry->FValue;
        return true;
    }
    bool Exists(const K& Key) const { return FHash.Find(Stored(Key)) != nullptr; }
    void Remove(const K& Key)
    {
        V removed {};
        if (FHash.Erase(Stored(Key), removed))
            Release(removed);
    }
    void Clear()
    {
        // Detach first: a value's destructor must not see a half-cleared map.
        for (auto& e : FHash.TakeAll())
            Release(e.FValue);
    }
    int Count() const { return FHash.Count(); }
    const V& GetValue(int Index) const { return FHash.At(Index).FValue; }
    K GetKey(int Index) const
    {
        const TStored& key = FHash.At(Index).FKey;
        if constexpr (std::is_pointer_v<K>)
            return reinterpret_cast<K>(key);
        else if constexpr (std::is_integral_v<K> || std::is_enum_v<K>)
            return static_cast<K>(key);
        else
            return key;
    }

private:
    // Text keys are kept as they are and compared by the rules of the string-keyed hashes; numbers and
    // pointers are kept as their value.
    using TStored
        = std::conditional_t<std::is_same_v<K, QString> || std::is_same_v<K, QByteArray>, K, quint64>;

    static TStored Stored(const K& Key)
    {
        if constexpr (std::is_pointer_v<K>)
            return reinterpret_cast<quintptr>(Key);
        else if constexpr (std::is_integral_v<K> || std::is_enum_v<K>)
            return static_cast<quint64>(Key);
        else
            return Key;
    }
    static xhash_detail::TKeyRule Rule()
    {
        if constexpr (std::is_same_v<K, QString>)
            return xhash_detail::TKeyRule::FoldCase;
        else if constexpr (std::is_same_v<K, QByteArray>)
            return xhash_detail::TKeyRule::FoldAscii;
        else
            return xhash_detail::TKeyRule::Exact;
    }
    void Release(V& Value)
    {
        if constexpr (std::is_pointer_v<V> && std::is_class_v<std::remove_pointer_t<V>>) {
            if (FOwnObjects)
                delete Value;
        }
    }

    bool FOwnObjects;
    xhash_detail::TOrderedHash<TStored, V> FHash { Rule() };
};
