// The dialog base: font and placement.
#include "app/cmDialog.h"
#include "Common/ui/DialogFit.h"
#include <QApplication>
#include <optional>

namespace {
// Holds the font chosen through SetDialogFont; a function-local static, so it is created on first
// use and stays empty until a font is chosen.
std::optional<QFont>& ChosenFont()
{
    static std::optional<QFont> font;
    return font;
}
} // namespace

TCommonDialog::TCommonDialog(QWidget* Parent)
    : QDialog(Parent ? Parent : QApplication::activeWindow(),
        Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // The font is read here, so SetDialogFont only affects dialogs created afterwards.
    setFont(DialogFont());
    KeepFrameOnScreen(this);
}

QFont TCommonDialog::DialogFont()
{
    // Without a chosen font, the application's font for QDialog widgets is used.
    return ChosenFont() ? *ChosenFont() : QApplication::font("QDialog");
}

void TCommonDialog::SetDialogFont(const QFont& Font)
{
    ChosenFont() = Font;
}
