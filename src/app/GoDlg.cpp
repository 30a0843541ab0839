// The "Go..." dialog.
#include "app/GoDlg.h"
#include "Common/PathUtils.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

TGoDialog::TGoDialog(QWidget* Parent)
    : TCommonDialog(Parent)
{
    setObjectName(QStringLiteral("GoDialog"));
    setWindowTitle(QStringLiteral("Enter folder\\file name"));
    setFixedSize(363, 144);
    lblCaption = new QLabel(QStringLiteral("Folder \\ File name"), this);
    lblCaption->move(16, 16);
    lblCaption->adjustSize();
    edFile = new QLineEdit(this);
    edFile->setObjectName(QStringLiteral("edFile"));
    edFile->setGeometry(16, 44, 333, edFile->sizeHint().height());
    lblCaption->setBuddy(edFile);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setGeometry(188, 108, 75, 25);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setGeometry(274, 108, 75, 25);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TGoDialog::FormShow()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    if (!text.isEmpty() && PathExists(text))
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
