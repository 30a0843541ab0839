/*
 * Reads gettext .mo catalogues into a hash from message id to translated text, picks which
 * catalogue file to load for a list of wanted languages, and applies translations to Qt object
 * trees. LoadFromData checks the magic word and revision, reads every original/translation pair
 * through the two offset tables, and finds the header entry (empty id) to learn the charset before
 * it decodes any pair. TGetText maps each domain either to a locale folder or to a fixed file, and
 * caches one loaded catalogue per domain in FLoaded. Binding a domain, changing the default folder
 * or changing the language list drops the affected cache entries, so the next lookup loads again.
 * TranslateComponent walks an object and all its descendants and keeps each property's
 * untranslated text in dynamic properties, so later passes in another language start from the
 * source text.
 */
#include "platform/MoCatalog.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/FileTreeModel.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QStringDecoder>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The magic word as read little-endian; reading the swapped value means the file was written in
// the other byte order, and every later word must be swapped too.
constexpr quint32 MoMagic = 0x950412de;
constexpr quint32 MoMagicSwapped = 0xde120495;
// The header is seven 32-bit words, of which only the first five are read here.
constexpr qint64 MoHeaderSize = 28;

// The caller must ensure Offset + 4 <= Data.size(). Example: the bytes de 12 04 95 give
// 0x950412de, and with Swapped set they give 0xde120495.
quint32 ReadWord(const QByteArray& Data, qint64 Offset, bool Swapped)
{
    const auto* p = reinterpret_cast<const unsigned char*>(Data.constData()) + Offset;
    quint32 v = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    if (Swapped)
        v = (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
    return v;
}

// A length/offset pair of one of the two string tables; false when the string lies outside the file
// or lacks the zero byte that ends every string of the format.
bool ReadString(const QByteArray& Data, qint64 TableOffset, quint32 Index, bool Swapped, QByteArray& Out)
{
    // Each table entry is 8 bytes, a length and then an offset. Working in 64 bits means a large
    // Index or offset cannot wrap around.
    const qint64 at = TableOffset + qint64(Index) * 8;
    if (at < 0 || at + 8 > Data.size())
        return false;
    const qint64 length = ReadWord(Data, at, Swapped);
    const qint64 offset = ReadWord(Data, at + 4, Swapped);
    // The length excludes the terminating zero. Example: length 3 at offset 100 needs Data.size()
    // > 103 and Data[103] == '\0'.
    if (offset + length >= Data.size() || Data.at(offset + length) != '\0')
        return false;
    Out = Data.mid(offset, length);
    return true;
}

// Takes the first Content-Type line that has "charset=" and returns its value up to any ';',
// trimmed. Example: "Content-Type: text/plain; charset=ISO-8859-1" gives "ISO-8859-1". With no
// such line it returns empty text, which the decoder reads as UTF-8.
QByteArray CharsetOf(const QByteArray& Header)
{
    for (const QByteArray& line : Header.split('\n')) {
        if (!line.trimmed().toLower().startsWith("content-type:"))
            continue;
        const int at = line.toLower().indexOf("charset=");
        if (at < 0)
            continue;
        QByteArray name = line.mid(at + 8).trimmed();
        const int end = name.indexOf(';');
        if (end >= 0)
            name = name.left(end).trimmed();
        return name;
    }
    return QByteArray();
}

// Decodes the texts of one catalogue. A charset that no decoder knows (msgfmt's own placeholder
// "CHARSET" among them) is read as UTF-8.
class TCatalogDecoder {
public:
    explicit TCatalogDecoder(const QByteArray& Charset)
    {
        if (Charset.isEmpty())
            return;
        // Stateless means each Decode call starts afresh, so a string cut off mid-sequence cannot
        // affect the next one.
        FDecoder = QStringDecoder(Charset.constData(), QStringDecoder::Flag::Stateless);
        // An unknown name or a UTF-8 name leaves FDecoder invalid, so Decode falls back to
        // fromUtf8 and Name stays "UTF-8". Otherwise Name reports the charset as the header
        // spelled it.
        if (!FDecoder.isValid()
            || QStringConverter::encodingForName(Charset.constData()) == QStringConverter::Utf8)
            FDecoder = QStringDecoder();
        else
            FName = QString::fromLatin1(Charset);
    }
    QString Decode(const QByteArray& Bytes)
    {
        if (!FDecoder.isValid())
            return QString::fromUtf8(Bytes);
        return FDecoder.decode(Bytes);
    }
    // The charset the texts are read in.
    QString Name() const { return FName; }

private:
    QStringDecoder FDecoder;
    QString FName = QStringLiteral("UTF-8");
};

} // namespace

void TMoCatalog::Clear()
{
    FEntries.clear();
    FCharset = QStringLiteral("UTF-8");
}

// Returns false when reading throws or yields no bytes, and the catalogue is then left empty
// because Clear ran first.
bool TMoCatalog::LoadFromFile(const QString& FileName)
{
    Clear();
    // Opened by the file system's own bytes, which a folder name that is not UTF-8 needs, and never
    // waiting on a named pipe in the catalogue's place.
    std::optional<QByteArray> bytes;
    try {
        bytes = ReadWholeFile(FileName);
    } catch (const Exception&) {
        return false;
    }
    return bytes && LoadFromData(*bytes);
}

bool TMoCatalog::LoadFromData(const QByteArray& Data)
{
    Clear();
    // This check is what lets the fixed header words below be read without further bounds checks.
    if (Data.size() < MoHeaderSize)
        return false;
    const quint32 magic = ReadWord(Data, 0, false);
    if (magic != MoMagic && magic != MoMagicSwapped)
        return false;
    const bool swapped = magic == MoMagicSwapped;
    // Major revision 1 adds system-dependent strings after the plain ones; the plain ones read alike.
    if ((ReadWord(Data, 4, swapped) >> 16) > 1)
        return false;
    const quint32 count = ReadWord(Data, 8, swapped);
    const qint64 originals = ReadWord(Data, 12, swapped);
    const qint64 translations = ReadWord(Data, 16, swapped);
    // Only the two tables are bounds-checked here, and ReadString checks each string. After this
    // check, count is at most the file size divided by 8, which bounds the reserve below.
    if (originals + qint64(count) * 8 > Data.size() || translations + qint64(count) * 8 > Data.size())
        return false;

    std::vector<std::pair<QByteArray, QByteArray>> raw;
    raw.reserve(count);
    QByteArray header;
    for (quint32 i = 0; i < count; ++i) {
        QByteArray id, text;
        if (!ReadString(Data, originals, i, swapped, id) || !ReadString(Data, translations, i, swapped, text))
            return false;
        // The entry with an empty id is the header. If more than one appears, the last one read is
        // used.
        if (id.isEmpty()) {
            header = text;
            continue;
        }
        // A plural entry is keyed by its singular and answers with its first form.
        const int idEnd = id.indexOf('\0');
        if (idEnd >= 0)
            id.truncate(idEnd);
        const int textEnd = text.indexOf('\0');
        if (textEnd >= 0)
            text.truncate(textEnd);
        raw.emplace_back(std::move(id), std::move(text));
    }

    // The header names the charset of every other entry, so it is read first wherever it stands.
    TCatalogDecoder decoder(CharsetOf(header));
    QHash<QString, QString> entries;
    entries.reserve(qsizetype(raw.size()));
    for (const auto& [id, text] : raw) {
        const QString key = decoder.Decode(id);
        // The first entry for a key wins. Keys are compared after decoding, so two byte strings
        // that decode to the same text also count as duplicates.
        if (!entries.contains(key))
            entries.insert(key, decoder.Decode(text));
    }
    // The entries replace the empty set only after every pair has been read, so a bad string
    // anywhere returns false with the catalogue cleared.
    FEntries = std::move(entries);
    FCharset = decoder.Name();
    return true;
}

// Returns a null QString for an empty id, a missing entry or an empty translation. DGetText relies
// on that null to fall back to the id itself.
QString TMoCatalog::Lookup(const QString& MsgId) const
{
    if (MsgId.isEmpty())
        return QString();
    const auto it = FEntries.constFind(MsgId);
    if (it == FEntries.constEnd() || it->isEmpty())
        return QString();
    return *it;
}

// Returns the text up to the first '_', '.' or '@'. Example: "de_DE.UTF-8@euro" gives "de".
QString LanguagePart(const QString& Code)
{
    qsizetype end = 0;
    while (end < Code.size() && Code[end] != QLatin1Char('_') && Code[end] != QLatin1Char('.')
        && Code[end] != QLatin1Char('@'))
        ++end;
    return Code.left(end);
}

// Keeps ASCII digits, lowercases ASCII letters and drops everything else. A result of digits alone
// is prefixed with "iso". Example: "UTF-8" gives "utf8", and "8859-1" gives "iso88591".
QString NormalizedCodeset(const QString& Codeset)
{
    QString result;
    bool digitsOnly = true;
    for (const QChar c : Codeset) {
        if (c.isDigit() && c.unicode() < 128) {
            result += c;
        } else if (c.isLetter() && c.unicode() < 128) {
            result += c.toLower();
            digitsOnly = false;
        }
    }
    return digitsOnly ? QStringLiteral("iso") + result : result;
}

// Lists candidate names from most to least specific. Example: "de_DE.UTF-8" has language de,
// territory DE, codeset UTF-8 and normalized form utf8, so mask is 7. The loop then yields
// de_DE.UTF-8, de_DE.utf8, de_DE, de.UTF-8, de.utf8 and de, skipping 7 and 3 because they combine
// the codeset with its normalized form.
QStringList LanguageFallbacks(const QString& Language)
{
    if (Language.isEmpty())
        return {};
    const QString language = LanguagePart(Language);
    // An entry that starts with '_', '.' or '@' has no language part and is tried only as given.
    if (language.isEmpty())
        return { Language };
    // language[_territory][.codeset][@modifier], each part running to the next part's mark.
    QString rest = Language.mid(language.size());
    QString territory, codeset, modifier;
    if (rest.startsWith(QLatin1Char('_'))) {
        qsizetype end = 1;
        while (end < rest.size() && rest[end] != QLatin1Char('.') && rest[end] != QLatin1Char('@'))
            ++end;
        territory = rest.mid(1, end - 1);
        rest = rest.mid(end);
    }
    if (rest.startsWith(QLatin1Char('.'))) {
        const qsizetype end = rest.indexOf(QLatin1Char('@'));
        // The codeset runs to the '@' or, when there is none, to the end.
        codeset = rest.mid(1, end < 0 ? -1 : end - 1);
        rest = end < 0 ? QString() : rest.mid(end);
    }
    if (rest.startsWith(QLatin1Char('@')))
        modifier = rest.mid(1);
    QString normalized = codeset.isEmpty() ? QString() : NormalizedCodeset(codeset);
    // A normalization that changes nothing is dropped so that the same name is not tried twice.
    if (normalized == codeset)
        normalized.clear();

    enum { Normalized = 1, Codeset = 2, Territory = 4, Modifier = 8 };
    const int mask = (normalized.isEmpty() ? 0 : Normalized) | (codeset.isEmpty() ? 0 : Codeset)
        | (territory.isEmpty() ? 0 : Territory) | (modifier.isEmpty() ? 0 : Modifier);
    QStringList result;
    // Counting down from mask puts Modifier, the highest bit, first. Names with a modifier are
    // therefore tried before those without, and parts & ~mask drops any part the input lacks.
    for (int parts = mask; parts >= 0; --parts) {
        // The codeset is tried as given or normalized, never both at once.
        if ((parts & ~mask) || ((parts & Codeset) && (parts & Normalized)))
            continue;
        QString code = language;
        if (parts & Territory)
            code += QLatin1Char('_') + territory;
        if (parts & Codeset)
            code += QLatin1Char('.') + codeset;
        if (parts & Normalized)
            code += QLatin1Char('.') + normalized;
        if (parts & Modifier)
            code += QLatin1Char('@') + modifier;
        result << code;
    }
    return result;
}

namespace {

bool IsUntranslatedLocale(const QString& Name)
{
    return Name == QLatin1String("C") || Name == QLatin1String("POSIX");
}

} // namespace

QStringList EnvironmentLanguages(const QProcessEnvironment& Environment)
{
    QString locale;
    // The first non-empty value of LC_ALL, LC_MESSAGES and LANG is used, and "C" when all three
    // are empty.
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        locale = Environment.value(QLatin1String(name));
        if (!locale.isEmpty())
            break;
    }
    if (locale.isEmpty())
        locale = QStringLiteral("C");
    // A program run in the C locale keeps its own texts whatever LANGUAGE asks for.
    if (IsUntranslatedLocale(locale))
        return { locale };
    const QString language = Environment.value(QStringLiteral("LANGUAGE"));
    if (!language.isEmpty())
        return language.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return { locale };
}

// --- text domains ---

TGetText::TGetText()
{
    // Without an application object the default folder stays empty, and FolderOf works out the
    // program's folder at lookup time.
    if (QCoreApplication::instance())
        FDefaultFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/locale");
    FLanguages = EnvironmentLanguages(QProcessEnvironment::systemEnvironment());
}

void TGetText::BindTextDomain(const QString& Domain, const QString& LocaleFolder)
{
    // A domain is bound to either a folder or a file, never both. Dropping its cache entry makes
    // the next lookup load from the new binding.
    FFiles.remove(Domain);
    FFolders.insert(Domain, LocaleFolder);
    FLoaded.remove(Domain);
}

void TGetText::BindTextDomainToFile(const QString& Domain, const QString& FileName)
{
    FFolders.remove(Domain);
    FFiles.insert(Domain, FileName);
    FLoaded.remove(Domain);
}

void TGetText::SetDefaultLocaleFolder(const QString& Folder)
{
    FDefaultFolder = Folder;
    // Every domain without its own folder uses the default, so the whole cache is dropped.
    FLoaded.clear();
}

void TGetText::SetTextDomain(const QString& Domain)
{
    FTextDomain = Domain;
}

void TGetText::UseLanguage(const QString& Language)
{
    UseLanguages(Language.isEmpty() ? QStringList() : QStringList { Language });
}

void TGetText::UseLanguages(const QStringList& Languages)
{
    // Setting the same list keeps the loaded catalogues.
    if (Languages == FLanguages)
        return;
    FLanguages = Languages;
    FLoaded.clear();
}

QString TGetText::GetCurrentLanguage() const
{
    // Gives the fallback name whose file actually loaded for the current domain, or else the first
    // wanted language. Calling it may load and cache that catalogue.
    const QString found = Catalog(FTextDomain).Language;
    if (!found.isEmpty())
        return found;
    return FLanguages.isEmpty() ? QString() : FLanguages.first();
}

QString TGetText::FolderOf(const QString& Domain) const
{
    const auto it = FFolders.constFind(Domain);
    if (it != FFolders.constEnd())
        return *it;
    // Made before the application object existed: the program's folder is known only now.
    if (FDefaultFolder.isEmpty() && QCoreApplication::instance())
        return QCoreApplication::applicationDirPath() + QStringLiteral("/locale");
    return FDefaultFolder;
}

// A failed load is cached too, as an empty catalogue, so lookups do not search the disk again
// until the cache is dropped. A file-bound domain never records a language. Languages are tried in
// order, each with its fallbacks, at folder/lang/LC_MESSAGES/domain.mo, and the first file that
// loads wins.
TGetText::TLoaded TGetText::Catalog(const QString& Domain) const
{
    auto it = FLoaded.constFind(Domain);
    if (it != FLoaded.constEnd())
        return *it;
    TLoaded loaded { std::make_shared<TMoCatalog>(), QString() };
    if (FFiles.contains(Domain)) {
        loaded.Catalog->LoadFromFile(FFiles.value(Domain));
    } else {
        const QString folder = FolderOf(Domain);
        for (const QString& wanted : FLanguages) {
            // A C or POSIX entry ends the search, so entries after it are never tried.
            if (IsUntranslatedLocale(wanted))
                break;
            for (const QString& lang : LanguageFallbacks(wanted)) {
                // LoadFromFile clears the catalogue first, so a failed attempt leaves nothing
                // behind for the next candidate.
                if (loaded.Catalog->LoadFromFile(
                        QStringLiteral("%1/%2/LC_MESSAGES/%3.mo").arg(folder, lang, Domain))) {
                    loaded.Language = lang;
                    break;
                }
            }
            if (!loaded.Language.isEmpty())
                break;
        }
    }
    return *FLoaded.insert(Domain, std::move(loaded));
}

QString TGetText::GetText(const QString& MsgId)
{
    return DGetText(FTextDomain, MsgId);
}

QString TGetText::DGetText(const QString& Domain, const QString& MsgId)
{
    const QString text = Catalog(Domain).Catalog->Lookup(MsgId);
    // An untranslated id is returned unchanged.
    return text.isNull() ? MsgId : text;
}

// Returns the sorted names of the visible subfolders that hold this domain's .mo file. The path is
// passed to stat as file-system bytes, and a failing stat leaves the folder out.
QStringList TGetText::GetListOfLanguages(const QString& Domain) const
{
    QStringList result;
    const QString folder = FolderOf(Domain);
    if (folder.isEmpty())
        return result;
    for (const TFileEntry& entry : ReadFolder(folder)) {
        struct stat st;
        const QString file = QStringLiteral("%1/%2/LC_MESSAGES/%3.mo").arg(folder, entry.Name, Domain);
        if (entry.IsDir && !entry.IsHidden && stat(CodePage::EncodeName(file).constData(), &st) == 0)
            result << entry.Name;
    }
    result.sort();
    return result;
}

TGetText& DefaultInstance()
{
    // Built on first use and shared by every caller that passes no instance of its own.
    static TGetText instance;
    return instance;
}

// --- re-translation of a widget tree ---

namespace {

// Keeps the untranslated text of one property on the object. When the program itself changed the
// text since our last pass, that new text becomes the original.
template <class Get, class Set>
void Retranslate(TGetText& Catalogues, QObject* Obj, const char* Key, const QString& Domain, Get get, Set set)
{
    const QString current = get();
    const QByteArray srcKey = QByteArray("_qs_src_") + Key;
    const QByteArray outKey = QByteArray("_qs_out_") + Key;
    QString source = Obj->property(srcKey.constData()).toString();
    const QVariant out = Obj->property(outKey.constData());
    // Example: on the first pass there is no stored output, so the source becomes "Open", its
    // translation "Öffnen" is stored and shown. On a later pass the shown "Öffnen" matches the
    // stored output, so "Open" is translated again. Had the program set "Save", the mismatch makes
    // "Save" the new source.
    if (!out.isValid() || out.toString() != current)
        source = current;
    // Empty text stores no properties and is left alone.
    if (source.isEmpty())
        return;
    const QString translated = Catalogues.DGetText(Domain, source);
    Obj->setProperty(srcKey.constData(), source);
    Obj->setProperty(outKey.constData(), translated);
    // The setter runs only when the shown text would change.
    if (translated != current)
        set(translated);
}

void TranslateOne(TGetText& Catalogues, QObject* Obj, const QString& Domain)
{
    // The casts are independent, so one object can match several kinds; a label, for example, gets
    // its window title, tool tip and text handled.
    if (auto* w = qobject_cast<QWidget*>(Obj)) {
        Retranslate(
            Catalogues, w, "windowTitle", Domain, [w] { return w->windowTitle(); },
            [w](const QString& t) { w->setWindowTitle(t); });
        Retranslate(
            Catalogues, w, "toolTip", Domain, [w] { return w->toolTip(); },
            [w](const QString& t) { w->setToolTip(t); });
    }
    if (auto* l = qobject_cast<QLabel*>(Obj))
        Retranslate(
            Catalogues, l, "text", Domain, [l] { return l->text(); },
            [l](const QString& t) { l->setText(t); });
    if (auto* b = qobject_cast<QAbstractButton*>(Obj))
        Retranslate(
            Catalogues, b, "text", Domain, [b] { return b->text(); },
            [b](const QString& t) { b->setText(t); });
    if (auto* g = qobject_cast<QGroupBox*>(Obj))
        Retranslate(
            Catalogues, g, "title", Domain, [g] { return g->title(); },
            [g](const QString& t) { g->setTitle(t); });
    if (auto* m = qobject_cast<QMenu*>(Obj))
        Retranslate(
            Catalogues, m, "title", Domain, [m] { return m->title(); },
            [m](const QString& t) { m->setTitle(t); });
    if (auto* a = qobject_cast<QAction*>(Obj)) {
        // A menu's own action follows the menu's title.
        if (auto* owner = qobject_cast<QMenu*>(a->parent()); owner && owner->menuAction() == a)
            return;
        Retranslate(
            Catalogues, a, "text", Domain, [a] { return a->text(); },
            [a](const QString& t) { a->setText(t); });
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(Obj)) {
        for (int i = 0; i < tabs->count(); ++i) {
            // A tab has no object of its own, so its source and output are stored on the page
            // widget under the "tabText" key.
            QWidget* page = tabs->widget(i);
            Retranslate(
                Catalogues, page, "tabText", Domain, [tabs, i] { return tabs->tabText(i); },
                [tabs, i](const QString& t) { tabs->setTabText(i, t); });
        }
    }
}

} // namespace

// A null root does nothing. With no instance given the shared default is used, and an empty domain
// means the current text domain. The descendants are gathered once, at every depth, before any of
// them is translated.
void TranslateComponent(QObject* Root, const QString& Domain, TGetText* Catalogues)
{
    if (!Root)
        return;
    TGetText& catalogues = Catalogues ? *Catalogues : DefaultInstance();
    const QString domain = Domain.isEmpty() ? catalogues.TextDomain() : Domain;
    TranslateOne(catalogues, Root, domain);
    const QList<QObject*> children = Root->findChildren<QObject*>();
    for (QObject* child : children)
        TranslateOne(catalogues, child, domain);
}
