// Sizes for the parts of the program's fixed-layout dialogs.
#include "Common/ui/DialogFit.h"

#include <QPushButton>
#include <algorithm>

int FitButtonWidth(const QPushButton* Button, int Drawn)
{
    const int Text = Button->fontMetrics().size(Qt::TextShowMnemonic, Button->text()).width();
    return Text > Drawn - 8 ? Text + 16 : Drawn;
}

int FitButtonHeight(const QPushButton* Button, int Drawn)
{
    return std::max(Drawn, Button->sizeHint().height());
}
