/*
 * Builds the program's one-line input box from fixed design positions, each a minimum that a
 * longer prompt or larger font pushes down or out. The constructor makes the children and arranges
 * them once; Prepare fills the box and arranges again for the new prompt; Execute runs it modally
 * and writes the edit's text back only on OK. Open translates the texts first. SpTBXInputQuery
 * goes through the prompt in effect, so a scripted prompt can answer instead.
 */
#include "Common/ui/SpTBXInput.h"

#include "Common/ui/DialogFit.h"
#include "Common/ui/WrapLabel.h"
#include "platform/MoCatalog.h"
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace {

// Design places of the box, the least each part gets: a prompt of several lines or a larger font
// pushes the edit and the buttons down, and wider captions widen the box.
constexpr int kPromptTop = 32;
constexpr int kPromptLeft = 28;
constexpr int kEditTop = 57;
constexpr int kButtonTop = 108;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 11;
constexpr int kRightMargin = 12;
constexpr int kBottomMargin = 13;
constexpr int kWidth = 393;
constexpr int kHeight = 146;

} // namespace

TSpTBXInputDialog::TSpTBXInputDialog(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("TSpTBXInputDialog"));
    setWindowFlags(
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    FBkgnd = new QWidget(this);
    FBkgnd->setObjectName(QStringLiteral("pnBkgnd"));
    FBkgnd->setAutoFillBackground(true);
    FOK = new QPushButton(QStringLiteral("&OK"), FBkgnd);
    FOK->setObjectName(QStringLiteral("btnOK"));
    FOK->setDefault(true);
    FCancelBtn = new QPushButton(QStringLiteral("&Cancel"), FBkgnd);
    FCancelBtn->setObjectName(QStringLiteral("btnCancel"));
    // The prompt wraps at blanks where it can, inside a word (a long path) where it must.
    FCaption = new TWrapLabel(FBkgnd);
    FCaption->setObjectName(QStringLiteral("lbCaption"));
    FValue = new QLineEdit(FBkgnd);
    FValue->setObjectName(QStringLiteral("edValue"));
    connect(FOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Captions are translated before the first Arrange, so the button widths fit the translated
    // text.
    TranslateComponent(this);
    Arrange();
    KeepFrameOnScreen(this, [this] { Arrange(); });
}

void TSpTBXInputDialog::Arrange()
{
    // The gap between rows grows with the font but is never under 8 pixels.
    const int gap = std::max(8, FCaption->fontMetrics().height() / 2);
    const int okWidth = FitButtonWidth(FOK, kButtonWidth);
    const int cancelWidth = FitButtonWidth(FCancelBtn, kButtonWidth);
    const int buttonHeight
        = std::max(FitButtonHeight(FOK, kButtonHeight), FitButtonHeight(FCancelBtn, kButtonHeight));
    const QSize most = MaxClientSize(this);
    // The box is as wide as the buttons need but no wider than the screen allows, and never
    // narrower than 393: two 75-wide buttons need only 28+75+11+75+12 = 201, so the width stays
    // 393.
    const int width
        = std::min(std::max(kWidth, kPromptLeft + okWidth + kButtonGap + cancelWidth + kRightMargin),
            std::max(kWidth, most.width()));
    const int fieldWidth = width - kPromptLeft - kRightMargin; // 353 in the box as drawn

    const int editHeight = FValue->sizeHint().height();
    // With a 13-pixel prompt and an 8-pixel gap, 32+13+8 = 53 falls under 57, so the edit stays at
    // 57; with a 21-pixel edit the buttons stay at 108 and the box is 108+25+13 = 146 high, the
    // design height.
    const auto editTopBelow = [&](int Prompt) { return std::max(kEditTop, kPromptTop + Prompt + gap); };
    // The buttons keep their distance from the edit as drawn, and clear it whatever its height.
    const auto buttonTopBelow
        = [&](int EditTop) { return std::max(kButtonTop + EditTop - kEditTop, EditTop + editHeight + gap); };
    // A prompt taller than the screen allows scrolls; the edit and the buttons stay in view.
    const int fullPrompt = FCaption->TextHeight(fieldWidth);
    // How far the whole box, with the prompt at full height, would overrun the largest client
    // height; the prompt gives up that much but keeps at least one line.
    const int excess
        = buttonTopBelow(editTopBelow(fullPrompt)) + buttonHeight + kBottomMargin - most.height();
    const int promptHeight = FCaption->Place(QRect(kPromptLeft, kPromptTop, fieldWidth, 0),
        std::max(FCaption->fontMetrics().height(), fullPrompt - std::max(excess, 0)));
    // The edit and buttons follow the height Place reports, not the full text height.
    const int editTop = editTopBelow(promptHeight);
    FValue->setGeometry(kPromptLeft, editTop, fieldWidth, editHeight);
    const int buttonTop = buttonTopBelow(editTop);
    const int cancelLeft = width - kRightMargin - cancelWidth;
    FCancelBtn->setGeometry(cancelLeft, buttonTop, cancelWidth, buttonHeight);
    FOK->setGeometry(cancelLeft - kButtonGap - okWidth, buttonTop, okWidth, buttonHeight);
    const int height = buttonTop + buttonHeight + kBottomMargin;
    setFixedSize(width, height);
    FBkgnd->setGeometry(0, 0, width, height);
}

void TSpTBXInputDialog::changeEvent(QEvent* Event)
{
    QDialog::changeEvent(Event);
    // FValue is null until the constructor has created it, and Arrange needs every child.
    if (Event->type() == QEvent::FontChange && FValue)
        Arrange();
}

void TSpTBXInputDialog::Prepare(
    const QString& Caption, const QString& Prompt, const QString& Value, bool Password)
{
    setWindowTitle(Caption);
    FCaption->setText(Prompt);
    // Arrange comes after the prompt text is set, because the prompt's height depends on it.
    Arrange();
    FValue->setEchoMode(Password ? QLineEdit::Password : QLineEdit::Normal);
    FValue->setText(Value);
    // The whole value is selected so that typing replaces it.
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
    if (exec() != QDialog::Accepted)
        return false;
    Value = FValue->text();
    return true;
}

bool RunInputDialog(const QString& Caption, const QString& Prompt, QString& Value, bool Password)
{
    // Runs a fresh box with texts already translated, without going through the prompt in effect.
    TSpTBXInputDialog box;
    return box.Execute(Caption, Prompt, Value, Password);
}

bool SpTBXInputQuery(const QString& ACaption, const QString& APrompt, QString& Value, bool Password)
{
    return Prompt().InputQuery(GetText(ACaption), GetText(APrompt), Value, Password);
}
