// Keeps a text editor's sideways scroll range at the width of its widest line. The editor component
// only ever widens the range, and only for lines it has painted: a short text put in after a long one
// would keep the old range and the old sideways position.
#pragma once
#include <QFont>
#include <QHash>
#include <QObject>
#include <QString>
#include <cstddef>
#include <vector>

class QsciScintilla;

class TEditorScrollWidth : public QObject {
    Q_OBJECT

public:
    // Styles 0 .. StyleCount - 1 are the ones the editor's text is painted in.
    TEditorScrollWidth(QsciScintilla* Editor, int StyleCount);

    // The editor's whole text was replaced: it shows from its start, the range fitted to it.
    void TextReplaced();
    // The fonts of the styles changed: every line is measured again.
    void FontsChanged();

private:
    void Modified(int Position, int Type, const char* Text, int Length, int LinesAdded);
    // Widens or narrows a measured line by the advances of text typed into it or removed from it; false when
    // the line must be measured again (tab stops, characters shown as blobs).
    bool Follow(std::size_t Line, bool Removed, const char* Text, int Length);
    // Lines From .. To - 1 are to be measured again.
    void Forget(std::size_t From, std::size_t To);
    void Schedule();
    // Fits the range to the widest line. After text was removed the range may get narrower, but the
    // view only moves when the whole text now fits: then it shows the text from its start.
    void Fit();
    // Measures the lines not measured yet.
    void MeasureLines();
    // The range that shows the widest line measured whole, with the caret after it.
    long Wanted();
    void UpdateAdvance();
    // The width of a line, and whether it is the sum of its characters' advances.
    double MeasureLine(int Line, bool& Summed);
    // Adds the advances of the characters of Text to X; false at a tab or at what shows as a blob.
    bool SumAdvances(const unsigned char* Text, const unsigned char* Stop, double& X);
    int LaidOutWidth(int Line) const;
    int TextAreaWidth() const;

    QsciScintilla* FEditor;
    int FStyleCount;
    std::vector<double> FWidths; // per line, -1 while unmeasured
    std::vector<bool> FSummed; // per line: its width is the sum of its characters' advances
    double FWidest = -1; // of the lines measured, -1 when to be found again
    // Unmeasured lines stand only in FUnmeasuredFrom .. FUnmeasuredTo - 1.
    std::size_t FUnmeasuredFrom = 0;
    std::size_t FUnmeasuredTo = 0;
    double FAdvance = 0; // the one advance of every style's ASCII characters, 0 when they differ
    bool FAdvanceKnown = false;
    QFont FFont; // of the text, for the advances of other characters
    QHash<QString, double> FAdvances;
    bool FPending = false;
    bool FShrink = false;
};
