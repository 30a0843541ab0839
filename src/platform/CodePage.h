// The program's 8-bit code page: UTF-8, but byte-preserving. Bytes that do not form valid UTF-8 map to
// U+DC80..U+DCFF and back, so every 8-bit string survives a trip through UTF-16 unchanged. Never depends
// on the process locale.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace CodePage {

// Character written for UTF-16 text that has no 8-bit form (an unpaired surrogate outside U+DC80..U+DCFF).
constexpr char DefaultChar = '?';

QString ToUnicode(const char* data, qsizetype size);
inline QString ToUnicode(const QByteArray& bytes)
{
    return ToUnicode(bytes.constData(), bytes.size());
}

QByteArray FromUnicode(QStringView text);
// Appends the 8-bit form of text to out; saves a temporary when writing files line by line.
void AppendFromUnicode(QByteArray& out, QStringView text);

// File names and paths are held in the same byte-preserving form: the file system's bytes of a name that
// is not valid UTF-8 come back unchanged. Qt's own conversion (QFile::encodeName) would not give them.
inline QString DecodeName(const QByteArray& native)
{
    return ToUnicode(native);
}
inline QByteArray EncodeName(QStringView name)
{
    return FromUnicode(name);
}

bool IsAscii(const char* data, qsizetype size);
bool IsAscii(QStringView text);

} // namespace CodePage
