/*
 * Keeps the editor's horizontal scroll width fitted to its widest line. Widths are cached per
 * line, where -1 means unknown, and a flag marks widths summed from character advances. An
 * unmeasured line range and a cached maximum are also kept, with -1 meaning "recompute". Every
 * text change adjusts the cache and queues a single Fit for the next event-loop turn. Fit widens
 * at once but narrows only after deletions or font changes. With a fixed-pitch font shared by all
 * styles, lines are summed from their bytes; otherwise only on-screen lines are laid out.
 */
#include "pages/EditorScrollWidth.h"
#include "Common/ui/GuardedCall.h"
#include <QByteArray>
#include <QFontMetricsF>
#include <QTimer>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <cmath>
#include <utility>

using Sci = QsciScintillaBase;

TEditorScrollWidth::TEditorScrollWidth(QsciScintilla* Editor, int StyleCount)
    : QObject(Editor)
    , FEditor(Editor)
    , FStyleCount(StyleCount)
{
    // Starts with one unknown width per line, at least one entry even for an empty text, and every
    // line due for measuring.
    FWidths.assign(std::size_t(std::max(1L, FEditor->SendScintilla(Sci::SCI_GETLINECOUNT))), -1);
    FSummed.assign(FWidths.size(), false);
    FUnmeasuredTo = FWidths.size();
    // Only the first five arguments of the notification are used.
    connect(FEditor, &QsciScintillaBase::SCN_MODIFIED, this,
        [this](int Position, int Type, const char* Text, int Length, int LinesAdded, int, int, int, int,
            int) { Modified(Position, Type, Text, Length, LinesAdded); });
}

void TEditorScrollWidth::TextReplaced()
{
    // Measures synchronously and sets the width exactly, which may narrow it, then scrolls to the
    // left edge. No deferred shrink is left pending.
    MeasureLines();
    FEditor->SendScintilla(Sci::SCI_SETSCROLLWIDTH, ulong(Wanted()));
    FEditor->SendScintilla(Sci::SCI_SETXOFFSET, 0UL);
    FShrink = false;
}

void TEditorScrollWidth::FontsChanged()
{
    // Advances depend on the fonts, so the fixed-pitch check, the character cache and every line
    // width are redone, and narrowing is allowed.
    FAdvanceKnown = false;
    Forget(0, FWidths.size());
    FShrink = true;
    Schedule();
}

void TEditorScrollWidth::Modified(int Position, int Type, const char* Text, int Length, int LinesAdded)
{
    // Style, marker and other changes leave widths as they are.
    if (!(Type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT)))
        return;
    const auto lines = std::size_t(std::max(1L, FEditor->SendScintilla(Sci::SCI_GETLINECOUNT)));
    const auto line = std::size_t(FEditor->SendScintilla(Sci::SCI_LINEFROMPOSITION, ulong(Position)));
    // Requires the cache to be in step with the line count, so the line's cached entry refers to
    // the same text.
    if (LinesAdded == 0 && FWidths.size() == lines && line < lines) {
        // Typing within a line, the common case: only that line changes, by what was typed, so a key on a
        // long line does not measure all of it.
        if (!Follow(line, Type & Sci::SC_MOD_DELETETEXT, Text, Length))
            Forget(line, line + 1);
    } else {
        // The lines after the changed ones move with them; their widths stay.
        if (LinesAdded > 0 && line < FWidths.size()) {
            FWidths.insert(FWidths.begin() + std::ptrdiff_t(line + 1), std::size_t(LinesAdded), -1);
            FSummed.insert(FSummed.begin() + std::ptrdiff_t(line + 1), std::size_t(LinesAdded), false);
        } else if (LinesAdded < 0 && line + 1 + std::size_t(-LinesAdded) <= FWidths.size()) {
            // Forgotten before erasing, so that removing the widest line resets FWidest.
            Forget(line + 1, line + 1 + std::size_t(-LinesAdded));
            FWidths.erase(FWidths.begin() + std::ptrdiff_t(line + 1),
                FWidths.begin() + std::ptrdiff_t(line + 1 + std::size_t(-LinesAdded)));
            FSummed.erase(FSummed.begin() + std::ptrdiff_t(line + 1),
                FSummed.begin() + std::ptrdiff_t(line + 1 + std::size_t(-LinesAdded)));
        }
        // Still out of step, for example after a change the branches above skip: every line is
        // measured again.
        if (FWidths.size() != lines || line >= lines) {
            FWidths.assign(lines, -1);
            FSummed.assign(lines, false);
            FWidest = -1;
        } else {
            // The line where the change began holds new text.
            Forget(line, line + 1);
        }
        // Lines not measured may now stand anywhere.
        FUnmeasuredFrom = 0;
        FUnmeasuredTo = FWidths.size();
    }
    // Only a deletion can make the text narrower; insertions are handled by growing in Fit.
    if (Type & Sci::SC_MOD_DELETETEXT)
        FShrink = true;
    Schedule();
}

bool TEditorScrollWidth::Follow(std::size_t Line, bool Removed, const char* Text, int Length)
{
    // Updates in place only when the inserted or removed bytes are known and the font is
    // fixed-pitch. The old width must be known and summed: a tab's width depends on where it
    // stands.
    if (!Text || !FAdvanceKnown || FAdvance <= 0 || FWidths[Line] < 0 || !FSummed[Line])
        return false;
    const auto* text = reinterpret_cast<const unsigned char*>(Text);
    double change = 0;
    if (!SumAdvances(text, text + Length, change))
        return false;
    // Advances are multiples of a power-of-two fraction of a pixel: the sums are exact, as measuring anew.
    const double old = FWidths[Line];
    // With an advance of 8 and a width of 80, typing "ab" gives 96, and deleting it gives 80
    // again.
    FWidths[Line] = Removed ? old - change : old + change;
    if (FWidest >= 0) {
        if (FWidths[Line] >= FWidest)
            FWidest = FWidths[Line];
        else if (old >= FWidest)
            FWidest = -1; // the widest line got narrower: which one is widest now is found again
    }
    return true;
}

void TEditorScrollWidth::Forget(std::size_t From, std::size_t To)
{
    // Lets callers pass ends past the cache.
    To = std::min(To, FWidths.size());
    for (std::size_t line = From; line < To; ++line) {
        // The widest line changes: which one is widest now is found again.
        if (FWidths[line] >= FWidest)
            FWidest = -1;
        FWidths[line] = -1;
    }
    if (From < To) {
        FUnmeasuredFrom = std::min(FUnmeasuredFrom, From);
        FUnmeasuredTo = std::max(FUnmeasuredTo, To);
    }
}

void TEditorScrollWidth::Schedule()
{
    // Many changes within one event-loop turn lead to a single Fit.
    if (FPending)
        return;
    FPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before Fit runs, so changes made meanwhile can queue another.
        FPending = false;
        Guarded(this, [this] { Fit(); });
    });
}

void TEditorScrollWidth::Fit()
{
    MeasureLines();
    const long want = Wanted();
    const long now = FEditor->SendScintilla(Sci::SCI_GETSCROLLWIDTH);
    if (want > now)
        FEditor->SendScintilla(Sci::SCI_SETSCROLLWIDTH, ulong(want));
    // The shrink request is used up here either way. Narrowing happens only when it was asked for
    // and the wanted width is smaller.
    if (!std::exchange(FShrink, false) || want >= now)
        return;
    const long page = TextAreaWidth();
    if (want <= page) {
        // All text fits in the text area: the exact width, scrolled to the left edge.
        FEditor->SendScintilla(Sci::SCI_SETSCROLLWIDTH, ulong(want));
        FEditor->SendScintilla(Sci::SCI_SETXOFFSET, 0UL);
    } else {
        // Whatever the user sees now stays where it is.
        const long xOffset = FEditor->SendScintilla(Sci::SCI_GETXOFFSET);
        // Keeps the visible right edge reachable. With a current width of 3000, a wanted width of
        // 1200, an offset of 900 and a text area of 800, the width becomes max(1200, min(3000,
        // 1700)) = 1700.
        FEditor->SendScintilla(Sci::SCI_SETSCROLLWIDTH, ulong(std::max(want, std::min(now, xOffset + page))));
    }
}

void TEditorScrollWidth::MeasureLines()
{
    const auto lines = std::size_t(std::max(1L, FEditor->SendScintilla(Sci::SCI_GETLINECOUNT)));
    // The line count changed without notifications reaching the cache: it is rebuilt with every
    // line unknown.
    if (FWidths.size() != lines) {
        FWidths.assign(lines, -1);
        FSummed.assign(lines, false);
        FWidest = -1;
        FUnmeasuredFrom = 0;
        FUnmeasuredTo = lines;
    }
    UpdateAdvance();
    auto measured = [this](std::size_t Line, double Width, bool Summed) {
        FWidths[Line] = Width;
        FSummed[Line] = Summed;
        // With FWidest at -1, Wanted rescans all widths instead.
        if (FWidest >= 0)
            FWidest = std::max(FWidest, Width);
    };
    if (FAdvance > 0) {
        // Every still-unknown line in the range is summed. The range is then left empty, so a
        // later call measures nothing until a change widens it again.
        for (std::size_t line = FUnmeasuredFrom; line < std::min(FUnmeasuredTo, lines); ++line)
            if (FWidths[line] < 0) {
                bool summed = false;
                const double width = MeasureLine(int(line), summed);
                measured(line, width, summed);
            }
        FUnmeasuredFrom = lines;
        FUnmeasuredTo = 0;
        return;
    }
    // Styles of different widths: every line would have to be laid out, which takes far too long for
    // a long script. The lines on screen are measured; the editor widens the range for the others when
    // it paints them.
    const long first = FEditor->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    // One more than the full lines shown, for the partly visible line at the bottom.
    const long count = FEditor->SendScintilla(Sci::SCI_LINESONSCREEN) + 1;
    for (long shown = first; shown < first + count; ++shown) {
        // Visible rows map to document lines, which can differ when lines are folded.
        const auto line = std::size_t(FEditor->SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, ulong(shown)));
        if (line < lines && FWidths[line] < 0)
            measured(line, LaidOutWidth(int(line)), false);
    }
}

long TEditorScrollWidth::Wanted()
{
    if (FWidest < 0) {
        FWidest = 0;
        // Lines still unknown at -1 count as nothing; starting from 0, an all-unknown text gives
        // 0.
        for (const double width : FWidths)
            FWidest = std::max(FWidest, width);
    }
    // Adds the caret width and one pixel, so a caret after the widest line's end stays visible. A
    // widest line of 640.5 with a 1-pixel caret gives 642.
    return std::max(1L, long(FWidest) + FEditor->SendScintilla(Sci::SCI_GETCARETWIDTH) + 1);
}

void TEditorScrollWidth::UpdateAdvance()
{
    if (FAdvanceKnown)
        return;
    // In a fixed-pitch font that every style shares, a line's width is the sum of its characters'
    // advances; laying out every line of a long script would take far longer.
    const QByteArray wide(1024, 'W'), narrow(1024, 'i');
    const long width
        = FEditor->SendScintilla(Sci::SCI_TEXTWIDTH, ulong(Sci::STYLE_DEFAULT), wide.constData());
    bool fixed = width > 0;
    // In a proportional font, 1024 'i' and 1024 'W' differ in width. Each style below FStyleCount
    // must match the default's width for both strings.
    for (int style = 0; fixed && style < FStyleCount; ++style)
        fixed = FEditor->SendScintilla(Sci::SCI_TEXTWIDTH, ulong(style), wide.constData()) == width
            && FEditor->SendScintilla(Sci::SCI_TEXTWIDTH, ulong(style), narrow.constData()) == width;
    // For example 8192 / 1024 gives 8 pixels per character. A value of 0 selects the on-screen
    // measuring path in MeasureLines and disables Follow.
    FAdvance = fixed ? double(width) / double(wide.size()) : 0.0;
    FAdvances.clear();
    const QsciLexer* lexer = FEditor->lexer();
    // Advances of non-ASCII characters are measured in the font of style 0, or the editor's font
    // without a lexer.
    FFont = lexer ? lexer->font(0) : FEditor->font();
    FAdvanceKnown = true;
}

double TEditorScrollWidth::MeasureLine(int Line, bool& Summed)
{
    Summed = false;
    const long start = FEditor->SendScintilla(Sci::SCI_POSITIONFROMLINE, ulong(Line));
    const long end = FEditor->SendScintilla(Sci::SCI_GETLINEENDPOSITION, ulong(Line));
    // An empty line is width 0 and counts as summed.
    if (end <= start) {
        Summed = true;
        return 0;
    }
    const auto* text = reinterpret_cast<const unsigned char*>(
        FEditor->SendScintilla(Sci::SCI_GETRANGEPOINTER, ulong(start), end - start));
    if (!text)
        return LaidOutWidth(Line);
    // The tab width in pixels is its column count times the advance.
    const double tab = double(FEditor->SendScintilla(Sci::SCI_GETTABWIDTH)) * FAdvance;
    double x = 0;
    bool tabs = false;
    for (const unsigned char *p = text, *stop = text + (end - start); p < stop;) {
        const unsigned char* next = std::find(p, stop, '\t');
        if (!SumAdvances(p, next, x))
            return LaidOutWidth(Line);
        if (next == stop)
            break;
        if (tab <= 0)
            return LaidOutWidth(Line);
        // The next tab stop at least two pixels on, as the editor places it.
        x = (std::floor((x + 2) / tab) + 1) * tab;
        tabs = true;
        p = next + 1;
    }
    // Lines with tabs keep their width but are not updated in place by Follow.
    Summed = !tabs;
    return x;
}

bool TEditorScrollWidth::SumAdvances(const unsigned char* Text, const unsigned char* Stop, double& X)
{
    for (const unsigned char* p = Text; p < Stop;) {
        const unsigned char c = *p;
        // Printable ASCII takes one advance each.
        if (c >= 0x20 && c < 0x7F) {
            X += FAdvance;
            ++p;
        } else if (c >= 0xC2 && c <= 0xF4) {
            // A UTF-8 lead byte sets the sequence length: F0 and up gives 4, E0 and up gives 3,
            // else 2. A sequence cut off by Stop fails.
            const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (Stop - p < length)
                return false;
            const QString character = QString::fromUtf8(reinterpret_cast<const char*>(p), length);
            // An invalid sequence decodes with a replacement character, and the line is then laid
            // out instead.
            if (character.size() > 2 || character.contains(QChar::ReplacementCharacter))
                return false;
            auto known = FAdvances.constFind(character);
            if (known == FAdvances.constEnd())
                known = FAdvances.insert(character, QFontMetricsF(FFont).horizontalAdvance(character));
            X += *known;
            p += length;
        } else {
            // Tabs, control characters and bytes that are no UTF-8 (these show as marked blobs).
            return false;
        }
    }
    return true;
}

int TEditorScrollWidth::LaidOutWidth(int Line) const
{
    const long start = FEditor->SendScintilla(Sci::SCI_POSITIONFROMLINE, ulong(Line));
    const long end = FEditor->SendScintilla(Sci::SCI_GETLINEENDPOSITION, ulong(Line));
    // Both ends are view coordinates, so the horizontal offset cancels out.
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
    // The viewport width less the text's left and right margins and all margin columns.
    return int(FEditor->viewport()->width() - margins);
}
