/*
 * Carries every message and input request through one IPrompt: the one installed by SetPrompt, or
 * else the built-in one, which shows a TSpTBXDialog, a TStandardBox or the input box while holding
 * a TBusyInput::TQuestion. TScriptedPrompt records each call and answers from a queue. Each box is
 * filled by Prepare, which makes its buttons, and then sized by Arrange to the text, font and
 * screen; Arrange runs again on a font change and through KeepFrameOnScreen. TranslateMsg
 * translates a text and fills in %1 to %99 from a list.
 */
#include "Common/ui/SpTBXDialogs.h"

#include "Common/ui/BusyInput.h"
#include "Common/ui/DialogFit.h"
#include "Common/ui/WrapLabel.h"
#include "platform/MoCatalog.h"
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QtMath>

namespace {

struct TButtonDef {
    TMsgDlgBtn Button;
    const char* Caption;
    int Result;
};

// The table order is the order in which buttons are made and laid out from left to right. Help
// returns mrNone, which the click handler in Prepare does not pass to done, so clicking it leaves
// the box open.
const TButtonDef ButtonDefs[] = {
    { mbYes, "Yes", mrYes },
    { mbNo, "No", mrNo },
    { mbOK, "OK", mrOk },
    { mbCancel, "Cancel", mrCancel },
    { mbAbort, "Abort", mrAbort },
    { mbRetry, "Retry", mrRetry },
    { mbIgnore, "Ignore", mrIgnore },
    { mbAll, "All", mrAll },
    { mbNoToAll, "No to All", mrNoToAll },
    { mbYesToAll, "Yes to All", mrYesToAll },
    { mbHelp, "Help", mrNone },
    { mbClose, "Close", mrClose },
};

// Both tables are indexed by TMsgDlgType and read only for types from mtWarning up to, but not
// including, mtCustom.
const char* const TypeCaptions[] = { "Warning", "Error", "Information", "Confirmation" };
const QStyle::StandardPixmap TypeIcons[] = { QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
    QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion };

// The design layout of TSpTBXDialog in pixels: its least client size, the standard button size,
// the gap between buttons, and the message label's left edge, top and least height.
constexpr int DesignWidth = 317;
constexpr int DesignHeight = 152;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int ButtonGap = 10;
constexpr int LabelLeft = 100;
constexpr int LabelTop = 16;
constexpr int LabelHeight = 64;
// Each button carries its result under this property; TStandardBox reads it back on a click and on
// Esc.
const char* const ResultProperty = "modalResult";

struct TStandardButtonDef {
    TMsgDlgBtn Button;
    QDialogButtonBox::StandardButton Standard;
    int Result;
};

// The platform's buttons have no "All"; it gets a button of its own.
const TStandardButtonDef StandardButtonDefs[] = {
    { mbYes, QDialogButtonBox::Yes, mrYes },
    { mbNo, QDialogButtonBox::No, mrNo },
    { mbOK, QDialogButtonBox::Ok, mrOk },
    { mbCancel, QDialogButtonBox::Cancel, mrCancel },
    { mbAbort, QDialogButtonBox::Abort, mrAbort },
    { mbRetry, QDialogButtonBox::Retry, mrRetry },
    { mbIgnore, QDialogButtonBox::Ignore, mrIgnore },
    { mbNoToAll, QDialogButtonBox::NoToAll, mrNoToAll },
    { mbYesToAll, QDialogButtonBox::YesToAll, mrYesToAll },
    { mbHelp, QDialogButtonBox::Help, mrNone },
    { mbClose, QDialogButtonBox::Close, mrClose },
};

// The width the platform's box gives a long text at most.
constexpr int kStandardTextWidth = 500;

class TDialogPrompt : public IPrompt {
public:
    int MessageDlg(const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType,
        const QStringList& CustomButtons) override
    {
        // Held for the whole modal run of the box and released when the call returns.
        const TBusyInput::TQuestion question;
        TSpTBXDialog box;
        return box.MessageDlg(Msg, Buttons, DlgType, CustomButtons);
    }
    bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value, bool Password) override;
    int StandardMessageDlg(const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType) override;
};

std::shared_ptr<IPrompt>& Installed()
{
    static std::shared_ptr<IPrompt> prompt;
    return prompt;
}

} // namespace

// The input box lives in its own unit; the real prompt reaches it through this hook.
bool RunInputDialog(const QString& Caption, const QString& Prompt, QString& Value, bool Password);

bool TDialogPrompt::InputQuery(const QString& Caption, const QString& Prompt, QString& Value, bool Password)
{
    const TBusyInput::TQuestion question;
    return RunInputDialog(Caption, Prompt, Value, Password);
}

int TDialogPrompt::StandardMessageDlg(const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType)
{
    const TBusyInput::TQuestion question;
    TStandardBox box;
    box.Prepare(Msg, Buttons, DlgType);
    return box.exec();
}

// This relies on MessageDlg appending exactly one call, which it does on every path, before the
// call is marked.
int TScriptedPrompt::StandardMessageDlg(const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType)
{
    const int result = MessageDlg(Msg, Buttons, DlgType, QStringList());
    FCalls.last().Standard = true;
    return result;
}

IPrompt& Prompt()
{
    static TDialogPrompt dialogs;
    if (auto& p = Installed())
        return *p;
    return dialogs;
}

std::shared_ptr<IPrompt> SetPrompt(std::shared_ptr<IPrompt> NewPrompt)
{
    // The previous prompt goes back to the caller, who can restore it by passing it to SetPrompt
    // again.
    std::shared_ptr<IPrompt> previous = std::move(Installed());
    Installed() = std::move(NewPrompt);
    return previous;
}

// Custom captions are not recorded. Each call takes the first queued answer; when the queue is
// empty it returns DefaultResult.
int TScriptedPrompt::MessageDlg(
    const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType, const QStringList& /*CustomButtons*/)
{
    TCall call;
    call.Msg = Msg;
    call.Buttons = Buttons;
    call.DlgType = DlgType;
    FCalls.append(call);
    if (FAnswers.isEmpty())
        return DefaultResult;
    return FAnswers.takeFirst().Result;
}

bool TScriptedPrompt::InputQuery(const QString& Caption, const QString& Prompt, QString& Value, bool Password)
{
    TCall call;
    call.Input = true;
    call.Caption = Caption;
    call.Msg = Prompt;
    call.Value = Value;
    call.Password = Password;
    FCalls.append(call);
    if (FAnswers.isEmpty())
        return DefaultInputConfirms;
    // An answer other than mrOk cancels and leaves Value as it was; mrOk puts the queued value
    // into Value.
    const TAnswer answer = FAnswers.takeFirst();
    if (answer.Result != mrOk)
        return false;
    Value = answer.Value;
    return true;
}

QString TranslateMsg(const QString& Text)
{
    QString result = GetText(Text);
    // Example: a translation "Saved./nDone." becomes "Saved.", CR LF, "Done.".
    result.replace(QLatin1String("/n"), QLatin1String("\r\n"));
    return result;
}

// Fills in %1 to %99 from Args in one pass, so text taken from Args is never scanned again. A %
// not followed by a digit, %0, or a number beyond Args keeps its text. Example with Args {"a",
// "b"}: "%2 of %1, %3" gives "b of a, %3".
QString TranslateMsg(const QString& Text, const QStringList& Args)
{
    const QString pattern = TranslateMsg(Text);
    QString result;
    result.reserve(pattern.size());
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('%') && i + 1 < pattern.size() && pattern[i + 1].isDigit()) {
            qsizetype end = i + 1;
            int number = 0;
            // At most two digits are read: with twelve or more arguments, "%123" gives argument 12
            // followed by "3".
            while (end < pattern.size() && end < i + 3 && pattern[end].isDigit())
                number = number * 10 + pattern[end++].digitValue();
            if (number >= 1 && number <= Args.size()) {
                result += Args[number - 1];
                i = end;
                continue;
            }
        }
        result += c;
        ++i;
    }
    return result;
}

TSpTBXDialog::TSpTBXDialog(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("TSpTBXDialog"));
    // A fixed-size dialog with only a title and a close box; Arrange sets its actual size.
    setWindowFlags(
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    resize(DesignWidth, DesignHeight);
    // One background widget fills the client area and is the parent of the picture, the message
    // and the buttons, which Arrange places by pixel.
    FBkgnd = new QWidget(this);
    FBkgnd->setObjectName(QStringLiteral("pnBkgnd"));
    FBkgnd->setAutoFillBackground(true);
    FImage = new QLabel(FBkgnd);
    FImage->setObjectName(QStringLiteral("imgType"));
    FImage->setGeometry(24, 24, 48, 48);
    FMessage = new TWrapLabel(FBkgnd);
    FMessage->setObjectName(QStringLiteral("lbMessage"));
    FMessage->setGeometry(LabelLeft, LabelTop, 190, LabelHeight);
    FMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FMessage->SetSelectable(true);
    // Once the window manager has framed the box and it is too large for the screen, Arrange sizes
    // it again within MaxClientSize.
    KeepFrameOnScreen(this, [this] { Arrange(); });
}

void TSpTBXDialog::Prepare(
    const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType, const QStringList& CustomButtons)
{
    // Prepare may run again on the same box: the buttons of the previous run are deleted, and the
    // Esc and default buttons are forgotten.
    qDeleteAll(FButtons);
    FButtons.clear();
    FDefault = FCancel = nullptr;

    const bool known = DlgType >= mtWarning && DlgType < mtCustom;
    setWindowTitle(known ? TranslateMsg(QString::fromLatin1(TypeCaptions[DlgType])) : QString());
    // A label shows a line break for "\n" only.
    QString shown = Msg;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    FMessage->setText(shown);
    // The custom type has no picture; it shows none instead of failing.
    FImage->setPixmap(known ? style()->standardIcon(TypeIcons[DlgType]).pixmap(48, 48) : QPixmap());

    auto addButton = [this](const QString& caption, int result) {
        auto* button = new QPushButton(caption, FBkgnd);
        button->setProperty(ResultProperty, result);
        connect(button, &QPushButton::clicked, this, [this, result] {
            if (result != mrNone)
                done(result);
        });
        FButtons.append(button);
        return button;
    };

    for (const TButtonDef& def : ButtonDefs) {
        if (!Buttons.testFlag(def.Button))
            continue;
        QPushButton* button = addButton(TranslateMsg(QString::fromLatin1(def.Caption)), def.Result);
        // Later rows of ButtonDefs override earlier ones: with both No and Cancel present, Esc
        // presses Cancel; with both Yes and OK, OK is the default.
        if (def.Result == mrCancel || def.Result == mrNo)
            FCancel = button;
        if (def.Result == mrOk || def.Result == mrYes) {
            FDefault = button;
            button->setDefault(true);
        }
    }
    // Custom buttons follow the standard ones and return 9, 10 and so on, in the order given.
    for (int i = 0; i < CustomButtons.size(); ++i)
        addButton(TranslateMsg(CustomButtons[i]), 9 + i);
    for (QPushButton* button : std::as_const(FButtons))
        button->show();

    Arrange();
    if (FDefault)
        FDefault->setFocus();
}

void TSpTBXDialog::Arrange()
{
    // Every button keeps the standard width unless its caption needs more in the font in use; at a
    // larger font the row grows taller and the box with it.
    int sum = 0;
    int buttonHeight = ButtonHeight;
    for (QPushButton* button : std::as_const(FButtons)) {
        // Example: a caption 90 pixels wide is more than 75 - 8 = 67, so the button becomes 90 +
        // 16 = 106 wide; the row's height is set on each button further down.
        button->resize(FitButtonWidth(button, ButtonWidth), ButtonHeight);
        sum += button->width();
        buttonHeight = std::max(buttonHeight, FitButtonHeight(button, ButtonHeight));
    }

    const int n = static_cast<int>(FButtons.size());
    int clientWidth = DesignWidth;
    int clientHeight = DesignHeight + buttonHeight - ButtonHeight;
    // Room for the buttons, their gaps and 10 pixels on either side. Example: three 75-pixel
    // buttons need 225 + 20 + 20 = 265, which is less than 317, so the width stays 317 and the
    // label gets 317 - 100 - 10 = 207.
    clientWidth = std::max(clientWidth, sum + ButtonGap * std::max(n - 1, 0) + 20);
    QRect label(LabelLeft, LabelTop, clientWidth - LabelLeft - 10, LabelHeight);

    // A word wider than the label widens the box, up to the width of the screen; beyond that the label
    // breaks the word. The height is then that of the lines at the label's final width.
    const QRect measured = FMessage->fontMetrics().boundingRect(
        QRect(0, 0, label.width(), label.height()), Qt::TextWordWrap | Qt::AlignHCenter, FMessage->text());
    const QSize most = MaxClientSize(this);
    // This is never narrower than the design label, even on a screen smaller than the design.
    const int widest = std::max(label.width(), most.width() - LabelLeft - 10);
    if (measured.width() > label.width()) {
        const int grown = std::min(measured.width(), widest);
        clientWidth += grown - label.width();
        label.setWidth(grown);
    }
    // The box grows down as far as the screen allows; the rest of the text scrolls above the buttons.
    const int others = clientHeight - label.height();
    // Place gets the label's rect and the largest height it may take; the height it returns
    // replaces the label's design height in the box's height.
    clientHeight += FMessage->Place(label, std::max(label.height(), most.height() - others)) - label.height();

    // Centres the row. Example: a box 317 wide with three 75-pixel buttons starts the row at (317
    // - 225 - 20) / 2 = 36.
    int x = (clientWidth - sum - ButtonGap * std::max(n - 1, 0)) / 2;
    for (QPushButton* button : std::as_const(FButtons)) {
        button->setGeometry(x, clientHeight - 10 - buttonHeight, button->width(), buttonHeight);
        x += button->width() + ButtonGap;
    }
    setFixedSize(clientWidth, clientHeight);
    FBkgnd->setGeometry(0, 0, clientWidth, clientHeight);
}

void TSpTBXDialog::changeEvent(QEvent* Event)
{
    QDialog::changeEvent(Event);
    if (Event->type() == QEvent::FontChange && FMessage)
        Arrange();
}

int TSpTBXDialog::MessageDlg(
    const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType, const QStringList& CustomButtons)
{
    Prepare(Msg, Buttons, DlgType, CustomButtons);
    return exec();
}

void TSpTBXDialog::keyPressEvent(QKeyEvent* Event)
{
    // Esc presses the cancel button, if there is one; a box without one ignores it.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        // The key is accepted even without a cancel button, so it never reaches QDialog, which
        // would reject the box.
        if (FCancel)
            FCancel->click();
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// Reached through the window's close box.
void TSpTBXDialog::reject()
{
    // The close box ends the dialog with mrCancel, whether or not a Cancel button was shown.
    done(mrCancel);
}

TStandardBox::TStandardBox(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("StandardBox"));
    setWindowTitle(QApplication::applicationDisplayName());
    FImage = new QLabel(this);
    FImage->setObjectName(QStringLiteral("imgType"));
    FMessage = new TWrapLabel(this);
    FMessage->setObjectName(QStringLiteral("lbMessage"));
    FMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FMessage->SetSelectable(true);
    FButtonBox = new QDialogButtonBox(this);
    // Every button in the box ends the dialog with the result that Prepare stored on it.
    connect(FButtonBox, &QDialogButtonBox::clicked, this,
        [this](QAbstractButton* Button) { done(Button->property(ResultProperty).toInt()); });
    KeepFrameOnScreen(this, [this] { Arrange(); });
}

void TStandardBox::Prepare(const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType)
{
    FButtonBox->clear();
    FDefault = FEscape = nullptr;
    FType = DlgType;
    FMessage->setText(Msg);

    QList<QPushButton*> buttons;
    auto note = [&buttons](QPushButton* Button, int Result) {
        Button->setProperty(ResultProperty, Result);
        buttons << Button;
        return Button;
    };
    for (const TStandardButtonDef& def : StandardButtonDefs) {
        if (Buttons.testFlag(def.Button))
            note(FButtonBox->addButton(def.Standard), def.Result);
        // "All" is added right after Ignore, in the accept role; where it appears in the row is
        // decided by the button box's layout for the style.
        if (def.Button == mbIgnore && Buttons.testFlag(mbAll))
            note(FButtonBox->addButton(TranslateMsg(QStringLiteral("All")), QDialogButtonBox::AcceptRole),
                mrAll);
    }
    // OK is the default when present, and Yes otherwise; QDialogButtonBox::button gives null for a
    // button it does not hold.
    FDefault = qobject_cast<QPushButton*>(FButtonBox->button(QDialogButtonBox::Ok));
    if (!FDefault)
        FDefault = qobject_cast<QPushButton*>(FButtonBox->button(QDialogButtonBox::Yes));
    // Esc and the close box press Cancel, the only button, or the one button that says no.
    FEscape = qobject_cast<QPushButton*>(FButtonBox->button(QDialogButtonBox::Cancel));
    QList<QPushButton*> refusing;
    for (QPushButton* button : std::as_const(buttons)) {
        const QDialogButtonBox::ButtonRole role = FButtonBox->buttonRole(button);
        if (role == QDialogButtonBox::RejectRole || role == QDialogButtonBox::NoRole)
            refusing << button;
    }
    // Example: Yes and No have no Cancel and make two buttons, but only No refuses, so Esc presses
    // No. With Yes, No and No to All, two buttons refuse, so Esc ends with mrCancel.
    if (!FEscape && buttons.size() == 1)
        FEscape = buttons.first();
    if (!FEscape && refusing.size() == 1)
        FEscape = refusing.first();

    Arrange();
    if (FDefault) {
        FDefault->setDefault(true);
        FDefault->setFocus();
    } else if (!buttons.isEmpty()) {
        buttons.first()->setFocus();
    }
}

void TStandardBox::Arrange()
{
    const bool known = FType >= mtWarning && FType < mtCustom;
    // The icon size, margins and spacing come from the style, so Arrange runs again when the style
    // changes.
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    FImage->setPixmap(known
            ? style()->standardIcon(TypeIcons[FType], nullptr, this).pixmap(iconSize, iconSize)
            : QPixmap());
    const int left = style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this);
    const int top = style()->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, this);
    const int right = style()->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, this);
    const int bottom = style()->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, this);
    // This gap, twice the style's horizontal spacing, separates the icon from the text and the
    // text from the button row.
    const int gap = 2 * style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this);
    const int imageWidth = known ? iconSize + gap : 0;

    // As wide as the text's longest line, up to a width that reads well and half the screen; lines
    // longer than that break, at blanks where they can. The buttons may widen the box further.
    int oneLine = 0;
    const QFontMetricsF metrics(FMessage->font());
    // Rounding up and adding a pixel keeps a line that fits from being broken at a fractional
    // advance. Example: 120.3 gives 122.
    for (const QString& line : FMessage->text().split(QLatin1Char('\n')))
        oneLine = std::max(oneLine, qCeil(metrics.horizontalAdvance(line)) + 1);
    const QSize most = MaxClientSize(this);
    // Example: a longest line of 800 on a screen that leaves 1900 gives min(800, 950, 500) = 500.
    int textWidth = std::min({ oneLine, most.width() / 2, kStandardTextWidth });
    const QSize buttons = FButtonBox->sizeHint();
    const int width
        = std::min(std::max(left + imageWidth + textWidth + right, left + buttons.width() + right),
            std::max(most.width(), 1));
    // Recomputed from the final width, so a button row wider than the text widens the text's room.
    textWidth = width - left - imageWidth - right;

    // As tall as the text as far as the screen allows; the rest scrolls, the buttons stay in view.
    const int others = top + gap + buttons.height() + bottom;
    FImage->setGeometry(left, top, known ? iconSize : 0, known ? iconSize : 0);
    const QRect text(left + imageWidth, top, textWidth, known ? iconSize : 0);
    // The height Place returns, within the room the screen leaves after the margins, gap and
    // button row, sets the box's height.
    const int textHeight = FMessage->Place(text, std::max(text.height(), most.height() - others));
    const int height = others + textHeight;
    FButtonBox->setGeometry(left, height - bottom - buttons.height(), width - left - right, buttons.height());
    setFixedSize(width, height);
}

void TStandardBox::changeEvent(QEvent* Event)
{
    QDialog::changeEvent(Event);
    if ((Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange) && FButtonBox)
        Arrange();
}

void TStandardBox::keyPressEvent(QKeyEvent* Event)
{
    // As the platform's box: the copy key copies the message from wherever the focus is, unless a part
    // of it was selected in the text, which the text copies itself.
    if (Event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(FMessage->text());
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TStandardBox::reject()
{
    // Esc and the close box end with the result of the button chosen in Prepare, or with mrCancel
    // when none was chosen.
    done(FEscape ? FEscape->property(ResultProperty).toInt() : mrCancel);
}

void SpTBXShowMessage(const QString& Msg, TMsgDlgType DlgType)
{
    // Each helper translates first, so an installed prompt sees the same text the user would see.
    Prompt().MessageDlg(TranslateMsg(Msg), mbOK, DlgType, QStringList());
}

int SpTBXMessageDlg(const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType)
{
    return Prompt().MessageDlg(TranslateMsg(Msg), Buttons, DlgType, QStringList());
}

void SpTBXShowMessage(const QString& Msg, const QStringList& Args, TMsgDlgType DlgType)
{
    Prompt().MessageDlg(TranslateMsg(Msg, Args), mbOK, DlgType, QStringList());
}

int SpTBXMessageDlg(const QString& Msg, const QStringList& Args, TMsgDlgButtons Buttons, TMsgDlgType DlgType)
{
    return Prompt().MessageDlg(TranslateMsg(Msg, Args), Buttons, DlgType, QStringList());
}

void ShowGuardedError(const QString& Msg) noexcept
{
    try {
        // The catch lets this function stay noexcept, which the noexcept Guarded relies on when it
        // calls it.
        Prompt().MessageDlg(Msg, mbOK, mtError, QStringList());
    } catch (...) {
        // Nothing is left to tell the user with; the program goes on.
    }
}
