// The base of the program's small dialogs: a fixed dialog window centred on the main window, in the
// dialog font of the program.
#pragma once
#include <QDialog>
#include <QFont>

class TCommonDialog : public QDialog {
    Q_OBJECT
public:
    // Without a parent the dialog is centred on the active main window.
    explicit TCommonDialog(QWidget* Parent = nullptr);

    // The font every dialog is made with; the platform's own font unless one was chosen.
    static QFont DialogFont();
    static void SetDialogFont(const QFont& Font);
};
