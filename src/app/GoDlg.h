// The "Go..." dialog of the files panel: the user types or pastes a folder or file path to jump to.
#pragma once
#include "app/cmDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TGoDialog : public TCommonDialog {
    Q_OBJECT
public:
    explicit TGoDialog(QWidget* Parent = nullptr);

    QLabel* lblCaption = nullptr;
    QLineEdit* edFile = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // Offers the clipboard's text when it names an existing file or folder.
    void FormShow();

protected:
    void changeEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    // Places the parts for the font in use and sizes the dialog to hold them.
    void Arrange();
};

// Runs the dialog modally; true with the typed path when the user confirmed with OK.
bool RunGoDialog(QString& Path);
