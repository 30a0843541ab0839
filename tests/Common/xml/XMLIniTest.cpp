/*
 * Exercises the XML-backed settings store. Each test builds a TXMLIni over a file in a temporary
 * folder, a QBuffer stream or a node tree, opens a key, reads and writes typed values, then checks
 * the returned statuses, the tree and the bytes that were flushed. The fixture wraps OpenKey,
 * ReadString and GetCurrent so that IniCheck turns a failing status into an EIniStatus exception,
 * and the tests compare only the payload. A key must be current before values are read or written.
 * Nothing reaches the file until Flush, Reload or SetFileName writes it.
 */
#include "Common/xml/XMLIni.h"
#include "Common/xml/cmProp.h"
#include "Common/xml/xXML.h"
#include "FileBytes.h"
#include "FileSizeLimit.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <sys/stat.h>

// Lets gtest print a QString in failure messages as quoted UTF-8 text; it is found by
// argument-dependent lookup because QString lives in the global namespace.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Fixture shared by every test: a private temporary folder plus helpers that throw on a failing
// status, so a test only sees the value it asked for.
class XMLIni : public ::testing::Test {
protected:
    // Removed with its contents when the fixture is destroyed, so each test starts from an empty
    // folder and file names never clash between tests.
    QTemporaryDir Dir;
    QString Path(const QString& Name) const { return Dir.filePath(Name); }

    // Returns whether a key was opened. A failing status throws through IniCheck instead, so false
    // here means the call succeeded but found or made no key. Index -1 asks for no position.
    bool Open(IXMLIni& Ini, const QString& Key, bool CanCreate, int Index = -1)
    {
        bool opened = false;
        IniCheck(Ini.OpenKey(Key, CanCreate, Index, opened));
        return opened;
    }
    QString Read(IXMLIni& Ini, const QString& Name, const QString& Default = QString())
    {
        QString v;
        IniCheck(Ini.ReadString(Name, Default, v));
        return v;
    }
    QString KeyName(IXMLIni& Ini)
    {
        IXMLNodePtr key;
        IniCheck(Ini.GetCurrent(key));
        return key ? key->GetName() : QStringLiteral("<none>");
    }
};

TEST_F(XMLIni, KeyWalks)
{
    TXMLIni ini(Path("walks.xml"));
    // A missing key opened without CanCreate fails softly: the call succeeds, nothing is opened
    // and no key stays current, so the read below fails.
    EXPECT_FALSE(Open(ini, "a\\b", false));
    EXPECT_EQ(KeyName(ini), "<none>");
    QString v;
    EXPECT_EQ(ini.ReadString("x", "", v), INI_FAIL);

    // With CanCreate every missing level of the path is built and the last one becomes current.
    EXPECT_TRUE(Open(ini, "a\\b", true));
    EXPECT_EQ(KeyName(ini), "b");
    // A leading backslash walks from the current key, so c is made under a\b rather than under the
    // root.
    EXPECT_TRUE(Open(ini, "\\c", true));
    IXMLNodePtr key;
    IniCheck(ini.GetKeyNode(key));
    EXPECT_EQ(key->GetPath(), "Root\\a\\b\\c");
    // Without a leading backslash the path starts at the root again, giving a second c directly
    // under Root.
    EXPECT_TRUE(Open(ini, "c", true));
    IniCheck(ini.GetKeyNode(key));
    EXPECT_EQ(key->GetPath(), "Root\\c");

    // The empty path makes the root current. The root takes no values, so the write below fails.
    EXPECT_TRUE(Open(ini, "", false));
    EXPECT_EQ(KeyName(ini), "Root");
    EXPECT_EQ(ini.WriteString("x", "1"), INI_FAIL);
    // IniCheck throws EIniStatus on a failing status, and the exception carries the code compared
    // below.
    try {
        IniCheck(ini.WriteString("x", "1"));
        FAIL();
    } catch (const EIniStatus& e) {
        EXPECT_EQ(e.ErrorCode(), 0x8000FFFFu);
    }

    // On a miss FindKey leaves the deepest element it did reach current: a for "a\x", and the root
    // for "zz\x", where even the first level is absent.
    bool found = true;
    IniCheck(ini.FindKey("a\\x", found));
    EXPECT_FALSE(found);
    EXPECT_EQ(KeyName(ini), "a");
    IniCheck(ini.FindKey("zz\\x", found));
    EXPECT_EQ(KeyName(ini), "Root");
    // Names match in any letter case, and the empty segments left by a doubled or trailing
    // backslash are skipped, so "A\\B\" finds b.
    IniCheck(ini.FindKey("A\\\\B\\", found));
    EXPECT_TRUE(found);
    EXPECT_EQ(KeyName(ini), "b");
    // Relative walks need a current key.
    EXPECT_FALSE(Open(ini, "nothing", false));
    // Starts true so the check below cannot pass by leaving it untouched; the relative walk fails
    // because the failed open just above left no key current.
    bool opened = true;
    EXPECT_EQ(ini.OpenKey("\\c", true, -1, opened), INI_FAIL);
}

TEST_F(XMLIni, LookupsIgnoreCaseAndCountPositions)
{
    // Two top-level elements and no declaration; list has four children, one of them not named
    // Item.
    WriteBytes(Path("desk.xml"),
        "<Desktop "
        "Left=\"5\"/>\r\n<list><Item>a</Item><Other/"
        "><Item>b</Item><Item>c</Item></list>\r\n");
    TXMLIni ini(Path("desk.xml"));
    // Element and attribute names match in any letter case: "desktop" finds Desktop and "LEFT"
    // finds Left.
    EXPECT_TRUE(Open(ini, "desktop", false));
    EXPECT_EQ(Read(ini, "LEFT"), "5");
    // Index counts every child, whatever its name: the search starts after that
    // position.
    const struct {
        int Index;
        const char* Value;
    } cases[] = { { -1, "a" }, { 0, "b" }, { 1, "b" }, { 2, "c" }, { 3, nullptr } };
    // The children of list sit at positions 0 Item a, 1 Other, 2 Item b and 3 Item c. Index 0
    // starts at position 1, skips Other and stops at b; Index 3 leaves nothing after c, so the
    // open fails.
    for (const auto& c : cases) {
        EXPECT_EQ(Open(ini, "list\\Item", false, c.Index), c.Value != nullptr) << c.Index;
        IXMLNodePtr key;
        IniCheck(ini.GetKeyNode(key));
        // A failed open leaves no key, so the null node is compared with the null string that
        // fromLatin1(nullptr) gives.
        EXPECT_EQ(key ? key->GetValue() : QString(), QString::fromLatin1(c.Value)) << c.Index;
    }
}

TEST_F(XMLIni, TypedValues)
{
    TXMLIni ini(QString { Path("typed.xml") });
    ASSERT_TRUE(Open(ini, "k", true));
    const struct {
        const char* Text;
        bool Bool;
        int Int;
    } cases[] = { { "TRUE", true, 7 }, { "true", true, 7 }, { "1", true, 1 }, { "yes", false, 7 },
        { "0", false, 0 }, { "12x", false, 7 }, { "-12", false, -12 }, { "$10", false, 16 },
        { "", true, 7 } };
    // The table shows the parse rules. For bools "true" in any case or "1" is true, empty text
    // takes the default true, and any other text is false. For integers unreadable text such as
    // "TRUE" or "12x" takes the default 7, and a leading $ reads hexadecimal, so "$10" gives 16.
    for (const auto& c : cases) {
        IniCheck(ini.WriteString("v", c.Text));
        bool b = false;
        qint32 i = 0;
        IniCheck(ini.ReadBool("v", true, b));
        IniCheck(ini.ReadInteger("v", 7, i));
        EXPECT_EQ(b, c.Bool) << c.Text;
        EXPECT_EQ(i, c.Int) << c.Text;
    }
    bool b = true;
    // An absent value gives the default without failing.
    IniCheck(ini.ReadBool("absent", false, b));
    EXPECT_FALSE(b);
    IniCheck(ini.WriteBool("flag", true));
    // WriteBool stores the capitalised word, not 1 or 0.
    EXPECT_EQ(Read(ini, "flag"), "True");
    IniCheck(ini.WriteInteger("n", -5));
    EXPECT_EQ(Read(ini, "n"), "-5");
    EXPECT_EQ(Read(ini, "missing", "dflt"), "dflt");
    // WriteOrdValues stores the name found at the given position of the comma list, here position
    // 1.
    IniCheck(ini.WriteOrdValues("o", "cfmAsk,cfmSkip", 1));
    EXPECT_EQ(Read(ini, "o"), "cfmSkip");
    qint32 ord = 0;
    // ReadOrdValue maps the stored name back to its position in the list, so the default 9 is not
    // used.
    IniCheck(ini.ReadOrdValue("o", "cfmAsk,cfmSkip", 9, ord));
    EXPECT_EQ(ord, 1);
    qint32 count = 0;
    // Only values that were written count: v, flag, n and o make 4, while the reads of absent and
    // missing created nothing.
    IniCheck(ini.SectionCount(count));
    EXPECT_EQ(count, 4);
}

TEST_F(XMLIni, RectanglesAndPoints)
{
    TXMLIni ini(Path("rect.xml"));
    ASSERT_TRUE(Open(ini, "k", true));
    const QRect def(QPoint(10, 20), QPoint(30, 40));
    const struct {
        const char* Text;
        QRect Expected;
    } rects[] = {
        { "[1,2,3,4]", QRect(QPoint(1, 2), QPoint(3, 4)) },
        { "(1,2,3,4)", QRect(QPoint(1, 2), QPoint(3, 4)) },
        { "{1,2,3,4]", QRect(QPoint(1, 2), QPoint(3, 4)) },
        { "1,2,3,4", QRect(QPoint(1, 2), QPoint(3, 4)) },
        { " 1 , 2 ,3 , 4 ", QRect(QPoint(1, 2), QPoint(3, 4)) },
        { "[1,2,3]", QRect(QPoint(1, 2), QPoint(30, 40)) },
        { "[a,2,3,4]", QRect(QPoint(10, 2), QPoint(3, 4)) },
        { "[123456789012,2,3,4]", QRect(QPoint(1234567890, 2), QPoint(3, 4)) },
        { "7", def },
        { "", def },
    };
    // ReadRect takes the numbers as left, top, right and bottom. Brackets of any kind, even
    // unmatched, or none at all, and spaces around the numbers are accepted. A missing or
    // unreadable field keeps the default's: "[1,2,3]" keeps right and bottom 30,40, and
    // "[a,2,3,4]" keeps left 10. A single number or empty text gives the whole default.
    for (const auto& c : rects) {
        IniCheck(ini.WriteString("r", c.Text));
        QRect r;
        IniCheck(ini.ReadRect("r", def, r));
        EXPECT_EQ(r, c.Expected) << c.Text;
    }
    // Negative coordinates must survive a write and read in the bracketed comma form.
    const QRect negative(QPoint(-100, -5), QPoint(-1, 3));
    IniCheck(ini.WriteRect("r", negative));
    EXPECT_EQ(Read(ini, "r"), "[-100,-5,-1,3]");
    QRect r;
    IniCheck(ini.ReadRect("r", def, r));
    EXPECT_EQ(r, negative);

    const struct {
        const char* Text;
        QPoint Expected;
    } points[] = { { "[3,4]", QPoint(3, 4) }, { "3,4", QPoint(3, 4) }, { "7", QPoint(7, 9) },
        { "(3,4)", QPoint(8, 9) }, { "", QPoint(8, 9) } };
    // Points accept square brackets or none: "(3,4)" gives the whole default 8,9. A single number
    // sets x alone, so "7" gives 7,9.
    for (const auto& c : points) {
        IniCheck(ini.WriteString("p", c.Text));
        QPoint p;
        IniCheck(ini.ReadPoint("p", QPoint(8, 9), p));
        EXPECT_EQ(p, c.Expected) << c.Text;
    }
    IniCheck(ini.WritePoint("p", QPoint(-3, 12)));
    EXPECT_EQ(Read(ini, "p"), "[-3,12]");

    // With no key current, typed reads and writes fail rather than touching the root.
    IniCheck(ini.SetKeyNode(nullptr));
    EXPECT_EQ(ini.ReadRect("r", def, r), INI_FAIL);
    EXPECT_EQ(ini.WritePoint("p", QPoint()), INI_FAIL);
}

TEST_F(XMLIni, Lists)
{
    TXMLIni ini(Path("lists.xml"));
    ASSERT_TRUE(Open(ini, "k", true));
    // Lines split at CRLF or LF, a trailing break adds no item, and the count 2 keeps only the
    // first two lines.
    IniCheck(ini.WriteList("Recent", "one\r\ntwo\nthree\r\n", 2));
    IXMLNodePtr key;
    IniCheck(ini.GetKeyNode(key));
    EXPECT_EQ(key->FindNode("recent", false)->Count(), 2);
    // A count of 0 keeps every line, and each line becomes a child named Item under an element
    // named after the list.
    IniCheck(ini.WriteList("Recent", "one\r\ntwo\nthree\r\n", 0));
    EXPECT_EQ(key->FindNode("recent", false)->Count(), 3);
    EXPECT_EQ(key->FindNode("recent", false)->GetNode(0)->GetName(), "Item");
    QString text;
    // The list name matches in any case, and ReadList joins the items with CRLF whatever breaks
    // were written.
    IniCheck(ini.ReadList("RECENT", text));
    EXPECT_EQ(text, "one\r\ntwo\r\nthree");
    // A missing list reads as empty text and still succeeds.
    IniCheck(ini.ReadList("missing", text));
    EXPECT_EQ(text, "");
    // Writing empty text leaves the list element with no items.
    IniCheck(ini.WriteList("Recent", "", 0));
    EXPECT_EQ(key->FindNode("recent", false)->Count(), 0);
    // Lists work at the root as well.
    ASSERT_TRUE(Open(ini, "", false));
    IniCheck(ini.WriteList("Top", "x", 0));
    IniCheck(ini.ReadList("Top", text));
    EXPECT_EQ(text, "x");
    qint32 count = -1;
    // SectionCount counts values, not child elements: the Top list now under the root gives 0.
    IniCheck(ini.SectionCount(count));
    EXPECT_EQ(count, 0);
    IXMLNodePtr root;
    IniCheck(ini.GetRoot(root));
    // Values put on the root directly can be read at the root, although writing one through the
    // store fails there.
    root->SetValues("mode", "b");
    qint32 ord = -1;
    IniCheck(ini.ReadOrdValue("mode", "a,b", 0, ord));
    EXPECT_EQ(ord, 1);
    EXPECT_EQ(ini.WriteOrdValues("mode", "a,b", 0), INI_FAIL);
}

TEST_F(XMLIni, OpenKeyByAttribute)
{
    WriteBytes(Path("attr.xml"), "<a><b name=\"y\"/></a>");
    TXMLIni ini(Path("attr.xml"));
    bool opened = true;
    // The second argument selects among elements of that name by an attribute value: no b has
    // name=x, so nothing opens and no key stays current.
    IniCheck(ini.OpenKey("a\\b", "name=x", false, opened));
    EXPECT_FALSE(opened);
    EXPECT_EQ(KeyName(ini), "<none>");
    // The test expects the filter text "&Y" to select the b whose name is y.
    IniCheck(ini.OpenKey("a\\b", "name=&Y", false, opened));
    EXPECT_TRUE(opened);
    // With CanCreate and no match, a new b carrying the attribute is added beside the old one, so
    // a then holds two children.
    IniCheck(ini.OpenKey("a\\b", "name=x", true, opened));
    EXPECT_TRUE(opened);
    EXPECT_EQ(Read(ini, "name"), "x");
    IXMLNodePtr root;
    IniCheck(ini.GetRoot(root));
    EXPECT_EQ(root->FindNode("a", false)->Count(), 2);
    // The trailing backslash is ignored, missing levels are made, and only the text between the
    // first and second = becomes the value, giving id 7.
    IniCheck(ini.OpenKey("new\\deep\\c\\", "id=7=junk", true, opened));
    EXPECT_TRUE(opened);
    EXPECT_EQ(KeyName(ini), "c");
    EXPECT_EQ(Read(ini, "id"), "7");
    // The attribute form refuses a path that starts with a backslash, even while c is current.
    EXPECT_EQ(ini.OpenKey("\\z", "id=1", true, opened), INI_FAIL);
}

TEST_F(XMLIni, SectionsBookmarksAndMoves)
{
    TXMLIni ini(Path("moves.xml"));
    ASSERT_TRUE(Open(ini, "old", true));
    IniCheck(ini.WriteString("v", "kept"));
    ASSERT_TRUE(Open(ini, "old\\child", true));
    qint32 mark = 0;
    // A bookmark is a nonzero number for the current element. SetBookmark returns to that element
    // after other keys were opened, and 0 clears it.
    IniCheck(ini.GetBookmark(mark));
    EXPECT_NE(mark, 0);
    ASSERT_TRUE(Open(ini, "other\\new", true));
    IniCheck(ini.WriteString("junk", "1"));
    IniCheck(ini.SetBookmark(mark));
    EXPECT_EQ(KeyName(ini), "child");
    qint32 none = -1;
    IniCheck(ini.SetBookmark(0));
    IniCheck(ini.GetBookmark(none));
    EXPECT_EQ(none, 0);

    IXMLNodePtr moved;
    // MoveKey hands back the element now standing under the old name and makes it current; the
    // comments below show where the content went.
    IniCheck(ini.MoveKey("old", "other\\new", moved));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->GetName(), "old");
    EXPECT_EQ(KeyName(ini), "old");
    IXMLNodePtr root;
    IniCheck(ini.GetRoot(root));
    // The old element keeps its content under the new name; an empty one stands
    // under the old name.
    IXMLNodePtr renamed = root->FindNode("new", false);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->GetValues("v"), "kept");
    EXPECT_EQ(renamed->Count(), 1);
    EXPECT_EQ(moved->GetValues("junk"), "");
    EXPECT_EQ(root->GetNode(2)->GetName(), "old");
    // The bookmark's element still exists (it moved with its parent).
    IniCheck(ini.SetBookmark(mark));
    EXPECT_EQ(KeyName(ini), "child");

    // Moves into the key's own subtree, onto an ancestor or onto itself change
    // nothing.
    IniCheck(ini.GetRoot(root));
    // A snapshot of the whole tree's bytes shows that each refused move leaves the tree exactly as
    // it was.
    const QByteArray before = UnwrapXMLNode(root)->SaveToBytes();
    const struct {
        const char* Old;
        const char* New;
    } refused[] = { { "new", "new\\child" }, { "new\\child", "new" }, { "new", "NEW" }, { "x", "x\\y" },
        { "new", "" }, { "", "z" }, { "new", "\\sub" } };
    // Refused cases: into the key's own subtree, onto an ancestor, onto the same name in another
    // case, from a missing key, to or from the empty path, and to a relative path.
    for (const auto& keys : refused) {
        IXMLNodePtr result;
        EXPECT_EQ(ini.MoveKey(keys.Old, keys.New, result), INI_FAIL) << keys.Old << " -> " << keys.New;
        EXPECT_EQ(UnwrapXMLNode(root)->SaveToBytes(), before);
    }

    ASSERT_TRUE(Open(ini, "new\\child", false));
    // Deleting the current key leaves none current, and a bookmark to an element inside it can no
    // longer be set.
    IniCheck(ini.SectionDelete());
    EXPECT_EQ(KeyName(ini), "<none>");
    EXPECT_EQ(ini.SetBookmark(mark), INI_FAIL);
    ASSERT_TRUE(Open(ini, "new", false));
    // SectionClear drops the values but keeps the element open, so the count falls to 0.
    IniCheck(ini.SectionClear());
    qint32 count = -1;
    IniCheck(ini.SectionCount(count));
    EXPECT_EQ(count, 0);
    ASSERT_TRUE(Open(ini, "", false));
    // At the root the section calls fail, while Sort and MergeFileName report success; Check then
    // reports the tree as consistent after all the moves and deletions.
    EXPECT_EQ(ini.SectionClear(), INI_FAIL);
    EXPECT_EQ(ini.SectionDelete(), INI_FAIL);
    EXPECT_EQ(ini.AddItem(1), INI_FAIL);
    EXPECT_EQ(ini.Sort(1), INI_OK);
    EXPECT_EQ(ini.MergeFileName("x"), INI_OK);
    bool ok = false;
    IniCheck(ini.Check(ok));
    EXPECT_TRUE(ok);
}

TEST_F(XMLIni, DesktopFileRoundTripsByteForByte)
{
    // The folders on this path do not exist yet; the first Flush has to create them.
    const QString desktop = Path("data/Quillstone/desktop.xml");
    {
        TXMLIni ini(desktop);
        ASSERT_TRUE(Open(ini, "desktop", true));
        IniCheck(ini.WriteRect("Bounds", QRect(QPoint(10, 20), QPoint(810, 620))));
        IniCheck(ini.WriteBool("Maximized", false));
        IniCheck(ini.WriteInteger("TreeWidth", 249));
        IniCheck(ini.WriteString("Title", "a < b & \"c\" äö"));
        IniCheck(ini.WriteList("Recent", "/x/a.db\n/y/b.db", 0));
        bool written = false;
        IniCheck(ini.Flush(written)); // makes the missing folders too
        EXPECT_TRUE(written);
    }
    // The store went out of scope before this read, so these bytes are only what Flush wrote.
    const QByteArray first = ReadBytes(desktop);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.startsWith("<?xml"));
    // Values appear as attributes in the order they were written, with bools as words and
    // rectangles in bracketed form.
    EXPECT_TRUE(first.contains("<desktop Bounds=\"[10,20,810,620]\" "
                               "Maximized=\"False\" TreeWidth=\"249\""));
    // Markup characters and quotes are written as entities, and non-ASCII letters stay as their
    // UTF-8 bytes.
    EXPECT_TRUE(first.contains("Title=\"a &lt; b &amp; &quot;c&quot; \xC3\xA4\xC3\xB6\""));
    EXPECT_TRUE(first.contains("<Item>/x/a.db</Item>"));

    TXMLIni again(desktop);
    ASSERT_TRUE(Open(again, "Desktop", false));
    QRect bounds;
    IniCheck(again.ReadRect("bounds", QRect(), bounds));
    EXPECT_EQ(bounds, QRect(QPoint(10, 20), QPoint(810, 620)));
    EXPECT_EQ(Read(again, "title"), "a < b & \"c\" äö");
    QString recent;
    IniCheck(again.ReadList("recent", recent));
    // Written with LF breaks, the list reads back joined with CRLF.
    EXPECT_EQ(recent, "/x/a.db\r\n/y/b.db");
    bool written = false;
    // Flushing a store that changed nothing must rewrite the same bytes, so loading and saving is
    // stable.
    IniCheck(again.Flush(written));
    EXPECT_TRUE(written);
    EXPECT_EQ(ReadBytes(desktop), first);
}

// Every kind of value the store writes, awkward ones included, comes back from a store opened afresh on
// the flushed file.
TEST_F(XMLIni, EveryWriterReadsBackFromAFreshStore)
{
    const QString texts[] = {
        QString(),
        " <a href=\"x\">&amp; 'q' </a> ",
        "  blanks around  ",
        "one\r\ntwo\nthree\rfour",
        QString::fromUtf8("a\x01\x02\x1f\x7f"
                          "b\tc"),
        QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"),
        "<!-- -->",
        QString(70000, QLatin1Char('x')) + "&<>",
    };
    // Zero, minus one and both ends of the 32-bit range, so sign handling and overflow at the
    // limits are both covered.
    const qint32 integers[]
        = { 0, -1, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max() };
    const QRect rect(QPoint(-100, -5), QPoint(std::numeric_limits<int>::max(), 3));
    const QPoint point(std::numeric_limits<int>::min(), 12);
    // Items of a list hold no line break, and the format trims each at its ends as the text of an element.
    const QString list = QString::fromUtf8("first\r\n<b> & \"c\"\r\n\r\n\xF0\x9F\x98\x80 \x01 'q'\r\nlast");
    const QString name = Path("every.xml");
    {
        TXMLIni ini(name);
        ASSERT_TRUE(Open(ini, "desktop\\values", true));
        // The pointer difference &t - texts is the array index, so the values are named s0 to s7
        // in order.
        for (const QString& t : texts)
            IniCheck(ini.WriteString(QStringLiteral("s%1").arg(&t - texts), t));
        for (const qint32& i : integers)
            IniCheck(ini.WriteInteger(QStringLiteral("i%1").arg(&i - integers), i));
        IniCheck(ini.WriteBool("yes", true));
        IniCheck(ini.WriteBool("no", false));
        IniCheck(ini.WriteRect("rect", rect));
        IniCheck(ini.WritePoint("point", point));
        IniCheck(ini.WriteList("list", list, 0));
        IniCheck(ini.WriteList("empty", QString(), 0));
        IniCheck(ini.WriteOrdValues("ord", "cfmAsk,cfmSkip,cfmLast", 2));
        bool written = false;
        IniCheck(ini.Flush(written));
        ASSERT_TRUE(written);
        // A successful flush leaves no error text behind.
        EXPECT_TRUE(ini.FlushError().isEmpty());
    }
    TXMLIni ini(name);
    ASSERT_TRUE(Open(ini, "desktop\\values", false));
    for (const QString& t : texts)
        EXPECT_EQ(Read(ini, QStringLiteral("s%1").arg(&t - texts), "default"), t.isEmpty() ? "default" : t)
            << &t - texts;
    for (const qint32& i : integers) {
        qint32 back = 7;
        IniCheck(ini.ReadInteger(QStringLiteral("i%1").arg(&i - integers), 7, back));
        EXPECT_EQ(back, i);
    }
    bool yes = false, no = true;
    IniCheck(ini.ReadBool("yes", false, yes));
    IniCheck(ini.ReadBool("no", true, no));
    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    QRect r;
    IniCheck(ini.ReadRect("rect", QRect(), r));
    EXPECT_EQ(r, rect);
    QPoint p;
    IniCheck(ini.ReadPoint("point", QPoint(), p));
    EXPECT_EQ(p, point);
    QString text;
    IniCheck(ini.ReadList("list", text));
    EXPECT_EQ(text, list);
    IniCheck(ini.ReadList("empty", text));
    EXPECT_EQ(text, QString());
    qint32 ord = -1;
    IniCheck(ini.ReadOrdValue("ord", "cfmAsk,cfmSkip,cfmLast", 0, ord));
    EXPECT_EQ(ord, 2);
}

TEST_F(XMLIni, FlushWritesOnlyWhenAskedAndAtomically)
{
    const QString name = Path("flush.xml");
    WriteBytes(name, "<desktop a=\"1\"/>");
    const QByteArray original = ReadBytes(name);
    {
        // Released without Flush: the change to a is dropped and the file must keep its old bytes.
        auto ini = std::make_shared<TXMLIni>(name);
        ASSERT_TRUE(Open(*ini, "desktop", false));
        IniCheck(ini->WriteString("a", "2"));
    } // released without Flush: the file stays as it was
    EXPECT_EQ(ReadBytes(name), original);

    TXMLIni ro(name);
    // A read-only store still changes its tree in memory, but Flush reports that nothing was
    // written.
    IniCheck(ro.SetReadOnly(true));
    bool isRo = false;
    IniCheck(ro.GetReadOnly(isRo));
    EXPECT_TRUE(isRo);
    ASSERT_TRUE(Open(ro, "desktop", false));
    IniCheck(ro.WriteString("a", "3")); // the tree still changes
    EXPECT_EQ(Read(ro, "a"), "3");
    bool written = true;
    IniCheck(ro.Flush(written));
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadBytes(name), original);

    // The extra parentheses keep this a variable definition; without them the line would declare a
    // function.
    TXMLIni nameless((QString()));
    IniCheck(nameless.Flush(written));
    EXPECT_FALSE(written);
    bool opened = true;
    // Made without a name, the store has no tree, so even a creating OpenKey fails.
    EXPECT_EQ(nameless.OpenKey("x", true, -1, opened), INI_FAIL);

    // A file that cannot be written reports false and succeeds; nothing is cut.
    const QString blocked = Path("blocked.xml");
    TXMLIni cannot(blocked);
    ASSERT_TRUE(Open(cannot, "k", true));
    // The folder is made after the store opened, so only the later Flush meets it.
    QDir().mkpath(blocked + "/inside"); // a folder now stands where the file should go
    IniCheck(cannot.Flush(written));
    EXPECT_FALSE(written);
    EXPECT_TRUE(QFileInfo::exists(blocked + "/inside"));
    WriteBytes(Path("afile"), "x");
    // A path that runs through a regular file cannot get its folders made: Flush reports false and
    // the file is not touched.
    TXMLIni underFile(Path("afile/sub/desktop.xml"));
    ASSERT_TRUE(Open(underFile, "k", true));
    IniCheck(underFile.Flush(written));
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadBytes(Path("afile")), "x");
}

// A settings file of the user's own mode that is removed while the program runs comes back with the next
// Flush no more open than it was, whatever the user's mask would give a new file.
TEST_F(XMLIni, AFileWrittenAnewIsNoMoreOpenThanTheOneRead)
{
    for (const mode_t mode : { mode_t(0600), mode_t(0640) }) {
        SCOPED_TRACE(mode);
        // Formatting the mode in base 8 gives each case its own file, such as desktop-600.xml.
        const QString name = Path(QStringLiteral("desktop-%1.xml").arg(mode, 0, 8));
        WriteBytes(name, "<desktop a=\"1\"/>");
        ASSERT_EQ(chmod(QFile::encodeName(name).constData(), mode), 0);
        // The store is made while the file exists; the file is removed before the flush, so only
        // the mode seen on opening can set the new file's permissions.
        TXMLIni ini(name);
        ASSERT_TRUE(QFile::remove(name));
        ASSERT_TRUE(Open(ini, "desktop", false));
        IniCheck(ini.WriteString("a", "2"));
        bool written = false;
        // A mask of 022 alone would give a new file 0644; the check below expects the old file's
        // mode instead. umask returns the previous mask, which is restored right after.
        const mode_t mask = umask(022);
        IniCheck(ini.Flush(written));
        umask(mask);
        EXPECT_TRUE(written);
        struct stat st { };
        ASSERT_EQ(stat(QFile::encodeName(name).constData(), &st), 0);
        // Only the permission bits are compared, not the file type bits.
        EXPECT_EQ(st.st_mode & 07777, mode);
        TXMLIni fresh(name);
        ASSERT_TRUE(Open(fresh, "desktop", false));
        EXPECT_EQ(Read(fresh, "a"), "2");
    }
}

// A flush that cannot write the whole file (a full disk, here a file size limit; a folder that cannot be
// written) reports not written, says why, and leaves the old file as it was: a store opened afresh reads
// the old settings. Once there is room again the next flush writes the new ones.
TEST_F(XMLIni, AFlushThatCannotWriteKeepsTheOldFile)
{
    // The test folder must be readable and searchable by others so that the case run as another
    // user can still reach its own folder.
    QFile::setPermissions(Dir.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther);
    struct Case {
        const char* What;
        int Lines; // of the recent list: below and above a page
        qint64 Limit; // -1: the folder cannot be written instead
        const char* Reason;
    } cases[] = {
        { "nothing fits", 2, 0, "File too large" },
        { "one byte fits", 2, 1, "File too large" },
        { "cut in the middle", 2, 200, "File too large" },
        { "cut before a page", 200, 4095, "File too large" },
        { "cut at a page", 200, 4096, "File too large" },
        { "cut past a page", 200, 4097, "File too large" },
        { "folder not writable", 200, -1, "Permission denied" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const QString folder = Path(c.What);
        const QString name = folder + "/desktop.xml";
        // Builds the recent list for a case; 200 lines take well past one 4096-byte page, while 2
        // lines stay far below it.
        auto recent = [&](const QString& stem) {
            QStringList lines;
            for (int i = 0; i < c.Lines; ++i)
                lines << QStringLiteral("/home/user/%1-%2.db").arg(stem).arg(i);
            return lines.join('\n');
        };
        TXMLIni ini(name);
        ASSERT_TRUE(Open(ini, "desktop", true));
        IniCheck(ini.WriteInteger("tree", 200));
        IniCheck(ini.WriteList("Recent", recent("old"), 0));
        bool written = false;
        IniCheck(ini.Flush(written));
        ASSERT_TRUE(written);
        // The bytes of the first successful flush, which every failed flush below must leave in
        // place.
        const QByteArray old = ReadBytes(name);

        IniCheck(ini.WriteInteger("tree", 300));
        IniCheck(ini.WriteList("Recent", recent("new"), 0));
        written = true;
        if (c.Limit >= 0) {
            // Limits the size of files written while this block runs, to the case's byte count.
            FileSizeLimit fsize { rlim_t(c.Limit) };
            EXPECT_EQ(ini.Flush(written), INI_OK);
        } else {
            QFile::setPermissions(folder,
                QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                    | QFile::ExeOther);
            // This flush runs as another user, against a folder that no longer has a write bit.
            AsUnprivilegedUser nobody;
            EXPECT_EQ(ini.Flush(written), INI_OK);
        }
        // Gives the owner write permission again, so the checks below and the next flush can
        // proceed.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_FALSE(written);
        EXPECT_TRUE(ini.FlushError().contains(name)) << ini.FlushError().toStdString();
        EXPECT_TRUE(ini.FlushError().contains(c.Reason)) << ini.FlushError().toStdString();
        EXPECT_EQ(ReadBytes(name), old);
        // Hidden files are listed too, so a temporary file left behind by the failed flush would
        // show up here.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { "desktop.xml" });
        {
            TXMLIni fresh(name);
            ASSERT_TRUE(Open(fresh, "desktop", false));
            qint32 tree = 0;
            IniCheck(fresh.ReadInteger("tree", 0, tree));
            EXPECT_EQ(tree, 200);
            QString list;
            IniCheck(fresh.ReadList("Recent", list));
            EXPECT_TRUE(list.startsWith("/home/user/old-0.db"));
        }

        // With the limit gone the same store flushes again, and the new values must reach the
        // file.
        IniCheck(ini.Flush(written));
        EXPECT_TRUE(written);
        EXPECT_TRUE(ini.FlushError().isEmpty());
        TXMLIni fresh(name);
        ASSERT_TRUE(Open(fresh, "desktop", false));
        qint32 tree = 0;
        IniCheck(fresh.ReadInteger("tree", 0, tree));
        EXPECT_EQ(tree, 300);
    }
}

// An element without a name has no tag to hold its value or attributes, nor has one whose name the reader
// would take otherwise. It is left out and reported, and every other setting is saved, now and at every
// later Flush, to a file or a stream.
TEST_F(XMLIni, AnUnnamedElementNeverBlocksTheSave)
{
    struct Case {
        const char* What;
        std::function<void(const IXMLNodePtr&)> Give;
    } cases[] = {
        { "value", [](const IXMLNodePtr& n) { n->SetValue("lost"); } },
        { "attribute", [](const IXMLNodePtr& n) { n->SetValues("k", "lost"); } },
        // A name the reader would take as a declaration, which would end the key early.
        { "name read otherwise", [](const IXMLNodePtr& n) { n->SetName("x?y"); } },
    };
    // Static so the captureless lambda below can reach it; only a lambda without captures converts
    // to the function pointer that qInstallMessageHandler takes.
    static QStringList warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        warnings.clear();
        const QString name = Path(QStringLiteral("unnamed-%1.xml").arg(c.What));
        QBuffer buffer;
        ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
        // One store writes to a file and one to a stream; both must drop the bad element in the
        // same way.
        TXMLIni file(name), stream(&buffer);
        for (IXMLIni* ini : { static_cast<IXMLIni*>(&file), static_cast<IXMLIni*>(&stream) }) {
            ASSERT_TRUE(Open(*ini, "desktop", true));
            IniCheck(ini->WriteString("a", "1"));
            IXMLNodePtr key;
            IniCheck(ini->GetKeyNode(key));
            // Add with no name gives an element without a tag; each case then gives it something
            // that would need one.
            IXMLNodePtr bad = key->Add();
            c.Give(bad);
            // The unnamed element's named child is still saved, and it appears directly under
            // desktop in the expected tail.
            bad->Add("inner")->SetValues("n", "2");
            // Two flushes per store, with a new value each time, show that a later save is not
            // blocked either.
            for (const char* later : { "b", "c" }) {
                IniCheck(ini->WriteString(later, "3"));
                bool written = false;
                EXPECT_EQ(ini->Flush(written), INI_OK);
                EXPECT_TRUE(written);
            }
        }
        // Expected tail of the document: the bad element is gone, inner sits under desktop, and
        // the format uses two-space indents and CRLF breaks.
        const QByteArray saved
            = "  <desktop a=\"1\" b=\"3\" c=\"3\" >\r\n    <inner n=\"2\" />\r\n  </desktop>\r\n";
        EXPECT_TRUE(ReadBytes(name).endsWith(saved)) << ReadBytes(name).constData();
        EXPECT_TRUE(buffer.data().endsWith(saved)) << buffer.data().constData();
        ASSERT_EQ(warnings.size(), 4); // each flush of each store tells
        EXPECT_TRUE(warnings.at(0).contains(name));
        EXPECT_TRUE(warnings.at(0).contains("Root\\desktop"));
    }
    // Restores the previous handler so later tests log as usual.
    qInstallMessageHandler(previous);
}

TEST_F(XMLIni, FileNameChanges)
{
    const QString a = Path("a.xml"), b = Path("b.xml");
    WriteBytes(a, "<k v=\"from a\"/>");
    WriteBytes(b, "<k v=\"from b\"/>");
    TXMLIni ini(a);
    ASSERT_TRUE(Open(ini, "k", false));
    IniCheck(ini.WriteString("v", "changed"));
    IniCheck(ini.Reload()); // only flushes
    EXPECT_EQ(Read(ini, "v"), "changed");
    EXPECT_TRUE(ReadBytes(a).contains("changed"));

    IniCheck(ini.SetFileName(b)); // flushes a, then reads b
    ASSERT_TRUE(Open(ini, "k", false));
    EXPECT_EQ(Read(ini, "v"), "from b");
    QString fileName;
    IniCheck(ini.GetFileName(fileName));
    EXPECT_EQ(fileName, b);

    // Another letter case is another file here; a missing file gives an empty
    // tree.
    IniCheck(ini.SetFileName(Path("B.xml")));
    EXPECT_FALSE(Open(ini, "k", false));
    IXMLNodePtr root;
    IniCheck(ini.GetRoot(root));
    EXPECT_EQ(root->Count(), 0);

    // An unreadable file leaves the store without a tree until another name is
    // set.
    QDir().mkpath(Path("dir.xml"));
    // A folder under the name cannot be read: the call fails and the store has no tree until
    // another name is set.
    EXPECT_EQ(ini.SetFileName(Path("dir.xml")), INI_FAIL);
    IniCheck(ini.GetRoot(root));
    EXPECT_EQ(root, nullptr);
    // A throwaway bool lives to the end of the full expression and serves only as the out
    // parameter.
    EXPECT_EQ(ini.OpenKey("k", true, -1, *std::make_unique<bool>().get()), INI_FAIL);
    IniCheck(ini.SetFileName(a));
    EXPECT_TRUE(Open(ini, "k", false));

    // No name reads like a missing file: an empty tree with the root current, which no flush writes.
    IniCheck(ini.WriteString("v", "last"));
    // The folder's file list, taken now, shows at the end that the nameless store created no file.
    const QStringList files = QDir(Dir.path()).entryList(QDir::Files);
    IniCheck(ini.SetFileName("")); // flushes a first
    EXPECT_TRUE(ReadBytes(a).contains("last"));
    IniCheck(ini.GetRoot(root));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Count(), 0);
    EXPECT_EQ(root->GetName(), "Root");
    EXPECT_EQ(KeyName(ini), "Root");
    ASSERT_TRUE(Open(ini, "k", true));
    IniCheck(ini.WriteString("v", "nowhere"));
    bool written = true;
    IniCheck(ini.Flush(written));
    EXPECT_FALSE(written);
    IniCheck(ini.GetFileName(fileName));
    EXPECT_EQ(fileName, "");
    EXPECT_TRUE(ReadBytes(a).contains("last"));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), files);

    // Made with no name, the store has no tree until one is set.
    TXMLIni unnamed((QString()));
    IniCheck(unnamed.GetRoot(root));
    EXPECT_EQ(root, nullptr);
}

TEST_F(XMLIni, CorruptOrTruncatedFilesNeverCrashNorVanish)
{
    const QByteArray full = "<?xml version=\"1.0\"?>\r\n<desktop Left=\"5\" Title=\"a&amp;b\">\r\n"
                            "  <Recent>\r\n    <Item>x</Item>\r\n  </Recent>\r\n</desktop>\r\n";
    QList<QByteArray> inputs;
    // Every prefix of a valid document, cut every 7 bytes and starting with the empty one.
    for (int cut = 0; cut < full.size(); cut += 7)
        inputs << full.left(cut);
    // Other broken inputs; the explicit length 12 keeps the leading zero byte inside the data.
    inputs << QByteArray("<desktop Left=\"5") << QByteArray("\x00\xff<<>>&&;</>", 12)
           << QByteArray("<a><b></a></b><c d=e f='g'>") << QByteArray(2000, '<')
           << QByteArray("<!-- never closed");
    int index = 0;
    for (const QByteArray& bytes : inputs) {
        const QString name = Path(QStringLiteral("corrupt%1.xml").arg(index++));
        WriteBytes(name, bytes);
        TXMLIni ini(name);
        // Opening must not rewrite the file; only the Flush below may.
        EXPECT_EQ(ReadBytes(name), bytes) << "reading changed the file";
        bool opened = false;
        // Whether desktop survived the damage varies by input, so only the creating open's status
        // is checked.
        IniCheck(ini.OpenKey("desktop", true, -1, opened));
        IniCheck(ini.WriteString("Check", "ok"));
        bool written = false;
        IniCheck(ini.Flush(written));
        EXPECT_TRUE(written);
        // What was written reads back as a well-formed document holding the new
        // value.
        TXMLIni back(name);
        ASSERT_TRUE(Open(back, "desktop", false)) << bytes.toStdString();
        EXPECT_EQ(Read(back, "check"), "ok");
        // Two fresh stores flush unchanged in turn, and the second must write exactly the bytes of
        // the first.
        TXMLIni again(name);
        IniCheck(again.Flush(written));
        const QByteArray once = ReadBytes(name);
        TXMLIni twice(name);
        IniCheck(twice.Flush(written));
        EXPECT_EQ(ReadBytes(name), once);
    }
}

TEST_F(XMLIni, StoresSharingATree)
{
    const QString name = Path("shared.xml");
    auto first = std::make_shared<TXMLIni>(name);
    ASSERT_TRUE(Open(*first, "a", true));
    // The copy shares the first store's tree and starts on its current key.
    auto second = std::make_shared<TXMLIni>(*first);
    EXPECT_EQ(KeyName(*second), "a");
    IniCheck(second->WriteString("v", "from second"));
    EXPECT_EQ(Read(*first, "v"), "from second");
    QString fileName;
    IniCheck(second->GetFileName(fileName));
    EXPECT_EQ(fileName, name);

    // The first store deletes the second's current key: the second fails instead
    // of touching freed memory.
    ASSERT_TRUE(Open(*second, "a\\b", true));
    ASSERT_TRUE(Open(*first, "a", false));
    IniCheck(first->SectionDelete());
    QString v;
    // Deleting a also removed b, the second store's current key, so its reads and lookups fail.
    EXPECT_EQ(second->ReadString("x", "", v), INI_FAIL);
    IXMLNodePtr key;
    EXPECT_EQ(second->GetKeyNode(key), INI_FAIL);

    // Releasing the second frees nothing; releasing the first keeps the tree for
    // the second.
    ASSERT_TRUE(Open(*second, "c", true));
    second.reset();
    ASSERT_TRUE(Open(*first, "c", false));
    auto third = std::make_shared<TXMLIni>(*first);
    // The tree outlives the first store because the third still shares it, so the third's flush
    // writes it.
    first.reset();
    IniCheck(third->WriteString("still", "here"));
    bool written = false;
    IniCheck(third->Flush(written));
    EXPECT_TRUE(written);
    EXPECT_TRUE(ReadBytes(name).contains("still=\"here\""));

    // A store over a node it does not own.
    TxmlNode doc;
    {
        TXMLIni over(&doc);
        EXPECT_EQ(KeyName(over), "<none>");
        EXPECT_TRUE(Open(over, "x\\y", true));
        IniCheck(over.WriteString("k", "v"));
    }
    EXPECT_EQ(doc.GetNode("x\\y")->GetValues("k"), "v");
    TXMLIni over(&doc);
    // Wraps a raw node so that it can serve as root; the key below is then looked up under x.
    IXMLNodePtr foreignRoot = TXMLNodeWrap::Create(doc.FindNode("x"));
    IniCheck(over.SetRoot(foreignRoot));
    IniCheck(over.SetKeyNode(foreignRoot->FindNode("y", false)));
    EXPECT_EQ(Read(over, "k"), "v");
}

TEST_F(XMLIni, StreamStore)
{
    QBuffer buffer;
    buffer.setData("<desktop a=\"1\"/>");
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    TXMLIni ini(&buffer);
    ASSERT_TRUE(Open(ini, "desktop", false));
    EXPECT_EQ(Read(ini, "a"), "1");
    IniCheck(ini.WriteString("a", "2"));
    // The buffer position after reading; Flush writes from there, so the new value is looked for
    // past this point.
    const qint64 end = buffer.pos();
    bool written = false;
    IniCheck(ini.Flush(written));
    EXPECT_TRUE(written);
    EXPECT_TRUE(buffer.data().mid(end).contains("a=\"2\""));
    QString fileName = "x";
    IniCheck(ini.GetFileName(fileName));
    // A stream store has no file name and clears the out parameter.
    EXPECT_EQ(fileName, "");
}

TEST_F(XMLIni, PublishedPropertiesThroughAFile)
{
    const QString name = Path("props.xml");
    {
        TXMLIni ini(name);
        TCustomProperties props;
        props.SetCheckFileMode(TCustomProperties::cfmRename);
        props.SetJournalFileName("/var/log/job & more.log");
        // SaveToIni throws because the root is current and the root takes no values.
        EXPECT_THROW(props.SaveToIni(ini),
            EIniStatus); // the root is current: no key open
        ASSERT_TRUE(Open(ini, "Jobs\\Convert", true));
        props.SaveToIni(ini);
        bool written = false;
        IniCheck(ini.Flush(written));
        ASSERT_TRUE(written);
    }
    // Every published property is written as an attribute, defaults included, with & in the
    // journal path escaped as an entity.
    EXPECT_TRUE(ReadBytes(name).contains("<Convert KeepFolderStructure=\"True\" CheckFileMode=\"cfmRename\" "
                                         "DeleteOriginals=\"False\" JournalFileName=\"/var/log/job &amp; "
                                         "more.log\""));
    TXMLIni ini(name);
    // The lowercase path shows that properties load through case-insensitive keys.
    ASSERT_TRUE(Open(ini, "jobs\\convert", false));
    TCustomProperties loaded;
    loaded.LoadFromIni(ini);
    EXPECT_EQ(loaded.CheckFileMode(), TCustomProperties::cfmRename);
    EXPECT_EQ(loaded.JournalFileName(), "/var/log/job & more.log");
}
} // namespace
