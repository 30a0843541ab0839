/*
 * Tests the class registry, which keeps factories by name within each base type (a family) and
 * finds them again by name regardless of letter case. The first registration of a name is kept,
 * families do not share names, and an empty factory is not entered. Each test uses a TClassManager
 * of its own, except the last, which uses the process-wide registry that exists only between
 * InitClassManager and DoneClassManager.
 */
#include "Common/ClassMan.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

// Two families: one with the default factory, one whose base names its own factory shape.
struct TPlainBase {
    virtual ~TPlainBase() = default;
    virtual QString Kind() const = 0;
};
struct TPlainA : TPlainBase {
    QString Kind() const override { return "A"; }
};
struct TPlainB : TPlainBase {
    QString Kind() const override { return "B"; }
};

// Because this base declares TClassFactory, GetClass<TParented> hands back a factory that takes
// the parent int, while TPlainBase's factory takes no arguments.
struct TParented {
    using TClassFactory = std::function<std::shared_ptr<TParented>(int parent)>;
    explicit TParented(int parent)
        : FParent(parent)
    {
    }
    virtual ~TParented() = default;
    int FParent;
};

} // namespace

TEST(ClassMan, LookupIgnoresCaseAndFirstRegistrationWins)
{
    TClassManager manager;
    manager.RegisterClass<TPlainBase>("sqlite", [] { return std::make_unique<TPlainA>(); });
    // This name differs from the first only in case, so it counts as the same name and is dropped:
    // every spelling below still builds a TPlainA.
    manager.RegisterClass<TPlainBase>("SQLite", [] { return std::make_unique<TPlainB>(); });
    for (const char* name : { "sqlite", "SQLITE", "SqLiTe" }) {
        auto factory = manager.GetClass<TPlainBase>(name);
        ASSERT_TRUE(factory) << name;
        EXPECT_EQ(factory()->Kind(), "A") << name;
    }
    EXPECT_FALSE(manager.GetClass<TPlainBase>("unknown"));
    // A trailing space makes the name different; lookup ignores letter case but not other
    // characters.
    EXPECT_FALSE(manager.GetClass<TPlainBase>("sqlite "));
}

TEST(ClassMan, FamiliesAreSeparate)
{
    TClassManager manager;
    manager.RegisterClass<TParented>("table", [](int parent) { return std::make_shared<TParented>(parent); });
    manager.RegisterClass<TPlainBase>("view", [] { return std::make_unique<TPlainA>(); });

    EXPECT_FALSE(manager.GetClass<TPlainBase>("table"));
    EXPECT_FALSE(manager.GetClass<TParented>("view"));
    auto factory = manager.GetClass<TParented>("TABLE");
    ASSERT_TRUE(factory);
    // The factory passes its argument through: 7 goes in, and FParent comes out as 7.
    EXPECT_EQ(factory(7)->FParent, 7);

    // A name taken in one family is still free in another.
    manager.RegisterClass<TPlainBase>("table", [] { return std::make_unique<TPlainB>(); });
    EXPECT_EQ(manager.GetClass<TPlainBase>("table")()->Kind(), "B");
}

TEST(ClassMan, EmptyFactoryIsNotEntered)
{
    TClassManager manager;
    // An empty std::function leaves the name free, so the real factory registered next is the one
    // found, giving "B".
    manager.RegisterClass<TPlainBase>("page", {});
    manager.RegisterClass<TPlainBase>("page", [] { return std::make_unique<TPlainB>(); });
    ASSERT_TRUE(manager.GetClass<TPlainBase>("page"));
    EXPECT_EQ(manager.GetClass<TPlainBase>("page")()->Kind(), "B");
}

TEST(ClassMan, ProcessWideRegistryLivesBetweenInitAndDone)
{
    // Expects that no earlier test left the process-wide registry in place; without it,
    // RegisterNamedClass raises EAssertionFailed and creates no registry.
    ASSERT_EQ(ClassManager(), nullptr);
    EXPECT_THROW(
        RegisterNamedClass<TPlainBase>("a", [] { return std::make_unique<TPlainA>(); }), EAssertionFailed);

    InitClassManager();
    ASSERT_NE(ClassManager(), nullptr);
    RegisterNamedClass<TPlainBase>("a", [] { return std::make_unique<TPlainA>(); });
    EXPECT_TRUE(ClassManager()->GetClass<TPlainBase>("A"));
    // Ending the registry restores the starting state that the first assertion of this test
    // depends on.
    DoneClassManager();
    EXPECT_EQ(ClassManager(), nullptr);
}
