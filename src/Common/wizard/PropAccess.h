// Access to the published (Q_PROPERTY) properties of an object by name, as the wizard's control
// binding and page conditions need it: the kind of a property, its ordinal value, and its value as a
// variant that prefers text (enumerations and Booleans by name, sets as their element names).
#pragma once
#include "platform/QsException.h"

#include <QMetaProperty>
#include <QString>
#include <QVariant>

class QObject;

// Kinds of published properties, in the order the stored settings of the original platform number them.
enum TTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray,
    tkUString,
};

// An object has no published property of the name asked for.
class EPropertyNotFound : public Exception {
public:
    using Exception::Exception;
};

// A text or value that does not fit the property's type.
class EPropertyValueError : public Exception {
public:
    using Exception::Exception;
};

// The published property of that name, letter case ignored; an invalid one when there is none.
QMetaProperty FindPublishedProp(const QObject* Object, const QString& Name);
// As FindPublishedProp, but a missing property raises EPropertyNotFound.
QMetaProperty GetPublishedProp(const QObject* Object, const QString& Name);

// Booleans count as enumerations, flags as sets; QChar is a wide character, QByteArray an 8-bit string.
TTypeKind PropKind(const QMetaProperty& Prop);
TTypeKind PropKind(const QObject* Object, const QString& Name);

// The ordinal value: enumeration value, Boolean 0 or 1, set bits, character code or integer.
qint64 GetOrdProp(const QObject* Object, const QString& Name);
void SetOrdProp(QObject* Object, const QString& Name, qint64 Value);

// The value with text preferred: enumeration and Boolean names, sets as "a,b" (empty text for the empty
// set), numbers as numbers, strings as strings.
QVariant GetPropValue(const QObject* Object, const QString& Name);
// The value as text, in the forms GetPropValue gives.
QString GetPropText(const QObject* Object, const QString& Name);
// Stores a value, converting text to the property's kind by the same forms; a text that does not fit
// raises EPropertyValueError.
void SetPropValue(QObject* Object, const QString& Name, const QVariant& Value);
