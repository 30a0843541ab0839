/*
 * Keeps two parallel lists, display names and catalogue codes, filled by LoadLanguages from either
 * the ten fixed entries or the installed catalogues of the "default" domain, each name translated
 * in the "languages" domain. Lookups go from name to code and from code to name. LanguageList
 * creates and loads one process-wide list on first call, and FreeLanguageList drops it.
 */
#include "Common/ui/GTLanguageList.h"

#include "Common/ui/GTLanguagesEx.h"
#include "platform/MoCatalog.h"
#include <memory>

namespace {

const struct {
    const char* Name;
    const char* Code;
} FixedLanguages[] = {
    { "Danish", "da" },
    { "German", "de" },
    { "English", "en" },
    { "Spanish", "es" },
    { "French", "fr" },
    { "Italian", "it" },
    { "Dutch", "nl" },
    { "Norwegian", "no" },
    { "Russian", "ru" },
    { "Swedish", "sv" },
};

// The holder that LanguageList and FreeLanguageList share; once reset it is empty, so the next
// LanguageList builds and loads a new list.
std::unique_ptr<TGTLanguageList>& Instance()
{
    static std::unique_ptr<TGTLanguageList> list;
    return list;
}

} // namespace

TGTLanguageList::TGTLanguageList(TGetText* Catalogues, const TLanguagesEx* Languages)
    : FCatalogues(Catalogues)
    , FLanguages(Languages)
{
}

TGetText& TGTLanguageList::Catalogues() const
{
    return FCatalogues ? *FCatalogues : DefaultInstance();
}

const TLanguagesEx& TGTLanguageList::Languages() const
{
    return FLanguages ? *FLanguages : LanguagesEx();
}

// There is no duplicate check; index i of fNames always belongs to index i of fCodes.
void TGTLanguageList::AddLanguage(const QString& Name, const QString& Code)
{
    fNames.append(Name);
    fCodes.append(Code);
}

void TGTLanguageList::LoadLanguages()
{
    fNames.clear();
    fCodes.clear();
    TGetText& catalogues = Catalogues();
    if (!fInstalledOnly) {
        for (const auto& l : FixedLanguages)
            AddLanguage(catalogues.DGetText(QStringLiteral("languages"), QString::fromLatin1(l.Name)),
                QString::fromLatin1(l.Code));
        return;
    }
    const TLanguagesEx& languages = Languages();
    auto addInstalled = [&](const QString& code) {
        // A catalogue folder may carry a codeset or a modifier ("sr@latin", "de_AT.utf8") that no locale
        // names: it is named by its nearest form that a locale has.
        int id = 0;
        // When no form is known to a locale, id stays 0 and the name is whatever NameFromLocaleID
        // gives for 0.
        for (const QString& form : LanguageFallbacks(code))
            if ((id = languages.GetGNUGetTextID(form)) != 0)
                break;
        const QString name = languages.NameFromLocaleID(id);
        AddLanguage(catalogues.DGetText(QStringLiteral("languages"), name), code);
    };
    const QStringList codes = catalogues.GetListOfLanguages(QStringLiteral("default"));
    for (const QString& code : codes)
        addInstalled(code);
    // English is offered even without a catalogue of its own; the test is exact, so an installed
    // "en_GB" still adds "en".
    if (!codes.contains(QStringLiteral("en")))
        addInstalled(QStringLiteral("en"));
}

// The first match wins; the result is empty when no name matches.
QString TGTLanguageList::getCode(const QString& Name) const
{
    for (int i = 0; i < fNames.size(); ++i)
        if (fNames[i].compare(Name, Qt::CaseInsensitive) == 0)
            return fCodes[i];
    return QString();
}

QString TGTLanguageList::getName(const QString& Code) const
{
    // "pt_BR" falls back to "pt" and "sr_RS@latin" to "sr@latin" before "sr", in the order catalogues
    // are looked for; "fil_PH" falls back to "fil", never to the "fi" of another language.
    for (const QString& code : LanguageFallbacks(Code)) {
        const int at = fCodes.indexOf(code);
        if (at >= 0)
            return fNames[at];
    }
    return QString();
}

void TGTLanguageList::SetInstalledOnly(bool Value)
{
    // An unchanged mode keeps the list as it was loaded.
    if (Value == fInstalledOnly)
        return;
    fInstalledOnly = Value;
    LoadLanguages();
}

TGTLanguageList* LanguageList()
{
    auto& list = Instance();
    if (!list) {
        list = std::make_unique<TGTLanguageList>();
        list->LoadLanguages();
    }
    return list.get();
}

void FreeLanguageList()
{
    Instance().reset();
}
