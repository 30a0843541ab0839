#include "Common/xml/xXMLParser.h"
#include "platform/CodePage.h"
#include <QFile>
#include <algorithm>
#include <cstring>

// --- buffered string ----------------------------------------------------------------------------------

TBufferedString::TBufferedString(int ABufferSize)
    : FBuffer(ABufferSize > 0 ? ABufferSize : 16384)
{
    GrowTo(FBuffer);
}

void TBufferedString::GrowTo(qsizetype Needed)
{
    const qsizetype Capacity = std::max({ Needed, FCapacity * 2, FCapacity + FBuffer });
    FStorage.resize(Capacity);
    FString = FStorage.data();
    FCapacity = Capacity;
}

void TBufferedString::WriteString(const char* Data, qsizetype Size)
{
    if (Size <= 0)
        return;
    if (FPosition + Size > FCapacity)
        GrowTo(FPosition + Size);
    std::memcpy(FString + FPosition, Data, size_t(Size));
    FPosition += Size;
}

QByteArray TBufferedString::Take()
{
    // Up to a few pages a copy is cheaper than making the buffer again.
    if (FPosition <= 65536) {
        QByteArray copy = Data();
        FPosition = 0;
        return copy;
    }
    QByteArray text = std::move(FStorage);
    text.truncate(FPosition);
    FStorage = QByteArray();
    FString = nullptr;
    FPosition = FCapacity = 0;
    GrowTo(FBuffer);
    return text;
}

// --- interning ----------------------------------------------------------------------------------------

// Names, indentation and short attribute values repeat throughout a file. A small direct-mapped cache
// hands out one shared copy of each, which saves an allocation per token and most of the memory.
struct TxmlParser::TInternCache {
    static constexpr int Slots = 2048;
    static constexpr int MaxKey = 30;
    // A text is shared from its second sighting on: one seen once (a unique value) is never held here,
    // so replacing it costs nothing.
    struct Slot {
        quint8 Len = 0xFF;
        bool SeenBytes = false;
        bool SeenText = false;
        char Key[MaxKey];
        QByteArray Bytes;
        QString Text;
    };
    std::unique_ptr<Slot[]> Table { new Slot[Slots] };

    // Keys are at most 30 bytes: mixing the first, middle and last eight bytes with the length is enough.
    static quint32 Hash(const char* p, qsizetype n)
    {
        quint64 a = 0, b = 0, c = 0;
        if (n >= 8) {
            std::memcpy(&a, p, 8);
            std::memcpy(&b, p + n - 8, 8);
            std::memcpy(&c, p + (n - 8) / 2, 8);
        } else if (n >= 4) {
            // Two loads of fixed size that overlap cover every length from 4 to 7.
            quint32 x, y;
            std::memcpy(&x, p, 4);
            std::memcpy(&y, p + n - 4, 4);
            a = x;
            b = y;
        } else {
            a = quint64(uchar(p[0])) | quint64(uchar(p[n / 2])) << 8 | quint64(uchar(p[n - 1])) << 16;
        }
        quint64 h = (a * 0x9E3779B97F4A7C15ULL) ^ (b * 0xC2B2AE3D27D4EB4FULL) ^ (c * 0x165667B19E3779F9ULL)
            ^ quint64(n);
        return quint32((h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ULL >> 32);
    }
    Slot* Find(QByteArrayView v)
    {
        if (v.isEmpty() || v.size() > MaxKey)
            return nullptr;
        Slot& s = Table[Hash(v.data(), v.size()) & (Slots - 1)];
        if (s.Len != v.size() || std::memcmp(s.Key, v.data(), size_t(v.size())) != 0) {
            s.Len = quint8(v.size());
            std::memcpy(s.Key, v.data(), size_t(v.size()));
            if (!s.Bytes.isNull())
                s.Bytes = QByteArray();
            if (!s.Text.isNull())
                s.Text = QString();
            s.SeenBytes = s.SeenText = false;
        }
        return &s;
    }
    // A text too long to share is handed over without a copy.
    QByteArray Bytes(TBufferedString& b)
    {
        if (b.View().size() > MaxKey)
            return b.Take();
        return Bytes(b.View());
    }
    QByteArray Bytes(QByteArrayView v)
    {
        Slot* s = Find(v);
        if (!s)
            return v.toByteArray();
        if (s->Bytes.isNull()) {
            if (!s->SeenBytes) {
                s->SeenBytes = true;
                return v.toByteArray();
            }
            s->Bytes = v.toByteArray();
        }
        return s->Bytes;
    }
    QString Text(QByteArrayView v)
    {
        Slot* s = Find(v);
        if (!s)
            return CodePage::ToUnicode(v.data(), v.size());
        if (s->Text.isNull()) {
            if (!s->SeenText) {
                s->SeenText = true;
                return CodePage::ToUnicode(v.data(), v.size());
            }
            s->Text = CodePage::ToUnicode(v.data(), v.size());
        }
        return s->Text;
    }
};

// --- parser -------------------------------------------------------------------------------------------

enum { sWord, sQuoted, sAttrToken, sAttrName, sTagName };

static inline bool IsSeparator(unsigned char c)
{
    return c == 0 || c == 9 || c == 10 || c == 13 || c == 32 || c == '/' || c == '>';
}

TxmlParser::TxmlParser(TxmlNode* Root)
    : FRoot(Root)
    , FCache(new TInternCache)
{
}

TxmlParser::~TxmlParser()
{
    if (FOwnsRoot)
        delete FRoot;
}

std::unique_ptr<TxmlNode> TxmlParser::TakeRoot()
{
    if (!FRoot) {
        FRoot = new TxmlNode(nullptr);
        FRoot->SetName("Root");
        FOwnsRoot = true;
    }
    if (!FOwnsRoot)
        return nullptr;
    FOwnsRoot = false;
    return std::unique_ptr<TxmlNode>(FRoot);
}

inline bool TxmlParser::ReadChar()
{
    if (FPos < FEnd) {
        FLastChar = *FPos++;
        return true;
    }
    FEOF = true;
    return false;
}

void TxmlParser::LoadFromStream(QIODevice& Stream)
{
    const QByteArray all = Stream.readAll();
    LoadFromBuffer(all.constData(), all.size());
}

void TxmlParser::LoadFromBuffer(const char* Data, qsizetype Size)
{
    FPos = reinterpret_cast<const unsigned char*>(Data);
    FEnd = FPos + (Size > 0 ? Size : 0);
    FEOF = false;
    FTruncated = false;
    FEndedInStartTag = false;
    FUnmatchedEndTag = false;
    FPrevWord = -1;
    ReadChar();
    ReadDocument();
    FPos = FEnd = nullptr;
}

void TxmlParser::LoadFromFile(const QString& FileName)
{
    // Never waits on a named pipe in the file's place, and says which file and why it cannot be read.
    const std::optional<QByteArray> bytes = ReadWholeFile(FileName);
    if (bytes)
        LoadFromBuffer(bytes->constData(), bytes->size());
}

void TxmlParser::ReadDocument()
{
    if (FRoot) {
        FRoot->Clear();
    } else {
        FRoot = new TxmlNode(nullptr);
        FRoot->SetName("Root");
        FOwnsRoot = true;
    }
    TxmlNode* cur = FRoot;
    // Only the end of input ends the document: an empty token ("<!---->", "</>") is read like any other,
    // so a stray one cannot silently drop the rest of a file.
    for (;;) {
        TxmlTokenType t = NextToken();
        if (t == xtNone)
            break;
        switch (t) {
        case xtTag: {
            TxmlNode* n = new TxmlNode(nullptr);
            n->FValid = false; // until its end is read
            n->FName = FCache->Bytes(FStrings[sTagName].View());
            if (FCurAttrHash->Count() > 0) {
                // An exact copy: most elements have one to three attributes, and the scratch list's
                // growth steps would leave room for more in every element.
                n->FAttrList.TakeExact(*FCurAttrHash);
                n->FHasAttr = true;
            }
            cur->AppendChild(n);
            cur = n;
            FEndedInStartTag = FTruncated; // a cut tag is the last token
            break;
        }
        case xtEndTag:
            if (FSelfClosing) {
                if (cur != FRoot) {
                    cur->FValid = true;
                    cur = cur->FParent;
                } else {
                    FUnmatchedEndTag = true;
                }
            } else {
                QByteArrayView name = FStrings[sTagName].View();
                TxmlNode* match = nullptr;
                for (TxmlNode* n = cur; n; n = n == FRoot ? nullptr : n->FParent)
                    if (n->IsName(name)) {
                        match = n;
                        break;
                    }
                if (match) {
                    match->FValid = true;
                    cur = (match == FRoot || !match->FParent) ? FRoot : match->FParent;
                }
                if (!match || match == FRoot) {
                    // The root is the caller's, not an element of the input.
                    FUnmatchedEndTag = true;
                    cur = FRoot;
                }
            }
            break;
        case xtComment: {
            TxmlNode* n = new TxmlNode(nullptr);
            n->FNodeType = xnComment;
            n->FValid = true;
            n->FValue = FStrings[sWord].Take();
            cur->AppendChild(n);
            break;
        }
        case xtText:
            cur->FValue = FCache->Bytes(FStrings[sWord]);
            break;
        case xtNone:
            break;
        }
    }
    FCurAttrHash.reset();
}

TxmlTokenType TxmlParser::NextToken()
{
    if (!FCurAttrHash)
        FCurAttrHash = std::make_unique<TStrAttrHash>();
    else
        FCurAttrHash->Clear();
    FSelfClosing = false;
    TBufferedString& word = FStrings[sWord];
    while (!FEOF) {
        ReadWord(word);
        if (word.IsChar('<')) {
            TBufferedString& name = FStrings[sTagName];
            ReadName(name);
            if (name.IsChar('?') || name.IsChar('!')) {
                ReadAttributes(FCurAttrHash.get());
                FEncoding = CodePage::FromUnicode(FCurAttrHash->Get("encoding"));
                // The declaration's pseudo-attributes belong to no element.
                FCurAttrHash->Clear();
                continue;
            }
            if (name.IsString("!--")) {
                ReadComment();
                return xtComment;
            }
            ReadAttributes(FCurAttrHash.get());
            return xtTag;
        }
        if (word.IsString("</")) {
            ReadName(FStrings[sTagName]);
            ReadAttributes(nullptr);
            return xtEndTag;
        }
        if (word.IsString("/>")) {
            FSelfClosing = true;
            return xtEndTag;
        }
        QByteArrayView v = word.View();
        bool blank = true;
        for (char c : v)
            if (c != ' ') {
                blank = false;
                break;
            }
        if (blank)
            continue;
        if (word.IsChar('>'))
            ReadChar();
        return xtText;
    }
    return xtNone;
}

void TxmlParser::ReadWord(TBufferedString& W)
{
    W.Clear();
    if (FPrevWord >= 0) {
        W.WriteChar(char(FPrevWord));
        FPrevWord = -1;
    }
    if (FEOF)
        return;
    for (;;) {
        switch (FLastChar) {
        case '<':
            if (W.IsEmpty()) {
                W.WriteChar('<');
                if (ReadChar()) {
                    if (FLastChar == '/')
                        W.WriteChar('/');
                    else
                        FPrevWord = FLastChar;
                }
            }
            return;
        case '/':
            if (!ReadChar())
                return;
            if (FLastChar == '>') {
                FPrevWord = '/';
                return;
            }
            W.WriteChar('/');
            if (FLastChar == '<')
                return;
            W.WriteChar(char(FLastChar));
            if (!ReadChar())
                return;
            break;
        case '>':
            if (W.IsChar('/')) {
                W.WriteChar('>');
                ReadChar();
            } else if (W.IsEmpty()) {
                W.WriteChar('>');
            }
            return;
        default: {
            // Take the whole run up to the next markup byte at once.
            const unsigned char* start = FPos - 1;
            const unsigned char* q = FPos;
            while (q < FEnd && *q != '<' && *q != '/' && *q != '>')
                ++q;
            W.WriteString(reinterpret_cast<const char*>(start), q - start);
            if (q == FEnd) {
                FLastChar = FEnd[-1];
                FPos = FEnd;
                FEOF = true;
                return;
            }
            FLastChar = *q;
            FPos = q + 1;
            break;
        }
        }
    }
}

void TxmlParser::ReadName(TBufferedString& N)
{
    N.Clear();
    if (FPrevWord >= 0) {
        N.WriteChar(char(FPrevWord));
        FPrevWord = -1;
    }
    while (ReadChar()) {
        unsigned char c = FLastChar;
        if (c == '?') {
            N.Clear();
            N.WriteChar('?');
            return;
        }
        if (c == '-') {
            N.WriteChar('-');
            if (N.IsString("!--"))
                return;
            continue;
        }
        if (IsSeparator(c) || N.IsChar('?') || N.IsChar('!'))
            return;
        N.WriteChar(char(c));
    }
}

void TxmlParser::ReadAttributes(TStrAttrHash* List)
{
    TBufferedString& token = FStrings[sAttrToken];
    TBufferedString& name = FStrings[sAttrName];
    token.Clear();
    name.Clear();
    bool sep = false, value = false;
    if (FEOF) {
        FTruncated = true;
        return;
    }
    for (;;) {
        unsigned char c = FLastChar;
        if (c == '"' && value) {
            QString quoted = ReadQuoted(List != nullptr);
            if (List)
                List->Add(FCache->Bytes(token.View()), std::move(quoted));
            token.Clear();
            sep = value = false;
        } else if (IsSeparator(c)) {
            bool wasSep = sep;
            sep = true;
            bool slashTaken = false;
            if (c == '/') {
                if (!ReadChar()) {
                    FTruncated = true;
                    return;
                }
                if (FLastChar == '>') {
                    FPrevWord = '/';
                } else {
                    if (wasSep)
                        token.Clear();
                    token.WriteChar('/');
                    token.WriteChar(char(FLastChar));
                    sep = false;
                    slashTaken = true;
                }
            }
            if (!wasSep && value && !slashTaken) {
                if (List)
                    List->Add(FCache->Bytes(name.View()), FCache->Text(token.View()));
                value = false;
                token.Clear();
            }
            if (c == '>') {
                ReadChar();
                return;
            }
            if (c == '/' && !slashTaken)
                return;
        } else if (c == '=' && !value) {
            value = sep = true;
            name.Clear();
            name.CopyBuf(token);
        } else {
            if (sep) {
                token.Clear();
                sep = false;
            }
            // This byte and the ordinary bytes after it join the token at once.
            const unsigned char* start = FPos - 1;
            const unsigned char* q = FPos;
            while (q < FEnd && !IsSeparator(*q) && !(*q == '=' && !value) && !(*q == '"' && value))
                ++q;
            token.WriteString(reinterpret_cast<const char*>(start), q - start);
            FPos = q;
            FLastChar = q[-1];
        }
        if (!ReadChar()) {
            FTruncated = true;
            return;
        }
    }
}

// Turns CR and LF into blanks, looking at four characters at a time.
static void BlankLineBreaks(char16_t* p, qsizetype n)
{
    constexpr quint64 ones = 0x0001000100010001ULL, highs = 0x8000800080008000ULL;
    auto anyZero = [](quint64 v) { return ((v - ones) & ~v & highs) != 0; };
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 x;
        std::memcpy(&x, p + i, sizeof x);
        if (!anyZero(x ^ 0x000D000D000D000DULL) && !anyZero(x ^ 0x000A000A000A000AULL))
            continue;
        for (qsizetype k = i; k < i + 4; ++k)
            if (p[k] == u'\r' || p[k] == u'\n')
                p[k] = u' ';
    }
    for (; i < n; ++i)
        if (p[i] == u'\r' || p[i] == u'\n')
            p[i] = u' ';
}

QString TxmlParser::ReadQuoted(bool Wanted)
{
    const unsigned char* p = FPos;
    const unsigned char* e = static_cast<const unsigned char*>(std::memchr(p, '"', size_t(FEnd - p)));
    const unsigned char* stop = e ? e : FEnd;
    if (e) {
        FLastChar = '"';
        FPos = e + 1;
    } else {
        if (FEnd > p)
            FLastChar = FEnd[-1];
        FPos = FEnd;
        FEOF = true;
        FTruncated = true;
    }
    if (!Wanted)
        return QString();
    const qsizetype n = stop - p;
    const char* text = reinterpret_cast<const char*>(p);
    // A line break inside a value reads as a blank. Line breaks are single bytes that no other
    // character's bytes contain, so they can be replaced before or after the conversion alike.
    const bool breaks = n > 0 && (std::memchr(text, '\r', size_t(n)) || std::memchr(text, '\n', size_t(n)));
    if (n > TInternCache::MaxKey) {
        if (breaks && CodePage::IsAscii(text, n)) {
            // ASCII widens byte for byte: blank the line breaks a piece at a time on the way, rather
            // than in a second pass over the whole text.
            QString value;
            value.reserve(n);
            char piece[4096];
            for (qsizetype i = 0; i < n; i += qsizetype(sizeof piece)) {
                const qsizetype len = std::min<qsizetype>(n - i, qsizetype(sizeof piece));
                for (qsizetype k = 0; k < len; ++k) {
                    const char c = text[i + k];
                    piece[k] = c == '\r' || c == '\n' ? ' ' : c;
                }
                value.append(QLatin1StringView(piece, len));
            }
            return value;
        }
        QString value = CodePage::ToUnicode(text, n);
        if (breaks)
            BlankLineBreaks(reinterpret_cast<char16_t*>(value.data()), value.size());
        return value;
    }
    if (!breaks)
        return FCache->Text(QByteArrayView(text, n));
    TBufferedString& q = FStrings[sQuoted];
    q.Clear();
    for (qsizetype i = 0; i < n; ++i)
        q.WriteChar(text[i] == '\r' || text[i] == '\n' ? ' ' : text[i]);
    return FCache->Text(q.View());
}

void TxmlParser::ReadComment()
{
    // A comment runs to the first "-->", as in any XML: the dashes inside it, a dash right before the
    // end included, are text of it and never step over the end.
    TBufferedString& t = FStrings[sWord];
    t.Clear();
    const size_t left = size_t(FEnd - FPos);
    const unsigned char* end = reinterpret_cast<const unsigned char*>(
        FindCommentEnd(reinterpret_cast<const char*>(FPos), reinterpret_cast<const char*>(FEnd)));
    if (!end) {
        // Never closed: the comment takes the rest of the input.
        t.WriteString(reinterpret_cast<const char*>(FPos), qsizetype(left));
        if (FEnd > FPos)
            FLastChar = FEnd[-1];
        FPos = FEnd;
        FEOF = true;
        FTruncated = true;
        return;
    }
    t.WriteString(reinterpret_cast<const char*>(FPos), end - FPos);
    FPos = end + 3;
    FLastChar = '>';
    ReadChar();
}

void TxmlParser::SaveToFile(const QString& FileName)
{
    if (FRoot)
        FRoot->SaveToFile(FileName);
}

std::unique_ptr<TxmlNode> LoadXMLFile(const QString& FileName)
{
    TxmlParser parser(nullptr);
    parser.LoadFromFile(FileName);
    return parser.TakeRoot();
}

void TxmlNode::LoadFromFile(const QString& FileName, const QByteArray& Encoding)
{
    TxmlParser parser(this);
    parser.LoadFromFile(FileName);
}
