// The data model of the explorer tree: reference-counted data items and the producers that build one
// level of items below a parent item. Items hold their parent and server upwards only, so dropping the
// tree's references frees every level and the server connections with them.
#pragma once
#include <QFlags>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TDBConnectProperties;
class TxmlNode;

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

// How the tree paints an item's caption. Colours are $BBGGRR values.
class TFontProperties {
public:
    static constexpr quint32 clDefault = 0x1FFFFFFF; // keep the tree's own colour
    quint32 Color = clDefault;
    TFontStyles Style;
};

class IDataItem {
public:
    virtual ~IDataItem() = default;
    virtual std::shared_ptr<IDataItem> GetParent() const = 0;
    virtual QString Caption() const = 0;
    virtual QString ImageName() const = 0;
};

class IDataDecoration {
public:
    virtual ~IDataDecoration() = default;
    virtual TFontProperties* Font() = 0;
};

class IServerDataItem {
public:
    virtual ~IServerDataItem() = default;
    // Shared so that a page still holding the connection after a tree reload holds a closed object,
    // never a freed one.
    virtual std::shared_ptr<TDBConnectProperties> GetConnect() = 0;
    virtual TxmlNode* GetNode() = 0;
};

class IDBDataItem {
public:
    virtual ~IDBDataItem() = default;
    virtual std::shared_ptr<IServerDataItem> Server() = 0;
};

// Marks items that name a database object; the object page takes its name from the nearest one.
class IDBDataObject {
public:
    virtual ~IDBDataObject() = default;
};

class IDatabaseDataItem {
public:
    virtual ~IDatabaseDataItem() = default;
    virtual QString GetDatabase() = 0;
};

using IDataItemPtr = std::shared_ptr<IDataItem>;

// Asks an item for one of its interfaces; empty when the item does not implement it.
template <class I> std::shared_ptr<I> Supports(const IDataItemPtr& item)
{
    return std::dynamic_pointer_cast<I>(item);
}

class TDataItem : public IDataItem, public std::enable_shared_from_this<TDataItem> {
public:
    explicit TDataItem(IDataItemPtr AParent)
        : FParent(std::move(AParent))
    {
    }
    IDataItemPtr GetParent() const override { return FParent; }

protected:
    IDataItemPtr FParent;
};

namespace cmProducer {

// An ordered list of data item references (distinct from the record list of unit DataList).
class TDataList {
public:
    void Add(IDataItemPtr Item) { FItems.push_back(std::move(Item)); }
    void AddRange(const TDataList& Other)
    {
        FItems.insert(FItems.end(), Other.FItems.begin(), Other.FItems.end());
    }
    int Count() const { return int(FItems.size()); }
    const IDataItemPtr& Items(int Index) const { return FItems.at(size_t(Index)); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<IDataItemPtr> FItems;
};

} // namespace cmProducer

class TDataProducer;
// The virtual constructor of a producer class, as the class registry stores it.
using TDataProducerClass = std::function<std::unique_ptr<TDataProducer>(IDataItemPtr AParent)>;

class TDataProducer {
public:
    using TClassFactory = TDataProducerClass;
    explicit TDataProducer(IDataItemPtr AParent)
        : FParent(std::move(AParent))
    {
    }
    virtual ~TDataProducer() = default;
    const IDataItemPtr& Parent() const { return FParent; }
    // A new list that the caller owns.
    virtual std::unique_ptr<cmProducer::TDataList> Build() = 0;

protected:
    IDataItemPtr FParent;
};

// The producer family of the class registry; lookups ignore case, the first registration wins.
void RegisterProducerClass(const QString& Name, TDataProducerClass Class);
// Empty when the name is not registered as a producer.
TDataProducerClass FindProducerClass(const QString& Name);
