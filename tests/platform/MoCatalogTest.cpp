// Catalogue reader, text domains and the re-translation of widget trees, against catalogues compiled
// with msgfmt (tests/data/locale) and hand-built files for the malformed cases.
#include "platform/MoCatalog.h"
#include "ByteTempDir.h"
#include "platform/CodePage.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/stat.h>

// Lets gtest print QString values as quoted UTF-8 in failure messages.
static void PrintTo(const QString& Text, std::ostream* Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

// Catalogues compiled with msgfmt, with one folder per language holding LC_MESSAGES/default.mo.
const QString LocaleDir = QStringLiteral(QS_TEST_DATA "/locale");

// A catalogue file in either byte order: the header, both string tables, then the strings.
QByteArray BuildMo(const QList<QPair<QByteArray, QByteArray>>& Entries, bool BigEndian)
{
    QByteArray out;
    // Appends one 32-bit word in the chosen byte order.
    auto word = [&out, BigEndian](quint32 v) {
        char b[4];
        if (BigEndian)
            qToBigEndian(v, b);
        else
            qToLittleEndian(v, b);
        out.append(b, 4);
    };
    const quint32 n = Entries.size();
    // The header is seven words, 28 bytes, so the table of originals starts there. Each table
    // entry is a length and an offset, 8 bytes, and the strings begin after both tables. With two
    // entries, the originals' table is at 28, the translations' table at 44 and the strings at 60.
    const quint32 originals = 28, translations = originals + 8 * n;
    quint32 at = translations + 8 * n;
    // Magic, revision 0, entry count and the two table offsets, followed by a hash table of size 0
    // at offset 0, so the file has no hash table.
    word(0x950412de);
    word(0);
    word(n);
    word(originals);
    word(translations);
    word(0);
    word(0);
    QByteArray strings;
    // The first pass writes the originals' entries and the second the translations'. Each length
    // leaves out the terminating zero, which is still stored.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& e : Entries) {
            const QByteArray& s = pass == 0 ? e.first : e.second;
            word(s.size());
            // The offset is where the string will land once strings is appended after the tables.
            word(at + strings.size());
            strings += s + '\0';
        }
    return out + strings;
}

class Catalogue : public ::testing::Test {
protected:
    // Saves the global instance's folder and languages and points it at the test catalogues.
    // TearDown restores both, so later tests see the earlier state.
    void SetUp() override
    {
        FSavedFolder = DefaultInstance().DefaultLocaleFolder();
        FSavedLanguages = DefaultInstance().GetLanguages();
        DefaultInstance().SetDefaultLocaleFolder(LocaleDir);
    }
    void TearDown() override
    {
        DefaultInstance().SetDefaultLocaleFolder(FSavedFolder);
        DefaultInstance().UseLanguages(FSavedLanguages);
    }
    QString FSavedFolder;
    QStringList FSavedLanguages;
};

} // namespace

TEST(MoCatalogTest, LooksUpCompiledEntries)
{
    TMoCatalog mo;
    ASSERT_TRUE(mo.LoadFromFile(LocaleDir + "/de/LC_MESSAGES/default.mo"));
    EXPECT_EQ(mo.Charset(), "UTF-8");
    const struct {
        const char* Id;
        QString Expected; // null: no translation
    } cases[] = {
        { "Cancel", "Abbrechen" }, { "&OK", QString::fromUtf8("&Übernehmen") },
        { "Untranslated", QString() }, // an empty translation counts as none
        { "Absent", QString() }, { "", QString() }, // the header entry is no translation
        { "%d row", "%d Zeile" }, // plural: the singular's first form
        { "%d rows", QString() }, { "File", "Datei" }, // the entry with a context is a different one
        { "cancel", QString() }, // ids are case-sensitive
    };
    // Text and nullness must both match, since a missing translation is a null QString rather than
    // an empty one.
    for (const auto& c : cases) {
        const QString got = mo.Lookup(QString::fromUtf8(c.Id));
        EXPECT_EQ(got, c.Expected) << c.Id;
        EXPECT_EQ(got.isNull(), c.Expected.isNull()) << c.Id;
    }
}

TEST(MoCatalogTest, ReadsBothByteOrders)
{
    for (bool big : { false, true }) {
        TMoCatalog mo;
        // The header declares ISO-8859-1, so ids and translations given as Latin-1 bytes must be
        // decoded. Count is 2 for three entries because the header entry is not counted.
        ASSERT_TRUE(mo.LoadFromData(
            BuildMo({ { "", "Content-Type: text/plain; charset=ISO-8859-1\n" }, { "Yes", "Ja" },
                        { "Caf\xe9",
                            "K\xe4"
                            "ffchen" } },
                big)));
        EXPECT_EQ(mo.Count(), 2);
        EXPECT_EQ(mo.Lookup("Yes"), "Ja");
        EXPECT_EQ(mo.Lookup(QString::fromUtf8("Café")), QString::fromUtf8("Käffchen"));
    }
}

TEST(MoCatalogTest, RefusesMalformedFilesWhole)
{
    const QByteArray good = BuildMo({ { "Yes", "Ja" }, { "No", "Nein" } }, false);
    // Copies the good file and overwrites one little-endian word at the given byte offset.
    auto patched = [&good](int offset, quint32 value) {
        QByteArray d = good;
        qToLittleEndian(value, d.data() + offset);
        return d;
    };
    // Offset 8 is the count and 12 the originals' table offset. 28 + 4 is the first original's
    // string offset and 28 + 12 the second original's. 28 + 16 + 8 is the second translation's
    // length, since the translation table starts at 28 + 8 * 2.
    const struct {
        const char* What;
        QByteArray Data;
    } cases[] = {
        { "empty", QByteArray() }, { "short header", good.left(27) }, { "bad magic", patched(0, 0x12345678) },
        { "major revision 2", patched(4, 0x20000) }, { "count beyond the file", patched(8, 0x7fffffff) },
        { "table beyond the file", patched(12, 0xfffffff0) },
        { "string offset beyond the file", patched(28 + 4, good.size()) },
        { "string length beyond the file", patched(28 + 8 * 2 + 8, 0xffffffff) },
        { "offset and length wrapping", patched(28 + 12, 0xfffffff0) },
        { "cut in the strings", good.left(good.size() - 3) },
        { "last string without its zero", good.left(good.size() - 1) },
        { "a string without its zero", patched(28 + 8 * 2, 3) }, // "Ja" said to be "Ja\0N"
    };
    // A refused file must leave nothing behind: no entries and no translations.
    for (const auto& c : cases) {
        TMoCatalog mo;
        EXPECT_FALSE(mo.LoadFromData(c.Data)) << c.What;
        EXPECT_EQ(mo.Count(), 0) << c.What;
        EXPECT_TRUE(mo.Lookup("Yes").isNull()) << c.What;
    }
    TMoCatalog mo;
    EXPECT_TRUE(mo.LoadFromData(good));
    // A failed load also drops a catalogue that was loaded before it.
    EXPECT_FALSE(mo.LoadFromFile(LocaleDir + "/missing.mo"));
    EXPECT_EQ(mo.Count(), 0);
}

TEST(MoCatalogTest, AcceptsBothDefinedRevisions)
{
    // Revision 1 only adds system-dependent strings; minor revisions change nothing that is read here.
    for (quint32 revision : { 0x0u, 0x1u, 0x10000u, 0x10001u }) {
        QByteArray data = BuildMo({ { "Yes", "Ja" } }, false);
        // The revision word sits at offset 4. Each of these values loads, while 0x20000 in the
        // malformed cases is refused.
        qToLittleEndian(revision, data.data() + 4);
        TMoCatalog mo;
        EXPECT_TRUE(mo.LoadFromData(data)) << revision;
        EXPECT_EQ(mo.Lookup("Yes"), "Ja") << revision;
    }
}

// Every catalogue was made by msgfmt from a .po in its own character set; the expected texts are
// what python3's gettext returns for the same file.
TEST(MoCatalogTest, DecodesTheCharsetItsHeaderNames)
{
    // A context is joined to its id by the character 4, the gettext convention for entries with
    // msgctxt.
    const QString ctxOpen = QStringLiteral("menu") + QChar(4) + QStringLiteral("Open");
    const struct {
        const char* File;
        const char* Charset;
        QList<QPair<QString, QString>> Texts; // msgid (UTF-8 here), what python's gettext returns
    } cases[] = {
        { "utf-8", "UTF-8",
            { { "Cancel", "Отмена" }, { "Café", "Кафе ☕" }, { "Файл", "Файл базы данных — «ёлка» €" },
                { "Größe", "Größe" }, { ctxOpen, "Открыть" }, { "%d file", "%d файл" } } },
        { "iso-8859-1", "ISO-8859-1",
            { { "Cancel", "Annuler" }, { "Café", "Café crème à ½ prix" }, { "Größe", "Taille «ÿ» ©" },
                { "Price in €", "Price in €" }, { "Файл", "Файл" }, { ctxOpen, "Ouvrir" },
                { "%d file", "%d fichier" } } },
        { "iso-8859-15", "ISO-8859-15",
            { { "Cancel", "Annuler" }, { "Price in €", "Prix en € (œuvre)" },
                { "Œuvre", "Œuvre complète, Šárka Žižka" }, { "Café", "Café" }, { ctxOpen, "Ouvrir" } } },
        { "cp1252", "CP1252",
            { { "Cancel", "Abbrechen" }, { "Price in €", "Preis in € – „gut“…" }, { "Œuvre", "Werk ‰ • ™ Ÿ" },
                { ctxOpen, "Öffnen" } } },
        { "cp1251", "CP1251",
            { { "Cancel", "Отмена" }, { "Файл", "Файл базы данных" }, { "Ёлка", "Ёлка и ёж №1" },
                { "Café", "Café" }, { ctxOpen, "Открыть" }, { "%d file", "%d файл" } } },
        { "koi8-r", "KOI8-R",
            { { "Cancel", "Отмена" }, { "Файл", "Файл базы данных" }, { "Ёлка", "Ёлка и ёж" },
                { ctxOpen, "Открыть" }, { "%d file", "%d файл" } } },
    };
    // The charset name comes from each file's header, and a TGetText bound to the same file must
    // give the same texts. An id missing from the catalogue comes back unchanged.
    for (const auto& c : cases) {
        const QString file = LocaleDir + "/charsets/" + c.File + ".mo";
        TMoCatalog mo;
        ASSERT_TRUE(mo.LoadFromFile(file)) << c.File;
        EXPECT_EQ(mo.Charset(), c.Charset) << c.File;
        TGetText gt;
        gt.BindTextDomainToFile("charset", file);
        for (const auto& [id, text] : c.Texts) {
            EXPECT_EQ(gt.DGetText("charset", id), text) << c.File << " " << id.toStdString();
            EXPECT_EQ(gt.DGetText("charset", "Absent"), "Absent") << c.File;
        }
    }
}

TEST(MoCatalogTest, UnknownCharsetReadsAsUtf8)
{
    // A placeholder charset, a Content-Type without a charset and an empty header all fall back to
    // UTF-8, so the UTF-8 bytes decode as such.
    for (const char* header :
        { "Content-Type: text/plain; charset=CHARSET\n", "Content-Type: text/plain\n", "" }) {
        TMoCatalog mo;
        ASSERT_TRUE(
            mo.LoadFromData(BuildMo({ { "", header }, { "K\xc3\xa4se", "Fromage \xc3\xa0" } }, false)));
        EXPECT_EQ(mo.Charset(), "UTF-8") << header;
        EXPECT_EQ(mo.Lookup(QString::fromUtf8("Käse")), QString::fromUtf8("Fromage à")) << header;
    }
}

TEST_F(Catalogue, LanguageFallsBackToItsLanguagePart)
{
    // Territory, codeset and modifier are dropped until a language folder exists. "d" matches no
    // folder, and an empty name gives no translation.
    TGetText gt;
    gt.SetDefaultLocaleFolder(LocaleDir);
    const struct {
        const char* Language;
        const char* Cancel;
    } cases[] = {
        { "de", "Abbrechen" },
        { "de_AT", "Abbrechen" },
        { "de_AT.UTF-8@euro", "Abbrechen" },
        { "fr_CA", "Annuler" },
        { "en_US", "Cancel" },
        { "", "Cancel" },
        { "d", "Cancel" },
    };
    for (const auto& c : cases) {
        gt.UseLanguage(c.Language);
        EXPECT_EQ(gt.GetText("Cancel"), c.Cancel) << c.Language;
        EXPECT_EQ(gt.GetText("Absent"), "Absent");
    }
}

TEST(MoCatalogTest, FallbacksDropCodesetTerritoryAndModifierOnly)
{
    // The modifier is kept as long as possible and dropped only after every form with it has been
    // tried. Within each group the territory comes before the bare language, and a codeset is
    // tried as given, then in normal form: lower case without punctuation, with "iso" put before a
    // name that is only digits.
    const struct {
        const char* Language;
        QStringList Tries;
    } cases[] = {
        { "de_AT.UTF-8@euro",
            { "de_AT.UTF-8@euro", "de_AT.utf8@euro", "de_AT@euro", "de.UTF-8@euro", "de.utf8@euro", "de@euro",
                "de_AT.UTF-8", "de_AT.utf8", "de_AT", "de.UTF-8", "de.utf8", "de" } },
        // A codeset already in normal form is tried once.
        { "de_DE.utf8", { "de_DE.utf8", "de_DE", "de.utf8", "de" } },
        { "de_DE.8859-1", { "de_DE.8859-1", "de_DE.iso88591", "de_DE", "de.8859-1", "de.iso88591", "de" } },
        { "ca_ES@valencia", { "ca_ES@valencia", "ca@valencia", "ca_ES", "ca" } },
        { "fil_PH", { "fil_PH", "fil" } }, { "ast_ES", { "ast_ES", "ast" } },
        { "sr@latin", { "sr@latin", "sr" } }, { "de_@", { "de" } }, { "de", { "de" } }, { "d", { "d" } },
        { "C", { "C" } }, { "", {} }, { "_DE", { "_DE" } }, // no language: the name as it stands
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageFallbacks(c.Language), c.Tries) << c.Language;
}

TEST(MoCatalogTest, EnvironmentGivesTheLanguagesAsGettextDoes)
{
    // LC_ALL, then LC_MESSAGES, then LANG choose the locale, and "C" is used if none is set.
    // LANGUAGE, a colon list whose empty items are skipped, overrides that choice unless the
    // locale is C or POSIX.
    const struct {
        QStringList Variables; // NAME=value
        QStringList Languages;
    } cases[] = {
        { {}, { "C" } },
        { { "LANG=de_DE.UTF-8" }, { "de_DE.UTF-8" } },
        { { "LC_MESSAGES=fr_FR", "LANG=de_DE" }, { "fr_FR" } },
        { { "LC_ALL=it", "LC_MESSAGES=fr_FR", "LANG=de_DE" }, { "it" } },
        { { "LC_ALL=", "LC_MESSAGES=", "LANG=de_DE" }, { "de_DE" } }, // set but empty counts as unset
        { { "LANGUAGE=fr:de", "LANG=en_US.UTF-8" }, { "fr", "de" } },
        { { "LANGUAGE=:fr::de:", "LC_ALL=en_US" }, { "fr", "de" } },
        { { "LANGUAGE=", "LANG=de_DE" }, { "de_DE" } },
        { { "LANGUAGE=:", "LANG=de_DE" }, {} },
        // In the C locale LANGUAGE is not read.
        { { "LANGUAGE=fr:de" }, { "C" } },
        { { "LANGUAGE=fr:de", "LANG=C" }, { "C" } },
        { { "LANGUAGE=fr:de", "LC_ALL=POSIX", "LANG=de_DE" }, { "POSIX" } },
        { { "LANGUAGE=fr:de", "LANG=C.UTF-8" }, { "fr", "de" } },
    };
    for (const auto& c : cases) {
        QProcessEnvironment env;
        // Splits at the first '=' only, so a value may itself contain one.
        for (const QString& v : c.Variables)
            env.insert(v.section('=', 0, 0), v.section('=', 1));
        EXPECT_EQ(EnvironmentLanguages(env), c.Languages) << c.Variables.join(' ').toStdString();
    }
}

// Three-letter languages must not take the catalogue of the two-letter one they start with.
TEST_F(Catalogue, ThreeLetterLanguagesKeepToTheirOwn)
{
    // Each folder holds a copy of the de or fr catalogue, so the translation of Cancel tells which
    // folder was used.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* Folder;
        const char* Source; // Abbrechen or Annuler, to tell the catalogues apart
    } installed[] = { { "fi", "de" }, { "as", "fr" }, { "sr@latin", "fr" }, { "sr", "de" } };
    for (const auto& i : installed) {
        const QString folder = dir.path() + "/" + i.Folder + "/LC_MESSAGES";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(
            QFile::copy(LocaleDir + "/" + i.Source + "/LC_MESSAGES/default.mo", folder + "/default.mo"));
    }
    TGetText gt;
    gt.SetDefaultLocaleFolder(dir.path());
    // fil and ast must not fall back to fi or as. fi_FI reaches fi, as_IN.UTF-8 reaches as,
    // sr_RS@latin finds sr@latin before sr, and sr_RS reaches sr.
    const struct {
        const char* Language;
        const char* Cancel;
    } cases[] = {
        { "fil_PH", "Cancel" },
        { "fil", "Cancel" },
        { "ast_ES", "Cancel" },
        { "ast", "Cancel" },
        { "fi_FI", "Abbrechen" },
        { "fi", "Abbrechen" },
        { "as_IN.UTF-8", "Annuler" },
        { "sr_RS@latin", "Annuler" },
        { "sr_RS", "Abbrechen" },
    };
    for (const auto& c : cases) {
        gt.UseLanguage(c.Language);
        EXPECT_EQ(gt.GetText("Cancel"), c.Cancel) << c.Language;
    }
}

TEST_F(Catalogue, DomainsBoundToFoldersAndFiles)
{
    TGetText gt;
    gt.SetDefaultLocaleFolder(LocaleDir);
    gt.UseLanguage("de");
    // The languages domain exists only in the de folder.
    EXPECT_EQ(gt.DGetText("languages", "German"), "Deutsch");
    EXPECT_EQ(gt.DGetText("nosuchdomain", "German"), "German");
    gt.BindTextDomainToFile("langcode", LocaleDir + "/languagecodes.mo");
    EXPECT_EQ(gt.DGetText("langcode", "fr"), "French");
    gt.UseLanguage("fr"); // a file binding serves every language
    EXPECT_EQ(gt.DGetText("langcode", "fr"), "French");
    // languages has no fr catalogue, so German stays as it is.
    EXPECT_EQ(gt.DGetText("languages", "German"), "German");

    QTemporaryDir empty;
    // Binding default to an empty folder leaves texts untranslated and lists no languages. Binding
    // it back restores fr, which is still the language in use.
    gt.BindTextDomain("default", empty.path());
    EXPECT_EQ(gt.GetText("Cancel"), "Cancel");
    EXPECT_TRUE(gt.GetListOfLanguages("default").isEmpty());
    gt.BindTextDomain("default", LocaleDir);
    EXPECT_EQ(gt.GetText("Cancel"), "Annuler");
    // Languages are listed per domain, from the folders that hold that domain's catalogue.
    EXPECT_EQ(gt.GetListOfLanguages("default"), QStringList({ "de", "fr" }));
    EXPECT_EQ(gt.GetListOfLanguages("languages"), QStringList({ "de" }));
}

// A program folder whose name is not UTF-8 still finds its catalogues.
TEST_F(Catalogue, FoldersWhoseNamesAreNotUtf8)
{
    TByteTempDir dir;
    ASSERT_TRUE(dir.isValid());
    // The last path component is two raw bytes that are not valid UTF-8, so the folders are made
    // with mkdir on the raw bytes.
    const QByteArray locale = CodePage::EncodeName(dir.path()) + "/\xff\x80";
    for (const QByteArray& sub : { QByteArray(), QByteArray("/de"), QByteArray("/de/LC_MESSAGES") })
        ASSERT_EQ(mkdir((locale + sub).constData(), 0700), 0);
    // DecodeName gives the QString the program would see, and opening a file must encode it back
    // to the same bytes.
    const QString folder = CodePage::DecodeName(locale);
    // The file is copied under a plain name first, then moved by rename on raw bytes, so Qt's path
    // conversion plays no part in placing it.
    ASSERT_TRUE(QFile::copy(LocaleDir + "/de/LC_MESSAGES/default.mo", dir.filePath("default.mo")));
    ASSERT_EQ(rename(CodePage::EncodeName(dir.filePath("default.mo")).constData(),
                  (locale + "/de/LC_MESSAGES/default.mo").constData()),
        0);

    TMoCatalog mo;
    EXPECT_TRUE(mo.LoadFromFile(folder + "/de/LC_MESSAGES/default.mo"));
    EXPECT_EQ(mo.Lookup("Cancel"), "Abbrechen");
    TGetText gt;
    gt.BindTextDomain("default", folder);
    gt.UseLanguage("de");
    EXPECT_EQ(gt.GetText("Cancel"), "Abbrechen");
    EXPECT_EQ(gt.GetListOfLanguages("default"), QStringList({ "de" }));
}

TEST_F(Catalogue, WidgetTreesAreTranslatedFromTheirOriginalTexts)
{
    // Window title, menu title and menu action share "Help", the label and button differ, and one
    // label has no translation.
    QWidget form;
    form.setWindowTitle("Help");
    auto* label = new QLabel("Language", &form);
    auto* button = new QPushButton("Cancel", &form);
    auto* menu = new QMenu("Help", &form);
    QAction* action = menu->addAction("Cancel");
    auto* untouched = new QLabel("Not in the catalogue", &form);

    const struct {
        const char* Language;
        const char* Title;
        const char* Label;
        const char* Button;
    } steps[] = {
        { "de", "Hilfe", "Sprache", "Abbrechen" },
        { "fr", "Aide", "Language", "Annuler" }, // from the original, not from the German
        { "en", "Help", "Language", "Cancel" },
        { "de", "Hilfe", "Sprache", "Abbrechen" },
    };
    // Each step translates from the texts first seen, so going from de to fr gives French rather
    // than a translation of the German.
    for (const auto& s : steps) {
        DefaultInstance().UseLanguage(s.Language);
        TranslateComponent(&form);
        EXPECT_EQ(form.windowTitle(), s.Title) << s.Language;
        EXPECT_EQ(label->text(), s.Label) << s.Language;
        EXPECT_EQ(button->text(), s.Button) << s.Language;
        EXPECT_EQ(menu->title(), s.Title) << s.Language;
        EXPECT_EQ(menu->menuAction()->text(), s.Title) << s.Language;
        EXPECT_EQ(action->text(), s.Button) << s.Language;
        EXPECT_EQ(untouched->text(), "Not in the catalogue");
    }
    // A text the program set meanwhile becomes the new original.
    label->setText("Help");
    DefaultInstance().UseLanguage("fr");
    TranslateComponent(&form);
    EXPECT_EQ(label->text(), "Aide");
    // A null component is passed too; the test only requires the call to return.
    TranslateComponent(nullptr);
}

namespace {

// Which catalogue the environment picks from a locale folder. The gnu column was checked once against
// the C library's own gettext, with the locales compiled under LOCPATH so that setlocale accepts them;
// the python column is what python3's gettext.find answers, checked by the test below. They part where
// python widens a name through its own alias table ("de" to "de_DE.ISO8859-1"), does not try the
// normalized codeset, or reads LANGUAGE in the C locale.
struct TChoiceCase {
    QStringList Variables; // NAME=value; the other locale variables are unset
    QStringList Folders; // each with a catalogue that translates "Cancel" to the folder's name
    const char* Gnu; // "-": none, the texts stay as they are
    const char* Python;
};

// Each row gives the environment, the installed folders and the folder each implementation picks.
// For instance LANG=sr_RS@latin with sr and sr@latin installed gives sr@latin, because the tries
// run sr_RS@latin, sr@latin, sr_RS, sr.
const TChoiceCase ChoiceCases[] = {
    { { "LANG=sr_RS@latin" }, { "sr", "sr@latin" }, "sr@latin", "sr@latin" },
    { { "LANG=sr_RS@latin" }, { "sr_RS", "sr@latin" }, "sr@latin", "sr@latin" },
    { { "LANG=ca_ES.UTF-8@valencia" }, { "ca", "ca@valencia" }, "ca@valencia", "ca@valencia" },
    { { "LANG=ca_ES.UTF-8@valencia" }, { "ca_ES", "ca.utf8@valencia" }, "ca.utf8@valencia", "ca_ES" },
    { { "LANG=no_NO.UTF-8" }, { "no", "nb" }, "no", "no" },
    { { "LANG=de_AT.UTF-8" }, { "de", "de_AT" }, "de_AT", "de_AT" },
    { { "LANG=de_DE.UTF-8" }, { "de.utf8", "de_DE" }, "de_DE", "de_DE" },
    { { "LANG=de_DE.UTF-8" }, { "de_DE.utf8", "de" }, "de_DE.utf8", "de" },
    { { "LANG=de_DE.ISO-8859-1" }, { "de_DE.iso88591" }, "de_DE.iso88591", "-" },
    { { "LANG=pt_BR" }, { "pt" }, "pt", "pt" },
    { { "LANG=fil_PH" }, { "fi" }, "-", "-" },
    { { "LC_ALL=de_DE.UTF-8", "LANG=fr_FR" }, { "de", "fr" }, "de", "de" },
    { { "LC_MESSAGES=de", "LANG=fr" }, { "de", "fr" }, "de", "de" },
    { { "LC_ALL=fr", "LC_MESSAGES=de" }, { "de", "fr" }, "fr", "fr" },
    { { "LANGUAGE=fr:de", "LANG=de_DE.UTF-8" }, { "de" }, "de", "de" },
    { { "LANGUAGE=sr@latin:de", "LANG=en_US.UTF-8" }, { "sr", "de" }, "sr", "sr" },
    { { "LANGUAGE=:fr::de:", "LANG=en_US.UTF-8" }, { "de" }, "de", "de" },
    { { "LANGUAGE=", "LANG=fr_FR" }, { "fr", "de" }, "fr", "fr" },
    { { "LANGUAGE=de", "LANG=fr_FR" }, { "de_DE", "fr" }, "-", "de_DE" },
    { { "LANGUAGE=fr:C:de", "LANG=de_DE" }, { "de" }, "-", "-" },
    { { "LANGUAGE=fr:de" }, { "de" }, "-", "de" },
    { { "LANGUAGE=fr:de", "LANG=C" }, { "de" }, "-", "de" },
    { { "LANGUAGE=de", "LANG=POSIX" }, { "de" }, "-", "de" },
    { { "LANGUAGE=de", "LANG=C.UTF-8" }, { "de" }, "de", "de" },
    { {}, { "de", "C" }, "-", "-" },
};

// The variables that decide the language; they are unset and restored around each test.
const char* const LocaleVariables[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };

class EnvironmentChoice : public ::testing::Test {
protected:
    // Records whether each variable was set as well as its value, since an unset variable and an
    // empty one choose differently.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        for (const char* name : LocaleVariables)
            FSaved.append({ qEnvironmentVariableIsSet(name), qgetenv(name) });
    }
    void TearDown() override
    {
        for (int i = 0; i < int(std::size(LocaleVariables)); ++i) {
            if (FSaved[i].first)
                qputenv(LocaleVariables[i], FSaved[i].second);
            else
                qunsetenv(LocaleVariables[i]);
        }
    }
    static QProcessEnvironment Environment(const QStringList& Variables)
    {
        QProcessEnvironment env;
        for (const QString& v : Variables)
            env.insert(v.section('=', 0, 0), v.section('=', 1));
        return env;
    }
    // The locale folder of one case.
    QString MakeFolder(int Row, const QStringList& Folders)
    {
        // Each case gets its own numbered root, so the catalogues of one case never answer for
        // another.
        const QString root = FDir.path() + "/" + QString::number(Row);
        for (const QString& name : Folders) {
            const QString folder = root + "/" + name + "/LC_MESSAGES";
            EXPECT_TRUE(QDir().mkpath(folder));
            QFile mo(folder + "/default.mo");
            EXPECT_TRUE(mo.open(QIODevice::WriteOnly));
            // The catalogue translates Cancel to the folder's name, so the result names the folder
            // that was chosen.
            mo.write(BuildMo(
                { { "", "Content-Type: text/plain; charset=UTF-8\n" }, { "Cancel", name.toUtf8() } }, false));
        }
        return root;
    }

    QTemporaryDir FDir;
    QList<QPair<bool, QByteArray>> FSaved;
};

} // namespace

TEST_F(EnvironmentChoice, CatalogueIsChosenFromTheEnvironmentAsGettextDoes)
{
    int row = 0;
    for (const TChoiceCase& c : ChoiceCases) {
        SCOPED_TRACE(c.Variables.join(' ').toStdString());
        const QString folder = MakeFolder(row++, c.Folders);
        // All four are cleared first, so only the case's own variables are set.
        for (const char* name : LocaleVariables)
            qunsetenv(name);
        const QProcessEnvironment env = Environment(c.Variables);
        for (const QString& name : env.keys())
            qputenv(name.toLatin1().constData(), env.value(name).toLocal8Bit());
        TGetText gt; // reads the process environment
        gt.SetDefaultLocaleFolder(folder);
        // "-" means no folder matched and Cancel stays untranslated; otherwise the current
        // language must be the chosen folder's name.
        const bool none = QLatin1String(c.Gnu) == QLatin1String("-");
        EXPECT_EQ(gt.GetText("Cancel"), none ? QString("Cancel") : QString(c.Gnu));
        if (!none) {
            EXPECT_EQ(gt.GetCurrentLanguage(), c.Gnu);
        }
    }
}

TEST_F(EnvironmentChoice, PythonsGettextChoosesAsRecorded)
{
    // The test is skipped rather than failed where python3 is absent.
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QJsonArray rows;
    int row = 0;
    for (const TChoiceCase& c : ChoiceCases) {
        QJsonObject vars;
        const QProcessEnvironment env = Environment(c.Variables);
        for (const QString& name : env.keys())
            vars.insert(name, env.value(name));
        rows.append(QJsonObject { { "env", vars }, { "dir", MakeFolder(row++, c.Folders) } });
    }
    // Runs every case in one process. For each case it clears the four variables, sets the case's
    // own, and prints the name of the folder two levels above the default.mo found, or "-" when
    // none is found.
    const char* script = "import gettext, json, os, sys\n"
                         "for r in json.load(sys.stdin):\n"
                         "    for k in ('LANGUAGE', 'LC_ALL', 'LC_MESSAGES', 'LANG'):\n"
                         "        os.environ.pop(k, None)\n"
                         "    os.environ.update(r['env'])\n"
                         "    p = gettext.find('default', r['dir'])\n"
                         "    print(os.path.basename(os.path.dirname(os.path.dirname(p))) if p else '-')\n";
    QProcess run;
    run.start(python, { "-c", script });
    ASSERT_TRUE(run.waitForStarted());
    run.write(QJsonDocument(rows).toJson());
    run.closeWriteChannel();
    // Thirty seconds for all cases; on a nonzero exit code python's error output is shown.
    ASSERT_TRUE(run.waitForFinished(30000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QStringList answers
        = QString::fromUtf8(run.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // One answer line per case, compared in order with the Python column.
    ASSERT_EQ(answers.size(), int(std::size(ChoiceCases)));
    for (int i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], ChoiceCases[i].Python) << ChoiceCases[i].Variables.join(' ').toStdString();
}
