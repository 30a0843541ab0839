// Comments and round trips: a comment never hides what follows it, and whatever the writer writes reads
// back into the same tree, comment texts included, for built trees, hand-written files and the XML files
// installed on this machine.
#include "Common/xml/xXML.h"
#include "Common/xml/xXMLParser.h"
#include "FileBytes.h"
#include "XmlSameTree.h"
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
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

// What the program asks of a file before it takes it whole: the input did not end inside markup, every
// element was closed and no text stands outside the elements. Empty when it does, else what is wrong.
QByteArray NotWhole(const QByteArray& bytes)
{
    bool truncated = false;
    auto root = Parse(bytes, &truncated);
    if (truncated)
        return "ends inside markup";
    if (!root->GetValue().isEmpty())
        return "text outside the elements: " + root->GetValue();
    std::vector<TxmlNode*> stack(root->begin(), root->end());
    while (!stack.empty()) {
        TxmlNode* n = stack.back();
        stack.pop_back();
        if (!n->Valid())
            return "\"" + n->Name() + "\" not closed";
        stack.insert(stack.end(), n->begin(), n->end());
    }
    return QByteArray();
}

// Read, write, read again: the same tree, a file the program takes whole, and the second write gives
// the same bytes. Empty when all holds, else what did not.
QByteArray RoundTripFault(const QByteArray& xml)
{
    auto first = Parse(xml);
    const QByteArray once = first->SaveToBytes();
    auto second = Parse(once);
    QByteArray fault = XmlSameTree::Difference(first.get(), second.get());
    if (fault.isEmpty())
        fault = NotWhole(once);
    if (fault.isEmpty() && second->SaveToBytes() != once)
        fault = "a second write differs";
    return fault.isEmpty() ? fault : fault + "\nwritten:\n" + once;
}

void ExpectRoundTrip(const QByteArray& xml)
{
    EXPECT_EQ(RoundTripFault(xml), QByteArray());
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

// An input cut in an element's start tag may have cut its attributes; one cut later, in its end tag
// among others, has read them all.
TEST(XmlReader, TruncatedTellsAnInputThatEndsInsideMarkup)
{
    struct Case {
        const char* Xml;
        bool Truncated;
        bool InStartTag;
    } cases[] = {
        { "", false, false },
        { "<a/>", false, false },
        { "<a><b>text", false, false }, // open elements, but every tag complete
        { "<a x=\"1\"/>trailing words", false, false },
        { "<a", true, true },
        { "<", true, true },
        { "<a><b x=\"1\">", false, false },
        { "<a><b x=\"1\"><", true, true },
        { "<a x=\"1", true, true },
        { "<a x=1", true, true },
        { "<a x=\"1\" /", true, true },
        { "<a/></a", true, false },
        { "<a x=\"1\"></", true, false },
        { "<a x=\"1\"></a", true, false },
        { "<a><b x=\"1\"></b", true, false },
        { "<?xml version=\"1.0\"", true, false },
        { "<a/><!-- x", true, false },
    };
    for (const Case& c : cases) {
        TxmlParser p(nullptr);
        p.LoadFromBuffer(c.Xml, qsizetype(std::strlen(c.Xml)));
        EXPECT_EQ(p.Truncated(), c.Truncated) << c.Xml;
        EXPECT_EQ(p.EndedInStartTag(), c.InStartTag) << c.Xml;
    }
    // Each input is judged on its own.
    TxmlParser p(nullptr);
    p.LoadFromBuffer("<a", 2);
    p.LoadFromBuffer("<a/>", 4);
    EXPECT_FALSE(p.Truncated());
    EXPECT_FALSE(p.EndedInStartTag());
}

// An end tag that closes nothing sends the reader back to the root, so what follows it may sit elsewhere
// than its writer meant; the reader says so.
TEST(XmlReader, UnmatchedEndTagTellsAnEndThatClosedNothing)
{
    struct Case {
        const char* Xml;
        bool Unmatched;
    } cases[] = {
        { "<a><b/></a>", false },
        { "<a><b></a>", false }, // closes a, leaving b open
        { "<a></A>", false },
        { "<a>x/>", false },
        { "<a></b>", true },
        { "<a></a></a>", true },
        { "<a/>/>", true },
        { "<a><!-- </b> --></a>", false },
        { "<s><t/><![CDATA[ x /> ]]><t/></s>", true },
        { "</Root>", true }, // the root is the caller's, not an element of the input
        { "<a></", true },
    };
    for (const Case& c : cases) {
        TxmlParser p(nullptr);
        p.LoadFromBuffer(c.Xml, qsizetype(std::strlen(c.Xml)));
        EXPECT_EQ(p.UnmatchedEndTag(), c.Unmatched) << c.Xml;
    }
    TxmlParser p(nullptr);
    p.LoadFromBuffer("</a>", 4);
    p.LoadFromBuffer("<a/>", 4);
    EXPECT_FALSE(p.UnmatchedEndTag()) << "each input is judged on its own";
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
        { "", {} },
        { "created by Brackwell XML package", {} },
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

// Text that looks like markup to the reader makes elements whose names no end tag can match: "< 5"
// starts an element named " 5", "<>" one named ">". They are written so that they read back the same,
// and the elements around them stay where they were.
TEST(XmlFile, NamesTakenFromStrayMarkupReadBackAsTheyWere)
{
    struct Case {
        std::string_view Xml;
        std::string_view Outline;
        std::string_view Line; // a line of the written file, or empty
    } cases[] = {
        { "<servers><note>size < 5 > 3</note><server class=\"sqlite\" server=\"/a.db\"/>"
          "<server class=\"sqlite\" server=\"/b.db\"/></servers>",
            "servers(note( 5),server,server)", "      < 5>3 />" },
        { "<r><a>a <\tb> c</a></r>", "r(a(\tb))", "      <\tb>c />" },
        { "<r><a>x <\nb> y</a></r>", "r(a(\nb))", "      <\nb>y />" },
        { "<r><a>x <\rb> y</a></r>", "r(a(\rb))", {} },
        { "<r><a>1 <> 2</a><b/></r>", "r(a(>(b)))", "      <>>" },
        { "<r><a>if (a < b && c > d)</a><b/></r>", "r(a( b),b)", "      < b>d) />" },
        { "<r><a>a < b</a><b/></r>", "r(a( b<(b)))", "      />" },
        { "<r><a>< <b/></a><c/></r>", "r(a( <b),c)", "      < <b />" },
        { "<r><a><\0b>x</a></r>"sv, "r(a(\0b))"sv, "      <\0b>x />"sv },
        { "<r><a><<b>t</<b><c/></a></r>", "r(a(<b,c))", "      <<b>t</<b>" },
        { "<r><!-x/><!-- c --></r>", "r(!-x,#c)", "    <!-x />" },
        // Attribute names: "=" inside one, an empty one, and "/" taking the byte after it.
        { "<r><a x=b=\"v\" =\"e\"/></r>", "r(a)", "    <a =b=\"v\" =\"e\" />" },
        { "<r><a a/b=\"1\" c/ d=\"2\" a\"b=\"3\" y=a/\"b=c\"w\"/></r>", "r(a)",
            "    <a a/b=\"1\" c/ d=\"2\" a\"b=\"3\" =a/\"b=c\"w\" />" },
        { "<r><b?c d?e=\"1\"/></r>", "r", {} },
    };
    for (const Case& c : cases) {
        const QByteArray xml(c.Xml.data(), qsizetype(c.Xml.size()));
        SCOPED_TRACE(c.Xml);
        auto root = Parse(xml);
        EXPECT_EQ(Outline(root.get()), QByteArray(c.Outline.data(), qsizetype(c.Outline.size())));
        EXPECT_EQ(RoundTripFault(xml), QByteArray());
        const QByteArray line = "\r\n" + QByteArray(c.Line.data(), qsizetype(c.Line.size())) + "\r\n";
        if (!c.Line.empty()) {
            EXPECT_TRUE(root->SaveToBytes().contains(line)) << root->SaveToBytes().constData();
        }
    }
}

// The server list with a hand-written note: after one entry is added and the list saved, all entries
// are still there when it is read again, and the file is one the program takes whole.
TEST(XmlFile, AHandWrittenNoteSurvivesAnAddedServer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("servers.xml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<servers><note>size < 5 > 3</note><server class=\"sqlite\" server=\"/a.db\"/>"
            "<server class=\"sqlite\" server=\"/b.db\"/></servers>");
    f.close();
    auto list = LoadXMLFile(path);
    TxmlNode* added = list->Find("servers")->Add("server");
    added->SetValues("class", "SQLite");
    added->SetValues("server", "/c.db");
    list->SaveToFile(path);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_EQ(NotWhole(bytes), QByteArray());

    auto again = LoadXMLFile(path);
    QStringList paths;
    const IxmlNodeListPtr entries = again->Find("servers")->List("server");
    for (TxmlNode* s : *entries)
        paths << s->GetValues("server");
    EXPECT_EQ(paths, QStringList({ "/a.db", "/b.db", "/c.db" }));
    EXPECT_EQ(XmlSameTree::Difference(list.get(), again.get()), QByteArray());
    EXPECT_EQ(again->SaveToBytes(), bytes);
}

// Random markup, heavy in the bytes that make tags, names, attributes and references: whatever the
// reader takes from it is written so that it reads back the same, whole, and writes the same bytes again.
TEST(XmlFile, RandomMarkupReadsBackAsWritten)
{
    static const char alphabet[] = "<<<>>//==\"\" \t\r\n?!--&;#abAx0";
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length(1, 80), pick(0, int(sizeof alphabet) - 1);
    int failures = 0;
    for (int i = 0; i < 25000 && failures < 5; ++i) {
        QByteArray xml;
        for (int n = length(random); n > 0; --n)
            xml += alphabet[pick(random)]; // the terminating zero byte included
        const QByteArray fault = RoundTripFault(xml);
        if (!fault.isEmpty()) {
            ++failures;
            ADD_FAILURE() << "input: " << xml.toPercentEncoding().constData() << "\n" << fault.constData();
        }
    }
}

// Names given through the model that no reading could give back are refused, not written as something
// else; a caller that keeps a list of what was dropped gets the rest written and the list filled.
TEST(XmlWriter, NamesTheReaderWouldTakeOtherwise)
{
    struct Case {
        const char* What;
        std::function<void(TxmlNode*)> Give;
        const char* Line; // the line written, or nullptr when refused
    } cases[] = {
        { "blank first", [](TxmlNode* n) { n->SetName(" 5"); }, "    < 5 k=\"v\">x />" },
        { "tab first", [](TxmlNode* n) { n->SetName("\tb"); }, "    <\tb k=\"v\">x />" },
        { "\">\" first", [](TxmlNode* n) { n->SetName(">b"); }, "    <>b k=\"v\">x />" },
        { "\"<\" inside", [](TxmlNode* n) { n->SetName("a<b"); }, "    <a<b k=\"v\">x</a<b>" },
        { "\"=\" in an attribute name", [](TxmlNode* n) { n->SetValues("b=", "w"); },
            "    <e k=\"v\" =b=\"w\">x</e>" },
        { "empty attribute name", [](TxmlNode* n) { n->SetValues("", "w"); }, "    <e k=\"v\" =\"w\">x</e>" },
        { "\"/\" in an attribute name", [](TxmlNode* n) { n->SetValues("a/b", "w"); },
            "    <e k=\"v\" a/b=\"w\">x</e>" },
        { "blank inside", [](TxmlNode* n) { n->SetName("a b"); }, nullptr },
        { "\"?\" inside", [](TxmlNode* n) { n->SetName("x?y"); }, nullptr },
        { "\"?\" first", [](TxmlNode* n) { n->SetName("?x"); }, nullptr },
        { "\"!\" first", [](TxmlNode* n) { n->SetName("!x"); }, nullptr },
        { "comment start", [](TxmlNode* n) { n->SetName("!--x"); }, nullptr },
        { "\"/\" first", [](TxmlNode* n) { n->SetName("/x"); }, nullptr },
        { "\"/\" inside", [](TxmlNode* n) { n->SetName("a/b"); }, nullptr },
        { "blank in an attribute name", [](TxmlNode* n) { n->SetValues("a b", "w"); }, nullptr },
        { "\"=\" and quote in an attribute name", [](TxmlNode* n) { n->SetValues("a=\"b", "w"); }, nullptr },
        { "\"/\" last in an attribute name", [](TxmlNode* n) { n->SetValues("a/", "w"); }, nullptr },
        { "\"/>\" in an attribute name", [](TxmlNode* n) { n->SetValues("a/>b", "w"); }, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TxmlNode doc;
        TxmlNode* list = doc.Add("list");
        TxmlNode* e = list->Add("e");
        e->SetValues("k", "v");
        e->Prepare();
        e->SetValue("x");
        list->Add("after");
        c.Give(e);
        if (c.Line) {
            const QByteArray bytes = doc.SaveToBytes();
            EXPECT_TRUE(bytes.contains(QByteArray(c.Line) + "\r\n")) << bytes.constData();
            auto back = Parse(bytes);
            EXPECT_EQ(XmlSameTree::Difference(&doc, back.get()), QByteArray()) << bytes.constData();
            EXPECT_EQ(NotWhole(bytes), QByteArray());
            continue;
        }
        EXPECT_THROW(doc.SaveToBytes(), ExmlWriteError);
        // Left out and said so: the rest is written and reads back whole.
        e->Add("inner");
        QStringList dropped;
        const QByteArray bytes = doc.SaveToBytes({}, TWriteXMLOptions(DefaultWriteXMLOptions), &dropped);
        ASSERT_EQ(dropped.size(), 1);
        EXPECT_TRUE(dropped[0].contains("\\list")) << dropped[0].toStdString();
        EXPECT_EQ(NotWhole(bytes), QByteArray());
        auto back = Parse(bytes);
        EXPECT_NE(back->GetNode("list\\after"), nullptr);
        EXPECT_NE(back->FindNode("inner", fnRecursive), nullptr);
    }
}

// Values the writer must escape or that the reader could decode: each comes back from the file as it was
// given, as an attribute, and as the text of an element with and without children, which the format
// trims at its ends.
TEST(XmlFile, AwkwardValuesReadBackFromTheFile)
{
    const QByteArray longText = QByteArray(100000, 'x') + "<&>" + QByteArray(70000, 'y');
    const std::pair<const char*, QByteArray> cases[] = {
        { "empty", QByteArray() },
        { "markup", "<a href=\"x\">&amp; 'q' </a>" },
        { "references", "&lt; &#65; &#x41; &unknown; &" },
        { "blanks around", "  lead and trail  " },
        { "blank only", " " },
        { "line breaks", "one\r\ntwo\nthree\rfour\n" },
        { "tab and CR last", "\tx\r" },
        { "control characters",
            "a\x01\x02\x1f\x7f"
            "b" },
        { "non-ASCII", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC" },
        { "non-BMP", "\xF0\x9F\x98\x80 \xF0\x90\x8D\x88" },
        { "comment markers", "<!-- --> -- -->" },
        { "slash last", "a/" },
        { "very long", longText },
    };
    QTemporaryDir dir;
    const QString file = dir.filePath("values.xml");
    for (const auto& [what, value] : cases) {
        SCOPED_TRACE(what);
        const QString text = QString::fromUtf8(value);
        TxmlNode doc;
        TxmlNode* list = doc.Add("list");
        // Prepared first, the nodes keep their text as it stands instead of decoding it.
        TxmlNode* leaf = list->Add("leaf");
        leaf->SetValues("k", text);
        leaf->SetValue(value);
        TxmlNode* parent = list->Add("parent");
        parent->Prepare();
        parent->Add("child")->SetValues("k", text);
        parent->SetValue(value);
        list->Add("after");
        doc.SaveToFile(file);
        auto back = LoadXMLFile(file);
        TxmlNode* leafBack = back->GetNode("list\\leaf");
        TxmlNode* parentBack = back->GetNode("list\\parent");
        ASSERT_NE(leafBack, nullptr);
        ASSERT_NE(parentBack, nullptr);
        EXPECT_EQ(leafBack->GetValues("k"), text);
        EXPECT_EQ(leafBack->GetValue(), value.trimmed());
        EXPECT_EQ(
            parentBack->GetNode("child") ? parentBack->GetNode("child")->GetValues("k") : QStringLiteral("-"),
            text);
        EXPECT_EQ(parentBack->GetValue(), value.trimmed());
        EXPECT_NE(back->GetNode("list\\after"), nullptr);
        EXPECT_EQ(NotWhole(ReadBytes(file)), QByteArray());
    }
}
