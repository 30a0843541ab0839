// The languages the user interface can be switched to, as pairs of a display name and a catalogue
// code: those with an installed catalogue (English always among them), or a fixed list of ten.
#pragma once
#include <QString>
#include <QStringList>

class TLanguagesEx;
class TGetText;

class TGTLanguageList {
public:
    // Catalogues and locales default to the process-wide ones.
    explicit TGTLanguageList(TGetText* Catalogues = nullptr, const TLanguagesEx* Languages = nullptr);

    void LoadLanguages();
    void AddLanguage(const QString& Name, const QString& Code);

    int Count() const { return static_cast<int>(fCodes.size()); }
    const QStringList& Names() const { return fNames; }
    const QStringList& Codes() const { return fCodes; }
    QString getCode(const QString& Name) const;
    QString getName(const QString& Code) const;
    QString Code(const QString& Name) const { return getCode(Name); }
    QString Name(const QString& Code) const { return getName(Code); }

    bool InstalledOnly() const { return fInstalledOnly; }
    void SetInstalledOnly(bool Value);

private:
    TGetText& Catalogues() const;
    const TLanguagesEx& Languages() const;

    QStringList fNames;
    QStringList fCodes;
    bool fInstalledOnly = true;
    TGetText* FCatalogues;
    const TLanguagesEx* FLanguages;
};

// The process-wide list, created and loaded on first call.
TGTLanguageList* LanguageList();
// Frees the process-wide list at shutdown; the next call of LanguageList builds a new one.
void FreeLanguageList();
