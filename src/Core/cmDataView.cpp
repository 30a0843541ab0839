// View items, view lists, view links and the view manager.
#include "Core/cmDataView.h"
#include "Common/ClassMan.h"
#include "platform/QsException.h"

// Null until InitViewManager runs and again after DoneViewManager, so callers must not use it
// outside that span.
TViewManager* ViewManager = nullptr;

TFontProperties* TDefaultViewItem::GetFont()
{
    // The font comes from the data item only when the item supports IDataDecoration; otherwise nil
    // is returned and the node keeps its default font.
    if (auto decoration = Supports<IDataDecoration>(FData))
        return decoration->Font();
    return nullptr;
}

void TDefaultViewList::Build(const cmProducer::TDataList& DataList)
{
    // The reserve adds to the current size because Build appends to any items already in the list
    // rather than replacing them.
    FItems.reserve(FItems.size() + size_t(DataList.Count()));
    for (const IDataItemPtr& item : DataList)
        FItems.push_back(std::make_unique<TDefaultViewItem>(item));
}

TViewLink* TViewLink::Add(const QString& ViewName)
{
    FViews.append(ViewName);
    return this;
}

std::unique_ptr<TViewList> TViewLink::Next(TViewItem* View)
{
    // A nil View starts the chain at step 0; otherwise the step after the item's own, e.g. an item
    // at step 1 asks for step 2, and a two-name chain then yields nil.
    const int position = View ? View->LinkIndex() + 1 : 0;
    if (position >= FViews.size())
        return nullptr;
    const QString& name = FViews.at(position);
    const TViewListClass viewClass = FindViewListClass(name);
    // An unregistered name throws instead of returning nil, so nil from Next means only the end of
    // the chain.
    if (!viewClass)
        throw EAssertionFailed(
            QStringLiteral("ViewList for class %1 not found").arg(name), "cmDataView", 217);
    std::unique_ptr<TViewList> list = viewClass(this, View);
    list->SetLinkIndex(position);
    return list;
}

TViewLink* TViewManager::AddLink(const QString& Producer, const QString& Caption)
{
    // try_emplace inserts an empty slot only for a new name; names compare case-insensitively, so
    // "Db" and "DB" share one link and the later caption is ignored.
    auto [it, inserted] = FLinks.try_emplace(Producer);
    if (inserted)
        it->second = std::make_unique<TViewLink>(Producer, Caption);
    return it->second.get();
}

TViewLink* TViewManager::GetLink(const QString& Producer) const
{
    auto it = FLinks.find(Producer);
    return it == FLinks.end() ? nullptr : it->second.get();
}

void RegisterViewListClass(const QString& Name, TViewListClass Class)
{
    RegisterNamedClass<TViewList>(Name, std::move(Class));
}

TViewListClass FindViewListClass(const QString& Name)
{
    TClassManager* manager = ClassManager();
    // With no class manager the result is an empty factory, the same as an unknown name.
    return manager ? manager->GetClass<TViewList>(Name) : TViewListClass {};
}

void InitViewManager()
{
    // Repeated calls keep the existing manager and its links.
    if (!ViewManager)
        ViewManager = new TViewManager;
}

void DoneViewManager()
{
    delete ViewManager;
    // Cleared so a later InitViewManager builds a fresh manager.
    ViewManager = nullptr;
}
