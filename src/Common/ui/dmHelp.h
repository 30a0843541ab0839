// The help module: the program's Help menu (help file, mail to support, web site, language submenu,
// about box), the language switch, and the process-wide product code word.
#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class IMessageBusEx;
class QAction;
class QActionGroup;
class QMenu;
class TGTLanguageList;
class TGetText;
class TPngImageList;

// The product code word ("Quillstone"); set first thing at start-up.
extern QString ProductCode;

class TDataModuleHelp;
// The help module created last; cleared when that module is destroyed.
extern TDataModuleHelp* DataModuleHelp;

// Web hosts and support addresses of the brand and of the maker, and the social network's host.
extern const char* const HelpBrandSite;
extern const char* const HelpBrandSupport;
extern const char* const HelpMakerSite;
extern const char* const HelpMakerSupport;
extern const char* const HelpSocialSite;

// Opens a link with the desktop's handler; when that fails, tells the user which link to open.
void OpenURL(const QString& Link);

// One entry of the language submenu before it is sorted.
struct TLanguageEntry {
    QString Name;
    QString Code;
    int Index = 0; // in the language list
};
// English first, then the names as people read them, letter case and accents aside, in every locale.
int CompareLanguageNames(const TLanguageEntry& A, const TLanguageEntry& B);

// Something that may answer for the message bus.
using TBusCandidate = std::function<IMessageBusEx*()>;

struct THelpSetup {
    QString AppFolder; // empty: the program's folder
    TGetText* Catalogues = nullptr; // empty: the process-wide catalogues
    TGTLanguageList* Languages = nullptr; // empty: the process-wide language list
};

class TDataModuleHelp : public QObject {
    Q_OBJECT
public:
    explicit TDataModuleHelp(QObject* Owner = nullptr, THelpSetup Setup = THelpSetup());
    ~TDataModuleHelp() override;

    QString HelpFile() const { return FHelpFile; }

    void miHelpClick();
    void miWriteUsClick();
    void miWebSiteClick();
    void miFaceBookClick();
    void miAboutClick();
    void miLanguageClick(QAction* Item);

    void FillLangMenu();
    // The code of the language list's item that stands for the language in use, the one the submenu
    // marks; empty when the list is empty.
    QString CurrentItemCode() const;
    void ChangeLanguage(const QString& Code);
    void FindMessageBus();
    IMessageBusEx* Bus() const { return FBus; }
    virtual void ShowAbout() { }

    // Where FindMessageBus looks, in order. By default: every child of the application object that
    // is a message bus.
    std::function<QList<TBusCandidate>()> BusComponents;

    QMenu* pmHelp = nullptr;
    QAction* miHelp = nullptr;
    QMenu* miLang = nullptr;
    QAction* miWriteUs = nullptr;
    QAction* miWebSite = nullptr;
    QAction* miFaceBook = nullptr;
    QAction* miAbout = nullptr;
    TPngImageList* imFlags() const { return FFlags.get(); }

private:
    void DataModuleCreate();
    TGetText& Catalogues() const;
    TGTLanguageList* Languages() const;
    bool BrandTitle() const;

    THelpSetup FSetup;
    QString FHelpFile;
    std::unique_ptr<QMenu> FMenu;
    std::unique_ptr<TPngImageList> FFlags;
    QActionGroup* FLangGroup = nullptr;
    IMessageBusEx* FBus = nullptr;
    bool FBusInit = false;
};

// The help module that the program creates: its about command shows the about box.
class TDataModuleHelp_ShortKey : public TDataModuleHelp {
    Q_OBJECT
public:
    using TDataModuleHelp::TDataModuleHelp;
    void ShowAbout() override;
};
