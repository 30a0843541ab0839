// Comments and round trips: a comment never hides what follows it, and whatever the writer writes reads
// back into the same tree, comment texts included, for built trees, hand-written files and the XML files
// installed on this machine.
#include "Common/xml/xXML.h"
#include "Common/xml/xXMLParser.h"
#include "XmlSameTree.h"
#include <QDirIterator>
#include <QFile>
#include <cstring>
#include <gtest/gtest.h>
#include <string_view>

using namespace std::string_view_literals;

namespace {

std::unique_ptr<TxmlNode> Parse(const QByteArray& bytes, bool* Truncated = nullptr)
{
    TxmlParser p(nullptr);
    p.LoadFromBuffer(bytes.constData(), bytes.size());
    if (Truncated)
        *Truncated = p.Truncated();
    return p.TakeRoot();
}

// The tree in one line: elements by name, comments as "#" and their text, children in parentheses.
QByteArray Outline(TxmlNode* n)
{
    QByteArray out;
    for (TxmlNode* c : *n) {
        if (!out.isEmpty())
            out += ',';
        out += c->NodeType() == xnComment ? "#" + c->GetValue() : c->Name();
        if (c->Count() > 0)
            out += "(" + Outline(c) + ")";
    }
    return out;
}

// Read, write, read again: the same tree, and the second write gives the same bytes.
void ExpectRoundTrip(const QByteArray& xml)
{
    auto first = Parse(xml);
    const QByteArray once = first->SaveToBytes();
    auto second = Parse(once);
    EXPECT_EQ(XmlSameTree::Difference(first.get(), second.get()), QByteArray()) << once.constData();
    EXPECT_EQ(second->SaveToBytes(), once);
}

} // namespace

TEST(XmlReader, CommentEndsAtItsFirstTerminatorWhereverItStands)
{
    struct Case {
        const char* Xml;
        const char* Outline;
        bool Truncated;
    } cases[] = {
        { "<r><!-- UTF-8 --><s/></r>", "r(#UTF-8,s)", false },
        { "<r><!--UTF-8--><s/></r>", "r(#UTF-8,s)", false },
        { "<r><!--ISO-8859-2--><s/></r>", "r(#ISO-8859-2,s)", false },
        { "<r><!--a--><s/></r>", "r(#a,s)", false },
        { "<r><!--a-b--><s/></r>", "r(#a-b,s)", false },
        { "<r><!-- a - b --><!-- a -- b --><s/></r>", "r(#a - b,#a -- b,s)", false },
        { "<r><!--x---><s/></r>", "r(#x-,s)", false },
        { "<r><!-----><s/></r>", "r(#-,s)", false },
        { "<r><!--->--><s/></r>", "r(#->,s)", false },
        { "<r><!-- <s/> --><t/></r>", "r(#<s/>,t)", false },
        { "<?xml version=\"1.0\"?>\r\n<!-- database list, UTF-8 -->\r\n<servers>\r\n"
          "  <server class=\"sqlite\" server=\"/a.db\" />\r\n  <!--x-y-->\r\n"
          "  <server class=\"sqlite\" server=\"/b.db\" />\r\n</servers>\r\n<!--end-->",
            "#database list, UTF-8,servers(server,#x-y,server),#end", false },
        { "<r><s/><!-- never closed <t/></r>", "r(s,#never closed <t/></r>)", true },
        { "<r><!-- x --", "r(#x --)", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Xml);
        bool truncated = false;
        auto root = Parse(c.Xml, &truncated);
        EXPECT_EQ(Outline(root.get()), QByteArray(c.Outline));
        EXPECT_EQ(truncated, c.Truncated);
        ExpectRoundTrip(c.Xml);
    }
}

TEST(XmlReader, TruncatedTellsAnInputThatEndsInsideMarkup)
{
    struct Case {
        const char* Xml;
        bool Truncated;
    } cases[] = {
        { "", false },
        { "<a/>", false },
        { "<a><b>text", false }, // open elements, but every tag complete
        { "<a x=\"1\"/>trailing words", false },
        { "<a", true },
        { "<", true },
        { "<a x=\"1", true },
        { "<a x=1", true },
        { "<a/></a", true },
        { "<?xml version=\"1.0\"", true },
        { "<!-- x", true },
    };
    for (const Case& c : cases) {
        bool truncated = !c.Truncated;
        Parse(c.Xml, &truncated);
        EXPECT_EQ(truncated, c.Truncated) << c.Xml;
    }
    // Each input is judged on its own.
    TxmlParser p(nullptr);
    p.LoadFromBuffer("<a", 2);
    p.LoadFromBuffer("<a/>", 4);
    EXPECT_FALSE(p.Truncated());
}

TEST(XmlWriter, EveryCommentTextReadsBackAsItWas)
{
    // Written as it stands unless the reader would end it early or decode it.
    struct Case {
        const char* Text;
        const char* Written; // nullptr: not written at all
    } cases[] = {
        { "saved", "<!--saved-->" },
        { "a-", "<!--a--->" },
        { "-", "<!----->" },
        { "--", "<!------>" },
        { "-a", "<!---a-->" },
        { "a--b", "<!--a--b-->" },
        { "->", "<!--->-->" },
        { "a & b", "<!--a & b-->" },
        { "x\r\ny", "<!--x\r\ny-->" },
        { "-->", "<!----&gt;-->" },
        { "a-->b--->", "<!--a--&gt;b---&gt;-->" },
        { "&amp;", "<!--&amp;amp;-->" },
        { "&lt;-->& &#65;", "<!--&amp;lt;--&gt;&amp; &amp;#65;-->" },
        { "<!-- inner", "<!--<!-- inner-->" },
        { "", nullptr },
        { "created by Brackwell XML package", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TxmlNode root;
        auto comment = [](TxmlNode* parent, const char* text) {
            TxmlNode* n = parent->Add();
            n->SetNodeType(xnComment);
            n->Prepare(); // the text as it stands, not decoded again
            n->SetValue(text);
        };
        // Before the top element, inside it, and between its entries.
        comment(&root, c.Text);
        TxmlNode* list = root.Add("list");
        list->Add("item")->SetValues("n", "1");
        comment(list, c.Text);
        list->Add("item")->SetValues("n", "2");
        comment(list, c.Text);
        const QByteArray bytes = root.SaveToBytes();
        auto back = Parse(bytes);
        if (!c.Written) {
            EXPECT_EQ(Outline(back.get()), QByteArray("#created by Brackwell XML package,list(item,item)"));
            continue;
        }
        EXPECT_EQ(bytes.count(QByteArray(c.Written) + "\r\n"), 3) << bytes.constData();
        const QByteArray t = "#" + QByteArray(c.Text);
        EXPECT_EQ(Outline(back.get()),
            "#created by Brackwell XML package," + t + ",list(item," + t + ",item," + t + ")");
        EXPECT_EQ(back->SaveToBytes(), bytes);
    }
}

TEST(XmlWriter, LongCommentsAreCheckedWhereverTheirSpecialBytesStand)
{
    struct Case {
        const char* Part;
        bool Plain; // written as it stands
    } cases[] = { { "-->", false }, { "&amp;", false }, { "&#65;", false }, { "&nbsp;", false },
        { "& ", true }, { "&x", true }, { "--", true }, { "->", true }, { "&", true } };
    for (const Case& c : cases)
        for (int at = 0; at < 40; ++at) {
            SCOPED_TRACE(std::string(c.Part) + " at " + std::to_string(at));
            QByteArray text(48, 'x');
            text.replace(at, qsizetype(std::strlen(c.Part)), c.Part);
            TxmlNode root;
            TxmlNode* n = root.Add();
            n->SetNodeType(xnComment);
            n->Prepare();
            n->SetValue(text);
            const QByteArray bytes = root.SaveToBytes();
            EXPECT_EQ(bytes.contains("<!--" + text + "-->"), c.Plain);
            auto back = Parse(bytes);
            ASSERT_EQ(back->Count(), 2);
            EXPECT_EQ(back->Nodes(1)->GetValue(), text);
        }
}

TEST(XmlFile, HandWrittenFilesReadBackAsWritten)
{
    const std::string_view cases[] = {
        "<r><!-- UTF-8 --><s/></r>",
        "<!--a--><servers><server class=\"sqlite\" server=\"/a.db\"/><!--ISO-8859-2--></servers>",
        // Mixed content: the reader keeps an element's last text, and so must the next read.
        "<p>Hello <b>bold</b> world &amp; more</p>",
        "<default><![CDATA[['<Super>Page_Up','<Super><Alt>Left']]]></default>",
        "<a>x\0y<b/>z\0</a>"sv,
        "<a>created by Brackwell XML package</a>",
        "<a k=\"v\">  text  <!-- c --><b/>\r\n</a>",
        "<r><!----><s/><!-- --></r>",
    };
    for (std::string_view xml : cases) {
        SCOPED_TRACE(xml);
        ExpectRoundTrip(QByteArray(xml.data(), qsizetype(xml.size())));
    }
    // A zero byte inside a text is no end of it.
    auto r = Parse(QByteArray("<a>x\0y</a>", 10));
    EXPECT_EQ(Parse(r->SaveToBytes())->Find("a")->Value(), QByteArray("x\0y", 3));
}

// Thousands of real files from many hands; none may lose an element, an attribute, a text or a comment.
TEST(XmlFile, InstalledXmlFilesReadBackAsWritten)
{
    QStringList files;
    for (const char* folder : { "/usr/share", "/etc" }) {
        QDirIterator it(QString::fromLatin1(folder), { QStringLiteral("*.xml") }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    if (files.isEmpty())
        GTEST_SKIP() << "no XML files installed";
    int read = 0;
    for (const QString& name : files) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        ++read;
        auto first = Parse(bytes);
        QByteArray once;
        try {
            once = first->SaveToBytes();
        } catch (const ExmlWriteError& e) {
            ADD_FAILURE() << name.toStdString() << ": " << e.what();
            continue;
        }
        auto second = Parse(once);
        EXPECT_EQ(XmlSameTree::Difference(first.get(), second.get()), QByteArray()) << name.toStdString();
    }
    RecordProperty("files", read);
}
