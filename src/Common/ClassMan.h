// The class registry: creates objects from the names that the scheme file and bus messages carry.
// Each family of classes has its own table of factories under case-insensitive names; the first
// registration of a name wins, and a name registered in one family is unknown to every other.
//
// A family is named by its base type. The families of this program and who registers in them:
//   producers     (base: the data producer)      "database", "table", "view", "column", "index", ...
//   view lists    (base: the view list)          "DescriptionView"
//   server items  (base: the server data item)   "sqlite"
//   pages         (base: the page frame)         "SQLEditor", "TableData", "TableColumns", ...
// A base class states how its family is created by declaring the nested type TClassFactory, e.g.
//   using TClassFactory = std::function<std::shared_ptr<TDataProducer>(TDataItem* parent)>;
// Without one, a factory takes no arguments and returns std::unique_ptr<Base>. Classes register by one
// explicit call each from their unit's start-up function (never from static initializers):
//   RegisterNamedClass<TDataProducer>("table", [](TDataItem* p) { return std::make_shared<...>(p); });
#pragma once
#include "Common/xHash.h"

#include <QString>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace classman_detail {
template <class Base, class = void> struct TFactoryOf {
    using type = std::function<std::unique_ptr<Base>()>;
};
template <class Base> struct TFactoryOf<Base, std::void_t<typename Base::TClassFactory>> {
    using type = typename Base::TClassFactory;
};
} // namespace classman_detail

// What the registry holds for a class of family Base: a callable that creates one.
template <class Base> using TClassRef = typename classman_detail::TFactoryOf<Base>::type;

class TClassManager {
public:
    TClassManager() = default;
    TClassManager(const TClassManager&) = delete;
    TClassManager& operator=(const TClassManager&) = delete;

    // A name already present in the family keeps its first class; an empty factory is not entered.
    template <class Base> void RegisterClass(const QString& name, TClassRef<Base> factory)
    {
        if (!factory)
            return;
        auto ref = std::make_unique<TClassRef<Base>>(std::move(factory));
        if (Table<Base>().FClasses.Add(name, ref.get()))
            ref.release();
    }

    // The factory registered under the name in this family, or an empty one.
    template <class Base> TClassRef<Base> GetClass(const QString& name) const
    {
        auto it = FFamilies.find(std::type_index(typeid(Base)));
        if (it == FFamilies.end())
            return {};
        const auto* ref = static_cast<const TFamily<Base>&>(*it->second).FClasses.Get(name);
        return ref ? *ref : TClassRef<Base> {};
    }

private:
    struct TFamilyBase {
        virtual ~TFamilyBase() = default;
    };
    template <class Base> struct TFamily : TFamilyBase {
        TStringObjectHash<TClassRef<Base>> FClasses { true };
    };

    template <class Base> TFamily<Base>& Table()
    {
        auto& slot = FFamilies[std::type_index(typeid(Base))];
        if (!slot)
            slot = std::make_unique<TFamily<Base>>();
        return static_cast<TFamily<Base>&>(*slot);
    }

    std::unordered_map<std::type_index, std::unique_ptr<TFamilyBase>> FFamilies;
};

// The process-wide registry: created by InitClassManager before any unit registers and freed by
// DoneClassManager after the last user; nullptr outside that span.
TClassManager* ClassManager();
void InitClassManager();
void DoneClassManager();

// Registers in the process-wide registry; registering before InitClassManager is a start-up fault.
template <class Base> void RegisterNamedClass(const QString& name, TClassRef<Base> factory)
{
    TClassManager* manager = ClassManager();
    if (!manager)
        QS_ASSERT_FAIL(QStringLiteral("ClassManager is not created"));
    manager->RegisterClass<Base>(name, std::move(factory));
}
