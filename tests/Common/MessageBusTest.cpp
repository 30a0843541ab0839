/*
 * Tests the publish/subscribe bus TMessageBus with gtest. Handlers are registered under subject
 * strings as member-function events, pointer-data events or shared IMessageBusClient objects, and
 * Publish calls a subject's handlers in subscription order. The recorder helpers append their
 * names to a shared log, so tests compare the order and count of deliveries against expected
 * vectors. Table-driven tests build a fresh bus for each row, so state from one row cannot leak
 * into the next. The cases cover removal and subscription during delivery, matching an object
 * through any of its bases, ownership of shared clients, disposal of pointer payloads and
 * behaviour while the bus itself is being destroyed.
 */
#include "Common/MessageBus.h"

#include <QObject>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A subscriber whose handler runs an optional action and records who got what.
struct TRecorder {
    // The log is borrowed, not owned. Several recorders share one vector so the test sees their
    // calls interleaved in order.
    TRecorder(std::vector<QString>* log, QString name)
        : FLog(log)
        , FName(std::move(name))
    {
    }
    virtual ~TRecorder() = default;
    // Logs first and runs the action last, so a handler that unsubscribes or publishes from its
    // action is already recorded for the current message.
    void OnMessage(IMessageBusEx* sender, const QString& subject, const QVariant& data)
    {
        FLog->push_back(FName);
        FLastData = data;
        FSender = sender;
        // FAction stays empty unless a test arranges one, and an empty std::function must not be
        // called.
        if (FAction)
            FAction();
    }
    // Pointer-message handler. The ':data' suffix lets a test tell it apart from a variant
    // delivery to the same recorder.
    void OnData(IMessageBusEx*, const QString&, void* data)
    {
        FLog->push_back(FName + ":data");
        FLastPointer = data;
    }
    // Each call builds a new event bound to this recorder. SameHandlerTwice relies on separately
    // built events matching when unsubscribing by event.
    TMessageBusClientEvent Event() { return TMessageBusClientEvent(this, &TRecorder::OnMessage); }
    TMessageBusClientDataEvent DataEvent() { return TMessageBusClientDataEvent(this, &TRecorder::OnData); }

    std::vector<QString>* FLog;
    QString FName;
    std::function<void()> FAction;
    QVariant FLastData;
    IMessageBusEx* FSender = nullptr;
    void* FLastPointer = nullptr;
};

// QObject-derived subscriber. DestroyedQObjectIsNeverCalled expects the bus to drop its
// subscriptions once it is deleted, with no call to Unsubscribe.
class TQtSubscriber : public QObject {
public:
    explicit TQtSubscriber(int* calls)
        : FCalls(calls)
    {
    }
    void OnMessage(IMessageBusEx*, const QString&, const QVariant&) { ++*FCalls; }
    // The counter is borrowed so it outlives the subscriber being deleted. It is null in
    // ObjectReferencesInVariants, where no message is delivered.
    int* FCalls;
};

// Interface-based client held by shared_ptr. It stores every (subject, data) pair so tests can
// count deliveries and inspect payloads.
class TClient : public IMessageBusClient {
public:
    void ReceiveMessage(const QString& subject, const QVariant& data) override
    {
        FGot.push_back({ subject, data });
    }
    std::vector<std::pair<QString, QVariant>> FGot;
};

// Members are destroyed in reverse order, so FBus is destroyed before FLog.
class MessageBus : public ::testing::Test {
protected:
    std::vector<QString> FLog;
    TMessageBus FBus;
};

} // namespace

TEST_F(MessageBus, RemovalDuringDelivery)
{
    // Each row sets what one recorder does while handling the first message, then lists who is
    // logged on the first and on the second publish. A, B and C are subscribed in that order.
    struct TCase {
        const char* Name;
        std::function<void(TMessageBus&, TRecorder&, TRecorder&, TRecorder&)> Arrange;
        std::vector<QString> FirstMessage;
        std::vector<QString> SecondMessage;
    };
    const TCase cases[] = {
        { "nobody unsubscribes", [](TMessageBus&, TRecorder&, TRecorder&, TRecorder&) {}, { "A", "B", "C" },
            { "A", "B", "C" } },
        { "B unsubscribes itself",
            [](TMessageBus& bus, TRecorder&, TRecorder& b, TRecorder&) {
                // B removes itself mid-walk. It still ran for message 1, and C, which comes after
                // it, must not be skipped.
                b.FAction = [&] { bus.Unsubscribe("s", &b); };
            },
            { "A", "B", "C" }, { "A", "C" } },
        { "A unsubscribes C",
            [](TMessageBus& bus, TRecorder& a, TRecorder&, TRecorder& c) {
                // A removes C before the walk reaches C, so C is missed on the first message even
                // though it was subscribed when publishing began.
                a.FAction = [&] { bus.Unsubscribe("s", &c); };
            },
            { "A", "B" }, { "A", "B" } },
        { "C removes everyone",
            [](TMessageBus& bus, TRecorder& a, TRecorder& b, TRecorder& c) {
                // The last subscriber empties the subject while it is still being walked. The
                // second publish then finds no handlers and the count drops to 0.
                c.FAction = [&] {
                    bus.Unsubscribe(&a);
                    bus.Unsubscribe(&b);
                    bus.Unsubscribe(&c);
                };
            },
            { "A", "B", "C" }, {} },
    };
    for (const TCase& tc : cases) {
        std::vector<QString> log;
        // A fresh bus and fresh recorders for each row, so subscriptions removed in one case do
        // not affect the next.
        TMessageBus bus;
        TRecorder a(&log, "A"), b(&log, "B"), c(&log, "C");
        for (TRecorder* r : { &a, &b, &c })
            bus.Subscribe("s", r->Event());
        tc.Arrange(bus, a, b, c);
        bus.Publish("s", QVariant(1));
        EXPECT_EQ(log, tc.FirstMessage) << tc.Name;
        log.clear();
        bus.Publish("s", QVariant(2));
        EXPECT_EQ(log, tc.SecondMessage) << tc.Name;
        // The count check ties removal to the expected log. For example, 'B unsubscribes itself'
        // leaves two handlers, matching the two names logged.
        EXPECT_EQ(bus.SubscriptionCount("s"), static_cast<int>(tc.SecondMessage.size())) << tc.Name;
    }
}

TEST_F(MessageBus, SubscriptionDuringDeliveryGetsNextMessageOnly)
{
    TRecorder a(&FLog, "A"), late(&FLog, "late");
    // Subscribes 'late' only on the first delivery, when the log has size 1. On the second message
    // the log already holds two entries, so no duplicate subscription is added.
    a.FAction = [&] {
        if (FLog.size() == 1)
            FBus.Subscribe("s", late.Event());
    };
    FBus.Subscribe("s", a.Event());
    FBus.Publish("s", QVariant());
    // The subscription made mid-walk is not reached by the message being delivered.
    EXPECT_EQ(FLog, (std::vector<QString> { "A" }));
    FBus.Publish("s", QVariant());
    // The next publish reaches it, after A because it was appended later.
    EXPECT_EQ(FLog, (std::vector<QString> { "A", "A", "late" }));
}

TEST_F(MessageBus, SubjectsAreExact)
{
    TRecorder a(&FLog, "A");
    FBus.Subscribe("Servers.Change", a.Event());
    // Case and a trailing space both differ from the subscribed subject, so neither publish
    // reaches A.
    FBus.Publish("servers.change", QVariant());
    FBus.Publish("servers.change ", QVariant());
    EXPECT_TRUE(FLog.empty());
    FBus.Publish("Servers.Change", QVariant());
    EXPECT_EQ(FLog.size(), 1u);
}

TEST_F(MessageBus, SameHandlerTwice)
{
    TRecorder a(&FLog, "A");
    FBus.Subscribe("s", a.Event());
    // A is now subscribed twice to 's' and once to 't'.
    FBus.Subscribe(QStringList { "s", "t" }, a.Event());
    FBus.Publish("s", QVariant());
    EXPECT_EQ(FLog.size(), 2u);
    FBus.Unsubscribe(a.Event()); // one per subject
    // Of A's two 's' handlers one remains, and 't' lost its only one.
    EXPECT_EQ(FBus.SubscriptionCount("s"), 1);
    EXPECT_EQ(FBus.SubscriptionCount("t"), 0);
    FLog.clear();
    FBus.Publish("s", QVariant());
    EXPECT_EQ(FLog.size(), 1u);
}

TEST_F(MessageBus, UnsubscribeByObjectTakesOneHandlerPerSubject)
{
    TRecorder a(&FLog, "A"), b(&FLog, "B");
    auto client = std::make_shared<TClient>();
    // Subscriptions on 'x' in order are the client, A's data handler and A's variant handler. 'y'
    // holds A, then B.
    FBus.Subscribe(QStringList { "x" }, client);
    FBus.Subscribe("x", a.DataEvent());
    FBus.Subscribe("x", a.Event());
    FBus.Subscribe("y", a.Event());
    FBus.Subscribe("y", b.Event());
    // Unsubscribing by object removes the first matching handler of each subject: A's data handler
    // on 'x' and A's handler on 'y'.
    FBus.Unsubscribe(&a);
    EXPECT_EQ(FBus.SubscriptionCount("x"), 2); // the client and A's second subscription
    EXPECT_EQ(FBus.SubscriptionCount("y"), 1);
    FBus.Publish("x", QVariant());
    EXPECT_EQ(FLog, (std::vector<QString> { "A" })); // the data handler went first
    EXPECT_EQ(client->FGot.size(), 1u);

    // An object seen through another base is still the same object.
    struct TMixed : QObject, TRecorder {
        using TRecorder::TRecorder;
    } mixed(&FLog, "M");
    // Subscribed through the TRecorder base and removed through the QObject base. The count of 0
    // shows both pointers are taken to name the same object.
    FBus.Subscribe("z", TMessageBusClientEvent(&mixed, &TRecorder::OnMessage));
    FBus.Unsubscribe(static_cast<QObject*>(&mixed));
    EXPECT_EQ(FBus.SubscriptionCount("z"), 0);
}

// An object subscribed through one of its classes is found through any other: a second base sits at
// another address than the object itself.
TEST_F(MessageBus, ObjectsAreMatchedOnTheCompleteObject)
{
    struct TFirst {
        virtual ~TFirst() = default;
        int FFirst = 0;
    };
    struct TSecond {
        virtual ~TSecond() = default;
        void OnMessage(IMessageBusEx*, const QString&, const QVariant&) { ++FCalls; }
        void OnData(IMessageBusEx*, const QString&, void*) { ++FCalls; }
        int FCalls = 0;
    };
    // QObject and TFirst come first, so the assertion below checks that TSecond really sits at a
    // different address from the whole object.
    struct TBoth : QObject, TFirst, TSecond { };
    TBoth both;
    TSecond* second = &both;
    TFirst* first = &both;
    QObject* object = &both;
    ASSERT_NE(static_cast<const void*>(second), static_cast<const void*>(&both));

    using TSubscribe = std::function<void(TMessageBus&)>;
    using TUnsubscribe = std::function<void(TMessageBus&)>;
    // Three ways to subscribe are crossed with seven ways to unsubscribe, giving 21 fresh buses.
    // Each must end with no subscription on 's'.
    const struct {
        const char* Name;
        TSubscribe Subscribe;
    } subscribes[] = {
        { "as the object",
            [&](TMessageBus& bus) {
                bus.Subscribe("s", TMessageBusClientEvent(&both, &TSecond::OnMessage));
            } },
        { "as its second base",
            [&](TMessageBus& bus) {
                bus.Subscribe("s", TMessageBusClientEvent(second, &TSecond::OnMessage));
            } },
        { "for pointers",
            [&](TMessageBus& bus) {
                bus.Subscribe("s", TMessageBusClientDataEvent(second, &TSecond::OnData));
            } },
    };
    // The 'first base' and 'QObject' rows name pointers that were never used to subscribe, so only
    // the complete object links them to the subscription.
    const struct {
        const char* Name;
        TUnsubscribe Unsubscribe;
    } unsubscribes[] = {
        { "object", [&](TMessageBus& bus) { bus.Unsubscribe(&both); } },
        { "second base", [&](TMessageBus& bus) { bus.Unsubscribe(second); } },
        { "first base", [&](TMessageBus& bus) { bus.Unsubscribe(first); } },
        { "QObject", [&](TMessageBus& bus) { bus.Unsubscribe(object); } },
        { "subject and second base", [&](TMessageBus& bus) { bus.Unsubscribe("s", second); } },
        { "subjects and first base", [&](TMessageBus& bus) { bus.Unsubscribe(QStringList { "s" }, first); } },
        { "through the interface",
            [&](TMessageBus& bus) { static_cast<IMessageBusEx&>(bus).Unsubscribe(first); } },
    };
    for (const auto& s : subscribes)
        for (const auto& u : unsubscribes) {
            TMessageBus bus;
            s.Subscribe(bus);
            // ASSERT aborts if subscribing failed, so a zero count afterwards can only come from
            // the unsubscribe call.
            ASSERT_EQ(bus.SubscriptionCount("s"), 1);
            u.Unsubscribe(bus);
            EXPECT_EQ(bus.SubscriptionCount("s"), 0) << s.Name << ", " << u.Name;
        }
}

// A subscriber that is a later base of its object and unsubscribes in its own destructor: by then the
// rest of the object is gone and the base names only itself, yet its subscriptions must go, or the next
// message calls into freed memory.
TEST_F(MessageBus, BaseUnsubscribingInItsDestructorIsRemoved)
{
    // Forward declaration, because TAct names TSubscriber* before the struct is defined.
    struct TSubscriber;
    using TAct = std::function<void(TMessageBus&, TSubscriber*)>;
    struct TSubscriber {
        TSubscriber(TMessageBus& bus, TAct unsubscribe)
            : FBus(bus)
            , FUnsubscribe(std::move(unsubscribe))
        {
        }
        // By the time this runs, TBoth's own destructor has finished and the dynamic type is
        // TSubscriber. The pointer no longer leads to the TBoth it was subscribed as.
        virtual ~TSubscriber() { FUnsubscribe(FBus, this); }
        void OnMessage(IMessageBusEx*, const QString&, const QVariant&) { ++FCalls; }
        void OnData(IMessageBusEx*, const QString&, void*) { ++FCalls; }
        TMessageBus& FBus;
        TAct FUnsubscribe;
        int FCalls = 0;
    };
    struct TFirst {
        virtual ~TFirst() = default;
        int FFirst = 0;
    };
    // TSubscriber is the later base, so it is destroyed before TFirst and sits away from the start
    // of TBoth, which the assertion below confirms.
    struct TBoth : TFirst, TSubscriber {
        using TSubscriber::TSubscriber;
    };

    // Each row pairs a way of subscribing with the call the destructor makes. 'by handler'
    // rebuilds the event from the base pointer alone.
    const struct {
        const char* Name;
        std::function<void(TMessageBus&, TBoth*)> Subscribe;
        TAct Unsubscribe;
    } cases[] = {
        { "by object",
            [](TMessageBus& bus, TBoth* o) {
                bus.Subscribe("s", TMessageBusClientEvent(o, &TSubscriber::OnMessage));
            },
            [](TMessageBus& bus, TSubscriber* self) { bus.Unsubscribe(self); } },
        { "subscribed through the base",
            [](TMessageBus& bus, TBoth* o) {
                bus.Subscribe(
                    "s", TMessageBusClientEvent(static_cast<TSubscriber*>(o), &TSubscriber::OnMessage));
            },
            [](TMessageBus& bus, TSubscriber* self) { bus.Unsubscribe(self); } },
        { "by subject and object",
            [](TMessageBus& bus, TBoth* o) {
                bus.Subscribe("s", TMessageBusClientEvent(o, &TSubscriber::OnMessage));
            },
            [](TMessageBus& bus, TSubscriber* self) { bus.Unsubscribe("s", self); } },
        { "by handler",
            [](TMessageBus& bus, TBoth* o) {
                bus.Subscribe("s", TMessageBusClientEvent(o, &TSubscriber::OnMessage));
            },
            [](TMessageBus& bus, TSubscriber* self) {
                bus.Unsubscribe(TMessageBusClientEvent(self, &TSubscriber::OnMessage));
            } },
        { "pointer messages",
            [](TMessageBus& bus, TBoth* o) {
                bus.Subscribe("s", TMessageBusClientDataEvent(o, &TSubscriber::OnData));
            },
            [](TMessageBus& bus, TSubscriber* self) { bus.Unsubscribe(self); } },
    };
    for (const auto& c : cases) {
        TMessageBus bus;
        auto* both = new TBoth(bus, c.Unsubscribe);
        ASSERT_NE(static_cast<const void*>(static_cast<TSubscriber*>(both)), static_cast<const void*>(both));
        c.Subscribe(bus, both);
        // One variant publish and one pointer publish follow. Each row subscribed only one kind of
        // handler, so exactly one call is counted.
        bus.Publish("s", QVariant());
        bus.Publish("s", nullptr, false);
        EXPECT_EQ(both->FCalls, 1) << c.Name;
        // Deleting runs ~TSubscriber, which unsubscribes, so 's' must be empty afterwards.
        delete both;
        EXPECT_EQ(bus.SubscriptionCount("s"), 0) << c.Name;
        bus.Publish("s", QVariant()); // nobody left to call
        // The pointer publish also finds no handler. Passing false leaves the null payload with
        // the publisher.
        bus.Publish("s", nullptr, false);
    }
}

// A later base that unsubscribes its object in its own destructor: the handlers of the object's other
// methods go too, though by then the base names only itself. An object that merely lies inside another
// (a member) takes only its own handlers.
TEST_F(MessageBus, LaterBaseUnsubscribingInItsDestructorTakesTheWholeObject)
{
    struct TUnsubscriber {
        explicit TUnsubscriber(TMessageBus& bus)
            : FBus(bus)
        {
        }
        // Unsubscribes by its own this in the destructor, when the TOuter and TPage parts are
        // already destroyed.
        virtual ~TUnsubscriber() { FBus.Unsubscribe(this); }
        TMessageBus& FBus;
    };
    struct TFirst {
        virtual ~TFirst() = default;
        void OnFirst(IMessageBusEx*, const QString&, const QVariant&) { ++*FCalls; }
        int* FCalls = nullptr;
    };
    // TUnsubscriber is TPage's second base, so its this differs from the page's address. Handlers
    // bound to TPage or TFirst methods must still be removed.
    struct TPage : TFirst, TUnsubscriber {
        TPage(TMessageBus& bus, int* calls)
            : TUnsubscriber(bus)
        {
            // FCalls belongs to the TFirst base, so it is set in the body rather than in the
            // member-initializer list.
            FCalls = calls;
        }
        void OnMessage(IMessageBusEx*, const QString&, const QVariant&) { ++*FCalls; }
        void OnData(IMessageBusEx*, const QString&, void*) { ++*FCalls; }
    };
    // Pages are created as TOuter, so TPage is itself only a base and the page pointer is not the
    // complete object.
    struct TOuter final : TPage {
        using TPage::TPage;
    };

    const struct {
        const char* Name;
        std::function<void(TMessageBus&, TPage*)> Subscribe;
    } cases[] = {
        { "its own method",
            [](TMessageBus& bus, TPage* p) {
                bus.Subscribe("s", TMessageBusClientEvent(p, &TPage::OnMessage));
            } },
        { "a first base's method",
            [](TMessageBus& bus, TPage* p) {
                bus.Subscribe("s", TMessageBusClientEvent(p, &TFirst::OnFirst));
            } },
        { "pointer messages",
            [](TMessageBus& bus, TPage* p) {
                bus.Subscribe("s", TMessageBusClientDataEvent(p, &TPage::OnData));
            } },
        { "through a derived class",
            [](TMessageBus& bus, TPage* p) {
                bus.Subscribe("s", TMessageBusClientEvent(static_cast<TOuter*>(p), &TPage::OnMessage));
            } },
    };
    for (const auto& c : cases) {
        TMessageBus bus;
        int calls = 0;
        TPage* page = new TOuter(bus, &calls);
        ASSERT_NE(
            static_cast<const void*>(static_cast<TUnsubscriber*>(page)), static_cast<const void*>(page));
        c.Subscribe(bus, page);
        // Every row also has a 't' subscription, so the destructor must remove handlers across
        // subjects, not only the one under test.
        bus.Subscribe("t", TMessageBusClientEvent(page, &TPage::OnMessage));
        bus.Publish("s", QVariant());
        bus.Publish("s", nullptr, false);
        bus.Publish("t", QVariant());
        // One call comes on 's' from whichever kind of handler the row subscribed, and one on 't'.
        EXPECT_EQ(calls, 2) << c.Name;
        // The destructor chain reaches ~TUnsubscriber, which must clear both subjects.
        delete page;
        EXPECT_EQ(bus.SubscriptionCount("s"), 0) << c.Name;
        EXPECT_EQ(bus.SubscriptionCount("t"), 0) << c.Name;
        bus.Publish("s", QVariant()); // nothing left to call into
        bus.Publish("s", nullptr, false);
        bus.Publish("t", QVariant());
    }

    // A member is not its owner: unsubscribing itself leaves the owner's handlers in place.
    struct TMember {
        virtual ~TMember() = default;
        void OnMessage(IMessageBusEx*, const QString&, const QVariant&) { ++FCalls; }
        int FCalls = 0;
    };
    struct TOwner {
        virtual ~TOwner() = default;
        void OnMessage(IMessageBusEx*, const QString&, const QVariant&) { ++FCalls; }
        int FCalls = 0;
        // The member lives inside the owner's storage but is a distinct object.
        TMember FMember;
    } owner;
    FBus.Subscribe("m", TMessageBusClientEvent(&owner, &TOwner::OnMessage));
    FBus.Subscribe("m", TMessageBusClientEvent(&owner.FMember, &TMember::OnMessage));
    // Removes only the member's handler, so the owner's handler stays and is called once.
    FBus.Unsubscribe(&owner.FMember);
    FBus.Publish("m", QVariant());
    EXPECT_EQ(owner.FCalls, 1);
    EXPECT_EQ(owner.FMember.FCalls, 0);
}

// Removing a client can release the bus's last reference to it (the remover names it without owning
// it), and its destructor may unsubscribe in turn, down to the last subscription of the very subject
// being removed from.
TEST(MessageBusRemoval, ClientWhoseDestructorUnsubscribesIsRemovedSafely)
{
    struct TOther {
        virtual ~TOther() = default;
        void OnMessage(IMessageBusEx*, const QString&, const QVariant&) { ++FCalls; }
        int FCalls = 0;
    };
    // Client that runs a row-chosen action in its destructor, in most rows further Unsubscribe
    // calls on the bus that is releasing it.
    struct TLeaving : IMessageBusClient {
        using TOnDestroy = std::function<void(TMessageBus&, TLeaving*, TOther*)>;
        TLeaving(TMessageBus& bus, TOther& other, TOnDestroy onDestroy)
            : FBus(bus)
            , FOther(other)
            , FOnDestroy(std::move(onDestroy))
        {
        }
        ~TLeaving() override { FOnDestroy(FBus, this, &FOther); }
        void ReceiveMessage(const QString&, const QVariant&) override { }
        void OnMessage(IMessageBusEx*, const QString&, const QVariant&) { }
        TMessageBus& FBus;
        TOther& FOther;
        TOnDestroy FOnDestroy;
    };
    using TRemove = std::function<void(TMessageBus&, const std::shared_ptr<IMessageBusClient>&)>;
    const TRemove fromSubject = [](TMessageBus& bus, const std::shared_ptr<IMessageBusClient>& c) {
        bus.Unsubscribe(QStringList { "s" }, c);
    };
    const TRemove fromAll
        = [](TMessageBus& bus, const std::shared_ptr<IMessageBusClient>& c) { bus.Unsubscribe(c); };
    const struct {
        const char* Name;
        TLeaving::TOnDestroy OnDestroy;
        TRemove Remove;
        int Left; // subscriptions of "s" afterwards: the other subscriber's
    } cases[] = {
        { "its own handler", [](TMessageBus& bus, TLeaving* self, TOther*) { bus.Unsubscribe(self); },
            fromSubject, 1 },
        { "the whole subject",
            [](TMessageBus& bus, TLeaving* self, TOther* other) {
                // Removes the method handler on 's' bound to this client. With the other's handler
                // removed too, 's' is left with nothing.
                bus.Unsubscribe(self);
                bus.Unsubscribe(other);
            },
            fromSubject, 0 },
        { "the whole subject, removed from every subject",
            [](TMessageBus& bus, TLeaving* self, TOther* other) {
                bus.Unsubscribe(self);
                bus.Unsubscribe(other);
            },
            fromAll, 0 },
        { "and subscribes anew",
            [](TMessageBus& bus, TLeaving* self, TOther* other) {
                bus.Unsubscribe(self);
                bus.Unsubscribe(other);
                // Re-subscribing from inside the destructor must survive the ongoing removal, so
                // 's' ends with this one handler.
                bus.Subscribe("s", TMessageBusClientEvent(other, &TOther::OnMessage));
            },
            fromAll, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMessageBus bus;
        TOther other;
        auto leaving = std::make_shared<TLeaving>(bus, other, c.OnDestroy);
        const std::weak_ptr<TLeaving> weak = leaving;
        // The client is held on 't' and 's'. It is removed from 't' below so that only its 's'
        // subscription keeps it alive.
        bus.Subscribe(QStringList { "t", "s" }, leaving);
        bus.Subscribe("s", TMessageBusClientEvent(leaving.get(), &TLeaving::OnMessage));
        bus.Subscribe("s", TMessageBusClientEvent(&other, &TOther::OnMessage));
        bus.Unsubscribe(QStringList { "t" }, leaving);
        // Only the bus owns the client now; the remover knows it without a reference of its own.
        const std::shared_ptr<IMessageBusClient> named(std::shared_ptr<void>(), leaving.get());
        leaving.reset();
        ASSERT_FALSE(weak.expired());
        // Removing it from the bus drops the last reference, so ~TLeaving runs inside this call.
        c.Remove(bus, named);
        EXPECT_TRUE(weak.expired());
        EXPECT_EQ(bus.SubscriptionCount("s"), c.Left);
        bus.Publish("s", QVariant());
        // other.FCalls equals Left because every remaining 's' subscription is the other's
        // handler.
        EXPECT_EQ(other.FCalls, c.Left);
    }
}

TEST_F(MessageBus, ClientsAreKeptAliveUntilUnsubscribed)
{
    auto client = std::make_shared<TClient>();
    std::weak_ptr<TClient> weak = client;
    // Two subscriptions to 'a' and one to 'b', each holding the client.
    FBus.Subscribe(QStringList { "a", "b" }, client);
    FBus.Subscribe(QStringList { "a" }, client);
    client.reset();
    ASSERT_FALSE(weak.expired());
    FBus.Publish("a", QVariant("v"));
    // Two deliveries on 'a', because the client is subscribed there twice.
    EXPECT_EQ(weak.lock()->FGot.size(), 2u);
    EXPECT_EQ(weak.lock()->FGot[0].second, QVariant("v"));

    // Removes one of the two entries on 'a'.
    FBus.Unsubscribe(QStringList { "a" }, weak.lock());
    EXPECT_EQ(FBus.SubscriptionCount("a"), 1);
    // With no subject list, the remaining entries go from every subject, dropping the bus's last
    // reference.
    FBus.Unsubscribe(weak.lock());
    EXPECT_EQ(FBus.SubscriptionCount("a"), 0);
    EXPECT_EQ(FBus.SubscriptionCount("b"), 0);
    EXPECT_TRUE(weak.expired());
}

TEST_F(MessageBus, HandlerExceptionStopsTheWalk)
{
    TRecorder a(&FLog, "A"), b(&FLog, "B");
    // The exception escapes Publish, and B, subscribed after A, is not reached.
    a.FAction = [] { throw Exception("handler failed"); };
    FBus.Subscribe("s", a.Event());
    FBus.Subscribe("s", b.Event());
    EXPECT_THROW(FBus.Publish("s", QVariant()), Exception);
    EXPECT_EQ(FLog, (std::vector<QString> { "A" }));
}

TEST_F(MessageBus, NestedPublishing)
{
    TRecorder a(&FLog, "A"), b(&FLog, "B"), inner(&FLog, "inner");
    // A publishes another subject from inside its handler. That inner delivery completes before
    // the outer walk moves on to B.
    a.FAction = [&] { FBus.Publish("inner", QVariant()); };
    FBus.Subscribe("outer", a.Event());
    FBus.Subscribe("outer", b.Event());
    FBus.Subscribe("inner", inner.Event());
    FBus.Publish("outer", QVariant());
    EXPECT_EQ(FLog, (std::vector<QString> { "A", "inner", "B" }));
    // The sender passed to handlers is the bus itself.
    EXPECT_EQ(a.FSender, &FBus);
}

TEST_F(MessageBus, DestroyedQObjectIsNeverCalled)
{
    int calls = 0;
    auto* gone = new TQtSubscriber(&calls);
    FBus.Subscribe("s", TMessageBusClientEvent(gone, &TQtSubscriber::OnMessage));
    FBus.Publish("s", QVariant());
    EXPECT_EQ(calls, 1);
    delete gone; // without unsubscribing
    FBus.Publish("s", QVariant());
    EXPECT_EQ(calls, 1);
    // The dead subscriber's entry is also gone from the count.
    EXPECT_EQ(FBus.SubscriptionCount("s"), 0);

    // Destroyed by an earlier handler of the same message.
    int laterCalls = 0;
    TRecorder killer(&FLog, "killer");
    auto* victim = new TQtSubscriber(&laterCalls);
    // The killer is subscribed first, so the victim is deleted mid-walk, before its turn.
    killer.FAction = [&] { delete victim; };
    FBus.Subscribe("t", killer.Event());
    FBus.Subscribe("t", TMessageBusClientEvent(victim, &TQtSubscriber::OnMessage));
    FBus.Publish("t", QVariant());
    EXPECT_EQ(laterCalls, 0);
}

TEST_F(MessageBus, PointerPayloads)
{
    struct TPayload {
        QString Text;
    };
    TRecorder a(&FLog, "A");
    std::vector<QString> order;
    // The third argument inscribes a dispose routine for 'Data', run on payloads handed to the
    // bus.
    FBus.Subscribe("Data", a.DataEvent(), [&](void* p) {
        order.push_back("dispose " + static_cast<TPayload*>(p)->Text);
        std::destroy_at(static_cast<TPayload*>(p));
    });
    FBus.Subscribe("data", a.Event()); // variant subscription: never gets pointers

    // Payloads are built with placement new in malloc'd memory. The dispose routine only destroys
    // the object, and the block is freed by the bus.
    auto make = [](const char* text) { return new (std::malloc(sizeof(TPayload))) TPayload { text }; };

    // The routine was inscribed as "Data"; "DATA" finds it without regard to case.
    FBus.Subscribe("DATA", a.DataEvent());
    TPayload* p = make("one");
    // Passing true hands the payload over. After the handler it is disposed with the routine
    // inscribed under 'Data'.
    FBus.Publish("DATA", p, true);
    EXPECT_EQ(FLog, (std::vector<QString> { "A:data" }));
    EXPECT_EQ(a.FLastPointer, p);
    EXPECT_EQ(order, (std::vector<QString> { "dispose one" }));

    // No routine: the block is freed all the same.
    FBus.Subscribe("raw", a.DataEvent());
    // Published with ownership but with no routine for 'raw', so only the malloc'd block is
    // released.
    FBus.Publish("raw", std::malloc(16), true);

    // Not freed when the payload stays the publisher's.
    TPayload kept { "kept" };
    // Passing false keeps the payload with the publisher, so no routine runs and order still holds
    // one entry.
    FBus.Publish("Data", &kept, false);
    EXPECT_EQ(order.size(), 1u);

    // A failing handler: the payload is still disposed and freed.
    a.FAction = nullptr;
    struct TThrower final {
        void OnData(IMessageBusEx*, const QString&, void*) { throw Exception("no"); }
    } thrower;
    // Second handler on 'DATA', after A's. It throws once A has already been called.
    FBus.Subscribe("DATA", TMessageBusClientDataEvent(&thrower, &TThrower::OnData));
    EXPECT_THROW(FBus.Publish("DATA", make("two"), true), Exception);
    EXPECT_EQ(order.back(), "dispose two");

    // Variant handlers never get pointer messages and the other way round.
    FLog.clear();
    FBus.Publish("data", QVariant(1));
    FBus.Subscribe("mixed", a.DataEvent());
    // A variant publish on a subject with only a data handler reaches nobody, so the single 'A'
    // came from 'data'.
    FBus.Publish("mixed", QVariant(1));
    EXPECT_EQ(FLog, (std::vector<QString> { "A" }));
}

TEST_F(MessageBus, FirstInscribedRoutineStays)
{
    std::vector<int> calls;
    FBus.Inscribe("x", [&](void*) { calls.push_back(1); });
    // 'X' matches 'x' without regard to case, so this second routine is not the one kept.
    FBus.Inscribe("X", [&](void*) { calls.push_back(2); });
    FBus.Publish("x", std::malloc(1), true); // nobody subscribed: still disposed
    EXPECT_EQ(calls, (std::vector<int> { 1 }));
}

TEST_F(MessageBus, BareAndArrayPublish)
{
    TRecorder a(&FLog, "A");
    auto client = std::make_shared<TClient>();
    FBus.Subscribe("s", a.Event());
    FBus.Subscribe(QStringList { "s" }, client);
    // Publish without data delivers a null QVariant to both kinds of subscriber.
    FBus.Publish("s");
    EXPECT_TRUE(a.FLastData.isNull());
    EXPECT_TRUE(client->FGot.back().second.isNull());

    // A list payload reaches both kinds of subscriber as one QVariant holding the list.
    FBus.Publish("s", QVariantList { 1, QString("text") });
    const QVariantList list = a.FLastData.toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toInt(), 1);
    EXPECT_EQ(list[1].toString(), "text");
    EXPECT_EQ(client->FGot.back().second.toList(), list);
}

TEST(MessageBusIntf, ObjectReferencesInVariants)
{
    struct TPlain {
        int X = 3;
    } plain;
    QObject qobj;
    // Null counter, because this object never receives a message here.
    TQtSubscriber derived(nullptr);

    EXPECT_EQ(VariantToObject<TPlain>(ObjectToVariant(&plain)), &plain);
    EXPECT_EQ(VariantToObject<QObject>(ObjectToVariant(&qobj)), &qobj);
    EXPECT_EQ(VariantToObject<QObject>(ObjectToVariant(&derived)), &derived);
    EXPECT_EQ(VariantToObject<TQtSubscriber>(ObjectToVariant(&qobj)), nullptr); // not that class
    EXPECT_EQ(VariantToObject<TPlain>(QVariant()), nullptr);
    EXPECT_EQ(VariantToObject<TPlain>(ObjectToVariant<TPlain>(nullptr)), nullptr);
    EXPECT_EQ(VariantToObject<TPlain>(QVariant(12345)), nullptr); // integers are no references
    // A reference to a non-QObject type is not read back as a QObject.
    EXPECT_EQ(VariantToObject<QObject>(ObjectToVariant(&plain)), nullptr);
}

TEST_F(MessageBus, OutputValue)
{
    // The holder starts with the given value, and reading it twice leaves the value unchanged.
    auto out = FBus.CreateOutputValue(5);
    EXPECT_EQ(out->GetValue(), QVariant(5));
    EXPECT_EQ(out->GetValue(), QVariant(5));
    out->SetValue("answer");
    EXPECT_EQ(out->GetValue(), QVariant("answer"));
    // With no argument the stored value is null.
    EXPECT_TRUE(FBus.CreateOutputValue()->GetValue().isNull());
}

TEST(MessageBusLifetime, NothingIsDeliveredWhileTheBusIsDestroyed)
{
    // A client whose destructor publishes on the bus that is releasing it.
    struct TNoisy : IMessageBusClient {
        TNoisy(TMessageBus* bus, int* got)
            : FBus(bus)
            , FGot(got)
        {
        }
        // Publishes from its destructor, which runs while the bus destructor is releasing it.
        ~TNoisy() override { FBus->Publish("s", QVariant()); }
        void ReceiveMessage(const QString&, const QVariant&) override { ++*FGot; }
        TMessageBus* FBus;
        int* FGot;
    };
    int got = 0;
    {
        auto bus = std::make_unique<TMessageBus>();
        bus->Subscribe(QStringList { "s" }, std::make_shared<TNoisy>(bus.get(), &got));
        bus->Subscribe(QStringList { "s" }, std::make_shared<TNoisy>(bus.get(), &got));
    }
    // Neither client received anything, even the one still subscribed when the other one
    // published.
    EXPECT_EQ(got, 0);
}
