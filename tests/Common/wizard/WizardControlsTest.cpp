// The bindable controls of wizard pages: their default properties by name.
#include "Common/wizard/WizardControls.h"
#include "Common/wizard/PropAccess.h"
#include "Common/wizard/cmWizardFrame.h"

#include <QAbstractButton>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

TEST(WizardControls, ComboBoxTextSelectsAnItemUnlessEditable)
{
    // Text on a non-editable box selects the item it matches without regard to case, so "safe"
    // gives index 1. Text with no match clears the selection to -1. Once editable, the box keeps
    // the text as given.
    TSpTBXComboBox Box;
    Box.addItems({ "Fast", "Safe" });
    SetPropValue(&Box, QStringLiteral("Text"), QStringLiteral("safe"));
    EXPECT_EQ(Box.currentIndex(), 1);
    SetPropValue(&Box, QStringLiteral("Text"), QStringLiteral("Other"));
    EXPECT_EQ(Box.currentIndex(), -1);
    Box.setEditable(true);
    SetPropValue(&Box, QStringLiteral("Text"), QStringLiteral("Other"));
    EXPECT_EQ(GetPropText(&Box, QStringLiteral("Text")), QStringLiteral("Other"));
    SetOrdProp(&Box, QStringLiteral("ItemIndex"), 0);
    EXPECT_EQ(Box.currentText(), QStringLiteral("Fast"));
}

TEST(WizardControls, RadioGroupChecksOneItemOrNone)
{
    // A new group starts with nothing checked. SetItems replaces the buttons with one per item and
    // resets the index to -1.
    TSpTBXRadioGroup Group;
    EXPECT_EQ(Group.ItemIndex(), -1);
    Group.SetItems({ "Ask", "Overwrite", "Skip" });
    SetOrdProp(&Group, QStringLiteral("ItemIndex"), 2);
    EXPECT_EQ(GetOrdProp(&Group, QStringLiteral("ItemIndex")), 2);
    Group.SetItemIndex(-1);
    EXPECT_EQ(Group.ItemIndex(), -1);
    Group.SetItemIndex(1);
    Group.SetItems({ "Yes", "No" }); // new items start unchecked
    EXPECT_EQ(Group.ItemIndex(), -1);
    EXPECT_EQ(Group.findChildren<QAbstractButton*>().size(), 2);
}

TEST(WizardControls, EditsAndCheckBoxPublishTheirDefaults)
{
    TSpTBXEdit Edit;
    TSpTBXButtonEdit ButtonEdit;
    TSpTBXCheckBox Check;
    // An int value of 12 is written as the text "12".
    SetPropValue(&Edit, QStringLiteral("Text"), 12);
    EXPECT_EQ(Edit.text(), QStringLiteral("12"));
    SetPropValue(&ButtonEdit, QStringLiteral("Text"), QStringLiteral("/tmp/a.db"));
    EXPECT_EQ(ButtonEdit.text(), QStringLiteral("/tmp/a.db"));
    SetOrdProp(&Check, QStringLiteral("Checked"), 1);
    EXPECT_TRUE(Check.isChecked());
    EXPECT_EQ(PropKind(&Check, QStringLiteral("Checked")), tkEnumeration);

    int Clicks = 0;
    // ButtonClicked fires once for each click on the edit's button.
    QObject::connect(&ButtonEdit, &TSpTBXButtonEdit::ButtonClicked, [&] { ++Clicks; });
    ButtonEdit.EditButton()->click();
    EXPECT_EQ(Clicks, 1);
}

TEST(WizardControls, FrameOutsideAWizardBindsNothing)
{
    // Without a wizard, Load and Save run with a binding list and do nothing visible. The
    // accessors give -1, null or empty, and the frame keeps its default label and size.
    TCommonWizardFrame Frame;
    auto* Edit = new TSpTBXEdit(&Frame);
    Edit->setObjectName(QStringLiteral("edTitle"));
    Frame.FControls = std::make_unique<QStringList>(QStringList { QStringLiteral("Title=edTitle") });
    Frame.Load();
    Frame.Save();
    EXPECT_EQ(Frame.Index(), -1);
    EXPECT_EQ(Frame.Wizard(), nullptr);
    EXPECT_EQ(Frame.Properties(), nullptr);
    EXPECT_EQ(Frame.Caption(), QString());
    EXPECT_EQ(Frame.Label1->text(), QStringLiteral("Description"));
    EXPECT_EQ(Frame.size(), QSize(326, 237));
    Frame.EnableOK(false); // no wizard to forward to
}

} // namespace
