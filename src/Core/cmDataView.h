// The view layer between data items and the explorer tree's nodes: view items give a node its caption,
// image, font and (for folders) children; view lists turn one level of data items into view items; view
// links, registered per producer name, choose the view-list classes that shape a level.
#pragma once
#include "Core/cmProducer.h"
#include <QStringList>
#include <map>
#include <utility>

class TViewList;

// Belongs to the tree node that shows it.
class TViewItem {
public:
    virtual ~TViewItem() = default;
    virtual TFontProperties* GetFont() { return nullptr; }
    TFontProperties* Font() { return GetFont(); }
    virtual bool CanExpand() = 0;
    virtual QString Caption() = 0;
    virtual QString ImageName() = 0;
    // A new list that the caller owns; none for items without children of their own.
    virtual std::unique_ptr<TViewList> Expand() { return nullptr; }
    int LinkIndex() const { return FLinkIndex; }

protected:
    int FLinkIndex = 0;
};

class TDefaultViewItem : public TViewItem {
public:
    explicit TDefaultViewItem(IDataItemPtr AData)
        : FData(std::move(AData))
    {
    }
    const IDataItemPtr& Data() const { return FData; }
    TFontProperties* GetFont() override;
    bool CanExpand() override { return false; }
    QString Caption() override { return FData->Caption(); }
    QString ImageName() override { return FData->ImageName(); }

private:
    IDataItemPtr FData;
};

class TViewLink;
// The virtual constructor of a view-list class, as the class registry stores it.
using TViewListClass = std::function<std::unique_ptr<TViewList>(TViewLink* ALink, TViewItem* AParent)>;

// The tree takes the items (TakeItems) and then frees the list; items not taken die with the list.
class TViewList {
public:
    using TClassFactory = TViewListClass;
    TViewList(TViewLink* ALink, TViewItem* AParent)
        : FParent(AParent)
        , FLink(ALink)
    {
    }
    virtual ~TViewList() = default;
    virtual void Build(const cmProducer::TDataList& DataList) = 0;
    int Count() const { return int(FItems.size()); }
    TViewItem* GetItem(int Index) const { return FItems.at(size_t(Index)).get(); }
    std::vector<std::unique_ptr<TViewItem>> TakeItems() { return std::exchange(FItems, {}); }
    TViewItem* Parent() const { return FParent; }
    TViewLink* Link() const { return FLink; }
    int LinkIndex() const { return FLinkIndex; }
    void SetLinkIndex(int Value) { FLinkIndex = Value; }

protected:
    TViewItem* FParent;
    TViewLink* FLink;
    std::vector<std::unique_ptr<TViewItem>> FItems;
    int FLinkIndex = 0;
};

class TDefaultViewList : public TViewList {
public:
    using TViewList::TViewList;
    void Build(const cmProducer::TDataList& DataList) override;
};

// For one producer name: the chain of view-list class names that shape its levels.
class TViewLink {
public:
    TViewLink(const QString& AProducer, const QString& ACaption)
        : FProducer(AProducer)
        , FCaption(ACaption)
    {
    }
    TViewLink* Add(const QString& ViewName);
    // The view list after View in the chain (the first when View is nil); nil past the end.
    std::unique_ptr<TViewList> Next(TViewItem* View);
    const QString& Producer() const { return FProducer; }
    const QString& Caption() const { return FCaption; }
    const QStringList& Views() const { return FViews; }

private:
    QStringList FViews;
    QString FProducer;
    QString FCaption;
};

class TViewManager {
public:
    // A name that is already linked keeps its first link, which is returned.
    TViewLink* AddLink(const QString& Producer, const QString& Caption);
    TViewLink* GetLink(const QString& Producer) const;

private:
    struct TNameLess {
        bool operator()(const QString& a, const QString& b) const
        {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        }
    };
    std::map<QString, std::unique_ptr<TViewLink>, TNameLess> FLinks;
};

// The process-wide view manager; made by InitViewManager at start-up, freed by DoneViewManager.
extern TViewManager* ViewManager;
void InitViewManager();
void DoneViewManager();

// The view-list family of the class registry.
void RegisterViewListClass(const QString& Name, TViewListClass Class);
// Empty when the name is not registered as a view list.
TViewListClass FindViewListClass(const QString& Name);
