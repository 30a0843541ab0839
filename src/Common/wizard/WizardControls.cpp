// Bindable controls of the wizard's pages.
#include "Common/wizard/WizardControls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TSpTBXButtonEdit::TSpTBXButtonEdit(QWidget* Parent)
    : QLineEdit(Parent)
    , FButton(new QToolButton(this))
{
    // The arrow cursor replaces the edit's text cursor over the button. NoFocus keeps a click from
    // taking focus away from the edit.
    FButton->setText(QStringLiteral("..."));
    FButton->setCursor(Qt::ArrowCursor);
    FButton->setFocusPolicy(Qt::NoFocus);
    connect(FButton, &QToolButton::clicked, this, &TSpTBXButtonEdit::ButtonClicked);
}

void TSpTBXButtonEdit::resizeEvent(QResizeEvent* Event)
{
    QLineEdit::resizeEvent(Event);
    // For a height of 24 the button is a 20-pixel square, 2 pixels in from the top and right. The
    // right text margin keeps typed text out from under it.
    const int Side = height() - 4;
    FButton->setGeometry(width() - Side - 2, 2, Side, Side);
    setTextMargins(0, 0, Side + 2, 0);
}

void TSpTBXComboBox::SetText(const QString& Value)
{
    if (isEditable())
        setEditText(Value);
    else
        setCurrentIndex(findText(Value, Qt::MatchFixedString));
}

TSpTBXRadioGroup::TSpTBXRadioGroup(QWidget* Parent)
    : QGroupBox(Parent)
    , FGroup(new QButtonGroup(this))
{
    // In an exclusive group, checking one button unchecks the others.
    FGroup->setExclusive(true);
    new QVBoxLayout(this);
}

int TSpTBXRadioGroup::ItemIndex() const
{
    return FGroup->checkedId();
}

void TSpTBXRadioGroup::SetItemIndex(int Value)
{
    if (QAbstractButton* B = FGroup->button(Value)) {
        B->setChecked(true);
        return;
    }
    // No item of that number: none is checked.
    FGroup->setExclusive(false);
    for (QAbstractButton* B : FGroup->buttons())
        B->setChecked(false);
    FGroup->setExclusive(true);
}

// Old buttons are removed and deleted. Each new button's id is its item index, so checkedId()
// equals ItemIndex, and a new list starts with none checked (-1).
void TSpTBXRadioGroup::SetItems(const QStringList& Value)
{
    for (QAbstractButton* B : FGroup->buttons()) {
        FGroup->removeButton(B);
        delete B;
    }
    FItems = Value;
    for (int i = 0; i < FItems.size(); ++i) {
        auto* B = new QRadioButton(FItems[i], this);
        FGroup->addButton(B, i);
        layout()->addWidget(B);
    }
}
