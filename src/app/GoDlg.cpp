// The "Go..." dialog.
#include "app/GoDlg.h"
#include "Common/PathUtils.h"
#include "Common/ui/DialogFit.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>

TGoDialog::TGoDialog(QWidget* Parent)
    : TCommonDialog(Parent)
{
    setObjectName(QStringLiteral("GoDialog"));
    setWindowTitle(QStringLiteral("Enter folder\\file name"));
    lblCaption = new QLabel(QStringLiteral("Folder \\ File name"), this);
    edFile = new QLineEdit(this);
    edFile->setObjectName(QStringLiteral("edFile"));
    lblCaption->setBuddy(edFile);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    Arrange();
}

void TGoDialog::Arrange()
{
    // The places as drawn are the least each part gets: a larger font moves the edit and the buttons
    // down as far as the parts above need, and the dialog grows to hold them.
    constexpr int Left = 16, Top = 16, EditTop = 44, ButtonTop = 108, Right = 14, Bottom = 11, Gap = 11;
    const int RowGap = std::max(8, lblCaption->fontMetrics().height() / 2);
    lblCaption->adjustSize();
    lblCaption->move(Left, Top);
    const int OkWidth = FitButtonWidth(btnOK, 75);
    const int CancelWidth = FitButtonWidth(btnCancel, 75);
    const int ButtonHeight = std::max(FitButtonHeight(btnOK, 25), FitButtonHeight(btnCancel, 25));
    const int Width
        = std::max({ 363, Left + lblCaption->width() + Right, Left + OkWidth + Gap + CancelWidth + Right });

    const int EditY = std::max(EditTop, lblCaption->geometry().bottom() + 1 + RowGap);
    edFile->setGeometry(Left, EditY, Width - Left - Right, edFile->sizeHint().height());
    const int ButtonY = std::max(ButtonTop + EditY - EditTop, edFile->geometry().bottom() + 1 + RowGap);
    const int CancelLeft = Width - Right - CancelWidth;
    btnCancel->setGeometry(CancelLeft, ButtonY, CancelWidth, ButtonHeight);
    btnOK->setGeometry(CancelLeft - Gap - OkWidth, ButtonY, OkWidth, ButtonHeight);
    setFixedSize(Width, ButtonY + ButtonHeight + Bottom);
}

void TGoDialog::changeEvent(QEvent* Event)
{
    TCommonDialog::changeEvent(Event);
    if (Event->type() == QEvent::FontChange && btnCancel)
        Arrange();
}

void TGoDialog::FormShow()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    // Only a path from the root folder: a name that exists relative to wherever the program was started
    // leads nowhere in the files panel.
    if (text.startsWith(QLatin1Char('/')) && PathExists(text))
        edFile->setText(text);
}

void TGoDialog::showEvent(QShowEvent* Event)
{
    TCommonDialog::showEvent(Event);
    if (!Event->spontaneous()) {
        FormShow();
        edFile->setFocus();
    }
}

bool RunGoDialog(QString& Path)
{
    TGoDialog dialog;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Path = dialog.edFile->text();
    return true;
}
