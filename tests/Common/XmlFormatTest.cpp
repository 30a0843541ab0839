// The file format: byte-exact writing, lenient reading, and the faults the reader and writer must avoid.
#include "xXML.h"
#include "xXMLParser.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TxmlNode> Parse(const QByteArray& bytes)
{
    TxmlParser p(nullptr);
    p.LoadFromBuffer(bytes.constData(), bytes.size());
    // TakeRoot moves the parsed tree out of the parser, so it outlives p.
    return p.TakeRoot();
}

QByteArray Save(TxmlNode* root)
{
    return root->SaveToBytes();
}

const QByteArray WorkedExample = "<?xml version=\"1.0\"?>\r\n"
                                 "<!-- created by Brackwell XML package -->\r\n"
                                 "  <servers>\r\n"
                                 "    <server class=\"sqlite\" server=\"C:\\Data\\a.db\" />\r\n"
                                 "    <server class=\"sqlite\" server=\"D:\\x &amp; y.db\" />\r\n"
                                 "    <note>a &lt; b</note>\r\n"
                                 "  </servers>\r\n"
                                 "  <!--saved-->\r\n";

} // namespace

TEST(XmlWriter, WorkedExampleByteForByteAndStableOnResave)
{
    TxmlNode root;
    TxmlNode* servers = root.Add("servers");
    TxmlNode* a = servers->Add("server");
    a->SetValues("class", "sqlite");
    a->SetValues("server", "C:\\Data\\a.db");
    TxmlNode* b = servers->Add("server");
    b->SetValues("class", "sqlite");
    b->SetValues("server", "D:\\x & y.db");
    // An attribute with an empty value is not written: the saved bytes leave login out, and the
    // node read back reports it absent.
    b->SetValues("login", "");
    // The writer escapes "&" and "<" in both attributes and text, and the reader turns them back.
    servers->Add("note")->SetValue("a < b");
    TxmlNode* c = root.Add();
    c->SetNodeType(xnComment);
    c->SetValue("saved");
    EXPECT_EQ(Save(&root), WorkedExample);
    // LineNumber counts from 0: the first server element is the fourth line of the output.
    EXPECT_EQ(a->LineNumber(), 3);

    auto back = Parse(WorkedExample);
    // The leading comment is read as a node of its own, so the root gets three children (that
    // comment, servers and the trailing comment), and saving this tree gives the same bytes.
    ASSERT_EQ(back->Count(), 3);
    EXPECT_EQ(back->Nodes(0)->NodeType(), xnComment);
    TxmlNode* s2 = back->Nodes(1)->Nodes(1);
    EXPECT_EQ(s2->GetValues("server"), QStringLiteral("D:\\x & y.db"));
    EXPECT_FALSE(s2->ValueExists("login"));
    EXPECT_EQ(back->Nodes(1)->Nodes(2)->Value(), QByteArray("a < b"));
    EXPECT_EQ(back->Value(), QByteArray());
    // Path joins the element names from the root, which is named Root, with "\".
    EXPECT_EQ(back->Nodes(1)->Nodes(0)->Path(), QByteArray("Root\\servers\\server"));
    EXPECT_EQ(Save(back.get()), WorkedExample);
}
