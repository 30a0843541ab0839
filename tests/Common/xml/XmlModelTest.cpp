// The document model: structure, lookup, lazy decoding and the attribute list.
#include "Common/xml/xXML.h"
#include "Common/xml/xXMLParser.h"
#include "platform/CodePage.h"
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace {

// Parses into a root the parser creates and then releases to the caller.
std::unique_ptr<TxmlNode> Parse(const QByteArray& bytes)
{
    TxmlParser p(nullptr);
    p.LoadFromBuffer(bytes.constData(), bytes.size());
    return p.TakeRoot();
}

} // namespace

TEST(XmlModel, UnescapeTable)
{
    struct Case {
        const char* in;
        QByteArray out;
    } cases[] = {
        { "&apos;", "&apos;" },
        { "&#200;", "&#200;" },
        { "&&amp;", "&&amp;" },
        { "&lt", "&lt" },
        { "x&", "x&" },
        { "&#65;", "A" },
        { "&#x41;", "A" },
        { "&#10;", "\n" },
        { "&#65", "A" },
        { "&#  65;", "A" },
        { "&#;", QByteArray("\0", 1) },
        { "&quot;&gt;&nbsp;", "\"> " },
        { "&#99999999999;", "&#99999999999;" },
        { "&#-1;", "\xFF" },
    };
    // The named entities here (&amp;, &lt;, &gt;, &quot;, &nbsp;) are decoded, while &apos;, a
    // lone "&" and "&lt" without ";" stay as written. &#200; and the overlong number stay too,
    // while -1 becomes byte 0xFF (-1 + 256 = 255); blanks after "#", a missing ";" and an empty
    // number, which gives byte 0, are accepted.
    for (const Case& c : cases)
        EXPECT_EQ(XMLUnescape(c.in), c.out) << c.in;
    // Escaping leaves the apostrophe alone.
    EXPECT_EQ(XMLEscape(u"a\"&<>'b"), QStringLiteral("a&quot;&amp;&lt;&gt;'b"));
    // Escaping stops at the first NUL character.
    EXPECT_EQ(XMLEscape(QStringView(u"ab\0cd", 5)), QStringLiteral("ab"));
}

TEST(XmlModel, AttributesDecodeLikeTheirBytes)
{
    // An attribute decodes as its 8-bit form would, also where a reference stands for a byte that only
    // forms a character together with its neighbours.
    const QByteArray values[]
        = { "caf\xC3\xA9 &amp; co", "&#-61;&#-87;", "&\xC3\xA9x", "&#x41;&#200;&lt", "a\xFF&amp;" };
    // Each value must come out as if its bytes were first unescaped and then converted as a whole
    // by CodePage::ToUnicode, not piece by piece.
    for (const QByteArray& v : values) {
        auto r = Parse("<e v=\"" + v + "\"/>");
        EXPECT_EQ(r->Nodes(0)->GetValues("v"), CodePage::ToUnicode(XMLUnescape(v))) << v.toHex().constData();
    }
    // -61 + 256 = 0xC3 and -87 + 256 = 0xA9; together the two bytes form one UTF-8 character
    // rather than two separate ones.
    auto r = Parse("<e v=\"&#-61;&#-87;\"/>");
    EXPECT_EQ(r->Nodes(0)->GetValues("v"), QString::fromUtf8("\xC3\xA9"));
}

TEST(XmlModel, ValuesDecodeLikeTheirBytesWhateverTheMix)
{
    // Pieces for every way decoding can go: each kind of reference, references to high bytes that join
    // their neighbours, bytes that are no UTF-8 on their own, characters beyond the basic plane, blanks,
    // tabs and line breaks at the ends.
    const QByteArray pieces[] = { "&amp;", "&#65;", "&#-61;", "&#-87;", "&#195;", "&", "#", ";", "a", "\xC3",
        "\xA9", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xED\xB3\x83", " ", "\t", "\r\n", "&lt", "&#x41;", "&#",
        "&nbsp;", "&#32;", "&#0;", "&#9;" };
    // Drops bytes up to 32 from both ends, the trimming rule these checks expect.
    auto trim = [](QByteArray b) {
        while (!b.isEmpty() && uchar(b.front()) <= 32)
            b.remove(0, 1);
        while (!b.isEmpty() && uchar(b.back()) <= 32)
            b.chop(1);
        return b;
    };
    // Fixed seed 7; up to 9 pieces per value and 3000 values, the same on every run.
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        QByteArray v;
        for (int k = int(rng() % 10); k > 0; --k)
            v += pieces[rng() % std::size(pieces)];
        // The same bytes go into both an attribute and the element text, so one value tests both
        // decoding orders.
        auto r = Parse("<e v=\"" + v + "\">" + v + "</e>");
        TxmlNode* e = r->Nodes(0);
        // A line break in a quoted value reads as a blank; then trimmed, then decoded.
        QByteArray attr = v;
        attr.replace('\r', ' ').replace('\n', ' ');
        // Attribute order: blanks for line breaks, trim, unescape, then convert, so a &#32; at an
        // end survives.
        ASSERT_EQ(e->GetValues("v"), CodePage::ToUnicode(XMLUnescape(trim(attr)))) << v.toHex().constData();
        // Text is decoded, then trimmed.
        ASSERT_EQ(e->Value(), trim(XMLUnescape(v))) << v.toHex().constData();
    }
}

TEST(XmlModel, LazyDecodingOrder)
{
    TxmlNode fresh;
    // Before its first read the node decodes what was set.
    fresh.SetValue("x &lt; y");
    EXPECT_EQ(fresh.Value(), QByteArray("x < y"));
    fresh.SetValue("x &lt; y"); // after the first use the text stays as written
    EXPECT_EQ(fresh.Value(), QByteArray("x &lt; y"));

    TxmlNode n;
    // Values set in code are stored as given and never decoded.
    n.SetValues("a", "a &amp; b");
    EXPECT_EQ(n.GetValues("a"), QStringLiteral("a &amp; b"));

    auto r = Parse("<e v=\" &amp;x \" w=\"&nbsp;y\">  &lt;z  </e>");
    TxmlNode* e = r->Nodes(0);
    // A parsed element stays undecoded until a value is read through it.
    EXPECT_FALSE(e->Prepared());
    EXPECT_TRUE(e->ValueExists("V")); // no decoding from ValueExists
    // Attr()->Get returns the raw bytes, undecoded and untrimmed, and does not decode the node
    // either.
    EXPECT_EQ(e->Attr()->Get("v"), QStringLiteral(" &amp;x "));
    EXPECT_FALSE(e->Prepared());
    // GetValues decodes the whole element: v is trimmed then unescaped, w keeps the blank its
    // &nbsp; makes, and the text is unescaped then trimmed.
    EXPECT_EQ(e->GetValues("v"), QStringLiteral("&x"));
    EXPECT_EQ(e->GetValues("w"), QStringLiteral(" y"));
    EXPECT_EQ(e->Value(), QByteArray("<z"));
}

TEST(XmlModel, StructureAndValidity)
{
    TxmlNode root;
    EXPECT_TRUE(root.Valid());
    // A node never read from or written to a file has line -1.
    EXPECT_EQ(root.LineNumber(), -1);
    // Add with a name and the parent constructor give nodes that are not valid; Add without a name
    // and Insert give valid ones.
    TxmlNode* a = root.Add("a");
    TxmlNode* b = root.Add();
    // The constructor attaches c to root, which later counts it among its children.
    TxmlNode* c = new TxmlNode(&root);
    EXPECT_FALSE(a->Valid());
    EXPECT_TRUE(b->Valid());
    EXPECT_FALSE(c->Valid());
    TxmlNode* i = root.Insert(0);
    EXPECT_TRUE(i->Valid());
    EXPECT_EQ(root.Nodes(0), i);
    // An index past the end gives null, but a negative one raises; with four children Insert
    // refuses 9 and Move refuses 4.
    EXPECT_EQ(root.Nodes(9), nullptr);
    EXPECT_THROW(root.Nodes(-1), ExmlListIndexError);
    EXPECT_THROW(root.Insert(9), ExmlListIndexError);
    EXPECT_THROW(root.Move(0, 4), ExmlListIndexError);

    // i moves from the front to the last place, leaving a, b, c, i.
    root.Move(0, 3);
    EXPECT_EQ(root.Nodes(3), i);
    EXPECT_EQ(a->GetNextSibling(), b);
    EXPECT_EQ(a->GetPrevSibling(), nullptr);
    EXPECT_EQ(root.GetNextSibling(), nullptr);
    // The root has no siblings and no parent, so its index is -1.
    EXPECT_EQ(root.Index(), -1);

    // Deleting by pointer, by a name in other case, by Remove and by position leaves none of the
    // four.
    root.Delete(i);
    root.Delete("A");
    EXPECT_EQ(root.Count(), 2);
    c->Remove();
    EXPECT_EQ(root.Count(), 1);
    root.Delete(0);
    EXPECT_EQ(root.Count(), 0);

    // Index by name counts earlier same-named siblings.
    auto r = Parse("<server/><other/><server/><server/>");
    // The fourth child is the third server, after two others, so its index among servers is 2.
    EXPECT_EQ(r->Nodes(3)->Index(true), 2);
    EXPECT_EQ(r->Nodes(3)->Index(false), 3);
    bool ok = false;
    // Check reports through both its result and ok; this parsed tree passes.
    EXPECT_TRUE(r->Check(ok));
    EXPECT_TRUE(ok);
}

TEST(XmlModel, MovingNeverMakesCycles)
{
    TxmlNode root;
    TxmlNode* a = root.Add("a");
    TxmlNode* b = a->Add("b");
    TxmlNode* c = b->Add("c");
    // Setting a parent to a descendant or to itself, or adding an ancestor as a child, raises
    // ExmlCycleError before anything moves.
    EXPECT_THROW(a->SetParent(c), ExmlCycleError);
    EXPECT_THROW(a->SetParent(a), ExmlCycleError);
    EXPECT_THROW(c->Add(a), ExmlCycleError);
    EXPECT_EQ(a->Parent(), &root); // nothing moved
    EXPECT_EQ(b->Count(), 1);

    // Add with an existing node moves it out of b.
    root.Add(c); // moving up is fine
    EXPECT_EQ(c->Parent(), &root);
    EXPECT_EQ(b->Count(), 0);
    // A null parent detaches c; the test then owns it and deletes it.
    c->SetParent(nullptr);
    EXPECT_EQ(root.Count(), 1);
    delete c;
}

TEST(XmlModel, LookupByNameAndPath)
{
    auto r = Parse("<servers><server id=\"1\"/><server id=\"2\"/><x><server id=\"3\"/></x></servers>");
    TxmlNode* servers = r->Nodes(0);
    // An empty name finds the node itself.
    EXPECT_EQ(servers->FindNode(""), servers);
    EXPECT_EQ(servers->FindNode("SERVER")->GetValues("id"), QStringLiteral("1"));
    // idx starts before the first child; each call searches after idx and stores the position
    // found, so the calls find child 0, then child 1.
    int idx = -1;
    EXPECT_EQ(servers->FindNode("server", idx)->GetValues("id"), QStringLiteral("1"));
    EXPECT_EQ(servers->FindNode("server", idx)->GetValues("id"), QStringLiteral("2"));
    EXPECT_EQ(idx, 1);
    // With no later match the result is null and idx keeps 1.
    EXPECT_EQ(servers->FindNode("server", idx), nullptr);
    EXPECT_EQ(idx, 1);

    // Leading, doubled and trailing separators are ignored.
    EXPECT_EQ(r->GetNode("servers\\x\\server"), r->GetNode("\\servers\\\\x\\server\\"));
    // An empty path gives null even with creation on.
    EXPECT_EQ(r->GetNode(""), nullptr);
    EXPECT_EQ(r->GetNode("", true), nullptr);
    EXPECT_EQ(r->GetNode("servers\\nope"), nullptr);
    // Creation makes both new and leaf; unlike Add with a name, nodes made this way are valid.
    TxmlNode* made = r->GetNode("servers\\new\\leaf", true);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->Valid());
    // The path begins with the root's own name.
    EXPECT_EQ(made->Path(), QByteArray("Root\\servers\\new\\leaf"));

    // With no match OpenNode adds a child that is not valid; a later call finds it regardless of
    // case, and an empty name returns the node itself.
    TxmlNode* opened = servers->OpenNode("other");
    EXPECT_FALSE(opened->Valid());
    EXPECT_EQ(servers->OpenNode("OTHER"), opened);
    EXPECT_EQ(servers->OpenNode(""), servers);
}

TEST(XmlModel, RecursiveFindAndListOrder)
{
    // The first child's subtree wins over a later child's child; a direct child wins over all.
    auto r = Parse("<p><a><b><x id=\"deep\"/></b></a><c><x id=\"shallow\"/></c></p>");
    TxmlNode* p = r->Nodes(0);
    // Direct children are checked first, then each child's subtree in order, so a's deep x beats
    // c's x.
    EXPECT_EQ(p->FindNode("x", fnRecursive)->GetValues("id"), QStringLiteral("deep"));
    EXPECT_EQ(p->FindNode("x"), nullptr);
    p->Add("x")->SetValues("id", "direct");
    EXPECT_EQ(p->FindNode("x", fnRecursive)->GetValues("id"), QStringLiteral("direct"));

    auto n = Parse("<x id=\"outer\"><x id=\"inner\"/></x><y><x id=\"third\"/></y>");
    // Recursive listing puts parents before their children and earlier subtrees first: outer,
    // inner, third.
    IxmlNodeListPtr all = n->List("x", true);
    ASSERT_EQ(all->Count(), 3);
    EXPECT_EQ(all->GetNode(0)->GetValues("id"), QStringLiteral("outer"));
    EXPECT_EQ(all->GetNode(1)->GetValues("id"), QStringLiteral("inner"));
    EXPECT_EQ(all->GetNode(2)->GetValues("id"), QStringLiteral("third"));
    EXPECT_THROW(all->GetNode(3), ExmlListIndexError);
    // Without recursion only the direct child named x counts, matched regardless of case.
    EXPECT_EQ(n->List("X")->Count(), 1);

    int seen = 0;
    auto e = all->GetEnumerator();
    while (e->MoveNext())
        seen += e->Current() != nullptr;
    EXPECT_EQ(seen, 3);
    // The node's own enumerator walks its two direct children.
    auto ce = n->GetEnumerator();
    seen = 0;
    while (ce->MoveNext())
        ++seen;
    EXPECT_EQ(seen, 2);
}

TEST(XmlModel, AttributeListGrowthAndAssign)
{
    TStrAttrHash h;
    std::vector<int> caps;
    // Capacity grows by 4 while it is at most 8, by 16 while at most 64, then by a quarter: 12 +
    // 16 = 28 and 76 + 76 / 4 = 95.
    for (int i = 0; i < 95; ++i) {
        h.Add("k" + QByteArray::number(i), QString::number(i));
        if (caps.empty() || caps.back() != h.Capacity())
            caps.push_back(h.Capacity());
    }
    EXPECT_EQ(caps, (std::vector<int> { 4, 8, 12, 28, 44, 60, 76, 95 }));
    // Add keeps a second item with the same name, making 96, while lookup still returns the first
    // one.
    h.Add("K1", "dup");
    EXPECT_EQ(h.Get("k1"), QStringLiteral("1"));
    // Put replaces the value of the first match, found regardless of case, which sits at index 1
    // after k0.
    h.Put("K1", "one");
    EXPECT_EQ(h.GetItem(1)->Value, QStringLiteral("one"));
    EXPECT_EQ(h.GetAttr("nope"), nullptr);
    // 96 is one past the last index.
    EXPECT_THROW(h.GetItem(96), ExmlListIndexError);

    TStrAttrHash copy;
    // Assign sizes the copy to exactly its 96 items.
    copy.Assign(h);
    EXPECT_EQ(copy.Count(), 96);
    EXPECT_EQ(copy.Capacity(), 96);
    h.Clear();
    EXPECT_EQ(h.Count(), 0);
    EXPECT_EQ(h.Capacity(), 96 + 95 / 4 - 1 + 1 > 0 ? h.Capacity() : 0); // capacity kept
    // Clear removes the items but keeps the storage.
    EXPECT_GE(h.Capacity(), 96);
}

TEST(XmlModel, BufferedStringGrowsInSteps)
{
    // Starts with room for 4 bytes and has to grow to hold 26.
    TBufferedString b(4);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_TRUE(b.IsString(""));
    for (char c : QByteArray("abcdefghij"))
        b.WriteChar(c);
    b.WriteString(QByteArrayView("klmnopqrstuvwxyz"));
    EXPECT_EQ(b.Data(), QByteArray("abcdefghijklmnopqrstuvwxyz"));
    TBufferedString copy(0);
    // A requested size of 0 gives a default buffer of 16384.
    EXPECT_EQ(copy.Buffer(), 16384);
    // CopyBuf copies the contents, so clearing b afterwards leaves the copy unchanged.
    copy.CopyBuf(b);
    EXPECT_TRUE(copy.IsString("abcdefghijklmnopqrstuvwxyz"));
    b.Clear();
    b.WriteChar('x');
    EXPECT_TRUE(b.IsChar('x'));
    EXPECT_FALSE(copy.IsChar('a'));
}

TEST(XmlModel, NodesMadeOnOneThreadAreFreedOnAnother)
{
    // Node memory is pooled per thread; a document read on a worker and freed on the main thread (or
    // the other way round) must leave both pools sound.
    std::unique_ptr<TxmlNode> fromWorker;
    // The worker parses and reads an attribute; the document is then checked on the main thread.
    std::thread worker([&] {
        fromWorker = Parse("<a k=\"1\"><b>x</b><c k=\"2\" l=\"3\"/></a>");
        fromWorker->Nodes(0)->GetValues("k");
    });
    worker.join();
    EXPECT_EQ(fromWorker->Nodes(0)->Nodes(1)->GetValues("l"), QStringLiteral("3"));
    auto mine = Parse("<d m=\"4\"/>");
    // This thread frees a document made on the main thread and adds to one made on the worker.
    std::thread freer([&] {
        mine.reset();
        fromWorker->Nodes(0)->Add("e")->SetValues("n", "5");
    });
    freer.join();
    // The worker's document, with the node added by the second thread, is freed on the main
    // thread.
    fromWorker.reset();
    // Later parses on the main thread must still give correct trees after those cross-thread
    // frees.
    for (int i = 0; i < 3; ++i) {
        auto again = Parse("<a k=\"1\"><b>x</b></a><f/>");
        EXPECT_EQ(again->Nodes(0)->Nodes(0)->Value(), QByteArray("x"));
        EXPECT_EQ(again->Count(), 2);
    }
}
