/*
 * Turns the platform's locale list into TLanguage records and three code tables. SystemLocales
 * reads every locale Qt knows except C and packs language, script and territory into one ID.
 * LoadNames then lists each ISO 639 and ISO 3166 code in locale order and builds the
 * catalogue-code table ("xx" and "xx_YY"), sorted without regard to case and searched by binary
 * search. Lookups from an ID scan a table and return its first entry with that ID.
 */
#include "Common/ui/GTLanguagesEx.h"

#include <QLocale>
#include <algorithm>

namespace {

// Codes longer than this did not fit the system's buffer and are not taken.
constexpr int MaxCodeLength = 3;

QList<TLanguage> SystemLocales()
{
    QList<TLanguage> result;
    const QList<QLocale> locales
        = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale& l : locales) {
        if (l.language() == QLocale::C)
            continue;
        // Example: language 2, script 1 and territory 3 give (2 << 18) + (1 << 9) + 3 = 524288 +
        // 512 + 3 = 524803.
        TLanguage lang;
        // Language, script and territory together name a locale, as the system's identifier did.
        lang.ID = (int(l.language()) << 18) | (int(l.script()) << 9) | int(l.territory());
        lang.Name = QLocale::languageToString(l.language()) + QStringLiteral(" (")
            + QLocale::territoryToString(l.territory()) + QLatin1Char(')');
        // This takes the two-letter code when the language has one, and otherwise whatever code
        // QLocale gives by default.
        lang.ISO639 = QLocale::languageToCode(l.language(), QLocale::ISO639Part1);
        if (lang.ISO639.isEmpty())
            lang.ISO639 = QLocale::languageToCode(l.language());
        lang.ISO3166 = QLocale::territoryToCode(l.territory());
        result.append(lang);
    }
    return result;
}

// This one order is used both to sort FGetText and to search it; insert and search must agree on
// it.
int CompareCodes(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive);
}

} // namespace

TLanguages::TLanguages()
    : FLocales(SystemLocales())
{
}

TLanguages::TLanguages(QList<TLanguage> Locales)
    : FLocales(std::move(Locales))
{
}

QString TLanguages::NameFromLocaleID(int ID) const
{
    for (const TLanguage& l : FLocales)
        if (l.ID == ID)
            return l.Name;
    return QStringLiteral("<unknown>");
}

TLanguagesEx::TLanguagesEx()
{
    LoadNames();
}

TLanguagesEx::TLanguagesEx(QList<TLanguage> Locales)
    : TLanguages(std::move(Locales))
{
    LoadNames();
}

void TLanguagesEx::LoadNames()
{
    FISO639.clear();
    FISO3166.clear();
    FGetText.clear();
    auto addCode = [this](const QString& code, int id) {
        // Inserting at the lower bound keeps FGetText sorted as it grows.
        auto at = std::lower_bound(FGetText.begin(), FGetText.end(), code,
            [](const TCode& e, const QString& c) { return CompareCodes(e.Code, c) < 0; });
        // The earlier locale keeps a code.
        if (at != FGetText.end() && CompareCodes(at->Code, code) == 0)
            return;
        FGetText.insert(at, { code, id });
    };
    for (const TLanguage& l : std::as_const(FLocales)) {
        const bool hasCountry = !l.ISO3166.isEmpty() && l.ISO3166.size() <= MaxCodeLength;
        const bool hasLanguage = !l.ISO639.isEmpty() && l.ISO639.size() <= MaxCodeLength;
        if (hasCountry)
            FISO3166.append({ l.ISO3166, l.ID });
        // A locale without a usable language code still keeps its country code but gets no
        // catalogue code.
        if (!hasLanguage)
            continue;
        FISO639.append({ l.ISO639, l.ID });
        // Example: the first German locale with territory AT adds "de" and "de_AT"; a later one
        // with CH adds only "de_CH".
        addCode(l.ISO639, l.ID);
        if (hasCountry)
            addCode(l.ISO639 + QLatin1Char('_') + l.ISO3166, l.ID);
    }
}

int TLanguagesEx::GetGNUGetTextID(const QString& Code) const
{
    auto at = std::lower_bound(FGetText.begin(), FGetText.end(), Code,
        [](const TCode& e, const QString& c) { return CompareCodes(e.Code, c) < 0; });
    return at != FGetText.end() && CompareCodes(at->Code, Code) == 0 ? at->ID : 0;
}

// A code sorts before its longer forms, so an ID that holds both "de" and "de_DE" gives "de".
QString TLanguagesEx::GetGNUGetTextNames(int ID) const
{
    for (const TCode& e : FGetText)
        if (e.ID == ID)
            return e.Code;
    return QStringLiteral("<unknown>");
}

// Unlike GetGNUGetTextID, this compares with regard to case and scans in locale order; it returns
// 0 on a miss.
int TLanguagesEx::GetIDFromFromISO639Name(const QString& Code) const
{
    for (const TCode& e : FISO639)
        if (e.Code == Code)
            return e.ID;
    return 0;
}

QString TLanguagesEx::GetISO639NameFromID(int ID) const
{
    for (const TCode& e : FISO639)
        if (e.ID == ID)
            return e.Code;
    return QString();
}

int TLanguagesEx::GetIDFromISO3166Name(const QString& Code) const
{
    for (const TCode& e : FISO3166)
        if (e.Code == Code)
            return e.ID;
    return 0;
}

QString TLanguagesEx::GetISO3166NameFromID(int ID) const
{
    for (const TCode& e : FISO3166)
        if (e.ID == ID)
            return e.Code;
    return QString();
}

TLanguagesEx& LanguagesEx()
{
    static TLanguagesEx instance;
    return instance;
}
