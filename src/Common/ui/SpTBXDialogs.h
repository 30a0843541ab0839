// The program's message box and the prompt interface behind every question it asks. All message
// boxes, questions and input boxes go through Prompt(), so tests install a scripted prompt that
// records what was asked and answers without opening a window.
#pragma once
#include "Common/ui/WrapLabel.h"
#include <QDialog>
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QDialogButtonBox;
class QLabel;
class QPushButton;
class QWidget;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// In the order in which the buttons stand from left to right.
enum TMsgDlgBtn : unsigned {
    mbYes = 0x1,
    mbNo = 0x2,
    mbOK = 0x4,
    mbCancel = 0x8,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
    mbAll = 0x80,
    mbNoToAll = 0x100,
    mbYesToAll = 0x200,
    mbHelp = 0x400,
    mbClose = 0x800,
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

// Modal results.
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

// Whoever asks the user. Texts arrive translated; the answer is a modal result or the edited value.
class IPrompt {
public:
    virtual ~IPrompt() = default;
    virtual int MessageDlg(
        const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType, const QStringList& CustomButtons)
        = 0;
    // True with Value replaced when the user confirmed; Value untouched otherwise. Password masks
    // what is typed.
    virtual bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value, bool Password) = 0;
    // The platform's own message box instead of the program's, where the question must look like one
    // of the system's; the same buttons and results. A prompt without one asks through MessageDlg.
    virtual int StandardMessageDlg(const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType)
    {
        return MessageDlg(Msg, Buttons, DlgType, QStringList());
    }
};

// The prompt in effect: the real dialogs unless one was installed.
IPrompt& Prompt();
// Installs a prompt; an empty pointer restores the real dialogs. Returns the previous one.
std::shared_ptr<IPrompt> SetPrompt(std::shared_ptr<IPrompt> NewPrompt);

// Installs a prompt for the life of the scope and restores the previous one afterwards.
class TPromptScope {
public:
    explicit TPromptScope(std::shared_ptr<IPrompt> NewPrompt)
        : FPrevious(SetPrompt(std::move(NewPrompt)))
    {
    }
    ~TPromptScope() { SetPrompt(std::move(FPrevious)); }
    TPromptScope(const TPromptScope&) = delete;
    TPromptScope& operator=(const TPromptScope&) = delete;

private:
    std::shared_ptr<IPrompt> FPrevious;
};

// A prompt for tests: records every question and answers from a queue, then with the defaults.
class TScriptedPrompt : public IPrompt {
public:
    struct TCall {
        bool Input = false;
        QString Msg; // the message, or the input box's prompt
        QString Caption; // the input box's caption
        TMsgDlgButtons Buttons;
        TMsgDlgType DlgType = mtInformation;
        QString Value; // the value the input box was opened with
        bool Password = false;
        bool Standard = false; // asked in the platform's own message box
    };
    struct TAnswer {
        int Result = mrOk; // a modal result; for an input box mrOk confirms
        QString Value;
    };

    void Push(int Result, const QString& Value = QString()) { FAnswers.append({ Result, Value }); }
    // Used once the queue is empty: OK for boxes, Cancel for input boxes.
    int DefaultResult = mrOk;
    bool DefaultInputConfirms = false;

    const QList<TCall>& Calls() const { return FCalls; }
    void ClearCalls() { FCalls.clear(); }

    int MessageDlg(const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType,
        const QStringList& CustomButtons) override;
    bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value, bool Password) override;
    int StandardMessageDlg(const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType) override;

private:
    QList<TAnswer> FAnswers;
    QList<TCall> FCalls;
};

// The catalogue's translation of Text with every "/n" turned into a line break.
QString TranslateMsg(const QString& Text);
// The same for a message template, then "%1" to "%99" replaced in one pass by the arguments, which
// are data (paths, names, engine messages) and so are neither translated nor read for "/n". A
// number without an argument stays as it is.
QString TranslateMsg(const QString& Text, const QStringList& Args);

// The message box itself: a picture of the type, the message and a row of buttons.
class TSpTBXDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSpTBXDialog(QWidget* Parent = nullptr);

    // Builds the box and runs it modally; Msg is shown as given.
    int MessageDlg(const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType,
        const QStringList& CustomButtons = QStringList());
    // Builds the box without showing it.
    void Prepare(const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType,
        const QStringList& CustomButtons = QStringList());

    TWrapLabel* lbMessage() const { return FMessage; }
    QLabel* imgType() const { return FImage; }
    const QList<QPushButton*>& Buttons() const { return FButtons; }
    QPushButton* DefaultButton() const { return FDefault; }
    QPushButton* CancelButton() const { return FCancel; }

protected:
    void changeEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void reject() override;

private:
    // Sizes the buttons and the message for the font in use and grows the box to hold them, as far as
    // the screen allows.
    void Arrange();

    QWidget* FBkgnd;
    QLabel* FImage;
    TWrapLabel* FMessage;
    QList<QPushButton*> FButtons;
    QPushButton* FDefault = nullptr;
    QPushButton* FCancel = nullptr;
};

// The platform's plain message box, for a question that must look like one of the system's: the
// style's picture of the type, the message, and the platform's buttons in the platform's order. Its
// result is that of the button pressed; Esc and the close box press Cancel, the only button or the one
// button that says no, and give Cancel's result in a box without such a button. The copy key copies the
// message.
class TStandardBox : public QDialog {
    Q_OBJECT
public:
    explicit TStandardBox(QWidget* Parent = nullptr);

    // Fills the box, the message as given, without showing it.
    void Prepare(const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType);

    TWrapLabel* lbMessage() const { return FMessage; }
    QLabel* imgType() const { return FImage; }
    QDialogButtonBox* ButtonBox() const { return FButtonBox; }
    QPushButton* DefaultButton() const { return FDefault; }
    TMsgDlgType DlgType() const { return FType; }

protected:
    void changeEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void reject() override;

private:
    // Sizes the box for its text, its buttons and the font in use, as far as the screen allows.
    void Arrange();

    QLabel* FImage;
    TWrapLabel* FMessage;
    QDialogButtonBox* FButtonBox = nullptr;
    QPushButton* FDefault = nullptr;
    QPushButton* FEscape = nullptr;
    TMsgDlgType FType = mtInformation;
};

void SpTBXShowMessage(const QString& Msg, TMsgDlgType DlgType = mtInformation);
int SpTBXMessageDlg(const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType);
// Messages that carry data: Msg is the program's template, Args the data put into it as they are.
void SpTBXShowMessage(const QString& Msg, const QStringList& Args, TMsgDlgType DlgType = mtInformation);
int SpTBXMessageDlg(const QString& Msg, const QStringList& Args, TMsgDlgButtons Buttons, TMsgDlgType DlgType);

// Shows the message of an error that a guard caught, untranslated, with an OK button. Never throws.
void ShowGuardedError(const QString& Msg) noexcept;
