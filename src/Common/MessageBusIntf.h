// The message bus as its users see it: the bus interfaces, the handler types and the routines that
// carry object references in variants. Publishers and subscribers talk through a subject text and never
// know each other; delivery is synchronous, inside the publish call.
#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>

class IMessageBusEx;

// A subscriber that is an object rather than a method; the bus keeps it alive while subscribed.
class IMessageBusClient {
public:
    virtual ~IMessageBusClient() = default;
    virtual void ReceiveMessage(const QString& Subject, const QVariant& Data) = 0;
};

// A reply slot handed along with a message, for handlers that answer.
class IOutputValue {
public:
    virtual ~IOutputValue() = default;
    virtual QVariant GetValue() const = 0;
    virtual void SetValue(const QVariant& Value) = 0;
};

// Releases what a pointer payload holds (not the block itself).
using TDisposeRecordRef = std::function<void(void* Data)>;

namespace messagebus_detail {

// The address that names an object whatever base it is seen through: the complete object. A
// polymorphic class finds it from any of its bases; a pointer to a final class is the complete object
// already. Any other class could be a base at some offset inside a larger object, where subscribing
// through one pointer and unsubscribing through another would miss, so it cannot subscribe.
template <class C> const void* ObjectIdentity(const C* obj)
{
    static_assert(std::is_polymorphic_v<C> || std::is_final_v<C>,
        "a subscriber's class must be polymorphic or final, so the bus can find its complete object");
    if constexpr (std::is_polymorphic_v<C>)
        return obj ? dynamic_cast<const void*>(obj) : nullptr;
    else
        return obj;
}

// Throws an object as a pointer to a class: a catch clause of any base class of it takes the pointer
// converted to that base, which finds a base at its place inside the object without knowing both
// classes at one point of the code.
using TThrower = void (*)(const void* Object);
template <class C> [[noreturn]] void ThrowAs(const void* Object)
{
    throw static_cast<const C*>(Object);
}

// Whether the object that Thrower throws has a base of class B at Part.
template <class B> bool HasBaseAt(TThrower Thrower, const void* Object, const void* Part)
{
    try {
        Thrower(Object);
    } catch (const B* base) {
        return static_cast<const void*>(base) == Part;
    } catch (...) {
    }
    return false;
}

// An object as an unsubscriber names it: the pointer it passes, the complete object found from it, and
// a test whether the pointer is a base of some other object. While a base class is being destroyed the
// complete object is that base, so a base that unsubscribes in its destructor names only itself; the
// handlers of its object's other methods are found by asking the object's class whether that base is
// a public base of its own at that place (a member lying inside the object is not).
struct TObjectName {
    const void* Pointer = nullptr;
    const void* Complete = nullptr;
    bool (*IsBaseAt)(TThrower Thrower, const void* Object, const void* Part) = nullptr;
};
template <class C> TObjectName NameOf(const C* obj)
{
    return { obj, ObjectIdentity(obj), &HasBaseAt<C> };
}

// A method handler: the object and the code, compared as a pair, and a caller. It holds no reference
// to its object. The object is known both as the complete object and as the part of it that the
// method belongs to, the one it runs on; an unsubscriber may name either. A QObject's handler knows
// when its object is gone and is then never called.
template <class... Args> class TMethodHandler {
public:
    TMethodHandler() = default;

    // M may be a base of C that declares the method.
    template <class C, class M> TMethodHandler(C* obj, void (M::*method)(Args...))
    {
        static_assert(std::is_base_of_v<M, C>, "the method must belong to the object");
        static_assert(sizeof(method) <= sizeof(FCode), "method pointer too wide");
        if (!obj || !method)
            return;
        FObject = ObjectIdentity(obj);
        FSelf = static_cast<const M*>(obj);
        FTyped = obj;
        FTypedSize = sizeof(C);
        FThrow = &ThrowAs<C>;
        FCodeType = std::type_index(typeid(method));
        std::memcpy(FCode.data(), &method, sizeof(method));
        if constexpr (std::is_base_of_v<QObject, C>) {
            FGuard = static_cast<QObject*>(obj);
            FGuarded = true;
        }
        FCall = [obj, method](Args... args) { (static_cast<M*>(obj)->*method)(args...); };
    }

    explicit operator bool() const { return static_cast<bool>(FCall); }
    // Whether the handler belongs to the object so named. Only a pointer inside the object as the
    // subscriber's class knew it can be one of its bases: the costly test is left to those.
    bool BelongsTo(const TObjectName& name) const
    {
        if (!FCall || !name.Pointer)
            return false;
        if (name.Complete == FObject || name.Complete == FSelf || name.Pointer == FObject
            || name.Pointer == FSelf)
            return true;
        const auto part = reinterpret_cast<std::uintptr_t>(name.Pointer);
        const auto begin = reinterpret_cast<std::uintptr_t>(FTyped);
        return name.IsBaseAt && part >= begin && part - begin < FTypedSize
            && name.IsBaseAt(FThrow, FTyped, name.Pointer);
    }
    // False once a QObject subscriber has been destroyed.
    bool Alive() const { return FCall && (!FGuarded || !FGuard.isNull()); }
    void operator()(Args... args) const { FCall(args...); }

    // The same code run on the same object; the complete object may have been seen differently by the
    // two, while one of them was made in a base's constructor or destructor.
    friend bool operator==(const TMethodHandler& a, const TMethodHandler& b)
    {
        return a.FSelf == b.FSelf && a.FCodeType == b.FCodeType && a.FCode == b.FCode;
    }

private:
    const void* FObject = nullptr;
    const void* FSelf = nullptr;
    // The object as the subscriber's class, its size and its thrower.
    const void* FTyped = nullptr;
    size_t FTypedSize = 0;
    TThrower FThrow = nullptr;
    std::type_index FCodeType = std::type_index(typeid(void));
    std::array<unsigned char, 2 * sizeof(void*)> FCode {};
    QPointer<QObject> FGuard;
    bool FGuarded = false;
    std::function<void(Args...)> FCall;
};

} // namespace messagebus_detail

// Handler of variant messages: Sender is the bus.
using TMessageBusClientEvent = messagebus_detail::TMethodHandler<IMessageBusEx* /*Sender*/,
    const QString& /*Subject*/, const QVariant& /*Data*/>;
// Handler of pointer messages.
using TMessageBusClientDataEvent = messagebus_detail::TMethodHandler<IMessageBusEx* /*Sender*/,
    const QString& /*Subject*/, void* /*Data*/>;

class IMessageBus {
public:
    virtual ~IMessageBus() = default;
    virtual void Publish(const QString& Subject, const QVariant& Data) = 0;
    virtual void Subscribe(const QStringList& Subjects, const std::shared_ptr<IMessageBusClient>& Client) = 0;
    virtual void Unsubscribe(const QStringList& Subjects, const std::shared_ptr<IMessageBusClient>& Client)
        = 0;
    virtual void Unsubscribe(const std::shared_ptr<IMessageBusClient>& Client) = 0;
};

class IMessageBusEx : public IMessageBus {
public:
    using IMessageBus::Publish;
    using IMessageBus::Subscribe;
    using IMessageBus::Unsubscribe;

    // The first routine inscribed for a subject (letter case aside) stays.
    virtual void Inscribe(const QString& Subject, TDisposeRecordRef Dispose) = 0;
    // Reaches the pointer subscriptions only; with bFreeData the payload is disposed and freed with
    // std::free afterwards, also when a handler fails, so it must come from std::malloc.
    virtual void Publish(const QString& Subject, void* Data, bool bFreeData) = 0;
    virtual void Subscribe(
        const QString& Subject, TMessageBusClientDataEvent ClientEvent, TDisposeRecordRef Dispose = {})
        = 0;
    // Publishes Null.
    virtual void Publish(const QString& Subject) = 0;
    // Publishes the elements as one variant list.
    virtual void Publish(const QString& Subject, const QVariantList& Data) = 0;
    virtual void Subscribe(const QStringList& Subjects, TMessageBusClientEvent ClientEvent) = 0;
    virtual void Subscribe(const QString& Subject, TMessageBusClientEvent ClientEvent) = 0;
    // By object: removes one method subscription of that object per subject.
    virtual void Unsubscribe(const QStringList& Subjects, messagebus_detail::TObjectName Client) = 0;
    virtual void Unsubscribe(const QString& Subject, messagebus_detail::TObjectName Client) = 0;
    virtual void Unsubscribe(messagebus_detail::TObjectName Client) = 0;
    // By handler: removes one subscription of this very handler per subject.
    virtual void Unsubscribe(const TMessageBusClientEvent& ClientEvent) = 0;
    virtual std::shared_ptr<IOutputValue> CreateOutputValue() = 0;
    virtual std::shared_ptr<IOutputValue> CreateOutputValue(const QVariant& Default) = 0;

    // The object overloads for typed pointers, so an object is found whatever base it is passed as.
    template <class C> void Unsubscribe(const QStringList& Subjects, const C* Client)
    {
        Unsubscribe(Subjects, messagebus_detail::NameOf(Client));
    }
    template <class C> void Unsubscribe(const QString& Subject, const C* Client)
    {
        Unsubscribe(Subject, messagebus_detail::NameOf(Client));
    }
    template <class C> void Unsubscribe(const C* Client) { Unsubscribe(messagebus_detail::NameOf(Client)); }
};

// Object references travel as typed pointers: a variant holding T*. Reading it back as another type,
// or from an empty variant, gives nullptr; QObject-derived types are converted along their hierarchy.
template <class T> QVariant ObjectToVariant(T* Obj)
{
    if (!Obj)
        return QVariant();
    if constexpr (std::is_base_of_v<QObject, T>)
        return QVariant::fromValue(static_cast<QObject*>(Obj));
    else
        return QVariant::fromValue(Obj);
}

template <class T> T* VariantToObject(const QVariant& V)
{
    if constexpr (std::is_base_of_v<QObject, T>) {
        if (V.metaType() == QMetaType::fromType<QObject*>())
            return dynamic_cast<T*>(V.value<QObject*>());
        return nullptr;
    } else {
        if (V.metaType() == QMetaType::fromType<T*>())
            return V.value<T*>();
        return nullptr;
    }
}
