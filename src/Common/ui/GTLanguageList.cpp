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
        const QString name = languages.NameFromLocaleID(languages.GetGNUGetTextID(code));
        AddLanguage(catalogues.DGetText(QStringLiteral("languages"), name), code);
    };
    const QStringList codes = catalogues.GetListOfLanguages(QStringLiteral("default"));
    for (const QString& code : codes)
        addInstalled(code);
    if (!codes.contains(QStringLiteral("en")))
        addInstalled(QStringLiteral("en"));
}

QString TGTLanguageList::getCode(const QString& Name) const
{
    for (int i = 0; i < fNames.size(); ++i)
        if (fNames[i].compare(Name, Qt::CaseInsensitive) == 0)
            return fCodes[i];
    return QString();
}

QString TGTLanguageList::getName(const QString& Code) const
{
    int at = fCodes.indexOf(Code);
    // "pt_BR" falls back to "pt"; "fil_PH" to "fil", never to the "fi" of another language.
    if (at < 0) {
        const QString language = LanguagePart(Code);
        if (language != Code)
            at = fCodes.indexOf(language);
    }
    return at >= 0 ? fNames[at] : QString();
}

void TGTLanguageList::SetInstalledOnly(bool Value)
{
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
