/*
 * Provides a SQL editor built on QScintilla. TSQLAnalyzer splits the text into tokens using an
 * ordered table of matchers, reclassifies identifiers as section keys or keywords, and derives
 * ranges: sections, runs of comments, and table and alias patterns from a small grammar. TSQLLexer
 * restyles the whole text from one analysis, in UTF-8 byte offsets, and sets the fold levels.
 * TSQLEditorFrame keeps a cached analysis that is invalidated on every text change. The cache
 * drives table-name autocompletion in FROM sections and, through a deferred timer, the indicator
 * marks on known tables and aliases. Ctrl plus the wheel zooms, and the status bar shows the
 * caret's column and line and the insert mode.
 */
#include "frSQLEditor.h"
#include "DBConnectProp.h"
#include "GuardedCall.h"
#include "xHash.h"
#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <Qsci/qsciscintilla.h>
#include <algorithm>

namespace {

// Token rules, tried in this order at every position that is not white space. A matcher returns
// where its token ends, or -1.
using TTokenMatcher = int (*)(const QChar* s, int pos, int n);

// Style is the lexer style used to paint the token; Type is the token type that the analysis and
// the editor logic test.
struct TTokenRule {
    const char* Name;
    int Style;
    int Type;
    TTokenMatcher Match;
};

bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Returns the first position that is not an ASCII digit, which equals pos when there is none.
int SkipDigits(const QChar* s, int pos, int n)
{
    while (pos < n && IsAsciiDigit(s[pos]))
        ++pos;
    return pos;
}

// The code point at pos and how many units it takes; a lone surrogate stands for itself.
char32_t CodePointAt(const QChar* s, int pos, int n, int& units)
{
    // A valid pair is combined into one code point with units = 2, so names with letters outside
    // the basic plane are read whole.
    if (s[pos].isHighSurrogate() && pos + 1 < n && s[pos + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(s[pos], s[pos + 1]);
    }
    units = 1;
    return s[pos].unicode();
}

// An unterminated string stops before the line break, which is not included. At the end of the
// text it runs to n.
int MatchDoubleQuoted(const QChar* s, int pos, int n)
{
    if (s[pos] != QLatin1Char('"'))
        return -1;
    for (int i = pos + 1; i < n; ++i) {
        if (s[i] == QLatin1Char('"'))
            return i + 1;
        if (s[i] == QLatin1Char('\r') || s[i] == QLatin1Char('\n'))
            return i;
    }
    return n;
}

// Two quotes in a row are an escaped quote and do not end the literal, so 'it''s' is one token.
// Line breaks do not end it; an unterminated literal runs to the end of the text.
int MatchSingleQuoted(const QChar* s, int pos, int n)
{
    if (s[pos] != QLatin1Char('\''))
        return -1;
    for (int i = pos + 1; i < n; ++i) {
        if (s[i] != QLatin1Char('\''))
            continue;
        if (i + 1 < n && s[i + 1] == QLatin1Char('\''))
            ++i;
        else
            return i + 1;
    }
    return n;
}

// A name starts with a letter or underscore and continues over letters, digits and underscores,
// whole code points at a time.
int MatchName(const QChar* s, int pos, int n)
{
    int units;
    const char32_t first = CodePointAt(s, pos, n, units);
    if (first != U'_' && !QChar::isLetter(first))
        return -1;
    int i = pos + units;
    while (i < n) {
        const char32_t c = CodePointAt(s, i, n, units);
        if (c != U'_' && !QChar::isLetterOrNumber(c))
            break;
        i += units;
    }
    return i;
}

// Matches only numbers with a fraction or an exponent. "12" and "12." return -1 and fall to the
// integer rule. "1.5e3" is whole. For "1.5e" the exponent fails, so "1.5" is returned and "e"
// becomes a name.
int MatchFloat(const QChar* s, int pos, int n)
{
    const int digits = SkipDigits(s, pos, n);
    if (digits == pos)
        return -1;
    // digits, an optional full stop, digits, e, an optional sign, digits
    int i = digits;
    if (i < n && s[i] == QLatin1Char('.'))
        ++i;
    i = SkipDigits(s, i, n);
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
            ++j;
        const int end = SkipDigits(s, j, n);
        if (end > j)
            return end;
    }
    // digits, a full stop, digits
    if (digits < n && s[digits] == QLatin1Char('.')) {
        const int end = SkipDigits(s, digits + 1, n);
        if (end > digits + 1)
            return end;
    }
    return -1;
}

int MatchInteger(const QChar* s, int pos, int n)
{
    const int end = SkipDigits(s, pos, n);
    return end > pos ? end : -1;
}

int MatchBlockComment(const QChar* s, int pos, int n)
{
    if (pos + 1 >= n || s[pos] != QLatin1Char('/') || s[pos + 1] != QLatin1Char('*'))
        return -1;
    for (int i = pos + 2; i + 1 < n; ++i)
        if (s[i] == QLatin1Char('*') && s[i + 1] == QLatin1Char('/'))
            return i + 2;
    return n;
}

int MatchLineComment(const QChar* s, int pos, int n)
{
    // The comment stops before the line break, so the break stays outside the token.
    if (pos + 1 >= n || s[pos] != QLatin1Char('-') || s[pos + 1] != QLatin1Char('-'))
        return -1;
    int i = pos + 2;
    while (i < n && s[i] != QLatin1Char('\r') && s[i] != QLatin1Char('\n'))
        ++i;
    return i;
}

int MatchSymbols(const QChar* s, int pos, int n)
{
    // A run of these characters forms one token, so "<=" is one symbol and so is "),". The grammar
    // accepts only single-character symbols as a comma, dot or at sign.
    static const QString symbols = QStringLiteral("/,.;:()=<>+-*@");
    int i = pos;
    while (i < n && symbols.contains(s[i]))
        ++i;
    return i > pos ? i : -1;
}

const std::vector<TTokenRule>& TokenRules()
{
    static const std::vector<TTokenRule> rules = {
        { "String", ssString, sttString, MatchDoubleQuoted },
        // SQL's own string literals: keywords and FROM clauses inside them are text, not SQL.
        { "Text", ssString, sttString, MatchSingleQuoted },
        { "Any name", ssIdentifier, sttIdentifier, MatchName },
        { "Float", ssNumber, sttFloat, MatchFloat },
        { "Integer", ssNumber, sttInteger, MatchInteger },
        { "Comment", ssComment, sttComment, MatchBlockComment },
        { "Line comment", ssComment, sttComment, MatchLineComment },
        { "Symbol", ssSymbol, sttSymbol, MatchSymbols },
    };
    return rules;
}

// Compared without regard to case, and tested before the keyword list, so these words are always
// sections.
const QStringList kSectionKeys = { QStringLiteral("from"), QStringLiteral("group"), QStringLiteral("having"),
    QStringLiteral("order"), QStringLiteral("select"), QStringLiteral("where") };

// Grammar of the table and alias rules; comments are skipped.
enum TGrammarItem { giBreak, giIdent, giDot, giAt, giDotOrAt, giOptionAlias };

// Items are matched against consecutive non-comment tokens. With LeadingBreak the first item is a
// break that is matched but left out of the range.
struct TGrammarRule {
    const char* Name;
    std::vector<TGrammarItem> Items;
    int RangeItems; // the items that the range covers, from the item after the leading break
    bool LeadingBreak;
};

const std::vector<TGrammarRule>& GrammarRules()
{
    // Every rule is tried at every position, so matches may overlap. In "from t x," the "table"
    // rule matches t with the alias x, and the "alias" rule matches "t x" followed by the comma.
    // RangeItems stops before the optional alias, so it is never inside a table range.
    static const std::vector<TGrammarRule> rules = {
        { "db.owner@table", { giBreak, giIdent, giDot, giIdent, giAt, giIdent, giOptionAlias }, 5, true },
        { "owner.table", { giBreak, giIdent, giDotOrAt, giIdent, giOptionAlias }, 3, true },
        { "table", { giBreak, giIdent, giOptionAlias }, 1, true },
        { "alias", { giIdent, giIdent, giBreak }, 2, false },
    };
    return rules;
}

// UTF-8 length per UTF-16 unit. A high surrogate counts 4 and its low partner 0, so a pair adds up
// to the 4 bytes of its code point.
int Utf8Length(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x80)
        return 1;
    if (u < 0x800)
        return 2;
    if (QChar::isHighSurrogate(u))
        return 4;
    if (QChar::isLowSurrogate(u))
        return 0;
    return 3;
}

const QColor kNavy(0, 0, 128);
const QColor kTeal(0, 128, 128);
const QColor kMaroon(128, 0, 0);
const QColor kCommentBack(239, 239, 239);

// Scintilla indicator numbers for the table and alias marks, defined in the frame's constructor.
constexpr int kTableIndicator = 8;
constexpr int kAliasIndicator = 9;

} // namespace

QString TSQLAnalysis::TokenText(int Index) const
{
    if (Index < 0 || Index >= int(Tokens.size()))
        return {};
    const TSQLToken& t = Tokens[Index];
    return Text.mid(t.Start, t.End - t.Start);
}

// Returns the token whose span contains Pos, or -1 when Pos lies in white space, before the first
// token or after the last.
int TSQLAnalysis::TokenAt(int Pos) const
{
    const int i = LastTokenAtOrBefore(Pos);
    return i >= 0 && Pos < Tokens[i].End ? i : -1;
}

int TSQLAnalysis::LastTokenAtOrBefore(int Pos) const
{
    // Tokens are sorted by Start and do not overlap, so upper_bound finds the first token starting
    // after Pos, and the one before it is the answer. With tokens at 0 and 7, Pos 5 gives 0 and
    // Pos 7 gives 1.
    auto it = std::upper_bound(
        Tokens.begin(), Tokens.end(), Pos, [](int p, const TSQLToken& t) { return p < t.Start; });
    return int(it - Tokens.begin()) - 1;
}

TSQLAnalyzer::TSQLAnalyzer()
{
    SetKeywords(GenericKeywords());
}

const QStringList& TSQLAnalyzer::GenericKeywords()
{
    // The section words are missing here because IsSectionKey classifies them first.
    static const QStringList words = QStringLiteral(
        "all;and;any;as;avg;between;by;count;create;delete;distinct;exists;grant;in;index;inner;"
        "insert;is;join;left;like;max;min;not;null;on;option;or;outer;some;table;union;update;view")
                                         .split(QLatin1Char(';'));
    return words;
}

void TSQLAnalyzer::SetKeywords(const QStringList& Words)
{
    // Replaces the whole set. Words are stored in lower case, and empty entries left by ";;" or a
    // trailing ";" are skipped.
    FKeywords.clear();
    for (const QString& w : Words)
        if (!w.isEmpty())
            FKeywords.insert(w.toLower());
}

bool TSQLAnalyzer::IsKeyword(const QString& Word) const
{
    return FKeywords.contains(Word.toLower());
}

bool TSQLAnalyzer::IsSectionKey(const QString& Word)
{
    return kSectionKeys.contains(Word, Qt::CaseInsensitive);
}

TSQLAnalysis TSQLAnalyzer::Analyze(const QString& Text) const
{
    TSQLAnalysis a;
    a.Text = Text;
    const int n = int(Text.size());
    // bytes[i] is the UTF-8 offset of UTF-16 unit i, which the byte-based Scintilla calls need.
    // For "é1" it is 0, 2, 3.
    std::vector<int> bytes(std::size_t(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        bytes[std::size_t(i) + 1] = bytes[std::size_t(i)] + Utf8Length(Text[i]);

    const QChar* chars = Text.constData();
    int pos = 0;
    while (pos < n) {
        if (Text[pos].isSpace()) {
            ++pos;
            continue;
        }
        TSQLToken tok;
        tok.Start = pos;
        // When no rule matches, the token is the single unit at pos, with its default type and
        // style.
        tok.End = pos + 1;
        for (const TTokenRule& rule : TokenRules()) {
            const int end = rule.Match(chars, pos, n);
            if (end > pos) {
                tok.End = end;
                tok.Type = rule.Type;
                tok.Style = rule.Style;
                break;
            }
        }
        // Keeps a token from ending between the two halves of a surrogate pair, so its byte range
        // stays whole.
        if (tok.End < n && tok.End > tok.Start && Text[tok.End - 1].isHighSurrogate())
            ++tok.End; // an unknown character outside the basic plane
        tok.ByteStart = bytes[std::size_t(tok.Start)];
        tok.ByteEnd = bytes[std::size_t(tok.End)];
        if (tok.Type == sttIdentifier) {
            const QString word = Text.mid(tok.Start, tok.End - tok.Start);
            if (IsSectionKey(word)) {
                tok.Type = sttSection;
                tok.Style = ssSection;
            } else if (IsKeyword(word)) {
                tok.Type = sttKeyword;
                tok.Style = ssReservedWord;
            }
        }
        a.Tokens.push_back(tok);
        pos = tok.End;
    }

    const auto& toks = a.Tokens;
    auto rangeOf = [&](const char* rule, int first, int last, int end) {
        TSQLRange r;
        r.Rule = QString::fromLatin1(rule);
        r.First = first;
        r.Last = last;
        r.Start = toks[std::size_t(first)].Start;
        r.End = end;
        return r;
    };

    // Section ranges: from a section keyword to the next one or the end of the text.
    std::vector<int> sections;
    for (int i = 0; i < int(toks.size()); ++i)
        if (toks[std::size_t(i)].Type == sttSection)
            sections.push_back(i);
    // A section runs from its key to the token before the next key. Its End is the next key's
    // Start, so the white space in between belongs to it. The last section ends at the end of the
    // text. In "select a from t" the select range ends at offset 9, where "from" starts.
    for (std::size_t k = 0; k < sections.size(); ++k) {
        const int first = sections[k];
        const bool more = k + 1 < sections.size();
        const int last = more ? sections[k + 1] - 1 : int(toks.size()) - 1;
        const int end = more ? toks[std::size_t(sections[k + 1])].Start : n;
        // Only a FROM section gets the rule "from", which autocompletion tests. Every other
        // section gets "Start section".
        const bool isFrom = a.TokenText(first).compare(QLatin1String("from"), Qt::CaseInsensitive) == 0;
        TSQLRange r = rangeOf(isFrom ? "from" : "Start section", first, last, end);
        r.Name = a.TokenText(first) + QStringLiteral(" ...");
        a.Ranges.push_back(r);
    }

    // Comment ranges over runs of comment tokens.
    for (int i = 0; i < int(toks.size());) {
        // Consecutive comment tokens form one range even with white space or line breaks between
        // them, so a block of "--" lines folds as a whole.
        if (toks[std::size_t(i)].Type != sttComment) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < int(toks.size()) && toks[std::size_t(j) + 1].Type == sttComment)
            ++j;
        TSQLRange r = rangeOf("Comment start", i, j, toks[std::size_t(j)].End);
        r.Name = QStringLiteral("/* ... */");
        a.Ranges.push_back(r);
        i = j + 1;
    }

    // Table and alias ranges by the grammar, over the tokens that are not comments.
    std::vector<int> sig;
    // The grammar runs over non-comment tokens only, so a comment between a table and its alias
    // does not stop a match.
    for (int i = 0; i < int(toks.size()); ++i)
        if (toks[std::size_t(i)].Type != sttComment)
            sig.push_back(i);
    auto tokenIs = [&](int s, TGrammarItem item) {
        const TSQLToken& t = toks[std::size_t(sig[std::size_t(s)])];
        // A break is a section key or a comma standing alone as a symbol.
        const bool isBreak
            = t.Type == sttSection || (t.Type == sttSymbol && t.End - t.Start == 1 && Text[t.Start] == ',');
        const QChar c = Text[t.Start];
        const bool single = t.Type == sttSymbol && t.End - t.Start == 1;
        switch (item) {
        case giBreak:
            return isBreak;
        case giIdent:
            return t.Type == sttIdentifier;
        case giDot:
            return single && c == QLatin1Char('.');
        case giAt:
            return single && c == QLatin1Char('@');
        case giDotOrAt:
            return single && (c == QLatin1Char('.') || c == QLatin1Char('@'));
        case giOptionAlias:
            return t.Type == sttIdentifier || isBreak;
        }
        return false;
    };
    for (int s = 0; s < int(sig.size()); ++s) {
        for (const TGrammarRule& rule : GrammarRules()) {
            const int count = int(rule.Items.size());
            // A rule that would run past the last token is skipped at this position.
            if (s + count > int(sig.size()))
                continue;
            bool ok = true;
            for (int k = 0; k < count && ok; ++k)
                ok = tokenIs(s + k, rule.Items[std::size_t(k)]);
            if (!ok)
                continue;
            // Map grammar positions back to token indices. The range ends where its last covered
            // token ends.
            const int firstSig = s + (rule.LeadingBreak ? 1 : 0);
            const int lastSig = firstSig + rule.RangeItems - 1;
            const int first = sig[std::size_t(firstSig)], last = sig[std::size_t(lastSig)];
            TSQLRange r = rangeOf(rule.Name, first, last, toks[std::size_t(last)].End);
            // An alias range is named after its last token, the alias. Other ranges are named by
            // the text they cover.
            if (r.Rule == QLatin1String("alias"))
                r.Name = QStringLiteral("Alias = ( %1 )").arg(a.TokenText(last));
            else
                r.Name = Text.mid(r.Start, r.End - r.Start);
            a.Ranges.push_back(r);
        }
    }
    // Sorted by start. The stable sort keeps ranges with the same start in the order they were
    // added: sections, then comments, then grammar matches.
    std::stable_sort(a.Ranges.begin(), a.Ranges.end(),
        [](const TSQLRange& x, const TSQLRange& y) { return x.Start < y.Start; });
    return a;
}

TSQLLexer::TSQLLexer(QObject* Parent)
    : QsciLexerCustom(Parent)
    , FBaseFont(QFontDatabase::systemFont(QFontDatabase::FixedFont))
{
}

QString TSQLLexer::description(int Style) const
{
    static const char* const names[ssCount] = { "Default", "Identifier", "Reserved word", "String", "Comment",
        "Symbol", "Number", "Marked block", "Section" };
    // Names are indexed by style number, so this array has to follow the order of the ss style
    // values.
    return Style >= 0 && Style < ssCount ? QString::fromLatin1(names[Style]) : QString();
}

QColor TSQLLexer::defaultColor(int Style) const
{
    switch (Style) {
    case ssReservedWord:
        return Qt::black;
    case ssString:
    case ssNumber:
        return kNavy;
    case ssComment:
        return kTeal;
    case ssMarkedBlock:
        return QApplication::palette().color(QPalette::HighlightedText);
    case ssSection:
        return kMaroon;
    default:
        return QApplication::palette().color(QPalette::Text);
    }
}

QColor TSQLLexer::defaultPaper(int Style) const
{
    if (Style == ssComment)
        return kCommentBack;
    if (Style == ssMarkedBlock)
        return QApplication::palette().color(QPalette::Highlight);
    return QApplication::palette().color(QPalette::Base);
}

QFont TSQLLexer::defaultFont(int Style) const
{
    QFont f = FBaseFont;
    // Reserved words, symbols, numbers and section keys are bold; every other style uses the plain
    // base font.
    f.setBold(Style == ssReservedWord || Style == ssSymbol || Style == ssNumber || Style == ssSection);
    return f;
}

void TSQLLexer::SetBaseFont(const QFont& Font)
{
    FBaseFont = Font;
    // setFont per style overrides defaultFont, so each style is given the new font again.
    for (int s = 0; s < ssCount; ++s)
        setFont(defaultFont(s), s);
}

void TSQLLexer::styleText(int /*Start*/, int /*End*/)
{
    // Comments and strings span lines, so the whole text is styled again; SQL texts are small.
    QsciScintilla* ed = editor();
    // The analysis here is separate from the frame's cached one; it is redone on every styling
    // request.
    if (!ed)
        return;
    const TSQLAnalysis a = FAnalyzer.Analyze(ed->text());
    const int total = ed->length();
    startStyling(0);
    int at = 0;
    for (const TSQLToken& t : a.Tokens) {
        // Gaps between tokens (white space) get the default style. Lengths are in bytes, matching
        // the positions Scintilla uses.
        if (t.ByteStart > at)
            setStyling(t.ByteStart - at, ssDefault);
        setStyling(t.ByteEnd - t.ByteStart, t.Style);
        at = t.ByteEnd;
    }
    // Whatever follows the last token, up to the editor's byte length, is styled as default too.
    if (total > at)
        setStyling(total - at, ssDefault);
    SetFoldLevels(a);
}

void TSQLLexer::SetFoldLevels(const TSQLAnalysis& Analysis)
{
    QsciScintilla* ed = editor();
    const int lines = int(ed->SendScintilla(QsciScintilla::SCI_GETLINECOUNT));
    std::vector<int> depth(std::size_t(lines) + 1, 0);
    std::vector<bool> header(std::size_t(lines), false);
    auto lineOf = [ed](int bytePos) {
        return int(ed->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, ulong(bytePos)));
    };
    // Sections and runs of comments fold; a line inside a range lies one level deeper than its first line.
    for (const TSQLRange& r : Analysis.Ranges) {
        // Only sections and comment runs fold; grammar ranges are ignored.
        if (r.Rule != QLatin1String("from") && r.Rule != QLatin1String("Start section")
            && r.Rule != QLatin1String("Comment start"))
            continue;
        const int first = lineOf(Analysis.Tokens[std::size_t(r.First)].ByteStart);
        // The token's last byte is used rather than its end, so a token ending at a line end is
        // not counted on the next line. max keeps the position at 0 or above.
        const int last = lineOf(std::max(Analysis.Tokens[std::size_t(r.Last)].ByteEnd - 1, 0));
        // A range on a single line does not fold.
        if (last <= first)
            continue;
        header[std::size_t(first)] = true;
        // depth has one more entry than there are lines, so last + 1 is always in range.
        ++depth[std::size_t(first) + 1];
        --depth[std::size_t(last) + 1];
    }
    int level = 0;
    for (int line = 0; line < lines; ++line) {
        level += depth[std::size_t(line)];
        int value = QsciScintilla::SC_FOLDLEVELBASE + level;
        if (header[std::size_t(line)])
            value |= QsciScintilla::SC_FOLDLEVELHEADERFLAG;
        ed->SendScintilla(QsciScintilla::SCI_SETFOLDLEVEL, ulong(line), long(value));
    }
}

TSQLEditorFrame::TSQLEditorFrame(QWidget* AOwner)
    : QWidget(AOwner)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Editor = new QsciScintilla(this);
    Editor->setUtf8(true);
    SyntAnalyzer = new TSQLLexer(Editor);
    Editor->setLexer(SyntAnalyzer);
    Editor->setFrameShape(QFrame::NoFrame);
    Editor->setAutoCompletionSource(QsciScintilla::AcsNone);
    Editor->setMarginType(0, QsciScintilla::NumberMargin);
    Editor->setMarginLineNumbers(0, true);
    Editor->setMarginWidth(1, 0);
    Editor->setFolding(QsciScintilla::BoxedTreeFoldStyle, 2);
    Editor->setTabWidth(4);
    // A scroll width of 1 with tracking on lets the horizontal scroll range grow to the widest
    // line shown, instead of starting at Scintilla's default width.
    Editor->SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTH, 1L);
    Editor->SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTHTRACKING, 1L);
    Editor->setCaretLineVisible(false);
    Editor->indicatorDefine(QsciScintilla::TextColorIndicator, kTableIndicator);
    Editor->setIndicatorForegroundColor(QColor(0, 140, 0), kTableIndicator);
    Editor->indicatorDefine(QsciScintilla::TextColorIndicator, kAliasIndicator);
    Editor->setIndicatorForegroundColor(QColor(128, 0, 128), kAliasIndicator);
    // Newline separates autocompletion entries, matching the join in CharAdded. Matching ignores
    // case, and entries are shown in the order given.
    Editor->SendScintilla(QsciScintilla::SCI_AUTOCSETSEPARATOR, long('\n'));
    Editor->SendScintilla(QsciScintilla::SCI_AUTOCSETIGNORECASE, 1L);
    Editor->SendScintilla(QsciScintilla::SCI_AUTOCSETORDER, long(QsciScintilla::SC_ORDER_CUSTOM));
    const QColor face = palette().color(QPalette::Button);
    // Margin colour is 40% of the button face mixed with 60% white. A face of 240 gives (240*40 +
    // 255*60) / 100 = 249 for each channel.
    const QColor gutter((face.red() * 40 + 255 * 60) / 100, (face.green() * 40 + 255 * 60) / 100,
        (face.blue() * 40 + 255 * 60) / 100);
    Editor->setMarginsBackgroundColor(gutter);
    Editor->setFoldMarginColors(gutter, gutter);
    layout->addWidget(Editor, 1);

    SpTBXStatusBar1 = new QStatusBar(this);
    SpTBXStatusBar1->setSizeGripEnabled(false);
    SpTBXStatusBar1->setFixedHeight(25);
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
    // Without a primary screen the size is chosen as for a 1024-pixel-wide screen.
    SetFontSize(InitialFontSize(screen ? screen->geometry().width() : 1024));

    // By default the callbacks point at the frame's own handlers. CharAdded and UpdateMarks skip
    // their work when these are empty.
    OnTablesList = [this](int Pos, QStringList& List) { acpTablesGetAutoCompleteList(Pos, List); };
    OnTableCheckWord = [this](const QString& Word, int Pos) { return TableHighlighterCheckWord(Word, Pos); };
    OnAliasCheckWord = [this](const QString& Word, int Pos) { return AliasHighlighterCheckWord(Word, Pos); };

    connect(Editor, &QsciScintilla::cursorPositionChanged, this,
        [this](int, int) { Guarded(this, [this] { EditorCaretMoved(); }); });
    connect(Editor, &QsciScintilla::SCN_UPDATEUI, this,
        [this](int) { Guarded(this, [this] { EditorChanged(); }); });
    connect(Editor, &QsciScintilla::SCN_CHARADDED, this,
        [this](int ch) { Guarded(this, [this, ch] { CharAdded(ch); }); });
    connect(Editor, &QsciScintilla::textChanged, this, [this] {
        // Any change invalidates the cached analysis and asks for fresh marks.
        FAnalysisValid = false;
        ScheduleMarks();
    });
    Editor->installEventFilter(this);
    Editor->viewport()->installEventFilter(this);

    // An empty starting text, then the position label is set at once, since no caret move has
    // happened yet.
    Editor->setText(QString());
    EditorCaretMoved();
}

TSQLEditorFrame::~TSQLEditorFrame()
{
    // The editor dies with the widget base, after this part of the object: it must not call back.
    disconnect(Editor, nullptr, this, nullptr);
    Editor->removeEventFilter(this);
    Editor->viewport()->removeEventFilter(this);
}

// The first wanted name found among the installed families wins, in list order and without regard
// to case. The installed spelling is returned.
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
    // 12 points for screens up to 1200 pixels wide, 14 for wider ones.
    return ScreenWidth <= 1200 ? 12 : 14;
}

void TSQLEditorFrame::SetProperties(TDBConnectProperties* Value)
{
    FProperties = Value;
    // Keywords from the connection replace the generic list, separated by ";". A null connection
    // keeps the current keywords.
    if (Value)
        SyntAnalyzer->Analyzer().SetKeywords(Value->Keywords().split(QLatin1Char(';')));
    FAnalysisValid = false;
    Editor->recolor();
    // The table list may fail (an encrypted file): that shows when the marks are made, not here.
    ScheduleMarks();
}

void TSQLEditorFrame::ScheduleMarks()
{
    // Text changes that arrive before the event loop runs again lead to one UpdateMarks. The flag
    // is cleared before the update runs, so a change made during it schedules another.
    if (FMarksPending)
        return;
    FMarksPending = true;
    QTimer::singleShot(0, this, [this] {
        FMarksPending = false;
        Guarded(this, [this] { UpdateMarks(); });
    });
}

QString TSQLEditorFrame::SQL() const
{
    return Editor->text();
}

void TSQLEditorFrame::SetSQL(const QString& Value)
{
    Editor->setText(Value);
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
    // The margin font is one point smaller, but at least 1. The number margin is wide enough for
    // five digits plus 6 pixels.
    margin.setPointSize(std::max(1, Value - 1));
    Editor->setMarginsFont(margin);
    Editor->setMarginWidth(0, QFontMetrics(margin).horizontalAdvance(QStringLiteral("00000")) + 6);
    Editor->recolor();
}

bool TSQLEditorFrame::Zoom(int Delta, Qt::KeyboardModifiers Modifiers)
{
    // Only Ctrl alone zooms; Ctrl with another modifier scrolls as usual.
    if (Modifiers != Qt::ControlModifier)
        return false;
    // The size stays between 6 and 72 points. Any Ctrl wheel step returns true, so the wheel event
    // is consumed even at a limit.
    if (Delta > 0) {
        if (FFontSize < 72)
            SetFontSize(FFontSize + 1);
    } else if (FFontSize > 6) {
        SetFontSize(FFontSize - 1);
    }
    return true;
}

bool TSQLEditorFrame::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == Editor->viewport() && Event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(Event);
        if (Zoom(wheel->angleDelta().y(), wheel->modifiers()))
            return true;
    } else if (Watched == Editor && Event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Insert) {
        // The editor toggles its mode after this filter has run.
        QTimer::singleShot(0, this, [this] { EditorChanged(); });
    }
    return QWidget::eventFilter(Watched, Event);
}

const TSQLAnalysis& TSQLEditorFrame::Analysis()
{
    // The analysis is rebuilt only after a text or keyword change. FAliases is rebuilt with it, in
    // lower case, for AliasHighlighterCheckWord.
    if (!FAnalysisValid) {
        FAnalysis = SyntAnalyzer->Analyzer().Analyze(SQL());
        FAliases.clear();
        for (const TSQLRange& r : FAnalysis.Ranges)
            if (r.Rule == QLatin1String("alias"))
                FAliases.insert(FAnalysis.TokenText(r.Last).toLower());
        FAnalysisValid = true;
    }
    return FAnalysis;
}

int TSQLEditorFrame::CharPosOfByte(int BytePos) const
{
    // Converts a byte offset to a UTF-16 position: the length of the text up to that byte.
    return int(Editor->text(0, BytePos).size());
}

void TSQLEditorFrame::EditorCaretMoved()
{
    const long pos = Editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const long line = Editor->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, pos);
    const long lineStart = Editor->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line);
    // The column is counted in UTF-16 units from the line start. The label shows column and then
    // line, both 1-based.
    const int column = int(Editor->text(int(lineStart), int(pos)).size());
    liPos->setText(QStringLiteral("  %1: %2").arg(column + 1).arg(line + 1));
}

void TSQLEditorFrame::EditorChanged()
{
    liMode->setText(Editor->overwriteMode() ? tr("Overwrite") : tr("Insert"));
}

// A table list is offered only when the typed character starts a word: a letter, digit or
// underscore at the start of the text or after white space. Typing "t" after "from " qualifies;
// typing the second letter of a word does not.
void TSQLEditorFrame::CharAdded(int /*Ch*/)
{
    if (!OnTablesList)
        return;
    const int caret = CharPosOfByte(int(Editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS)));
    const QString text = SQL();
    if (caret < 1 || caret > text.size())
        return;
    const QChar typed = text[caret - 1];
    if (!(typed.isLetterOrNumber() || typed == QLatin1Char('_')))
        return;
    if (caret >= 2 && !text[caret - 2].isSpace())
        return;
    QStringList list;
    OnTablesList(caret - 1, list);
    if (list.isEmpty())
        return;
    const QByteArray items = list.join(QLatin1Char('\n')).toUtf8();
    // The 1 tells Scintilla that one character of the word is already typed, so that character
    // filters the list.
    Editor->SendScintilla(QsciScintilla::SCI_AUTOCSHOW, 1UL, items.constData());
}

void TSQLEditorFrame::acpTablesGetAutoCompleteList(int Pos, QStringList& List)
{
    List.clear();
    const TSQLAnalysis& a = Analysis();
    // The word being typed is a token itself. If it is the first token, there is nothing before it
    // to check.
    int t = a.LastTokenAtOrBefore(Pos);
    if (t <= 0)
        return;
    const int textEnd = int(a.Text.size());
    const bool inFrom = std::any_of(a.Ranges.begin(), a.Ranges.end(), [&](const TSQLRange& r) {
        // Range ends are exclusive, except that a FROM section running to the end of the text also
        // contains the very end.
        return r.Rule == QLatin1String("from") && r.Start <= Pos
            && (Pos < r.End || (Pos == r.End && r.End == textEnd));
    });
    if (!inFrom)
        return;
    // Steps back from the word being typed to the token before it. The list is offered only when
    // that token is not an identifier: after FROM or a comma, but not after a table name, where an
    // alias would follow. "from t" lists tables; in "from orders o", typing o does not.
    if (Pos < a.Tokens[std::size_t(t)].End)
        --t;
    if (a.Tokens[std::size_t(t)].Type != sttIdentifier)
        GetTableList(List);
}

void TSQLEditorFrame::LoadTables()
{
    // The names are fetched at most once; later calls reuse the same hash. Without connection
    // properties nothing is loaded.
    if (FTables || !FProperties)
        return;
    FTables = std::make_unique<TWideStringHash>();
    QStringList names;
    FProperties->GetTableNames(names);
    FTables->LoadStrings(names);
}

// Appends to Strings without clearing it; acpTablesGetAutoCompleteList clears the list first.
void TSQLEditorFrame::GetTableList(QStringList& Strings)
{
    LoadTables();
    if (!FTables)
        return;
    QStringList names;
    for (int i = 0; i < FTables->Count(); ++i)
        names << FTables->GetString(i);
    Strings.append(names);
}

bool TSQLEditorFrame::IsIdentifierAt(int Pos)
{
    const TSQLAnalysis& a = Analysis();
    const int t = a.TokenAt(Pos);
    return t >= 0 && a.Tokens[std::size_t(t)].Type == sttIdentifier;
}

// Returns false to ask for a mark, which happens only when Pos holds an identifier that is a known
// table name.
bool TSQLEditorFrame::TableHighlighterCheckWord(const QString& Word, int Pos)
{
    if (!IsIdentifierAt(Pos))
        return true;
    LoadTables();
    return !(FTables && FTables->Exists(Word));
}

// For each alias range, the alias (its last token) is added in lower case. When Tables is given,
// the word before the alias (its first token) is appended to it.
void TSQLEditorFrame::CollectAliases(QSet<QString>& Aliases, QStringList* Tables)
{
    const TSQLAnalysis& a = Analysis();
    for (const TSQLRange& r : a.Ranges) {
        if (r.Rule != QLatin1String("alias"))
            continue;
        Aliases.insert(a.TokenText(r.Last).toLower());
        if (Tables)
            Tables->append(a.TokenText(r.First));
    }
}

bool TSQLEditorFrame::AliasHighlighterCheckWord(const QString& Word, int Pos)
{
    // Uses FAliases as filled by Analysis; UpdateMarks has already called Analysis, so the set
    // matches the current text.
    if (!IsIdentifierAt(Pos))
        return true;
    return !FAliases.contains(Word.toLower());
}

void TSQLEditorFrame::UpdateMarks()
{
    // Both indicators are cleared over the whole text first, so marks on words that changed do not
    // stay.
    const long length = Editor->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    for (int indicator : { kTableIndicator, kAliasIndicator }) {
        Editor->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, long(indicator));
        Editor->SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, 0UL, length);
    }
    if (!OnTableCheckWord && !OnAliasCheckWord)
        return;
    // A copy: the checks may analyse the text again.
    const TSQLAnalysis a = Analysis();
    // Only identifier tokens are checked; keywords and section keys never get a mark.
    for (int i = 0; i < int(a.Tokens.size()); ++i) {
        const TSQLToken& t = a.Tokens[std::size_t(i)];
        if (t.Type != sttIdentifier)
            continue;
        const QString word = a.TokenText(i);
        auto mark = [&](int indicator) {
            Editor->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, long(indicator));
            // Indicator ranges are given in bytes, from the token's byte offsets.
            Editor->SendScintilla(
                QsciScintilla::SCI_INDICATORFILLRANGE, ulong(t.ByteStart), long(t.ByteEnd - t.ByteStart));
        };
        if (OnTableCheckWord && !OnTableCheckWord(word, t.Start))
            mark(kTableIndicator);
        if (OnAliasCheckWord && !OnAliasCheckWord(word, t.Start))
            mark(kAliasIndicator);
    }
}

bool TSQLEditorFrame::HasMark(int Pos, bool Alias) const
{
    // Pos is in UTF-16 units; the UTF-8 length of the text before it gives the byte position that
    // Scintilla needs.
    const int bytePos = int(Editor->text().left(Pos).toUtf8().size());
    return Editor->SendScintilla(QsciScintilla::SCI_INDICATORVALUEAT,
               ulong(Alias ? kAliasIndicator : kTableIndicator), long(bytePos))
        != 0;
}
