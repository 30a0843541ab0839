/*
 * A lenient byte-level XML reader that builds a TxmlNode tree. LoadFromBuffer points FPos and FEnd
 * at the input and primes FLastChar with one ReadChar. ReadDocument then pulls tokens from
 * NextToken, which is built on ReadWord, ReadName, ReadAttributes, ReadQuoted and ReadComment, and
 * hangs tags, comments and text under the current node. The readers share a one-byte lookahead in
 * FLastChar and a pushed-back byte in FPrevWord, which the next ReadWord or ReadName emits first.
 * Token bytes collect in reusable buffers in FStrings, and names and short values are shared
 * through an intern cache, while decoding is left to each node's Prepare.
 */
#include "xXMLParser.h"
#include "CodePage.h"
#include <QFile>
#include <algorithm>
#include <cstring>

// --- buffered string ----------------------------------------------------------------------------------

TBufferedString::TBufferedString(int ABufferSize)
    : FBuffer(ABufferSize > 0 ? ABufferSize : 16384)
{
    // FBuffer is both the first capacity and the growth step; a non-positive size falls back to
    // 16384.
    GrowTo(FBuffer);
}

void TBufferedString::GrowTo(qsizetype Needed)
{
    // The new capacity is at least double the old one, or one step more, whichever is larger: from
    // 16384 a first overflow grows to 32768. Only the FPosition bytes already written are copied.
    const qsizetype Capacity = std::max({ Needed, FCapacity * 2, FCapacity + FBuffer });
    std::unique_ptr<char[]> bigger(new char[size_t(Capacity)]);
    if (FPosition)
        std::memcpy(bigger.get(), FString.get(), size_t(FPosition));
    FString = std::move(bigger);
    FCapacity = Capacity;
}

void TBufferedString::WriteString(const char* Data, qsizetype Size)
{
    if (Size <= 0)
        return;
    if (FPosition + Size > FCapacity)
        GrowTo(FPosition + Size);
    std::memcpy(FString.get() + FPosition, Data, size_t(Size));
    FPosition += Size;
}

// --- interning ----------------------------------------------------------------------------------------

// Names, indentation and short attribute values repeat throughout a file. A small direct-mapped cache
// hands out one shared copy of each, which saves an allocation per token and most of the memory.
struct TxmlParser::TInternCache {
    static constexpr int Slots = 2048;
    static constexpr int MaxKey = 30;
    struct Slot {
        // A Len of 0xFF marks an unused slot, since no key is longer than 30 bytes.
        quint8 Len = 0xFF;
        char Key[MaxKey];
        QByteArray Bytes;
        QString Text;
        // HasText records whether Text has been filled, whatever the conversion returned.
        bool HasText = false;
    };
    std::unique_ptr<Slot[]> Table { new Slot[Slots] };

    // Keys are at most 30 bytes: mixing the first, middle and last eight bytes with the length is enough.
    static quint32 Hash(const char* p, qsizetype n)
    {
        quint64 a = 0, b = 0, c = 0;
        // For keys of 8 bytes or more the three 8-byte reads may overlap; a shorter key is loaded
        // into a zeroed word.
        if (n >= 8) {
            std::memcpy(&a, p, 8);
            std::memcpy(&b, p + n - 8, 8);
            std::memcpy(&c, p + (n - 8) / 2, 8);
        } else {
            std::memcpy(&a, p, size_t(n));
        }
        quint64 h = (a * 0x9E3779B97F4A7C15ULL) ^ (b * 0xC2B2AE3D27D4EB4FULL) ^ (c * 0x165667B19E3779F9ULL)
            ^ quint64(n);
        return quint32((h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ULL >> 32);
    }
    Slot* Find(QByteArrayView v)
    {
        // Empty values and values longer than MaxKey bypass the cache.
        if (v.isEmpty() || v.size() > MaxKey)
            return nullptr;
        // Slots is a power of two, so the mask selects a slot. A different key evicts the slot's
        // contents, so each slot keeps only its latest key.
        Slot& s = Table[Hash(v.data(), v.size()) & (Slots - 1)];
        if (s.Len != v.size() || std::memcmp(s.Key, v.data(), size_t(v.size())) != 0) {
            s.Len = quint8(v.size());
            std::memcpy(s.Key, v.data(), size_t(v.size()));
            s.Bytes = QByteArray();
            s.Text = QString();
            s.HasText = false;
        }
        return &s;
    }
    QByteArray Bytes(QByteArrayView v)
    {
        Slot* s = Find(v);
        if (!s)
            return v.toByteArray();
        // Bytes and Text are filled independently on first use, so a name and an equal value share
        // one slot.
        if (s->Bytes.isNull())
            s->Bytes = v.toByteArray();
        return s->Bytes;
    }
    QString Text(QByteArrayView v)
    {
        Slot* s = Find(v);
        if (!s)
            return CodePage::ToUnicode(v.data(), v.size());
        if (!s->HasText) {
            s->Text = CodePage::ToUnicode(v.data(), v.size());
            s->HasText = true;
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
    // With nothing loaded, an empty root named Root is created and handed over. A root supplied by
    // the caller is not owned and yields nullptr, and after a take the parser no longer deletes
    // the root.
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
    // FLastChar keeps its last byte at the end of input, and FEOF records that nothing remains.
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
    FPrevWord = -1;
    ReadChar();
    ReadDocument();
    // The pointers are cleared because the bytes belong to the caller or to LoadFromStream's local
    // array.
    FPos = FEnd = nullptr;
}

void TxmlParser::LoadFromFile(const QString& FileName)
{
    QFile f(FileName);
    // A missing file is not an error: the tree is left as it was, and ReadDocument does not run.
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
    LoadFromStream(f);
}

void TxmlParser::ReadDocument()
{
    if (FRoot) {
        // A caller's root is emptied and reused, so it keeps its own name, value and attributes.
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
                // The parsed attributes move to the node; NextToken clears the hash again at its
                // next call.
                n->FAttrList.Swap(*FCurAttrHash);
                n->FHasAttr = true;
            }
            cur->AppendChild(n);
            cur = n;
            break;
        }
        case xtEndTag:
            if (FSelfClosing) {
                // '/>' closes the current element but never climbs above the root.
                if (cur != FRoot) {
                    cur->FValid = true;
                    cur = cur->FParent;
                }
            } else {
                // A closing tag closes the nearest open element with that name up to the root,
                // which also leaves any unclosed elements in between behind. An unmatched name, or
                // one matching only the root, returns to the root.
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
                } else {
                    cur = FRoot;
                }
            }
            break;
        case xtComment: {
            TxmlNode* n = new TxmlNode(nullptr);
            n->FNodeType = xnComment;
            n->FValid = true;
            n->FValue = FStrings[sWord].Data();
            cur->AppendChild(n);
            break;
        }
        case xtText:
            // A text run replaces the current element's value, so only the last run between its
            // child tags is kept.
            cur->FValue = FCache->Bytes(FStrings[sWord].View());
            break;
        case xtNone:
            break;
        }
    }
    // The hash is released after parsing; NextToken creates it again on demand.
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
        // A lone '<' means a tag name follows; ReadWord left the name's first byte in FPrevWord
        // for ReadName.
        if (word.IsChar('<')) {
            TBufferedString& name = FStrings[sTagName];
            ReadName(name);
            if (name.IsChar('?') || name.IsChar('!')) {
                ReadAttributes(FCurAttrHash.get());
                // Declarations such as <?xml ...?> or <!DOCTYPE ...> give no token; each one sets
                // FEncoding from its encoding attribute, or to empty when it has none.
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
            // Attributes of an end tag are read into nothing, only to reach its closing '>'.
            ReadName(FStrings[sTagName]);
            ReadAttributes(nullptr);
            return xtEndTag;
        }
        if (word.IsString("/>")) {
            FSelfClosing = true;
            return xtEndTag;
        }
        QByteArrayView v = word.View();
        // Runs made only of blanks are skipped. Other whitespace such as line breaks becomes text,
        // which Prepare later trims.
        bool blank = true;
        for (char c : v)
            if (c != ' ') {
                blank = false;
                break;
            }
        if (blank)
            continue;
        // ReadWord left a stray '>' as the current byte, so it is consumed here and the next word
        // starts after it.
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
            // '<' ends a text word without being consumed. On its own it becomes the word, and the
            // byte after it either joins it as '</' or is pushed back in FPrevWord.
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
            // For '/>' the slash is pushed back so the next call yields '/>'. Any other '/' joins
            // the text with the byte after it, unless that byte is '<'.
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
            // '>' ends the word. After a pushed-back slash it completes '/>' and is consumed; on
            // its own it becomes the word but stays the current byte.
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
            // At the end of input the last byte becomes FLastChar, as ReadChar would have left it,
            // and EOF is set.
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
        // '-' is handled before the '!' test, so that '!' can grow into '!--'.
        if (c == '-') {
            N.WriteChar('-');
            if (N.IsString("!--"))
                return;
            continue;
        }
        // The byte that ends the name stays in FLastChar for ReadAttributes. A name of just '!' or
        // '?' stops after one byte.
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
    // sep means the previous byte was a separator or '='; value means '=' has been seen for the
    // pending name. The loop ends at '>', which it consumes, or before the '>' of '/>'.
    bool sep = false, value = false;
    if (FEOF)
        return;
    for (;;) {
        unsigned char c = FLastChar;
        if (c == '"' && value) {
            ReadQuoted();
            if (List)
                List->Add(FCache->Bytes(token.View()), FCache->Text(FStrings[sQuoted].View()));
            token.Clear();
            sep = value = false;
        } else if (IsSeparator(c)) {
            bool wasSep = sep;
            sep = true;
            bool slashTaken = false;
            // A '/' followed by '>' ends the attributes, with the slash pushed back and the '>'
            // left current so that ReadWord yields '/>'. Any other '/' joins the token together
            // with the byte after it.
            if (c == '/') {
                if (!ReadChar())
                    return;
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
            // An unquoted value ends at the first separator after it.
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
        } else if (sep) {
            token.Clear();
            token.WriteChar(char(c));
            sep = false;
        } else {
            token.WriteChar(char(c));
        }
        if (!ReadChar())
            return;
    }
}

void TxmlParser::ReadQuoted()
{
    TBufferedString& q = FStrings[sQuoted];
    q.Clear();
    const unsigned char* p = FPos;
    // The value ends at the next '"', with no escaping. Each CR or LF becomes one blank, so a CRLF
    // becomes two blanks.
    const unsigned char* e = static_cast<const unsigned char*>(std::memchr(p, '"', size_t(FEnd - p)));
    const unsigned char* stop = e ? e : FEnd;
    for (const unsigned char* r = p; r < stop;) {
        const unsigned char* brk = r;
        while (brk < stop && *brk != '\r' && *brk != '\n')
            ++brk;
        q.WriteString(reinterpret_cast<const char*>(r), brk - r);
        if (brk < stop) {
            q.WriteChar(' '); // a line break inside a value reads as a blank
            ++brk;
        }
        r = brk;
    }
    // FLastChar becomes the closing quote, which ReadAttributes steps over with its next ReadChar.
    // An unterminated value takes the rest of the input.
    if (e) {
        FLastChar = '"';
        FPos = e + 1;
    } else {
        if (FEnd > p)
            FLastChar = FEnd[-1];
        FPos = FEnd;
        FEOF = true;
    }
}

void TxmlParser::ReadComment()
{
    TBufferedString& t = FStrings[sWord];
    t.Clear();
    while (ReadChar()) {
        if (FLastChar != '-') {
            t.WriteChar(char(FLastChar));
            continue;
        }
        // After a '-' the next two bytes are read. Unless they are '->', all three bytes are kept,
        // and at the end of input a partial sequence is kept as well.
        if (!ReadChar()) {
            t.WriteChar('-');
            break;
        }
        unsigned char b1 = FLastChar;
        if (!ReadChar()) {
            t.WriteChar('-');
            t.WriteChar(char(b1));
            break;
        }
        unsigned char b2 = FLastChar;
        if (b1 == '-' && b2 == '>')
            break;
        t.WriteChar('-');
        t.WriteChar(char(b1));
        t.WriteChar(char(b2));
    }
    // Steps past the '>' of '-->' so the next word starts after the comment.
    ReadChar();
}

void TxmlParser::SaveToFile(const QString& FileName)
{
    if (FRoot)
        FRoot->SaveToFile(FileName);
}

std::unique_ptr<TxmlNode> LoadXMLFile(const QString& FileName)
{
    // A parser created without a root makes its own, which TakeRoot hands over; a missing file
    // therefore gives an empty root named Root.
    TxmlParser parser(nullptr);
    parser.LoadFromFile(FileName);
    return parser.TakeRoot();
}

void TxmlNode::LoadFromFile(const QString& FileName, const QByteArray& Encoding)
{
    // Parses into this node, replacing its children. The parser does not own the node, so the node
    // outlives it.
    TxmlParser parser(this);
    parser.LoadFromFile(FileName);
}
