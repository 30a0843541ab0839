// The message bus itself and the reply holder. One bus exists; its owner (the project data module)
// creates and frees it. Subscriptions are kept per subject in subscription order; delivery walks the
// subscriptions present when publishing starts and skips any removed meanwhile.
#pragma once
#include "Common/DataList.h"
#include "Common/MessageBusIntf.h"
#include "Common/xHash.h"

#include <memory>

class TOutputValue : public IOutputValue {
public:
    explicit TOutputValue(const QVariant& Default = QVariant())
        : FValue(Default)
    {
    }
    QVariant GetValue() const override { return FValue; }
    void SetValue(const QVariant& Value) override { FValue = Value; }

private:
    QVariant FValue;
};

class TMessageBus : public IMessageBusEx {
public:
    enum TClientType { ctClient, ctEvent, ctDataEvent };

    struct TSubscriber {
        std::shared_ptr<IMessageBusClient> Client;
        TClientType ClientType = ctClient;
        TMessageBusClientEvent ClientEvent;
        TMessageBusClientDataEvent ClientDataEvent;
        // Shared with the deliveries under way, which skip the subscription once it is cleared.
        std::shared_ptr<bool> Active;
    };
    using TSubscriberList = TDataList<TSubscriber>;

    struct TInscribeData {
        TDisposeRecordRef Dispose;
    };

    TMessageBus();
    ~TMessageBus() override;
    TMessageBus(const TMessageBus&) = delete;
    TMessageBus& operator=(const TMessageBus&) = delete;

    using IMessageBusEx::Publish;
    using IMessageBusEx::Subscribe;
    using IMessageBusEx::Unsubscribe;

    void Publish(const QString& Subject, const QVariant& Data) override;
    void Subscribe(const QStringList& Subjects, const std::shared_ptr<IMessageBusClient>& Client) override;
    void Unsubscribe(const QStringList& Subjects, const std::shared_ptr<IMessageBusClient>& Client) override;
    void Unsubscribe(const std::shared_ptr<IMessageBusClient>& Client) override;
    void Inscribe(const QString& Subject, TDisposeRecordRef Dispose) override;
    void Publish(const QString& Subject, void* Data, bool bFreeData) override;
    void Subscribe(const QString& Subject, TMessageBusClientDataEvent ClientEvent,
        TDisposeRecordRef Dispose = {}) override;
    void Publish(const QString& Subject) override;
    void Publish(const QString& Subject, const QVariantList& Data) override;
    void Subscribe(const QStringList& Subjects, TMessageBusClientEvent ClientEvent) override;
    void Subscribe(const QString& Subject, TMessageBusClientEvent ClientEvent) override;
    void Unsubscribe(const QStringList& Subjects, messagebus_detail::TObjectName Client) override;
    void Unsubscribe(const QString& Subject, messagebus_detail::TObjectName Client) override;
    void Unsubscribe(messagebus_detail::TObjectName Client) override;
    void Unsubscribe(const TMessageBusClientEvent& ClientEvent) override;
    std::shared_ptr<IOutputValue> CreateOutputValue() override;
    std::shared_ptr<IOutputValue> CreateOutputValue(const QVariant& Default) override;

    // Number of subscriptions of a subject (exact subject); for inspection.
    int SubscriptionCount(const QString& Subject) const;

private:
    using TMatch = std::function<bool(const TSubscriber&)>;

    void PruneGone(const QString& Subject);
    TSubscriber& AddSubscription(const QString& Subject);
    void RemoveFirst(const QString& Subject, const TMatch& Match);
    void RemoveFromAll(const TMatch& Match);
    std::vector<TSubscriber> Recipients(const QString& Subject);

    TWideStringObjectHash<TSubscriberList> FEvents { true, true };
    std::unique_ptr<TWideStringObjectHash<TInscribeData>> FInscribeData;
    bool FDestroying = false;
};
