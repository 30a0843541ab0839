// The program's one-line input box; questions for a value go through the prompt interface of
// SpTBXDialogs so that tests can answer them.
#pragma once
#include "Common/ui/SpTBXDialogs.h"

class QLineEdit;

class TSpTBXInputDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSpTBXInputDialog(QWidget* Parent = nullptr);

    // True with Value replaced when confirmed with OK; Value untouched otherwise. Password masks
    // what is typed.
    bool Open(const QString& ACaption, const QString& APrompt, QString& Value, bool Password = false);
    // Runs the box with texts that are already translated.
    bool Execute(const QString& Caption, const QString& Prompt, QString& Value, bool Password);
    // Fills the box, texts as given, without showing it.
    void Prepare(const QString& Caption, const QString& Prompt, const QString& Value, bool Password);

    TWrapLabel* lbCaption() const { return FCaption; }
    QLineEdit* edValue() const { return FValue; }
    QPushButton* btnOK() const { return FOK; }
    QPushButton* btnCancel() const { return FCancelBtn; }

protected:
    void changeEvent(QEvent* Event) override;

private:
    // Places the prompt, the edit and the buttons for the font in use and sizes the box to hold them.
    void Arrange();

    QWidget* FBkgnd = nullptr;
    QPushButton* FOK = nullptr;
    QPushButton* FCancelBtn = nullptr;
    TWrapLabel* FCaption = nullptr;
    QLineEdit* FValue = nullptr;
};

// Asks through the prompt in effect, with the caption and prompt translated.
bool SpTBXInputQuery(const QString& ACaption, const QString& APrompt, QString& Value, bool Password = false);
