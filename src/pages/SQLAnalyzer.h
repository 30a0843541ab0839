// The SQL analyzer behind the SQL editor: token rules, section and keyword detection, and the ranges of the
// block rules (sections, runs of comments, tables and aliases). A full analysis of a text, and an analysis
// that follows an editor's text edit by edit, re-lexing only what an edit can reach.
#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <climits>
#include <cstdint>
#include <vector>

// Token types of the SQL analyzer.
enum TSQLTokenType : int {
    sttUnknown = 0,
    sttComment = 1,
    sttIdentifier = 2,
    sttSymbol = 3,
    sttString = 4,
    sttInteger = 5,
    sttFloat = 6,
    sttSection = 7,
    sttKeyword = 8,
};

// Styles of the SQL lexer, by number.
enum TSQLStyle : int {
    ssDefault = 0,
    ssIdentifier,
    ssReservedWord,
    ssString,
    ssComment,
    ssSymbol,
    ssNumber,
    ssMarkedBlock,
    ssSection,
    ssCount
};

// Style S + kStyleTwins looks like style S. A run of one style longer than kPieceBytes is painted in pieces
// that alternate between the style and its twin: the editor lays a changed line out whole and measures it
// piece by piece, and it keeps only pieces shorter than 30 bytes in its cache, so a long string or comment
// would be measured all over again at every key typed on its line.
constexpr int kStyleTwins = ssCount;
constexpr int kPieceBytes = 29;

// The style that paints a token type.
int StyleOfTokenType(int Type);

struct TSQLToken {
    int Start = 0; // characters of the text
    int End = 0;
    int ByteStart = 0; // the same in UTF-8 bytes, as the editor counts
    int ByteEnd = 0;
    int Type = sttUnknown;
    int Style = ssDefault;

    bool operator==(const TSQLToken&) const = default;
};

// A range made by a block rule, over tokens First..Last (indexes into the token list).
struct TSQLRange {
    QString Rule;
    int First = 0;
    int Last = 0;
    int Start = 0; // characters: where the range begins and ends
    int End = 0;
    QString Name;

    bool operator==(const TSQLRange&) const = default;
};

struct TSQLAnalysis {
    QString Text;
    std::vector<TSQLToken> Tokens;
    std::vector<TSQLRange> Ranges;

    QString TokenText(int Index) const;
    // The token that covers the character position, or -1.
    int TokenAt(int Pos) const;
    // The last token that begins at or before Pos, or -1.
    int LastTokenAtOrBefore(int Pos) const;
};

// Splits SQL text into tokens by the token rules, types section keys and keywords, and finds the
// section, table, alias and comment ranges by the block rules.
class TSQLAnalyzer {
public:
    TSQLAnalyzer();

    // The words of the keyword rule, compared without regard to case; the generic list until replaced.
    void SetKeywords(const QStringList& Words);
    bool IsKeyword(QStringView Word) const;
    static bool IsSectionKey(QStringView Word);
    static const QStringList& GenericKeywords();

    TSQLAnalysis Analyze(const QString& Text) const;

    // The token that begins at Pos (not white space) of a text of N characters, by the token rules; its
    // byte positions are left to the caller.
    TSQLToken LexToken(const QChar* Text, int Pos, int N) const;
    // The ranges of the block rules over the tokens of a text, ordered by where they begin.
    static std::vector<TSQLRange> BuildRanges(const QString& Text, const std::vector<TSQLToken>& Tokens);

private:
    QSet<QString> FKeywords; // lower case
    int FLongestKeyword = 0;
};

// What one edit changed, in UTF-8 bytes of the text after the edit unless said otherwise.
struct TSQLEdit {
    int ByteAt = 0; // the edit: bytes removed at ByteAt and bytes inserted in their place
    int BytesRemoved = 0;
    int BytesInserted = 0;
    int LexFrom = 0; // every token that changed lies in LexFrom..LexTo
    int LexTo = 0;
    int FoldFrom = 0; // lines whose fold level may have changed lie in the lines of FoldFrom..FoldTo
    int FoldTo = 0;
    QSet<QString> AliasWords; // alias words (lower case) that came or went
};

// A span of bytes that is kept in step with later edits: the region that still needs some work.
struct TSQLByteSpan {
    int From = INT_MAX;
    int To = -1;

    bool IsEmpty() const { return To < From; }
    void Clear() { *this = TSQLByteSpan(); }
    void Add(int AFrom, int ATo);
    // Moves the span as the edit moves the text under it; it never shrinks below what it covered.
    void Follow(const TSQLEdit& Edit);
};

// The tokens of a text in a gap buffer: an edit re-lexes a few tokens where the gap stands, and tokens
// after the gap keep their positions counted from the end of the text, so nothing behind an edit moves.
class TSQLTokenStore {
public:
    int Count() const { return FCount; }
    int Start(int I) const { return I < FGap ? FPos[I].Start : FPos[I + FGapLen].Start + FChars; }
    int End(int I) const { return I < FGap ? FPos[I].End : FPos[I + FGapLen].End + FChars; }
    int ByteStart(int I) const { return I < FGap ? FPos[I].ByteStart : FPos[I + FGapLen].ByteStart + FBytes; }
    int ByteEnd(int I) const { return I < FGap ? FPos[I].ByteEnd : FPos[I + FGapLen].ByteEnd + FBytes; }
    int Type(int I) const { return FType[Phys(I)]; }
    int AliasSlot(int I) const { return FAlias[Phys(I)]; }
    void SetAliasSlot(int I, int Slot) { FAlias[Phys(I)] = Slot; }
    TSQLToken Token(int I) const;

    void Clear();
    // The text's length after an edit; tokens behind the gap follow it.
    void SetTextLength(int Chars, int Bytes);
    void MoveGap(int Index);
    // Replaces Removed tokens from Index on (where the gap stands) by Tokens.
    void Replace(int Index, int Removed, const std::vector<TSQLToken>& Tokens);

    // The first token whose end (in characters or bytes) lies beyond Pos.
    int FirstEndingAfter(int Pos) const;
    int FirstByteEndingAfter(int BytePos) const;
    // The last token that begins at or before the position, or -1.
    int LastStartingAtOrBefore(int Pos) const;
    int LastByteStartingAtOrBefore(int BytePos) const;
    // The last section keyword before the token, or -1; the first at or after it, or Count().
    int LastSectionBefore(int Index) const;
    int FirstSectionFrom(int Index) const;

private:
    struct TPos {
        int Start, End, ByteStart, ByteEnd;
    };
    int Phys(int I) const { return I < FGap ? I : I + FGapLen; }

    std::vector<TPos> FPos;
    std::vector<std::uint8_t> FType;
    std::vector<int> FAlias;
    // The section keywords, which sections and their folds run between: those before the gap by index, in
    // order; those behind it by their distance from the end, the nearest to the gap last.
    std::vector<int> FSectionsBefore;
    std::vector<int> FSectionsBehind;
    int FCount = 0;
    int FGap = 0; // logical index where the gap stands
    int FGapLen = 0;
    int FChars = 0;
    int FBytes = 0;
};

// The analysis of an editor's text, kept up to date edit by edit with the same result as a full analysis.
class TSQLDocumentAnalysis {
public:
    explicit TSQLDocumentAnalysis(const TSQLAnalyzer& Analyzer);

    // Analyses the whole text again (a new text, or new keywords).
    void Reset(const QString& Text);
    // Replaces Removed characters at Pos by Inserted, and re-lexes what the edit can reach.
    TSQLEdit Replace(int Pos, int Removed, const QString& Inserted);

    const QString& Text() const { return FText; }
    int Bytes() const { return FBytes; }
    const TSQLTokenStore& Tokens() const { return FTokens; }
    QStringView TokenText(int Index) const;

    int CharOfByte(int BytePos) const;
    int ByteOfChar(int Pos) const;
    // Characters that the bytes from the character position take.
    int CharsInBytes(int Pos, int ByteCount) const;

    // The token that covers the character position, or -1; the last token that begins at or before it.
    int TokenAt(int Pos) const;
    int LastTokenAtOrBefore(int Pos) const { return FTokens.LastStartingAtOrBefore(Pos); }
    // The section keyword whose range holds the character position, or -1.
    int SectionAt(int Pos) const;
    // The sections and runs of comments that begin before the byte and end after it (one of each at most):
    // their first tokens, or -1. Of a run of comments that begins before Floor, the last of its tokens that
    // begins before Floor stands for the first.
    struct TRangesAcross {
        int Section = -1;
        int Comments = -1;
    };
    TRangesAcross RangesAcross(int BytePos, int Floor = 0) const;
    // Whether the word (any case) is an alias given somewhere in the text.
    bool IsAlias(QStringView Word) const;
    QSet<QString> Aliases() const;

    // The sections and runs of comments that can fold and touch the bytes From..To: calls Found with the
    // byte where each begins, where it ends, and its first token.
    template <typename F> void FoldableRanges(int From, int To, F Found) const;
    // The text a folded range that begins on a line shows, for the range's first token.
    QString FoldText(int FirstToken) const;

    // The styles of the bytes From..To - 1, one per byte, after From and To are widened to whole tokens and
    // whole gaps between them (how a long run is cut into pieces depends on all of it).
    void StyleBytes(int& From, int& To, QByteArray& Styles) const;

    // Tokens and ranges as a full analysis gives them.
    TSQLAnalysis Snapshot() const;

private:
    // The alias word that the grammar gives the token when it begins an alias range, else empty.
    QString AliasWordAt(int Index) const;
    void SetAlias(int Index, const QString& Word, QSet<QString>& Changed);
    int NextSignificant(int Index) const;
    int PreviousSignificant(int Index) const;
    bool IsBreak(int Index) const;

    const TSQLAnalyzer& FAnalyzer;
    QString FText;
    int FBytes = 0;
    TSQLTokenStore FTokens;
    // Alias words by slot (a token that begins an alias range holds its slot) and how often each is given.
    std::vector<QString> FAliasWords;
    std::vector<int> FFreeSlots;
    QHash<QString, int> FAliasCount;
};

template <typename F> void TSQLDocumentAnalysis::FoldableRanges(int From, int To, F Found) const
{
    const int count = FTokens.Count();
    // The last token that begins before the span: a range open there reaches in from above.
    const int before = FTokens.LastByteStartingAtOrBefore(From - 1);

    // Sections follow each other, from a section keyword up to the next one.
    int s = FTokens.LastSectionBefore(before + 1);
    if (s < 0)
        s = FTokens.FirstSectionFrom(before + 1);
    while (s < count && FTokens.ByteStart(s) <= To) {
        const int next = FTokens.FirstSectionFrom(s + 1);
        Found(FTokens.ByteStart(s), FTokens.ByteEnd(next - 1), s);
        s = next;
    }

    // Runs of comments.
    int c = before;
    if (c >= 0 && FTokens.Type(c) == sttComment) {
        while (c > 0 && FTokens.Type(c - 1) == sttComment)
            --c;
    } else {
        c = before + 1;
    }
    while (c < count && FTokens.ByteStart(c) <= To) {
        if (FTokens.Type(c) != sttComment) {
            ++c;
            continue;
        }
        int last = c;
        while (last + 1 < count && FTokens.Type(last + 1) == sttComment)
            ++last;
        Found(FTokens.ByteStart(c), FTokens.ByteEnd(last), c);
        c = last + 1;
    }
}
