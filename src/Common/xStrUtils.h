// Small text routines shared by the common library: words separated by a set of 8-bit delimiters,
// trimming by a character set, padding, replacing, simple case-insensitive comparison, Boolean settings,
// and the string parser that hands out the pieces of a text one by one.
#pragma once
#include <QString>
#include <QStringList>
#include <bitset>
#include <memory>

// A set of 8-bit character codes. Characters from 256 up are never members.
using TSysCharSet = std::bitset<256>;

TSysCharSet CharSet(const char* chars);
inline bool InCharSet(QChar c, const TSysCharSet& set)
{
    return c.unicode() < 256 && set.test(c.unicode());
}

int WordPosition(const QString& Text, int N, const TSysCharSet& Delimiters);
int WordCount(const QString& Text, const TSysCharSet& Delimiters);
QString ExtractWord(const QString& Text, int N, const TSysCharSet& Delimiters);
QString LastWord(const QString& Text, const TSysCharSet& Delimiters);
void DeleteWord(QString& Text, int N, const TSysCharSet& Delimiters);
void TrimChars(QString& Text, const TSysCharSet& Chars);
QString TrimCharsCopy(const QString& Text, const TSysCharSet& Chars);
void PadText(QString& Text, QChar Ch, int Len, int Mode);
QString ReplaceAll(const QString& Text, const QString& Sub, const QString& With);
bool SameTextLower(const QString& A, const QString& B);
bool IsTextInArray(const QString& Text, const QStringList& Items);
bool TextToBool(const QString& Text);

class TStringParserEnumerator;

class IStringParser {
public:
    virtual ~IStringParser() = default;
    virtual QString Next() = 0;
    // "EOF" itself is a C library macro.
    virtual bool Eof() = 0;
    virtual TStringParserEnumerator GetEnumerator() = 0;
};

// Walks the pieces of a loop `for (const QString& s : *ParseString(...))`. Keeps its parser alive.
class TStringParserEnumerator {
public:
    explicit TStringParserEnumerator(std::shared_ptr<IStringParser> owner)
        : FOwner(std::move(owner))
    {
    }
    bool MoveNext();
    const QString& Current() const { return FCurrent; }

    // Range-for support over the same MoveNext/Current protocol.
    struct iterator {
        TStringParserEnumerator* e;
        bool valid;
        const QString& operator*() const { return e->Current(); }
        iterator& operator++()
        {
            valid = e->MoveNext();
            return *this;
        }
        bool operator!=(const iterator& o) const { return valid != o.valid; }
    };

private:
    std::shared_ptr<IStringParser> FOwner;
    QString FCurrent;
};

// The parser reads the caller's text in place: the text must stay alive and unchanged while it is used.
class TStringParser : public IStringParser, public std::enable_shared_from_this<TStringParser> {
public:
    TStringParser(const QString& S, const TSysCharSet& Delimiters);
    QString Next() override;
    bool Eof() override;
    TStringParserEnumerator GetEnumerator() override;

private:
    void SkipDelimiters();
    TSysCharSet FDelimiters;
    const QChar* FCurrent;
    const QChar* FEnd;
};

std::shared_ptr<IStringParser> ParseString(const QString& S, const TSysCharSet& Delimiters);
std::shared_ptr<IStringParser> ParseString(const QString& S, QChar Delimiter);
// A plain char would otherwise also convert to a set (std::bitset takes an integer).
inline std::shared_ptr<IStringParser> ParseString(const QString& S, char Delimiter)
{
    return ParseString(S, QChar::fromLatin1(Delimiter));
}

// Range-for over a parser: for (const QString& piece : ParseRange(ParseString(s, ';'))).
class ParseRange {
public:
    explicit ParseRange(std::shared_ptr<IStringParser> p)
        : FEnum(p->GetEnumerator())
    {
    }
    TStringParserEnumerator::iterator begin() { return { &FEnum, FEnum.MoveNext() }; }
    TStringParserEnumerator::iterator end() { return { &FEnum, false }; }

private:
    TStringParserEnumerator FEnum;
};
