// Default properties of control classes, and property access by name.
#include "Common/wizard/PropMan.h"
#include "Common/wizard/PropAccess.h"

#include <QObject>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(PropMan, DefaultPropertiesOfTheBindableControls)
{
    // A fresh manager answers these defaults even for kind tkInteger on Text properties. Class
    // names are matched without regard to case, and TSpTBXLabel, which has none of the five lines,
    // answers an empty string.
    TPropertyManager M;
    const std::pair<const char*, const char*> Cases[] = {
        { "TSpTBXRadioGroup", "ItemIndex" },
        { "TSpTBXEdit", "Text" },
        { "tspTBXbuttonedit", "Text" },
        { "TSpTBXCheckBox", "Checked" },
        { "TSpTBXComboBox", "Text" },
        { "TSpTBXLabel", "" },
    };
    for (auto [Class, Prop] : Cases)
        EXPECT_EQ(M.GetDefProp(QString::fromLatin1(Class), tkInteger).toStdString(), Prop) << Class;
    EXPECT_EQ(M.Count(), 5);
    // Each line reads "Class=Property".
    EXPECT_EQ(M.Line(0), QStringLiteral("TSpTBXRadioGroup=ItemIndex"));
}

TEST(PropMan, KindPicksTheLineAndFallsBackToTheFirst)
{
    TPropertyManager M;
    // The two TSlider lines raise the count from 5 to 7. The third line differs from the second
    // only in case, so it is ignored even though its kind differs.
    M.RegisterProperty(QStringLiteral("TSlider"), QStringLiteral("Caption"), tkUString);
    M.RegisterProperty(QStringLiteral("TSlider"), QStringLiteral("Position"), tkInteger);
    M.RegisterProperty(
        QStringLiteral("tslider"), QStringLiteral("POSITION"), tkFloat); // same text: not added
    EXPECT_EQ(M.Count(), 7);
    // An exact kind match picks that kind's line. A kind with no line, such as tkSet, falls back
    // to the class's first line, Caption.
    EXPECT_EQ(M.GetDefProp(QStringLiteral("TSlider"), tkInteger), QStringLiteral("Position"));
    EXPECT_EQ(M.GetDefProp(QStringLiteral("TSlider"), tkUString), QStringLiteral("Caption"));
    EXPECT_EQ(M.GetDefProp(QStringLiteral("TSlider"), tkSet), QStringLiteral("Caption"));
    // A tkUnknown line answers every kind before a later exact one.
    M.RegisterProperty(QStringLiteral("TSpTBXComboBox"), QStringLiteral("ItemIndex"), tkInteger);
    EXPECT_EQ(M.GetDefProp(QStringLiteral("TSpTBXComboBox"), tkInteger), QStringLiteral("Text"));
}

TEST(PropMan, ProcessWideManagerLivesBetweenStartUpAndShutdown)
{
    // The manager is shut down first so the test does not depend on state from earlier tests. A
    // manager created at start-up carries the built-in lines.
    DonePropertyManager();
    EXPECT_EQ(PropertyManager(), nullptr);
    InitPropertyManager();
    ASSERT_NE(PropertyManager(), nullptr);
    // Kind tkUnknown still finds the edit's Text.
    EXPECT_EQ(PropertyManager()->GetDefProp(QStringLiteral("TSpTBXEdit"), tkUnknown), QStringLiteral("Text"));
    DonePropertyManager();
    EXPECT_EQ(PropertyManager(), nullptr);
}

// A QObject with one property for each type that the property accessors map to a kind. The fields
// start at non-default values that the expected texts are built from.
class TKinds : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count MEMBER FCount)
    Q_PROPERTY(qint64 Big MEMBER FBig)
    Q_PROPERTY(bool Flag MEMBER FFlag)
    Q_PROPERTY(TMode Mode MEMBER FMode)
    Q_PROPERTY(TParts Parts READ Parts WRITE SetParts)
    Q_PROPERTY(QChar Sep MEMBER FSep)
    Q_PROPERTY(double Ratio MEMBER FRatio)
    Q_PROPERTY(QString Name MEMBER FName)
    Q_PROPERTY(QByteArray Raw MEMBER FRaw)
public:
    enum TMode : int { mdFast, mdSafe, mdSmall }; // any int is a value of it
    Q_ENUM(TMode)
    enum TPart { ptA = 1, ptB = 2, ptC = 4 };
    Q_DECLARE_FLAGS(TParts, TPart)
    Q_FLAG(TParts)

    TParts Parts() const { return FParts; }
    void SetParts(TParts Value) { FParts = Value; }

    int FCount = 7;
    // 2^40 is 1099511627776, the text expected for Big.
    qint64 FBig = 1LL << 40;
    bool FFlag = true;
    TMode FMode = mdSafe;
    TParts FParts = TParts(ptA | ptC);
    QChar FSep = QLatin1Char(';');
    double FRatio = 1.5;
    QString FName = QStringLiteral("x");
    QByteArray FRaw = "raw";
};

TEST(PropAccess, KindsAndTextsOfEachPropertyType)
{
    TKinds K;
    struct {
        const char* Name;
        TTypeKind Kind;
        const char* Text;
    } const Cases[] = {
        { "Count", tkInteger, "7" }, { "Big", tkInt64, "1099511627776" }, { "Flag", tkEnumeration, "True" },
        { "Mode", tkEnumeration, "mdSafe" }, { "Parts", tkSet, "ptA,ptC" }, { "Sep", tkWChar, ";" },
        { "Ratio", tkFloat, "1.5" }, { "Name", tkUString, "x" }, { "Raw", tkLString, "raw" },
        { "mode", tkEnumeration, "mdSafe" }, // names are found without regard to case
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(PropKind(&K, QString::fromLatin1(C.Name)), C.Kind) << C.Name;
        EXPECT_EQ(GetPropText(&K, QString::fromLatin1(C.Name)).toStdString(), C.Text) << C.Name;
    }
    // An unknown name throws EPropertyNotFound from both the kind lookup and the text read.
    EXPECT_THROW(PropKind(&K, QStringLiteral("Missing")), EPropertyNotFound);
    EXPECT_THROW(GetPropText(&K, QStringLiteral("Missing")), EPropertyNotFound);
}

TEST(PropAccess, OrdinalsAndTextWritesRoundTrip)
{
    TKinds K;
    // Ordinals: the bool gives 1, mdSafe gives its position 1, Parts gives its bits 5, and Sep
    // gives its character code.
    EXPECT_EQ(GetOrdProp(&K, QStringLiteral("Flag")), 1);
    EXPECT_EQ(GetOrdProp(&K, QStringLiteral("Mode")), 1);
    EXPECT_EQ(GetOrdProp(&K, QStringLiteral("Parts")), 5);
    EXPECT_EQ(GetOrdProp(&K, QStringLiteral("Sep")), ';');
    SetOrdProp(&K, QStringLiteral("Mode"), 2);
    SetOrdProp(&K, QStringLiteral("Flag"), 0);
    SetOrdProp(&K, QStringLiteral("Parts"), 2);
    SetOrdProp(&K, QStringLiteral("Sep"), ',');
    EXPECT_EQ(K.FMode, TKinds::mdSmall);
    EXPECT_FALSE(K.FFlag);
    EXPECT_EQ(K.FParts, TKinds::TParts(TKinds::ptB));
    EXPECT_EQ(K.FSep, QLatin1Char(','));
    // A string property has no ordinal, so reading one throws EPropertyValueError.
    EXPECT_THROW(GetOrdProp(&K, QStringLiteral("Name")), EPropertyValueError);

    struct {
        const char* Name;
        const char* Text;
    } const Writes[] = {
        { "Count", "42" },
        { "Flag", "TRUE" },
        { "Mode", "mdfast" },
        { "Parts", "ptB,ptC" },
        { "Parts", "" },
        // Values without a name come back whole: bits beside the named ones, an enumeration value.
        { "Parts", "ptA,8" },
        { "Parts", "ptB,4294967288" },
        { "Mode", "3" }, // within the enumeration's range, without a name
        { "Sep", "|" },
        { "Ratio", "0.25" },
        { "Name", "<#0>" },
        { "Raw", "b\xc3\xa9" },
    };
    // Each text is written and then read back. Only "TRUE" and "mdfast" come back changed, in
    // their declared spelling, because names are matched without regard to case.
    for (const auto& W : Writes) {
        SetPropValue(&K, QString::fromLatin1(W.Name), QString::fromUtf8(W.Text));
        QString Expected = QString::fromUtf8(W.Text);
        if (Expected == QStringLiteral("TRUE"))
            Expected = QStringLiteral("True");
        if (Expected == QStringLiteral("mdfast"))
            Expected = QStringLiteral("mdFast");
        EXPECT_EQ(GetPropText(&K, QString::fromLatin1(W.Name)), Expected) << W.Name << " " << W.Text;
    }
    // Each of these throws EPropertyValueError. The cases are: a word where a number is needed, a
    // number past int's range, unknown names, a set value past 32 bits, an enumeration value just
    // past the int maximum, two characters for a single char, and a non-number for a double.
    const std::pair<const char*, const char*> Bad[] = {
        { "Count", "seven" },
        { "Count", "99999999999" },
        { "Flag", "maybe" },
        { "Mode", "mdNone" },
        { "Parts", "ptA,ptZ" },
        { "Parts", "ptA,4294967296" },
        { "Mode", "2147483648" },
        { "Sep", "ab" },
        { "Ratio", "x" },
    };
    for (auto [Name, Text] : Bad)
        EXPECT_THROW(
            SetPropValue(&K, QString::fromLatin1(Name), QString::fromLatin1(Text)), EPropertyValueError)
            << Name << " " << Text;
    // Count still holds 42 from the earlier write, so the failed writes did not change it.
    EXPECT_EQ(K.FCount, 42);
}

// Whatever value a property holds, its text gives it back when written to the property of another
// object: awkward strings, values without a name, empty and full sets.
TEST(PropAccess, EveryValueComesBackThroughItsText)
{
    // 70000 bytes followed by markup characters test both long text and characters that look like
    // markup.
    const QByteArray longBytes = QByteArray(70000, 'x') + "<&>";
    const std::pair<const char*, QVariant> Cases[] = {
        { "Count", std::numeric_limits<int>::min() },
        { "Big", std::numeric_limits<qint64>::max() },
        { "Big", std::numeric_limits<qint64>::min() },
        { "Flag", false },
        { "Mode", QVariant::fromValue(TKinds::mdSmall) },
        { "Mode", QVariant::fromValue(TKinds::TMode(-3)) }, // no name for it
        { "Mode", QVariant::fromValue(TKinds::TMode(1000)) },
        { "Parts", QVariant::fromValue(TKinds::TParts()) },
        { "Parts", QVariant::fromValue(TKinds::TParts(TKinds::ptA | TKinds::ptB | TKinds::ptC)) },
        { "Parts", QVariant::fromValue(TKinds::TParts(8)) },
        { "Parts", QVariant::fromValue(TKinds::TParts(int(0x80000001))) },
        { "Parts", QVariant::fromValue(TKinds::TParts(-1)) },
        { "Sep", QVariant(QChar(u'<')) },
        { "Sep", QVariant(QChar(u' ')) },
        { "Sep", QVariant(QChar(0x1)) },
        { "Ratio", -1e300 },
        { "Ratio", 0.25 },
        { "Name", QString() },
        { "Name", QStringLiteral(" <a & \"b\" 'c'> ") },
        { "Name", QStringLiteral("line\r\nnext\rlast\n") },
        { "Name",
            QString::fromUtf8("a\x01\x1f\x7f"
                              "b") },
        { "Name", QString::fromUtf8("\xC3\xA9 \xF0\x9F\x98\x80") },
        { "Name", QString::fromLatin1(longBytes) },
        { "Raw", QByteArray() },
        { "Raw", QByteArray("\xff\xfe <&>", 7) },
        { "Raw", longBytes },
    };
    // Each value is set on From, read as text, and written into a fresh To. The property and its
    // text must then match. A throw is reported with its message and skips the comparisons for
    // that case.
    for (const auto& [Name, Value] : Cases) {
        SCOPED_TRACE(std::string(Name) + " = " + Value.toString().left(40).toStdString());
        TKinds From;
        // QObject::setProperty returns true only for a declared property whose value could be set,
        // so this guards the case table itself.
        ASSERT_TRUE(From.setProperty(Name, Value));
        const QString Text = GetPropText(&From, QString::fromLatin1(Name));
        TKinds To;
        try {
            SetPropValue(&To, QString::fromLatin1(Name), Text);
        } catch (const Exception& e) {
            ADD_FAILURE() << Text.left(40).toStdString() << ": " << e.Message().toStdString();
            continue;
        }
        EXPECT_EQ(To.property(Name), From.property(Name)) << Text.left(40).toStdString();
        EXPECT_EQ(GetPropText(&To, QString::fromLatin1(Name)), Text);
    }
}

} // namespace

#include "PropManTest.moc"
