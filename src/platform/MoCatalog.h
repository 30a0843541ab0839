// Translation catalogues: a reader of GNU .mo files, the text domains bound to folders or files, the
// current user-interface language, and a walker that translates the captions of a widget tree again
// after a language switch. Works without any installed system locale.
#pragma once
#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

class QObject;

// One compiled catalogue. Malformed files are refused as a whole: nothing half-read is ever used.
// Texts are decoded with the character set that the catalogue's header names, ids included, so a
// msgid is found whatever 8-bit set the catalogue was written in.
class TMoCatalog {
public:
    bool LoadFromFile(const QString& FileName);
    bool LoadFromData(const QByteArray& Data);
    void Clear();

    int Count() const { return static_cast<int>(FEntries.size()); }
    // The translation of MsgId (for plural entries: the singular's first form); a null text when
    // the catalogue has none or its translation is empty.
    QString Lookup(const QString& MsgId) const;
    // The catalogue's charset from its header entry, "UTF-8" when it names none.
    QString Charset() const { return FCharset; }

private:
    QHash<QString, QString> FEntries;
    QString FCharset = QStringLiteral("UTF-8");
};

// The language of a catalogue code: the part before "_", "." and "@" ("fil" of "fil_PH").
QString LanguagePart(const QString& Code);
// A codeset as gettext compares it: letters and digits only, lower case, and "iso" before one made of
// digits alone ("UTF-8" gives "utf8", "8859-1" gives "iso88591").
QString NormalizedCodeset(const QString& Codeset);
// The codes a language's catalogue is looked for under, in gettext's order: the modifier weighs most,
// then the territory, then the codeset as given, then the codeset normalized. "de_AT.UTF-8@euro" gives
// "de_AT.UTF-8@euro", "de_AT.utf8@euro", "de_AT@euro", "de.UTF-8@euro", "de.utf8@euro", "de@euro",
// "de_AT.UTF-8", "de_AT.utf8", "de_AT", "de.UTF-8", "de.utf8", "de". A name that does not start with a
// language is tried as it stands.
QStringList LanguageFallbacks(const QString& Language);
// The languages that gettext reads catalogues in for this environment, most wanted first: the list of
// LANGUAGE (names separated by ":"), unless the locale is "C" or "POSIX"; otherwise the locale, the
// first of LC_ALL, LC_MESSAGES and LANG that is set, "C" when none is. "C" and "POSIX" in the list
// end the search untranslated.
QStringList EnvironmentLanguages(const QProcessEnvironment& Environment);

// Text domains and the languages they are read in. A domain is bound either to a locale folder
// (<folder>/<language>/LC_MESSAGES/<domain>.mo, tried for each language under each of its
// LanguageFallbacks) or to one file, which serves every language.
class TGetText {
public:
    // The languages come from the process environment, as gettext takes them.
    TGetText();

    void BindTextDomain(const QString& Domain, const QString& LocaleFolder);
    void BindTextDomainToFile(const QString& Domain, const QString& FileName);
    // The folder that domains without a binding of their own are read from.
    void SetDefaultLocaleFolder(const QString& Folder);
    QString DefaultLocaleFolder() const { return FDefaultFolder; }

    // The domain that plain look-ups use, "default" unless changed.
    QString TextDomain() const { return FTextDomain; }
    void SetTextDomain(const QString& Domain);

    // The language of the catalogue that plain look-ups read (the folder it was found under); when no
    // catalogue is found, the language asked for first.
    QString GetCurrentLanguage() const;
    // Reads every domain in this one language from now on.
    void UseLanguage(const QString& Language);
    // The languages asked for, most wanted first.
    QStringList GetLanguages() const { return FLanguages; }
    void UseLanguages(const QStringList& Languages);

    QString GetText(const QString& MsgId);
    QString DGetText(const QString& Domain, const QString& MsgId);
    // Codes of the languages that have a catalogue of the domain, in the order of the folder names.
    QStringList GetListOfLanguages(const QString& Domain) const;

private:
    struct TLoaded {
        std::shared_ptr<TMoCatalog> Catalog;
        QString Language; // the folder it came from; empty for a file binding or none found
    };
    QString FolderOf(const QString& Domain) const;
    TLoaded Catalog(const QString& Domain) const;

    QString FDefaultFolder;
    QString FTextDomain = QStringLiteral("default");
    QStringList FLanguages;
    QMap<QString, QString> FFolders;
    QMap<QString, QString> FFiles;
    // Filled on first look-up of a domain; emptied whenever the languages or bindings change.
    mutable QHash<QString, TLoaded> FLoaded;
};

// The process-wide catalogues, as the platform's gettext unit was.
TGetText& DefaultInstance();
inline QString GetText(const QString& MsgId)
{
    return DefaultInstance().GetText(MsgId);
}
inline QString DGetText(const QString& Domain, const QString& MsgId)
{
    return DefaultInstance().DGetText(Domain, MsgId);
}

// Translates the captions, titles and tool tips of an object and everything below it (widgets,
// actions, menus). The untranslated text is remembered on each object at the first pass, so later
// passes translate from the original and a switch back to English restores it.
// Catalogues default to the process-wide ones.
void TranslateComponent(QObject* Root, const QString& Domain = QString(), TGetText* Catalogues = nullptr);
