// The SQL analyzer: token rules, block rules and the analysis that follows an editor's edits.
#include "pages/SQLAnalyzer.h"
#include <algorithm>

namespace {

// Token rules, tried in this order at every position that is not white space. A matcher returns
// where its token ends, or -1.
using TTokenMatcher = int (*)(const QChar* s, int pos, int n);

// One entry of the token table; Style and Type are copied into each token the rule matches, and
// Match gives the token's end as a QChar index, or -1 when the rule does not apply at that
// position.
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

int SkipDigits(const QChar* s, int pos, int n)
{
    while (pos < n && IsAsciiDigit(s[pos]))
        ++pos;
    return pos;
}

// The code point at pos and how many units it takes; a lone surrogate stands for itself.
char32_t CodePointAt(const QChar* s, int pos, int n, int& units)
{
    // A high surrogate counts as a pair only when a low one follows it inside the text; otherwise
    // the single unit is returned, so the caller always moves forward by at least one unit.
    if (s[pos].isHighSurrogate() && pos + 1 < n && s[pos + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(s[pos], s[pos + 1]);
    }
    units = 1;
    return s[pos].unicode();
}

// An unclosed double-quoted string stops before the first CR or LF, so it never swallows the
// following lines; with no line break it runs to the end of the text.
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

// A doubled quote inside the literal is skipped as an escaped quote: 'it''s' ends after its last
// quote, not after "it". An unclosed literal runs to the end of the text, across lines.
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

// A name starts with a letter or underscore and goes on over letters, digits and underscores, code
// point by code point, so letters outside the basic plane belong to names too.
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

// Returns -1 for plain integers so that the Integer rule, tried next, takes them. For example
// "1.5" ends at 3, "1e5" ends at 3 and "1.e+5" ends at 5, while "1." and "1.e+" give -1.
int MatchFloat(const QChar* s, int pos, int n)
{
    const int digits = SkipDigits(s, pos, n);
    if (digits == pos)
        return -1;
    // digits, an optional full stop, digits, e, an optional sign, digits
    int i = digits;
    // The full stop here is optional, so "1e5" reaches the exponent test as well as "1.5e3".
    if (i < n && s[i] == QLatin1Char('.'))
        ++i;
    i = SkipDigits(s, i, n);
    // The exponent counts only when at least one digit follows the e and its optional sign;
    // otherwise the match falls back to the plain decimal form below.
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
        // At least one digit must follow the full stop, so "3." is not a float and lexes as the
        // integer "3" and then a symbol.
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

// An unclosed block comment runs to the end of the text.
int MatchBlockComment(const QChar* s, int pos, int n)
{
    if (pos + 1 >= n || s[pos] != QLatin1Char('/') || s[pos + 1] != QLatin1Char('*'))
        return -1;
    for (int i = pos + 2; i + 1 < n; ++i)
        if (s[i] == QLatin1Char('*') && s[i + 1] == QLatin1Char('/'))
            return i + 2;
    return n;
}

// The comment ends before the line break, which is left as white space between tokens.
int MatchLineComment(const QChar* s, int pos, int n)
{
    if (pos + 1 >= n || s[pos] != QLatin1Char('-') || s[pos + 1] != QLatin1Char('-'))
        return -1;
    int i = pos + 2;
    while (i < n && s[i] != QLatin1Char('\r') && s[i] != QLatin1Char('\n'))
        ++i;
    return i;
}

// A run of adjacent symbol characters becomes one token, so "<>" or ":=" is a single symbol and
// "(." is too.
int MatchSymbols(const QChar* s, int pos, int n)
{
    static const QString symbols = QStringLiteral("/,.;:()=<>+-*@");
    int i = pos;
    while (i < n && symbols.contains(s[i]))
        ++i;
    return i > pos ? i : -1;
}

// The order matters: the first rule that matches wins, so names come before numbers and floats
// before integers, which makes "1.5" one float token rather than an integer, a symbol and an
// integer.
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

// Grammar of the table and alias rules; comments are skipped.
enum TGrammarItem { giBreak, giIdent, giDot, giAt, giDotOrAt, giOptionAlias };

// A grammar rule matches when consecutive non-comment tokens fit Items one by one; the range it
// produces starts after the leading break when there is one and covers RangeItems tokens.
struct TGrammarRule {
    const char* Name;
    std::vector<TGrammarItem> Items;
    int RangeItems; // the items that the range covers, from the item after the leading break
    bool LeadingBreak;
};

// Rules are tried at every token and every rule that fits adds a range, so one spot may carry both
// a table range and an alias range.
const std::vector<TGrammarRule>& GrammarRules()
{
    static const std::vector<TGrammarRule> rules = {
        { "db.owner@table", { giBreak, giIdent, giDot, giIdent, giAt, giIdent, giOptionAlias }, 5, true },
        { "owner.table", { giBreak, giIdent, giDotOrAt, giIdent, giOptionAlias }, 3, true },
        { "table", { giBreak, giIdent, giOptionAlias }, 1, true },
        { "alias", { giIdent, giIdent, giBreak }, 2, false },
    };
    return rules;
}

// A high surrogate counts for the whole 4-byte UTF-8 sequence of its pair and the low surrogate
// for nothing, so summing over a pair gives 4.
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

constexpr QLatin1String kSectionKeys[] = { QLatin1String("from"), QLatin1String("group"),
    QLatin1String("having"), QLatin1String("order"), QLatin1String("select"), QLatin1String("where") };

// How far past its end a token rule may look before it decides where the token ends (a number such as
// "1.e+" looks three characters ahead); an edit re-lexes every token that may have seen it.
constexpr int kLookahead = 8;

// Total UTF-8 length of n UTF-16 units, for example 1 for "a", 2 for "é" and 4 for a surrogate
// pair.
int Utf8Bytes(const QChar* s, int n)
{
    int bytes = 0;
    for (int i = 0; i < n; ++i)
        bytes += Utf8Length(s[i]);
    return bytes;
}

// Whether a piece of a long run may end between the two characters: decided by them alone, so the pieces
// after an edit fall where they fell before it, and the editor's cache still holds them.
bool PieceEndsBetween(QChar Before, QChar After)
{
    // The two characters are mixed into 32 bits and a piece may end only when the top three bits
    // of the mix are zero.
    const quint32 h = (quint32(Before.unicode()) * 0x9E3779B1u) ^ (quint32(After.unicode()) * 0x85EBCA77u);
    return (h >> 29) == 0;
}

constexpr int kMinPieceBytes = 8;

// Styles a run of N characters, Bytes long in UTF-8, in pieces of at most kPieceBytes.
void PaintRun(const QChar* Chars, int N, char* Out, int Bytes, int Style)
{
    // A run short enough takes a single style; longer runs alternate between Style and its twin so
    // the editor sees several shorter runs.
    if (Bytes <= kPieceBytes) {
        std::fill_n(Out, Bytes, char(Style));
        return;
    }
    char* const end = Out + Bytes;
    char current = char(Style);
    int piece = 0;
    for (int i = 0; i < N && Out < end; ++i) {
        // The byte count is clipped to the room left, so a character that would overflow Out is
        // cut off rather than written past end.
        const int bytes = std::min(Utf8Length(Chars[i]), int(end - Out));
        if (bytes == 0)
            continue; // the second half of a pair, counted with the first
        // A new piece starts when the next character would push the piece over kPieceBytes, or,
        // once the piece holds at least kMinPieceBytes, where PieceEndsBetween allows it.
        if (piece > 0
            && (piece + bytes > kPieceBytes
                || (piece >= kMinPieceBytes && PieceEndsBetween(Chars[i - 1], Chars[i])))) {
            // Alternating styles keeps two neighbouring pieces distinct, so the editor cannot
            // merge them back into one run.
            current = char(current == char(Style) ? Style + kStyleTwins : Style);
            piece = 0;
        }
        std::fill_n(Out, bytes, current);
        Out += bytes;
        piece += bytes;
    }
    // Bytes left over when Chars runs out before Out is full take the last piece's style.
    std::fill(Out, end, current);
}

} // namespace

// Maps a token type to its editor style; unknown types take the default style.
int StyleOfTokenType(int Type)
{
    switch (Type) {
    case sttComment:
        return ssComment;
    case sttIdentifier:
        return ssIdentifier;
    case sttSymbol:
        return ssSymbol;
    case sttString:
        return ssString;
    case sttInteger:
    case sttFloat:
        return ssNumber;
    case sttSection:
        return ssSection;
    case sttKeyword:
        return ssReservedWord;
    default:
        return ssDefault;
    }
}

QString TSQLAnalysis::TokenText(int Index) const
{
    if (Index < 0 || Index >= int(Tokens.size()))
        return {};
    const TSQLToken& t = Tokens[Index];
    return Text.mid(t.Start, t.End - t.Start);
}

// Finds the last token starting at or before Pos and checks that Pos lies before its end; white
// space between tokens gives -1.
int TSQLAnalysis::TokenAt(int Pos) const
{
    const int i = LastTokenAtOrBefore(Pos);
    return i >= 0 && Pos < Tokens[i].End ? i : -1;
}

// Tokens are sorted by Start; upper_bound finds the first token starting after Pos, and one less
// is the last at or before it, -1 when Pos is before the first token.
int TSQLAnalysis::LastTokenAtOrBefore(int Pos) const
{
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
    static const QStringList words = QStringLiteral(
        "all;and;any;as;avg;between;by;count;create;delete;distinct;exists;grant;in;index;inner;"
        "insert;is;join;left;like;max;min;not;null;on;option;or;outer;some;table;union;update;view")
                                         .split(QLatin1Char(';'));
    return words;
}

// Words are stored in lower case and empty entries are skipped; FLongestKeyword lets IsKeyword
// reject longer words without building a lower-case copy.
void TSQLAnalyzer::SetKeywords(const QStringList& Words)
{
    FKeywords.clear();
    FLongestKeyword = 0;
    for (const QString& w : Words)
        if (!w.isEmpty()) {
            FKeywords.insert(w.toLower());
            FLongestKeyword = std::max(FLongestKeyword, int(w.size()));
        }
}

bool TSQLAnalyzer::IsKeyword(QStringView Word) const
{
    // Most names are longer than any keyword: no need to fold their case.
    return Word.size() <= FLongestKeyword && FKeywords.contains(Word.toString().toLower());
}

// Compares without regard to case, against a fixed list that does not depend on SetKeywords.
bool TSQLAnalyzer::IsSectionKey(QStringView Word)
{
    for (QLatin1String key : kSectionKeys)
        if (Word.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// When no rule matches, the token is the single unit at Pos with whatever type and style TSQLToken
// starts with, so lexing always moves on.
TSQLToken TSQLAnalyzer::LexToken(const QChar* Text, int Pos, int N) const
{
    TSQLToken tok;
    tok.Start = Pos;
    tok.End = Pos + 1;
    for (const TTokenRule& rule : TokenRules()) {
        const int end = rule.Match(Text, Pos, N);
        if (end > Pos) {
            tok.End = end;
            tok.Type = rule.Type;
            tok.Style = rule.Style;
            break;
        }
    }
    // When the token's last unit is a high surrogate, the unit after it joins the token, so an
    // unknown character outside the basic plane is not split into two tokens.
    if (tok.End < N && tok.End > tok.Start && Text[tok.End - 1].isHighSurrogate())
        ++tok.End; // an unknown character outside the basic plane
    // Section keys are checked before keywords, so a word in both lists counts as a section.
    if (tok.Type == sttIdentifier) {
        const QStringView word(Text + tok.Start, tok.End - tok.Start);
        if (IsSectionKey(word)) {
            tok.Type = sttSection;
            tok.Style = ssSection;
        } else if (IsKeyword(word)) {
            tok.Type = sttKeyword;
            tok.Style = ssReservedWord;
        }
    }
    return tok;
}

// Lexes the whole text in one pass, keeping a byte offset beside the character offset so each
// token carries both; white space makes no token.
TSQLAnalysis TSQLAnalyzer::Analyze(const QString& Text) const
{
    TSQLAnalysis a;
    a.Text = Text;
    const int n = int(Text.size());
    const QChar* chars = Text.constData();
    int pos = 0;
    int bytePos = 0;
    while (pos < n) {
        if (chars[pos].isSpace()) {
            bytePos += Utf8Length(chars[pos]);
            ++pos;
            continue;
        }
        TSQLToken tok = LexToken(chars, pos, n);
        tok.ByteStart = bytePos;
        bytePos += Utf8Bytes(chars + tok.Start, tok.End - tok.Start);
        tok.ByteEnd = bytePos;
        a.Tokens.push_back(tok);
        pos = tok.End;
    }
    a.Ranges = BuildRanges(Text, a.Tokens);
    return a;
}

// Ranges are built in three passes (sections, comment runs, grammar matches) and then sorted by
// start; the sort is stable, so among ranges with the same start sections come first, then
// comments, then table and alias ranges.
std::vector<TSQLRange> TSQLAnalyzer::BuildRanges(const QString& Text, const std::vector<TSQLToken>& toks)
{
    std::vector<TSQLRange> ranges;
    const int n = int(Text.size());
    auto tokenText = [&](int i) {
        const TSQLToken& t = toks[std::size_t(i)];
        return Text.mid(t.Start, t.End - t.Start);
    };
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
    // Each section runs from its keyword to the token before the next section keyword, and its End
    // is that keyword's Start, so the range also covers the white space before it.
    for (std::size_t k = 0; k < sections.size(); ++k) {
        const int first = sections[k];
        const bool more = k + 1 < sections.size();
        const int last = more ? sections[k + 1] - 1 : int(toks.size()) - 1;
        const int end = more ? toks[std::size_t(sections[k + 1])].Start : n;
        const bool isFrom = tokenText(first).compare(QLatin1String("from"), Qt::CaseInsensitive) == 0;
        TSQLRange r = rangeOf(isFrom ? "from" : "Start section", first, last, end);
        r.Name = tokenText(first) + QStringLiteral(" ...");
        ranges.push_back(r);
    }

    // Comment ranges over runs of comment tokens.
    for (int i = 0; i < int(toks.size());) {
        // Adjacent comment tokens, with only white space between them, merge into one range that
        // ends where the last of them ends.
        if (toks[std::size_t(i)].Type != sttComment) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < int(toks.size()) && toks[std::size_t(j) + 1].Type == sttComment)
            ++j;
        TSQLRange r = rangeOf("Comment start", i, j, toks[std::size_t(j)].End);
        r.Name = QStringLiteral("/* ... */");
        ranges.push_back(r);
        i = j + 1;
    }

    // Table and alias ranges by the grammar, over the tokens that are not comments.
    std::vector<int> sig;
    // sig holds the indices of the non-comment tokens, so comments between grammar items do not
    // break a match.
    for (int i = 0; i < int(toks.size()); ++i)
        if (toks[std::size_t(i)].Type != sttComment)
            sig.push_back(i);
    auto tokenIs = [&](int s, TGrammarItem item) {
        const TSQLToken& t = toks[std::size_t(sig[std::size_t(s)])];
        // A break is a section keyword or a lone comma; a comma inside a longer symbol run such as
        // "),", lexed as one token, is not a break.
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
    // For "from a.b x, c" the owner.table rule matches at "from" and gives the range "a.b", and
    // the alias rule matches at "b" and gives "Alias = ( x )". Each rule needs all its items, so
    // the final "c", with no token after it, is matched by none.
    for (int s = 0; s < int(sig.size()); ++s) {
        for (const TGrammarRule& rule : GrammarRules()) {
            const int count = int(rule.Items.size());
            if (s + count > int(sig.size()))
                continue;
            bool ok = true;
            for (int k = 0; k < count && ok; ++k)
                ok = tokenIs(s + k, rule.Items[std::size_t(k)]);
            if (!ok)
                continue;
            // firstSig skips the leading break, so a table range never includes the keyword or
            // comma before it.
            const int firstSig = s + (rule.LeadingBreak ? 1 : 0);
            const int lastSig = firstSig + rule.RangeItems - 1;
            const int first = sig[std::size_t(firstSig)], last = sig[std::size_t(lastSig)];
            TSQLRange r = rangeOf(rule.Name, first, last, toks[std::size_t(last)].End);
            if (r.Rule == QLatin1String("alias"))
                r.Name = QStringLiteral("Alias = ( %1 )").arg(tokenText(last));
            else
                r.Name = Text.mid(r.Start, r.End - r.Start);
            ranges.push_back(r);
        }
    }
    std::stable_sort(ranges.begin(), ranges.end(),
        [](const TSQLRange& x, const TSQLRange& y) { return x.Start < y.Start; });
    return ranges;
}

void TSQLByteSpan::Add(int AFrom, int ATo)
{
    From = std::min(From, AFrom);
    To = std::max(To, ATo);
}

// Moves a byte span across an edit. Ends after the removed bytes shift by the size change; ends
// inside them snap to the edit, From to its start and To to the end of the inserted text. Span
// [10, 20) with 3 bytes removed and 5 inserted at 12 becomes [10, 22).
void TSQLByteSpan::Follow(const TSQLEdit& Edit)
{
    if (IsEmpty())
        return;
    const int at = Edit.ByteAt, removedEnd = Edit.ByteAt + Edit.BytesRemoved;
    const int delta = Edit.BytesInserted - Edit.BytesRemoved;
    if (From > at)
        From = From >= removedEnd ? From + delta : at;
    if (To > at)
        To = To >= removedEnd ? To + delta : at + Edit.BytesInserted;
}

// The style is recomputed from the type, since the store keeps only positions, type and alias
// slot.
TSQLToken TSQLTokenStore::Token(int I) const
{
    TSQLToken t;
    t.Start = Start(I);
    t.End = End(I);
    t.ByteStart = ByteStart(I);
    t.ByteEnd = ByteEnd(I);
    t.Type = Type(I);
    t.Style = StyleOfTokenType(t.Type);
    return t;
}

void TSQLTokenStore::Clear()
{
    *this = TSQLTokenStore();
}

// Must be set to the current text's length before the store is read, since tokens behind the gap
// are kept relative to the end of the text.
void TSQLTokenStore::SetTextLength(int Chars, int Bytes)
{
    FChars = Chars;
    FBytes = Bytes;
}

// The store is a gap buffer. Tokens before the gap hold absolute positions; tokens behind it hold
// positions less the text's length in chars and bytes, so an edit before them needs no update of
// theirs. Section indices before the gap are kept ascending; those behind it as distances from
// FCount, ascending from the gap outwards.
void TSQLTokenStore::MoveGap(int Index)
{
    // Tokens that cross the gap change how they count their positions: from the start before it, from
    // the end behind it.
    if (Index < FGap) {
        // Section keywords that end up behind the gap turn from indices into distances from the
        // end; popping from the back keeps both lists sorted.
        while (!FSectionsBefore.empty() && FSectionsBefore.back() >= Index) {
            FSectionsBehind.push_back(FCount - FSectionsBefore.back());
            FSectionsBefore.pop_back();
        }
        for (int i = FGap - 1; i >= Index; --i) {
            // Moving right across the gap turns a position into one relative to the text's end.
            const int to = i + FGapLen;
            const TPos p = FPos[std::size_t(i)];
            FPos[std::size_t(to)]
                = { p.Start - FChars, p.End - FChars, p.ByteStart - FBytes, p.ByteEnd - FBytes };
            FType[std::size_t(to)] = FType[std::size_t(i)];
            FAlias[std::size_t(to)] = FAlias[std::size_t(i)];
        }
    } else {
        // Sections that end up before the gap turn back into indices, nearest to the gap first.
        while (!FSectionsBehind.empty() && FCount - FSectionsBehind.back() < Index) {
            FSectionsBefore.push_back(FCount - FSectionsBehind.back());
            FSectionsBehind.pop_back();
        }
        for (int i = FGap; i < Index; ++i) {
            const int from = i + FGapLen;
            const TPos p = FPos[std::size_t(from)];
            FPos[std::size_t(i)]
                = { p.Start + FChars, p.End + FChars, p.ByteStart + FBytes, p.ByteEnd + FBytes };
            FType[std::size_t(i)] = FType[std::size_t(from)];
            FAlias[std::size_t(i)] = FAlias[std::size_t(from)];
        }
    }
    FGap = Index;
}

// Removes Removed tokens at Index and puts Tokens there. The new tokens must carry absolute
// positions of the current text and come sorted, since they are stored as they are.
void TSQLTokenStore::Replace(int Index, int Removed, const std::vector<TSQLToken>& Tokens)
{
    MoveGap(Index);
    // Section keywords among the removed tokens drop out of the list; their distances are the
    // smallest behind the gap after MoveGap.
    while (!FSectionsBehind.empty() && FCount - FSectionsBehind.back() < Index + Removed)
        FSectionsBehind.pop_back();
    FGapLen += Removed;
    FCount -= Removed;
    const int n = int(Tokens.size());
    // When the gap is too small, the arrays are rebuilt with extra room. For example, with 8000
    // tokens left and 3 new ones the gap becomes 3 + 1000, since 8000 / 8 exceeds 256.
    if (FGapLen < n) {
        // Room for this edit and many more.
        const int gap = n + std::max(256, FCount / 8);
        const std::size_t size = std::size_t(FCount) + std::size_t(gap);
        const std::size_t after = std::size_t(FCount - FGap);
        std::vector<TPos> pos(size);
        std::vector<std::uint8_t> type(size);
        std::vector<int> alias(size);
        // Tokens behind the gap move to the end of the new arrays, so their positions, kept
        // relative to the end, stay valid.
        const std::size_t oldAfter = std::size_t(FGap + FGapLen), newAfter = std::size_t(FGap + gap);
        std::copy_n(FPos.begin(), FGap, pos.begin());
        std::copy_n(FType.begin(), FGap, type.begin());
        std::copy_n(FAlias.begin(), FGap, alias.begin());
        std::copy_n(FPos.begin() + std::ptrdiff_t(oldAfter), after, pos.begin() + std::ptrdiff_t(newAfter));
        std::copy_n(FType.begin() + std::ptrdiff_t(oldAfter), after, type.begin() + std::ptrdiff_t(newAfter));
        std::copy_n(
            FAlias.begin() + std::ptrdiff_t(oldAfter), after, alias.begin() + std::ptrdiff_t(newAfter));
        FPos.swap(pos);
        FType.swap(type);
        FAlias.swap(alias);
        FGapLen = gap;
    }
    // New tokens go at the front of the gap in absolute positions and without an alias slot.
    for (int i = 0; i < n; ++i) {
        const TSQLToken& t = Tokens[std::size_t(i)];
        const std::size_t at = std::size_t(FGap + i);
        FPos[at] = { t.Start, t.End, t.ByteStart, t.ByteEnd };
        FType[at] = std::uint8_t(t.Type);
        FAlias[at] = -1;
        if (t.Type == sttSection)
            FSectionsBefore.push_back(FGap + i);
    }
    FGap += n;
    FGapLen -= n;
    FCount += n;
}

// Index of the last section keyword before Index, or -1. Behind the gap, a smaller index means a
// greater distance, so upper_bound on FCount - Index gives the nearest one before Index there.
int TSQLTokenStore::LastSectionBefore(int Index) const
{
    // Behind the gap the distance from the end grows towards the gap.
    if (Index > FGap) {
        const auto it = std::upper_bound(FSectionsBehind.begin(), FSectionsBehind.end(), FCount - Index);
        if (it != FSectionsBehind.end())
            return FCount - *it;
        Index = FGap;
    }
    // All sections before the gap are below FGap, so lower_bound finds those before Index.
    const auto it = std::lower_bound(FSectionsBefore.begin(), FSectionsBefore.end(), Index);
    return it == FSectionsBefore.begin() ? -1 : *(it - 1);
}

// Index of the first section keyword at or after Index, or FCount when there is none.
int TSQLTokenStore::FirstSectionFrom(int Index) const
{
    if (Index < FGap) {
        const auto it = std::lower_bound(FSectionsBefore.begin(), FSectionsBefore.end(), Index);
        if (it != FSectionsBefore.end())
            return *it;
        Index = FGap;
    }
    // The first at or after Index is the one of the greatest distance up to FCount - Index.
    const auto it = std::upper_bound(FSectionsBehind.begin(), FSectionsBehind.end(), FCount - Index);
    // Distances up to FCount - Index belong to indices at or after Index; the greatest of them is
    // the nearest.
    return it == FSectionsBehind.begin() ? FCount : FCount - *(it - 1);
}

// These binary searches rely on tokens being sorted and not overlapping, so starts and ends rise
// with the index.
int TSQLTokenStore::FirstEndingAfter(int Pos) const
{
    int lo = 0, hi = FCount;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (End(mid) > Pos)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

int TSQLTokenStore::FirstByteEndingAfter(int BytePos) const
{
    int lo = 0, hi = FCount;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (ByteEnd(mid) > BytePos)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Returns -1 when Pos is before the first token's start.
int TSQLTokenStore::LastStartingAtOrBefore(int Pos) const
{
    int lo = 0, hi = FCount;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (Start(mid) > Pos)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo - 1;
}

int TSQLTokenStore::LastByteStartingAtOrBefore(int BytePos) const
{
    int lo = 0, hi = FCount;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (ByteStart(mid) > BytePos)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo - 1;
}

TSQLDocumentAnalysis::TSQLDocumentAnalysis(const TSQLAnalyzer& Analyzer)
    : FAnalyzer(Analyzer)
{
}

// Builds the tokens and alias counts for a whole new text; the store starts empty, so every token
// lands before the gap, and the set of changed alias words is not used.
void TSQLDocumentAnalysis::Reset(const QString& Text)
{
    FText = Text;
    FTokens.Clear();
    FAliasWords.clear();
    FFreeSlots.clear();
    FAliasCount.clear();
    std::vector<TSQLToken> tokens;
    const QChar* s = FText.constData();
    const int n = int(FText.size());
    int pos = 0, bytePos = 0;
    while (pos < n) {
        if (s[pos].isSpace()) {
            bytePos += Utf8Length(s[pos]);
            ++pos;
            continue;
        }
        TSQLToken t = FAnalyzer.LexToken(s, pos, n);
        t.ByteStart = bytePos;
        bytePos += Utf8Bytes(s + t.Start, t.End - t.Start);
        t.ByteEnd = bytePos;
        tokens.push_back(t);
        pos = t.End;
    }
    FBytes = bytePos;
    FTokens.SetTextLength(n, FBytes);
    // SetTextLength has to come first, since Replace stores the tokens and later reads convert
    // them with the current length.
    FTokens.Replace(0, 0, tokens);
    QSet<QString> changed;
    // Aliases can only be set once all tokens are in, since each word looks two significant tokens
    // ahead.
    for (int i = 0; i < FTokens.Count(); ++i)
        SetAlias(i, AliasWordAt(i), changed);
}

// Applies one text edit and returns what to repaint. The byte offsets of the edit are taken from
// the old text, before it is replaced.
TSQLEdit TSQLDocumentAnalysis::Replace(int Pos, int Removed, const QString& Inserted)
{
    Pos = std::clamp(Pos, 0, int(FText.size()));
    Removed = std::clamp(Removed, 0, int(FText.size()) - Pos);
    TSQLEdit edit;
    edit.ByteAt = ByteOfChar(Pos);
    edit.BytesRemoved = Utf8Bytes(FText.constData() + Pos, Removed);
    edit.BytesInserted = Utf8Bytes(Inserted.constData(), int(Inserted.size()));

    // Tokens that end well before the edit never saw it; the first one that may have is lexed again.
    const int k = FTokens.FirstEndingAfter(Pos - kLookahead);
    // The gap moves while the old text lengths are still set, so the tokens behind it are stored
    // relative to the old end and then follow the new end without being touched.
    FTokens.MoveGap(k);
    // Lexing starts where the last kept token ends, not where token k starts, so the white space
    // before token k is scanned again as well.
    const int lexFrom = k > 0 ? FTokens.End(k - 1) : 0;
    const int lexFromByte = k > 0 ? FTokens.ByteEnd(k - 1) : 0;

    // With the new lengths set, old tokens behind the gap read back at their shifted positions in
    // the new text, which is what the resync test below compares against.
    FText.replace(Pos, Removed, Inserted);
    FBytes += edit.BytesInserted - edit.BytesRemoved;
    FTokens.SetTextLength(int(FText.size()), FBytes);

    // Lex until a token begins, behind the inserted text, where an old one began: from there on the text
    // and so the tokens are the old ones.
    const QChar* s = FText.constData();
    // resync is the first old token kept after the edit; every token from k up to it is replaced.
    const int n = int(FText.size());
    const int insertedEnd = Pos + int(Inserted.size());
    const int count = FTokens.Count();
    std::vector<TSQLToken> fresh;
    int pos = lexFrom, bytePos = lexFromByte, resync = k;
    for (;;) {
        while (pos < n && s[pos].isSpace()) {
            bytePos += Utf8Length(s[pos]);
            ++pos;
        }
        if (pos >= n) {
            resync = count;
            break;
        }
        // Before the end of the inserted text no old token can be reused, so only past it is an
        // old start searched for.
        if (pos >= insertedEnd) {
            // Old tokens that begin before pos were overlapped by a fresh token and are replaced
            // as well.
            while (resync < count && FTokens.Start(resync) < pos)
                ++resync;
            if (resync < count && FTokens.Start(resync) == pos)
                break;
        }
        TSQLToken t = FAnalyzer.LexToken(s, pos, n);
        t.ByteStart = bytePos;
        bytePos += Utf8Bytes(s + t.Start, t.End - t.Start);
        t.ByteEnd = bytePos;
        fresh.push_back(t);
        pos = t.End;
    }
    // LexFrom .. LexTo is the byte span lexed again, the part whose styles may have changed.
    edit.LexFrom = lexFromByte;
    edit.LexTo = bytePos;

    bool sectionsChanged = false;
    // Aliases of the tokens about to be dropped are cleared first, so their counts fall and their
    // slots are freed before the store forgets them.
    for (int i = k; i < resync; ++i) {
        sectionsChanged = sectionsChanged || FTokens.Type(i) == sttSection;
        SetAlias(i, QString(), edit.AliasWords);
    }
    for (const TSQLToken& t : fresh)
        sectionsChanged = sectionsChanged || t.Type == sttSection;
    FTokens.Replace(k, resync - k, fresh);
    const int freshEnd = k + int(fresh.size());

    // An alias range begins at a name followed by another name and a break: those that begin in the new
    // tokens or up to two significant tokens before them may have come or gone.
    int from = k;
    // AliasWordAt looks at a name, the next significant token and the one after it, so a change at
    // k can alter the alias of a name up to two significant tokens earlier: in "a b ," a new comma
    // makes b an alias of a.
    for (int back = 0; back < 2; ++back) {
        const int previous = PreviousSignificant(from);
        if (previous < 0)
            break;
        from = previous;
    }
    // AliasWordAt only looks forward, so tokens after the fresh ones keep their aliases.
    for (int i = from; i < freshEnd; ++i)
        SetAlias(i, AliasWordAt(i), edit.AliasWords);

    // Fold levels: lines from the one where the last untouched token ends to the one where the first
    // untouched token after the edit begins. When no section keyword stands before the edit, one that came
    // or went there opens or closes a section up to the next keyword.
    const int newCount = FTokens.Count();
    // One byte back from the end of the last kept token lies inside it, so FoldFrom falls on the
    // line where that token ends.
    edit.FoldFrom = k > 0 ? std::max(FTokens.ByteEnd(k - 1) - 1, 0) : 0;
    edit.FoldTo = freshEnd < newCount ? FTokens.ByteStart(freshEnd) : FBytes;
    // With a section keyword before the edit, a keyword that came or went only splits or joins
    // that section; without one, the range of lines affected runs to the next keyword.
    if (sectionsChanged && FTokens.LastSectionBefore(k) < 0) {
        const int next = FTokens.FirstSectionFrom(freshEnd);
        edit.FoldTo = next < newCount ? FTokens.ByteStart(next) : FBytes;
    }
    return edit;
}

QStringView TSQLDocumentAnalysis::TokenText(int Index) const
{
    const int start = FTokens.Start(Index);
    return QStringView(FText).mid(start, FTokens.End(Index) - start);
}

// When every character is one byte, bytes and chars match. Otherwise the walk starts at the
// nearest token at or before the byte; a byte inside a character maps to the character after it,
// for example byte 1 of "é" maps to char 1.
int TSQLDocumentAnalysis::CharOfByte(int BytePos) const
{
    const int n = int(FText.size());
    if (n == FBytes)
        return std::clamp(BytePos, 0, n);
    const int t = FTokens.LastByteStartingAtOrBefore(BytePos);
    int c = t >= 0 ? FTokens.Start(t) : 0;
    int b = t >= 0 ? FTokens.ByteStart(t) : 0;
    while (b < BytePos && c < n)
        b += Utf8Length(FText[c++]);
    // A result is never placed between the two halves of a surrogate pair.
    if (c < n && FText[c].isLowSurrogate())
        ++c;
    return c;
}

// Counts the UTF-8 bytes from the nearest token start at or before Pos, so only the text after
// that start is walked.
int TSQLDocumentAnalysis::ByteOfChar(int Pos) const
{
    const int n = int(FText.size());
    if (n == FBytes)
        return std::clamp(Pos, 0, n);
    Pos = std::clamp(Pos, 0, n);
    const int t = FTokens.LastStartingAtOrBefore(Pos);
    const int c = t >= 0 ? FTokens.Start(t) : 0;
    const int b = t >= 0 ? FTokens.ByteStart(t) : 0;
    return b + Utf8Bytes(FText.constData() + c, Pos - c);
}

// How many chars from Pos cover ByteCount bytes, rounded up to a whole character and never ending
// inside a pair.
int TSQLDocumentAnalysis::CharsInBytes(int Pos, int ByteCount) const
{
    const int n = int(FText.size());
    int c = Pos, b = 0;
    while (b < ByteCount && c < n)
        b += Utf8Length(FText[c++]);
    if (c < n && FText[c].isLowSurrogate())
        ++c;
    return c - Pos;
}

int TSQLDocumentAnalysis::TokenAt(int Pos) const
{
    const int i = FTokens.LastStartingAtOrBefore(Pos);
    return i >= 0 && Pos < FTokens.End(i) ? i : -1;
}

// Returns the index of the section keyword whose section holds Pos, or -1 before the first
// keyword.
int TSQLDocumentAnalysis::SectionAt(int Pos) const
{
    // Sections follow each other: the last keyword at or before the position holds it.
    const int s = FTokens.LastStartingAtOrBefore(Pos);
    return s >= 0 && FTokens.Type(s) == sttSection ? s : FTokens.LastSectionBefore(s);
}

TSQLDocumentAnalysis::TRangesAcross TSQLDocumentAnalysis::RangesAcross(int BytePos, int Floor) const
{
    TRangesAcross across;
    // p is the last token starting before BytePos; for example, at the first byte of a line it is
    // the last token that starts on an earlier line.
    const int p = FTokens.LastByteStartingAtOrBefore(BytePos - 1);
    if (p < 0)
        return across;
    // Tokens before p end before the byte and those after it begin at it or later: a range goes on past the
    // byte when p does or when the token after p is still of the range.
    const int count = FTokens.Count();
    const bool pastIt = FTokens.ByteEnd(p) > BytePos;
    const int section = FTokens.Type(p) == sttSection ? p : FTokens.LastSectionBefore(p);
    // A section goes on past the byte when p itself does, or when the next token is not a new
    // section keyword.
    if (section >= 0 && (pastIt || (p + 1 < count && FTokens.Type(p + 1) != sttSection)))
        across.Section = section;
    if (FTokens.Type(p) == sttComment && (pastIt || (p + 1 < count && FTokens.Type(p + 1) == sttComment))) {
        // Back no further than Floor: going through the whole run at every line of it would make a long run
        // of comment lines cost the square of its length.
        int first = p;
        // The walk back stops at the first token starting before Floor, so Comments is the start
        // of the run or a token at or after Floor.
        while (first > 0 && FTokens.ByteStart(first) >= Floor && FTokens.Type(first - 1) == sttComment)
            --first;
        across.Comments = first;
    }
    return across;
}

// Word is folded to lower case, as the stored alias words are.
bool TSQLDocumentAnalysis::IsAlias(QStringView Word) const
{
    return FAliasCount.contains(Word.toString().toLower());
}

QSet<QString> TSQLDocumentAnalysis::Aliases() const
{
    QSet<QString> words;
    for (auto it = FAliasCount.cbegin(); it != FAliasCount.cend(); ++it)
        words.insert(it.key());
    return words;
}

// Fold label: comment runs show a fixed text, other ranges their first token followed by " ...".
QString TSQLDocumentAnalysis::FoldText(int FirstToken) const
{
    if (FTokens.Type(FirstToken) == sttComment)
        return QStringLiteral("/* ... */");
    return TokenText(FirstToken).toString() + QStringLiteral(" ...");
}

// Widens From back and To forward to token boundaries, or to the edges of the white space between
// tokens, then fills Styles with one style byte per text byte from From to To.
void TSQLDocumentAnalysis::StyleBytes(int& From, int& To, QByteArray& Styles) const
{
    const int count = FTokens.Count();
    From = std::clamp(From, 0, FBytes);
    To = std::clamp(To, From, FBytes);
    // i is the first token ending after From; if it starts at or before From, From moves to its
    // start, otherwise From lies in white space and moves to the end of the token before it.
    int i = FTokens.FirstByteEndingAfter(From);
    if (i < count && FTokens.ByteStart(i) <= From)
        From = FTokens.ByteStart(i);
    else
        From = i > 0 ? FTokens.ByteEnd(i - 1) : 0;
    if (To > From) {
        // When To falls inside a token it moves to that token's end; in white space it moves to
        // the start of the next token, or to the end of the text.
        const int last = FTokens.FirstByteEndingAfter(To - 1);
        if (last < count && FTokens.ByteStart(last) < To)
            To = FTokens.ByteEnd(last);
        else
            To = last < count ? FTokens.ByteStart(last) : FBytes;
    }
    To = std::max(To, From);
    Styles.resize(To - From);
    char* out = Styles.data();
    const QChar* s = FText.constData();
    int at = From;
    // The char position that matches From, found from the same token boundary that From was moved
    // to.
    int atChar = i < count && FTokens.ByteStart(i) == From ? FTokens.Start(i)
        : i > 0                                            ? FTokens.End(i - 1)
                                                           : 0;
    // Paints from the current position to the given byte and char ends and moves both forward
    // together.
    auto paint = [&](int ByteEnd, int CharEnd, int Style) {
        PaintRun(s + atChar, CharEnd - atChar, out + (at - From), ByteEnd - at, Style);
        at = ByteEnd;
        atChar = CharEnd;
    };
    for (; at < To; ++i) {
        // The gap before token i holds white space only.
        if (i >= count) {
            // Past the last token only white space remains, up to the end of the text.
            paint(To, int(FText.size()), ssDefault);
            break;
        }
        // White space between tokens takes the default style.
        if (FTokens.ByteStart(i) > at)
            paint(FTokens.ByteStart(i), FTokens.Start(i), ssDefault);
        if (at < To)
            paint(FTokens.ByteEnd(i), FTokens.End(i), StyleOfTokenType(FTokens.Type(i)));
    }
}

// Builds a full TSQLAnalysis from the current state; ranges are rebuilt from every token, so the
// cost grows with the whole text.
TSQLAnalysis TSQLDocumentAnalysis::Snapshot() const
{
    TSQLAnalysis a;
    a.Text = FText;
    a.Tokens.reserve(std::size_t(FTokens.Count()));
    for (int i = 0; i < FTokens.Count(); ++i)
        a.Tokens.push_back(FTokens.Token(i));
    a.Ranges = TSQLAnalyzer::BuildRanges(a.Text, a.Tokens);
    return a;
}

// Both searches skip comment tokens and return -1 when none is left; they are linear, and in a
// long run of comments every comment is stepped over.
int TSQLDocumentAnalysis::NextSignificant(int Index) const
{
    for (int i = Index + 1; i < FTokens.Count(); ++i)
        if (FTokens.Type(i) != sttComment)
            return i;
    return -1;
}

int TSQLDocumentAnalysis::PreviousSignificant(int Index) const
{
    for (int i = Index - 1; i >= 0; --i)
        if (FTokens.Type(i) != sttComment)
            return i;
    return -1;
}

// Matches the break test used by the grammar rules: a section keyword or a one-char comma token.
bool TSQLDocumentAnalysis::IsBreak(int Index) const
{
    const int type = FTokens.Type(Index);
    return type == sttSection
        || (type == sttSymbol && FTokens.End(Index) - FTokens.Start(Index) == 1
            && FText[FTokens.Start(Index)] == QLatin1Char(','));
}

// For a name followed by another name and then a break, as in "orders o," gives "o" in lower case
// for the token "orders"; otherwise gives an empty string.
QString TSQLDocumentAnalysis::AliasWordAt(int Index) const
{
    if (FTokens.Type(Index) != sttIdentifier)
        return {};
    const int alias = NextSignificant(Index);
    if (alias < 0 || FTokens.Type(alias) != sttIdentifier)
        return {};
    const int next = NextSignificant(alias);
    if (next < 0 || !IsBreak(next))
        return {};
    return TokenText(alias).toString().toLower();
}

// Each token holds at most one alias slot in FAliasWords; FAliasCount counts the tokens per word,
// and Changed receives words whose count drops to zero or rises from zero.
void TSQLDocumentAnalysis::SetAlias(int Index, const QString& Word, QSet<QString>& Changed)
{
    const int slot = FTokens.AliasSlot(Index);
    if (slot >= 0) {
        QString& old = FAliasWords[std::size_t(slot)];
        // Setting the same word again changes nothing, so recomputing unaffected tokens neither
        // moves slots nor reports changes.
        if (old == Word)
            return;
        auto it = FAliasCount.find(old);
        if (--it.value() == 0) {
            FAliasCount.erase(it);
            Changed.insert(old);
        }
        old.clear();
        FFreeSlots.push_back(slot);
        FTokens.SetAliasSlot(Index, -1);
    }
    if (Word.isEmpty())
        return;
    // An empty word only removes the old alias; a non-empty one is counted and reported when it is
    // new.
    int& count = FAliasCount[Word];
    if (++count == 1)
        Changed.insert(Word);
    int fresh;
    // Freed slots are reused before FAliasWords grows, so its size stays near the most aliases
    // that were present at one time.
    if (FFreeSlots.empty()) {
        fresh = int(FAliasWords.size());
        FAliasWords.push_back(Word);
    } else {
        fresh = FFreeSlots.back();
        FFreeSlots.pop_back();
        FAliasWords[std::size_t(fresh)] = Word;
    }
    FTokens.SetAliasSlot(Index, fresh);
}
