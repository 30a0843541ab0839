// The file format: byte-exact writing, lenient reading, and the faults the reader and writer must avoid.
#include "Common/xml/xXML.h"
#include "Common/xml/xXMLParser.h"
#include "FileBytes.h"
#include "XmlSameTree.h"
#include "platform/CodePage.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {

// Parses into a root the parser creates and then releases to the caller.
std::unique_ptr<TxmlNode> Parse(const QByteArray& bytes)
{
    TxmlParser p(nullptr);
    p.LoadFromBuffer(bytes.constData(), bytes.size());
    return p.TakeRoot();
}

// Writes with the default options, which give the XML header and the creator comment line.
QByteArray Save(TxmlNode* root)
{
    return root->SaveToBytes();
}

// Expected bytes: the header, the creator comment, then each level indented two blanks more, with
// CRLF line ends; '&' and '<' are escaped and backslashes kept.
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
    // An empty attribute is left out of the output, so after reading back it does not exist.
    b->SetValues("login", "");
    servers->Add("note")->SetValue("a < b");
    // An unnamed child turned into a comment is written as <!--saved--> at the root's child level.
    TxmlNode* c = root.Add();
    c->SetNodeType(xnComment);
    c->SetValue("saved");
    EXPECT_EQ(Save(&root), WorkedExample);
    // Output lines count from 0: header 0, comment 1, servers 2, the first server 3.
    EXPECT_EQ(a->LineNumber(), 3);

    auto back = Parse(WorkedExample);
    // Reading back gives three root children because the creator comment is read as a comment
    // node; the next save does not write it a second time, so the bytes match.
    ASSERT_EQ(back->Count(), 3);
    EXPECT_EQ(back->Nodes(0)->NodeType(), xnComment);
    TxmlNode* s2 = back->Nodes(1)->Nodes(1);
    EXPECT_EQ(s2->GetValues("server"), QStringLiteral("D:\\x & y.db"));
    EXPECT_FALSE(s2->ValueExists("login"));
    EXPECT_EQ(back->Nodes(1)->Nodes(2)->Value(), QByteArray("a < b"));
    // The root itself has no text; the parser names its root Root, which starts every path.
    EXPECT_EQ(back->Value(), QByteArray());
    EXPECT_EQ(back->Nodes(1)->Nodes(0)->Path(), QByteArray("Root\\servers\\server"));
    EXPECT_EQ(Save(back.get()), WorkedExample);
}

TEST(XmlReader, LenientReadingCases)
{
    // Each case gives the input, the node to read, its expected text and how many children the
    // root should get.
    struct Case {
        QByteArray xml;
        QByteArray path; // child path below the root ("" for the root itself)
        QByteArray value; // expected Value
        int rootChildren; // -1: not checked
    } cases[] = {
        { "<a>  x  </a>", "a", "x", 1 },
        { "<a>x > y</a>", "a", "y", 1 },
        { "<a>   </a>", "a", "", 1 },
        { "<a>C:/dir/</a>", "a", "C:/dir/", 1 },
        { "<a>  a &amp; b  </a>", "a", "a & b", 1 },
        { "<a>&nbsp;y</a>", "a", "y", 1 },
        { "\xEF\xBB\xBF<a>v</a>", "a", "v", 1 },
        { "<a>text\r\n  <b/>\r\n</a>", "a", "", 1 }, // the line break after the last child replaces the text
        { "<a/><b/><c/>", "", "", 3 },
        { "</b><a/>", "", "", 1 },
        { "<!DOCTYPE x><?xml-stylesheet href=\"y\"?><a>1</a>", "a", "1", 1 },
        { "<a><![CDATA[a>b]]></a>", "a", ">",
            1 }, // skipped to the first ">", and that stray ">" is the last text
        { "<a>x", "a", "x", 1 },
        { "<a", "a", "", 1 },
        { "", "", "", 0 },
    };
    // In "<a>x > y</a>" the text after the stray '>' replaces "x ", so the value is "y"; "&nbsp;y"
    // decodes to a blank that trimming drops; a byte order mark and a stray end tag are skipped,
    // and truncated input keeps what was read.
    for (const Case& c : cases) {
        auto root = Parse(c.xml);
        TxmlNode* n = root->GetNode(c.path);
        // GetNode with an empty path gives null, so the root is taken directly.
        if (c.path.isEmpty())
            n = root.get();
        ASSERT_NE(n, nullptr) << c.xml.constData();
        EXPECT_EQ(n->Value(), c.value) << c.xml.constData();
        if (c.rootChildren >= 0) {
            EXPECT_EQ(root->Count(), c.rootChildren) << c.xml.constData();
        }
    }
}

TEST(XmlReader, AttributesAndEndTags)
{
    // Values may be unquoted; single quotes are kept as part of the value; blanks around '=' are
    // allowed; a CRLF inside quotes becomes two blanks; a name with no value is dropped.
    auto r = Parse("<a x=1 y='2' z = \"3\" w=\"l1\r\nl2\" flag><b/></a>");
    TxmlNode* a = r->Nodes(0);
    EXPECT_EQ(a->GetValues("x"), QStringLiteral("1"));
    EXPECT_EQ(a->GetValues("y"), QStringLiteral("'2'"));
    EXPECT_EQ(a->GetValues("z"), QStringLiteral("3"));
    EXPECT_EQ(a->GetValues("w"), QStringLiteral("l1  l2"));
    EXPECT_FALSE(a->ValueExists("flag"));
    EXPECT_EQ(a->Count(), 1);

    // Both x attributes are kept and written back in order, but lookup finds the first.
    r = Parse("<a x=\"1\" x=\"2\"/>");
    EXPECT_EQ(r->Nodes(0)->GetValues("x"), QStringLiteral("1"));
    EXPECT_EQ(Save(r.get()).split('\n').at(2), QByteArray("  <a x=\"1\" x=\"2\" />\r"));

    // A slash inside an unquoted value stays in it, and the final "/>" still closes the element,
    // so it is valid.
    r = Parse("<a x=C:/dir y=1/>");
    EXPECT_EQ(r->Nodes(0)->GetValues("x"), QStringLiteral("C:/dir"));
    EXPECT_EQ(r->Nodes(0)->GetValues("y"), QStringLiteral("1"));
    EXPECT_TRUE(r->Nodes(0)->Valid());

    // "/>" inside text closes the open element, so b becomes its sibling.
    r = Parse("<a>x/><b/>");
    EXPECT_EQ(r->Count(), 2); // "/>" closed a

    // The end tag for a closes both b and a; b never got its own end tag and stays not valid,
    // while c lands at root level.
    r = Parse("<a><b></a><c/>");
    EXPECT_TRUE(r->Nodes(0)->Valid());
    EXPECT_FALSE(r->Nodes(0)->Nodes(0)->Valid());
    EXPECT_EQ(r->Count(), 2);

    // End tags match names without regard to case.
    r = Parse("<a></A><c/>");
    EXPECT_EQ(r->Count(), 2);

    // At the end of input, open elements are kept with their children but not marked valid.
    r = Parse("<a><b>");
    EXPECT_FALSE(r->Nodes(0)->Valid());
    EXPECT_EQ(r->Nodes(0)->Nodes(0)->Name(), QByteArray("b"));

    // Attribute values keep blanks that decoding makes; element values lose them.
    r = Parse("<a v=\" &nbsp;y\">&nbsp;y</a>");
    EXPECT_EQ(r->Nodes(0)->GetValues("v"), QStringLiteral(" y"));
    EXPECT_EQ(r->Nodes(0)->Value(), QByteArray("y"));
}

TEST(XmlReader, CommentsAndDeclarations)
{
    TxmlParser p(nullptr);
    // The declaration gives no node, so the four children are a, two comments and b.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/><!-- a - b --><!--x---><b/>";
    p.LoadFromBuffer(xml.constData(), xml.size());
    EXPECT_EQ(p.Encoding(), QByteArray("windows-1252"));
    TxmlNode* r = p.Root();
    ASSERT_EQ(r->Count(), 4);
    // The declaration's pseudo-attributes never reach the first element.
    EXPECT_EQ(r->Nodes(0)->Attr(), nullptr);
    // Blanks around the comment text are trimmed, while a "-" inside it is kept.
    EXPECT_EQ(r->Nodes(1)->Value(), QByteArray("a - b"));
    EXPECT_EQ(r->Nodes(2)->Value(), QByteArray("x-")); // the first "-->" ends it
    EXPECT_EQ(r->Nodes(3)->Name(), QByteArray("b"));

    const QByteArray style
        = "<?xml version=\"1.0\" encoding=\"x\"?><?xml-stylesheet href=\"y\"?><a k=\"v\"/>";
    // r was taken from the first load, and the new a is now its first child, so the parser reads
    // again into the same root.
    p.LoadFromBuffer(style.constData(), style.size());
    // After this declaration and stylesheet instruction no encoding is reported.
    EXPECT_EQ(p.Encoding(), QByteArray());
    EXPECT_EQ(r->Nodes(0)->AttrText(), QByteArray("k=\"v\""));
}

TEST(XmlReader, EmptyTokensDoNotEndTheDocument)
{
    // An empty comment and an empty end tag are each skipped, and reading goes on to b.
    for (const char* xml : { "<a/><!----><b/>", "<a/></><b/>" }) {
        auto r = Parse(xml);
        EXPECT_NE(r->Find("b"), nullptr) << xml;
    }
}

TEST(XmlWriter, LayoutRules)
{
    // Whitespace-only and empty elements, a comment with blanks, the creator comment and an empty
    // attribute, read as they come.
    auto r = Parse(
        "<a>   </a><b></b><!-- saved --><!--created by Brackwell XML package--><c k=\"\" /><d><e/></d>");
    // An empty attribute set in code is dropped too.
    r->Nodes(4)->SetValues("k2", "");
    const QByteArray out = Save(r.get());
    // Empty elements become "<x />", the comment loses its blanks, the creator comment that was
    // read gives way to the one the writer puts at the top, and empty attributes are not written.
    EXPECT_EQ(out,
        QByteArray("<?xml version=\"1.0\"?>\r\n<!-- created by Brackwell XML package -->\r\n"
                   "  <a />\r\n  <b />\r\n  <!--saved-->\r\n  <c />\r\n  <d>\r\n    <e />\r\n  </d>\r\n"));

    // Not-valid elements stay open without wxoCloseInvalidTags. An attribute left out leaves no blank
    // before ">": the next reading finds no attribute, and its writing gives the same bytes.
    TxmlNode root;
    // Add with a name makes an element that is not valid, so neither x nor y gets an end tag.
    TxmlNode* x = root.Add("x");
    x->Add("y");
    x->SetValues("k", "");
    // Default-constructed options write neither header nor creator comment.
    EXPECT_EQ(root.SaveToBytes({}, TWriteXMLOptions()), QByteArray("  <x>\r\n    <y >\r\n"));
    // With empty attributes written, k appears as k="" and the given encoding goes into the
    // header.
    EXPECT_EQ(root.SaveToBytes("utf-8", wxoWriteXMLHeader | wxoWriteEmptyAttributes),
        QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n  <x k=\"\" >\r\n    <y >\r\n"));
    x->SetValues("k2", "v");
    EXPECT_EQ(root.SaveToBytes({}, TWriteXMLOptions()), QByteArray("  <x k2=\"v\" >\r\n    <y >\r\n"));

    // A value together with children goes on a line of its own after them, where the reader takes it
    // as the element's text.
    TxmlNode v;
    // Add without a name gives a valid element, named afterwards, so p and q are closed.
    TxmlNode* p = v.Add();
    p->SetName("p");
    p->SetValue("t&");
    p->Add()->SetName("q");
    // The value follows the children on its own line; reading takes the last text as the element's
    // value, so "t&" comes back.
    const QByteArray mixed = v.SaveToBytes({}, TWriteXMLOptions(wxoCloseInvalidTags));
    EXPECT_EQ(mixed, QByteArray("  <p>\r\n    <q />\r\n    t&amp;\r\n  </p>\r\n"));
    EXPECT_EQ(Parse(mixed)->Find("p")->Value(), QByteArray("t&"));

    QStringList lines;
    // SaveToStrings starts at indent level 1, four blanks, and gives lines without line ends.
    p->SaveToStrings(lines, 1, TWriteXMLOptions());
    EXPECT_EQ(lines, QStringList({ "    <p>", "        <q />", "        t&amp;", "    </p>" }));
}

TEST(XmlWriter, UnnamedElementsNeverWriteEmptyTags)
{
    // Without a value or attributes of its own an unnamed element is written as its children.
    TxmlNode root;
    // With only an empty attribute and a child, u is written as its child at u's own level.
    TxmlNode* u = root.Add();
    u->Add("child")->SetValue("1");
    u->SetValues("k", ""); // an empty attribute is not written anyway
    root.Add(); // nothing at all
    TxmlNode* c = root.Add(); // an unnamed comment with children, but no text
    c->SetNodeType(xnComment);
    c->Add("inner");
    const QByteArray out = root.SaveToBytes({}, TWriteXMLOptions(wxoCloseInvalidTags));
    // u and c leave only their children, and the empty unnamed child writes nothing.
    EXPECT_EQ(out, QByteArray("  <child>1</child>\r\n  <inner />\r\n"));

    // With anything of its own, writing fails before a byte is written, rather than losing it.
    struct Case {
        const char* what;
        std::function<void(TxmlNode*)> give;
        TWriteXMLOptions options;
    } cases[] = {
        { "value", [](TxmlNode* n) { n->SetValue("lost"); }, TWriteXMLOptions(wxoCloseInvalidTags) },
        { "attribute", [](TxmlNode* n) { n->SetValues("k", "v"); }, TWriteXMLOptions(wxoCloseInvalidTags) },
        { "empty attribute written", [](TxmlNode* n) { n->SetValues("k", ""); },
            TWriteXMLOptions(wxoCloseInvalidTags | wxoWriteEmptyAttributes) },
        { "comment text above children",
            [](TxmlNode* n) {
                n->SetNodeType(xnComment);
                n->SetValue("note");
            },
            TWriteXMLOptions(wxoCloseInvalidTags) },
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("unnamed.xml");
    // Each case puts an unnamed element with something of its own below a named element, after a
    // sibling, and gives it a child, so output would already be due before the writer reaches it.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TxmlNode doc;
        doc.Add("before");
        TxmlNode* n = doc.Add("outer")->Add();
        k.give(n);
        n->Add("child");
        EXPECT_THROW(doc.SaveToBytes({}, k.options), ExmlWriteError);
        if (!(k.options & wxoWriteEmptyAttributes)) { // what files are written with
            // The file holds "old" before the save; after the failed save it must still hold
            // exactly that.
            WriteBytes(path, "old");
            EXPECT_THROW(doc.SaveToFile(path), ExmlWriteError);
            EXPECT_EQ(ReadBytes(path), QByteArray("old"));
        }
        // A list that already has a line must come back with that line only.
        QStringList lines { "kept" };
        EXPECT_THROW(doc.SaveToStrings(lines, 0, k.options), ExmlWriteError);
        EXPECT_EQ(lines, QStringList { "kept" });
    }
}

TEST(XmlFile, AttributeValuesReadBackAsWritten)
{
    // What the reader would trim or turn into blanks is written as character references.
    struct Case {
        QString value;
        QByteArray written; // as it appears between the quotes
    } cases[] = {
        { QStringLiteral(" lead"), "&#32;lead" }, { QStringLiteral("trail "), "trail&#32;" },
        { QStringLiteral(" "), "&#32;" }, { QStringLiteral("  two  "), "&#32; two &#32;" },
        { QStringLiteral("in side"), "in side" },
        { QStringLiteral("/data/a\r\nb.db"), "/data/a&#13;&#10;b.db" },
        { QStringLiteral("tab\there\t"), "tab&#9;here&#9;" },
        { QString::fromUtf8("\x01\x1f\x7f"), "&#1;&#31;\x7f" },
        { QString(QChar(0)) + QStringLiteral("z"), "&#0;z" },
        { QStringLiteral("&#32; &amp; \"q\" <t>"), "&amp;#32; &amp;amp; &quot;q&quot; &lt;t&gt;" },
        { QString::fromUtf8(" \xC3\xA9\xE2\x82\xAC "), "&#32;\xC3\xA9\xE2\x82\xAC&#32;" },
        { QString::fromUtf8("\xF0\x9F\x98\x80\n"), "\xF0\x9F\x98\x80&#10;" },
        { QString::fromUtf8("\xC2\xA0nbsp\xC2\xA0"), "\xC2\xA0nbsp\xC2\xA0" }, // not trimmed
        { CodePage::ToUnicode(QByteArray("\xFF x \xC3")), "\xFF x \xC3" }, // bytes that are no UTF-8
    };
    // Each value must appear between the quotes as listed, read back equal and resave to the same
    // bytes. Leading and trailing blanks become &#32; while inner ones stay; CR, LF, tab and other
    // codes below 32 become numeric references; & " < > are escaped, the apostrophe is not, and
    // 0x7F and non-ASCII text stay as they are.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        TxmlNode root;
        root.Add("a")->SetValues("v", c.value);
        const QByteArray bytes = root.SaveToBytes();
        EXPECT_TRUE(bytes.contains("<a v=\"" + c.written + "\" />")) << bytes.constData();
        auto back = Parse(bytes);
        EXPECT_EQ(back->Find("a")->GetValues("v"), c.value);
        EXPECT_EQ(Save(back.get()), bytes); // and the next save writes the same
    }

    // Any mix of characters survives.
    const char16_t palette[] = { u' ', u'\t', u'\r', u'\n', 0, 1, 31, u'&', u'<', u'>', u'"', u'\'', u';',
        u'#', u'a', u'Z', u'/', u'=', 0xA0, 0xE9, 0x20AC, 0x7F };
    // A fixed seed keeps the 4000 strings the same on every run; each holds up to 11 characters
    // from the palette.
    std::mt19937 rng(11);
    for (int i = 0; i < 4000; ++i) {
        QString v;
        for (int k = int(rng() % 12); k > 0; --k)
            v += QChar(palette[rng() % std::size(palette)]);
        // One string in eight gets a character outside the basic plane.
        if (rng() % 8 == 0)
            v += QString::fromUtf8("\xF0\x9F\x98\x80"); // beyond the basic plane
        TxmlNode root;
        root.Add("a")->SetValues("v", v);
        auto back = Parse(root.SaveToBytes());
        ASSERT_EQ(back->Find("a")->GetValues("v"), v) << v.toStdString();
    }

    // A file written before this rule reads as it always did.
    auto old = Parse("<a v=\"  x\ty\r\nz  \" w=\"&#32;kept&#32;\"/>");
    EXPECT_EQ(old->Find("a")->GetValues("v"), QStringLiteral("x\ty  z"));
    EXPECT_EQ(old->Find("a")->GetValues("w"), QStringLiteral(" kept "));
}

TEST(XmlFile, MissingFileAtomicSaveAndErrors)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("servers.xml");
    // A missing file gives an empty root named Root instead of raising.
    auto r = LoadXMLFile(path);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Name(), QByteArray("Root"));
    EXPECT_EQ(r->Count(), 0);

    r->Add("servers")->Add("server")->SetValues("server", QString::fromUtf8("/d\xC3\xA9j\xC3\xA0.db"));
    r->SaveToFile(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\"?>\r\n"));
    // Only servers.xml is in the folder afterwards, so nothing else written while saving is left
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({ "servers.xml" })); // no temporary left

    TxmlNode existing;
    existing.Add("old");
    existing.LoadFromFile(dir.filePath("absent.xml"));
    EXPECT_EQ(existing.Count(), 1); // a missing file leaves the node as it was
    // The non-ASCII value comes back equal after the round trip.
    existing.LoadFromFile(path);
    EXPECT_EQ(existing.GetNode("servers\\server")->GetValues("server"),
        QString::fromUtf8("/d\xC3\xA9j\xC3\xA0.db"));

    // A missing folder on the path fails when creating; a folder passed as a file fails when
    // opening.
    EXPECT_THROW(r->SaveToFile(dir.filePath("no/such/dir/x.xml")), EFCreateError);
    EXPECT_THROW(LoadXMLFile(dir.path()), EFOpenError); // a folder exists but cannot be read as a file
}

TEST(XmlFile, FixtureFilesSurviveTwoSaves)
{
    // QS_TEST_DATA is a string macro naming the test data folder.
    QDir data(QStringLiteral(QS_TEST_DATA "/xml"));
    const QStringList files = data.entryList({ "*.xml" }, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        auto first = LoadXMLFile(data.filePath(name));
        // The first save may change the layout of a hand-written file; after that the tree must
        // read back the same and a second save must repeat the bytes.
        const QByteArray once = Save(first.get());
        auto second = Parse(once);
        EXPECT_EQ(XmlSameTree::Difference(first.get(), second.get()), QByteArray()) << name.toStdString();
        EXPECT_EQ(Save(second.get()), once) << name.toStdString();
    }
}

TEST(XmlFile, DeepNestingLoadsSavesAndFrees)
{
    // Each level is a separate nested element, 200000 deep; parsing, listing, searching, saving,
    // copying and freeing r, again and copy at scope end must all finish at this depth.
    const int depth = 200000;
    QByteArray xml;
    // Each level takes 7 bytes, "<n>" plus "</n>", so depth * 8 leaves room for the leaf too.
    xml.reserve(depth * 8);
    for (int i = 0; i < depth; ++i)
        xml += "<n>";
    xml += "leaf";
    for (int i = 0; i < depth; ++i)
        xml += "</n>";
    auto r = Parse(xml);
    TxmlNode* n = r.get();
    int levels = 0;
    while (n->Count() > 0) {
        n = n->Nodes(0);
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(n->Value(), QByteArray("leaf"));
    // Recursive listing finds every level, 200000 nodes.
    EXPECT_EQ(r->List("n", true)->Count(), depth);
    EXPECT_EQ(r->FindNode("missing", fnRecursive), nullptr);
    const QByteArray out = Save(r.get());
    auto again = Parse(out);
    EXPECT_EQ(Save(again.get()), out);
    TxmlNode copy;
    // Assign and CopyNode both walk the full depth; their results are not inspected.
    copy.Assign(r.get());
    copy.CopyNode(r.get(), false);
}

TEST(XmlWriter, IndentStopsGrowingAtDepth64)
{
    TxmlNode root;
    TxmlNode* n = &root;
    // 70 nested elements, none valid, so the option that closes them is needed.
    for (int i = 0; i < 70; ++i)
        n = n->Add("n");
    const QList<QByteArray> lines = root.SaveToBytes({}, TWriteXMLOptions(wxoCloseInvalidTags)).split('\n');
    EXPECT_EQ(lines.at(62), QByteArray(126, ' ') + "<n>\r");
    EXPECT_EQ(lines.at(63), QByteArray(128, ' ') + "<n>\r");
    EXPECT_EQ(lines.at(69), QByteArray(128, ' ') + "<n />\r");
}

TEST(XmlFile, StreamsAndParsingIntoAnExistingRoot)
{
    TxmlNode doc;
    doc.SetName("Settings");
    doc.Add("old");
    QBuffer in;
    in.setData("<new a=\"1\"/>");
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    {
        // Given a root, the parser reads into it: the name Settings stays and old is gone, leaving
        // only new.
        TxmlParser p(&doc);
        p.LoadFromStream(in);
        EXPECT_EQ(p.TakeRoot(), nullptr); // the parser never owns a root it was given
    }
    EXPECT_EQ(doc.Name(), QByteArray("Settings"));
    ASSERT_EQ(doc.Count(), 1);
    EXPECT_EQ(doc.Nodes(0)->Name(), QByteArray("new"));

    QBuffer out;
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Stream output without the header option has no declaration line.
    doc.SaveToStream(out, {}, TWriteXMLOptions(wxoCloseInvalidTags));
    EXPECT_EQ(out.data(), QByteArray("  <new a=\"1\" />\r\n"));
    // After writing, the root, which has no line of its own, and its child on the first output
    // line both report 0.
    EXPECT_EQ(doc.LineNumber(), 0);
    EXPECT_EQ(doc.Nodes(0)->LineNumber(), 0);
}
