// Key folding and the non-template hashes.
#include "xHash.h"

QString FoldKeyCase(const QString& key)
{
    QString folded = key;
    for (QChar& c : folded) {
        const char16_t u = c.unicode();
        if (u <= 0xFF3A && !c.isSurrogate())
            c = c.toCaseFolded();
    }
    return folded;
}

QByteArray FoldAnsiKeyCase(const QByteArray& key)
{
    QByteArray folded = key;
    for (char& c : folded)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

QByteArray AnsiKey(const QString& key)
{
    return key.toUtf8();
}

void TWideStringIntegerHash::Add(const QString& key, int value)
{
    bool inserted;
    FHash.Insert(key, FoldKeyCase(key), value, inserted);
}

void TWideStringIntegerHash::Update(const QString& key, int value)
{
    bool inserted;
    int pos = FHash.Insert(key, FoldKeyCase(key), value, inserted);
    FHash.At(pos).FValue = value;
}

int TWideStringIntegerHash::Get(const QString& key) const
{
    int pos = FHash.Find(FoldKeyCase(key));
    return pos < 0 ? 0 : FHash.At(pos).FValue;
}

bool TWideStringIntegerHash::Exists(const QString& key) const
{
    return FHash.Find(FoldKeyCase(key)) >= 0;
}

void TWideStringIntegerHash::Delete(const QString& key)
{
    const QString folded = FoldKeyCase(key);
    int pos = FHash.Find(folded);
    if (pos >= 0)
        FHash.Erase(pos, folded);
}

void TWideStringHash::Add(const QString& key)
{
    bool inserted;
    FHash.Insert(key, FoldKeyCase(key), TNone {}, inserted);
}

bool TWideStringHash::Exists(const QString& key) const
{
    return FHash.Find(FoldKeyCase(key)) >= 0;
}

void TWideStringHash::Remove(const QString& key)
{
    const QString folded = FoldKeyCase(key);
    int pos = FHash.Find(folded);
    if (pos >= 0)
        FHash.Erase(pos, folded);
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
