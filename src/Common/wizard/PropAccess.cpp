// Published-property access by name over Qt's meta-object system.
#include "Common/wizard/PropAccess.h"

#include "platform/CodePage.h"

#include <QLocale>
#include <QMetaEnum>
#include <QMetaObject>
#include <QObject>
#include <climits>

namespace {

QString PropName(const QMetaProperty& Prop)
{
    return QString::fromLatin1(Prop.name());
}

// Every rejected text or number in this file raises through here, with a message naming the text
// and the property; being noreturn, it can end a branch that would otherwise have to return a
// value.
[[noreturn]] void NotFitting(const QString& Text, const QMetaProperty& Prop)
{
    throw EPropertyValueError(
        QStringLiteral("Invalid value \"%1\" for property %2").arg(Text, PropName(Prop)));
}

// A Qt flag holds any bits, not only named ones: the bits that no element covers follow the names as one
// number, so the text gives the whole value back.
QString SetText(const QMetaEnum& Enum, int Bits)
{
    // Each key is tested on its own. With keys A=1 and B=2, Bits 7 gives "A,B,4", and a key of
    // value 3 would also be listed. Keys of value 0 are skipped, so the empty set gives empty
    // text.
    QStringList Names;
    uint Unnamed = uint(Bits);
    for (int i = 0; i < Enum.keyCount(); ++i) {
        const int v = Enum.value(i);
        if (v != 0 && (Bits & v) == v) {
            Names << QString::fromLatin1(Enum.key(i));
            Unnamed &= ~uint(v);
        }
    }
    // Unnamed keeps only the bits that no listed key cleared; it is written as an unsigned number.
    if (Unnamed != 0)
        Names << QString::number(Unnamed);
    return Names.join(QLatin1Char(','));
}

// An element's name, or the number that a value without a name is written as (up to 32 bits for a set).
bool EnumValue(const QMetaEnum& Enum, const QString& Name, int& Value, qint64 Highest = INT_MAX)
{
    // Names are tried first, without regard to case and after trimming. Only when no key matches
    // is the text read as a number.
    for (int i = 0; i < Enum.keyCount(); ++i)
        if (QString::fromLatin1(Enum.key(i)).compare(Name.trimmed(), Qt::CaseInsensitive) == 0) {
            Value = Enum.value(i);
            return true;
        }
    bool Ok = false;
    const qint64 Number = Name.trimmed().toLongLong(&Ok);
    // The lower bound INT_MIN admits negative numbers. Highest lets a set accept any 32-bit mask,
    // while an enumeration stays within int.
    if (!Ok || Number < INT_MIN || Number > Highest)
        return false;
    // With Highest at UINT_MAX, "4294967295" passes through uint and becomes int -1, the same bits
    // as "-1".
    Value = int(uint(Number));
    return true;
}

QLocale NumberLocale()
{
    QLocale L;
    // The default locale's decimal separator is kept, but group separators are left out. Text
    // written by GetPropText therefore reads back here unchanged.
    L.setNumberOptions(QLocale::OmitGroupSeparator);
    return L;
}

// Text in the forms GetPropValue gives, turned into a value of the property's type.
QVariant FromText(const QMetaProperty& Prop, const QString& Text)
{
    // Flags are tested before enumerations because a flag property is also an enum type. "[A, B]"
    // loses its brackets, splits into "A" and " B", and each piece is trimmed in EnumValue, giving
    // 3. Empty text or "[]" gives 0.
    if (Prop.isFlagType()) {
        int Bits = 0;
        QString Body = Text.trimmed();
        if (Body.startsWith(QLatin1Char('[')) && Body.endsWith(QLatin1Char(']')))
            Body = Body.mid(1, Body.size() - 2);
        for (const QString& Name : Body.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            int v = 0;
            if (!EnumValue(Prop.enumerator(), Name, v, UINT_MAX))
                NotFitting(Text, Prop);
            Bits |= v;
        }
        return Bits;
    }
    if (Prop.isEnumType()) {
        int v = 0;
        // An enumeration accepts any int, even one that has no key, because GetPropValue writes
        // such values as numbers.
        if (!EnumValue(Prop.enumerator(), Text, v))
            NotFitting(Text, Prop);
        return v;
    }
    bool Ok = false;
    switch (PropKind(Prop)) {
    case tkEnumeration: // Boolean
        // The words "True" and "False" are compared untrimmed. Any other whole number is accepted,
        // and any nonzero one means true.
        if (Text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (Text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        {
            const qint64 v = Text.trimmed().toLongLong(&Ok);
            if (!Ok)
                NotFitting(Text, Prop);
            return v != 0;
        }
    case tkInteger:
    case tkInt64: {
        const qint64 v = Text.trimmed().toLongLong(&Ok);
        QVariant Var(v);
        // The number must survive conversion to the property's own type and read back equal. A
        // value the target type cannot hold, or text that is not a whole number, is rejected.
        if (!Ok || !Var.convert(Prop.metaType()) || Var.toLongLong() != v)
            NotFitting(Text, Prop);
        return Var;
    }
    case tkChar:
    case tkWChar:
        // The text must be exactly one UTF-16 code unit. For a char property that unit is narrowed
        // to 8 bits.
        if (Text.size() != 1)
            NotFitting(Text, Prop);
        return Prop.metaType().id() == QMetaType::QChar ? QVariant(Text.at(0))
                                                        : QVariant::fromValue(char(Text.at(0).unicode()));
    case tkFloat: {
        const double v = NumberLocale().toDouble(Text.trimmed(), &Ok);
        if (!Ok)
            NotFitting(Text, Prop);
        return v;
    }
    case tkLString:
        // An 8-bit string is encoded with CodePage::FromUnicode, the counterpart of the decoding
        // in GetPropValue.
        return CodePage::FromUnicode(Text);
    default:
        // Strings and all other kinds take the text unchanged; SetPropValue then converts it to
        // the property's type.
        return Text;
    }
}

} // namespace

QMetaProperty FindPublishedProp(const QObject* Object, const QString& Name)
{
    // A null object yields an invalid property, so GetPublishedProp reports it as not found.
    if (!Object)
        return {};
    const QMetaObject* Meta = Object->metaObject();
    // The exact, case-sensitive lookup is tried first. If it fails, the scan takes the first
    // case-insensitive match in property index order, where inherited properties come before the
    // class's own.
    const int Exact = Meta->indexOfProperty(Name.toLatin1().constData());
    if (Exact >= 0)
        return Meta->property(Exact);
    for (int i = 0; i < Meta->propertyCount(); ++i)
        if (QString::fromLatin1(Meta->property(i).name()).compare(Name, Qt::CaseInsensitive) == 0)
            return Meta->property(i);
    return {};
}

QMetaProperty GetPublishedProp(const QObject* Object, const QString& Name)
{
    const QMetaProperty Prop = FindPublishedProp(Object, Name);
    if (!Prop.isValid())
        throw EPropertyNotFound(QStringLiteral("Property %1 does not exist").arg(Name));
    return Prop;
}

TTypeKind PropKind(const QMetaProperty& Prop)
{
    if (!Prop.isValid())
        return tkUnknown;
    // A flag property also counts as an enum type, so it must be tested before the enumeration
    // case.
    if (Prop.isFlagType())
        return tkSet;
    if (Prop.isEnumType())
        return tkEnumeration;
    const QMetaType Type = Prop.metaType();
    switch (Type.id()) {
    case QMetaType::Bool:
        return tkEnumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return tkInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return tkInt64;
    case QMetaType::Char:
        return tkChar;
    case QMetaType::QChar:
        return tkWChar;
    case QMetaType::Double:
    case QMetaType::Float:
        return tkFloat;
    case QMetaType::QString:
        return tkUString;
    case QMetaType::QByteArray:
        return tkLString;
    case QMetaType::QVariant:
        return tkVariant;
    default:
        break;
    }
    // Any QObject pointer type is a class. Everything else stays unknown, and GetOrdProp and
    // GetPropValue reject it.
    if (Type.flags().testFlag(QMetaType::PointerToQObject))
        return tkClass;
    return tkUnknown;
}

TTypeKind PropKind(const QObject* Object, const QString& Name)
{
    return PropKind(GetPublishedProp(Object, Name));
}

qint64 GetOrdProp(const QObject* Object, const QString& Name)
{
    const QMetaProperty Prop = GetPublishedProp(Object, Name);
    const QVariant v = Prop.read(Object);
    switch (PropKind(Prop)) {
    case tkWChar:
        return v.toChar().unicode();
    case tkChar:
        // The char is read as unsigned, so codes run from 0 to 255 and are never negative.
        return static_cast<unsigned char>(v.value<char>());
    case tkEnumeration:
    case tkSet:
    case tkInteger:
    case tkInt64:
        // Booleans give 0 or 1. Sets, enumerations and integers give their stored number.
        return Prop.metaType().id() == QMetaType::Bool ? qint64(v.toBool()) : v.toLongLong();
    default:
        break;
    }
    throw EPropertyValueError(QStringLiteral("Property %1 has no ordinal value").arg(PropName(Prop)));
}

void SetOrdProp(QObject* Object, const QString& Name, qint64 Value)
{
    const QMetaProperty Prop = GetPublishedProp(Object, Name);
    QVariant v;
    switch (PropKind(Prop)) {
    case tkWChar:
        // The value is narrowed to 16 bits: 65601 (0x10041) becomes 0x41, "A".
        v = QChar(char16_t(Value));
        break;
    case tkChar:
        v = QVariant::fromValue(char(Value));
        break;
    case tkEnumeration:
        // Non-Boolean enumerations are truncated to int before conversion.
        v = Prop.metaType().id() == QMetaType::Bool ? QVariant(Value != 0) : QVariant(int(Value));
        break;
    case tkSet:
    case tkInteger:
    case tkInt64:
        v = Value;
        break;
    default:
        throw EPropertyValueError(QStringLiteral("Property %1 has no ordinal value").arg(PropName(Prop)));
    }
    // If the conversion to the property's type or the write fails, the error quotes the number as
    // text.
    if (!v.convert(Prop.metaType()) || !Prop.write(Object, v))
        NotFitting(QString::number(Value), Prop);
}

QVariant GetPropValue(const QObject* Object, const QString& Name)
{
    const QMetaProperty Prop = GetPublishedProp(Object, Name);
    const QVariant v = Prop.read(Object);
    // Sets come back as text such as "A,B" and enumerations by key name. A value with no key comes
    // back as its number, which FromText accepts again.
    if (Prop.isFlagType())
        return SetText(Prop.enumerator(), v.toInt());
    if (Prop.isEnumType()) {
        const char* Key = Prop.enumerator().valueToKey(v.toInt());
        return Key ? QString::fromLatin1(Key) : QString::number(v.toInt());
    }
    switch (PropKind(Prop)) {
    case tkEnumeration:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case tkChar:
        // A char property is shown as the Latin-1 character of its byte.
        return QString(QChar(static_cast<unsigned char>(v.value<char>())));
    case tkWChar:
        return QString(v.toChar());
    case tkLString:
        return CodePage::ToUnicode(v.toByteArray());
    case tkInteger:
    case tkInt64:
    case tkFloat:
    case tkUString:
    case tkVariant:
        return v;
    default:
        break;
    }
    // Class, unknown and other kinds have no value form here and raise.
    throw EPropertyValueError(QStringLiteral("Property %1 cannot be read as a value").arg(PropName(Prop)));
}

QString GetPropText(const QObject* Object, const QString& Name)
{
    const QVariant v = GetPropValue(Object, Name);
    // Floating-point values use 15 significant digits in the same locale FromText reads. For
    // example, 0.1 comes out as "0.1" where the decimal separator is a point.
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
        return NumberLocale().toString(v.toDouble(), 'g', 15);
    return v.toString();
}

void SetPropValue(QObject* Object, const QString& Name, const QVariant& Value)
{
    const QMetaProperty Prop = GetPublishedProp(Object, Name);
    QVariant v = Value;
    const int Id = Value.metaType().id();
    // Only text values are parsed by the property's kind. Other values go straight to the type
    // conversion below, which is skipped when the types already match.
    if (Id == QMetaType::QString || Id == QMetaType::QByteArray)
        v = FromText(Prop, Value.toString());
    if (v.metaType() != Prop.metaType() && !v.convert(Prop.metaType()))
        NotFitting(Value.toString(), Prop);
    // A write that the property refuses, such as one to a property without a setter, raises too.
    if (!Prop.write(Object, v))
        NotFitting(Value.toString(), Prop);
}
