// Delivery, subscription bookkeeping and pointer payload disposal of the message bus.
#include "Common/MessageBus.h"

#include <cstdlib>

TMessageBus::TMessageBus() = default;

// Clear releases each subscription and its client; FInscribeData goes only afterwards, so a
// pointer payload that a released client publishes with bFreeData is still disposed with its
// subject's routine.
TMessageBus::~TMessageBus()
{
    // A client released here may publish from its destructor; nothing is delivered any more.
    FDestroying = true;
    FEvents.Clear();
    FInscribeData.reset();
}

namespace {
// Only method subscriptions can be gone: a client subscription holds its client alive, and a
// handler counts as gone once its QObject has been destroyed.
bool HandlerGone(const TMessageBus::TSubscriber& s)
{
    return (s.ClientType == TMessageBus::ctEvent && !s.ClientEvent.Alive())
        || (s.ClientType == TMessageBus::ctDataEvent && !s.ClientDataEvent.Alive());
}
} // namespace

// Subscriptions of QObjects destroyed without unsubscribing go first: a new object at the same address
// must not be taken for them.
void TMessageBus::PruneGone(const QString& Subject)
{
    TSubscriberList* list = FEvents.Get(Subject);
    if (!list)
        return;
    // Walks backwards so that deleting an item does not shift the ones still to be checked.
    for (int i = list->Count() - 1; i >= 0; --i)
        if (HandlerGone(*list->GetItem(i)))
            list->Delete(i);
    // An emptied subject is dropped, so a later lookup finds no list and SubscriptionCount reports
    // 0.
    if (list->Count() == 0)
        FEvents.Delete(Subject);
}

TMessageBus::TSubscriber& TMessageBus::AddSubscription(const QString& Subject)
{
    PruneGone(Subject);
    TSubscriberList* list = FEvents.Get(Subject);
    if (!list) {
        // Each list is made with a routine that clears the removed subscription's shared Active
        // flag, so copies already handed out by Recipients skip it.
        list = new TSubscriberList(TClearDataRef<TSubscriber>([](TSubscriber* s) {
            if (s->Active)
                *s->Active = false;
        }));
        FEvents.Add(Subject, list);
    }
    TSubscriber* s = list->Add();
    // A new flag for each subscription; the copies made for a delivery share it with the stored
    // one.
    s->Active = std::make_shared<bool>(true);
    return *s;
}

void TMessageBus::RemoveFirst(const QString& Subject, const TMatch& Match)
{
    // The bus may hold a removed client's last reference: it goes only once the list is done with, since
    // the client's destructor may call the bus in turn, as far as removing the subject's last
    // subscription, which frees the list.
    std::shared_ptr<IMessageBusClient> released;
    PruneGone(Subject);
    TSubscriberList* list = FEvents.Get(Subject);
    if (!list)
        return;
    // Only the first match goes, so a client subscribed twice to one subject needs two removals;
    // the loop stops at once because Delete shifts the later items.
    for (int i = 0; i < list->Count(); ++i) {
        TSubscriber* s = list->GetItem(i);
        if (Match(*s)) {
            // Moving the client out keeps it alive past Delete and the list's own removal; its
            // destructor runs when the function returns.
            released = std::move(s->Client);
            list->Delete(i);
            break;
        }
    }
    if (list->Count() == 0)
        FEvents.Delete(Subject);
}

void TMessageBus::RemoveFromAll(const TMatch& Match)
{
    // The keys are copied first because RemoveFirst can delete emptied subjects from FEvents,
    // which would disturb an index walk over it.
    QStringList subjects;
    for (int i = 0; i < FEvents.Count(); ++i)
        subjects << FEvents.GetKey(i);
    for (const QString& subject : subjects)
        RemoveFirst(subject, Match);
}

// The walk works on copies of the subscriptions, so handlers may subscribe, unsubscribe or publish
// freely: a copy also keeps a client alive until its call returns.
std::vector<TMessageBus::TSubscriber> TMessageBus::Recipients(const QString& Subject)
{
    std::vector<TSubscriber> result;
    // Set by the destructor: publishes made while clients are being released reach nobody.
    if (FDestroying)
        return result;
    PruneGone(Subject);
    TSubscriberList* list = FEvents.Get(Subject);
    if (!list)
        return result;
    result.reserve(static_cast<size_t>(list->Count()));
    for (const TSubscriber* s : *list)
        result.push_back(*s);
    return result;
}

void TMessageBus::Publish(const QString& Subject, const QVariant& Data)
{
    for (const TSubscriber& s : Recipients(Subject)) {
        // Checked for each recipient in turn, because an earlier handler may have unsubscribed a
        // later one during this delivery.
        if (!*s.Active)
            continue;
        switch (s.ClientType) {
        case ctClient: {
            const QVariant copy = Data;
            s.Client->ReceiveMessage(Subject, copy);
            break;
        }
        case ctEvent:
            // A QObject may have been destroyed by an earlier handler of this same publish.
            if (s.ClientEvent.Alive())
                s.ClientEvent(this, Subject, Data);
            break;
        // Pointer subscriptions are reached only by the pointer Publish.
        case ctDataEvent:
            break;
        }
    }
}

void TMessageBus::Publish(const QString& Subject)
{
    // Null is sent as a variant holding nullptr, not as an empty QVariant.
    Publish(Subject, QVariant::fromValue(nullptr));
}

void TMessageBus::Publish(const QString& Subject, const QVariantList& Data)
{
    Publish(Subject, QVariant(Data));
}

void TMessageBus::Publish(const QString& Subject, void* Data, bool bFreeData)
{
    // Disposal and freeing run in the guard's destructor, so they also happen when a handler
    // throws; noexcept(false) lets a failing dispose routine's exception through, except during
    // unwinding, where a second exception would end the program and is swallowed instead.
    struct TFreeGuard {
        TMessageBus* Bus;
        const QString& Subject;
        void* Data;
        bool Free;
        ~TFreeGuard() noexcept(false)
        {
            if (!Free)
                return;
            TInscribeData* inscribed = Bus->FInscribeData ? Bus->FInscribeData->Get(Subject) : nullptr;
            // The block goes even when its dispose routine fails.
            std::unique_ptr<void, decltype(&std::free)> block(Data, &std::free);
            // A null payload or a subject without a routine is only freed, never disposed.
            if (inscribed && inscribed->Dispose && Data) {
                if (std::uncaught_exceptions() > 0) {
                    try {
                        inscribed->Dispose(Data);
                    } catch (...) {
                    }
                } else {
                    inscribed->Dispose(Data);
                }
            }
        }
    } guard { this, Subject, Data, bFreeData };

    for (const TSubscriber& s : Recipients(Subject))
        if (*s.Active && s.ClientType == ctDataEvent && s.ClientDataEvent.Alive())
            s.ClientDataEvent(this, Subject, Data);
}

void TMessageBus::Inscribe(const QString& Subject, TDisposeRecordRef Dispose)
{
    // Created on first use, only once some subject gets a dispose routine.
    if (!FInscribeData)
        FInscribeData = std::make_unique<TWideStringObjectHash<TInscribeData>>(true, false);
    // A later routine for an already inscribed subject is ignored.
    if (!FInscribeData->Exists(Subject))
        FInscribeData->Add(Subject, new TInscribeData { std::move(Dispose) });
}

void TMessageBus::Subscribe(const QStringList& Subjects, const std::shared_ptr<IMessageBusClient>& Client)
{
    if (!Client)
        return;
    for (const QString& subject : Subjects) {
        TSubscriber& s = AddSubscription(subject);
        s.ClientType = ctClient;
        // Subscribing the same client twice to one subject stores two subscriptions, and each
        // publish then reaches it twice.
        s.Client = Client;
    }
}

void TMessageBus::Subscribe(
    const QString& Subject, TMessageBusClientDataEvent ClientEvent, TDisposeRecordRef Dispose)
{
    if (!ClientEvent)
        return;
    TSubscriber& s = AddSubscription(Subject);
    s.ClientType = ctDataEvent;
    s.ClientDataEvent = std::move(ClientEvent);
    // The routine belongs to the subject, not to this subscription, and stays after unsubscribing.
    if (Dispose)
        Inscribe(Subject, std::move(Dispose));
}

void TMessageBus::Subscribe(const QStringList& Subjects, TMessageBusClientEvent ClientEvent)
{
    // Each subject gets its own copy of the handler.
    for (const QString& subject : Subjects)
        Subscribe(subject, ClientEvent);
}

void TMessageBus::Subscribe(const QString& Subject, TMessageBusClientEvent ClientEvent)
{
    if (!ClientEvent)
        return;
    TSubscriber& s = AddSubscription(Subject);
    s.ClientType = ctEvent;
    s.ClientEvent = std::move(ClientEvent);
}

namespace {
bool HandlerObjectIs(const TMessageBus::TSubscriber& s, const messagebus_detail::TObjectName& obj)
{
    return (s.ClientType == TMessageBus::ctEvent && s.ClientEvent.BelongsTo(obj))
        || (s.ClientType == TMessageBus::ctDataEvent && s.ClientDataEvent.BelongsTo(obj));
}
} // namespace

void TMessageBus::Unsubscribe(const QStringList& Subjects, const std::shared_ptr<IMessageBusClient>& Client)
{
    for (const QString& subject : Subjects)
        RemoveFirst(
            subject, [&](const TSubscriber& s) { return s.ClientType == ctClient && s.Client == Client; });
}

void TMessageBus::Unsubscribe(const std::shared_ptr<IMessageBusClient>& Client)
{
    RemoveFromAll([&](const TSubscriber& s) { return s.ClientType == ctClient && s.Client == Client; });
}

void TMessageBus::Unsubscribe(const QStringList& Subjects, messagebus_detail::TObjectName Client)
{
    for (const QString& subject : Subjects)
        Unsubscribe(subject, Client);
}

void TMessageBus::Unsubscribe(const QString& Subject, messagebus_detail::TObjectName Client)
{
    // A null object names nothing, so nothing is removed.
    if (!Client.Pointer)
        return;
    RemoveFirst(Subject, [&](const TSubscriber& s) { return HandlerObjectIs(s, Client); });
}

void TMessageBus::Unsubscribe(messagebus_detail::TObjectName Client)
{
    if (!Client.Pointer)
        return;
    RemoveFromAll([&](const TSubscriber& s) { return HandlerObjectIs(s, Client); });
}

void TMessageBus::Unsubscribe(const TMessageBusClientEvent& ClientEvent)
{
    if (!ClientEvent)
        return;
    // Handler equality compares the object part and the method code, so a handler built anew for
    // the same method on the same object matches the subscribed one.
    RemoveFromAll(
        [&](const TSubscriber& s) { return s.ClientType == ctEvent && s.ClientEvent == ClientEvent; });
}

std::shared_ptr<IOutputValue> TMessageBus::CreateOutputValue()
{
    // The default reply is the same Null that Publish(Subject) sends.
    return std::make_shared<TOutputValue>(QVariant::fromValue(nullptr));
}

std::shared_ptr<IOutputValue> TMessageBus::CreateOutputValue(const QVariant& Default)
{
    return std::make_shared<TOutputValue>(Default);
}

int TMessageBus::SubscriptionCount(const QString& Subject) const
{
    const TSubscriberList* list = FEvents.Get(Subject);
    // Dead handlers that have not been pruned yet are still counted, since this const lookup does
    // not prune.
    return list ? list->Count() : 0;
}
