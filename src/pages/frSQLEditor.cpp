/*
 * Turns edits of the SQL editor widget into a kept-up token analysis and shows it: TSQLLexer
 * styles only the bytes that edits changed, sets fold levels and fold texts, and sizes the
 * editor's position cache to the longest line. TSQLEditorFrame builds the editor, gutter, fold
 * buttons and status bar, and wires the lexer's OnEdit and OnReset callbacks into mark scheduling.
 * Edits grow a span of bytes to re-mark and a set of alias words. A zero-delay timer, held off
 * while a statement runs, then marks table names and aliases with two text-colour indicators. The
 * table list is loaded from the connection properties the first time it is needed.
 */
#include "pages/frSQLEditor.h"
#include "Common/ui/BusyInput.h"
#include "Common/ui/DialogFit.h"
#include "Common/ui/GuardedCall.h"
#include "Common/xHash.h"
#include "db/DBConnectProp.h"
#include "pages/BoundedEditor.h"
#include "pages/EditorScrollWidth.h"
#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <Qsci/qsciscintilla.h>
#include <algorithm>

namespace {

const QColor kNavy(0, 0, 128);
const QColor kTeal(0, 128, 128);
const QColor kMaroon(128, 0, 0);
const QColor kCommentBack(239, 239, 239);
const QColor kFoldText(96, 96, 96);
const QColor kFoldLines(160, 160, 160);

// Indicator numbers used for the two kinds of word marks; both are defined as text-colour
// indicators in the frame's constructor.
constexpr int kTableIndicator = 8;
constexpr int kAliasIndicator = 9;
// Index of the fold margin. Margin 0 holds line numbers and margin 1 is given zero width, so the
// fold margin starts at the sum of their widths.
constexpr int kFoldMargin = 2;

// The gutter: the button face mixed with white, 40 parts to 60.
QColor GutterColor(const QPalette& Palette)
{
    // Each channel is (face*40 + 255*60)/100. For example, a face channel of 240 gives (9600 +
    // 15300)/100 = 249. GutterButtons uses the same colour as its transparent background.
    const QColor face = Palette.color(QPalette::Button);
    return QColor((face.red() * 40 + 255 * 60) / 100, (face.green() * 40 + 255 * 60) / 100,
        (face.blue() * 40 + 255 * 60) / 100);
}

int LineOf(QsciScintilla* Editor, int BytePos)
{
    // Maps a byte offset in the editor's text to its zero-based line, as Scintilla counts
    // positions in bytes.
    return int(Editor->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, ulong(BytePos)));
}

} // namespace

TSQLLexer::TSQLLexer(QObject* Parent)
    : QsciLexerCustom(Parent)
    , FBaseFont(QFontDatabase::systemFont(QFontDatabase::FixedFont))
{
}

QString TSQLLexer::description(int Style) const
{
    static const char* const names[ssCount] = { "Default", "Identifier", "Reserved word", "String", "Comment",
        "Symbol", "Number", "Marked block", "Section" };
    // Styles come in two twins of kStyleTwins each, so a style and its twin share one name. Style
    // numbers outside [0, 2*kStyleTwins) get an empty description.
    return Style >= 0 && Style < 2 * kStyleTwins ? QString::fromLatin1(names[Style % kStyleTwins])
                                                 : QString();
}

QColor TSQLLexer::defaultColor(int Style) const
{
    // Taking the style modulo kStyleTwins gives both twins the same colour.
    switch (Style % kStyleTwins) {
    case ssReservedWord:
        return Qt::black;
    case ssString:
    case ssNumber:
        return kNavy;
    case ssComment:
        return kTeal;
    case ssMarkedBlock:
        // Marked blocks take the palette's selection colours for text here and for paper in
        // defaultPaper, so they look like selected text.
        return QApplication::palette().color(QPalette::HighlightedText);
    case ssSection:
        return kMaroon;
    default:
        return QApplication::palette().color(QPalette::Text);
    }
}

QColor TSQLLexer::defaultPaper(int Style) const
{
    Style %= kStyleTwins;
    if (Style == ssComment)
        return kCommentBack;
    if (Style == ssMarkedBlock)
        return QApplication::palette().color(QPalette::Highlight);
    return QApplication::palette().color(QPalette::Base);
}

QFont TSQLLexer::defaultFont(int Style) const
{
    QFont f = FBaseFont;
    Style %= kStyleTwins;
    // Reserved words, symbols, numbers and sections are bold; every other style keeps the base
    // font's weight.
    f.setBold(Style == ssReservedWord || Style == ssSymbol || Style == ssNumber || Style == ssSection);
    return f;
}

void TSQLLexer::SetBaseFont(const QFont& Font)
{
    FBaseFont = Font;
    // Each of the 2*kStyleTwins styles gets the new font, so a size change from SetFontSize
    // reaches every style.
    for (int s = 0; s < 2 * kStyleTwins; ++s)
        setFont(defaultFont(s), s);
}

void TSQLLexer::setEditor(QsciScintilla* Editor)
{
    // The old editor's modification signal is cut first, so edits in a widget no longer lexed do
    // not reach this analysis.
    if (QsciScintilla* old = editor())
        disconnect(old, &QsciScintillaBase::SCN_MODIFIED, this, nullptr);
    QsciLexerCustom::setEditor(Editor);
    if (!Editor)
        return;
    // Only position, type, text and length of a modification are used; the remaining signal
    // arguments are dropped.
    connect(Editor, &QsciScintillaBase::SCN_MODIFIED, this,
        [this](int Position, int Type, const char* Text, int Length, int, int, int, int, int, int) {
            EditorModified(Position, Type, Text, Length);
        });
    // The analysis is rebuilt from the new editor's whole text, since nothing learned from another
    // editor applies.
    Reanalyze();
}

void TSQLLexer::SetKeywords(const QStringList& Words)
{
    FAnalyzer.SetKeywords(Words);
    // Keywords change what a word is, so the whole text is analysed again rather than only edited
    // parts.
    Reanalyze();
}

void TSQLLexer::Reanalyze()
{
    QsciScintilla* ed = editor();
    // With no editor the analysis is reset to empty text.
    FDocument.Reset(ed ? ed->text() : QString());
    FFolds.Clear();
    // The whole text is marked for fold levels, fold texts and styling. Fold texts are not asked
    // for, so folded lines keep their text until edited.
    FFolds.Add(0, FDocument.Bytes());
    FFoldTexts.Clear();
    FUnstyled.Clear();
    FUnstyled.Add(0, FDocument.Bytes());
    // Every line is measured here and the cache may shrink, unlike after an ordinary edit.
    FitPositionCache(0, INT_MAX, true);
    if (ed) {
        // Everything is styled again as the editor shows it.
        ed->SendScintilla(QsciScintilla::SCI_STARTSTYLING, 0UL, 0L);
        ed->viewport()->update();
    }
    if (OnReset)
        OnReset();
}

void TSQLLexer::EditorModified(int Position, int Type, const char* Text, int Length)
{
    // Changes of style, markers or fold state also raise this notification; only text insertions
    // and deletions touch the analysis.
    if (!(Type & (QsciScintilla::SC_MOD_INSERTTEXT | QsciScintilla::SC_MOD_DELETETEXT)))
        return;
    TSQLEdit edit;
    if (Type & QsciScintilla::SC_MOD_INSERTTEXT) {
        const QString inserted
            = Text ? QString::fromUtf8(Text, Length) : editor()->text(Position, Position + Length);
        edit = FDocument.Replace(FDocument.CharOfByte(Position), 0, inserted);
    } else {
        const int at = FDocument.CharOfByte(Position);
        // Scintilla reports deletions in bytes while the analysis works in characters.
        // CharsInBytes converts the deleted byte length from character position at into a
        // character count.
        edit = FDocument.Replace(at, FDocument.CharsInBytes(at, Length), QString());
    }
    // The net byte change of the analysis must match the editor's. For example, inserting 3 bytes
    // needs BytesInserted - BytesRemoved == 3, and deleting 3 bytes needs -3.
    if (edit.BytesInserted - edit.BytesRemoved
        != ((Type & QsciScintilla::SC_MOD_INSERTTEXT) ? Length : -Length)) {
        // Bytes that are not UTF-8 decode to more or fewer bytes than the editor holds: start afresh.
        Reanalyze();
        return;
    }
    // The pending unstyled span is first carried through the edit, then widened to the bytes the
    // edit needs lexed again.
    FUnstyled.Follow(edit);
    FUnstyled.Add(edit.LexFrom, edit.LexTo);
    if (Type & QsciScintilla::SC_MOD_INSERTTEXT)
        FitPositionCache(LineOf(editor(), Position), LineOf(editor(), Position + Length), false);
    else if (FDocument.Bytes() == 0)
        FitPositionCache(0, 0, true);
    FFolds.Follow(edit);
    FFolds.Add(edit.FoldFrom, edit.FoldTo);
    FFoldTexts.Follow(edit);
    FFoldTexts.Add(edit.FoldFrom, edit.FoldTo);
    // Fold levels wait for the styling that the edit brings, or for the event loop when nothing is shown.
    if (!FFoldsPending) {
        FFoldsPending = true;
        // FFoldsPending makes many edits before the event loop runs share one fold update.
        QTimer::singleShot(0, this, [this] {
            FFoldsPending = false;
            UpdateFoldLevels();
            UpdateFoldTexts();
        });
    }
    // Styled at once: the editor lays the line out for the caret before it asks for styles, and a line laid
    // out with the old styles would be laid out again once styled.
    StyleChanged(INT_MAX);
    // The frame's TextEdited gets the edit here to track which words need marking again.
    if (OnEdit)
        OnEdit(edit);
}

void TSQLLexer::styleText(int Start, int End)
{
    QsciScintilla* ed = editor();
    if (!ed)
        return;
    // A byte count that differs from the editor's means the analysis and the editor disagree. The
    // asked range is then restyled in full, on top of what edits left unstyled.
    if (FDocument.Bytes() != int(ed->SendScintilla(QsciScintilla::SCI_GETLENGTH)))
        FUnstyled.Add(Start, End); // the analysis counts other bytes than the editor holds
    // The editor keeps the styles of the text around an edit, and a key on a long line must not style the
    // whole line again: only what edits changed is styled, wherever it lies, and the rest up to End is
    // marked styled as it is.
    StyleChanged(End);
    // Moving the styling end to End tells the editor that everything up to End is styled, so it
    // stops asking for those bytes again.
    if (ed->SendScintilla(QsciScintilla::SCI_GETENDSTYLED) < End)
        ed->SendScintilla(QsciScintilla::SCI_STARTSTYLING, ulong(End), 0L);
    // Fold levels follow styling here, so they are current when the editor draws the fold margin.
    UpdateFoldLevels();
}

void TSQLLexer::StyleChanged(int End)
{
    QsciScintilla* ed = editor();
    // Nothing is done when no bytes await styling or all of them lie at or after End.
    if (FUnstyled.IsEmpty() || FUnstyled.From >= End)
        return;
    int from = FUnstyled.From, to = std::min(FUnstyled.To, End);
    QByteArray styles;
    FDocument.StyleBytes(from, to, styles);
    // Styling stops at End; a part beyond End stays pending, starting at End, for a later call.
    if (FUnstyled.To <= to)
        FUnstyled.Clear();
    else
        FUnstyled.From = to;
    if (to > from) {
        ed->SendScintilla(QsciScintilla::SCI_STARTSTYLING, ulong(from), 0L);
        ed->SendScintilla(QsciScintilla::SCI_SETSTYLINGEX, ulong(to - from), styles.constData());
    }
}

void TSQLLexer::FitPositionCache(int FirstLine, int LastLine, bool MayShrink)
{
    QsciScintilla* ed = editor();
    if (!ed)
        return;
    // The editor lays a changed line out whole and takes the widths of its pieces from a cache of measured
    // pieces; pieces it does not find there it measures, which is slow. The cache must hold the pieces of the
    // longest line, and it is set only when that length calls for another size (setting it empties it).
    LastLine = std::min(LastLine, int(ed->SendScintilla(QsciScintilla::SCI_GETLINECOUNT)) - 1);
    // LINELENGTH is in bytes and includes the line end, so the longest line is measured in bytes.
    long longest = 0;
    for (int line = FirstLine; line <= LastLine; ++line)
        longest = std::max(longest, ed->SendScintilla(QsciScintilla::SCI_LINELENGTH, ulong(line)));
    long wanted = kPositionCacheSize;
    // Doubles from kPositionCacheSize until it covers half the longest line or reaches the cap.
    // For example, with base B and a longest line of 5B, half is 2.5B, so B becomes 2B and then
    // 4B, which is kept.
    while (wanted < longest / 2 && wanted < kMaxPositionCacheSize)
        wanted *= 2;
    // Growth is always applied. Shrinking happens only when MayShrink is set, since each change
    // empties the cache.
    if (wanted > FPositionCacheSize || (MayShrink && wanted < FPositionCacheSize)) {
        FPositionCacheSize = wanted;
        ed->SendScintilla(QsciScintilla::SCI_SETPOSITIONCACHE, ulong(wanted));
    }
}

void TSQLLexer::UpdateFoldLevels()
{
    QsciScintilla* ed = editor();
    if (!ed || FFolds.IsEmpty())
        return;
    const int total = FDocument.Bytes();
    // Pending byte positions are clamped to the text, as an edit may have left them past its end.
    const int first = LineOf(ed, std::clamp(FFolds.From, 0, total));
    const int last = LineOf(ed, std::clamp(FFolds.To, 0, total));
    // The pending span is cleared before the loop, so the loop's own SETFOLDLEVEL calls do not
    // make work for a later pass.
    FFolds.Clear();
    // Sections and runs of comments fold: a line lies one level deeper for each that goes on into it from a
    // line above, and heads a fold when one begins on it and goes on below. Only the ranges across the starts
    // of lines count, so the tokens of a long line are not gone through.
    const int lines = int(ed->SendScintilla(QsciScintilla::SCI_GETLINECOUNT));
    auto lineStart
        = [ed](int Line) { return int(ed->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, ulong(Line))); };
    // Whether a range begins on the line above is all that matters of where it begins.
    auto across = [&](int Line) {
        return Line > 0 && Line < lines ? FDocument.RangesAcross(lineStart(Line), lineStart(Line - 1))
                                        : TSQLDocumentAnalysis::TRangesAcross();
    };
    const TSQLTokenStore& tokens = FDocument.Tokens();
    // A range found across the next line's start begins on this line when its first token starts
    // at or after this line's start. A negative token means no range.
    auto beginsFrom = [&](int Token, int Byte) { return Token >= 0 && tokens.ByteStart(Token) >= Byte; };
    TSQLDocumentAnalysis::TRangesAcross into = across(first);
    for (int line = first; line <= last; ++line) {
        const TSQLDocumentAnalysis::TRangesAcross below = across(line + 1);
        const int start = lineStart(line);
        // For example, a line inside both a section and a comment run gets SC_FOLDLEVELBASE + 2,
        // and a line outside both gets SC_FOLDLEVELBASE.
        long value
            = QsciScintilla::SC_FOLDLEVELBASE + (into.Section >= 0 ? 1 : 0) + (into.Comments >= 0 ? 1 : 0);
        if (beginsFrom(below.Section, start) || beginsFrom(below.Comments, start))
            value |= QsciScintilla::SC_FOLDLEVELHEADERFLAG;
        // A level is written only when it differs, since each write makes the editor redraw the
        // margin.
        if (ed->SendScintilla(QsciScintilla::SCI_GETFOLDLEVEL, ulong(line)) != value)
            ed->SendScintilla(QsciScintilla::SCI_SETFOLDLEVEL, ulong(line), value);
        into = below;
    }
}

void TSQLLexer::UpdateFoldTexts()
{
    QsciScintilla* ed = editor();
    if (!ed || FFoldTexts.IsEmpty())
        return;
    const int total = FDocument.Bytes();
    const int first = LineOf(ed, std::clamp(FFoldTexts.From, 0, total));
    const int last = LineOf(ed, std::clamp(FFoldTexts.To, 0, total));
    FFoldTexts.Clear();
    // A folded line whose text was edited shows the text it has now: it is unfolded with the new text and
    // folded again.
    for (int line = first; line <= last; ++line) {
        // Only collapsed fold headers are touched; expanded lines and non-headers keep their
        // state.
        if (ed->SendScintilla(QsciScintilla::SCI_GETFOLDEXPANDED, ulong(line))
            || !(ed->SendScintilla(QsciScintilla::SCI_GETFOLDLEVEL, ulong(line))
                & QsciScintilla::SC_FOLDLEVELHEADERFLAG))
            continue;
        const QByteArray text = FoldText(line).toUtf8();
        // The toggle opens the fold with the new text, and the contract right after closes it
        // again.
        ed->SendScintilla(QsciScintilla::SCI_TOGGLEFOLDSHOWTEXT, ulong(line), text.constData());
        ed->SendScintilla(
            QsciScintilla::SCI_FOLDLINE, ulong(line), long(QsciScintilla::SC_FOLDACTION_CONTRACT));
    }
}

QString TSQLLexer::FoldText(int Line) const
{
    QsciScintilla* ed = editor();
    if (!ed)
        return {};
    const int from = int(ed->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, ulong(Line)));
    const int to = int(ed->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, ulong(Line)));
    // Of the ranges that fold at the line, the one that begins first holds the others.
    int best = -1, bestFrom = INT_MAX;
    FDocument.FoldableRanges(from, to, [&](int RangeFrom, int RangeTo, int First) {
        // Only ranges that start on this line count, and among those only ones that start before
        // the best found so far.
        if (RangeFrom < from || RangeFrom > to || RangeFrom >= bestFrom)
            return;
        // The range must end on a later line to fold. RangeTo - 1 is its last byte, clamped at 0
        // for an empty range at the start.
        if (LineOf(ed, std::max(RangeTo - 1, 0)) > Line) {
            best = First;
            bestFrom = RangeFrom;
        }
    });
    // With no range that starts on the line and runs below it, the fold shows no text.
    return best >= 0 ? FDocument.FoldText(best) : QString();
}

TSQLEditorFrame::TSQLEditorFrame(QWidget* AOwner)
    : QWidget(AOwner)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Editor = new TBoundedEditor(this);
    // Focus given to the frame goes to the editor.
    setFocusProxy(Editor);
    Editor->setUtf8(true);
    // The lexer is a child of the editor and lives as long as it does.
    SyntAnalyzer = new TSQLLexer(Editor);
    Editor->setLexer(SyntAnalyzer);
    Editor->setFrameShape(QFrame::NoFrame);
    Editor->setAutoCompletionSource(QsciScintilla::AcsNone);
    Editor->setMarginType(0, QsciScintilla::NumberMargin);
    Editor->setMarginLineNumbers(0, true);
    Editor->setMarginWidth(1, 0);
    Editor->setTabWidth(4);
    // The horizontal scroll width starts at one pixel and then grows with the widest line drawn.
    Editor->SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTH, 1L);
    Editor->SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTHTRACKING, 1L);
    // Given the number of styles, 2*kStyleTwins, so it can cover every style the lexer uses.
    FScrollWidth = new TEditorScrollWidth(Editor, 2 * kStyleTwins);
    Editor->setCaretLineVisible(false);
    Editor->indicatorDefine(QsciScintilla::TextColorIndicator, kTableIndicator);
    // Table names are drawn in green and aliases in purple, over their style colour.
    Editor->setIndicatorForegroundColor(QColor(0, 140, 0), kTableIndicator);
    Editor->indicatorDefine(QsciScintilla::TextColorIndicator, kAliasIndicator);
    Editor->setIndicatorForegroundColor(QColor(128, 0, 128), kAliasIndicator);
    // The separator matches CharAdded, which joins the table names with '\n'; custom order keeps
    // the list as given instead of needing it sorted.
    Editor->SendScintilla(QsciScintilla::SCI_AUTOCSETSEPARATOR, long('\n'));
    Editor->SendScintilla(QsciScintilla::SCI_AUTOCSETIGNORECASE, 1L);
    Editor->SendScintilla(QsciScintilla::SCI_AUTOCSETORDER, long(QsciScintilla::SC_ORDER_CUSTOM));

    // The gutter: its colour, and the skin's buttons to collapse and expand a section or comments.
    const QColor gutter = GutterColor(palette());
    Editor->setMarginsBackgroundColor(gutter);
    Editor->setFolding(QsciScintilla::BoxedTreeFoldStyle, kFoldMargin);
    Editor->setFoldMarginColors(gutter, gutter);
    // The same collapse picture serves open and open-mid folds, and the expand picture serves
    // closed folds and fold ends.
    const auto [collapse, expand] = GutterButtons(palette(), style());
    Editor->markerDefine(collapse, QsciScintilla::SC_MARKNUM_FOLDEROPEN);
    Editor->markerDefine(collapse, QsciScintilla::SC_MARKNUM_FOLDEROPENMID);
    Editor->markerDefine(expand, QsciScintilla::SC_MARKNUM_FOLDER);
    Editor->markerDefine(expand, QsciScintilla::SC_MARKNUM_FOLDEREND);
    // The connecting lines of the fold tree get one grey for outline and fill.
    for (int marker : { QsciScintilla::SC_MARKNUM_FOLDERSUB, QsciScintilla::SC_MARKNUM_FOLDERTAIL,
             QsciScintilla::SC_MARKNUM_FOLDERMIDTAIL }) {
        Editor->setMarkerForegroundColor(kFoldLines, marker);
        Editor->setMarkerBackgroundColor(kFoldLines, marker);
    }
    // The fold margin is as wide as a button picture, 16 pixels.
    Editor->SendScintilla(QsciScintilla::SCI_SETMARGINWIDTHN, ulong(kFoldMargin), long(collapse.width()));
    // A folded range shows its text in a box after its first line.
    Editor->SendScintilla(
        QsciScintilla::SCI_FOLDDISPLAYTEXTSETSTYLE, long(QsciScintilla::SC_FOLDDISPLAYTEXT_BOXED));
    layout->addWidget(Editor, 1);

    SpTBXStatusBar1 = new QStatusBar(this);
    SpTBXStatusBar1->setSizeGripEnabled(false);
    // The status bar shows three items in order: caret position, insert or overwrite mode, and a
    // label that takes the remaining width.
    FitBarHeight(SpTBXStatusBar1, 25, 17);
    liPos = new QLabel(QStringLiteral("0: 0"), SpTBXStatusBar1);
    liPos->setMinimumWidth(70);
    liMode = new QLabel(tr("Insert"), SpTBXStatusBar1);
    liMode->setMinimumWidth(70);
    liModified = new QLabel(SpTBXStatusBar1);
    auto separator = [this] {
        auto* line = new QFrame(SpTBXStatusBar1);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    };
    SpTBXStatusBar1->addWidget(liPos);
    SpTBXStatusBar1->addWidget(separator());
    SpTBXStatusBar1->addWidget(liMode);
    SpTBXStatusBar1->addWidget(separator());
    SpTBXStatusBar1->addWidget(liModified, 1);
    layout->addWidget(SpTBXStatusBar1);

    FFamily = PreferredFontFamily(QFontDatabase::families());
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the width is taken as 1024, which gives the smaller size.
    SetFontSize(InitialFontSize(screen ? screen->geometry().width() : 1024));

    // These hooks are what MarkTokens and CharAdded call; they are std::function members, so they
    // can be replaced or cleared.
    OnTablesList = [this](int Pos, QStringList& List) { acpTablesGetAutoCompleteList(Pos, List); };
    OnTableCheckWord = [this](const QString& Word, int Pos) { return TableHighlighterCheckWord(Word, Pos); };
    OnAliasCheckWord = [this](const QString& Word, int Pos) { return AliasHighlighterCheckWord(Word, Pos); };

    // Each handler runs through Guarded, so an exception inside it goes to Guarded's handling and
    // does not leave the signal's caller.
    connect(Editor, &QsciScintilla::cursorPositionChanged, this,
        [this](int, int) { Guarded(this, [this] { EditorCaretMoved(); }); });
    connect(Editor, &QsciScintilla::SCN_UPDATEUI, this,
        [this](int) { Guarded(this, [this] { EditorChanged(); }); });
    connect(Editor, &QsciScintilla::SCN_CHARADDED, this,
        [this](int ch) { Guarded(this, [this, ch] { CharAdded(ch); }); });
    SyntAnalyzer->OnEdit = [this](const TSQLEdit& Edit) { TextEdited(Edit); };
    // A reset makes every old mark span and alias word meaningless, so the next pass marks the
    // whole text.
    SyntAnalyzer->OnReset = [this] {
        FAnalysisValid = false;
        FMarkAll = true;
        FMarkSpan.Clear();
        FAliasWords.clear();
        ScheduleMarks();
    };
    // The editor's own filter catches the Insert key, and the viewport's catches wheel and mouse
    // events.
    Editor->installEventFilter(this);
    Editor->viewport()->installEventFilter(this);

    // Setting empty text runs the lexer and status updates once, so the labels show a valid start
    // state.
    Editor->setText(QString());
    EditorCaretMoved();
}

TSQLEditorFrame::~TSQLEditorFrame()
{
    // The editor dies with the widget base, after this part of the object: it must not call back.
    disconnect(Editor, nullptr, this, nullptr);
    // The callbacks capture this frame; the lexer outlives it as a child of the editor.
    SyntAnalyzer->OnEdit = nullptr;
    SyntAnalyzer->OnReset = nullptr;
    Editor->removeEventFilter(this);
    Editor->viewport()->removeEventFilter(this);
}

QString TSQLEditorFrame::PreferredFontFamily(const QStringList& Installed)
{
    // "consolas" first; then common fixed-pitch families, since the platform's fixed font may be a
    // name that falls back to a proportional face.
    for (const char* wanted :
        { "consolas", "DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "Courier New" })
        for (const QString& family : Installed)
            if (family.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0)
                return family;
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

int TSQLEditorFrame::InitialFontSize(int ScreenWidth)
{
    // For example, a width of 1200 gives 12 points and 1920 gives 14.
    return ScreenWidth <= 1200 ? 12 : 14;
}

std::pair<QImage, QImage> TSQLEditorFrame::GutterButtons(const QPalette& Palette, QStyle* Style)
{
    // Both buttons on one picture, the collapse button left and the expand button right, on the gutter's
    // colour, which the top-left pixel gives and which is then made transparent.
    QImage image(32, 16, QImage::Format_ARGB32);
    image.fill(GutterColor(Palette));
    {
        QPainter painter(&image);
        // The two 13x13 buttons start at x=1 and x=17, so pixel (0,0) stays gutter colour.
        for (int left : { 1, 17 }) {
            QStyleOptionButton button;
            button.rect = QRect(left, 1, 13, 13);
            button.palette = Palette;
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            Style->drawPrimitive(QStyle::PE_PanelButtonCommand, &button, &painter);
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::black);
        // A minus at y=7 in each button; the second button also gets a vertical stroke at x=23,
        // making it a plus.
        painter.drawLine(5, 7, 9, 7);
        painter.drawLine(21, 7, 25, 7);
        painter.drawLine(23, 5, 23, 9);
    }
    const QRgb transparent = image.pixel(0, 0);
    // Every pixel of exactly the gutter colour becomes transparent, including any inside the
    // buttons.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == transparent)
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
    // Each half is 16x16: collapse from x 0..15, expand from x 16..31.
    return { image.copy(0, 0, 16, 16), image.copy(16, 0, 16, 16) };
}

void TSQLEditorFrame::SetProperties(TDBConnectProperties* Value)
{
    // FProperties is a plain pointer that this frame only reads from.
    FProperties = Value;
    // The table list may fail (an encrypted file): that shows when the marks are made, not here.
    if (Value) {
        // SetKeywords reanalyses the text, whose reset callback schedules a full re-marking, so
        // both branches mark everything again.
        SyntAnalyzer->SetKeywords(Value->Keywords().split(QLatin1Char(';')));
    } else {
        FMarkAll = true;
        ScheduleMarks();
    }
}

void TSQLEditorFrame::ScheduleMarks()
{
    // One pending timer covers any number of requests made before it fires.
    if (FMarksPending)
        return;
    FMarksPending = true;
    QTimer::singleShot(0, this, [this] { MakeMarks(); });
}

void TSQLEditorFrame::MakeMarks()
{
    // The marks ask the connection for its tables, and the window may be answering from inside a
    // statement of that very connection, which cannot be used until the statement is done. A timer waits
    // for that: none runs while a statement runs.
    if (TBusyInput::InStatement()) {
        // FMarksPending stays true while waiting, so new requests do not start more timers and the
        // retry every 10 ms is the only one.
        QTimer::singleShot(10, this, [this] { MakeMarks(); });
        return;
    }
    FMarksPending = false;
    Guarded(this, [this] { UpdateEditedMarks(); });
}

QString TSQLEditorFrame::SQL() const
{
    return Editor->text();
}

void TSQLEditorFrame::SetSQL(const QString& Value)
{
    Editor->setText(Value);
    // New text shows from its start, whatever the old one was scrolled to.
    FScrollWidth->TextReplaced();
}

void TSQLEditorFrame::SetFontSize(int Value)
{
    FFontSize = Value;
    QFont font(FFamily);
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(Value);
    Editor->setFont(font);
    SyntAnalyzer->SetBaseFont(font);
    QFont margin = font;
    // Margin numbers are one point smaller than the text, never below 1, and the margin fits five
    // digits plus 6 pixels.
    margin.setPointSize(std::max(1, Value - 1));
    Editor->setMarginsFont(margin);
    Editor->setMarginWidth(0, QFontMetrics(margin).horizontalAdvance(QStringLiteral("00000")) + 6);
    // The text a folded range shows: the editor's font, grey on the text's background.
    const QByteArray family = FFamily.toUtf8();
    Editor->SendScintilla(
        QsciScintilla::SCI_STYLESETFONT, ulong(QsciScintilla::STYLE_FOLDDISPLAYTEXT), family.constData());
    Editor->SendScintilla(
        QsciScintilla::SCI_STYLESETSIZE, ulong(QsciScintilla::STYLE_FOLDDISPLAYTEXT), long(Value));
    Editor->SendScintilla(
        QsciScintilla::SCI_STYLESETFORE, ulong(QsciScintilla::STYLE_FOLDDISPLAYTEXT), kFoldText);
    // The fold text's paper follows the default style's paper; SetPaper keeps it in step when the
    // paper changes.
    Editor->SendScintilla(QsciScintilla::SCI_STYLESETBACK, ulong(QsciScintilla::STYLE_FOLDDISPLAYTEXT),
        SyntAnalyzer->paper(ssDefault));
    Editor->recolor();
    FScrollWidth->FontsChanged();
}

void TSQLEditorFrame::SetPaper(const QColor& Color)
{
    for (int style = 0; style < 2 * kStyleTwins; ++style)
        SyntAnalyzer->setPaper(Color.isValid() ? Color : SyntAnalyzer->defaultPaper(style), style);
    // Where no text stands (right of the lines, below the last one) the editor paints the default style.
    const QColor back = Color.isValid() ? Color : SyntAnalyzer->defaultPaper(ssDefault);
    SyntAnalyzer->setDefaultPaper(back);
    Editor->SendScintilla(QsciScintilla::SCI_STYLESETBACK, ulong(QsciScintilla::STYLE_FOLDDISPLAYTEXT), back);
    Editor->viewport()->update();
}

bool TSQLEditorFrame::Zoom(int Delta, Qt::KeyboardModifiers Modifiers)
{
    // Only Ctrl alone zooms; Ctrl with other modifiers leaves the wheel to the editor.
    if (Modifiers != Qt::ControlModifier)
        return false;
    if (Delta > 0) {
        if (FFontSize < 72)
            SetFontSize(FFontSize + 1);
    } else if (FFontSize > 6) {
        SetFontSize(FFontSize - 1);
    }
    // True is returned even at the 6 or 72 point limits, so a Ctrl wheel never scrolls the text.
    return true;
}

bool TSQLEditorFrame::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == Editor->viewport()) {
        switch (Event->type()) {
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(Event);
            if (Zoom(wheel->angleDelta().y(), wheel->modifiers()))
                return true;
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(Event);
            if (mouse->button() == Qt::LeftButton) {
                bool handled = false;
                // Only left presses inside the fold margin on a fold header are consumed; other
                // presses reach the editor unchanged.
                Guarded(this, [&] { handled = FoldMarginClicked(mouse->position().toPoint()); });
                FFoldClick = handled;
                if (handled)
                    return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            if (FFoldClick) {
                // The press folded; the editor never saw it, so it must not see its release either.
                FFoldClick = false;
                return true;
            }
            break;
        default:
            break;
        }
    } else if (Watched == Editor && Event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Insert) {
        // The editor toggles its mode after this filter has run.
        QTimer::singleShot(0, this, [this] { EditorChanged(); });
    }
    return QWidget::eventFilter(Watched, Event);
}

bool TSQLEditorFrame::FoldMarginClicked(const QPoint& Pos)
{
    int left = 0;
    for (int margin = 0; margin < kFoldMargin; ++margin)
        left += Editor->marginWidth(margin);
    // The fold margin starts after margins 0 and 1; a click outside its width is left to the
    // editor.
    if (Pos.x() < left || Pos.x() >= left + Editor->marginWidth(kFoldMargin))
        return false;
    const long lineHeight = Editor->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0UL);
    if (lineHeight <= 0)
        return false;
    const long visible = Editor->SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE) + Pos.y() / lineHeight;
    const int line = int(Editor->SendScintilla(QsciScintilla::SCI_DOCLINEFROMVISIBLE, ulong(visible)));
    if (line >= Editor->lines())
        return false;
    // Fold levels are brought up to date first, as the timer that would set them may not have run
    // yet.
    SyntAnalyzer->UpdateFoldLevels();
    if (!(Editor->SendScintilla(QsciScintilla::SCI_GETFOLDLEVEL, ulong(line))
            & QsciScintilla::SC_FOLDLEVELHEADERFLAG))
        return false;
    ToggleFold(line);
    return true;
}

void TSQLEditorFrame::ToggleFold(int Line)
{
    SyntAnalyzer->UpdateFoldLevels();
    if (!(Editor->SendScintilla(QsciScintilla::SCI_GETFOLDLEVEL, ulong(Line))
            & QsciScintilla::SC_FOLDLEVELHEADERFLAG))
        return;
    // The fold's text is computed here, so it shows the range's current first tokens.
    const QByteArray text = SyntAnalyzer->FoldText(Line).toUtf8();
    Editor->SendScintilla(QsciScintilla::SCI_TOGGLEFOLDSHOWTEXT, ulong(Line), text.constData());
}

const TSQLDocumentAnalysis& TSQLEditorFrame::Document() const
{
    return SyntAnalyzer->Document();
}

const TSQLAnalysis& TSQLEditorFrame::Analysis()
{
    // The snapshot is taken once and reused until an edit or reset clears FAnalysisValid.
    if (!FAnalysisValid) {
        FAnalysis = Document().Snapshot();
        FAnalysisValid = true;
    }
    return FAnalysis;
}

void TSQLEditorFrame::EditorCaretMoved()
{
    const long pos = Editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const long line = Editor->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, pos);
    const long lineStart = Editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line);
    // Counted by the analysis, which knows where its characters lie: copying the line up to the caret would
    // make every key on a long line cost the line.
    const TSQLDocumentAnalysis& doc = Document();
    // The analysis is used only when it belongs to this editor and holds as many bytes as the
    // editor; otherwise the line is copied.
    const bool counted = SyntAnalyzer->editor() == Editor
        && doc.Bytes() == int(Editor->SendScintilla(QsciScintilla::SCI_GETLENGTH));
    // For example, a caret at character 10 on a line starting at character 4 is column 6, shown as
    // 7; the label reads column first, then line.
    const int column = counted ? doc.CharOfByte(int(pos)) - doc.CharOfByte(int(lineStart))
                               : int(Editor->text(int(lineStart), int(pos)).size());
    liPos->setText(QStringLiteral("  %1: %2").arg(column + 1).arg(line + 1));
}

void TSQLEditorFrame::EditorChanged()
{
    // Overwrite mode is read when the editor updates its view, and also after Insert presses
    // through the event filter.
    liMode->setText(Editor->overwriteMode() ? tr("Overwrite") : tr("Insert"));
}

void TSQLEditorFrame::CharAdded(int /*Ch*/)
{
    if (!OnTablesList)
        return;
    const TSQLDocumentAnalysis& doc = Document();
    const int caret = doc.CharOfByte(int(Editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS)));
    const QString& text = doc.Text();
    // The analysis may lag the editor, so a caret outside its text is ignored.
    if (caret < 1 || caret > text.size())
        return;
    const QChar typed = text[caret - 1];
    if (!(typed.isLetterOrNumber() || typed == QLatin1Char('_')))
        return;
    // The list opens only on the first character of a word: the typed character is a letter, digit
    // or underscore, and it stands at the start of the text or after white space.
    if (caret >= 2 && !text[caret - 2].isSpace())
        return;
    QStringList list;
    OnTablesList(caret - 1, list);
    if (list.isEmpty())
        return;
    const QByteArray items = list.join(QLatin1Char('\n')).toUtf8();
    // The 1 tells the editor that one character of the word is already typed, so the list filters
    // by it.
    Editor->SendScintilla(QsciScintilla::SCI_AUTOCSHOW, 1UL, items.constData());
}

void TSQLEditorFrame::acpTablesGetAutoCompleteList(int Pos, QStringList& List)
{
    List.clear();
    const TSQLDocumentAnalysis& doc = Document();
    const TSQLTokenStore& tokens = doc.Tokens();
    int t = doc.LastTokenAtOrBefore(Pos);
    // No token at or before Pos, or only the very first token, means nothing precedes the word.
    if (t <= 0)
        return;
    const int section = doc.SectionAt(Pos);
    if (section < 0 || doc.TokenText(section).compare(QLatin1String("from"), Qt::CaseInsensitive) != 0)
        return;
    // When Pos lies inside token t, which is the word being typed, the token before it is looked
    // at instead.
    if (Pos < tokens.End(t))
        --t;
    // The list is offered when that token is not an identifier, such as the keyword itself or a
    // comma, and not after a table name.
    if (tokens.Type(t) != sttIdentifier)
        GetTableList(List);
}

void TSQLEditorFrame::LoadTables()
{
    // The table set is built once; later calls reuse it even when the connection returned no
    // names.
    if (FTables || !FProperties)
        return;
    FTables = std::make_unique<TWideStringHash>();
    QStringList names;
    FProperties->GetTableNames(names);
    FTables->LoadStrings(names);
}

void TSQLEditorFrame::GetTableList(QStringList& Strings)
{
    LoadTables();
    if (!FTables)
        return;
    QStringList names;
    for (int i = 0; i < FTables->Count(); ++i)
        names << FTables->GetString(i);
    // Names are appended, so entries already in Strings stay.
    Strings.append(names);
}

bool TSQLEditorFrame::IsIdentifierAt(int Pos)
{
    const TSQLDocumentAnalysis& doc = Document();
    const int t = doc.TokenAt(Pos);
    return t >= 0 && doc.Tokens().Type(t) == sttIdentifier;
}

bool TSQLEditorFrame::TableHighlighterCheckWord(const QString& Word, int Pos)
{
    // The check returns false for a word to mark, so anything that is not an identifier is never
    // marked.
    if (!IsIdentifierAt(Pos))
        return true;
    LoadTables();
    return !(FTables && FTables->Exists(Word));
}

void TSQLEditorFrame::CollectAliases(QSet<QString>& Aliases, QStringList* Tables)
{
    const TSQLAnalysis& a = Analysis();
    for (const TSQLRange& r : a.Ranges) {
        // Only ranges of the "alias" rule count: their last token is the alias, stored in lower
        // case, and their first token is the table.
        if (r.Rule != QLatin1String("alias"))
            continue;
        Aliases.insert(a.TokenText(r.Last).toLower());
        if (Tables)
            Tables->append(a.TokenText(r.First));
    }
}

bool TSQLEditorFrame::AliasHighlighterCheckWord(const QString& Word, int Pos)
{
    if (!IsIdentifierAt(Pos))
        return true;
    return !Document().IsAlias(Word);
}

void TSQLEditorFrame::TextEdited(const TSQLEdit& Edit)
{
    FAnalysisValid = false;
    // While a full re-marking is pending, edited spans are not tracked, since every word will be
    // checked.
    if (!FMarkAll) {
        FMarkSpan.Follow(Edit);
        FMarkSpan.Add(Edit.LexFrom, Edit.LexTo);
        FAliasWords.unite(Edit.AliasWords);
    }
    ScheduleMarks();
}

void TSQLEditorFrame::ClearMarks(int ByteFrom, int ByteTo, int Indicator)
{
    // An empty or reversed span clears nothing.
    if (ByteTo <= ByteFrom)
        return;
    Editor->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, long(Indicator));
    Editor->SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, ulong(ByteFrom), long(ByteTo - ByteFrom));
}

void TSQLEditorFrame::MarkTokens(int First, int Last)
{
    const TSQLDocumentAnalysis& doc = Document();
    const TSQLTokenStore& tokens = doc.Tokens();
    // Tokens are taken from First up to but not including Last; one identifier can get both marks.
    for (int i = First; i < Last; ++i) {
        if (tokens.Type(i) != sttIdentifier)
            continue;
        const QString word = doc.TokenText(i).toString();
        const int start = tokens.Start(i), byteStart = tokens.ByteStart(i), byteEnd = tokens.ByteEnd(i);
        auto mark = [&](int indicator) {
            Editor->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, long(indicator));
            Editor->SendScintilla(
                QsciScintilla::SCI_INDICATORFILLRANGE, ulong(byteStart), long(byteEnd - byteStart));
        };
        if (OnTableCheckWord && !OnTableCheckWord(word, start))
            mark(kTableIndicator);
        if (OnAliasCheckWord && !OnAliasCheckWord(word, start))
            mark(kAliasIndicator);
    }
}

void TSQLEditorFrame::UpdateMarks()
{
    // The whole text loses its marks and every identifier is checked again; pending spans and
    // alias words are covered by this and dropped.
    FMarkAll = false;
    FMarkSpan.Clear();
    FAliasWords.clear();
    const int length = Document().Bytes();
    ClearMarks(0, length, kTableIndicator);
    ClearMarks(0, length, kAliasIndicator);
    if (OnTableCheckWord || OnAliasCheckWord)
        MarkTokens(0, Document().Tokens().Count());
}

void TSQLEditorFrame::UpdateEditedMarks()
{
    if (FMarkAll) {
        UpdateMarks();
        return;
    }
    const TSQLDocumentAnalysis& doc = Document();
    const TSQLTokenStore& tokens = doc.Tokens();
    const int count = tokens.Count();
    if (!FMarkSpan.IsEmpty()) {
        // The words of the edited text are checked again; marks elsewhere moved with their words.
        const int from = std::clamp(FMarkSpan.From, 0, doc.Bytes());
        const int to = std::clamp(FMarkSpan.To, 0, doc.Bytes());
        FMarkSpan.Clear();
        // The span is widened to whole tokens: from the first token ending after from to the last
        // one starting before to. For example, a span of 10..12 inside a token of bytes 8..15
        // clears and marks 8..15.
        const int first = tokens.FirstByteEndingAfter(from);
        int last = first;
        while (last < count && tokens.ByteStart(last) < to)
            ++last;
        const int clearFrom = first < count ? std::min(from, tokens.ByteStart(first)) : from;
        const int clearTo = last > first ? std::max(to, tokens.ByteEnd(last - 1)) : to;
        ClearMarks(clearFrom, clearTo, kTableIndicator);
        ClearMarks(clearFrom, clearTo, kAliasIndicator);
        if (OnTableCheckWord || OnAliasCheckWord)
            MarkTokens(first, last);
    }
    if (FAliasWords.isEmpty())
        return;
    // An alias that came or went changes the marks of that word all over the text.
    const QSet<QString> words = std::exchange(FAliasWords, {});
    if (!OnAliasCheckWord)
        return;
    // lengths[n] is true when some alias word has n characters, so tokens of other lengths are
    // skipped without copying their text. For example, words {"a", "cu"} set lengths[1] and
    // lengths[2].
    std::vector<bool> lengths;
    for (const QString& w : words) {
        if (lengths.size() <= std::size_t(w.size()))
            lengths.resize(std::size_t(w.size()) + 1);
        lengths[std::size_t(w.size())] = true;
    }
    for (int i = 0; i < count; ++i) {
        if (tokens.Type(i) != sttIdentifier)
            continue;
        const std::size_t length = std::size_t(tokens.End(i) - tokens.Start(i));
        if (length >= lengths.size() || !lengths[length])
            continue;
        const QString word = doc.TokenText(i).toString();
        if (!words.contains(word.toLower()))
            continue;
        // Only the alias mark of the word is redone; its table mark stays as it was.
        ClearMarks(tokens.ByteStart(i), tokens.ByteEnd(i), kAliasIndicator);
        if (!OnAliasCheckWord(word, tokens.Start(i))) {
            Editor->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, long(kAliasIndicator));
            Editor->SendScintilla(QsciScintilla::SCI_INDICATORFILLRANGE, ulong(tokens.ByteStart(i)),
                long(tokens.ByteEnd(i) - tokens.ByteStart(i)));
        }
    }
}

bool TSQLEditorFrame::HasMark(int Pos, bool Alias) const
{
    // Pos is a character position, converted to the byte the indicator lives on; any nonzero
    // indicator value there counts as a mark.
    const int bytePos = Document().ByteOfChar(Pos);
    return Editor->SendScintilla(QsciScintilla::SCI_INDICATORVALUEAT,
               ulong(Alias ? kAliasIndicator : kTableIndicator), long(bytePos))
        != 0;
}
