#include "pages/EditorScrollWidth.h"
#include "Common/ui/GuardedCall.h"
#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <utility>

using Sci = QsciScintillaBase;

namespace {

constexpr qint64 kSliceMs = 15;

} // namespace

TEditorScrollWidth::TEditorScrollWidth(QsciScintilla* Editor, int StyleCount)
    : QObject(Editor)
    , FEditor(Editor)
    , FStyleCount(StyleCount)
{
    FWidths.assign(std::size_t(std::max(1L, FEditor->SendScintilla(Sci::SCI_GETLINECOUNT))), -1);
    connect(FEditor, &QsciScintillaBase::SCN_MODIFIED, this,
        [this](int Position, int Type, const char*, int, int LinesAdded, int, int, int, int, int) {
            Modified(Position, Type, LinesAdded);
        });
}

void TEditorScrollWidth::TextReplaced()
{
    MeasureLines();
    FEditor->SendScintilla(Sci::SCI_SETSCROLLWIDTH, ulong(Wanted()));
    FEditor->SendScintilla(Sci::SCI_SETXOFFSET, 0UL);
    // What is left to measure only widens the range.
    FShrink = false;
}

void TEditorScrollWidth::FontsChanged()
{
    FAdvanceKnown = false;
    std::fill(FWidths.begin(), FWidths.end(), -1);
    FShrink = true;
    Schedule();
}

void TEditorScrollWidth::Modified(int Position, int Type, int LinesAdded)
{
    if (!(Type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT)))
        return;
    const auto lines = std::size_t(std::max(1L, FEditor->SendScintilla(Sci::SCI_GETLINECOUNT)));
    const auto line = std::size_t(FEditor->SendScintilla(Sci::SCI_LINEFROMPOSITION, ulong(Position)));
    // The lines after the changed one move with it; their widths stay.
    if (LinesAdded > 0 && line < FWidths.size())
        FWidths.insert(FWidths.begin() + std::ptrdiff_t(line + 1), std::size_t(LinesAdded), -1);
    else if (LinesAdded < 0 && line + 1 + std::size_t(-LinesAdded) <= FWidths.size())
        FWidths.erase(FWidths.begin() + std::ptrdiff_t(line + 1),
            FWidths.begin() + std::ptrdiff_t(line + 1 + std::size_t(-LinesAdded)));
    if (FWidths.size() != lines || line >= lines)
        FWidths.assign(lines, -1);
    else
        std::fill_n(FWidths.begin() + std::ptrdiff_t(line), std::max(LinesAdded, 0) + 1, -1);
    if (Type & Sci::SC_MOD_DELETETEXT)
        FShrink = true;
    Schedule();
}

void TEditorScrollWidth::Schedule()
{
    if (FPending)
        return;
    FPending = true;
    QTimer::singleShot(0, this, [this] {
        FPending = false;
        Guarded(this, [this] { Fit(); });
    });
}

void TEditorScrollWidth::Fit()
{
    const bool complete = MeasureLines();
    const long want = Wanted();
    const long now = FEditor->SendScintilla(Sci::SCI_GETSCROLLWIDTH);
    if (want > now)
        FEditor->SendScintilla(Sci::SCI_SETSCROLLWIDTH, ulong(want));
    if (!complete) {
        // Lines still unmeasured may be the widest: narrowing now could widen again a moment later.
        Schedule();
        return;
    }
    if (!std::exchange(FShrink, false) || want >= now)
        return;
    const long page = TextAreaWidth();
    if (want <= page) {
        FEditor->SendScintilla(Sci::SCI_SETSCROLLWIDTH, ulong(want));
        FEditor->SendScintilla(Sci::SCI_SETXOFFSET, 0UL);
    } else {
        // Whatever the user sees now stays where it is.
        const long xOffset = FEditor->SendScintilla(Sci::SCI_GETXOFFSET);
        FEditor->SendScintilla(Sci::SCI_SETSCROLLWIDTH, ulong(std::max(want, std::min(now, xOffset + page))));
    }
}

bool TEditorScrollWidth::MeasureLines()
{
    const auto lines = std::size_t(std::max(1L, FEditor->SendScintilla(Sci::SCI_GETLINECOUNT)));
    if (FWidths.size() != lines)
        FWidths.assign(lines, -1);
    // Lines that must be laid out cost far more than plain ones; a long script is measured in slices
    // between which the editor goes on working.
    QElapsedTimer slice;
    slice.start();
    for (std::size_t line = 0; line < lines; ++line) {
        if (FWidths[line] >= 0)
            continue;
        if (slice.elapsed() >= kSliceMs)
            return false;
        FWidths[line] = MeasureLine(int(line));
    }
    return true;
}

long TEditorScrollWidth::Wanted() const
{
    int widest = 0;
    for (const int width : FWidths)
        widest = std::max(widest, width);
    return std::max(1L, widest + FEditor->SendScintilla(Sci::SCI_GETCARETWIDTH) + 1);
}

int TEditorScrollWidth::MeasureLine(int Line)
{
    const long start = FEditor->SendScintilla(Sci::SCI_POSITIONFROMLINE, ulong(Line));
    const long end = FEditor->SendScintilla(Sci::SCI_GETLINEENDPOSITION, ulong(Line));
    if (end <= start)
        return 0;
    if (!FAdvanceKnown) {
        // In a fixed-pitch font that every style shares, a line of printable ASCII is its length times
        // one advance; laying out every line of a long script would take far longer.
        const QByteArray wide(1024, 'W'), narrow(1024, 'i');
        const long width
            = FEditor->SendScintilla(Sci::SCI_TEXTWIDTH, ulong(Sci::STYLE_DEFAULT), wide.constData());
        bool fixed = width > 0;
        for (int style = 0; fixed && style < FStyleCount; ++style)
            fixed = FEditor->SendScintilla(Sci::SCI_TEXTWIDTH, ulong(style), wide.constData()) == width
                && FEditor->SendScintilla(Sci::SCI_TEXTWIDTH, ulong(style), narrow.constData()) == width;
        FAdvance = fixed ? double(width) / double(wide.size()) : 0.0;
        FAdvanceKnown = true;
    }
    if (FAdvance > 0) {
        const auto* text = reinterpret_cast<const unsigned char*>(
            FEditor->SendScintilla(Sci::SCI_GETRANGEPOINTER, ulong(start), end - start));
        if (text
            && std::all_of(text, text + (end - start), [](unsigned char c) { return c >= 0x20 && c < 0x7F; }))
            return int(double(end - start) * FAdvance);
    }
    // Tabs, control characters and anything beyond ASCII: as the editor lays the line out.
    return int(FEditor->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, end)
        - FEditor->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, start));
}

int TEditorScrollWidth::TextAreaWidth() const
{
    long margins
        = FEditor->SendScintilla(Sci::SCI_GETMARGINLEFT) + FEditor->SendScintilla(Sci::SCI_GETMARGINRIGHT);
    const long count = FEditor->SendScintilla(Sci::SCI_GETMARGINS);
    for (long margin = 0; margin < count; ++margin)
        margins += FEditor->SendScintilla(Sci::SCI_GETMARGINWIDTHN, ulong(margin));
    return int(FEditor->viewport()->width() - margins);
}
