// The reader of the program's XML files: lenient and byte-oriented. It rejects nothing, decodes no
// character set and leaves character references to the document model, which decodes them on first use.
#pragma once
#include "Common/xml/xXML.h"
#include "platform/AtomicFile.h"
#include <cstring>
#include <memory>

class QIODevice;

// A growable byte buffer that keeps its storage when cleared, so scanning allocates only to grow.
class TBufferedString {
public:
    explicit TBufferedString(int ABufferSize = 0);
    void Clear() { FPosition = 0; }
    void WriteChar(char C)
    {
        if (FPosition == FCapacity)
            GrowTo(FPosition + 1);
        FString[FPosition++] = C;
    }
    void WriteString(const char* Data, qsizetype Size);
    void WriteString(QByteArrayView S) { WriteString(S.data(), S.size()); }
    void CopyBuf(const TBufferedString& Source) { WriteString(Source.View()); }
    bool IsChar(char C) const { return FPosition == 1 && FString[0] == C; }
    template <size_t N> bool IsString(const char (&S)[N]) const
    {
        return FPosition == qsizetype(N - 1) && std::memcmp(FString, S, N - 1) == 0;
    }
    bool IsEmpty() const { return FPosition == 0; }
    QByteArray Data() const { return QByteArray(FString, FPosition); }
    // The text, and the buffer is cleared. A long text takes the storage itself along instead of a copy;
    // the buffer starts small again.
    QByteArray Take();
    QByteArrayView View() const { return QByteArrayView(FString, FPosition); }
    int Buffer() const { return FBuffer; }
    void SetBuffer(int Value) { FBuffer = Value > 0 ? Value : 16384; }

private:
    // Makes room for at least Needed bytes. The capacity at least doubles, so one long token costs
    // linear time however long it is; FBuffer is the smallest step. The storage is resized in place
    // where the allocator can, which spares a copy of a long token at every step.
    void GrowTo(qsizetype Needed);
    QByteArray FStorage;
    char* FString = nullptr;
    qsizetype FPosition = 0;
    qsizetype FCapacity = 0;
    int FBuffer;
};

enum TxmlTokenType { xtTag, xtEndTag, xtComment, xtText, xtNone };

// The first "-->" from p to End, or nullptr: where a comment ends.
inline const char* FindCommentEnd(const char* p, const char* End)
{
    // Dashes are rare in text: a byte search for them outruns a search for the three bytes.
    while ((p = static_cast<const char*>(std::memchr(p, '-', size_t(End - p))))) {
        if (End - p < 3)
            return nullptr;
        if (p[1] == '-' && p[2] == '>')
            return p;
        ++p;
    }
    return nullptr;
}

class TxmlParser {
public:
    // Reads into Root, or into a new root named "Root" that the parser keeps until TakeRoot.
    explicit TxmlParser(TxmlNode* Root = nullptr);
    ~TxmlParser();
    TxmlParser(const TxmlParser&) = delete;
    TxmlParser& operator=(const TxmlParser&) = delete;

    void LoadFromStream(QIODevice& Stream);
    void LoadFromBuffer(const char* Data, qsizetype Size);
    // A missing file leaves the root as it was; what is no file (a folder, a named pipe) raises ENotAFile
    // without being opened.
    void LoadFromFile(const QString& FileName);
    void SaveToFile(const QString& FileName);

    TxmlNode* Root() const { return FRoot; }
    // Hands the root the parser made over to the caller.
    std::unique_ptr<TxmlNode> TakeRoot();
    const QByteArray& Encoding() const { return FEncoding; }
    // Whether the last input ended inside a tag, a quoted value or a comment: the file was cut off, or
    // what was taken for markup was none.
    bool Truncated() const { return FTruncated; }
    // Whether it ended inside the start tag of an element, the last one read: its attributes may be cut.
    // An input that ends later (in the element's text, in its end tag) has read the whole start tag.
    bool EndedInStartTag() const { return FEndedInStartTag; }
    // Whether an end tag ("</name>" or "/>") closed no element of the input: none of that name was open,
    // or none was open at all. The reader moved on at the root, so what followed may sit elsewhere than
    // its writer meant.
    bool UnmatchedEndTag() const { return FUnmatchedEndTag; }

private:
    struct TInternCache;
    bool ReadChar();
    void ReadDocument();
    TxmlTokenType NextToken();
    void ReadWord(TBufferedString& W);
    void ReadName(TBufferedString& N);
    void ReadAttributes(TStrAttrHash* List);
    // The quoted value, as UTF-16 when Wanted; the closing quote stays the current byte.
    QString ReadQuoted(bool Wanted);
    void ReadComment();

    QByteArray FEncoding;
    TBufferedString FStrings[5];
    TxmlNode* FRoot;
    bool FOwnsRoot = false;
    const unsigned char* FPos = nullptr;
    const unsigned char* FEnd = nullptr;
    unsigned char FLastChar = 0;
    bool FEOF = true;
    int FPrevWord = -1; // the pending start byte, -1 for none
    std::unique_ptr<TStrAttrHash> FCurAttrHash;
    std::unique_ptr<TInternCache> FCache;
    bool FSelfClosing = false; // the last end tag was "/>"
    bool FTruncated = false;
    bool FEndedInStartTag = false;
    bool FUnmatchedEndTag = false;
};
