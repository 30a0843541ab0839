// The writer: one element per line, two blanks of indent per level, CR LF after every line.
#include "Common/xml/xXML.h"
#include "Common/xml/xXMLParser.h"
#include "platform/CodePage.h"
#include <QFileDevice>
#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Indentation stops growing past this depth: two blanks per level would make a file of n nested
// elements grow with n squared (200,000 levels would need 40 GB). The reader ignores indentation, so
// the tree reads back the same; no file of the program comes near this depth.
constexpr int MaxIndentLevel = 64;

// The output grows by doubling inside the result itself: large blocks are resized in place by the
// allocator (no copy), and the bytes are never copied into a second buffer at the end.
class TOutBuffer {
public:
    void append(const char* s, qsizetype n)
    {
        std::memcpy(Room(n), s, size_t(n));
        FSize += n;
    }
    void append(const char* s) { append(s, qsizetype(std::strlen(s))); }
    void append(const QByteArray& b) { append(b.constData(), b.size()); }
    // Space for n more bytes at the end; Commit says how many of them were written.
    char* Room(qsizetype n)
    {
        if (FSize + n > FCapacity)
            Grow(FSize + n);
        return FData + FSize;
    }
    void Commit(qsizetype n) { FSize += n; }
    qsizetype Size() const { return FSize; }
    void Truncate(qsizetype n) { FSize = n; }
    QByteArray Take()
    {
        FBuffer.truncate(FSize);
        FData = nullptr;
        FSize = FCapacity = 0;
        return std::move(FBuffer);
    }

private:
    void Grow(qsizetype need)
    {
        const qsizetype cap = std::max(need, std::max<qsizetype>(FCapacity * 2, 65536));
        FBuffer.resize(cap);
        FData = FBuffer.data();
        FCapacity = cap;
    }
    QByteArray FBuffer;
    char* FData = nullptr;
    qsizetype FSize = 0;
    qsizetype FCapacity = 0;
};

// What a byte of written text needs: 0 nothing, 1 a named entity, 2 a character reference in attribute
// values (control characters, which the reader would turn into blanks or trim), 3 the end of the text
// (a zero byte), 4 a blank (a reference only at either end of an attribute value).
struct TEscapeTable {
    unsigned char Kind[256] = {};
    constexpr TEscapeTable()
    {
        for (int c = 1; c < 32; ++c)
            Kind[c] = 2;
        Kind[0] = 3;
        Kind[uchar(' ')] = 4;
        Kind[uchar('&')] = Kind[uchar('<')] = Kind[uchar('>')] = Kind[uchar('"')] = 1;
    }
};
constexpr TEscapeTable EscapeTable;

// The longest replacement of one byte ("&quot;").
constexpr qsizetype MaxEscape = 6;

// Writes the replacement of c at w and returns the end.
inline char* PutEscaped(char* w, unsigned char c)
{
    if (const char* rep = XMLEntity(char16_t(c))) {
        const size_t n = std::strlen(rep);
        std::memcpy(w, rep, n);
        return w + n;
    }
    *w++ = '&';
    *w++ = '#';
    if (c >= 10)
        *w++ = char('0' + c / 10);
    *w++ = char('0' + c % 10);
    *w++ = ';';
    return w;
}

// Whether the reader would decode a character reference at p ("&" at p[0]): a named one, or any "&#",
// which is more than decodes, but escaping an "&" too many still reads back the same.
bool DecodesAt(const char* p, const char* end)
{
    if (end - p < 2)
        return false;
    const char* ref;
    switch (p[1]) {
    case '#':
        return true;
    case 'a':
        ref = "&amp;";
        break;
    case 'l':
        ref = "&lt;";
        break;
    case 'g':
        ref = "&gt;";
        break;
    case 'q':
        ref = "&quot;";
        break;
    case 'n':
        ref = "&nbsp;";
        break;
    default:
        return false;
    }
    const size_t n = std::strlen(ref);
    return size_t(end - p) >= n && std::memcmp(p, ref, n) == 0;
}

// Whether the reader would take the comment text at p otherwise than as it stands: a "-->" that would
// end the comment, or an "&" that would start a reference.
inline bool SpecialInComment(const char* p, const char* e)
{
    if (*p == '&')
        return DecodesAt(p, e);
    return *p == '-' && e - p >= 3 && p[1] == '-' && p[2] == '>';
}

// Copies the n bytes of comment text at p to w and reports whether they read back as they stand.
// Comments may be long: the test rides along with the copy, sixteen bytes at a time where the processor
// allows.
bool CopyPlainComment(char* w, const char* p, qsizetype n)
{
    const char* const e = p + n;
#ifdef __SSE2__
    const __m128i amp = _mm_set1_epi8('&'), dash = _mm_set1_epi8('-'), gt = _mm_set1_epi8('>');
    const __m128i r0 = _mm_set1_epi8('#'), r1 = _mm_set1_epi8('a'), r2 = _mm_set1_epi8('l'),
                  r3 = _mm_set1_epi8('g'), r4 = _mm_set1_epi8('q'), r5 = _mm_set1_epi8('n');
    for (; e - p >= 18; p += 16, w += 16) {
        const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
        // An "&" before a byte that a reference starts with, or a "-->".
        const __m128i ref
            = _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c1, r0), _mm_cmpeq_epi8(c1, r1)),
                               _mm_or_si128(_mm_cmpeq_epi8(c1, r2), _mm_cmpeq_epi8(c1, r3))),
                _mm_or_si128(_mm_cmpeq_epi8(c1, r4), _mm_cmpeq_epi8(c1, r5)));
        const __m128i end = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi8(c0, dash), _mm_cmpeq_epi8(c1, dash)), _mm_cmpeq_epi8(c2, gt));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(c0, amp), ref), end));
        for (int k = 0; hits >> k; ++k)
            if ((hits >> k & 1) && SpecialInComment(p + k, e))
                return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), c0);
    }
#endif
    for (; p < e; ++p, ++w) {
        if ((*p == '&' || *p == '-') && SpecialInComment(p, e))
            return false;
        *w = *p;
    }
    return true;
}

// A comment text that does not read back as it stands, written so that it does: every "&" as "&amp;"
// and the ">" of each "-->" as "&gt;".
QByteArray EscapedComment(const QByteArray& v)
{
    const char* const b = v.constData();
    QByteArray out;
    out.reserve(v.size() + 16);
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char c = b[i];
        if (c == '&')
            out.append("&amp;");
        else if (c == '>' && i >= 2 && b[i - 1] == '-' && b[i - 2] == '-')
            out.append("&gt;");
        else
            out.append(c);
    }
    return out;
}

// What the reader makes of a byte inside a name: 1 a separator, which ends a tag's or an attribute's
// name; 2 "?", which turns a tag into a declaration; 4 "=", which ends an attribute's name; 8 a double
// quote, which starts an attribute's value once "=" was read; 16 "/", which takes the next byte with it
// into an attribute's name.
struct TNameTable {
    unsigned char Kind[256] = {};
    constexpr TNameTable()
    {
        for (unsigned char c : { '\0', '\t', '\n', '\r', ' ', '>' })
            Kind[c] = 1;
        Kind[uchar('/')] = 1 | 16;
        Kind[uchar('?')] = 2;
        Kind[uchar('=')] = 4;
        Kind[uchar('"')] = 8;
    }
};
constexpr TNameTable NameTable;

// The kinds of the bytes of n from From on, together.
inline unsigned char NameKinds(const QByteArray& n, qsizetype From)
{
    unsigned char kinds = 0;
    for (qsizetype i = From; i < n.size(); ++i)
        kinds |= NameTable.Kind[uchar(n[i])];
    return kinds;
}

// Whether "<" and the name, followed by a blank or ">", reads back as a start tag of that name. The byte
// after "<" is taken whatever it is (bar "/", which makes an end tag), so a name the reader took from
// "< 5" starts with a blank; from there a separator ends the name and a "?" makes a declaration. A "?" or
// "!" first makes a declaration too unless a "-" follows, and "!--" starts a comment.
bool TagNameReadsBack(const QByteArray& n)
{
    if (n.isEmpty() || n[0] == '/')
        return false;
    if ((n[0] == '?' || n[0] == '!')
        && (n.size() < 2 || n[1] != '-' || (n[0] == '!' && n.size() > 2 && n[2] == '-')))
        return false;
    return !(NameKinds(n, 1) & 3);
}

// Whether "</" and the name closes the element: an end tag's name starts at the byte after "</", so a
// name that starts with a separator cannot be matched, nor one that starts with "?", which the end tag
// reads as "?" alone; such an element is closed with "/>" instead.
inline bool EndTagCloses(const QByteArray& n)
{
    return !(NameTable.Kind[uchar(n[0])] & 3);
}

// How an attribute's name is written so that the reader takes it back: ' name="value"', or, for a name
// that holds "=" (which would end it there), ' =name"value"', where the "=" before it opens the value and
// the name is what stands between it and the quote. Inside a name "/" takes the next byte with it,
// whatever that is, as the reader does. A name with both "=" and a double quote, a separator or a "/"
// before ">" or at its end cannot be written.
enum class TAttrForm { Plain, AfterEquals, None };
TAttrForm AttrNameForm(const QByteArray& n)
{
    if (!n.isEmpty() && !(NameKinds(n, 0) & (1 | 4)))
        return TAttrForm::Plain; // the usual name
    unsigned char seen = 0;
    for (qsizetype i = 0; i < n.size(); ++i) {
        const unsigned char kind = NameTable.Kind[uchar(n[i])];
        if (kind & 16) {
            if (i + 1 == n.size() || n[i + 1] == '>')
                return TAttrForm::None;
            ++i;
        } else if (kind & 1) {
            return TAttrForm::None;
        } else {
            seen |= kind;
        }
    }
    if (n.isEmpty() || (seen & 4))
        return seen & 8 ? TAttrForm::None : TAttrForm::AfterEquals;
    return TAttrForm::Plain;
}

// Elements of one kind follow one another with the same names, whose storage the reader shares between
// them: what a name needs is kept by its storage, one slot per attribute position or nesting level, so
// that a long list looks at each name once. Names do not change while a tree is written.
template <class T, T (*Find)(const QByteArray&)> class TNameMemo {
public:
    T Get(const QByteArray& Name, size_t Slot)
    {
        TEntry& e = FEntries[Slot % 8];
        if (e.Data != Name.constData() || e.Size != Name.size())
            e = { Name.constData(), Name.size(), Find(Name) };
        return e.Value;
    }

private:
    struct TEntry {
        const char* Data = nullptr;
        qsizetype Size = -1;
        T Value {};
    };
    TEntry FEntries[8];
};
struct TNameMemos {
    TNameMemo<bool, TagNameReadsBack> Tags;
    TNameMemo<TAttrForm, AttrNameForm> Attrs;
};

// The 8-bit file form.
struct TByteLines {
    TOutBuffer Out;
    QByteArray Scratch;
    int Lines = 0;
    // Copies of a fixed size compile to a few stores, where a copy of a few bytes of varying size costs
    // a call: the indent is written whole and then cut to its length.
    void Indent(int level)
    {
        static constexpr char spaces[2 * MaxIndentLevel + 1]
            = "                                                                "
              "                                                                ";
        static_assert(sizeof spaces == 2 * MaxIndentLevel + 1);
        std::memcpy(Out.Room(2 * MaxIndentLevel), spaces, 2 * MaxIndentLevel);
        Out.Commit(qsizetype(2) * std::min(level, MaxIndentLevel));
    }
    template <size_t N> void Raw(const char (&s)[N])
    {
        std::memcpy(Out.Room(N - 1), s, N - 1);
        Out.Commit(N - 1);
    }
    void Raw(const char* s) { Out.append(s); }
    void Name(const QByteArray& n)
    {
        const qsizetype len = n.size();
        CopySmall(Out.Room(len), n.constData(), len);
        Out.Commit(len);
    }
    // Names and most values are short: up to 16 bytes, two overlapping copies of a fixed size.
    static void CopySmall(char* w, const char* s, qsizetype n)
    {
        if (n >= 8 && n <= 16) {
            std::memcpy(w, s, 8);
            std::memcpy(w + n - 8, s + n - 8, 8);
        } else if (n >= 4 && n < 8) {
            std::memcpy(w, s, 4);
            std::memcpy(w + n - 4, s + n - 4, 4);
        } else if (n > 0 && n < 4) {
            w[0] = s[0];
            w[n / 2] = s[n / 2];
            w[n - 1] = s[n - 1];
        } else if (n > 16) {
            std::memcpy(w, s, size_t(n));
        }
    }
    // Attribute values read back exactly as they are: besides the markup characters, control characters
    // (a line break would read as a blank) and a blank or control character at either end (the reader
    // trims those) are written as character references, which the reader decodes only after trimming.
    void AttrValue(const QString& v)
    {
        const qsizetype start = Out.Size();
        if (AppendAttr(reinterpret_cast<const char16_t*>(v.utf16()), v.size()))
            return;
        // Not ASCII: the same rules over the 8-bit form. The code page gives characters 0 to 32 the
        // bytes 0 to 32 and no other character those bytes, so the ends are the same.
        Out.Truncate(start);
        Scratch.clear();
        CodePage::AppendFromUnicode(Scratch, v);
        AppendAttr(reinterpret_cast<const unsigned char*>(Scratch.constData()), Scratch.size());
    }
    // False, with part of the text written, at the first character that is not a byte.
    template <class C> bool AppendAttr(const C* p, qsizetype n)
    {
        for (qsizetype i = 0; i < n;) {
            const qsizetype chunk = std::min<qsizetype>(n - i, 4096);
            char* const o = Out.Room(chunk * MaxEscape);
            char* w = o;
            for (const qsizetype e = i + chunk; i < e; ++i) {
                const auto c = p[i];
                if (c >= 0x80) {
                    if constexpr (sizeof(C) > 1)
                        return false;
                    *w++ = char(c);
                    continue;
                }
                const unsigned char kind = EscapeTable.Kind[c];
                if (kind == 0 || (kind == 4 && i != 0 && i != n - 1))
                    *w++ = char(c);
                else
                    w = PutEscaped(w, (unsigned char)c);
            }
            Out.Commit(w - o);
        }
        return true;
    }
    // Element text: the markup characters, and a zero byte as a character reference.
    void Text(const QByteArray& v)
    {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(v.constData());
        const qsizetype n = v.size();
        for (qsizetype i = 0; i < n;) {
            const qsizetype chunk = std::min<qsizetype>(n - i, 4096);
            char* const o = Out.Room(chunk * MaxEscape);
            char* w = o;
            for (const qsizetype e = i + chunk; i < e; ++i) {
                const unsigned char c = p[i];
                const unsigned char kind = EscapeTable.Kind[c];
                if (kind == 1 || kind == 3) {
                    w = PutEscaped(w, c);
                } else {
                    *w++ = char(c);
                }
            }
            Out.Commit(w - o);
        }
    }
    // A comment's text (trimmed, as Prepare leaves it), so that it reads back the same.
    void Comment(const QByteArray& v)
    {
        const qsizetype n = v.size();
        if (CopyPlainComment(Out.Room(n), v.constData(), n))
            Out.Commit(n);
        else
            Out.append(EscapedComment(v));
    }
    int EndLine()
    {
        Out.append("\r\n", 2);
        return Lines++;
    }
    // Where the output stands, to take back what was written after it.
    struct TMark {
        qsizetype Size;
        int Lines;
    };
    TMark Mark() const { return { Out.Size(), Lines }; }
    int LineCount() const { return Lines; }
    void Rewind(TMark m)
    {
        Out.Truncate(m.Size);
        Lines = m.Lines;
    }
};

// The UTF-16 form for string lists: deeper indent, every attribute, values never leave UTF-16.
struct TStringLines {
    QStringList& List;
    qsizetype Base; // lines before these in the caller's list
    QString Line;
    TStringLines(QStringList& list, qsizetype base)
        : List(list)
        , Base(base)
    {
    }
    void Indent(int level)
    {
        Line.append(QString(qsizetype(4) * std::min(level, MaxIndentLevel), QLatin1Char(' ')));
    }
    void Raw(const char* s) { Line.append(QLatin1String(s)); }
    void Name(const QByteArray& n) { Line.append(CodePage::ToUnicode(n)); }
    void AttrValue(const QString& v) { Line.append(XMLEscape(v)); }
    void Text(const QByteArray& v) { Line.append(XMLEscape(CodePage::ToUnicode(v))); }
    void Comment(const QByteArray& v)
    {
        QByteArray copy(v.size(), Qt::Uninitialized);
        Line.append(CodePage::ToUnicode(
            CopyPlainComment(copy.data(), v.constData(), v.size()) ? v : EscapedComment(v)));
    }
    int EndLine()
    {
        List.append(Line);
        Line.clear();
        return int(Base + List.size()) - 1;
    }
    using TMark = qsizetype;
    TMark Mark() const { return List.size(); }
    int LineCount() const { return int(List.size()); }
    void Rewind(TMark m) { List.resize(m); }
};

} // namespace

class TxmlWriter {
public:
    template <class Lines>
    static void Write(
        Lines& out, TxmlNode* top, int level, bool allAttrs, TWriteXMLOptions options, QStringList* dropped);

private:
    template <class Lines>
    static bool OpenNode(Lines& out, TNameMemos& names, TxmlNode* n, int level, bool hasChildren,
        bool allAttrs, TWriteXMLOptions options, QStringList* dropped);
};

// Writes n's own line and reports whether its children follow at level + 1 with an end line after them
// (hasChildren: whether n has any; Write asks again without them when none of them was written).
// A node without a name, or with one the reader would take otherwise, has no tag that reads back (and
// "<>" is no XML), so only its children are written, in its place; what would be lost that way (its
// value, its attributes or its name), and any attribute whose name cannot be written, makes writing fail,
// or, when the caller keeps a list of what was dropped, is left out and described in that list.
template <class Lines>
bool TxmlWriter::OpenNode(Lines& out, TNameMemos& names, TxmlNode* n, int level, bool hasChildren,
    bool allAttrs, TWriteXMLOptions options, QStringList* dropped)
{
    n->Prepare();
    const QByteArray& v = n->FValue;
    if (n->FNodeType == xnComment && n->FNodes.empty()) {
        if (!v.isEmpty()) {
            out.Indent(level);
            out.Raw("<!--");
            out.Comment(v);
            out.Raw("-->");
            n->FLineNumber = out.EndLine();
        }
        return false;
    }
    auto where = [n] { return CodePage::ToUnicode(n->FParent ? n->FParent->GetPath() : QByteArray()); };
    if (!names.Tags.Get(n->FName, size_t(level))) {
        bool attrs = false;
        if (n->FHasAttr)
            for (const TAttrRec& a : n->FAttrList)
                attrs = attrs || allAttrs || !a.Value.isEmpty();
        const bool unnamed = n->FName.isEmpty();
        if (unnamed && v.isEmpty() && !attrs)
            return false;
        if (dropped) {
            dropped->append(unnamed ? QStringLiteral("an element without a name below \"%1\"").arg(where())
                                    : QStringLiteral("the element \"%1\" below \"%2\"")
                                          .arg(CodePage::ToUnicode(n->FName), where()));
            return false;
        }
        if (unnamed)
            throw ExmlWriteError(
                QStringLiteral("An element without a name cannot be written: its %1 would be "
                               "lost (below \"%2\")")
                    .arg(v.isEmpty() ? QStringLiteral("attributes") : QStringLiteral("value"), where()));
        throw ExmlWriteError(QStringLiteral("The element name \"%1\" cannot be written: the file would "
                                            "not read it back (below \"%2\")")
                                 .arg(CodePage::ToUnicode(n->FName), where()));
    }
    out.Indent(level);
    out.Raw("<");
    out.Name(n->FName);
    bool attrsWritten = false;
    size_t position = 0;
    if (n->FHasAttr)
        for (const TAttrRec& a : n->FAttrList) {
            if (a.Value.isEmpty() && !allAttrs)
                continue;
            const TAttrForm form = names.Attrs.Get(a.Name, position++);
            if (form == TAttrForm::None) {
                const QString what = QStringLiteral("the attribute \"%1\" of \"%2\"")
                                         .arg(CodePage::ToUnicode(a.Name), CodePage::ToUnicode(n->GetPath()));
                if (!dropped)
                    throw ExmlWriteError(
                        QStringLiteral("The name of %1 cannot be written: the file would not read it back")
                            .arg(what));
                dropped->append(what);
                continue;
            }
            if (form == TAttrForm::Plain) {
                out.Raw(" ");
                out.Name(a.Name);
                out.Raw("=\"");
            } else {
                out.Raw(" =");
                out.Name(a.Name);
                out.Raw("\"");
            }
            out.AttrValue(a.Value);
            out.Raw("\"");
            attrsWritten = true;
        }
    const bool close = n->FValid || (options & wxoCloseInvalidTags);
    if (hasChildren) {
        // The value follows the children (Write): the reader keeps an element's last text. The blank
        // stands after written attributes only: attributes left out are not there for the next reading,
        // whose writing must give the same bytes.
        out.Raw(attrsWritten ? " >" : ">");
    } else if (!v.isEmpty()) {
        out.Raw(">");
        out.Text(v);
        if (EndTagCloses(n->FName)) {
            out.Raw("</");
            out.Name(n->FName);
            out.Raw(">");
        } else {
            // The blank keeps a "/" that ends the text from taking the "/" of "/>" with it.
            out.Raw(" />");
        }
    } else {
        out.Raw(close ? " />" : " >");
    }
    n->FLineNumber = out.EndLine();
    return hasChildren;
}

template <class Lines>
void TxmlWriter::Write(
    Lines& out, TxmlNode* top, int level, bool allAttrs, TWriteXMLOptions options, QStringList* dropped)
{
    struct Frame {
        TxmlNode* Node;
        int Level;
        size_t Next;
        bool Own; // the node's own tag was written
        bool EndLine;
        typename Lines::TMark Start; // before the node's own line
        int LinesAfterOpen;
    };
    // An explicit stack: documents nest deeper than the call stack could follow.
    std::vector<Frame> stack;
    TNameMemos names;
    auto visit = [&](TxmlNode * n, int lvl) __attribute__((always_inline))
    {
        n->Prepare();
        // The writer's own comment line is read back as a comment and must not be doubled; an element
        // with that text is the user's.
        if (n->FNodeType == xnComment && n->FValue == XMLDefaultComment)
            return;
        const auto start = out.Mark();
        const bool nested = OpenNode(out, names, n, lvl, !n->FNodes.empty(), allAttrs, options, dropped);
        if (nested)
            stack.push_back({ n, lvl + 1, 0, true, n->FValid || bool(options & wxoCloseInvalidTags), start,
                out.LineCount() });
        else if (!n->FNodes.empty() && !names.Tags.Get(n->FName, size_t(lvl)))
            // Its children stand in for a node without a tag.
            stack.push_back({ n, lvl, 0, false, false, start, out.LineCount() });
    };
    visit(top, level);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.Next < f.Node->FNodes.size()) {
            TxmlNode* child = f.Node->FNodes[f.Next++];
            visit(child, f.Level);
            continue;
        }
        Frame done = f;
        stack.pop_back();
        if (!done.Own)
            continue;
        if (out.LineCount() == done.LinesAfterOpen) {
            // None of its children was written (empty comments, unnamed elements without content): it
            // is written as the element without children that the next reading will find. What its own
            // line drops was noted the first time.
            out.Rewind(done.Start);
            QStringList again;
            OpenNode(
                out, names, done.Node, done.Level - 1, false, allAttrs, options, dropped ? &again : nullptr);
            continue;
        }
        // The text of an element with children goes on a line of its own after the last of them, where
        // the reader takes it as the element's text; before them, the line breaks after each child
        // would replace it.
        if (!done.Node->FValue.isEmpty()) {
            out.Indent(done.Level);
            out.Text(done.Node->FValue);
            out.EndLine();
        }
        if (done.EndLine) {
            out.Indent(done.Level - 1);
            if (EndTagCloses(done.Node->FName)) {
                out.Raw("</");
                out.Name(done.Node->FName);
                out.Raw(">");
            } else {
                out.Raw("/>");
            }
            out.EndLine();
        }
    }
}

QByteArray TxmlNode::SaveToBytes(const QByteArray& Encoding, TWriteXMLOptions Options, QStringList* Dropped)
{
    TByteLines out;
    FLineNumber = 0;
    if (Options & wxoWriteXMLHeader) {
        out.Raw("<?xml version=\"1.0\"");
        if (!Encoding.isEmpty()) {
            out.Raw(" encoding=\"");
            out.Name(Encoding);
            out.Raw("\"");
        }
        out.Raw("?>");
        out.EndLine();
    }
    if (Options & wxoUseDefComment) {
        out.Raw("<!-- ");
        out.Raw(XMLDefaultComment);
        out.Raw(" -->");
        out.EndLine();
    }
    for (TxmlNode* child : FNodes)
        TxmlWriter::Write(out, child, 1, bool(Options & wxoWriteEmptyAttributes), Options, Dropped);
    return out.Out.Take();
}

void TxmlNode::SaveToStream(
    QIODevice& Stream, const QByteArray& Encoding, TWriteXMLOptions Options, QStringList* Dropped)
{
    const QByteArray bytes = SaveToBytes(Encoding, Options, Dropped);
    // A file device keeps what it was given in its buffer: only the flush tells whether it was written.
    auto* file = qobject_cast<QFileDevice*>(&Stream);
    // A file past the size limit fails as a full disk does rather than ending the program.
    const TFileSizeSignalGuard noSignal;
    if (Stream.write(bytes) != bytes.size() || (file && !file->flush()))
        throw EFCreateError(QStringLiteral("Cannot write XML: %1").arg(Stream.errorString()));
}

void TxmlNode::SaveToFile(
    const QString& FileName, const QByteArray& Encoding, TWriteXMLOptions, QStringList* Dropped)
{
    WriteFileAtomically(FileName, SaveToBytes(Encoding, TWriteXMLOptions(DefaultWriteXMLOptions), Dropped));
}

void TxmlNode::SaveToStrings(QStringList& List, int Level, TWriteXMLOptions Options)
{
    // Into a list of its own first, so that a node that cannot be written leaves List as it was.
    QStringList lines;
    TStringLines out(lines, List.size());
    TxmlWriter::Write(out, this, Level, true, Options, nullptr);
    List.append(lines);
}
