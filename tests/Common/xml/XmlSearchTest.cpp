// Search by attribute values, merge, copy and the text forms of a node.
#include "Common/xml/xXML.h"
#include "Common/xml/xXMLParser.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

std::unique_ptr<TxmlNode> Parse(const QByteArray& bytes)
{
    TxmlParser p(nullptr);
    p.LoadFromBuffer(bytes.constData(), bytes.size());
    return p.TakeRoot();
}

QByteArray Body(TxmlNode* n)
{
    return n->SaveToBytes({}, TWriteXMLOptions(wxoCloseInvalidTags));
}

} // namespace

// The expectations show that letter case is ignored in element names and values, and that an
// ampersand in the query does not stop a match: "&Open" finds caption "Open". An empty element
// name matches any element, and an empty value matches only the last item, the one with no
// caption.
TEST(XmlSearch, FindByAttributes)
{
    auto r = Parse("<m><item caption=\"Open\" k=\"1\"/><item caption=\"a&amp;&amp;b\" k=\"2\"/>"
                   "<other caption=\"x\"/><item/></m>");
    TxmlNode* m = r->Nodes(0);
    EXPECT_EQ(m->FindNodeByAttr("item", "caption", "&Open")->GetValues("k"), QStringLiteral("1"));
    EXPECT_EQ(m->FindNodeByAttr("ITEM", "caption", "a&&b")->GetValues("k"), QStringLiteral("2"));
    EXPECT_EQ(m->FindNodeByAttr("", "caption", "X")->Name(), QByteArray("other"));
    EXPECT_EQ(m->FindNodeByAttr("item", "caption", ""), m->Nodes(3));
    EXPECT_EQ(m->FindNodeByAttr2("item", "caption", "OPEN"), m->Nodes(0));
    // The text form holds one name=value pair per line, split on CRLF or LF, and every pair must
    // hold on the same element. caption=open is on item 0 but k=2 is on item 1, so nothing
    // matches. An empty text takes the first element of that name.
    EXPECT_EQ(m->FindNode("item", QStringLiteral("caption=open\r\nk=1")), m->Nodes(0));
    EXPECT_EQ(m->FindNode("item", QStringLiteral("caption=open\nk=2")), nullptr);
    EXPECT_EQ(m->FindNode("item", QString()), m->Nodes(0));
    // The recursive search starts at the document root and finds "other" two levels down.
    EXPECT_EQ(r->FindNodeByAttrRecursive("other", "caption", "x"), m->Nodes(2));

    TxmlNode probe;
    probe.SetName("&item");
    probe.SetValues("k", "2");
    probe.SetValues("caption", "a&&b");
    // With no attribute name, every attribute of the probe must agree, whatever order they were
    // set in. Naming "k" compares only that one. The probe's "&item" still pairs with "item".
    EXPECT_EQ(m->FindNode(&probe, ""), m->Nodes(1));
    EXPECT_EQ(m->FindNode(&probe, "k"), m->Nodes(1));
}

TEST(XmlSearch, GetNodeAttr)
{
    auto r
        = Parse("<servers><server server=\"/Data/A.db\"/><server/><server server=\"/data/b.db\"/></servers>");
    TxmlNode* s = r->Nodes(0);
    EXPECT_EQ(s->GetNodeAttr("server", "server", "/data/a.DB"), s->Nodes(0));
    EXPECT_EQ(r->GetNodeAttr("servers\\server", "server", "/DATA/B.db"), s->Nodes(2));
    EXPECT_EQ(s->GetNodeAttr("SERVER", "server", ""), s->Nodes(1));
    EXPECT_EQ(s->GetNodeAttr("server", "missing", "x"), nullptr);
    EXPECT_EQ(r->GetNodeAttr("nope\\server", "server", ""), nullptr);
    EXPECT_EQ(s->GetNodeAttr("", "server", "/data/b.db"), s->Nodes(2));
}

// The two "a" elements pair up by "k", so "a" keeps its own v="mine" and gains y. The unpaired "c"
// moves over and lands after "b".
TEST(XmlSearch, MergeMatchesAndMoves)
{
    auto mine = Parse("<a k=\"1\" v=\"mine\"><x/></a><b/>");
    auto other = Parse("<a k=\"1\" v=\"theirs\"><y/></a><c k=\"2\"><z/></c>");
    mine->Merge(other.get(), "k");
    EXPECT_EQ(Body(mine.get()),
        QByteArray("  <a k=\"1\" v=\"mine\" >\r\n    <x />\r\n    <y />\r\n  </a>\r\n"
                   "  <b />\r\n  <c k=\"2\" >\r\n    <z />\r\n  </c>\r\n"));
    EXPECT_EQ(other->Count(), 1); // the matched element stays behind, emptied of what moved
    EXPECT_EQ(other->Nodes(0)->Count(), 0);

    // Without an attribute name every attribute must agree.
    auto t = Parse("<a k=\"1\" v=\"2\"/>");
    auto u = Parse("<a k=\"1\" v=\"3\"/>");
    t->Merge(u.get(), "");
    // v differs (2 against 3), so with every attribute compared there is no pair and the second
    // "a" is appended.
    EXPECT_EQ(t->Count(), 2);

    // Merging an ancestor into its descendant, or a node into itself, throws ExmlCycleError. A
    // null source is expected to do nothing.
    EXPECT_THROW(t->Nodes(0)->Merge(t.get(), ""), ExmlCycleError);
    EXPECT_THROW(t->Merge(t.get(), ""), ExmlCycleError);
    t->Merge(nullptr, "");

    QTemporaryDir dir;
    QFile f(dir.filePath("extra.xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<a k=\"1\" v=\"2\"><w/></a>");
    f.close();
    // AddFile merges a file's top elements the same way. The file's "a" agrees with t's first "a"
    // on both attributes, so "w" becomes that element's only child.
    t->AddFile(f.fileName(), "");
    EXPECT_EQ(t->Nodes(0)->Count(), 1);
    // A file that does not exist is expected to raise nothing and leave t with its two children.
    t->AddFile(dir.filePath("absent.xml"), "");
    EXPECT_EQ(t->Count(), 2);
}

namespace {

// The merge rule taken literally: each child of the source merges into the first child of the target
// that FindNode pairs it with, or moves over.
void PlainMerge(TxmlNode* target, TxmlNode* source, const QByteArray& attr)
{
    // i is not advanced after SetParent: the loop relies on SetParent taking c out of source, so
    // the next child slides into slot i.
    int i = 0;
    while (i < source->Count()) {
        TxmlNode* c = source->Nodes(i);
        if (TxmlNode* counterpart = target->FindNode(c, attr)) {
            PlainMerge(counterpart, c, attr);
            ++i;
        } else {
            c->SetParent(target);
        }
    }
}

// Small trees whose names and attributes often agree under the comparison rules and differ in letter
// case, ampersands, repeated names, and a missing against an empty attribute list.
void Grow(std::mt19937& rng, TxmlNode* parent, int depth, int& id)
{
    static const char* const names[] = { "a", "A", "&a", "b", "\xC3\xA9" };
    static const char* const attrs[]
        = { "k", "K", "v", "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87", "\xD0\x9A\xD0\x9B\xD0\xAE\xD0\xA7" };
    static const char* const values[] = { "1", "&1", "x", "X", "", "a&&b", "a&b" };
    // Depth 0 makes leaves. From depth 3 each level gets 0 to 4 children, so a tree is at most
    // three levels deep.
    const int children = depth == 0 ? 0 : int(rng() % 5);
    for (int i = 0; i < children; ++i) {
        TxmlNode* n = parent->Add(names[rng() % 5]);
        n->SetValue(QByteArray::number(++id)); // tells the nodes apart in the output
        switch (rng() % 4) {
        case 0:
            break; // no attribute list
        case 1:
            n->SetValues("k", "1");
            n->Attr()->Clear(); // an empty list
            break;
        default:
            n->SetValues(attrs[rng() % 5], QString::fromUtf8(values[rng() % 7]));
            for (int a = int(rng() % 3); a > 0; --a)
                n->Attr()->Add(attrs[rng() % 5], QString::fromUtf8(values[rng() % 7]));
        }
        Grow(rng, n, depth - 1, id);
    }
}

} // namespace

TEST(XmlSearch, MergeAgreesWithThePlainRule)
{
    for (unsigned seed = 1; seed <= 1500; ++seed) {
        // Index seed % 6 picks the attribute name, and the empty name comes up twice as often as
        // any other.
        const QByteArray attr = QList<QByteArray> { "", "", "k", "K", "v", "missing" }.at(seed % 6);
        TxmlNode target[2], source[2];
        for (int copy = 0; copy < 2; ++copy) {
            // Each copy regrows from the same seed, so both targets and both sources start
            // identical. id runs on from target into source, so no two nodes share a value.
            std::mt19937 rng(seed);
            int id = 0;
            Grow(rng, &target[copy], 3, id);
            Grow(rng, &source[copy], 3, id);
        }
        target[0].Merge(&source[0], attr);
        PlainMerge(&target[1], &source[1], attr);
        const TWriteXMLOptions all = wxoWriteEmptyAttributes | wxoCloseInvalidTags;
        // Both the merged targets and what is left of both sources must print the same, under the
        // same options.
        ASSERT_EQ(target[0].SaveToBytes({}, all), target[1].SaveToBytes({}, all)) << "seed " << seed;
        ASSERT_EQ(source[0].SaveToBytes({}, all), source[1].SaveToBytes({}, all)) << "seed " << seed;
    }
}

TEST(XmlSearch, CopyNodeConvergesOntoTargets)
{
    auto src = Parse("<menu Name=\"File\"><item Name=\"Open\">o &amp; p</item><item Name=\"Save\"/></menu>");
    TxmlNode dest;
    // Copying the same menu twice must give one menu with two items. Nodes that agree on the
    // "Name" attribute are reused instead of added again.
    dest.CopyNode(src->Nodes(0), true);
    dest.CopyNode(src->Nodes(0), true);
    ASSERT_EQ(dest.Count(), 1);
    EXPECT_EQ(dest.Nodes(0)->Count(), 2);
    EXPECT_EQ(dest.Nodes(0)->Nodes(0)->Value(), QByteArray("o & p"));
    EXPECT_TRUE(dest.Nodes(0)->Nodes(0)->Prepared());

    // A same-named node without "Name" is reused by another without one.
    auto plain = Parse("<opts a=\"1\"/>");
    TxmlNode into;
    into.Add("opts")->SetValues("b", "2");
    into.CopyNode(plain.get(), false);
    ASSERT_EQ(into.Count(), 1);
    // The reused node's attributes are replaced: b="2" is gone and only a="1" remains.
    EXPECT_EQ(into.Nodes(0)->AttrText(), QByteArray("a=\"1\""));
}

TEST(XmlSearch, CopyAndAssignFromOwnSubtree)
{
    auto r = Parse("<a k=\"1\"><b k=\"2\"><c>t</c></b></a>");
    TxmlNode* a = r->Nodes(0);
    TxmlNode* b = a->Nodes(0);
    a->Assign(b); // b is freed by Assign's clear; the copy must come first
    EXPECT_EQ(Body(r.get()), QByteArray("  <b k=\"2\" >\r\n    <c>t</c>\r\n  </b>\r\n"));

    // Assigning a node to itself must keep its single child.
    a->Assign(a);
    EXPECT_EQ(a->Count(), 1);

    TxmlNode* c = a->Nodes(0);
    c->Assign(a); // from an ancestor: a finite copy
    EXPECT_EQ(c->Count(), 1);
    EXPECT_EQ(c->Nodes(0)->Name(), QByteArray("c"));

    // Copying a node into itself, a descendant into its ancestor, and the root into a descendant
    // must all end. Check must pass, and the text must stay under 2000 bytes, which bounds any
    // growth.
    a->CopyNode(a, false);
    a->CopyNode(c, true);
    c->CopyNode(r.get(), false);
    bool ok = false;
    EXPECT_TRUE(r->Check(ok));
    EXPECT_LT(Body(r.get()).size(), 2000);

    // Assign from a node without attributes keeps the target's own.
    TxmlNode target;
    target.SetValues("keep", "1");
    TxmlNode bare;
    bare.SetName("n");
    target.Assign(&bare);
    EXPECT_EQ(target.GetValues("keep"), QStringLiteral("1"));
    EXPECT_EQ(target.Name(), QByteArray("n"));
}

TEST(XmlSearch, AttrTextAndOutDent)
{
    TxmlNode n;
    n.SetValues("a", "1");
    n.SetValues("b", "x & y");
    // Attributes are joined by one blank and their values escaped. A node without attributes gives
    // an empty text.
    EXPECT_EQ(n.AttrText(), QByteArray("a=\"1\" b=\"x &amp; y\""));
    TxmlNode none;
    EXPECT_EQ(none.AttrText(), QByteArray());

    TxmlNode v;
    v.Value();
    v.SetValue("\r\n    select *\n      from t\r\n");
    // The leading line break goes, the four blanks common to every line are removed, and line ends
    // become CRLF.
    EXPECT_EQ(v.OutDentValue(), QByteArray("select *\r\n  from t\r\n"));
    TxmlNode empty;
    EXPECT_EQ(empty.OutDentValue(), QByteArray());
}
