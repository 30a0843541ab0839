/*
 * Tests how TCustomProperties and its subclasses write their published Qt properties into an
 * IXMLIni store and read them back. A small in-memory store, TKeyIni, keeps name/value pairs in
 * the order they were written, so a test can check exactly which attributes a save produced and in
 * what order. TXMLIni backs the tests that go through a real file, including one where the disk
 * refuses a flush. Three property classes supply the cases: TJobProps for order, skipped and
 * special properties, TRectProps for a type with no text form, and TValueProps for one property of
 * each value type followed by a sentinel. The fixture clears the shared last-destination state
 * around every test, because InitDestination both reads and updates it.
 */
#include "ByteTempDir.h"
#include "Common/xml/XMLIni.h"
#include "Common/xml/cmProp.h"
#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "platform/CodePage.h"
#include <QDir>
#include <QFile>
#include <QRect>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <sys/stat.h>
#include <utility>
#include <vector>

// gtest looks up this overload to print QString values in failure messages, so a mismatch shows
// readable quoted text.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {
// Attributes of one open key, in the order they were first written; only what the persistence uses.
class TKeyIni : public IXMLIni {
public:
    // Names match case-insensitively. The first write of a name fixes its position, and later
    // writes of the same name replace the value in place, so the order checks see first-write
    // order.
    std::vector<std::pair<QString, QString>> Values;
    // When false, both WriteString and ReadString return INI_FAIL, as for a store whose key could
    // not be opened. The failure test uses this to expect SaveToIni to throw EIniStatus carrying
    // that code.
    bool KeyOpen = true;

    // Linear, case-insensitive search. An absent name and a name stored with an empty value both
    // give an empty string here.
    QString Value(const QString& Name) const
    {
        for (const auto& v : Values)
            if (v.first.compare(Name, Qt::CaseInsensitive) == 0)
                return v.second;
        return QString();
    }
    // Gives the names in stored order, which is the order the save first wrote them.
    QStringList Names() const
    {
        QStringList names;
        for (const auto& v : Values)
            names << v.first;
        return names;
    }
    // Because an existing name is overwritten where it stands, saving the same object again into
    // one store updates values without reordering. TextsRoundTrip relies on this when it saves
    // into ini a second time.
    TIniStatus WriteString(const QString& Name, const QString& Value) override
    {
        if (!KeyOpen)
            return INI_FAIL;
        for (auto& v : Values)
            if (v.first.compare(Name, Qt::CaseInsensitive) == 0) {
                v.second = Value;
                return INI_OK;
            }
        Values.emplace_back(Name, Value);
        return INI_OK;
    }
    // An empty stored value falls back to Default, exactly like a missing name. A load through
    // this store cannot tell the two apart.
    TIniStatus ReadString(const QString& Name, const QString& Default, QString& Result) override
    {
        if (!KeyOpen)
            return INI_FAIL;
        Result = Value(Name);
        if (Result.isEmpty())
            Result = Default;
        return INI_OK;
    }

    // Every other store operation reports INI_FAIL, so if SaveToIni or LoadFromIni called one of
    // them, the call would fail instead of quietly succeeding.
    TIniStatus SetFileName(const QString&) override { return INI_FAIL; }
    TIniStatus GetFileName(QString&) override { return INI_FAIL; }
    TIniStatus GetReadOnly(bool&) override { return INI_FAIL; }
    TIniStatus SetKeyNode(const IXMLNodePtr&) override { return INI_FAIL; }
    TIniStatus GetKeyNode(IXMLNodePtr&) override { return INI_FAIL; }
    TIniStatus GetCurrent(IXMLNodePtr&) override { return INI_FAIL; }
    TIniStatus GetRoot(IXMLNodePtr&) override { return INI_FAIL; }
    TIniStatus SetRoot(const IXMLNodePtr&) override { return INI_FAIL; }
    TIniStatus SetReadOnly(bool) override { return INI_FAIL; }
    TIniStatus GetBookmark(qint32&) override { return INI_FAIL; }
    TIniStatus SetBookmark(qint32) override { return INI_FAIL; }
    TIniStatus SectionClear() override { return INI_FAIL; }
    TIniStatus SectionDelete() override { return INI_FAIL; }
    TIniStatus SectionCount(qint32&) override { return INI_FAIL; }
    TIniStatus Flush(bool&) override { return INI_FAIL; }
    TIniStatus Reload() override { return INI_FAIL; }
    TIniStatus Check(bool&) override { return INI_FAIL; }
    TIniStatus AddItem(qint32) override { return INI_FAIL; }
    TIniStatus MergeFileName(const QString&) override { return INI_FAIL; }
    TIniStatus FindKey(const QString&, bool&) override { return INI_FAIL; }
    TIniStatus OpenKey(const QString&, bool, qint32, bool&) override { return INI_FAIL; }
    TIniStatus OpenKey(const QString&, const QString&, bool, bool&) override { return INI_FAIL; }
    TIniStatus MoveKey(const QString&, const QString&, IXMLNodePtr&) override { return INI_FAIL; }
    TIniStatus WriteInteger(const QString&, qint32) override { return INI_FAIL; }
    TIniStatus ReadInteger(const QString&, qint32, qint32&) override { return INI_FAIL; }
    TIniStatus WriteBool(const QString&, bool) override { return INI_FAIL; }
    TIniStatus ReadBool(const QString&, bool, bool&) override { return INI_FAIL; }
    TIniStatus ReadRect(const QString&, const QRect&, QRect&) override { return INI_FAIL; }
    TIniStatus WriteRect(const QString&, const QRect&) override { return INI_FAIL; }
    TIniStatus ReadPoint(const QString&, const QPoint&, QPoint&) override { return INI_FAIL; }
    TIniStatus WritePoint(const QString&, const QPoint&) override { return INI_FAIL; }
    TIniStatus WriteList(const QString&, const QString&, qint32) override { return INI_FAIL; }
    TIniStatus ReadList(const QString&, QString&) override { return INI_FAIL; }
    TIniStatus ReadOrdValue(const QString&, const QString&, qint32, qint32&) override { return INI_FAIL; }
    TIniStatus WriteOrdValues(const QString&, const QString&, qint32) override { return INI_FAIL; }
    TIniStatus Sort(qint32) override { return INI_FAIL; }
};
}

// Which properties are stored is decided by the base class's PropList, not by this class. The
// ordering test expects ancestors first and the ConvertType, Type, Cmd, Wizard and Password
// properties dropped.
class TJobProps : public TCustomProperties {
    Q_OBJECT
    Q_PROPERTY(TConvertType ConvertType READ ConvertType WRITE SetConvertType)
    Q_PROPERTY(TOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(QByteArray Charset READ Charset WRITE SetCharset)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(int Type READ Type WRITE SetType)
    Q_PROPERTY(bool CmdVerbose READ CmdVerbose WRITE SetCmdVerbose)
    Q_PROPERTY(int WizardPage READ WizardPage WRITE SetWizardPage)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword)
    Q_PROPERTY(bool StorePassword READ StorePassword WRITE SetStorePassword)
    Q_PROPERTY(bool DeleteOriginals READ DeleteOriginals WRITE SetDeleteOriginals)
    Q_PROPERTY(QObject* Owner READ Owner WRITE SetOwner)
    Q_PROPERTY(qint64 Size READ Size WRITE SetSize)

public:
    // ConvertTypeText expects text without the ct prefix to select these, in any case and with
    // underscores ignored; "_rtf" selects ct_Rtf.
    enum TConvertType { ctText, ctHtml, ctXHtml, ct_Rtf };
    Q_ENUM(TConvertType)
    enum TOption { opBold = 1, opItalic = 2, opUnder = 4 };
    // Saved as comma-separated element names. Bits without a name are summed into one trailing
    // number, so opBold|8|32 becomes "opBold,40". An empty set is saved as "<empty>".
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)

    TConvertType ConvertType() const { return FConvertType; }
    void SetConvertType(TConvertType v) { FConvertType = v; }
    TOptions Options() const { return FOptions; }
    void SetOptions(TOptions v) { FOptions = v; }
    QByteArray Charset() const { return FCharset; }
    void SetCharset(const QByteArray& v) { FCharset = v; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& v) { FTitle = v; }
    double Ratio() const { return FRatio; }
    void SetRatio(double v) { FRatio = v; }
    // These getters return constants and the setters do nothing. The properties only need to be
    // published so the ordering test can check that PropList leaves them out.
    int Type() const { return 0; }
    void SetType(int) { }
    bool CmdVerbose() const { return false; }
    void SetCmdVerbose(bool) { }
    int WizardPage() const { return 0; }
    void SetWizardPage(int) { }
    // Held in memory only. The ordering test expects no Password attribute even when one is set.
    QString Password() const { return FPassword; }
    void SetPassword(const QString& v) { FPassword = v; }
    bool StorePassword() const { return FStorePassword; }
    void SetStorePassword(bool v) { FStorePassword = v; }
    // The save writes the pointer as a decimal address. A load leaves it null, as TextsRoundTrip
    // expects.
    QObject* Owner() const { return FOwner; }
    void SetOwner(QObject* v) { FOwner = v; }
    qint64 Size() const { return FSize; }
    void SetSize(qint64 v) { FSize = v; }

private:
    // Loading leaves this at ctText, because the convert type is not read from the store.
    TConvertType FConvertType = ctText;
    TOptions FOptions;
    QByteArray FCharset;
    QString FTitle;
    double FRatio = 0.5;
    QString FPassword;
    // StorePassword is itself saved, and a load refuses "yes" for it as not a valid boolean text.
    bool FStorePassword = true;
    QObject* FOwner = nullptr;
    qint64 FSize = 0;
};
// Lets opBold | opUnder produce a TOptions rather than a plain int, which SetOptions and the
// comparisons need.
Q_DECLARE_OPERATORS_FOR_FLAGS(TJobProps::TOptions)

class TRectProps : public TCustomProperties {
    Q_OBJECT
    Q_PROPERTY(QRect Area READ Area WRITE SetArea)
public:
    // Returns a fixed rect, and the setter ignores its input. QRect has no text form in the
    // persistence, so saving throws EPropertyError after the four inherited properties have been
    // written.
    QRect Area() const { return QRect(1, 2, 3, 4); }
    void SetArea(const QRect&) { }
};

// One property of each type that a settings object may publish, and a plain one after them.
class TValueProps : public TCustomProperties {
    Q_OBJECT
    Q_PROPERTY(QVariant Any MEMBER FAny)
    Q_PROPERTY(quint64 U64 MEMBER FU64)
    Q_PROPERTY(qint64 I64 MEMBER FI64)
    Q_PROPERTY(uint U32 MEMBER FU32)
    Q_PROPERTY(int I32 MEMBER FI32)
    Q_PROPERTY(ushort U16 MEMBER FU16)
    Q_PROPERTY(short I16 MEMBER FI16)
    Q_PROPERTY(uchar U8 MEMBER FU8)
    Q_PROPERTY(signed char I8 MEMBER FI8)
    Q_PROPERTY(char Ch MEMBER FCh)
    Q_PROPERTY(QChar WideCh MEMBER FWideCh)
    Q_PROPERTY(double Real MEMBER FD)
    Q_PROPERTY(float F MEMBER FF)
    Q_PROPERTY(TMode Mode MEMBER FMode)
    Q_PROPERTY(TBits Bits READ Bits WRITE SetBits)
    Q_PROPERTY(QString After MEMBER FAfter)
public:
    // Values without a name, such as 7, 1000 and -3, are expected to round-trip. A name the enum
    // lacks ("mdThree") is refused.
    enum TMode : int { mdOne, mdTwo }; // any int is a value of it
    Q_ENUM(TMode)
    enum TBit { btOne = 1, btTwo = 2, btFour = 4, btThree = 3 }; // any bits are a value of it
    // btThree overlaps btOne|btTwo. The tests only expect the same bit value back, for example 3
    // or 1|2|4, whatever names the saved text uses.
    Q_DECLARE_FLAGS(TBits, TBit)
    Q_FLAG(TBits)
    TBits Bits() const { return FBits; }
    void SetBits(TBits v) { FBits = v; }
    // Set through setProperty with a string or an int. The test compares it only as text after
    // loading.
    QVariant FAny;
    quint64 FU64 = 0;
    qint64 FI64 = 0;
    uint FU32 = 0;
    int FI32 = 0;
    ushort FU16 = 0;
    short FI16 = 0;
    uchar FU8 = 0;
    signed char FI8 = 0;
    char FCh = 0;
    // QChar(0xFFFF) must round-trip, while the text "65536" is refused as beyond the range.
    QChar FWideCh;
    double FD = 0;
    float FF = 0;
    TMode FMode = mdOne;
    TBits FBits;
    // Published last and set to a known text, so each test can check that properties after the one
    // under test still load.
    QString FAfter;
};

namespace {
// LastDestination is static and shared by every TCustomProperties. Clearing it before and after
// each test stops a folder chosen in one test from seeding InitDestination in another.
class CustomProperties : public ::testing::Test {
protected:
    void SetUp() override { TCustomProperties::ClearLastDestination(); }
    void TearDown() override { TCustomProperties::ClearLastDestination(); }
};

TEST_F(CustomProperties, FreshObjectAndItsSavedAttributes)
{
    TCustomProperties props;
    EXPECT_TRUE(props.KeepFolderStructure());
    EXPECT_EQ(props.CheckFileMode(), TCustomProperties::cfmAsk);
    EXPECT_FALSE(props.DeleteOriginals());
    EXPECT_FALSE(props.NoGUI());
    // FileCount and ConvertTypeCmd are readable through the property system, but they are not
    // among the saved attributes checked below.
    EXPECT_EQ(props.property("FileCount").toInt(), 0);
    EXPECT_TRUE(props.property("ConvertTypeCmd").toByteArray().isEmpty());
    EXPECT_TRUE(props.CanStart());

    TKeyIni ini;
    // A fresh object writes exactly four attributes, with booleans as True/False and the mode as
    // its element name.
    props.SaveToIni(ini);
    EXPECT_EQ(ini.Names(),
        (QStringList { "KeepFolderStructure", "CheckFileMode", "DeleteOriginals", "JournalFileName" }));
    EXPECT_EQ(ini.Value("KeepFolderStructure"), "True");
    EXPECT_EQ(ini.Value("CheckFileMode"), "cfmAsk");
    EXPECT_EQ(ini.Value("DeleteOriginals"), "False");
    EXPECT_EQ(ini.Value("JournalFileName"), "");
}

TEST_F(CustomProperties, OrderIgnoreListAndPassword)
{
    TJobProps props;
    // Ancestors first; the redeclared DeleteOriginals keeps its place; ConvertType and Type fall to
    // "converttype;", the
    // cmd and wizard prefixes are left out, and a password is never written.
    EXPECT_EQ(props.PropList(),
        (QStringList { "KeepFolderStructure", "CheckFileMode", "DeleteOriginals", "JournalFileName",
            "Options", "Charset", "Title", "Ratio", "StorePassword", "Owner", "Size" }));
    // A non-empty password is set so the check shows it is left out, not just written as an empty
    // value.
    props.SetPassword("secret");
    TKeyIni ini;
    props.SaveToIni(ini);
    EXPECT_EQ(ini.Value("Password"), "");
    EXPECT_FALSE(ini.Names().contains("Password"));
}

TEST_F(CustomProperties, TextsRoundTrip)
{
    TJobProps saved;
    QObject owner;
    saved.SetConvertType(TJobProps::ctXHtml);
    saved.SetOptions(TJobProps::opBold | TJobProps::opUnder);
    saved.SetTitle("Überblick & mehr");
    saved.SetRatio(1234.25);
    saved.SetCheckFileMode(TCustomProperties::cfmSkip);
    saved.SetKeepFolderStructure(false);
    saved.SetOwner(&owner);
    saved.SetSize(-5000000000LL);
    TKeyIni ini;
    saved.SaveToIni(ini);
    EXPECT_EQ(ini.Value("ConvertType"), ""); // chosen per run, never stored
    EXPECT_EQ(ini.Value("Options"), "opBold,opUnder");
    TJobProps withUnnamedBits;
    // 8 and 32 have no name in TOption, so after the named bit the save writes their sum, 8 + 32 =
    // 40.
    withUnnamedBits.SetOptions(TJobProps::opBold | TJobProps::TOption(8 | 32));
    TKeyIni unnamed;
    withUnnamedBits.SaveToIni(unnamed);
    EXPECT_EQ(unnamed.Value("Options"), "opBold,40"); // bits without a name follow as a number
    // An empty byte array is saved as the "<#0>" marker rather than an empty text.
    EXPECT_EQ(ini.Value("Charset"), "<#0>");
    EXPECT_EQ(ini.Value("Ratio"), "1234.25");
    EXPECT_EQ(ini.Value("Size"), "-5000000000");
    // The expected text is the owner's address printed as an unsigned integer.
    EXPECT_EQ(ini.Value("Owner"), QString::number(reinterpret_cast<quintptr>(&owner)));

    TJobProps loaded;
    // The charset is set to a non-empty value first, so the check shows that loading "<#0>" clears
    // it rather than leaving it unchanged.
    loaded.SetCharset("keep?");
    loaded.LoadFromIni(ini);
    EXPECT_TRUE(loaded.Charset().isEmpty());

    // 8-bit texts keep every byte, valid UTF-8 or not.
    const QByteArray bytes("\xff\xfe w\xc3\xa4rm", 8);
    saved.SetCharset(bytes);
    // Saving into the same ini overwrites the Charset value in place, so the next load sees the
    // new bytes.
    saved.SaveToIni(ini);
    loaded.LoadFromIni(ini);
    EXPECT_EQ(loaded.Charset(), bytes);
    saved.SetCharset(QByteArray());
    saved.SaveToIni(ini);
    loaded.LoadFromIni(ini);
    // The earlier loads read the same ini, so these checks cover every property from the first
    // save plus the latest Charset.
    EXPECT_EQ(loaded.ConvertType(), TJobProps::ctText);
    EXPECT_EQ(loaded.Options(), TJobProps::opBold | TJobProps::opUnder);
    EXPECT_TRUE(loaded.Charset().isEmpty());
    EXPECT_EQ(loaded.Title(), "Überblick & mehr");
    EXPECT_EQ(loaded.Ratio(), 1234.25);
    EXPECT_EQ(loaded.CheckFileMode(), TCustomProperties::cfmSkip);
    EXPECT_FALSE(loaded.KeepFolderStructure());
    EXPECT_EQ(loaded.Size(), -5000000000LL);
    EXPECT_EQ(loaded.Owner(), nullptr); // a stored reference is never read back
}

// Hand-written texts for the load side: an upper-case empty-set marker, the byte marker on a
// QString, an empty value, and a stored ConvertType.
TEST_F(CustomProperties, SpecialTextsOnLoad)
{
    TKeyIni ini;
    ini.WriteString("Options", "<EMPTY>");
    ini.WriteString("Title", "<#0>");
    ini.WriteString("Charset", "<#0>");
    ini.WriteString("JournalFileName", "");
    ini.WriteString("ConvertType", "CTHTML");
    TJobProps props;
    props.SetOptions(TJobProps::opItalic);
    props.SetCharset("x");
    props.SetJournalFileName("kept.log");
    props.LoadFromIni(ini);
    // "<EMPTY>" in any case clears the set; opItalic was set first so the change is visible.
    EXPECT_EQ(props.Options(), TJobProps::TOptions());
    EXPECT_EQ(props.Title(), "<#0>"); // only an 8-bit text knows the marker
    EXPECT_TRUE(props.Charset().isEmpty());
    // TKeyIni returns the default for an empty value, and the test expects the previous file name
    // to remain.
    EXPECT_EQ(props.JournalFileName(), "kept.log");
    // A stored ConvertType is not read even when it names a valid element.
    EXPECT_EQ(props.ConvertType(), TJobProps::ctText);

    TJobProps fresh;
    TKeyIni saved;
    fresh.SaveToIni(saved);
    EXPECT_EQ(saved.Value("Options"), "<empty>");
    // A fresh object writes its empty flag set in lower case, and its empty QString title as plain
    // empty text, unlike the marker used for an empty byte array.
    EXPECT_EQ(saved.Value("Title"), "");
}

// Properties load in PropList order and loading stops at the first one that fails.
// KeepFolderStructure, which comes before the bad CheckFileMode, takes "False", while
// DeleteOriginals, which comes after, keeps its default despite "True".
TEST_F(CustomProperties, FailuresStopAtTheirProperty)
{
    TKeyIni ini;
    ini.WriteString("KeepFolderStructure", "False");
    ini.WriteString("CheckFileMode", "cfmNowhere");
    ini.WriteString("DeleteOriginals", "True");
    TJobProps props;
    EXPECT_THROW(props.LoadFromIni(ini), EPropertyConvertError);
    EXPECT_FALSE(props.KeepFolderStructure());
    EXPECT_FALSE(props.DeleteOriginals());

    // Each bad text goes into its own store, so only that property can cause the throw: a decimal
    // comma with trailing letters, digits with a letter, an unknown flag name, and a word that is
    // not a boolean.
    const std::pair<const char*, const char*> bad[] = { { "Ratio", "1,5x" }, { "Size", "12x" },
        { "Options", "opBold,opNone" }, { "StorePassword", "yes" } };
    for (const auto& [name, text] : bad) {
        TKeyIni one;
        one.WriteString(name, text);
        TJobProps target;
        EXPECT_THROW(target.LoadFromIni(one), EPropertyConvertError) << name;
    }

    TKeyIni closed;
    closed.KeyOpen = false;
    try {
        // WriteString fails on the closed key, and SaveToIni is expected to raise EIniStatus
        // carrying the store's code. FAIL() runs only if nothing is thrown.
        props.SaveToIni(closed);
        FAIL();
    } catch (const EIniStatus& e) {
        EXPECT_EQ(e.ErrorCode(), INI_FAIL);
    }
    TRectProps rect;
    TKeyIni any;
    EXPECT_THROW(rect.SaveToIni(any), EPropertyError);
    // The four inherited properties come before Area in PropList, so they are in the store when
    // the save throws.
    EXPECT_EQ(any.Names().size(), 4); // the properties before it were written
}

// Whatever a save writes, a load reads back: the whole range of every type, and the properties after
// one of them still load.
TEST_F(CustomProperties, EveryValueThatSavesLoadsBack)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Cases cover both ends of each integer range, the smallest subnormal double 5e-324, infinity,
    // float max, an enum value without a name, and flag values with the sign bit set or every bit
    // set (-1).
    const std::pair<const char*, QVariant> cases[] = {
        { "Any", QVariant(QStringLiteral("free text")) },
        { "Any", QVariant(42) },
        { "U64", QVariant::fromValue(std::numeric_limits<quint64>::max()) },
        { "U64", QVariant::fromValue(quint64(1) << 63) },
        { "I64", QVariant::fromValue(std::numeric_limits<qint64>::min()) },
        { "I64", QVariant::fromValue(std::numeric_limits<qint64>::max()) },
        { "U32", QVariant::fromValue(std::numeric_limits<uint>::max()) },
        { "I32", QVariant::fromValue(std::numeric_limits<int>::min()) },
        { "U16", QVariant::fromValue(ushort(65535)) },
        { "I16", QVariant::fromValue(short(-32768)) },
        { "U8", QVariant::fromValue(uchar(255)) },
        { "I8", QVariant::fromValue((signed char)-128) },
        { "Ch", QVariant::fromValue(char(-56)) },
        { "Ch", QVariant::fromValue('x') },
        { "WideCh", QVariant::fromValue(QChar(0xFFFF)) },
        { "Real", QVariant(0.1 + 0.2) },
        { "Real", QVariant(5e-324) },
        { "Real", QVariant(-std::numeric_limits<double>::max()) },
        { "Real", QVariant(inf) },
        { "F", QVariant::fromValue(0.1f) },
        { "F", QVariant::fromValue(std::numeric_limits<float>::max()) },
        { "Mode", QVariant::fromValue(TValueProps::TMode(7)) }, // no name for it
        // Bits that no element names, alone, beside named ones, and every bit.
        { "Bits", QVariant::fromValue(TValueProps::TBits(8)) },
        { "Bits", QVariant::fromValue(TValueProps::TBits(1 | 4 | 8 | 64)) },
        { "Bits", QVariant::fromValue(TValueProps::TBits(int(0x80000002))) },
        { "Bits", QVariant::fromValue(TValueProps::TBits(-1)) },
        { "Bits", QVariant::fromValue(TValueProps::TBits(3)) },
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(std::string(name) + " = " + value.toString().toStdString());
        TValueProps saved;
        // setProperty returns false when the name is not a property or the value cannot convert.
        // Asserting it makes sure the case really reaches the store.
        ASSERT_TRUE(saved.setProperty(name, value));
        saved.FAfter = QStringLiteral("after");
        TKeyIni ini;
        saved.SaveToIni(ini);
        TValueProps loaded;
        // A throwing case is reported and skipped, so the remaining cases still run.
        try {
            loaded.LoadFromIni(ini);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        // QVariant(42) comes back holding text, so comparing the variants themselves would fail on
        // type alone.
        if (QByteArray(name) == "Any")
            EXPECT_EQ(loaded.FAny.toString(), value.toString()); // a variant comes back as its text
        else
            EXPECT_EQ(loaded.property(name), saved.property(name)) << ini.Value(name).toStdString();
        EXPECT_EQ(loaded.FAfter, QStringLiteral("after"));
        TKeyIni again;
        loaded.SaveToIni(again);
        // Saving the loaded object must give the same names and texts in the same order: a load
        // followed by a save changes nothing.
        EXPECT_EQ(again.Values, ini.Values);
    }

    // A text beyond a type's range is refused rather than wrapped.
    const std::pair<const char*, const char*> refused[]
        = { { "U64", "18446744073709551616" }, { "U64", "-1" }, { "U32", "4294967296" },
              { "I32", "2147483648" }, { "U16", "65536" }, { "U16", "-1" }, { "I16", "32768" },
              { "U8", "256" }, { "I8", "-129" }, { "Ch", "256" }, { "Ch", "-1" }, { "WideCh", "65536" },
              { "Mode", "mdThree" }, { "Bits", "btOne,4294967296" }, { "Bits", "btOne,btFive" } };
    // Each text is one step past its type's range, a negative number for an unsigned type, a flag
    // value beyond 32 bits (2^32 = 4294967296), or a name the type lacks. Loading is expected to
    // throw rather than wrap the value.
    for (const auto& [name, text] : refused) {
        TKeyIni one;
        one.WriteString(name, text);
        TValueProps target;
        EXPECT_THROW(target.LoadFromIni(one), EPropertyConvertError) << name << " = " << text;
    }
}

// The same through the settings file a user keeps: saved, flushed, and read by a store opened afresh,
// with values whose text the file's writer must escape or the reader could trim.
TEST_F(CustomProperties, AwkwardValuesLoadBackFromTheFileTheyWereSavedTo)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Texts the XML writer must escape or that a reader could trim: markup characters, leading and
    // trailing spaces, CR and LF alone or paired, tabs, control characters, an empty string, a
    // 70000-character value, plus NaN and subnormal doubles.
    const std::pair<const char*, QVariant> cases[] = {
        { "Any", QVariant(QStringLiteral(" <a & \"b\"> ")) },
        { "After", QVariant(QStringLiteral("line 1\r\nline 2\ttab ")) },
        { "After", QVariant(QString::fromUtf8("\xF0\x9F\x98\x80 \xC3\xA9")) },
        { "After", QVariant(QString()) },
        { "After", QVariant(QStringLiteral("-->")) },
        { "After", QVariant(QStringLiteral("'single' \"double\" &amp;")) },
        { "After", QVariant(QStringLiteral("\rCR alone\nLF alone\r")) },
        { "After",
            QVariant(QString::fromUtf8("a\x01\x02\x1f\x7f"
                                       "b")) },
        { "After", QVariant(QString(70000, QLatin1Char('x')) + QStringLiteral("<&>")) },
        { "Any", QVariant(QString::fromUtf8("\xF0\x90\x8D\x88 ")) },
        { "Ch", QVariant::fromValue(char(1)) },
        { "Mode", QVariant::fromValue(TValueProps::TMode(1000)) },
        { "Bits", QVariant::fromValue(TValueProps::TBits()) },
        { "Bits", QVariant::fromValue(TValueProps::TBits(1 | 2 | 4)) },
        { "Bits", QVariant::fromValue(TValueProps::TBits(2 | 32)) },
        { "WideCh", QVariant::fromValue(QChar(u'<')) },
        { "Ch", QVariant::fromValue(char(' ')) },
        { "Real", QVariant(-inf) },
        { "Real", QVariant(std::nan("")) },
        { "Real", QVariant(1e-310) },
        { "U64", QVariant::fromValue(std::numeric_limits<quint64>::max()) },
        { "Mode", QVariant::fromValue(TValueProps::TMode(-3)) },
        { "Bits", QVariant::fromValue(TValueProps::TBits(8)) },
        { "Bits", QVariant::fromValue(TValueProps::TBits(-1)) },
    };
    // The directory and everything in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("props.xml"));
    for (const auto& [prop, value] : cases) {
        SCOPED_TRACE(std::string(prop) + " = " + value.toString().toStdString());
        TValueProps saved;
        ASSERT_TRUE(saved.setProperty(prop, value));
        // For After cases, After is itself the value under test. Otherwise it holds the sentinel
        // text.
        if (QByteArray(prop) != "After")
            saved.FAfter = QStringLiteral("after");
        {
            // Each case starts from a new file, so attributes from the previous case cannot answer
            // the load.
            QFile::remove(name);
            // The writer lives only in this block. The reader below is a separate store opened
            // afterwards, so the values come from the file on disk, not from memory.
            TXMLIni ini(name);
            bool opened = false;
            // The create flag is true here, so the key is made in the new file.
            IniCheck(ini.OpenKey(QStringLiteral("Jobs\\Values"), true, -1, opened));
            saved.SaveToIni(ini);
            bool written = false;
            IniCheck(ini.Flush(written));
            ASSERT_TRUE(written);
        }
        TXMLIni ini(name);
        bool opened = false;
        // The create flag is false, so opened reports whether the key was actually found in the
        // saved file.
        IniCheck(ini.OpenKey(QStringLiteral("Jobs\\Values"), false, -1, opened));
        ASSERT_TRUE(opened);
        TValueProps loaded;
        try {
            loaded.LoadFromIni(ini);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        const QVariant back = loaded.property(prop);
        if (QByteArray(prop) == "Any") {
            EXPECT_EQ(back.toString(), value.toString());
        } else if (QByteArray(prop) == "Real") {
            // NaN never compares equal to itself, so a NaN case passes when both values are NaN.
            const double want = value.toDouble(), got = back.toDouble();
            EXPECT_TRUE(std::isnan(want) ? std::isnan(got) : got == want) << got;
        } else {
            EXPECT_EQ(back, saved.property(prop));
        }
        EXPECT_EQ(loaded.FAfter, saved.FAfter);
    }
}

// Saved properties reach the file only through the store's flush: when the disk takes no more, the flush
// says so, the file keeps the old properties byte for byte, and they are what a fresh store loads.
TEST_F(CustomProperties, AFullDiskKeepsTheSavedPropertiesAsTheyWere)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("props.xml"));
    TXMLIni ini(name);
    bool opened = false;
    IniCheck(ini.OpenKey(QStringLiteral("Jobs\\Values"), true, -1, opened));
    TValueProps saved;
    saved.FAfter = QStringLiteral("old");
    saved.SetBits(TValueProps::btOne);
    saved.SaveToIni(ini);
    bool written = false;
    IniCheck(ini.Flush(written));
    ASSERT_TRUE(written);
    // Snapshot of the first successful flush, used to show the failed flush left the file
    // unchanged.
    const QByteArray old = ReadBytes(name);

    // The longer text and the extra bit make the new content bigger than the old file, so it
    // cannot fit under a limit equal to the old size.
    saved.FAfter = QString(5000, QLatin1Char('n'));
    saved.SetBits(TValueProps::TBits(TValueProps::btFour | 64));
    saved.SaveToIni(ini);
    {
        // The limit takes the old file's byte count and exists only around this flush. The test
        // expects the flush to report failure with the file's name and the "File too large" text.
        FileSizeLimit limit(rlim_t(old.size()));
        IniCheck(ini.Flush(written));
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(ini.FlushError().contains(name)) << ini.FlushError().toStdString();
    EXPECT_TRUE(ini.FlushError().contains(QStringLiteral("File too large")))
        << ini.FlushError().toStdString();
    // The file must still hold exactly the old bytes.
    EXPECT_EQ(ReadBytes(name), old);
    // Hidden files are listed too, so no temporary file from the failed write may be left beside
    // props.xml.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "props.xml" });

    // A store opened afresh must load the values from the first flush, not the ones the failed
    // flush held.
    TXMLIni fresh(name);
    IniCheck(fresh.OpenKey(QStringLiteral("Jobs\\Values"), false, -1, opened));
    ASSERT_TRUE(opened);
    TValueProps loaded;
    loaded.LoadFromIni(fresh);
    EXPECT_EQ(loaded.FAfter, QStringLiteral("old"));
    EXPECT_EQ(loaded.Bits(), TValueProps::TBits(TValueProps::btOne));
}

TEST_F(CustomProperties, ConvertTypeText)
{
    TCustomProperties plain;
    // On the base class, which publishes no ConvertType, setting the text is expected not to
    // throw.
    plain.SetConvertTypeStr("html");
    TJobProps props;
    const std::pair<const char*, TJobProps::TConvertType> cases[]
        = { { "html", TJobProps::ctHtml }, { "H_T_M_L", TJobProps::ctHtml }, { "XHTML", TJobProps::ctXHtml },
              { "_rtf", TJobProps::ct_Rtf }, { "text", TJobProps::ctText } };
    for (const auto& [text, expected] : cases) {
        // Setting ConvertTypeCmd with byte text is expected to change ConvertType. Case and
        // underscores do not matter, as "H_T_M_L" and "_rtf" show.
        props.setProperty("ConvertTypeCmd", QByteArray(text));
        EXPECT_EQ(props.ConvertType(), expected) << text;
    }
    // An empty text, a prefix of a valid name ("htm"), and an unknown name are each refused with a
    // message that ends in the given text.
    for (const char* text : { "", "htm", "pdf" }) {
        try {
            props.SetConvertTypeStr(text);
            FAIL() << text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid convert method: ") + text);
        }
        // The last accepted text was "text", so this checks that a refused text leaves the type at
        // ctText.
        EXPECT_EQ(props.ConvertType(), TJobProps::ctText);
    }
}

TEST_F(CustomProperties, InitDestination)
{
    TByteTempDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path() + "/";
    TCustomProperties one;
    one.DefaultExt = "pdf";
    // With one listed file, the destination is that file's name with DefaultExt in place of its
    // extension, and its folder, with a trailing slash, becomes the shared last destination.
    one.List().Add(base + "a.txt");
    one.List().FindBasePath();
    one.InitDestination();
    EXPECT_EQ(one.Destination(), base + "a.pdf");
    EXPECT_EQ(TCustomProperties::LastDestination(), base);

    TCustomProperties two;
    // These files lie in a different folder, but the destination is expected to be the folder
    // remembered from the object above.
    two.List().Add("/elsewhere/x.txt");
    two.List().Add("/elsewhere/y.txt");
    two.List().FindBasePath();
    two.InitDestination(); // starts from the folder the first object chose
    EXPECT_EQ(two.Destination(), base);

    TCustomProperties::ClearLastDestination();
    TCustomProperties none;
    none.InitDestination();
    // With nothing remembered and no files, the destination falls back to the default folder plus
    // a slash.
    EXPECT_EQ(none.Destination(), none.GetDefaultFolder() + "/");

    // A folder whose name is not UTF-8 is written in and remembered like any other.
    TCustomProperties::ClearLastDestination();
    // The folder is created with mkdir on raw bytes and then turned into a QString through
    // DecodeName, so the name on disk is exactly those bytes.
    const QByteArray odd = CodePage::EncodeName(dir.path()) + "/\xff\xfe";
    ASSERT_EQ(mkdir(odd.constData(), 0700), 0);
    const QString folder = CodePage::DecodeName(odd) + "/";
    TCustomProperties three;
    three.DefaultExt = "pdf";
    three.List().Add(folder + "b.txt");
    three.List().FindBasePath();
    three.InitDestination();
    EXPECT_EQ(three.Destination(), folder + "b.pdf");
    // Setting a folder without a trailing slash is expected to update the remembered folder,
    // stored with the slash added.
    three.SetDestination(CodePage::DecodeName(odd));
    EXPECT_EQ(TCustomProperties::LastDestination(), folder);
}
}

#include "CustomPropertiesTest.moc"
