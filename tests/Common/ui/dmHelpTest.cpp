// The help module: the help item and its file, the links with their fallback message, the language
// submenu and the switch, and the lazy search for the message bus.
#include "Common/ui/dmHelp.h"
#include "Common/MessageBus.h"
#include "Common/PathUtils.h"
#include "Common/ui/GTLanguageList.h"
#include "Common/ui/GTLanguagesEx.h"
#include "Common/ui/SpTBXDialogs.h"
#include "platform/MoCatalog.h"
#include "platform/PngImageList.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

// googletest uses a PrintTo overload for QString when an expectation fails, so messages show the
// text itself.
static void PrintTo(const QString& Text, std::ostream* Out)
{
    *Out << Text.toStdString();
}

namespace {

// These are source catalogues only: tests copy from here into the temporary program folder and
// never point a catalogue at this folder.
const QString LocaleDir = QStringLiteral(QS_TEST_DATA "/locale");

// Records what would have been opened; refuses everything when told to.
struct TOpenerLog {
    QStringList Opened;
    bool Accept = true;
};

class HelpModule : public ::testing::Test {
protected:
    // Display name and ProductCode are globals, saved here for TearDown. ProductCode is fixed so
    // file names and links are predictable, and every URL opened goes into FLog, accepted or
    // refused as Accept says.
    void SetUp() override
    {
        FSavedTitle = QGuiApplication::applicationDisplayName();
        FSavedCode = ProductCode;
        ProductCode = "Quillstone";
        SetUrlOpener([this](const QUrl& url) {
            FLog.Opened << url.toString();
            return FLog.Accept;
        });
        // A fatal failure in SetUp keeps the test body from running, so no test works without its
        // temporary folder.
        ASSERT_TRUE(FDir.isValid());
        // The catalogues look in FDir/locale, which stays empty until InstallCatalogues runs,
        // starting with en_US.
        FCatalogues.SetDefaultLocaleFolder(FDir.path() + "/locale");
        FCatalogues.UseLanguage("en_US");
    }
    void TearDown() override
    {
        // The opener is reset first, so no later test sends URLs into this fixture's destroyed
        // log.
        SetUrlOpener(nullptr);
        QGuiApplication::setApplicationDisplayName(FSavedTitle);
        ProductCode = FSavedCode;
    }
    // A program folder with catalogues for the given languages.
    void InstallCatalogues(const QStringList& Languages)
    {
        QDir dir(FDir.path());
        dir.mkpath("locale");
        for (const QString& lang : Languages) {
            dir.mkpath("locale/" + lang + "/LC_MESSAGES");
            const QString src = LocaleDir + "/" + lang + "/LC_MESSAGES/default.mo";
            ASSERT_TRUE(QFile::copy(src, FDir.path() + "/locale/" + lang + "/LC_MESSAGES/default.mo"));
        }
        // The "languages" catalogue is copied from the German folder, so language names come out
        // in German, as in "Englisch / Englisch". With an empty list only these two shared files
        // are copied.
        QFile::copy(LocaleDir + "/languagecodes.mo", FDir.path() + "/locale/languagecodes.mo");
        QFile::copy(LocaleDir + "/de/LC_MESSAGES/languages.mo", FDir.path() + "/locale/languages.mo");
        // Reloading lets the language list see the folders just created.
        FLanguages.LoadLanguages();
    }
    THelpSetup HelpSetup() { return { FDir.path(), &FCatalogues, &FLanguages }; }
    // Each action's text gets " *" if checked, so one list shows both the order and the mark.
    QStringList LangCaptions(const TDataModuleHelp& help)
    {
        QStringList result;
        for (QAction* a : help.miLang->actions())
            result << a->text() + (a->isChecked() ? " *" : "");
        return result;
    }

    QTemporaryDir FDir;
    TOpenerLog FLog;
    TGetText FCatalogues;
    // FLanguages is declared after FCatalogues and FLocales, so both exist when its constructor
    // takes their addresses.
    TLanguagesEx FLocales { QList<TLanguage> {
        { 1, "German", "de", "DE" }, { 2, "English", "en", "US" }, { 3, "French", "fr", "FR" } } };
    TGTLanguageList FLanguages { &FCatalogues, &FLocales };
    QString FSavedTitle, FSavedCode;
};

class TCountingBus : public IMessageBusClient {
public:
    void ReceiveMessage(const QString& Subject, const QVariant&) override { Subjects << Subject; }
    QStringList Subjects;
};

} // namespace

TEST_F(HelpModule, HelpItemOnlyWithTheHelpFile)
{
    {
        // The inner block ends this module before the next part. The module registers itself in
        // DataModuleHelp and clears it when destroyed, as the check after the block requires.
        TDataModuleHelp help(nullptr, HelpSetup());
        EXPECT_EQ(DataModuleHelp, &help);
        EXPECT_FALSE(help.miHelp->isVisible());
        EXPECT_FALSE(help.miHelp->isEnabled());
        help.miHelpClick();
        EXPECT_TRUE(FLog.Opened.isEmpty());
    }
    EXPECT_EQ(DataModuleHelp, nullptr);

    // An empty file named after ProductCode plus ".chm" in the program folder turns the item on.
    // Its contents are never read here.
    QFile chm(FDir.path() + "/Quillstone.chm");
    ASSERT_TRUE(chm.open(QIODevice::WriteOnly));
    chm.close();
    TDataModuleHelp help(nullptr, HelpSetup());
    EXPECT_TRUE(help.miHelp->isVisible());
    EXPECT_TRUE(help.miHelp->isEnabled());
    EXPECT_EQ(help.miHelp->shortcut(), QKeySequence(Qt::Key_F1));
    help.miHelp->trigger();
    ASSERT_EQ(FLog.Opened.size(), 1);
    EXPECT_TRUE(FLog.Opened[0].endsWith("/Quillstone.chm")) << FLog.Opened[0].toStdString();
    EXPECT_TRUE(FLog.Opened[0].startsWith("file:"));
}

TEST_F(HelpModule, LinksFollowTheTitle)
{
    const struct {
        const char* Title;
        void (TDataModuleHelp::*Click)();
        const char* Link;
    } cases[] = {
        { "Quillstone", &TDataModuleHelp::miWebSiteClick, "http://www.fernhollow.com/Quillstone/" },
        { "Harbormoth Quillstone", &TDataModuleHelp::miWebSiteClick, "http://www.harbormoth.com/Quillstone" },
        { "harbormoth Quillstone", &TDataModuleHelp::miWebSiteClick,
            "http://www.fernhollow.com/Quillstone/" },
        { "Quillstone", &TDataModuleHelp::miWriteUsClick,
            "mailto:support@fernhollow.com?subject=Quillstone" },
        { "Harbormoth Quillstone", &TDataModuleHelp::miWriteUsClick,
            "mailto:support@harbormoth.com?subject=Quillstone" },
        { "Quillstone", &TDataModuleHelp::miFaceBookClick, "http://www.facebook.com/Quillstone" },
    };
    // One module serves every row, so the title is read at click time. The brand prefix switches
    // site and mail only in its exact case, and miFaceBookClick ignores the title.
    TDataModuleHelp help(nullptr, HelpSetup());
    for (const auto& c : cases) {
        QGuiApplication::setApplicationDisplayName(c.Title);
        FLog.Opened.clear();
        (help.*c.Click)();
        EXPECT_EQ(FLog.Opened, QStringList(c.Link)) << c.Title;
    }
    EXPECT_TRUE(help.miWriteUs->isVisible());
    EXPECT_TRUE(help.miWebSite->isVisible());
    EXPECT_TRUE(help.miAbout->isVisible());
    EXPECT_FALSE(help.miFaceBook->isVisible());
    EXPECT_FALSE(help.miLang->menuAction()->isVisible());

    // The FaceBook item's visibility is decided per module. A second module built after the change
    // shows it, while the first one hid it.
    ProductCode = "LEDGERLINE";
    TDataModuleHelp other(nullptr, HelpSetup());
    EXPECT_TRUE(other.miFaceBook->isVisible());
}

TEST_F(HelpModule, ALinkThatCannotBeOpenedIsShownToTheUser)
{
    auto scripted = std::make_shared<TScriptedPrompt>();
    TPromptScope scope(scripted);
    FLog.Accept = false;
    // With the opener refusing, OpenURL shows an error prompt that wraps the link between "\r"
    // breaks.
    OpenURL("http://example.org/news/n");
    ASSERT_EQ(scripted->Calls().size(), 1);
    EXPECT_EQ(scripted->Calls()[0].DlgType, mtError);
    EXPECT_EQ(scripted->Calls()[0].Msg, "Please, open link \rhttp://example.org/news/n\rfor more details");

    // A handler that throws is a failure like any other; the click itself raises nothing.
    SetUrlOpener([](const QUrl&) -> bool { throw Exception("no desktop"); });
    // An opener that throws ends in the same prompt as one that refuses. trigger returns normally,
    // and the second prompt names the product code.
    TDataModuleHelp help(nullptr, HelpSetup());
    help.miWebSite->trigger();
    ASSERT_EQ(scripted->Calls().size(), 2);
    EXPECT_TRUE(scripted->Calls()[1].Msg.contains("Quillstone"));
}

TEST_F(HelpModule, LanguageSubmenu)
{
    TDataModuleHelp help(nullptr, HelpSetup());
    // With no language catalogue installed, the submenu holds only English, marked, and the
    // submenu stays hidden.
    InstallCatalogues({});
    help.FillLangMenu();
    EXPECT_EQ(LangCaptions(help), QStringList({ "English / Englisch *" }));
    EXPECT_FALSE(help.miLang->menuAction()->isVisible());

    // A second install adds French and German, and each FillLangMenu rebuilds the list. "de_AT"
    // marks German with the region dropped, while "pt_BR" has no catalogue and marks English.
    InstallCatalogues({ "fr", "de" });
    // Names come from the "languages" catalogue, which the first fill bound; English heads the list,
    // the rest go by name.
    const QString fr = QString::fromUtf8("Französisch / Französisch");
    const struct {
        const char* Current;
        QStringList Captions;
    } cases[] = {
        { "de_AT", { "Englisch / Englisch", "Deutsch / Deutsch *", fr } },
        { "fr", { "Englisch / Englisch", "Deutsch / Deutsch", fr + " *" } },
        { "pt_BR", { "Englisch / Englisch *", "Deutsch / Deutsch", fr } },
    };
    for (const auto& c : cases) {
        FCatalogues.UseLanguage(c.Current);
        help.FillLangMenu();
        EXPECT_EQ(LangCaptions(help), c.Captions) << c.Current;
        EXPECT_TRUE(help.miLang->menuAction()->isVisible());
    }
    // Action names are "mi" plus the code. Index 1 is German because English heads the list and
    // Deutsch sorts before Französisch.
    EXPECT_EQ(help.miLang->actions()[1]->objectName(), "mide");
    EXPECT_FALSE(help.miLang->actions()[1]->icon().isNull());
    EXPECT_EQ(help.imFlags()->Count(), 14);

    QDir().mkpath(QS_SCREENSHOT_DIR);
    help.pmHelp->grab().save(QString(QS_SCREENSHOT_DIR) + "/dmHelp_menu.png");
}

TEST_F(HelpModule, SwitchingLanguageTranslatesAndPublishesOnce)
{
    InstallCatalogues({ "de", "fr" });
    TMessageBus bus;
    auto listener = std::make_shared<TCountingBus>();
    bus.Subscribe(QStringList { "language.change" }, listener);
    int walks = 0;
    TDataModuleHelp help(nullptr, HelpSetup());
    // Each walk returns candidates in order. The walk must stop at the first one that yields a
    // bus, so the third candidate fails the test if called.
    help.BusComponents = [&] {
        ++walks;
        return QList<TBusCandidate> { [] { return static_cast<IMessageBusEx*>(nullptr); },
            [&bus] { return static_cast<IMessageBusEx*>(&bus); },
            [] {
                ADD_FAILURE() << "the walk goes on after the bus answered";
                return static_cast<IMessageBusEx*>(nullptr);
            } };
    };
    help.FillLangMenu();

    // The same language in another letter case is no switch: no walk and no message.
    help.ChangeLanguage("EN_us"); // the current language in another case
    EXPECT_EQ(walks, 0);
    EXPECT_TRUE(listener->Subjects.isEmpty());

    // Choose German from the submenu.
    QAction* german = help.miLang->findChild<QAction*>("mide");
    ASSERT_TRUE(german);
    german->trigger();
    EXPECT_EQ(FCatalogues.GetCurrentLanguage(), "de");
    EXPECT_EQ(help.miHelp->text(), "Hilfe");
    EXPECT_EQ(help.miLang->title(), "Sprache");
    EXPECT_EQ(listener->Subjects, QStringList({ "language.change" }));
    EXPECT_EQ(walks, 1);
    EXPECT_EQ(help.Bus(), &bus);
    // Flushes deferred deletions left by the rebuild, so a checked German action must still be
    // found in the menu afterwards.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(help.miLang->findChild<QAction*>("mide"));
    EXPECT_TRUE(help.miLang->findChild<QAction*>("mide")->isChecked());

    help.ChangeLanguage("fr");
    EXPECT_EQ(help.miHelp->text(), "Aide");
    // The bus found on the first switch is kept, so the second switch walks no more yet still
    // publishes.
    EXPECT_EQ(walks, 1); // found once, kept
    EXPECT_EQ(listener->Subjects.size(), 2);
    help.ChangeLanguage("en");
    EXPECT_EQ(help.miHelp->text(), "Help");
}

TEST_F(HelpModule, WithoutABusTheSwitchStillHappensAndTheWalkIsRepeated)
{
    InstallCatalogues({ "de" });
    int walks = 0;
    TDataModuleHelp help(nullptr, HelpSetup());
    help.BusComponents = [&] {
        ++walks;
        return QList<TBusCandidate> { [] { return static_cast<IMessageBusEx*>(nullptr); } };
    };
    help.ChangeLanguage("de");
    help.ChangeLanguage("en");
    EXPECT_EQ(walks, 2);
    EXPECT_EQ(help.Bus(), nullptr);
    EXPECT_EQ(FCatalogues.GetCurrentLanguage(), "en");
}

// Sets the locale variables for its lifetime, the others unset; puts back what was there.
class TLocaleEnvironment {
public:
    // All four variables are saved in Names order and unset before the given ones are set, so only
    // the row's variables act. section splits each "NAME=value" at its first '='.
    explicit TLocaleEnvironment(const QStringList& Variables)
    {
        for (const char* name : Names) {
            FSaved.append({ qEnvironmentVariableIsSet(name), qgetenv(name) });
            qunsetenv(name);
        }
        for (const QString& v : Variables)
            qputenv(v.section('=', 0, 0).toLatin1().constData(), v.section('=', 1).toLatin1());
    }
    // FSaved[i] matches Names[i]. A variable that was set before is put back, and one that was not
    // is unset again.
    ~TLocaleEnvironment()
    {
        for (int i = 0; i < int(std::size(Names)); ++i) {
            if (FSaved[i].first)
                qputenv(Names[i], FSaved[i].second);
            else
                qunsetenv(Names[i]);
        }
    }

private:
    static constexpr const char* Names[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };
    QList<QPair<bool, QByteArray>> FSaved;
};

TEST_F(HelpModule, SubmenuMarksTheCatalogueTheEnvironmentChose)
{
    InstallCatalogues({ "de", "fr" });
    // Serbian in Latin letters reads the French catalogue and Serbian the German one, to tell them apart.
    for (const auto& [folder, source] : { std::pair { "sr@latin", "fr" }, std::pair { "sr", "de" } }) {
        const QString dir = FDir.path() + "/locale/" + folder + "/LC_MESSAGES";
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(QFile::copy(LocaleDir + "/" + source + "/LC_MESSAGES/default.mo", dir + "/default.mo"));
    }
    // "sr_RS@latin" picks the sr@latin folder, and the French text shows it. The LANGUAGE list
    // "it:de" passes over Italian, which has no catalogue, and wins over LANG. With LANG=C the
    // LANGUAGE list is ignored, as in GNU gettext, and English is marked.
    const struct {
        QStringList Variables;
        const char* Marked;
        const char* Help;
    } cases[] = {
        { { "LANG=sr_RS@latin" }, "misr@latin", "Aide" },
        { { "LANG=sr_RS.UTF-8" }, "misr", "Hilfe" },
        { { "LANG=de_AT.UTF-8" }, "mide", "Hilfe" },
        { { "LANGUAGE=it:de", "LANG=fr_FR.UTF-8" }, "mide", "Hilfe" },
        { { "LANG=ca_ES.UTF-8@valencia" }, "mien", "Help" },
        { { "LANGUAGE=fr", "LANG=C" }, "mien", "Help" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Variables.join(' ').toStdString());
        TLocaleEnvironment env(c.Variables);
        // Fresh catalogues and language list per row, built after the environment is set.
        TGetText catalogues;
        catalogues.SetDefaultLocaleFolder(FDir.path() + "/locale");
        TGTLanguageList languages(&catalogues, &FLocales);
        languages.LoadLanguages();
        TDataModuleHelp help(nullptr, { FDir.path(), &catalogues, &languages });
        int walks = 0;
        help.BusComponents = [&walks] {
            ++walks;
            return QList<TBusCandidate>();
        };
        help.FillLangMenu();
        QStringList marked;
        for (QAction* a : help.miLang->actions())
            if (a->isChecked())
                marked << a->objectName();
        EXPECT_EQ(marked, QStringList({ c.Marked }));
        EXPECT_EQ(help.miHelp->text(), c.Help);
        // Choosing the marked language again is no switch.
        help.miLang->findChild<QAction*>(c.Marked)->trigger();
        EXPECT_EQ(walks, 0);
        EXPECT_EQ(help.miHelp->text(), c.Help);
    }
}

TEST_F(HelpModule, AboutCallsTheVirtual)
{
    // miAbout reaches the virtual ShowAbout, so a subclass can replace the box.
    struct TCounting : TDataModuleHelp {
        using TDataModuleHelp::TDataModuleHelp;
        void ShowAbout() override { ++Shown; }
        int Shown = 0;
    } help(nullptr, HelpSetup());
    help.miAbout->trigger();
    EXPECT_EQ(help.Shown, 1);

    TDataModuleHelp_ShortKey shortKey(nullptr, HelpSetup());
    bool seen = false;
    // miAboutClick of the ShortKey module blocks in a modal box, so a zero-delay timer closes the
    // box from inside its loop.
    QTimer::singleShot(0, [&seen] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            seen = true;
            box->close();
        }
    });
    shortKey.miAboutClick();
    EXPECT_TRUE(seen);
}

TEST(LanguageNames, EnglishFirstThenByName)
{
    // A "en" code comes first whatever its name. Otherwise names compare without regard to case:
    // "Dansk" equals "dansk" and "german" sorts after "French".
    const struct {
        TLanguageEntry A, B;
        int Sign;
    } cases[] = {
        { { "Zulu", "en" }, { "Afrikaans", "af" }, -1 },
        { { "Afrikaans", "af" }, { "Zulu", "en" }, 1 },
        { { "german", "de" }, { "French", "fr" }, 1 },
        { { "Dansk", "da" }, { "dansk", "dk" }, 0 },
        { { QString::fromUtf8("\xc4\x8c"
                              "e\xc5\xa1tina"),
              "cs" },
            { "Deutsch", "de" }, -1 },
        { { QString::fromUtf8("\xc3\x8dslenska"), "is" }, { "Italiano", "it" }, -1 },
    };
    // The order may not hang on the locale: under "C" a collator compares code points.
    const QLocale before;
    // The C locale is forced so the non-ASCII rows must sort as given even where a collator
    // compares raw code points. The previous default is restored after the loop.
    QLocale::setDefault(QLocale::c());
    for (const auto& c : cases) {
        const int r = CompareLanguageNames(c.A, c.B);
        EXPECT_EQ((r > 0) - (r < 0), c.Sign) << c.A.Name.toStdString() << " " << c.B.Name.toStdString();
    }
    QLocale::setDefault(before);
}
