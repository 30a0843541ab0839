// Folder nodes, server nodes and the view registrations.
#include "project/DataView.h"
#include "Common/xml/xXML.h"
#include "platform/QsException.h"
#include "project/DBProducer.h"

// Copies the level's items once, so the count in the caption stays the one the level had when it
// was built, even if the source list changes later.
TDescriptionViewItem::TDescriptionViewItem(const QString& ACaption, const cmProducer::TDataList& ADataList)
    : FCaption(ACaption)
{
    FDataList.AddRange(ADataList);
    FFont.Color = 0x800000; // dark blue
    FFont.Style = fsBold;
}

QString TDescriptionViewItem::Caption()
{
    // With the caption "Tables" and three items this gives "Tables (3)".
    return FCaption + QStringLiteral(" (") + QString::number(FDataList.Count()) + QLatin1Char(')');
}

std::unique_ptr<TViewList> TDescriptionViewItem::Expand()
{
    // Each expansion builds a new default list, parented to this folder, from the stored items.
    auto list = std::make_unique<TDefaultViewList>(nullptr, this);
    list->Build(FDataList);
    return list;
}

void TDescriptionViewList::Build(const cmProducer::TDataList& DataList)
{
    // An empty level gives no folder at all, rather than one that reads "(0)".
    if (DataList.Count() == 0)
        return;
    // The folder takes its caption from the link it was built for; with no link the caption is
    // empty and only the count shows.
    FItems.push_back(std::make_unique<TDescriptionViewItem>(FLink ? FLink->Caption() : QString(), DataList));
}

std::shared_ptr<IServerDataItem> TServerViewItem::Server() const
{
    // Supports gives null when the data item lacks the server interface; that case throws instead
    // of handing back null.
    auto server = Supports<IServerDataItem>(Data());
    if (!server)
        throw Exception(QStringLiteral("Interface not supported"));
    return server;
}

void RegisterDataViewClasses()
{
    // The links below ask for this name, so it must be registered before they are added.
    RegisterViewListClass(QStringLiteral("DescriptionView"), [](TViewLink* link, TViewItem* parent) {
        return std::unique_ptr<TViewList>(new TDescriptionViewList(link, parent));
    });
    // ViewManager is used just below and must exist first.
    InitViewManager();
    struct TLinkDef {
        const char* Producer;
        const char* Caption;
    };
    static const TLinkDef links[] = { { "table", "Tables" }, { "view", "Views" }, { "index", "Indexes" } };
    for (const TLinkDef& def : links) {
        const QString producer = QString::fromLatin1(def.Producer);
        // A producer that already has a link is left alone, so a second call adds no duplicate
        // links.
        if (ViewManager->GetLink(producer))
            continue;
        // Each level of tables, views or indexes then shows through one "DescriptionView" folder.
        ViewManager->AddLink(producer, QString::fromLatin1(def.Caption))
            ->Add(QStringLiteral("DescriptionView"));
    }
}

namespace Scheme {

namespace {

    // Scheme values compare without regard to ASCII case only.
    bool SameAscii(QStringView a, QStringView b)
    {
        if (a.size() != b.size())
            return false;
        // Only A to Z are folded: 'A' (65) becomes 'a' (97), while non-ASCII letters must match
        // exactly.
        const auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; };
        for (qsizetype i = 0; i < a.size(); ++i)
            if (lower(a.at(i).unicode()) != lower(b.at(i).unicode()))
                return false;
        return true;
    }

} // namespace

TxmlNode* ServerNode(TxmlNode* Document)
{
    TxmlNode* tree = Document ? Document->Find("tree") : nullptr;
    if (!tree)
        return nullptr;
    // Only direct children of "tree" are searched, not deeper nodes.
    for (TxmlNode* node : *tree)
        if (node->IsName("node") && SameAscii(node->GetValues("class"), u"server"))
            return node;
    return nullptr;
}

TxmlNode* Action(TxmlNode* Document, const QString& Name)
{
    TxmlNode* actions = Document ? Document->Find("actions") : nullptr;
    if (!actions)
        return nullptr;
    for (TxmlNode* node : *actions)
        if (node->IsName("action") && SameAscii(node->GetValues("name"), Name))
            return node;
    return nullptr;
}

bool HasDatabaseLevel(TxmlNode* Document)
{
    TxmlNode* server = ServerNode(Document);
    if (!server)
        return false;
    // Only direct children of the server node count; a "database" node deeper down does not.
    for (TxmlNode* node : *server)
        if (node->IsName("node") && SameAscii(node->GetValues("class"), u"database"))
            return true;
    return false;
}

std::unique_ptr<TDataProducer> CreateProducer(TxmlNode* Level, IDataItemPtr Parent)
{
    const QString className = Level->GetValues("class");
    const TDataProducerClass producerClass = FindProducerClass(className);
    // A class name with no registered producer cannot build the level, so it fails at once.
    if (!producerClass)
        throw EAssertionFailed(
            QStringLiteral("Can not find data producer for class \"%1\"").arg(className), "frTree", 442);
    return producerClass(std::move(Parent));
}

std::vector<std::unique_ptr<TViewItem>> BuildServerLevel()
{
    // The server producer has no parent item; its Build gives the list of servers.
    TServerProducer producer(nullptr);
    std::unique_ptr<cmProducer::TDataList> servers = producer.Build();
    std::vector<std::unique_ptr<TViewItem>> result;
    for (const IDataItemPtr& server : *servers)
        result.push_back(std::make_unique<TServerViewItem>(server));
    return result;
}

std::vector<std::unique_ptr<TViewItem>> BuildLevel(TDefaultViewItem* Parent, TxmlNode* Level)
{
    std::unique_ptr<TDataProducer> producer = CreateProducer(Level, Parent->Data());
    std::unique_ptr<cmProducer::TDataList> items = producer->Build();
    const QString className = Level->GetValues("class");
    TViewLink* link = ViewManager ? ViewManager->GetLink(className) : nullptr;
    std::unique_ptr<TViewList> list
        = link ? link->Next(nullptr) : std::make_unique<TDefaultViewList>(nullptr, Parent);
    // A link that gives no list leaves the level empty.
    if (!list)
        return {};
    list->Build(*items);
    // The items move out of the list, which is destroyed when this returns.
    return list->TakeItems();
}

} // namespace Scheme
