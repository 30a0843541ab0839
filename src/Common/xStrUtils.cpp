/*
 * Word, trim, pad, replace and ASCII case-insensitive routines over QString, plus the string
 * parser that hands out pieces one by one. WordPosition is the word locator: ExtractWord and
 * DeleteWord ask it for word N and word N+1 and take the span between them, which includes the
 * delimiters after word N. The parser keeps raw pointers into the caller's text and skips the
 * delimiters after every piece, so Eof already tells whether another piece remains.
 */
#include "Common/xStrUtils.h"

TSysCharSet CharSet(const char* chars)
{
    TSysCharSet s;
    for (const char* p = chars; *p; ++p)
        s.set(static_cast<unsigned char>(*p));
    return s;
}

// Returns the 1-based start of word N, or 0 when there are fewer words; each delimiter run passed
// counts as one word. Example with blank delimiters, text ' ab  cd', N=2: the leading skip stops
// at 1, the scan reaches the blank at 3, the run is skipped to 5, k becomes 2, and the result is
// 6.
int WordPosition(const QString& Text, int N, const TSysCharSet& Delimiters)
{
    const int len = int(Text.size());
    int i = 0;
    while (i < len && InCharSet(Text[i], Delimiters))
        ++i;
    int k = 1;
    while (k < N && i < len) {
        if (InCharSet(Text[i], Delimiters)) {
            while (i < len && InCharSet(Text[i], Delimiters))
                ++i;
            ++k;
        } else {
            ++i;
        }
    }
    return i < len ? i + 1 : 0;
}

int WordCount(const QString& Text, const TSysCharSet& Delimiters)
{
    // Counting runs directly gives what asking WordPosition for 1, 2, 3, ... would, in one pass.
    int count = 0;
    bool inWord = false;
    for (QChar c : Text) {
        bool d = InCharSet(c, Delimiters);
        if (!d && !inWord)
            ++count;
        inWord = !d;
    }
    return count;
}

static QString TrimSet(const QString& Text, const TSysCharSet& Chars)
{
    qsizetype b = 0, e = Text.size();
    while (b < e && InCharSet(Text[b], Chars))
        ++b;
    while (e > b && InCharSet(Text[e - 1], Chars))
        --e;
    return (b == 0 && e == Text.size()) ? Text : Text.mid(b, e - b);
}

QString ExtractWord(const QString& Text, int N, const TSysCharSet& Delimiters)
{
    if (N < 1)
        return QString();
    int p = WordPosition(Text, N, Delimiters);
    if (p == 0)
        return QString();
    int q = WordPosition(Text, N + 1, Delimiters);
    // Example with delimiters ',' and blank, text 'ab, cd', N=1: p=1 and q=5, so the span is 'ab,
    // ', which the trim turns into 'ab'.
    QString part = q == 0 ? Text.mid(p - 1) : Text.mid(p - 1, q - p);
    return TrimSet(part, Delimiters);
}

QString LastWord(const QString& Text, const TSysCharSet& Delimiters)
{
    // An empty or all-delimiter text has 0 words, which ExtractWord answers with an empty string.
    return ExtractWord(Text, WordCount(Text, Delimiters), Delimiters);
}

void DeleteWord(QString& Text, int N, const TSysCharSet& Delimiters)
{
    if (N < 1)
        return;
    int p = WordPosition(Text, N, Delimiters);
    if (p == 0)
        return;
    int q = WordPosition(Text, N + 1, Delimiters);
    // The removed span takes the delimiters after the word with it; the last word is cut together
    // with everything after it, while the delimiters before it stay.
    if (q == 0)
        Text.truncate(p - 1);
    else
        Text.remove(p - 1, q - p);
}

void TrimChars(QString& Text, const TSysCharSet& Chars)
{
    Text = TrimSet(Text, Chars);
}

QString TrimCharsCopy(const QString& Text, const TSysCharSet& Chars)
{
    return TrimSet(Text, Chars);
}

// Mode 0 pads right, 1 pads left, and 2 centres with the smaller half on the right: 'ab' padded to
// 7 in mode 2 gets 2 characters on the right, then 3 on the left. Other modes change nothing.
void PadText(QString& Text, QChar Ch, int Len, int Mode)
{
    switch (Mode) {
    case 0:
        while (Text.size() < Len)
            Text.append(Ch);
        break;
    case 1:
        if (Text.size() < Len)
            Text.prepend(QString(Len - Text.size(), Ch));
        break;
    case 2: {
        int half = (Len - int(Text.size())) / 2;
        if (half > 0)
            Text.append(QString(half, Ch));
        if (Text.size() < Len)
            Text.prepend(QString(Len - Text.size(), Ch));
        break;
    }
    default:
        break;
    }
}

QString ReplaceAll(const QString& Text, const QString& Sub, const QString& With)
{
    // An empty Sub would match at every position without advancing.
    if (Sub.isEmpty())
        return Text;
    QString result;
    qsizetype from = 0;
    while (from < Text.size()) {
        qsizetype at = Text.indexOf(Sub, from, Qt::CaseSensitive);
        if (at < 0) {
            result += QStringView(Text).mid(from);
            break;
        }
        result += QStringView(Text).mid(from, at - from);
        result += With;
        from = at + Sub.size();
    }
    return result;
}

// Only ASCII A..Z are folded; every other character must match exactly.
bool SameTextLower(const QString& A, const QString& B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        char16_t x = A[i].unicode(), y = B[i].unicode();
        if (x >= 'A' && x <= 'Z')
            x += 32;
        if (y >= 'A' && y <= 'Z')
            y += 32;
        if (x != y)
            return false;
    }
    return true;
}

bool IsTextInArray(const QString& Text, const QStringList& Items)
{
    for (const QString& s : Items)
        if (SameTextLower(s, Text))
            return true;
    return false;
}

bool TextToBool(const QString& Text)
{
    return Text == QLatin1String("1") || SameTextLower(Text, QStringLiteral("true"));
}

// --- string parser ---------------------------------------------------------------------------------

bool TStringParserEnumerator::MoveNext()
{
    // Eof is read before Next, so false means FCurrent received no piece.
    bool more = !FOwner->Eof();
    FCurrent = FOwner->Next();
    return more;
}

TStringParser::TStringParser(const QString& S, const TSysCharSet& Delimiters)
    : FDelimiters(Delimiters)
    , FCurrent(S.constData())
    , FEnd(S.constData() + S.size())
{
    SkipDelimiters();
}

void TStringParser::SkipDelimiters()
{
    // The text ends at its first zero character, as the original string walk did.
    while (FCurrent < FEnd && FCurrent->unicode() != 0 && InCharSet(*FCurrent, FDelimiters))
        ++FCurrent;
}

bool TStringParser::Eof()
{
    return FCurrent >= FEnd || FCurrent->unicode() == 0;
}

// Because the delimiters after each piece are skipped, consecutive delimiters yield no empty
// pieces.
QString TStringParser::Next()
{
    const QChar* start = FCurrent;
    while (!Eof() && !InCharSet(*FCurrent, FDelimiters))
        ++FCurrent;
    QString piece(start, FCurrent - start);
    SkipDelimiters();
    return piece;
}

TStringParserEnumerator TStringParser::GetEnumerator()
{
    // shared_from_this needs the parser to be held by a shared_ptr, which ParseString provides;
    // the enumerator's copy keeps it alive.
    return TStringParserEnumerator(shared_from_this());
}

std::shared_ptr<IStringParser> ParseString(const QString& S, const TSysCharSet& Delimiters)
{
    return std::make_shared<TStringParser>(S, Delimiters);
}

std::shared_ptr<IStringParser> ParseString(const QString& S, QChar Delimiter)
{
    TSysCharSet set;
    set.set(Delimiter.unicode() % 256);
    return ParseString(S, set);
}
