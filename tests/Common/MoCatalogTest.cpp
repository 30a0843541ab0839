// Catalogue reader, text domains and the re-translation of widget trees, against catalogues compiled
// with msgfmt (tests/data/locale) and hand-built files for the malformed cases.
#include "MoCatalog.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Holds the compiled catalogues as <language>/LC_MESSAGES/<domain>.mo, with languagecodes.mo at
// its top; the tests below read both kinds of path.
const QString LocaleDir = QStringLiteral(QS_TEST_DATA "/locale");

// A catalogue file in either byte order: the header, both string tables, then the strings.
QByteArray BuildMo(const QList<QPair<QByteArray, QByteArray>>& Entries, bool BigEndian)
{
    QByteArray out;
    auto word = [&out, BigEndian](quint32 v) {
        char b[4];
        if (BigEndian)
            qToBigEndian(v, b);
        else
            qToLittleEndian(v, b);
        out.append(b, 4);
    };
    // Layout for n entries: a 28-byte header of seven words, the table of originals at 28, the
    // table of translations 8n bytes later, then the strings; for two entries the tables sit at 28
    // and 44 and the strings start at 60.
    const quint32 n = Entries.size();
    const quint32 originals = 28, translations = originals + 8 * n;
    quint32 at = translations + 8 * n;
    // The first word is the magic the reader checks (the "bad magic" case patches it); then come
    // revision 0, the count, both table offsets and two zero words.
    word(0x950412de);
    word(0);
    word(n);
    word(originals);
    word(translations);
    word(0);
    word(0);
    QByteArray strings;
    // Pass 0 writes the descriptors of the originals and pass 1 those of the translations, each a
    // length and then an absolute offset; the strings follow in the same order, each ending in a
    // zero byte that its length leaves out, so every offset is at plus the bytes appended so far.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& e : Entries) {
            const QByteArray& s = pass == 0 ? e.first : e.second;
            word(s.size());
            word(at + strings.size());
            strings += s + '\0';
        }
    return out + strings;
}

// Points the shared default instance at the test catalogues and restores its folder and language
// afterwards, so a test that switches language through DefaultInstance leaves nothing behind for
// the next one.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSavedFolder = DefaultInstance().DefaultLocaleFolder();
        FSavedLanguage = DefaultInstance().GetCurrentLanguage();
        DefaultInstance().SetDefaultLocaleFolder(LocaleDir);
    }
    void TearDown() override
    {
        DefaultInstance().SetDefaultLocaleFolder(FSavedFolder);
        DefaultInstance().UseLanguage(FSavedLanguage);
    }
    QString FSavedFolder, FSavedLanguage;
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
    // Checking isNull as well tells a missing translation, a null string, from an empty one;
    // QString equality alone treats the two as equal.
    for (const auto& c : cases) {
        const QString got = mo.Lookup(QString::fromUtf8(c.Id));
        EXPECT_EQ(got, c.Expected) << c.Id;
        EXPECT_EQ(got.isNull(), c.Expected.isNull()) << c.Id;
    }
}

TEST(MoCatalogTest, ReadsBothByteOrders)
{
    // Both byte orders must give the same result; the header entry's ISO-8859-1 charset lets a
    // UTF-8 query match the Latin-1 bytes, and Count() is 2 for three entries because the header
    // entry is not counted.
    for (bool big : { false, true }) {
        TMoCatalog mo;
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
    auto patched = [&good](int offset, quint32 value) {
        QByteArray d = good;
        qToLittleEndian(value, d.data() + offset);
        return d;
    };
    // The patched words follow BuildMo's layout for two entries: 28+4 is the offset of the first
    // original, 28+8*2+8 the length of the second translation, and 28+12 the offset of the second
    // original, where 0xfffffff0 plus the length of "No" wraps past 32 bits.
    const struct {
        const char* What;
        QByteArray Data;
    } cases[] = {
        { "empty", QByteArray() },
        { "short header", good.left(27) },
        { "bad magic", patched(0, 0x12345678) },
        { "major revision 1", patched(4, 0x10000) },
        { "count beyond the file", patched(8, 0x7fffffff) },
        { "table beyond the file", patched(12, 0xfffffff0) },
        { "string offset beyond the file", patched(28 + 4, good.size()) },
        { "string length beyond the file", patched(28 + 8 * 2 + 8, 0xffffffff) },
        { "offset and length wrapping", patched(28 + 12, 0xfffffff0) },
        { "cut in the strings", good.left(good.size() - 3) },
    };
    // Every malformed file must leave the catalogue empty, never partly loaded.
    for (const auto& c : cases) {
        TMoCatalog mo;
        EXPECT_FALSE(mo.LoadFromData(c.Data)) << c.What;
        EXPECT_EQ(mo.Count(), 0) << c.What;
        EXPECT_TRUE(mo.Lookup("Yes").isNull()) << c.What;
    }
    TMoCatalog mo;
    EXPECT_TRUE(mo.LoadFromData(good));
    // A failed load also empties a catalogue that was loaded before, so the two entries from good
    // are gone afterwards.
    EXPECT_FALSE(mo.LoadFromFile(LocaleDir + "/missing.mo"));
    EXPECT_EQ(mo.Count(), 0);
}

TEST_F(Catalogue, LanguageFallsBackToItsFirstTwoLetters)
{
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
    // A language with no catalogue of its own falls back to its first two letters, so de_AT and
    // de_AT.UTF-8@euro find de; where nothing matches, as for en_US, an empty name or a single
    // letter, the id itself comes back.
    for (const auto& c : cases) {
        gt.UseLanguage(c.Language);
        EXPECT_EQ(gt.GetText("Cancel"), c.Cancel) << c.Language;
        EXPECT_EQ(gt.GetText("Absent"), "Absent");
    }
}

TEST_F(Catalogue, DomainsBoundToFoldersAndFiles)
{
    TGetText gt;
    gt.SetDefaultLocaleFolder(LocaleDir);
    gt.UseLanguage("de");
    EXPECT_EQ(gt.DGetText("languages", "German"), "Deutsch");
    EXPECT_EQ(gt.DGetText("nosuchdomain", "German"), "German");
    // A domain bound to one file is read from that file whatever the language, while "languages"
    // has no fr catalogue and so returns the id once fr is chosen.
    gt.BindTextDomainToFile("langcode", LocaleDir + "/languagecodes.mo");
    EXPECT_EQ(gt.DGetText("langcode", "fr"), "French");
    gt.UseLanguage("fr"); // a file binding serves every language
    EXPECT_EQ(gt.DGetText("langcode", "fr"), "French");
    EXPECT_EQ(gt.DGetText("languages", "German"), "German");

    QTemporaryDir empty;
    // Rebinding the default domain to an empty folder leaves it with no catalogues and no
    // languages; binding it back to LocaleDir serves the fr language that is still selected.
    gt.BindTextDomain("default", empty.path());
    EXPECT_EQ(gt.GetText("Cancel"), "Cancel");
    EXPECT_TRUE(gt.GetListOfLanguages("default").isEmpty());
    gt.BindTextDomain("default", LocaleDir);
    EXPECT_EQ(gt.GetText("Cancel"), "Annuler");
    EXPECT_EQ(gt.GetListOfLanguages("default"), QStringList({ "de", "fr" }));
    EXPECT_EQ(gt.GetListOfLanguages("languages"), QStringList({ "de" }));
}

TEST_F(Catalogue, WidgetTreesAreTranslatedFromTheirOriginalTexts)
{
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
    // The steps return to de after fr and en, so each step must translate from the text first seen
    // and not from what the step before left.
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
    // A null widget must be accepted without a crash.
    TranslateComponent(nullptr);
}
