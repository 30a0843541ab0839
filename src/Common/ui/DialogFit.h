// Sizes for the parts of the program's fixed-layout dialogs: the drawn size is the least a part gets,
// and a larger font (or a screen of more dots per inch) makes it as large as its text needs.
#pragma once

class QPushButton;

// The width of a button whose caption must show whole: Drawn, unless the caption would leave less
// than 4 pixels either side, when it gets 8 either side.
int FitButtonWidth(const QPushButton* Button, int Drawn);
// The height of a button, Drawn at least, and no less than the style asks for the caption's font.
int FitButtonHeight(const QPushButton* Button, int Drawn);
