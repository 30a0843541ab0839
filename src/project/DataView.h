// The explorer tree's folder nodes ("Tables (n)" and its siblings), the server node item, and the
// registrations that make table, view and index levels show as one folder each.
#pragma once
#include "Core/cmDataView.h"

// A folder: groups one level and shows how many items it held when the level was built.
class TDescriptionViewItem : public TViewItem {
public:
    TDescriptionViewItem(const QString& ACaption, const cmProducer::TDataList& ADataList);
    TFontProperties* GetFont() override { return &FFont; }
    bool CanExpand() override { return true; }
    QString Caption() override;
    QString ImageName() override { return QStringLiteral("folder"); }
    std::unique_ptr<TViewList> Expand() override;
    const cmProducer::TDataList& DataList() const { return FDataList; }

private:
    QString FCaption;
    cmProducer::TDataList FDataList;
    TFontProperties FFont;
};

class TDescriptionViewList : public TViewList {
public:
    using TViewList::TViewList;
    void Build(const cmProducer::TDataList& DataList) override;
};

class TServerViewItem : public TDefaultViewItem {
public:
    using TDefaultViewItem::TDefaultViewItem;
    // Fails when the data item is no server; the tree only makes these for server items.
    std::shared_ptr<IServerDataItem> Server() const;
};

// Registers "DescriptionView" and the links of "table", "view" and "index"; creates the view manager
// when it does not exist yet.
void RegisterDataViewClasses();

class TxmlNode;

// The scheme file's readers that the explorer tree needs (the tree's widgets add nothing to them):
// the server level of the scheme, the producer of a level, and the view items of a level.
namespace Scheme {
// The first "node" whose class is "server" in the first top-level "tree"; nil when either is missing.
TxmlNode* ServerNode(TxmlNode* Document);
// The first "action" of the first top-level "actions" whose name is Name; nil when there is none.
TxmlNode* Action(TxmlNode* Document, const QString& Name);
// Whether the server level names a "database" level directly below it.
bool HasDatabaseLevel(TxmlNode* Document);
// The producer that the level's class names, created for Parent. A class that is not registered as a
// producer (also one registered in another family) fails with the tree's assertion.
std::unique_ptr<TDataProducer> CreateProducer(TxmlNode* Level, IDataItemPtr Parent);
// The top level: one server view item per listed database, in list order.
std::vector<std::unique_ptr<TViewItem>> BuildServerLevel();
// One level below the node that shows Parent: the producer builds the items, and the level's link (or a
// default list) turns them into view items.
std::vector<std::unique_ptr<TViewItem>> BuildLevel(TDefaultViewItem* Parent, TxmlNode* Level);
} // namespace Scheme
