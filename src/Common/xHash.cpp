// Key folding and the non-template hashes.
#include "Common/xHash.h"
#include "platform/CodePage.h"

namespace {

bool InUnicode61(char16_t u)
{
    const QChar::UnicodeVersion age = QChar::unicodeVersion(u);
    return age != QChar::Unicode_Unassigned && age <= QChar::Unicode_6_1;
}

// Qt folds by a later Unicode. Keys must meet as they did under 6.1, so a mapping from or to a letter
// added since is not taken. That is all that changed: Unicode never alters the folding of letters it
// already had.
char16_t FoldUnit(char16_t u)
{
    if (u < 0x80)
        return u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u;
    if (u > 0xFF3A || QChar::isSurrogate(u))
        return u;
    const char16_t folded = QChar(u).toCaseFolded().unicode();
    return folded == u || (InUnicode61(u) && InUnicode61(folded)) ? folded : u;
}

char FoldAsciiByte(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Hashes the folded text in pieces through a buffer, so no folded copy is made.
template <class Unit, class View, class Fold>
size_t HashFolded(const Unit* data, qsizetype size, size_t seed, Fold fold)
{
    constexpr qsizetype Piece = 64;
    Unit buffer[Piece];
    size_t h = seed;
    qsizetype at = 0;
    do {
        const qsizetype n = std::min(Piece, size - at);
        for (qsizetype i = 0; i < n; ++i)
            buffer[i] = fold(data[at + i]);
        h = qHash(View(buffer, n), h);
        at += n;
    } while (at < size);
    return h;
}

} // namespace

QString FoldKeyCase(const QString& key)
{
    QString folded = key;
    for (QChar& c : folded)
        c = QChar(FoldUnit(c.unicode()));
    return folded;
}

QByteArray FoldAnsiKeyCase(const QByteArray& key)
{
    QByteArray folded = key;
    for (char& c : folded)
        c = FoldAsciiByte(c);
    return folded;
}

namespace xhash_detail {

size_t qHash(const TIndexKey<QString>& key, size_t seed) noexcept
{
    if (key.Rule == TKeyRule::Exact)
        return ::qHash(key.Key, seed);
    return HashFolded<char16_t, QStringView>(
        reinterpret_cast<const char16_t*>(key.Key.constData()), key.Key.size(), seed, FoldUnit);
}

bool operator==(const TIndexKey<QString>& a, const TIndexKey<QString>& b) noexcept
{
    if (a.Key.size() != b.Key.size())
        return false;
    if (a.Rule == TKeyRule::Exact)
        return a.Key == b.Key;
    const char16_t* x = reinterpret_cast<const char16_t*>(a.Key.constData());
    const char16_t* y = reinterpret_cast<const char16_t*>(b.Key.constData());
    for (qsizetype i = 0; i < a.Key.size(); ++i)
        if (x[i] != y[i] && FoldUnit(x[i]) != FoldUnit(y[i]))
            return false;
    return true;
}

size_t qHash(const TIndexKey<QByteArray>& key, size_t seed) noexcept
{
    if (key.Rule == TKeyRule::Exact)
        return ::qHash(key.Key, seed);
    return HashFolded<char, QByteArrayView>(key.Key.constData(), key.Key.size(), seed, FoldAsciiByte);
}

bool operator==(const TIndexKey<QByteArray>& a, const TIndexKey<QByteArray>& b) noexcept
{
    if (a.Key.size() != b.Key.size())
        return false;
    if (a.Rule == TKeyRule::Exact)
        return a.Key == b.Key;
    const char* x = a.Key.constData();
    const char* y = b.Key.constData();
    for (qsizetype i = 0; i < a.Key.size(); ++i)
        if (x[i] != y[i] && FoldAsciiByte(x[i]) != FoldAsciiByte(y[i]))
            return false;
    return true;
}

} // namespace xhash_detail

QByteArray AnsiKey(const QString& key)
{
    // The program's code page gives back the very bytes a name was decoded from; UTF-8 of Qt would turn
    // every byte that is not UTF-8 into the same replacement.
    return CodePage::FromUnicode(key);
}

void TWideStringIntegerHash::Add(const QString& key, int value)
{
    bool inserted;
    FHash.Insert(key, value, inserted);
}

void TWideStringIntegerHash::Update(const QString& key, int value)
{
    bool inserted;
    FHash.Insert(key, value, inserted).FValue = value;
}

int TWideStringIntegerHash::Get(const QString& key) const
{
    const auto* entry = FHash.Find(key);
    return entry ? entry->FValue : 0;
}

bool TWideStringIntegerHash::Exists(const QString& key) const
{
    return FHash.Find(key) != nullptr;
}

void TWideStringIntegerHash::Delete(const QString& key)
{
    int removed;
    FHash.Erase(key, removed);
}

void TWideStringHash::Add(const QString& key)
{
    bool inserted;
    FHash.Insert(key, TNone {}, inserted);
}

bool TWideStringHash::Exists(const QString& key) const
{
    return FHash.Find(key) != nullptr;
}

void TWideStringHash::Remove(const QString& key)
{
    TNone removed;
    FHash.Erase(key, removed);
}

void TWideStringHash::LoadFileMask(const QString& fileMask)
{
    for (const QString& entry : fileMask.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        Add(entry.startsWith(QLatin1Char('.')) ? entry : QLatin1Char('.') + entry);
}

void TWideStringHash::LoadStrings(const QStringList& sl)
{
    for (const QString& s : sl)
        Add(s);
}

void TWideStringHash::LoadArray(std::initializer_list<QString> str)
{
    for (const QString& s : str)
        Add(s);
}
