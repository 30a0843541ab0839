// The view layer: folders per linked level, plain nodes for unlinked levels, fonts, and the registry
// lookups behind the links.
#include "Common/ClassMan.h"
#include "project/DataView.h"
#include "project/dmSQLite.h"
#include <gtest/gtest.h>

namespace {

// A data item with a fixed caption and the "table" image, so tests can tell items apart by
// caption.
class TNamedItem : public TDataItem {
public:
    TNamedItem(IDataItemPtr parent, QString caption)
        : TDataItem(std::move(parent))
        , FCaption(std::move(caption))
    {
    }
    QString Caption() const override { return FCaption; }
    QString ImageName() const override { return QStringLiteral("table"); }

private:
    QString FCaption;
};

// Also an IDataDecoration exposing its own font. The default view item shows a data item's font
// only when it has one.
class TDecoratedItem : public TNamedItem, public IDataDecoration {
public:
    using TNamedItem::TNamedItem;
    TFontProperties* Font() override { return &FFont; }
    TFontProperties FFont;
};

// Items get no parent. watch collects weak pointers so a test can check that every item is freed
// once the view objects are gone.
cmProducer::TDataList MakeLevel(int count, std::vector<std::weak_ptr<IDataItem>>* watch = nullptr)
{
    cmProducer::TDataList list;
    for (int i = 0; i < count; ++i) {
        auto item = std::make_shared<TNamedItem>(nullptr, QStringLiteral("t%1").arg(i));
        if (watch)
            watch->push_back(item);
        list.Add(item);
    }
    return list;
}

// What the explorer tree does with one level: the link's first list, or a default list without one.
std::unique_ptr<TViewList> ShapeLevel(
    const QString& producer, const cmProducer::TDataList& level, TViewItem* parent)
{
    // GetLink looks the producer name up in the view manager, and Next(nullptr) builds the chain's
    // first list. An unlinked level gets a TDefaultViewList under parent.
    TViewLink* link = ViewManager->GetLink(producer);
    std::unique_ptr<TViewList> list
        = link ? link->Next(nullptr) : std::make_unique<TDefaultViewList>(nullptr, parent);
    list->Build(level);
    return list;
}

class ViewLayer : public ::testing::Test {
protected:
    // The class manager is created only if absent. Core classes are then registered, because links
    // and view lists are found by name in that registry.
    static void SetUpTestSuite()
    {
        if (!ClassManager())
            InitClassManager();
        RegisterCoreClasses();
    }
};

TEST_F(ViewLayer, LinkedLevelBecomesOneFolderWithItsCount)
{
    struct TCase {
        const char* Producer;
        int Count;
        const char* Caption; // nullptr: no folder at all
    };
    // The producer lookup ignores letter case ("TABLE"). An empty level yields no folder at all.
    const TCase cases[] = {
        { "table", 12, "Tables (12)" },
        { "TABLE", 2, "Tables (2)" },
        { "view", 1, "Views (1)" },
        { "index", 3, "Indexes (3)" },
        { "table", 0, nullptr },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Producer);
        std::vector<std::weak_ptr<IDataItem>> watch;
        std::unique_ptr<TViewItem> folder;
        {
            // The level and list die at the end of this block, before the folder is checked, so
            // the folder must hold its own references to the items.
            cmProducer::TDataList level = MakeLevel(c.Count, &watch);
            auto list = ShapeLevel(QString::fromLatin1(c.Producer), level, nullptr);
            if (!c.Caption) {
                EXPECT_EQ(list->Count(), 0);
                continue;
            }
            ASSERT_EQ(list->Count(), 1);
            auto items = list->TakeItems();
            folder = std::move(items.front());
        }
        // The producer's list is gone; the folder keeps its own references and its count.
        EXPECT_EQ(folder->Caption(), QString::fromLatin1(c.Caption));
        EXPECT_EQ(folder->ImageName(), QStringLiteral("folder"));
        EXPECT_TRUE(folder->CanExpand());
        ASSERT_NE(folder->Font(), nullptr);
        EXPECT_EQ(folder->Font()->Color, 0x800000u);
        EXPECT_EQ(folder->Font()->Style, TFontStyles(fsBold));
        auto children = folder->Expand();
        ASSERT_EQ(children->Count(), c.Count);
        for (int i = 0; i < c.Count; ++i) {
            EXPECT_EQ(children->GetItem(i)->Caption(), QStringLiteral("t%1").arg(i));
            EXPECT_FALSE(children->GetItem(i)->CanExpand());
        }
        // Releasing the children and the folder must free every data item, so every weak pointer
        // has expired.
        children.reset();
        folder.reset();
        for (auto& w : watch)
            EXPECT_TRUE(w.expired());
    }
}

TEST_F(ViewLayer, UnlinkedLevelGivesOneNodePerItem)
{
    // None of these producers has a link, so each item is its own node. It shows the item's
    // caption and image, has no font and expands to nothing.
    for (const char* producer : { "column", "index_column", "database" }) {
        SCOPED_TRACE(producer);
        EXPECT_EQ(ViewManager->GetLink(QString::fromLatin1(producer)), nullptr);
        cmProducer::TDataList level = MakeLevel(3);
        auto list = ShapeLevel(QString::fromLatin1(producer), level, nullptr);
        ASSERT_EQ(list->Count(), 3);
        EXPECT_EQ(list->GetItem(2)->Caption(), QStringLiteral("t2"));
        EXPECT_EQ(list->GetItem(2)->ImageName(), QStringLiteral("table"));
        EXPECT_EQ(list->GetItem(2)->Font(), nullptr);
        EXPECT_EQ(list->GetItem(2)->Expand(), nullptr);
    }
}

TEST_F(ViewLayer, DefaultItemShowsTheDataItemsFontOnlyWhenDecorated)
{
    auto decorated = std::make_shared<TDecoratedItem>(nullptr, QStringLiteral("s"));
    decorated->FFont.Color = 0x000080;
    TDefaultViewItem withFont(decorated);
    // The view item must return the decorated item's own font object, not a copy.
    ASSERT_EQ(withFont.Font(), &decorated->FFont);
    TDefaultViewItem plain(std::make_shared<TNamedItem>(nullptr, QStringLiteral("p")));
    EXPECT_EQ(plain.Font(), nullptr);
}

TEST_F(ViewLayer, ServerViewItemOverANonServerFails)
{
    TServerViewItem item(std::make_shared<TNamedItem>(nullptr, QStringLiteral("x")));
    // Server() on a view item whose data item is no server throws Exception.
    EXPECT_THROW(item.Server(), Exception);
}

TEST_F(ViewLayer, ChainNamingAnUnregisteredListFailsWithItsName)
{
    TViewLink link(QStringLiteral("table"), QStringLiteral("Tables"));
    // Next builds the list named by the link, and a name with no registered view list fails with
    // EAssertionFailed naming it.
    link.Add(QStringLiteral("NoSuchView"));
    try {
        link.Next(nullptr);
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Text(), QStringLiteral("ViewList for class NoSuchView not found"));
    }
    // A name of another family is no view list either.
    TViewLink producerName(QStringLiteral("table"), QStringLiteral("Tables"));
    producerName.Add(QStringLiteral("table"));
    EXPECT_THROW(producerName.Next(nullptr), EAssertionFailed);
}

TEST_F(ViewLayer, ChainEndsAfterItsLastNameAndAddKeepsTheFirstLink)
{
    TViewLink* link = ViewManager->GetLink(QStringLiteral("table"));
    ASSERT_NE(link, nullptr);
    // AddLink for a producer that already has a link, in another letter case, returns the existing
    // one, with its caption and view names unchanged.
    EXPECT_EQ(ViewManager->AddLink(QStringLiteral("Table"), QStringLiteral("Other")), link);
    EXPECT_EQ(link->Caption(), QStringLiteral("Tables"));
    EXPECT_EQ(link->Views(), QStringList { QStringLiteral("DescriptionView") });
    auto first = link->Next(nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->LinkIndex(), 0);
    // The chain names one list, so Next from a folder of that first list returns null.
    TDescriptionViewItem folder(QStringLiteral("Tables"), MakeLevel(1));
    EXPECT_EQ(link->Next(&folder), nullptr);
}

} // namespace
