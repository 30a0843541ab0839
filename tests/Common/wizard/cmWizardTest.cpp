// The wizard: description, conditions, page list, navigation, binding of controls and the modal run.
#include "Common/wizard/cmWizard.h"
#include "Common/ui/SpTBXDialogs.h"
#include "Common/wizard/PropMan.h"
#include "Common/wizard/WizardControls.h"
#include "Common/wizard/WizardMan.h"
#include "Common/wizard/xWizardBox.h"
#include "Common/xml/cmProp.h"
#include "Common/xml/xXML.h"
#include "Common/xml/xXMLParser.h"
#include "DialogLayout.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Settings object the wizard reads and writes through Qt properties; each property name is a key
// used in the frames' control lists and in the conditions of JobWizard, covering string, bool,
// enum, flag set, character and integer bindings.
class TJobProps : public TCustomProperties {
    Q_OBJECT
    Q_PROPERTY(QString Title MEMBER FTitle)
    Q_PROPERTY(bool Compress MEMBER FCompress)
    Q_PROPERTY(TMode Mode MEMBER FMode)
    Q_PROPERTY(TParts Parts READ Parts WRITE SetParts)
    Q_PROPERTY(QChar Separator MEMBER FSeparator)
    Q_PROPERTY(int Level MEMBER FLevel)
    Q_PROPERTY(TMode ItemIndex MEMBER FItemIndex)
public:
    // The order of the values matters: the tests expect mdSafe, value 1, to mark the second of the
    // three Mode boxes and to select item 1 of the combo box.
    enum TMode { mdFast, mdSafe, mdSmall };
    Q_ENUM(TMode)
    enum TPart { ptHeader = 1, ptBody = 2, ptFooter = 4 };
    // The bit values 1, 2 and 4 line up with cbHeader, cbBody and cbFooter, so ptHeader | ptFooter
    // (5) marks the first and third of those boxes.
    Q_DECLARE_FLAGS(TParts, TPart)
    Q_FLAG(TParts)

    TParts Parts() const { return FParts; }
    void SetParts(TParts Value) { FParts = Value; }
    // Lets a test turn the start button off through FCanStart.
    bool CanStart() override { return FCanStart; }

    QString FTitle;
    bool FCompress = true;
    TMode FMode = mdFast;
    TParts FParts;
    QChar FSeparator = QLatin1Char(';');
    int FLevel = 5;
    TMode FItemIndex = mdSafe;
    bool FCanStart = true;
};

// Counts what the wizard does to a frame.
class TCountingFrame : public TCommonWizardFrame {
public:
    // Each counter only observes; the tests expect one Prepare per frame, even when a page is
    // shown again.
    void Prepare() override { ++Prepared; }
    void Load() override
    {
        ++Loads;
        // The base call does the real loading of the controls listed in FControls.
        TCommonWizardFrame::Load();
    }
    void Save() override
    {
        ++Saves;
        // The base call stores the controls back into the settings; a test checks that Back never
        // reaches this.
        TCommonWizardFrame::Save();
    }
    int Prepared = 0;
    int Loads = 0;
    int Saves = 0;
};

class TTitleFrame : public TCountingFrame {
public:
    void InitFrame() override
    {
        // Label1 already exists here, so InitFrame runs after the base frame has made its own
        // controls.
        Label1->setText(QStringLiteral("Name the job and choose whether its output is compressed."));
        edTitle = new TSpTBXEdit(this);
        edTitle->setObjectName(QStringLiteral("edTitle"));
        edTitle->setGeometry(12, 80, 200, 21);
        cbCompress = new TSpTBXCheckBox(QStringLiteral("Compress"), this);
        cbCompress->setObjectName(QStringLiteral("cbCompress"));
        cbCompress->setGeometry(12, 110, 200, 21);
        // Each entry is "property=objectName of a child control"; the object names set above must
        // match these exactly.
        FControls = std::make_unique<QStringList>(QStringList { "Title=edTitle", "Compress=cbCompress" });
    }
    TSpTBXEdit* edTitle = nullptr;
    TSpTBXCheckBox* cbCompress = nullptr;
};

class TModeFrame : public TCountingFrame {
public:
    void InitFrame() override
    {
        Label1->setText(QStringLiteral("How the job runs."));
        int y = 70;
        auto Box = [&](const char* Name) {
            auto* B = new TSpTBXCheckBox(QString::fromLatin1(Name), this);
            B->setObjectName(QString::fromLatin1(Name));
            B->setGeometry(12, y, 150, 20);
            y += 20;
            return B;
        };
        // Boxes keeps the creation order: three boxes for the Mode values, then three for the
        // Parts bits.
        for (const char* Name : { "cbFast", "cbSafe", "cbSmall", "cbHeader", "cbBody", "cbFooter" })
            Boxes << Box(Name);
        edSep = new TSpTBXEdit(this);
        edSep->setObjectName(QStringLiteral("edSep"));
        edLevel = new TSpTBXEdit(this);
        edLevel->setObjectName(QStringLiteral("edLevel"));
        rgCheck = new TSpTBXRadioGroup(this);
        rgCheck->setObjectName(QStringLiteral("rgCheck"));
        // The five items give CheckFileMode its radio index: the tests map cfmRename to item 2 and
        // cfmSkip to item 3.
        rgCheck->SetItems({ "Ask", "Overwrite", "Rename", "Skip", "Cancel" });
        cmbIndex = new TSpTBXComboBox(this);
        cmbIndex->setObjectName(QStringLiteral("cmbIndex"));
        cmbIndex->addItems({ "Fast", "Safe", "Small" });
        // Several controls after "=" bind an enum (one box per value) or a flag set (one box per
        // bit). CheckFileMode is bound through the base settings class. The wizard still runs with
        // the entry naming cbNoSuchControl, which no child has.
        FControls = std::make_unique<QStringList>(
            QStringList { "Mode=cbFast,cbSafe,cbSmall", "Parts=cbHeader,cbBody,cbFooter", "Separator=edSep",
                "Level=edLevel", "CheckFileMode=rgCheck", "ItemIndex=cmbIndex", "Compress=cbNoSuchControl" });
    }
    QList<TSpTBXCheckBox*> Boxes;
    TSpTBXEdit* edSep = nullptr;
    TSpTBXEdit* edLevel = nullptr;
    TSpTBXRadioGroup* rgCheck = nullptr;
    TSpTBXComboBox* cmbIndex = nullptr;
};

class TPlainFrame : public TCountingFrame { };

// Binds a property to a label, a class without a default property.
class TLabelFrame : public TCountingFrame {
public:
    // QLabel has no default property, so running a wizard with this page stops with "Default
    // property for class QLabel not defined".
    void InitFrame() override
    {
        auto* L = new QLabel(this);
        L->setObjectName(QStringLiteral("lbTitle"));
        FControls = std::make_unique<QStringList>(QStringList { "Title=lbTitle" });
    }
};

// Description shared by most tests: two [converter] placeholders in the caption, a category whose
// "if" hides every page inside it, a nested category depending on Mode, and a Finish page shown
// only when Title is not empty; &lt;&gt; is the XML escape for "<>".
const char* const JobWizard = R"x(
<wizard caption="Convert to [converter] ([converter])">
  <page class="TTitleFrame" caption="Title"/>
  <category if="Compress=True">
    <page class="TModeFrame" caption="Options\Mode"/>
    <category if="Mode&lt;&gt;mdSmall">
      <page class="TPlainFrame" caption="Options\Extra"/>
    </category>
  </category>
  <!-- offered once the job has a title -->
  <page class="TPlainFrame" caption="Finish" if="Title&lt;&gt;"/>
</wizard>
)x";

// The text is parsed under an extra node named "Root", so the wizard element is a child of the
// returned node, not the node itself.
std::unique_ptr<TxmlNode> Parse(const char* Text)
{
    auto Root = std::make_unique<TxmlNode>();
    Root->SetName("Root");
    TxmlParser Parser(Root.get());
    Parser.LoadFromBuffer(Text, qsizetype(strlen(Text)));
    return Root;
}

// Includes the heading rows the page box inserts, such as "Options".
QStringList Rows(const TCustomWizard& W)
{
    QStringList Out;
    for (int i = 0; i < W.PageBox()->Pages().Count(); ++i)
        Out << W.PageBox()->Pages().Strings(i);
    return Out;
}

template <class T> T* Current(const TCustomWizard& W)
{
    // Null when the current frame is of another type, so callers assert before using it.
    return dynamic_cast<T*>(W.CurrentFrame());
}

class Wizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No main form exists in these tests: Execute returns true with the first page shown, and
        // the tests then drive the dialog by clicks. Only WizardModal makes a main window and runs
        // modally.
        ASSERT_EQ(ApplicationMainForm(), nullptr);
        // Both managers are process-wide, so each test sets them up again and TearDown closes them
        // in reverse order.
        InitPropertyManager();
        InitWizardManager();
        RegisterWizardFrame<TTitleFrame>(QStringLiteral("TTitleFrame"));
        RegisterWizardFrame<TModeFrame>(QStringLiteral("TModeFrame"));
        RegisterWizardFrame<TPlainFrame>(QStringLiteral("TPlainFrame"));
        RegisterWizardFrame<TLabelFrame>(QStringLiteral("TLabelFrame"));
        // DefaultExt fills every [converter] placeholder, giving "Convert to pdf (pdf)".
        Props.DefaultExt = QStringLiteral("pdf");
        // A non-empty title makes the Finish page's "Title<>" condition true.
        Props.FTitle = QStringLiteral("Monthly");
        Doc = Parse(JobWizard);
    }
    void TearDown() override
    {
        DoneWizardManager();
        DonePropertyManager();
    }
    TJobProps Props;
    std::unique_ptr<TxmlNode> Doc;
    // The scripted prompt records messages instead of showing them; Scope installs it for the
    // fixture's lifetime, so tests count error prompts through Calls().
    std::shared_ptr<TScriptedPrompt> Prompt = std::make_shared<TScriptedPrompt>();
    TPromptScope Scope { Prompt };
};

TEST_F(Wizard, RootIsTheWizardElementOrItsChild)
{
    TCustomWizard A, B, C;
    A.Build(Doc.get());
    // Build takes either the node holding a <wizard> child or the wizard element itself; both give
    // the same WizardRoot.
    B.Build(Doc->Find("wizard"));
    EXPECT_EQ(A.WizardRoot(), Doc->Find("wizard"));
    EXPECT_EQ(B.WizardRoot(), Doc->Find("wizard"));
    // With no root, Execute returns false and shows nothing.
    C.Build(nullptr);
    EXPECT_EQ(C.WizardRoot(), nullptr);
    EXPECT_FALSE(C.Execute(&Props));
    // Here the wizard element is a grandchild of the node passed, which Build does not find.
    auto Other = Parse("<other><wizard/></other>");
    C.Build(Other.get());
    EXPECT_EQ(C.WizardRoot(), nullptr);
    EXPECT_FALSE(C.Execute(&Props));
}

TEST_F(Wizard, CaptionShowsTheExtensionAtEveryPlaceholder)
{
    const std::pair<const char*, const char*> Cases[] = {
        { R"x(<wizard caption="Convert to [converter] ([converter])"><page class="TPlainFrame"/></wizard>)x",
            "Convert to pdf (pdf)" },
        { R"x(<wizard caption="Convert"><page class="TPlainFrame"/></wizard>)x", "Convert" },
        { R"x(<wizard caption="[Converter]"><page class="TPlainFrame"/></wizard>)x", "[Converter]" },
    };
    // Only the exact lower-case "[converter]" is replaced: "[Converter]" stays as written.
    for (auto [Xml, Title] : Cases) {
        auto D = Parse(Xml);
        TCustomWizard W;
        W.Build(D->Find("wizard"));
        ASSERT_TRUE(W.Execute(&Props));
        EXPECT_EQ(W.windowTitle().toStdString(), Title);
    }
}

TEST_F(Wizard, ConditionsCompareTheSettingAsText)
{
    TCustomWizard W;
    W.Build(Doc.get());
    ASSERT_TRUE(W.Execute(&Props));
    // CheckCondition reads the settings each time it is called, so changes made after Execute
    // count.
    Props.FTitle = QStringLiteral("ABC");
    Props.FParts = TJobProps::TParts(TJobProps::ptHeader | TJobProps::ptFooter);
    // The value is compared as text with case ignored, and "==" acts like "="; flags compare as a
    // comma list of names; a missing property makes both "=" and "<>" false.
    const std::pair<const char*, bool> Cases[] = {
        { "", true },
        { "Title=abc", true },
        { "title==ABC", true },
        { "Title<>abc", false },
        { "Title<>xyz", true },
        { "Title=xyz", false },
        { "Title = abc", false }, // blanks belong to the words
        { "Compress=true", true },
        { "Mode=MDFAST", true },
        { "Parts=ptHeader,ptFooter", true },
        { "Level=5", true },
        { "Level>5", true }, // only "<>" turns the comparison round; any other run is "="
        { "Missing=1", false },
        { "Missing<>1", false },
    };
    for (auto [Condition, Expected] : Cases)
        EXPECT_EQ(W.CheckCondition(QString::fromLatin1(Condition)), Expected) << Condition;
}

TEST_F(Wizard, CategoriesHideEverythingInside)
{
    struct {
        bool Compress;
        TJobProps::TMode Mode;
        const char* Title;
        QStringList Rows;
    } const Cases[] = {
        { true, TJobProps::mdFast, "Monthly",
            { "Title", "Options", "Options\\Mode", "Options\\Extra", "Finish" } },
        { true, TJobProps::mdSmall, "Monthly", { "Title", "Options", "Options\\Mode", "Finish" } },
        { false, TJobProps::mdFast, "Monthly", { "Title", "Finish" } },
        { false, TJobProps::mdFast, "", { "Title" } },
    };
    for (const auto& C : Cases) {
        // A fresh wizard per case, because the page list is worked out during Execute.
        Props.FCompress = C.Compress;
        Props.FMode = C.Mode;
        Props.FTitle = QString::fromLatin1(C.Title);
        TCustomWizard W;
        W.Build(Doc.get());
        ASSERT_TRUE(W.Execute(&Props));
        EXPECT_EQ(Rows(W), C.Rows) << C.Compress << C.Mode << C.Title;
    }
}

TEST_F(Wizard, WalksForwardAndBack)
{
    TCustomWizard W;
    W.Build(Doc.get());
    ASSERT_TRUE(W.Execute(&Props));
    EXPECT_EQ(W.windowTitle(), QStringLiteral("Convert to pdf (pdf)"));
    // Execute opens the first visible page and prepares its frame exactly once.
    auto* Title = Current<TTitleFrame>(W);
    ASSERT_NE(Title, nullptr);
    EXPECT_EQ(Title->Prepared, 1);
    EXPECT_EQ(Title->Index(), 0);
    EXPECT_EQ(Title->Caption(), QStringLiteral("Title"));
    EXPECT_EQ(Title->Wizard(), &W);
    EXPECT_EQ(Title->Properties(), &Props);
    // Load filled the edit from the title set in SetUp.
    EXPECT_EQ(Title->edTitle->text(), QStringLiteral("Monthly"));
    EXPECT_TRUE(Title->cbCompress->isChecked());
    // Back is off on the first page, and Next is the default button while a later page exists.
    EXPECT_FALSE(W.bnBack->isEnabled());
    EXPECT_TRUE(W.bnNext->isEnabled());
    EXPECT_TRUE(W.bnNext->isDefault());
    EXPECT_TRUE(W.bnFinish->isEnabled());
    EXPECT_EQ(W.PageBox()->PageIndex(), 0);

    // Next keeps what was typed.
    Title->edTitle->setText(QStringLiteral("Weekly"));
    // Next stores the page first, so the typed title reaches the settings before the move; the
    // history then holds the page left.
    W.bnNext->click();
    EXPECT_EQ(Props.FTitle, QStringLiteral("Weekly"));
    auto* Mode = Current<TModeFrame>(W);
    ASSERT_NE(Mode, nullptr);
    // Index 2, because row 1 is the "Options" heading the page box inserted.
    EXPECT_EQ(W.PageBox()->PageIndex(), 2); // below the "Options" heading
    EXPECT_TRUE(W.bnBack->isEnabled());
    EXPECT_EQ(W.PageHistory().Count(), 1);

    // Back drops it: the page is loaded again from the settings when shown next.
    Mode->edLevel->setText(QStringLiteral("9"));
    // Back does not store the page: the level stays 5 and Save is never called.
    W.bnBack->click();
    EXPECT_EQ(W.CurrentFrame(), Title);
    EXPECT_EQ(Props.FLevel, 5);
    EXPECT_EQ(Mode->Saves, 0);
    EXPECT_FALSE(W.bnBack->isEnabled());
    W.bnNext->click();
    EXPECT_EQ(W.CurrentFrame(), Mode); // frames are kept once made
    EXPECT_EQ(Mode->Prepared, 1);
    // Load runs again on showing, so the dropped "9" is replaced by the stored 5.
    EXPECT_EQ(Mode->edLevel->text(), QStringLiteral("5"));

    W.bnNext->click();
    W.bnNext->click();
    EXPECT_EQ(W.CurrentFrame()->Caption(), QStringLiteral("Finish"));
    // PageCount counts the frames made so far: Title, Mode, Extra and Finish.
    EXPECT_EQ(W.PageCount(), 4);
    EXPECT_FALSE(W.bnNext->isEnabled());
    EXPECT_TRUE(W.bnFinish->isDefault());
    EXPECT_EQ(W.PageHistory().Count(), 3);
    EXPECT_EQ(W.NextPage(), nullptr);
    // Calling the handler on the last page changes neither the page nor the history.
    W.bnNextClick(); // nowhere to go: nothing changes
    EXPECT_EQ(W.PageHistory().Count(), 3);
    EXPECT_TRUE(Prompt->Calls().isEmpty());
}

TEST_F(Wizard, PageListClickRebuildsTheHistory)
{
    TCustomWizard W;
    // This is the default dialog size, so the page list gets its normal drawn layout.
    W.resize(502, 341);
    W.Build(Doc.get());
    ASSERT_TRUE(W.Execute(&Props));
    W.show();
    auto* Title = Current<TTitleFrame>(W);
    Title->edTitle->setText(QStringLiteral("Clicked"));

    // Rows drawn: Title, Options (closed), Finish; click Finish.
    TxWizardBox* Box = W.PageBox();
    // The current page is outside the Options group, so the group is closed and only three rows
    // are drawn.
    ASSERT_EQ(Box->DrawnRows().size(), 3u);
    const QPoint At = Box->DrawnRows()[2].Rect.center();
    QMouseEvent Press(QEvent::MouseButtonPress, QPointF(At), Box->mapToGlobal(QPointF(At)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Box, &Press);

    // Clicking a row stores the page being left, just as Next does.
    EXPECT_EQ(Props.FTitle, QStringLiteral("Clicked")); // the page left is stored
    EXPECT_EQ(W.CurrentFrame()->Caption(), QStringLiteral("Finish"));
    // The history holds the pages above, top to bottom, without the heading.
    ASSERT_EQ(W.PageHistory().Count(), 3);
    EXPECT_EQ(W.PageHistory().Item(0)->Values("caption"), QStringLiteral("Title"));
    EXPECT_EQ(W.PageHistory().Item(1)->Values("caption"), QStringLiteral("Options\\Mode"));
    EXPECT_EQ(W.PageHistory().Item(2)->Values("caption"), QStringLiteral("Options\\Extra"));
    // Back pops Extra from the history; its frame is made only now, giving a count of 3.
    W.bnBack->click();
    EXPECT_EQ(W.CurrentFrame()->Caption(), QStringLiteral("Options\\Extra"));
    EXPECT_EQ(W.PageCount(), 3); // Title, Finish, Extra: Mode was never shown

    // Saves a picture of the dialog for a visual check.
    QDir().mkpath(QStringLiteral(QS_SCREENSHOT_DIR));
    W.grab().save(QStringLiteral(QS_SCREENSHOT_DIR "/cmWizard.png"));
}

TEST_F(Wizard, ControlsLoadAndStoreByKind)
{
    Props.FMode = TJobProps::mdSafe;
    Props.FParts = TJobProps::TParts(TJobProps::ptHeader | TJobProps::ptFooter);
    // With the items of rgCheck, cfmRename should select item 2.
    Props.SetCheckFileMode(TCustomProperties::cfmRename);
    TCustomWizard W;
    W.Build(Doc.get());
    ASSERT_TRUE(W.Execute(&Props));
    W.bnNext->click();
    auto* F = Current<TModeFrame>(W);
    ASSERT_NE(F, nullptr);
    auto Checked = [F] {
        QString S;
        for (auto* B : F->Boxes)
            S += B->isChecked() ? QLatin1Char('x') : QLatin1Char('-');
        return S;
    };
    // mdSafe marks the second Mode box; Parts 1 | 4 marks the header and footer boxes.
    EXPECT_EQ(Checked(), QStringLiteral("-x-x-x")); // mode 1 of three; header and footer
    EXPECT_EQ(F->edSep->text(), QStringLiteral(";"));
    EXPECT_EQ(F->edLevel->text(), QStringLiteral("5"));
    EXPECT_EQ(F->rgCheck->ItemIndex(), 2);
    // The combo box index is the enum's value: mdSafe is 1.
    EXPECT_EQ(F->cmbIndex->currentIndex(), 1);

    // After these steps only the Small box among the Mode boxes is marked, so storing picks
    // mdSmall; Body and Footer remain marked for Parts.
    F->Boxes[1]->setChecked(false);
    F->Boxes[2]->setChecked(true);
    F->Boxes[0]->setChecked(false);
    F->Boxes[3]->setChecked(false);
    F->Boxes[4]->setChecked(true);
    // Only the first character of the text goes into the QChar property: "|x" stores '|'.
    F->edSep->setText(QStringLiteral("|x"));
    F->edLevel->setText(QStringLiteral("12"));
    // Item 3 is "Skip", stored as cfmSkip.
    F->rgCheck->SetItemIndex(3);
    // Index 2 stores the enum value 2, mdSmall, into ItemIndex.
    F->cmbIndex->setCurrentIndex(2);
    W.bnNext->click();
    EXPECT_EQ(Props.FMode, TJobProps::mdSmall);
    EXPECT_EQ(Props.Parts(), TJobProps::TParts(TJobProps::ptBody | TJobProps::ptFooter));
    EXPECT_EQ(Props.FSeparator, QLatin1Char('|'));
    EXPECT_EQ(Props.FLevel, 12);
    EXPECT_EQ(Props.CheckFileMode(), TCustomProperties::cfmSkip);
    EXPECT_EQ(Props.FItemIndex, TJobProps::mdSmall);

    // An empty text stores the character code 0; no box marked leaves the mode as it is.
    W.bnBack->click();
    F->edSep->clear();
    for (auto* B : F->Boxes)
        B->setChecked(false);
    F->Save();
    EXPECT_EQ(Props.FSeparator, QChar(0));
    // With no Mode box marked the enum keeps its last value; with no Parts box marked the flag set
    // becomes empty.
    EXPECT_EQ(Props.FMode, TJobProps::mdSmall);
    EXPECT_EQ(Props.Parts(), TJobProps::TParts());
}

TEST_F(Wizard, BooleanOnTwoControlsMarksTheSecondWhenTrue)
{
    // A boolean bound to two controls: the first stands for false, the second for true.
    class TYesNoFrame : public TCountingFrame {
    public:
        void InitFrame() override
        {
            for (const char* Name : { "cbNo", "cbYes" }) {
                auto* B = new TSpTBXCheckBox(this);
                B->setObjectName(QString::fromLatin1(Name));
                Boxes << B;
            }
            FControls = std::make_unique<QStringList>(QStringList { "Compress=cbNo,cbYes" });
        }
        QList<TSpTBXCheckBox*> Boxes;
    };
    RegisterWizardFrame<TYesNoFrame>(QStringLiteral("TYesNoFrame"));
    auto D = Parse(R"x(<wizard><page class="TYesNoFrame"/></wizard>)x");
    for (bool Value : { true, false }) {
        Props.FCompress = Value;
        TCustomWizard W;
        W.Build(D.get());
        ASSERT_TRUE(W.Execute(&Props));
        auto* F = Current<TYesNoFrame>(W);
        EXPECT_EQ(F->Boxes[1]->isChecked(), Value);
        EXPECT_EQ(F->Boxes[0]->isChecked(), !Value);
        F->Boxes[0]->setChecked(Value);
        F->Boxes[1]->setChecked(!Value);
        // Finish stores the page; the boxes were flipped, so each run stores the opposite of the
        // loaded value.
        W.bnFinish->click();
        EXPECT_EQ(Props.FCompress, !Value);
    }
}

TEST_F(Wizard, StartStoresAndClosesUnlessStoringFails)
{
    TCustomWizard W;
    W.Build(Doc.get());
    ASSERT_TRUE(W.Execute(&Props));
    W.bnNext->click();
    auto* F = Current<TModeFrame>(W);
    // "lots" is not an integer, so storing the page fails when Finish is clicked.
    F->edLevel->setText(QStringLiteral("lots"));
    W.bnFinish->click();
    // A failed store leaves the dialog open; the error goes to the prompt once, and its message
    // names the bad text.
    EXPECT_NE(W.result(), int(QDialog::Accepted));
    ASSERT_EQ(Prompt->Calls().size(), 1);
    EXPECT_TRUE(Prompt->Calls()[0].Msg.contains(QStringLiteral("lots")))
        << Prompt->Calls()[0].Msg.toStdString();

    F->edLevel->setText(QStringLiteral("3"));
    // Once the text is valid, Finish stores the value and accepts the dialog.
    W.bnFinish->click();
    EXPECT_EQ(W.result(), int(QDialog::Accepted));
    EXPECT_EQ(Props.FLevel, 3);
}

TEST_F(Wizard, PageListClickThatCannotStoreStaysOnThePage)
{
    TCustomWizard W;
    W.Build(Doc.get());
    ASSERT_TRUE(W.Execute(&Props));
    W.bnNext->click();
    auto* F = Current<TModeFrame>(W);
    F->edLevel->setText(QStringLiteral("lots"));
    TxWizardBox* Box = W.PageBox();
    const int Before = Box->PageIndex();
    // The last drawn row is Finish; clicking it tries to store the Mode page first.
    const QPoint At = Box->DrawnRows().back().Rect.center();
    QMouseEvent Press(QEvent::MouseButtonPress, QPointF(At), Box->mapToGlobal(QPointF(At)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Box, &Press);
    EXPECT_EQ(Prompt->Calls().size(), 1);
    EXPECT_EQ(W.CurrentFrame(), F);
    EXPECT_EQ(Box->PageIndex(), Before);
    // The failed store blocks the move: same frame, same marked row, and the history still holds
    // only the entry from Next.
    EXPECT_EQ(W.PageHistory().Count(), 1);
}

TEST_F(Wizard, StartFollowsCanStart)
{
    // With CanStart false, Finish starts disabled.
    Props.FCanStart = false;
    TCustomWizard W;
    W.Build(Doc.get());
    ASSERT_TRUE(W.Execute(&Props));
    EXPECT_FALSE(W.bnFinish->isEnabled());
    W.Button(wbStart)->setEnabled(true);
    // EnableOK(false) turns Next off and Finish off too, even though Finish was just forced on.
    W.CurrentFrame()->EnableOK(false);
    EXPECT_FALSE(W.bnNext->isEnabled());
    EXPECT_FALSE(W.bnFinish->isEnabled());
    // SetButtons works the buttons out again from the page position, turning Next back on.
    W.CurrentFrame()->SetButtons();
    EXPECT_TRUE(W.bnNext->isEnabled());
}

TEST_F(Wizard, DescriptionFaults)
{
    struct {
        const char* Xml;
        const char* Message;
    } const Cases[] = {
        { R"x(<wizard><page class="TPlainFrame" if="Missing=1"/><category if="Compress=False"><page class="TPlainFrame"/></category></wizard>)x",
            "Pages not defined" },
        { R"x(<wizard><page class="TNoSuchFrame"/></wizard>)x", "Class TNoSuchFrame not found" },
        { R"x(<wizard><page class="TLabelFrame"/></wizard>)x",
            "Default property for class QLabel not defined" },
        { R"x(<wizard height="tall"><page class="TPlainFrame"/></wizard>)x",
            "'tall' is not a valid integer value" },
    };
    // Each fault surfaces as an Exception thrown out of Execute, not as a false result.
    for (const auto& C : Cases) {
        auto D = Parse(C.Xml);
        TCustomWizard W;
        W.Build(D.get());
        try {
            W.Execute(&Props);
            ADD_FAILURE() << "no error for " << C.Xml;
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message().toStdString(), C.Message);
        }
    }
}

TEST_F(Wizard, HeightSetsTheClientHeight)
{
    auto D = Parse(R"x(<wizard height="420"><page class="TPlainFrame"/></wizard>)x");
    TCustomWizard W;
    // The dialog has its default size before any description is built.
    EXPECT_EQ(W.size(), QSize(502, 341));
    W.Build(D.get());
    ASSERT_TRUE(W.Execute(&Props));
    // The height attribute sets the dialog's height once Execute runs.
    EXPECT_EQ(W.height(), 420);
}

TEST_F(Wizard, HasADialogBorderThatDoesNotResize)
{
    auto D = Parse(R"x(<wizard height="380"><page class="TPlainFrame"/></wizard>)x");
    TCustomWizard W;
    W.Build(D.get());
    ASSERT_TRUE(W.Execute(&Props));
    W.show();
    QApplication::processEvents();
    EXPECT_TRUE(W.windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint));
    EXPECT_FALSE(W.isSizeGripEnabled());
    // Equal minimum and maximum sizes fix the dialog's size.
    EXPECT_EQ(W.minimumSize(), W.maximumSize());
    // Dragging a border asks the window for another size; it keeps its own.
    for (const QSize Asked : { QSize(800, 600), QSize(300, 200) }) {
        W.resize(Asked);
        QApplication::processEvents();
        // The width stays the default 502 and the height the description's 380.
        EXPECT_EQ(W.size(), QSize(502, 380));
    }
    W.close();
}

// A page laid out for the font it is given, as a product's page would be: its controls take the
// height their font needs and stand one under the other.
const TTryFont* GPageFont = nullptr;

class TFontFrame : public TCountingFrame {
public:
    void InitFrame() override
    {
        Label1->setText(QStringLiteral("Name the job and choose whether its output is compressed."));
        edName = new TSpTBXEdit(this);
        edName->setObjectName(QStringLiteral("edName"));
        edName->move(12, 80);
        cbCompress = new TSpTBXCheckBox(QStringLiteral("Compress the output"), this);
        cbCompress->setObjectName(QStringLiteral("cbCompress"));
        cbCompress->move(12, 110);
        // Fonts without Later are applied here, before the page is shown; fonts with Later are
        // applied by the test after showing.
        if (GPageFont && !GPageFont->Later)
            setFont(TriedFont(*GPageFont, font()));
        Place();
    }
    TSpTBXEdit* edName = nullptr;
    TSpTBXCheckBox* cbCompress = nullptr;

protected:
    void changeEvent(QEvent* Event) override
    {
        // The edName check skips font changes that arrive before InitFrame has made the controls.
        if (Event->type() == QEvent::FontChange && edName)
            Place();
        TCountingFrame::changeEvent(Event);
    }

private:
    void Place()
    {
        edName->resize(200, edName->sizeHint().height());
        // The check box goes at least 8 pixels below the edit and never above y 110. Example: edit
        // at y 80 with hint height 21 has bottom() 100, so 100 + 1 + 8 = 109, and max(110, 109)
        // keeps it at 110.
        cbCompress->setGeometry(12, std::max(cbCompress->y(), edName->geometry().bottom() + 1 + 8),
            cbCompress->sizeHint().width(), cbCompress->sizeHint().height());
    }
};

TEST_F(Wizard, GrowsToShowEveryTextWholeAndApart)
{
    RegisterWizardFrame<TFontFrame>(QStringLiteral("TFontFrame"));
    auto D = Parse(R"x(
<wizard caption="Job">
  <page class="TFontFrame" caption="Title"/>
  <page class="TFontFrame" caption="Output\Compression"/>
  <page class="TFontFrame" caption="Output\Format"/>
  <page class="TFontFrame" caption="Finish"/>
</wizard>)x");
    QDir().mkpath(QS_SCREENSHOT_DIR);
    // Each font variant gets a new wizard; Later decides whether the font is set before Build or
    // only after the dialog is shown.
    for (const TTryFont& F : TryFonts()) {
        SCOPED_TRACE(FontName(F));
        GPageFont = &F;
        TCustomWizard W;
        if (!F.Later)
            W.setFont(TriedFont(F, W.font()));
        W.Build(D.get());
        ASSERT_TRUE(W.Execute(&Props));
        W.show();
        QApplication::processEvents();
        if (F.Later)
            W.setFont(TriedFont(F, W.font()));
        QSize Largest;
        // Three steps visit Title, Output\Compression and Output\Format, moving on with Next each
        // time.
        for (int Step = 0; Step < 3; ++Step) {
            SCOPED_TRACE(W.CurrentFrame()->Caption().toStdString());
            QApplication::processEvents();
            auto* Page = Current<TFontFrame>(W);
            ASSERT_NE(Page, nullptr);
            if (F.Later)
                Page->setFont(TriedFont(F, W.font()));
            QApplication::processEvents();
            // Exact pixel geometry is checked only in the dialog's own font: no point size and an
            // empty family.
            if (!F.Points && !*F.Family) {
                // The dialog and its parts as drawn, in its own font.
                EXPECT_EQ(W.size(), QSize(502, 341));
                EXPECT_EQ(W.pnLeft->width(), 149);
                EXPECT_EQ(W.pnBottom->height(), 38);
                EXPECT_EQ(W.bnNext->geometry(), QRect(84, 3, 75, 25));
                EXPECT_EQ(W.bnCancel->geometry(), QRect(272, 3, 75, 25));
                EXPECT_EQ(Page->Label1->geometry(), QRect(68, 8, 250, 45));
                EXPECT_EQ(Page->Bevel1->y(), 56);
                EXPECT_EQ(W.PageBox()->RowPitch(), 32);
            }
            ExpectWholeAndApart(W,
                { { W.bnBack, "bnBack" }, { W.bnNext, "bnNext" }, { W.bnFinish, "bnFinish" },
                    { W.bnCancel, "bnCancel" }, { W.PageBox(), "PageBox" }, { Page->Image, "Image" },
                    { Page->Label1, "Label1" }, { Page->Bevel1, "Bevel1" }, { Page->edName, "edName" },
                    { Page->cbCompress, "cbCompress" } },
                2);
            // Every row of the page list whole in the dialog's font, its group's arrow too, and inside
            // the list.
            const TxWizardBox* Box = W.PageBox();
            EXPECT_EQ(Box->font(), W.font());
            EXPECT_EQ(W.bnFinish->font().pointSize(), W.font().pointSize());
            EXPECT_TRUE(W.bnFinish->font().bold());
            QFont Bold = W.font();
            Bold.setBold(true);
            const QFontMetrics Metrics(Bold);
            for (const auto& R : Box->DrawnRows()) {
                SCOPED_TRACE(R.Text.toStdString());
                // Heading rows need room for their arrow, 8 pixels plus a gap of 4.
                const int Arrow = R.Arrow == TxWizardBox::arNone ? 0 : 8 + 4;
                EXPECT_LE(R.Rect.left() + Metrics.horizontalAdvance(R.Text) + Arrow, R.Rect.right());
                EXPECT_GE(R.Rect.height(), Metrics.height() + 2);
                EXPECT_LT(R.Rect.bottom(), Box->height());
            }
            // Moving on never shrinks the dialog under the user's hands.
            EXPECT_TRUE(W.size().expandedTo(Largest) == W.size());
            Largest = W.size();
            // One picture at 12 points in the default family, on the second step.
            if (F.Points == 12 && !*F.Family && Step == 1)
                W.grab().save(QStringLiteral(QS_SCREENSHOT_DIR "/wizard_144dpi.png"));
            W.bnNext->click();
        }
        W.close();
    }
    // Cleared so that pages made later use their own font.
    GPageFont = nullptr;
}

// A page whose controls a layout spreads over the whole page.
class TLayoutFrame : public TCountingFrame {
public:
    void InitFrame() override
    {
        auto* Layout = new QVBoxLayout(this);
        Layout->setContentsMargins(0, 0, 0, 0);
        // The layout places the edit 70 pixels down and spreads it over the page's width.
        Layout->addSpacing(70);
        Layout->addWidget(new TSpTBXEdit(this));
        Layout->addStretch(1);
    }
};

TEST_F(Wizard, APageInALayoutDoesNotGrowTheDialogAtEveryTurn)
{
    RegisterWizardFrame<TLayoutFrame>(QStringLiteral("TLayoutFrame"));
    auto D = Parse(R"x(<wizard><page class="TLayoutFrame"/><page class="TLayoutFrame"/></wizard>)x");
    TCustomWizard W;
    W.Build(D.get());
    ASSERT_TRUE(W.Execute(&Props));
    W.show();
    for (int Turn = 0; Turn < 3; ++Turn) {
        W.bnNext->click();
        QApplication::processEvents();
        W.bnBack->click();
        QApplication::processEvents();
    }
    // After three turns back and forth, the dialog still has its default size.
    EXPECT_EQ(W.size(), QSize(502, 341));
    W.close();
}

TEST(WizardModal, RunsOverTheMainWindowAndAnswersStart)
{
    // Not a fixture test: it sets up the managers itself and makes a main window, so Execute runs
    // a modal loop.
    InitPropertyManager();
    InitWizardManager();
    RegisterWizardFrame<TTitleFrame>(QStringLiteral("TTitleFrame"));
    auto Main = std::make_unique<QMainWindow>();
    auto D = Parse(R"x(<wizard caption="Job"><page class="TTitleFrame"/></wizard>)x");
    TJobProps Props;
    for (bool Start : { true, false }) {
        TCustomWizard W;
        W.Build(D.get());
        bool Shown = false;
        // A zero timer fires once the modal loop is running; it checks the dialog is the active
        // modal widget, types a title, and ends the loop with Finish or Cancel.
        QTimer::singleShot(0, [&] {
            Shown = QApplication::activeModalWidget() == &W;
            auto* F = Current<TTitleFrame>(W);
            F->edTitle->setText(QStringLiteral("Typed"));
            (Start ? W.bnFinish : W.bnCancel)->click();
        });
        Props.FTitle.clear();
        EXPECT_EQ(W.Execute(&Props), Start);
        EXPECT_TRUE(Shown);
        // Cancel stores nothing, so the cleared title stays empty.
        EXPECT_EQ(Props.FTitle, Start ? QStringLiteral("Typed") : QString());
    }
    // The main window goes before the managers are closed.
    Main.reset();
    DoneWizardManager();
    DonePropertyManager();
}

} // namespace

#include "cmWizardTest.moc"
