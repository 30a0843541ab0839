/*
 * Turns the published Qt properties of settings objects into text and back, and stores them by
 * name at a settings store's current key. SavePropsToIni formats each listed property with
 * PropertyText. LoadPropsFromIni reads the stored text and handles the "<empty>" and "<#0>"
 * markers. Other texts are parsed by PropertyValue, then WriteProperty converts the result and
 * writes it, and any mismatch raises EPropertyConvertError. TCustomProperties builds its list of
 * persisted names once, on first use. Every object in the process shares one remembered
 * destination folder: SetDestination updates it and InitDestination reads it.
 */
#include "Common/xml/cmProp.h"
#include "Common/PathUtils.h"
#include "platform/CodePage.h"
#include "platform/FileTreeModel.h"
#include <QDir>
#include <QLocale>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QSet>
#include <climits>

namespace {
// One folder shared by all objects for the life of the process; it stays empty until
// SetDestination runs, and ClearLastDestination empties it again.
QString& LastDestinationFolder()
{
    static QString folder;
    return folder;
}

// 8-bit property texts use the program's byte-preserving code page, so no byte is lost on the way.
QString AnsiToText(const QByteArray& Value)
{
    return CodePage::ToUnicode(Value);
}
QByteArray TextToAnsi(const QString& Value)
{
    return CodePage::FromUnicode(Value);
}

// Only A to Z change, so the result does not depend on the locale: "ConvertType" becomes
// "converttype".
QString LowerAscii(QString Text)
{
    for (QChar& c : Text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return Text;
}

bool SameTextAscii(const QString& A, const QString& B)
{
    return LowerAscii(A) == LowerAscii(B);
}

// A dot counts only when it comes after the last slash, and Ext carries its own dot: ("a/b.txt",
// ".x") gives "a/b.x", and ("d.v/file", ".x") gives "d.v/file.x".
QString ChangeFileExt(const QString& FileName, const QString& Ext)
{
    const int dot = FileName.lastIndexOf(QLatin1Char('.'));
    const int sep = FileName.lastIndexOf(QLatin1Char('/'));
    return (dot > sep ? FileName.left(dot) : FileName) + Ext;
}

// True only for a single set bit: 8 & 7 is 0, but 6 & 5 is 4; zero is excluded, so an element
// worth 0 is never listed.
bool IsFlag(int Value)
{
    return Value != 0 && (Value & (Value - 1)) == 0;
}

// A Qt flag holds any bits, not only named ones: the bits that no single-bit element covers follow the
// names as one number, so the whole value comes back.
QString SetToText(const QMetaEnum& Enum, int Value)
{
    QStringList names;
    // Example with elements A=1 and B=2: Value 0x13 gives "A,B,16". Elements of several bits are
    // not listed, and their bits end up in the number instead.
    uint unnamed = uint(Value);
    for (int i = 0; i < Enum.keyCount(); ++i) {
        const int k = Enum.value(i);
        if (IsFlag(k) && (Value & k) == k) {
            names << QString::fromLatin1(Enum.key(i));
            unnamed &= ~uint(k);
        }
    }
    if (unnamed != 0)
        names << QString::number(unnamed);
    return names.isEmpty() ? QStringLiteral("<empty>") : names.join(QLatin1Char(','));
}

// Element names match without regard to case, as the original's name lookup did.
bool EnumValueOf(const QMetaEnum& Enum, const QString& Name, int& Value)
{
    // Linear search in declaration order, so the first matching element wins.
    for (int i = 0; i < Enum.keyCount(); ++i)
        if (QString::fromLatin1(Enum.key(i)).compare(Name, Qt::CaseInsensitive) == 0) {
            Value = Enum.value(i);
            return true;
        }
    return false;
}

// Always throws; callers rely on this and do not return after calling it.
[[noreturn]] void ConvertFailed(const QString& Text, const QMetaProperty& Prop)
{
    throw EPropertyConvertError(
        QStringLiteral("Could not convert \"%1\" for property %2 of type %3")
            .arg(Text, QString::fromLatin1(Prop.name()), QString::fromLatin1(Prop.typeName())));
}

// Numbers follow the current default locale's decimal sign without group separators, and reading
// uses the same locale, so both sides agree within a run.
QLocale NumberLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// Decimal, or hexadecimal after "$".
bool ToInteger(const QString& Text, qlonglong& Value)
{
    bool ok = false;
    // Decimal is tried first, and "$" only when that fails: "$1F" gives 31, while "-$1" is
    // refused.
    Value = Text.toLongLong(&ok, 10);
    if (!ok && Text.startsWith(QLatin1Char('$')))
        Value = Text.mid(1).toLongLong(&ok, 16);
    return ok;
}

qlonglong ParseInteger(const QString& Text, const QMetaProperty& Prop)
{
    qlonglong v = 0;
    if (!ToInteger(Text, v))
        ConvertFailed(Text, Prop);
    return v;
}

qulonglong ParseUnsigned(const QString& Text, const QMetaProperty& Prop)
{
    bool ok = false;
    // Text starting with "-" is never parsed as decimal, so it fails unless it starts with "$",
    // which it cannot.
    qulonglong v = Text.startsWith(QLatin1Char('-')) ? 0 : Text.toULongLong(&ok, 10);
    if (!ok && Text.startsWith(QLatin1Char('$')))
        v = Text.mid(1).toULongLong(&ok, 16);
    if (!ok)
        ConvertFailed(Text, Prop);
    return v;
}

// The value of an integer property from its text, refused when the property's type cannot hold it
// rather than wrapped. Characters are written as their codes, unsigned ones included.
QVariant IntegerValue(const QMetaProperty& Prop, const QString& Text)
{
    const QMetaType type = Prop.metaType();
    // Bit width from the type's size, e.g. 16 for UShort and Short; the bits < 64 tests below also
    // keep the shifts under 64.
    const int bits = 8 * int(type.sizeOf());
    switch (type.id()) {
    case QMetaType::Char: {
        const qulonglong v = ParseUnsigned(Text, Prop);
        if (v > 0xFF)
            ConvertFailed(Text, Prop);
        // The byte code is stored as is: "200" gives a char whose byte is 0xC8.
        return QVariant::fromValue(char(static_cast<unsigned char>(v)));
    }
    case QMetaType::QChar: {
        const qulonglong v = ParseUnsigned(Text, Prop);
        if (v > 0xFFFF)
            ConvertFailed(Text, Prop);
        return QVariant::fromValue(QChar(char16_t(v)));
    }
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar: {
        const qulonglong v = ParseUnsigned(Text, Prop);
        // For UShort, "70000" >> 16 is 1, so the text is refused instead of wrapping.
        if (bits < 64 && v >> bits != 0)
            ConvertFailed(Text, Prop);
        // Once the range is checked, the value is converted to the property's exact type.
        QVariant var(v);
        if (!var.convert(type))
            ConvertFailed(Text, Prop);
        return var;
    }
    default: {
        const qlonglong v = ParseInteger(Text, Prop);
        // For Short the allowed range is -32768 to 32767, so "40000" is refused.
        if (bits < 64 && (v < -(qlonglong(1) << (bits - 1)) || v >= (qlonglong(1) << (bits - 1))))
            ConvertFailed(Text, Prop);
        QVariant var(v);
        if (!var.convert(type))
            ConvertFailed(Text, Prop);
        return var;
    }
    }
}

QMetaProperty PropertyOf(const QObject& Object, const QString& Name)
{
    const QMetaObject* mo = Object.metaObject();
    // An unknown name gives index -1, and property(-1) yields an invalid QMetaProperty, which
    // callers check with isValid.
    return mo->property(mo->indexOfProperty(Name.toLatin1().constData()));
}

QString PropertyText(const QObject& Object, const QMetaProperty& Prop)
{
    const QVariant v = Prop.read(&Object);
    // Flags are tested before enumerations, because a flag property also counts as an enumeration
    // type.
    if (Prop.isFlagType())
        return SetToText(Prop.enumerator(), v.toInt());
    if (Prop.isEnumType()) {
        const char* key = Prop.enumerator().valueToKey(v.toInt());
        // An unnamed value is written as its number, which PropertyValue accepts back.
        return key ? QString::fromLatin1(key) : QString::number(v.toInt());
    }
    const QMetaType type = Prop.metaType();
    switch (type.id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return QString::number(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return QString::number(v.toULongLong());
    case QMetaType::Char:
        // Written as its unsigned byte code, so a 0xC8 char gives "200", matching what
        // IntegerValue reads.
        return QString::number(static_cast<unsigned char>(v.value<char>()));
    case QMetaType::QChar:
        return QString::number(v.toChar().unicode());
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest text that reads back as the same number.
        return NumberLocale().toString(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        // Loading skips an empty stored text, so this marker is what lets an empty array replace a
        // non-empty one.
        return bytes.isEmpty() ? QStringLiteral("<#0>") : AnsiToText(bytes);
    }
    case QMetaType::QVariant:
        return v.toString();
    default:
        break;
    }
    if (type.flags().testFlag(QMetaType::PointerToQObject))
        return QString::number(reinterpret_cast<quintptr>(v.value<QObject*>()));
    throw EPropertyError(
        QStringLiteral("Invalid property type: %1").arg(QString::fromLatin1(Prop.typeName())));
}

QVariant PropertyValue(const QMetaProperty& Prop, const QString& Text)
{
    if (Prop.isFlagType()) {
        int value = 0;
        // Text such as "A, B,16" is split at commas, each part is trimmed, and the values are ORed
        // together.
        for (const QString& name : Text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            int k = 0;
            if (!EnumValueOf(Prop.enumerator(), name.trimmed(), k)) {
                // Bits without a name, as a number of 32 bits.
                qlonglong bits = 0;
                if (!ToInteger(name.trimmed(), bits) || bits < INT_MIN || bits > qlonglong(UINT_MAX))
                    ConvertFailed(Text, Prop);
                // Numbers from INT_MIN to UINT_MAX are kept as their low 32 bits, so "$80000000"
                // sets only the top bit.
                k = int(uint(bits));
            }
            value |= k;
        }
        return value;
    }
    if (Prop.isEnumType()) {
        int value = 0;
        // A value that has no name is written as its number.
        if (!EnumValueOf(Prop.enumerator(), Text, value)) {
            const qlonglong number = ParseInteger(Text, Prop);
            // A numbered enumeration value must fit in an int.
            if (number < INT_MIN || number > INT_MAX)
                ConvertFailed(Text, Prop);
            value = int(number);
        }
        return value;
    }
    switch (Prop.metaType().id()) {
    case QMetaType::Bool: {
        // "true" or "FALSE" in any case work; otherwise an integer is read, where "2" means true
        // and "$0" means false, and any other text throws.
        if (Text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (Text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        return ParseInteger(Text, Prop) != 0;
    }
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::QChar:
        return IntegerValue(Prop, Text);
    case QMetaType::Double:
    case QMetaType::Float: {
        bool ok = false;
        const double v = NumberLocale().toDouble(Text, &ok);
        if (!ok)
            ConvertFailed(Text, Prop);
        return v;
    }
    case QMetaType::QString:
        return Text;
    case QMetaType::QByteArray:
        // The inverse of PropertyText's byte-array case, through the same code page.
        return TextToAnsi(Text);
    case QMetaType::QVariant:
        return QVariant(Text);
    default:
        break;
    }
    throw EPropertyError(
        QStringLiteral("Invalid property type: %1").arg(QString::fromLatin1(Prop.typeName())));
}

void WriteProperty(QObject& Object, const QMetaProperty& Prop, const QVariant& Value, const QString& Text)
{
    // Text appears only in the error message.
    QVariant v = Value;
    // A variant property takes any value as it is.
    const bool any = Prop.metaType() == QMetaType::fromType<QVariant>();
    // Conversion is tried only when the types differ.
    if (!any && v.metaType() != Prop.metaType() && !v.convert(Prop.metaType()))
        ConvertFailed(Text, Prop);
    // The write fails for a property without WRITE (FileCount, for one), and that failure is also
    // reported as a conversion error.
    if (!Prop.write(&Object, v))
        ConvertFailed(Text, Prop);
}
}

TCustomProperties::TCustomProperties(QObject* parent)
    : QObject(parent)
    , FList(std::make_unique<TFileList>())
{
}

TCustomProperties::~TCustomProperties() = default;

int TCustomProperties::GetFileCount() const
{
    return FList->Count();
}

bool TCustomProperties::CanStart()
{
    return true;
}

QString TCustomProperties::GetDefaultFolder()
{
    QString documents;
    // The documents folder when the platform gives one, otherwise the home directory.
    if (GetSpecialFolderPath(CSIDL_PERSONAL, documents) && !documents.isEmpty())
        return documents;
    return QDir::homePath();
}

void TCustomProperties::SetDestination(const QString& Value)
{
    FDestination = Value;
    // By the file system's own bytes, which a folder name that is not UTF-8 needs.
    if (!Value.isEmpty() && FileEntryOf(Value).IsDir)
        LastDestinationFolder() = IncludeTrailingSlash(Value);
    else
        LastDestinationFolder() = Value.left(Value.lastIndexOf(QLatin1Char('/')) + 1);
}

void TCustomProperties::InitDestination()
{
    // Tried in order: the remembered folder, the list's base path, then the default folder when
    // the chosen one is empty or read-only.
    QString folder = LastDestinationFolder();
    if (folder.isEmpty())
        folder = FList->BasePath();
    if (folder.isEmpty() || IsFolderReadOnly(folder))
        folder = IncludeTrailingSlash(GetDefaultFolder());
    if (FList->Count() == 1)
        SetDestination(folder + ChangeFileExt(FList->GetFile(0), QLatin1Char('.') + DefaultExt));
    else
        SetDestination(folder);
}

void TCustomProperties::SetConvertTypeStr(const QByteArray& Value)
{
    const int index = metaObject()->indexOfProperty("ConvertType");
    // Without a ConvertType property the call does nothing, and it does not throw.
    if (index < 0)
        return;
    const QMetaProperty prop = metaObject()->property(index);
    // Underscores are removed and case is ignored; an element matches when the text's first
    // occurrence in its name lies at the end of the name, so "pdf" matches a name ending in "Pdf".
    const QString v = LowerAscii(AnsiToText(Value).remove(QLatin1Char('_')));
    if (prop.isEnumType() && !v.isEmpty()) {
        const QMetaEnum e = prop.enumerator();
        // The lowest value wins when several elements match.
        int best = -1;
        for (int i = 0; i < e.keyCount(); ++i) {
            const QString name = LowerAscii(QString::fromLatin1(e.key(i)));
            const int pos = name.indexOf(v);
            if (pos >= 0 && pos + v.size() == name.size() && (best < 0 || e.value(i) < e.value(best)))
                best = i;
        }
        if (best >= 0) {
            const QString key = QString::fromLatin1(e.key(best));
            WriteProperty(*this, prop, e.value(best), key);
            return;
        }
    }
    // Reached for empty text, a non-enumeration property, or no matching element.
    throw Exception(QStringLiteral("Invalid convert method: ") + AnsiToText(Value));
}

void TCustomProperties::BuildPropList()
{
    FPropList = std::make_unique<QStringList>();
    const QMetaObject* mo = metaObject();
    QSet<QString> seen;
    // Ancestors' properties come first; a redeclared property keeps the place its ancestor gave it.
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QString name = QString::fromLatin1(mo->property(i).name());
        if (seen.contains(name))
            continue;
        seen.insert(name);
        const QString n = LowerAscii(name);
        // The added ";" makes each entry match only a whole name, so "filecount;" does not catch a
        // name such as "filecountx".
        if (FIgnoreProps.contains(n + QLatin1Char(';')) || n.startsWith(QLatin1String("cmd"))
            || n.startsWith(QLatin1String("wizard")))
            continue;
        // A password never reaches a settings file in clear.
        if (n == QLatin1String("password"))
            continue;
        FPropList->append(name);
    }
}

const QStringList& TCustomProperties::PropList()
{
    // Built once per object, so changes to FIgnoreProps after the first save or load have no
    // effect.
    if (!FPropList)
        BuildPropList();
    return *FPropList;
}

void TCustomProperties::SaveToIni(IXMLIni& Ini)
{
    SavePropsToIni(Ini, PropList(), *this);
}

void TCustomProperties::LoadFromIni(IXMLIni& Ini)
{
    LoadPropsFromIni(Ini, PropList(), *this);
}

QString TCustomProperties::LastDestination()
{
    return LastDestinationFolder();
}

void TCustomProperties::ClearLastDestination()
{
    LastDestinationFolder().clear();
}

void SavePropsToIni(IXMLIni& Ini, const QStringList& Props, QObject& Object)
{
    for (const QString& name : Props) {
        const QMetaProperty prop = PropertyOf(Object, name);
        // Names that the object does not publish are skipped without error.
        if (!prop.isValid())
            continue;
        // PropertyText throws for an unsupported type, and the throw stops the rest of the list
        // from being saved.
        IniCheck(Ini.WriteString(name, PropertyText(Object, prop)));
    }
}

void LoadPropsFromIni(IXMLIni& Ini, const QStringList& Props, QObject& Object)
{
    for (const QString& name : Props) {
        const QMetaProperty prop = PropertyOf(Object, name);
        if (!prop.isValid())
            continue;
        QString text;
        IniCheck(Ini.ReadString(name, QString(), text));
        // A missing or empty entry leaves the property at its current value.
        if (text.isEmpty())
            continue;
        // "<empty>" in any ASCII case clears every flag.
        if (prop.isFlagType() && SameTextAscii(text, QStringLiteral("<empty>"))) {
            WriteProperty(Object, prop, 0, text);
            continue;
        }
        if (prop.metaType().id() == QMetaType::QByteArray && SameTextAscii(text, QStringLiteral("<#0>"))) {
            WriteProperty(Object, prop, QByteArray(), text);
            continue;
        }
        // Pointer properties are never loaded, because an address cannot be turned back into an
        // object.
        if (prop.metaType().flags().testFlag(QMetaType::PointerToQObject))
            continue;
        WriteProperty(Object, prop, PropertyValue(prop, text), text);
    }
}
