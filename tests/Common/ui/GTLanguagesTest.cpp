// Locale codes and the list of user-interface languages, over a locale list and catalogues of the
// tests' own.
#include "Common/ui/GTLanguageList.h"
#include "Common/ui/GTLanguagesEx.h"
#include "platform/MoCatalog.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Lets gtest print QString values as quoted text in failure messages.
static void PrintTo(const QString& Text, std::ostream* Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

// Folder of the tests' catalogues, one subfolder per language.
const QString LocaleDir = QStringLiteral(QS_TEST_DATA "/locale");

// Each entry gives identifier, name, language code and territory code. Two German locales share
// "de", and the last three have an empty territory, four-letter codes and an empty language.
QList<TLanguage> TestLocales()
{
    return {
        { 11, "German (Germany)", "de", "DE" },
        { 12, "German (Austria)", "de", "AT" },
        { 13, "English (United States)", "en", "US" },
        { 14, "French (France)", "fr", "FR" },
        { 15, "Nowhere", "xx", "" },
        { 16, "Long codes", "abcd", "WXYZ" },
        { 17, "No language", "", "NL" },
    };
}

} // namespace

TEST(LanguagesExTest, CodesAndIdentifiers)
{
    const TLanguagesEx langs(TestLocales());
    const struct {
        const char* Code;
        int ID;
    } byCode[] = {
        { "de", 11 }, // the first German locale owns the bare language code
        { "DE", 11 },
        { "de_DE", 11 },
        { "De_at", 12 },
        { "xx", 15 },
        { "xx_", 0 },
        { "abcd", 0 },
        { "NL", 0 },
        { "", 0 },
    };
    for (const auto& c : byCode)
        EXPECT_EQ(langs.GetGNUGetTextID(c.Code), c.ID) << c.Code;

    EXPECT_EQ(langs.GetGNUGetTextNames(11), "de");
    // The locale that owns the bare code is named by the language alone; others get language and
    // territory joined by an underscore.
    EXPECT_EQ(langs.GetGNUGetTextNames(12), "de_AT");
    EXPECT_EQ(langs.GetGNUGetTextNames(99), "<unknown>");
    EXPECT_EQ(langs.GetIDFromFromISO639Name("de"), 11);
    EXPECT_EQ(langs.GetIDFromFromISO639Name("abcd"), 0);
    EXPECT_EQ(langs.GetISO639NameFromID(14), "fr");
    EXPECT_EQ(langs.GetISO639NameFromID(17), "");
    EXPECT_EQ(langs.GetIDFromISO3166Name("NL"), 17);
    EXPECT_EQ(langs.GetISO3166NameFromID(15), "");
    // The four-letter territory "WXYZ" comes back empty, like the missing one of entry 15.
    EXPECT_EQ(langs.GetISO3166NameFromID(16), "");
    EXPECT_EQ(langs.NameFromLocaleID(0), "<unknown>");
}

TEST(LanguagesExTest, SystemListKnowsCommonLanguages)
{
    TLanguagesEx& langs = LanguagesEx();
    ASSERT_GT(langs.Count(), 10);
    QSet<int> ids;
    for (int i = 0; i < langs.Count(); ++i) {
        EXPECT_NE(langs.Locale(i).ID, 0);
        ids.insert(langs.Locale(i).ID);
    }
    // The set drops duplicates, so an equal size means no two locales share an identifier.
    EXPECT_EQ(ids.size(), langs.Count()); // each locale has an identifier of its own
    for (const char* code : { "de", "en", "fr", "ru", "ja" }) {
        const int id = langs.GetGNUGetTextID(code);
        ASSERT_NE(id, 0) << code;
        // The upper-case form must give the same identifier as the lower-case one.
        EXPECT_EQ(langs.GetGNUGetTextID(QString(code).toUpper()), id);
        EXPECT_EQ(langs.GetISO639NameFromID(id), code);
        EXPECT_NE(langs.NameFromLocaleID(id), "<unknown>");
    }
    EXPECT_NE(langs.GetGNUGetTextID("de_AT"), 0);
}

class LanguageList_ : public ::testing::Test {
protected:
    void SetUp() override
    {
        FCatalogues.SetDefaultLocaleFolder(LocaleDir);
        // With German active, locale names found in the "languages" catalogue come back
        // translated, as "Deutsch (Deutschland)" below.
        FCatalogues.UseLanguage("de");
    }
    TGetText FCatalogues;
    TLanguagesEx FLocales { TestLocales() };
};

TEST_F(LanguageList_, InstalledCataloguesThenEnglish)
{
    TGTLanguageList list(&FCatalogues, &FLocales);
    EXPECT_EQ(list.Count(), 0); // creation does not load
    list.LoadLanguages();
    // Installed catalogues come first, in the order they are listed here, and English is appended
    // last.
    EXPECT_EQ(list.Codes(), QStringList({ "de", "fr", "en" }));
    // Names are the locale's name, looked up in the "languages" domain.
    EXPECT_EQ(
        list.Names(), QStringList({ "Deutsch (Deutschland)", "French (France)", "English (United States)" }));
    // Lookup by name ignores case; an unknown name gives an empty code.
    EXPECT_EQ(list.getCode("french (FRANCE)"), "fr");
    EXPECT_EQ(list.getCode("Klingon"), "");
    EXPECT_EQ(list.getName("fr"), "French (France)");

    list.AddLanguage("Portuguese", "pt");
    list.AddLanguage("Finnish", "fi");
    list.AddLanguage("Assamese", "as");
    list.AddLanguage("Serbian", "sr");
    list.AddLanguage("Serbian (Latin)", "sr@latin");
    const struct {
        const char* Code;
        const char* Name;
    } byCode[] = {
        { "pt_BR", "Portuguese" },
        { "pt@latin", "Portuguese" },
        { "p", "" },
        { "xx_YY", "" },
        { "fi_FI", "Finnish" },
        { "fil_PH", "" }, // Filipino is not Finnish
        { "fil", "" },
        { "ast_ES", "" }, // nor Asturian Assamese
        // The modifier weighs more than the territory, as when catalogues are looked for.
        { "sr_RS@latin", "Serbian (Latin)" },
        { "sr_RS.UTF-8@latin", "Serbian (Latin)" },
        { "sr_RS.UTF-8", "Serbian" },
    };
    for (const auto& c : byCode)
        EXPECT_EQ(list.getName(c.Code), c.Name) << c.Code;
    // Once a language of its own is added, "fil_PH" resolves to it.
    list.AddLanguage("Filipino", "fil");
    EXPECT_EQ(list.getName("fil_PH"), "Filipino");
}

TEST_F(LanguageList_, EnglishAloneOrOnce)
{
    QTemporaryDir dir;
    FCatalogues.SetDefaultLocaleFolder(dir.path());
    TGTLanguageList list(&FCatalogues, &FLocales);
    list.LoadLanguages();
    // With no catalogue installed the list holds only English.
    EXPECT_EQ(list.Codes(), QStringList({ "en" }));

    // The French catalogue is copied in, because only the folder name decides the code.
    for (const char* lang : { "en", "ru" }) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QString(lang) + "/LC_MESSAGES"));
        ASSERT_TRUE(QFile::copy(
            LocaleDir + "/fr/LC_MESSAGES/default.mo", dir.path() + "/" + lang + "/LC_MESSAGES/default.mo"));
    }
    list.LoadLanguages();
    // An installed "en" is listed once, and reloading replaces the earlier list rather than adding
    // to it.
    EXPECT_EQ(list.Codes(), QStringList({ "en", "ru" }));
    // A code no locale has gets the name of an unknown locale.
    EXPECT_EQ(list.getName("ru"), "<unknown>");
}

TEST_F(LanguageList_, CatalogueFoldersAreNamedByTheirNearestLocale)
{
    QTemporaryDir dir;
    FCatalogues.SetDefaultLocaleFolder(dir.path());
    for (const char* lang : { "de_AT.utf8", "fr@euro", "xx_YY", "zz@latin" }) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QString(lang) + "/LC_MESSAGES"));
        ASSERT_TRUE(QFile::copy(
            LocaleDir + "/fr/LC_MESSAGES/default.mo", dir.path() + "/" + lang + "/LC_MESSAGES/default.mo"));
    }
    TGTLanguageList list(&FCatalogues, &FLocales);
    list.LoadLanguages();
    // Folder names are kept as codes, encoding and modifier included, and English is still
    // appended.
    EXPECT_EQ(list.Codes(), QStringList({ "de_AT.utf8", "fr@euro", "xx_YY", "zz@latin", "en" }));
    // Names come from the nearest locale: "xx_YY" falls back to the language-only "Nowhere", while
    // "zz" matches no locale.
    EXPECT_EQ(list.Names(),
        QStringList(
            { "German (Austria)", "French (France)", "Nowhere", "<unknown>", "English (United States)" }));
}

TEST_F(LanguageList_, FixedListOfTenAndNoReloadForTheSameValue)
{
    TGTLanguageList list(&FCatalogues, &FLocales);
    list.LoadLanguages();
    list.SetInstalledOnly(false);
    EXPECT_FALSE(list.InstalledOnly());
    // Without the installed-only restriction the list is a fixed set of ten codes, named through
    // the active catalogue where it has a translation.
    EXPECT_EQ(list.Codes(), QStringList({ "da", "de", "en", "es", "fr", "it", "nl", "no", "ru", "sv" }));
    EXPECT_EQ(list.getName("de"), "Deutsch");
    EXPECT_EQ(list.getName("en"), "Englisch");
    EXPECT_EQ(list.getName("da"), "Danish");

    list.AddLanguage("Extra", "xx");
    // Setting the same value again does not reload, so the added entry survives and the count is
    // 11.
    list.SetInstalledOnly(false);
    EXPECT_EQ(list.Count(), 11);
    list.SetInstalledOnly(true);
    // Turning the restriction back on reloads the installed catalogues and drops the added entry.
    EXPECT_EQ(list.Codes(), QStringList({ "de", "fr", "en" }));
}

TEST(LanguageListTest, ProcessWideListIsBuiltOnceAndFreed)
{
    TGTLanguageList* first = LanguageList();
    ASSERT_TRUE(first);
    // Later calls return the same list until it is freed.
    EXPECT_EQ(LanguageList(), first);
    EXPECT_TRUE(first->Codes().contains("en"));
    FreeLanguageList();
    // After freeing, the next call builds a new list; the final free leaves none behind for later
    // tests.
    EXPECT_TRUE(LanguageList()->Codes().contains("en"));
    FreeLanguageList();
}
