#include "Common/ui/SpTBXInput.h"

#include "platform/MoCatalog.h"
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>

namespace {

// Design places of the box; a prompt of several lines pushes the edit and the buttons down.
constexpr int kPromptTop = 32;
constexpr int kPromptLeft = 28;
constexpr int kPromptWidth = 353;
constexpr int kEditTop = 57;
constexpr int kButtonTop = 108;
constexpr int kWidth = 393;
constexpr int kHeight = 146;

// The prompt, wrapped to the label's width: at blanks where it can, inside a word (a long path) where
// it must.
class TPromptLabel : public QLabel {
public:
    using QLabel::QLabel;

    int TextHeight(int Width) const
    {
        QTextLayout layout;
        Lay(layout, Width);
        return qCeil(layout.boundingRect().height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        QTextLayout layout;
        Lay(layout, width());
        layout.draw(&p, QPointF(0, 0));
    }

private:
    void Lay(QTextLayout& Layout, int Width) const
    {
        QString shown = text();
        shown.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        Layout.setText(shown);
        Layout.setFont(font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        Layout.setTextOption(option);
        Layout.beginLayout();
        qreal y = 0;
        const int leading = fontMetrics().leading();
        for (QTextLine line = Layout.createLine(); line.isValid(); line = Layout.createLine()) {
            line.setLineWidth(Width);
            line.setPosition(QPointF(0, y));
            y += line.height() + leading;
        }
        Layout.endLayout();
    }
};

} // namespace

TSpTBXInputDialog::TSpTBXInputDialog(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("TSpTBXInputDialog"));
    setWindowFlags(
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    setFixedSize(kWidth, kHeight);
    FBkgnd = new QWidget(this);
    FBkgnd->setObjectName(QStringLiteral("pnBkgnd"));
    FBkgnd->setGeometry(0, 0, kWidth, kHeight);
    FBkgnd->setAutoFillBackground(true);
    FOK = new QPushButton(QStringLiteral("&OK"), FBkgnd);
    FOK->setObjectName(QStringLiteral("btnOK"));
    FOK->setGeometry(220, kButtonTop, 75, 25);
    FOK->setDefault(true);
    FCancelBtn = new QPushButton(QStringLiteral("&Cancel"), FBkgnd);
    FCancelBtn->setObjectName(QStringLiteral("btnCancel"));
    FCancelBtn->setGeometry(306, kButtonTop, 75, 25);
    FCaption = new TPromptLabel(FBkgnd);
    FCaption->setObjectName(QStringLiteral("lbCaption"));
    FCaption->move(kPromptLeft, kPromptTop);
    FValue = new QLineEdit(FBkgnd);
    FValue->setObjectName(QStringLiteral("edValue"));
    FValue->setGeometry(kPromptLeft, kEditTop, kPromptWidth, FValue->sizeHint().height());
    connect(FOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
}

void TSpTBXInputDialog::Prepare(
    const QString& Caption, const QString& Prompt, const QString& Value, bool Password)
{
    setWindowTitle(Caption);
    FCaption->setText(Prompt);
    const int promptHeight = static_cast<TPromptLabel*>(FCaption)->TextHeight(kPromptWidth);
    FCaption->setGeometry(kPromptLeft, kPromptTop, kPromptWidth, promptHeight);
    // One line fits above the edit as designed; each further line moves the rest down.
    const int lineHeight = FCaption->fontMetrics().height();
    const int shift = std::max(0, promptHeight - lineHeight);
    FValue->move(kPromptLeft, kEditTop + shift);
    FOK->move(FOK->x(), kButtonTop + shift);
    FCancelBtn->move(FCancelBtn->x(), kButtonTop + shift);
    setFixedSize(kWidth, kHeight + shift);
    FBkgnd->resize(kWidth, kHeight + shift);
    FValue->setEchoMode(Password ? QLineEdit::Password : QLineEdit::Normal);
    FValue->setText(Value);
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
    TSpTBXInputDialog box;
    return box.Execute(Caption, Prompt, Value, Password);
}

bool SpTBXInputQuery(const QString& ACaption, const QString& APrompt, QString& Value, bool Password)
{
    return Prompt().InputQuery(GetText(ACaption), GetText(APrompt), Value, Password);
}
