/*
 * Converts between bytes and UTF-16 strings. Valid UTF-8 is decoded, and each byte that starts no
 * valid sequence becomes a lone low surrogate, 0xDC00 plus the byte. On the way back, such a
 * surrogate turns into that same byte, so bytes that are not UTF-8 pass through a QString
 * unchanged. Both directions first test for pure ASCII a word at a time and, on success, copy
 * directly.
 */
#include "platform/CodePage.h"
#include <cstring>

namespace CodePage {

bool IsAscii(const char* data, qsizetype size)
{
    qsizetype i = 0;
    // Eight bytes are tested at once: a byte with its top bit set meets the mask. memcpy reads the
    // unaligned word, and the tail of fewer than 8 bytes is checked one by one below.
    for (; i + 8 <= size; i += 8) {
        quint64 w;
        std::memcpy(&w, data + i, 8);
        if (w & 0x8080808080808080ULL)
            return false;
    }
    for (; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) & 0x80)
            return false;
    return true;
}

bool IsAscii(QStringView text)
{
    const char16_t* p = text.utf16();
    qsizetype n = text.size(), i = 0;
    // Four UTF-16 units fill one 64-bit word; the mask tests bits 7 to 15 of each unit, so 0x00E9
    // fails on bit 7.
    for (; i + 4 <= n; i += 4) {
        quint64 w;
        std::memcpy(&w, p + i, 8);
        if (w & 0xFF80FF80FF80FF80ULL)
            return false;
    }
    for (; i < n; ++i)
        if (p[i] >= 0x80)
            return false;
    return true;
}

// Length of the valid, shortest-form UTF-8 sequence at p (1..4), or 0 when the byte starts none.
static int ValidSequence(const unsigned char* p, const unsigned char* end, char32_t& cp)
{
    unsigned char b = p[0];
    // cont checks the end before reading, so a sequence cut off by the end of the buffer is
    // invalid instead of being read past the buffer.
    auto cont = [&](int i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, so two-byte sequences start at
    // 0xC2.
    if (b >= 0xC2 && b <= 0xDF) {
        if (!cont(1))
            return 0;
        cp = ((b & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        cp = ((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        // Overlong forms and encoded surrogates are not text: keeping them as escaped bytes keeps the
        // round trip exact.
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
            return 0;
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        cp = ((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        // A lead of 0xF4 can still reach past 0x10FFFF (F4 90 80 80 gives 0x110000), so the value
        // itself is checked.
        if (cp < 0x10000 || cp > 0x10FFFF)
            return 0;
        return 4;
    }
    return 0;
}

QString ToUnicode(const char* data, qsizetype size)
{
    if (size <= 0)
        return QString();
    // Pure ASCII reads the same as Latin-1, which skips the per-byte decoding.
    if (IsAscii(data, size))
        return QString::fromLatin1(data, size);
    // Each input byte yields at most one UTF-16 unit, so size units always suffice; the string is
    // cut to the units used at the end.
    QString out(size, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    qsizetype n = 0;
    auto p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* end = p + size;
    while (p < end) {
        unsigned char b = *p;
        if (b < 0x80) {
            o[n++] = b;
            ++p;
            continue;
        }
        char32_t cp = 0;
        int len = ValidSequence(p, end, cp);
        if (len == 0) {
            // 0xFF gives 0xDCFF here, which AppendFromUnicode turns back into 0xFF.
            o[n++] = char16_t(0xDC00 + b);
            ++p;
        } else if (cp >= 0x10000) {
            // A 4-byte sequence gives two UTF-16 units; it also used 4 bytes, so the buffer suffices.
            o[n++] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            o[n++] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            p += len;
        } else {
            o[n++] = char16_t(cp);
            p += len;
        }
    }
    out.truncate(n);
    return out;
}

void AppendFromUnicode(QByteArray& out, QStringView text)
{
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    if (IsAscii(text)) {
        qsizetype base = out.size();
        out.resize(base + n);
        char* o = out.data() + base;
        for (qsizetype i = 0; i < n; ++i)
            o[i] = char(p[i]);
        return;
    }
    // Three bytes per unit is the most any unit needs (a pair gives four bytes for two units), so
    // one reserve covers the whole text.
    out.reserve(out.size() + n * 3);
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = p[i];
        if (c < 0x80) {
            out.append(char(c));
        } else if (c < 0x800) {
            out.append(char(0xC0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3F)));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            ++i;
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            out.append(char(c - 0xDC00)); // an escaped byte goes back as itself
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out.append(DefaultChar);
        } else {
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        }
    }
}

QByteArray FromUnicode(QStringView text)
{
    QByteArray out;
    AppendFromUnicode(out, text);
    return out;
}

} // namespace CodePage
