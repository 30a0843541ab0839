/*
 * A fixed-size input box with a prompt label, a one-line edit and OK and Cancel buttons. Prepare
 * fills it, and Execute runs it modally, writing the edited text back only when OK closes it. Open
 * translates the caption and prompt with GetText before Execute. RunInputDialog runs a fresh box
 * with the texts as given. SpTBXInputQuery instead hands the translated texts to
 * Prompt().InputQuery.
 */
#include "SpTBXInput.h"

#include "MoCatalog.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TSpTBXInputDialog::TSpTBXInputDialog(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("TSpTBXInputDialog"));
    setWindowFlags(
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    setFixedSize(393, 146);
    FBkgnd = new QWidget(this);
    FBkgnd->setObjectName(QStringLiteral("pnBkgnd"));
    FBkgnd->setGeometry(0, 0, 393, 146);
    FBkgnd->setAutoFillBackground(true);
    FOK = new QPushButton(QStringLiteral("&OK"), FBkgnd);
    FOK->setObjectName(QStringLiteral("btnOK"));
    FOK->setGeometry(220, 108, 75, 25);
    // As the dialog's default button, OK is also pressed by Enter in the edit, which accepts the
    // box.
    FOK->setDefault(true);
    FCancelBtn = new QPushButton(QStringLiteral("&Cancel"), FBkgnd);
    FCancelBtn->setObjectName(QStringLiteral("btnCancel"));
    FCancelBtn->setGeometry(306, 108, 75, 25);
    FCaption = new QLabel(FBkgnd);
    FCaption->setObjectName(QStringLiteral("lbCaption"));
    FCaption->move(28, 32);
    FValue = new QLineEdit(FBkgnd);
    FValue->setObjectName(QStringLiteral("edValue"));
    // The width of 353 runs from x 28 to 381, level with Cancel's right edge (306 + 75). The
    // height comes from the edit's own size hint, so it follows the font.
    FValue->setGeometry(28, 57, 353, FValue->sizeHint().height());
    connect(FOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Runs last, once every child and its object name is in place.
    TranslateComponent(this);
}

void TSpTBXInputDialog::Prepare(
    const QString& Caption, const QString& Prompt, const QString& Value, bool Password)
{
    setWindowTitle(Caption);
    FCaption->setText(Prompt);
    // The label is only moved, never sized, so it grows to fit each prompt.
    FCaption->adjustSize();
    FValue->setEchoMode(Password ? QLineEdit::Password : QLineEdit::Normal);
    FValue->setText(Value);
    // With the whole value selected and the focus in the edit, the first key typed replaces the
    // given value.
    FValue->selectAll();
    FValue->setFocus();
}

bool TSpTBXInputDialog::Open(const QString& ACaption, const QString& APrompt, QString& Value, bool Password)
{
    return Execute(GetText(ACaption), GetText(APrompt), Value, Password);
}

bool TSpTBXInputDialog::Execute(const QString& Caption, const QString& Prompt, QString& Value, bool Password)
{
    Prepare(Caption, Prompt, Value, Password);
    // On Cancel, or when the frame closes the box, Value keeps what the caller passed.
    if (exec() != QDialog::Accepted)
        return false;
    Value = FValue->text();
    return true;
}

bool RunInputDialog(const QString& Caption, const QString& Prompt, QString& Value, bool Password)
{
    TSpTBXInputDialog box;
    return box.Execute(Caption, Prompt, Value, Password);
}

bool SpTBXInputQuery(const QString& ACaption, const QString& APrompt, QString& Value, bool Password)
{
    return Prompt().InputQuery(GetText(ACaption), GetText(APrompt), Value, Password);
}
