/*
 * Exercises the wrapper layer that presents TxmlNode trees through the IXMLNode, IAttributeList,
 * INodeList and enumerator interfaces with QString values. The fixture owns a bare TxmlNode root
 * and a wrapper Top around it, so each test builds its tree through Top and can compare the result
 * with the underlying node through UnwrapXMLNode. Load writes given bytes into the fixture's
 * temporary directory and reads them back with LoadXMLFile. The tests cover typed value
 * conversion, attribute lists, path and attribute lookup, live lists, reshaping the tree, and the
 * EXMLNodeFreed and EXMLInvalidCast errors that wrappers raise once their node is gone or was
 * never a wrapper.
 */
#include "Common/xml/XMLImpl.h"
#include "Common/xml/xXML.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// GoogleTest picks up this overload, so a failed comparison of QString values prints them as
// quoted text instead of raw bytes.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {
// A node from somewhere else than the wrapper layer.
class TForeignNode : public TXMLNodeWrap {
public:
    // Wraps no node at all, so every call made through it raises EXMLNodeFreed, as
    // StructureChanges checks.
    TForeignNode()
        : TXMLNodeWrap(nullptr)
    {
    }
};

class XMLIntf : public ::testing::Test {
protected:
    // Declared before Top so it is constructed before Top's initializer wraps its address, and it
    // is destroyed after the wrapper.
    TxmlNode Root;
    IXMLNodePtr Top = TXMLNodeWrap::Create(&Root);

    std::unique_ptr<TxmlNode> Load(const QByteArray& Text)
    {
        // Each call writes the same file name, so a second Load in one test overwrites the file of
        // the first.
        const QString name = Dir.filePath("doc.xml");
        QFile f(name);
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions only work in functions
        // returning void; a failed open is reported and the load still runs.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text);
        f.close();
        return LoadXMLFile(name);
    }
    // Removes its folder and the files in it when the fixture is destroyed.
    QTemporaryDir Dir;
};

TEST_F(XMLIntf, TypedValues)
{
    IXMLNodePtr n = Top->Add("n");
    // In these cases only "1" and a case-insensitive "true" read as true, while "yes" and "-7" do
    // not. The integer reading needs the whole text to be a number, so "12x" gives 0 while "-7"
    // gives -7, and empty text gives 0.
    const struct {
        const char* Text;
        bool Bool;
        int Int;
    } cases[] = { { "TRUE", true, 0 }, { "true", true, 0 }, { "1", true, 1 }, { "yes", false, 0 },
        { "0", false, 0 }, { "12x", false, 0 }, { "-7", false, -7 }, { "", false, 0 } };
    for (const auto& c : cases) {
        n->SetValues("v", c.Text);
        EXPECT_EQ(n->GetValueBool("v"), c.Bool) << c.Text;
        EXPECT_EQ(n->GetValueInt("v"), c.Int) << c.Text;
    }
    // A missing attribute reads as false and 0 rather than raising.
    EXPECT_FALSE(n->GetValueBool("absent"));
    EXPECT_EQ(n->GetValueInt("absent"), 0);
    n->SetValueBool("b", true);
    // Booleans are written as the words True and False, and the underlying node reads them back
    // the same way.
    EXPECT_EQ(n->GetValues("b"), "True");
    EXPECT_TRUE(UnwrapXMLNode(n)->GetValueBool("b"));
    n->SetValueBool("b", false);
    // Attribute names are matched without regard to case, so "B" finds "b".
    EXPECT_EQ(n->GetValues("B"), "False");
    EXPECT_FALSE(UnwrapXMLNode(n)->GetValueBool("b"));
    n->SetValueInt("i", -42);
    EXPECT_EQ(n->GetValues("i"), "-42");
    // Index 2 picks the third name in "a,b,c"; reading back finds "c" in the list and returns its
    // index 2, so the default 9 goes unused.
    n->SetOrdValue("o", "a,b,c", 2);
    EXPECT_EQ(n->GetValues("o"), "c");
    EXPECT_EQ(n->GetOrdValue("o", "a,b,c", 9), 2u);
    // 6 is binary 110, bits 1 and 2, which name b and c, giving "[b,c]"; reading parses the
    // bracketed set back to 6.
    n->SetEnumValue("s", "a,b,c", 6);
    EXPECT_EQ(n->GetValues("s"), "[b,c]");
    EXPECT_EQ(n->GetEnumValue("s", "a,b,c", 0), 6u);
    // Text is decoded on a node's first use, and stays as stored once the node
    // was used.
    IXMLNodePtr fresh = Top->Add("fresh");
    // This node was never read, so its first GetValue decodes the stored reference.
    fresh->SetValue("x &lt; y");
    EXPECT_EQ(fresh->GetValue(), "x < y");
    // n has been read many times above, so the same text is kept undecoded.
    n->SetValue("x &lt; y");
    EXPECT_EQ(n->GetValue(), "x &lt; y");
    n->SetName("Renamed");
    EXPECT_TRUE(n->IsName("RENAMED"));
    // The path starts with a separator because the root contributes an empty name.
    EXPECT_EQ(n->GetPath(), "\\Renamed"); // the unnamed root comes first
}

TEST_F(XMLIntf, AttributeLists)
{
    IXMLNodePtr n = Top->Add("n");
    EXPECT_EQ(n->GetAttr()->Count(), 0);
    // One wrapper hands out the same list object on each call.
    EXPECT_EQ(n->GetAttr(), n->GetAttr());
    IXMLNodePtr same = Top->GetNode(0);
    // A second wrapper of the same node gets its own list object, yet both show the node's
    // attributes, as the read through "C" shows.
    EXPECT_NE(same->GetAttr(), n->GetAttr());
    n->SetValues("c", "3");
    EXPECT_EQ(same->GetAttr()->GetValue("C"), "3");

    // The text is split at CR, LF or CRLF into name=value lines, each appended after the existing
    // c; "noequals" has no '=' and "=skipped" has an empty name, so both are dropped, leaving 3
    // attributes.
    n->GetAttr()->SetText("a=1\r\nb=x & y\nnoequals\r=skipped");
    // GetText escapes '&' and quotes each value, while GetItem returns the decoded name=value
    // pair.
    EXPECT_EQ(n->GetAttr()->GetText(), "c=\"3\" a=\"1\" b=\"x &amp; y\"");
    EXPECT_EQ(n->GetAttr()->Count(), 3);
    EXPECT_EQ(n->GetAttr()->GetName(1), "a");
    EXPECT_EQ(n->GetAttr()->GetItem(2), "b=x & y");
    // Index 3 equals Count, so it is out of range, as is -1.
    EXPECT_THROW(n->GetAttr()->GetItem(3), Exception);
    EXPECT_THROW(n->GetAttr()->GetName(-1), Exception);
    n->GetAttr()->Clear();
    // Clear through one list object empties the node, which the other wrapper's list then shows.
    EXPECT_EQ(same->GetAttr()->Count(), 0);

    auto doc = Load("<r><n v=\" a&amp;b\" /></r>");
    IXMLNodePtr read = TXMLNodeWrap::Create(doc.get())->FindNode("r\\n", false);
    ASSERT_TRUE(read);
    // The value read from the file loses its leading blank and has &amp; decoded.
    EXPECT_EQ(read->GetAttr()->GetItem(0), "v=a&b");
}

TEST_F(XMLIntf, FindingAndCreating)
{
    // An empty path finds nothing even when creating is asked for.
    EXPECT_EQ(Top->FindNode("", true), nullptr);
    // Creating makes both missing levels, a and then b below it.
    IXMLNodePtr b = Top->FindNode("a\\b", true);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetPath(), "\\a\\b");
    // Lookup ignores case and skips doubled and trailing separators.
    EXPECT_EQ(Top->FindNode("A\\\\B\\", false)->GetName(), "b");
    // GetNodeByName only looks and creates nothing for the missing x.
    EXPECT_EQ(std::static_pointer_cast<TXMLNodeWrap>(Top)->GetNodeByName("a\\x"), nullptr);
    EXPECT_EQ(Top->GetNode(1), nullptr);
    EXPECT_EQ(b->GetParent()->GetName(), "a");
    EXPECT_EQ(Top->GetParent(), nullptr);

    // With creation on, a missing match adds an item child carrying name="x", so Top now has a and
    // item.
    IXMLNodePtr item = Top->FindNodeByAttr("item", "name", "x", true);
    ASSERT_TRUE(item);
    EXPECT_EQ(Top->Count(), 2);
    EXPECT_EQ(item->GetValues("name"), "x");
    // The value match ignores case, so "X" finds the same node.
    EXPECT_EQ(UnwrapXMLNode(Top->FindNodeByAttr("item", "name", "X", false)), UnwrapXMLNode(item));
    EXPECT_EQ(Top->FindNodeByAttr("item", "name", "y", false), nullptr);
    try {
        // Here, with creation on, a name holding a path separator is refused with "not
        // implemented".
        Top->FindNodeByAttr("a\\item", "name", "x", true);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "not implemented");
    }
    // The recursive search only looks; the child count stays at 2.
    EXPECT_EQ(UnwrapXMLNode(Top->FindNodeByAttrRecursive("item", "name", "x")), UnwrapXMLNode(item));
    EXPECT_EQ(Top->Count(), 2);
}

TEST_F(XMLIntf, ListsAndEnumerators)
{
    // List matches names without regard to case, so Item and item are listed but Other is not.
    Top->Add("Item")->SetValue("1");
    Top->Add("Other");
    Top->Add("item")->SetValue("3");
    INodeListPtr list = Top->List("Item");
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(list->GetNode(1)->GetValue(), "3");
    // Index 2 equals Count and raises rather than returning null.
    EXPECT_THROW(list->GetNode(2), Exception);

    IXMLNodeEnumeratorPtr e = list->GetEnumerator();
    // A new enumerator sits before the first node until MoveNext is called.
    EXPECT_EQ(e->GetCurrent(), nullptr);
    QStringList seen;
    while (e->MoveNext())
        seen << e->GetCurrent()->GetValue();
    EXPECT_EQ(seen, (QStringList { "1", "3" }));
    // Past the end MoveNext keeps returning false; Reset goes back before the first node.
    EXPECT_FALSE(e->MoveNext());
    e->Reset();
    ASSERT_TRUE(e->MoveNext());
    EXPECT_EQ(e->GetCurrent()->GetValue(), "1");
    // The walk sees children added meanwhile.
    Top->Add("ITEM")->SetValue("4");
    ASSERT_TRUE(e->MoveNext());
    ASSERT_TRUE(e->MoveNext());
    EXPECT_EQ(e->GetCurrent()->GetValue(), "4");
    try {
        // The untyped accessor is refused on this enumerator with "Wrong method call".
        e->GetCurrentUntyped();
        FAIL();
    } catch (const Exception& ex) {
        EXPECT_EQ(ex.Message(), "Wrong method call");
    }
    // A position past the end after children went gives no node.
    Top->Clear();
    // The enumerator still holds the third position, which no longer exists, so it yields null
    // rather than raising.
    EXPECT_EQ(e->GetCurrent(), nullptr);
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(XMLIntf, StructureChanges)
{
    // Starting order: a, b, c.
    IXMLNodePtr a = Top->Add("a"), b = Top->Add("b"), c = Top->Add("c");
    IXMLNodePtr inner = a->Add("inner");
    // Swapping exchanges places among siblings, leaving c, b, a.
    a->Swap(c);
    EXPECT_EQ(Top->GetNode(0)->GetName(), "c");
    EXPECT_EQ(Top->GetNode(2)->GetName(), "a");
    // Swapping with a descendant, with null, or from the root raises, and the order stays as it
    // was.
    EXPECT_THROW(a->Swap(inner), Exception);
    EXPECT_THROW(a->Swap(nullptr), Exception);
    EXPECT_THROW(Top->Swap(a), Exception);
    EXPECT_EQ(Top->GetNode(2)->GetName(), "a");

    // Moving inner takes it out of a's children and appends it to b's.
    inner->SetParent(b);
    EXPECT_EQ(b->Count(), 1);
    EXPECT_EQ(a->Count(), 0);
    EXPECT_THROW(inner->SetParent(nullptr), Exception);
    // b is inner's parent, so making b a child of inner would close a loop.
    EXPECT_THROW(b->SetParent(inner), Exception); // never into its own subtree
    EXPECT_EQ(UnwrapXMLNode(inner->GetParent()), UnwrapXMLNode(b));

    // Inserting at 1 gives c, mid, b, a; 9 is past the end and 4 equals Count, so the next two
    // calls raise.
    IXMLNodePtr mid = Top->Insert(1);
    EXPECT_EQ(Top->Count(), 4);
    EXPECT_EQ(UnwrapXMLNode(Top->GetNode(1)), UnwrapXMLNode(mid));
    EXPECT_THROW(Top->Insert(9), Exception);
    EXPECT_THROW(Top->Delete(4), Exception);
    // Removes mid by position and then b by its name written in other case, leaving c and a.
    Top->Delete(1);
    Top->Delete("B");
    EXPECT_EQ(Top->Count(), 2);

    c->SetValues("k", "v");
    c->Add("child")->SetValue("x");
    // Assign copies name, attributes and children, so a turns into a copy named c.
    a->Assign(c);
    EXPECT_EQ(a->GetName(), "c");
    EXPECT_EQ(a->GetValues("k"), "v");
    EXPECT_EQ(a->GetNode(0)->GetValue(), "x");
    IXMLNodePtr target = Top->Add("target");
    // target ends with one child, the one copied from c.
    target->CopyNode(c, false);
    EXPECT_EQ(target->Count(), 1);
    EXPECT_THROW(target->CopyNode(nullptr, true), Exception);
    EXPECT_THROW(target->Assign(nullptr), Exception);

    auto foreign = std::make_shared<TForeignNode>();
    EXPECT_THROW(foreign->GetName(), EXMLNodeFreed);
    // A null pointer unwraps to null instead of raising.
    EXPECT_EQ(UnwrapXMLNode(nullptr), nullptr);
}

TEST_F(XMLIntf, ForeignNodesCannotBeUnwrapped)
{
    // Only IXMLNodeAccess gives the node away; a bare IXMLNode implementation
    // fails the cast.
    struct TBare : IXMLNode {
        QString GetPath() override { return {}; }
        IXMLNodePtr GetNode(int) override { return {}; }
        QString GetName() override { return {}; }
        void SetName(const QString&) override { }
        QString GetValues(const QString&) override { return {}; }
        void SetValues(const QString&, const QString&) override { }
        bool GetValueBool(const QString&) override { return false; }
        void SetValueBool(const QString&, bool) override { }
        qint32 GetValueInt(const QString&) override { return 0; }
        void SetValueInt(const QString&, qint32) override { }
        QString GetValue() override { return {}; }
        void SetValue(const QString&) override { }
        IAttributeListPtr GetAttr() override { return {}; }
        IXMLNodePtr GetParent() override { return {}; }
        void SetParent(const IXMLNodePtr&) override { }
        TXMLDateTime GetValueDate(const QString&) override { return 0; }
        void SetValueDate(const QString&, TXMLDateTime) override { }
        bool ValueExists(const QString&) override { return false; }
        int Count() override { return 0; }
        void Clear() override { }
        IXMLNodePtr Insert(int) override { return {}; }
        void Delete(int) override { }
        void Delete(const QString&) override { }
        void Remove() override { }
        void Swap(const IXMLNodePtr&) override { }
        IXMLNodePtr FindNode(const QString&, bool) override { return {}; }
        IXMLNodePtr FindNodeByAttr(const QString&, const QString&, const QString&, bool) override
        {
            return {};
        }
        IXMLNodePtr FindNodeByAttrRecursive(const QString&, const QString&, const QString&) override
        {
            return {};
        }
        quint64 GetEnumValue(const QString&, const QString&, quint64) override { return 0; }
        void SetEnumValue(const QString&, const QString&, quint64) override { }
        quint32 GetOrdValue(const QString&, const QString&, quint32) override { return 0; }
        void SetOrdValue(const QString&, const QString&, quint32) override { }
        IXMLNodePtr Add() override { return {}; }
        IXMLNodePtr Add(const QString&) override { return {}; }
        void CopyNode(const IXMLNodePtr&, bool) override { }
        void AddFile(const QString&, const QString&) override { }
        void SaveToFile(const QString&) override { }
        void LoadFromFile(const QString&) override { }
        bool IsName(const QString&) override { return false; }
        INodeListPtr List(const QString&) override { return {}; }
        void Assign(const IXMLNodePtr&) override { }
        void Sort(const QString&, bool) override { }
    };
    auto bare = std::make_shared<TBare>();
    EXPECT_THROW(UnwrapXMLNode(bare), EXMLInvalidCast);
    // Passing it as a parent raises the same cast error, and Root gains no child.
    EXPECT_THROW(Top->SetParent(bare), EXMLInvalidCast);
    EXPECT_EQ(Root.Count(), 0);

    // Set_TXMLNode makes a wrapper show another node.
    IXMLNodePtr x = Top->Add("x"), y = Top->Add("y");
    x->SetValues("v", "from x");
    // Retargeting goes through the IXMLNodeAccess side of the wrapper, reached by a cross-cast.
    auto* access = dynamic_cast<IXMLNodeAccess*>(y.get());
    ASSERT_NE(access, nullptr);
    // Taken before retargeting, this list stays tied to y's old node, which never had v, so it
    // still reads empty afterwards.
    IAttributeListPtr before = y->GetAttr();
    access->Set_TXMLNode(x);
    EXPECT_EQ(y->GetName(), "x");
    EXPECT_EQ(y->GetAttr()->GetValue("v"), "from x");
    EXPECT_EQ(before->GetValue("v"), "");
}

TEST_F(XMLIntf, WrappersOfDestroyedNodesRaise)
{
    IXMLNodePtr a = Top->Add("a");
    IXMLNodePtr child = a->Add("child");
    // Each of these handles, and the grandchild taken below, is obtained before the subtree is
    // freed.
    IAttributeListPtr attr = child->GetAttr();
    INodeListPtr list = child->List("x");
    // The list was made before x existed and still finds it.
    child->Add("x");
    IXMLNodeEnumeratorPtr e = list->GetEnumerator();
    ASSERT_TRUE(e->MoveNext());
    IXMLNodePtr grandchild = e->GetCurrent();

    // Frees child and everything below; every handle taken above then raises EXMLNodeFreed, also
    // when passed to Swap.
    a->Clear();
    EXPECT_THROW(child->GetName(), EXMLNodeFreed);
    EXPECT_THROW(child->Add("again"), EXMLNodeFreed);
    EXPECT_THROW(attr->GetValue("v"), EXMLNodeFreed);
    EXPECT_THROW(list->Count(), EXMLNodeFreed);
    EXPECT_THROW(e->MoveNext(), EXMLNodeFreed);
    EXPECT_THROW(grandchild->GetValue(), EXMLNodeFreed);
    EXPECT_THROW(a->Swap(child), EXMLNodeFreed);
    // a itself survives and is simply empty.
    EXPECT_EQ(a->Count(), 0);

    IXMLNodePtr gone = a->Add("gone");
    // Remove detaches and frees the node, so its own wrapper counts as freed.
    gone->Remove();
    EXPECT_THROW(gone->GetPath(), EXMLNodeFreed);
    // The fixture's root has no parent and belongs to the fixture, so removing it raises.
    EXPECT_THROW(Top->Remove(), Exception); // a root belongs to its owner

    IXMLNodePtr orphan;
    {
        // The document dies at the end of the block while the wrapper of its child lives on.
        auto doc = std::make_unique<TxmlNode>();
        orphan = TXMLNodeWrap::Create(doc.get())->Add("n");
    }
    EXPECT_THROW(orphan->GetValues("v"), EXMLNodeFreed);
}

TEST_F(XMLIntf, FilesThroughTheWrapper)
{
    const QString name = Dir.filePath("out.xml");
    IXMLNodePtr a = Top->Add("a");
    a->SetValues("k", "v & w");
    // Saving through the root wrapper writes the whole tree, with "&" escaped in the file and
    // decoded again on load.
    Top->SaveToFile(name);
    TxmlNode loaded;
    IXMLNodePtr l = TXMLNodeWrap::Create(&loaded);
    l->LoadFromFile(name);
    EXPECT_EQ(l->FindNode("a", false)->GetValues("k"), "v & w");
    const int count = l->Count();
    // A missing file is not an error and leaves the loaded tree untouched.
    l->LoadFromFile(Dir.filePath("missing.xml"));
    EXPECT_EQ(l->Count(), count);
    // Reading the same file again with AddFile merges its a element into the existing one instead
    // of adding a second.
    l->AddFile(name, "");
    EXPECT_EQ(l->List("a")->Count(), 1); // the same element merges
}
} // namespace
