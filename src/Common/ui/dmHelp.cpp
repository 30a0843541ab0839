/*
 * The program's Help menu: a popup with Help on F1, a Language submenu, Write Us, Web Site, a
 * social page and About, each item's click run through Guarded. The constructor draws the flag
 * icons, builds the items and then calls DataModuleCreate, which registers the module in the
 * global pointer, looks for the help file and translates the menu. FillLangMenu rebuilds the
 * Language submenu from the language list, English first, and marks the current language. Choosing
 * a language goes to ChangeLanguage, which switches the catalogues, retranslates the menu, refills
 * the submenu and publishes "language.change" on a message bus that is looked for among the
 * application's child objects.
 */
#include "Common/ui/dmHelp.h"

#include "Common/MessageBusIntf.h"
#include "Common/PathUtils.h"
#include "Common/ui/GTLanguageList.h"
#include "Common/ui/GuardedCall.h"
#include "Common/ui/UniAbout2.h"
#include "platform/MoCatalog.h"
#include "platform/NameOrder.h"
#include "platform/PngImageList.h"
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <algorithm>

// Names the help file, the mail subject and the web path, and is matched against SocialProducts.
// DataModuleCreate reads it, so it must be set before the module is built.
QString ProductCode;
// Set by DataModuleCreate and cleared by the destructor only while it still points to that module.
TDataModuleHelp* DataModuleHelp = nullptr;

const char* const HelpBrandSite = "www.harbormoth.com";
const char* const HelpBrandSupport = "support@harbormoth.com";
const char* const HelpMakerSite = "www.fernhollow.com";
const char* const HelpMakerSupport = "support@fernhollow.com";
const char* const HelpSocialSite = "www.facebook.com";

namespace {

// The one product of the maker that has a page on the social network.
const char* const SocialProducts[] = { "Ledgerline" };

// Flags drawn as stripes or marks, named by catalogue code.
struct TFlag {
    // Matched without regard to case against language codes by FFlags->IndexOf when the submenu is
    // filled.
    const char* Code;
    enum { Horizontal, Vertical, Cross, Disc } Kind;
    // Read according to Kind: top, middle and bottom bands for Horizontal; left, middle and right
    // for Vertical; field, cross and a one-pixel centre line of the upright bar for Cross; field
    // and disc for Disc, where the third colour goes unused.
    QRgb Colors[3];
};
const TFlag Flags[] = {
    { "en", TFlag::Cross, { 0x012169, 0xffffff, 0xc8102e } },
    { "ru", TFlag::Horizontal, { 0xffffff, 0x0039a6, 0xd52b1e } },
    { "es", TFlag::Horizontal, { 0xaa151b, 0xf1bf00, 0xaa151b } },
    { "de", TFlag::Horizontal, { 0x000000, 0xdd0000, 0xffce00 } },
    { "fr", TFlag::Vertical, { 0x0055a4, 0xffffff, 0xef4135 } },
    { "jp", TFlag::Disc, { 0xffffff, 0xbc002d, 0xbc002d } },
    { "da", TFlag::Cross, { 0xc8102e, 0xffffff, 0xffffff } },
    { "it", TFlag::Vertical, { 0x009246, 0xffffff, 0xce2b37 } },
    { "zh", TFlag::Disc, { 0xde2910, 0xffde00, 0xde2910 } },
    { "cs", TFlag::Horizontal, { 0xffffff, 0xffffff, 0xd7141a } },
    { "nl", TFlag::Horizontal, { 0xae1c28, 0xffffff, 0x21468b } },
    { "ja", TFlag::Disc, { 0xffffff, 0xbc002d, 0xbc002d } },
    { "ko", TFlag::Disc, { 0xffffff, 0xcd2e3a, 0x0047a0 } },
    { "sv", TFlag::Cross, { 0x006aa7, 0xfecc00, 0xfecc00 } },
};

// Returns a 16 by 16 transparent image with the flag in a 12-pixel-high band and a grey frame
// around it.
QImage DrawFlag(const TFlag& Flag)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // The flag's area: rows 2 through 13 across the full width.
    const QRect r(0, 2, 16, 12);
    const QColor c0(Flag.Colors[0]), c1(Flag.Colors[1]), c2(Flag.Colors[2]);
    switch (Flag.Kind) {
    case TFlag::Horizontal:
        p.fillRect(QRect(0, 2, 16, 4), c0);
        p.fillRect(QRect(0, 6, 16, 4), c1);
        p.fillRect(QRect(0, 10, 16, 4), c2);
        break;
    case TFlag::Vertical:
        // Stripe widths of 5, 6 and 5 pixels fill the 16 columns.
        p.fillRect(QRect(0, 2, 5, 12), c0);
        p.fillRect(QRect(5, 2, 6, 12), c1);
        p.fillRect(QRect(11, 2, 5, 12), c2);
        break;
    case TFlag::Cross:
        p.fillRect(r, c0);
        p.fillRect(QRect(4, 2, 3, 12), c1);
        p.fillRect(QRect(0, 7, 16, 2), c1);
        p.fillRect(QRect(5, 2, 1, 12), c2);
        break;
    case TFlag::Disc:
        p.fillRect(r, c0);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c1);
        p.drawEllipse(QPoint(8, 8), 3, 3);
        break;
    }
    // The frame is shrunk by one pixel because a one-pixel pen drawing a 16 by 12 rectangle would
    // reach one column and one row past r.
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    return image;
}

// Each child object of the application becomes a candidate that casts it to IMessageBusEx only
// when called. The QPointer makes a child deleted since then give null instead of a dangling
// pointer.
QList<TBusCandidate> ApplicationComponents()
{
    QList<TBusCandidate> result;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        for (QObject* child : app->children()) {
            QPointer<QObject> guard(child);
            result.append([guard]() -> IMessageBusEx* { return dynamic_cast<IMessageBusEx*>(guard.data()); });
        }
    }
    return result;
}

} // namespace

// A link the shell fails to open, or that throws, ends in an error box that shows the link for the
// user to open.
void OpenURL(const QString& Link)
{
    bool opened = false;
    try {
        opened = ShellExecuteFile(Link);
    } catch (...) {
        opened = false;
    }
    if (opened)
        return;
    // The message is built from translated pieces and shown as it stands: the link itself must not be
    // looked up or have "/n" in it turned into a line break.
    const QString text = GetText(QStringLiteral("Please, open link ")) + QLatin1Char('\r') + Link
        + QLatin1Char('\r') + GetText(QStringLiteral("for more details"));
    Prompt().MessageDlg(text, mbOK, mtError, QStringList());
}

// Returns a negative, positive or zero result like a string compare. English always comes first;
// the others go by the sort keys of their names.
int CompareLanguageNames(const TLanguageEntry& A, const TLanguageEntry& B)
{
    if (A.Code == QLatin1String("en"))
        return -1;
    if (B.Code == QLatin1String("en"))
        return 1;
    // Not a collator: under the "C" locale it falls back to byte order, putting "Čeština" after "Suomi".
    return NameOrder::SortKey(A.Name).compare(NameOrder::SortKey(B.Name));
}

TDataModuleHelp::TDataModuleHelp(QObject* Owner, THelpSetup Setup)
    : QObject(Owner)
    , FSetup(std::move(Setup))
    , FFlags(std::make_unique<TPngImageList>(QSize(16, 16)))
{
    setObjectName(QStringLiteral("DataModuleHelp"));
    // The default source of bus candidates, which FindMessageBus asks on the first language
    // change.
    BusComponents = ApplicationComponents;
    for (const TFlag& flag : Flags)
        FFlags->Add(QString::fromLatin1(flag.Code), DrawFlag(flag));

    FMenu = std::make_unique<QMenu>();
    pmHelp = FMenu.get();
    pmHelp->setObjectName(QStringLiteral("pmHelp"));
    QStyle* style = QApplication::style();
    // Creates a menu item, names it and routes its click through Guarded with this module.
    auto add = [this](const char* name, const QString& caption, void (TDataModuleHelp::*click)()) {
        QAction* item = pmHelp->addAction(caption);
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this,
            [this, click] { Guarded(this, [this, click] { (this->*click)(); }); });
        return item;
    };
    miHelp = add("miHelp", QStringLiteral("Help"), &TDataModuleHelp::miHelpClick);
    miHelp->setShortcut(QKeySequence(Qt::Key_F1));
    miHelp->setIcon(style->standardIcon(QStyle::SP_DialogHelpButton));
    // Stays hidden until FillLangMenu finds more than one language.
    miLang = pmHelp->addMenu(QStringLiteral("Language"));
    miLang->setObjectName(QStringLiteral("miLang"));
    miLang->menuAction()->setVisible(false);
    pmHelp->addSeparator();
    miWriteUs = add("miWriteUs", QStringLiteral("Write Us"), &TDataModuleHelp::miWriteUsClick);
    miWebSite = add("miWebSite", QStringLiteral("Web Site"), &TDataModuleHelp::miWebSiteClick);
    miWebSite->setIcon(style->standardIcon(QStyle::SP_DriveNetIcon));
    miFaceBook = add("miFaceBook", QStringLiteral("Find us on Facebook"), &TDataModuleHelp::miFaceBookClick);
    pmHelp->addSeparator();
    miAbout = add("miAbout", QStringLiteral("About"), &TDataModuleHelp::miAboutClick);
    miAbout->setIcon(style->standardIcon(QStyle::SP_MessageBoxInformation));

    // Comes last because it sets the visibility of items created above.
    DataModuleCreate();
}

TDataModuleHelp::~TDataModuleHelp()
{
    // A module created later has already replaced the pointer, and its registration must stay.
    if (DataModuleHelp == this)
        DataModuleHelp = nullptr;
}

void TDataModuleHelp::DataModuleCreate()
{
    DataModuleHelp = this;
    // An empty AppFolder means the program's folder. With ProductCode "Abc" the help file is that
    // folder plus "Abc.chm".
    const QString folder
        = FSetup.AppFolder.isEmpty() ? GetAppFolder() : IncludeTrailingSlash(FSetup.AppFolder);
    FHelpFile = folder + ProductCode + QStringLiteral(".chm");
    const bool hasHelp = PathExists(FHelpFile);
    miHelp->setVisible(hasHelp);
    miHelp->setEnabled(hasHelp);
    bool social = false;
    // A case-insensitive match on any listed product shows the social page item.
    for (const char* product : SocialProducts)
        social = social || ProductCode.compare(QLatin1String(product), Qt::CaseInsensitive) == 0;
    miFaceBook->setVisible(social);
    TranslateComponent(pmHelp, QString(), &Catalogues());
}

TGetText& TDataModuleHelp::Catalogues() const
{
    return FSetup.Catalogues ? *FSetup.Catalogues : DefaultInstance();
}

TGTLanguageList* TDataModuleHelp::Languages() const
{
    return FSetup.Languages ? FSetup.Languages : LanguageList();
}

bool TDataModuleHelp::BrandTitle() const
{
    // The brand word must appear with exactly this case.
    return QApplication::applicationDisplayName().contains(QStringLiteral("Harbormoth"), Qt::CaseSensitive);
}

void TDataModuleHelp::miHelpClick()
{
    // Only the visible item can be chosen, but F1 can reach a hidden one.
    if (miHelp->isEnabled())
        ShellExecuteFile(FHelpFile);
}

void TDataModuleHelp::miWriteUsClick()
{
    // The mail opens with ProductCode as its subject.
    const char* mail = BrandTitle() ? HelpBrandSupport : HelpMakerSupport;
    OpenURL(
        QStringLiteral("mailto:") + QString::fromLatin1(mail) + QStringLiteral("?subject=") + ProductCode);
}

void TDataModuleHelp::miWebSiteClick()
{
    // The brand's page has no trailing slash, but the maker's page has one.
    if (BrandTitle())
        OpenURL(
            QStringLiteral("http://") + QString::fromLatin1(HelpBrandSite) + QLatin1Char('/') + ProductCode);
    else
        OpenURL(QStringLiteral("http://") + QString::fromLatin1(HelpMakerSite) + QLatin1Char('/')
            + ProductCode + QLatin1Char('/'));
}

void TDataModuleHelp::miFaceBookClick()
{
    OpenURL(QStringLiteral("http://") + QString::fromLatin1(HelpSocialSite) + QLatin1Char('/') + ProductCode);
}

void TDataModuleHelp::miAboutClick()
{
    ShowAbout();
}

void TDataModuleHelp::FillLangMenu()
{
    TGetText& gt = Catalogues();
    const QString locale
        = (FSetup.AppFolder.isEmpty() ? GetAppFolder() : IncludeTrailingSlash(FSetup.AppFolder))
        + QStringLiteral("locale/");
    // Binds the domains that turn a language code into its name: the code is looked up in
    // "langcode", and the result is looked up in "languages".
    gt.BindTextDomainToFile(QStringLiteral("langcode"), locale + QStringLiteral("languagecodes.mo"));
    gt.BindTextDomainToFile(QStringLiteral("languages"), locale + QStringLiteral("languages.mo"));

    TGTLanguageList* languages = Languages();
    QList<TLanguageEntry> work;
    // Index keeps the position in the language list, so an item still finds its code after
    // sorting.
    for (int i = 0; i < languages->Count(); ++i)
        work.append({ languages->Names()[i], languages->Codes()[i], i });
    // The stable sort keeps the list's own order among names that compare equal.
    std::stable_sort(work.begin(), work.end(),
        [](const TLanguageEntry& a, const TLanguageEntry& b) { return CompareLanguageNames(a, b) < 0; });

    // The item being clicked may be among the old ones: they go once its click has returned.
    for (QAction* old : miLang->actions()) {
        miLang->removeAction(old);
        old->deleteLater();
    }
    if (FLangGroup)
        FLangGroup->deleteLater();
    // An exclusive group lets only one item be checked. The old group is deleted later, for the
    // same reason as the old items.
    FLangGroup = new QActionGroup(this);
    FLangGroup->setExclusive(true);

    const QString currentCode = CurrentItemCode();
    const QString current = LanguagePart(gt.GetCurrentLanguage());
    bool marked = false;
    for (const TLanguageEntry& e : std::as_const(work)) {
        // The caption is the list's name for the language followed by the name translated into the
        // current language.
        const QString caption = e.Name + QStringLiteral(" / ")
            + gt.DGetText(QStringLiteral("languages"), gt.DGetText(QStringLiteral("langcode"), e.Code));
        auto* item = new QAction(caption, miLang);
        item->setObjectName(QStringLiteral("mi") + e.Code);
        item->setCheckable(true);
        item->setData(e.Index);
        FLangGroup->addAction(item);
        // Only the first item with the current code is marked, even if the list holds that code
        // twice.
        if (!marked && e.Code == currentCode) {
            item->setChecked(true);
            marked = true;
        }
        const int flag = FFlags->IndexOf(e.Code, Qt::CaseInsensitive);
        if (flag >= 0)
            item->setIcon(FFlags->Icon(flag));
        connect(item, &QAction::triggered, this,
            [this, item] { Guarded(this, [this, item] { miLanguageClick(item); }); });
        miLang->addAction(item);
    }
    const QList<QAction*> items = miLang->actions();
    // With no match, the first item, which is English when the list holds it, is marked.
    if (!marked && !items.isEmpty())
        items.first()->setChecked(true);
    // Shown only when there is a choice of at least two languages.
    miLang->menuAction()->setVisible(items.size() > 1);
    const int flag = FFlags->IndexOf(current, Qt::CaseInsensitive);
    // The submenu's icon follows the current language's own code rather than the marked item's
    // code.
    miLang->setIcon(flag >= 0 ? FFlags->Icon(flag) : QIcon());
}

QString TDataModuleHelp::CurrentItemCode() const
{
    // The most specific form of the current language that the list holds, tried in the order the
    // catalogues are looked for: "sr_RS@latin" gives "sr@latin" before "sr", "de_AT" gives "de".
    TGTLanguageList* languages = Languages();
    for (const QString& code : LanguageFallbacks(Catalogues().GetCurrentLanguage()))
        if (languages->Codes().contains(code))
            return code;
    // Otherwise the texts are the program's own: the item that heads the submenu stands for them.
    auto entry = [languages](int i) {
        return TLanguageEntry { languages->Names()[i], languages->Codes()[i], i };
    };
    int first = -1;
    for (int i = 0; i < languages->Count(); ++i)
        if (first < 0 || CompareLanguageNames(entry(i), entry(first)) < 0)
            first = i;
    // Empty when the language list is empty.
    return first < 0 ? QString() : languages->Codes()[first];
}

void TDataModuleHelp::miLanguageClick(QAction* Item)
{
    if (!Item)
        return;
    const QStringList& codes = Languages()->Codes();
    const int index = Item->data().toInt();
    // An index that falls outside the current language list is ignored.
    if (index >= 0 && index < codes.size())
        ChangeLanguage(codes[index]);
}

void TDataModuleHelp::ChangeLanguage(const QString& Code)
{
    TGetText& gt = Catalogues();
    if (Code.compare(gt.GetCurrentLanguage(), Qt::CaseInsensitive) == 0)
        return;
    // Nor is the item the submenu marks as current a switch. Only a filled submenu is asked: the
    // language list is first built once the submenu has bound the domains that name its languages.
    if (FLangGroup && Code.compare(CurrentItemCode(), Qt::CaseInsensitive) == 0)
        return;
    // The order matters: the new language is switched first, then the menu is retranslated, then
    // the submenu is rebuilt, which marks the new current language, and only then are other
    // modules told.
    gt.UseLanguage(Code);
    TranslateComponent(pmHelp, QString(), &gt);
    FillLangMenu();
    FindMessageBus();
    if (FBus)
        FBus->Publish(QStringLiteral("language.change"));
}

void TDataModuleHelp::FindMessageBus()
{
    // Once a bus is found it is kept; until then each language change searches again.
    if (FBusInit)
        return;
    const QList<TBusCandidate> components = BusComponents ? BusComponents() : QList<TBusCandidate>();
    for (const TBusCandidate& component : components) {
        FBus = nullptr;
        // Candidates that are null or whose object is not a bus are skipped.
        if (IMessageBusEx* bus = component ? component() : nullptr) {
            FBus = bus;
            FBusInit = true;
            return;
        }
    }
}

// With no parent given, the about box opens over the application's main window.
void TDataModuleHelp_ShortKey::ShowAbout()
{
    ShowAboutDlg();
}
