// The system's locales with their ISO 639 language and ISO 3166 country codes and the catalogue codes
// ("de", "de_AT") they stand for, so that a catalogue's language can be named and matched to a locale.
#pragma once
#include <QList>
#include <QString>

// One locale of the system's list: an identifier (never 0) and its display name.
struct TLanguage {
    int ID = 0;
    QString Name;
    QString ISO639; // empty when the locale has none
    QString ISO3166;
};

// The platform's list of supported locales, in its enumeration order.
class TLanguages {
public:
    TLanguages();
    // For tests: a list of one's own instead of the system's.
    explicit TLanguages(QList<TLanguage> Locales);
    virtual ~TLanguages() = default;

    int Count() const { return static_cast<int>(FLocales.size()); }
    const TLanguage& Locale(int Index) const { return FLocales[Index]; }
    // The display name of a locale identifier; "<unknown>" for one the list does not hold.
    QString NameFromLocaleID(int ID) const;

protected:
    QList<TLanguage> FLocales;
};

class TLanguagesEx : public TLanguages {
public:
    TLanguagesEx();
    explicit TLanguagesEx(QList<TLanguage> Locales);

    void LoadNames();

    int GetGNUGetTextID(const QString& Code) const;
    QString GetGNUGetTextNames(int ID) const;
    int GetIDFromFromISO639Name(const QString& Code) const;
    QString GetISO639NameFromID(int ID) const;
    int GetIDFromISO3166Name(const QString& Code) const;
    QString GetISO3166NameFromID(int ID) const;

private:
    struct TCode {
        QString Code;
        int ID;
    };
    QList<TCode> FISO639;
    QList<TCode> FISO3166;
    QList<TCode> FGetText; // sorted by code without regard to case, each code once
};

// The process-wide list, built on first use.
TLanguagesEx& LanguagesEx();
