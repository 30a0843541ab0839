// The settings store interface: named values kept in one XML document like an INI file whose sections
// are elements. Every operation returns a status (0 or 0x8000FFFF) and hands its result back through a
// trailing out-parameter; IniCheck turns a failing status into an exception.
#pragma once
#include "Common/xml/xXMLIntf.h"
#include "platform/QsException.h"
#include <QPoint>
#include <QRect>
#include <QString>
#include <memory>

using TIniStatus = quint32;
inline constexpr TIniStatus INI_OK = 0;
inline constexpr TIniStatus INI_FAIL = 0x8000FFFFu;

// A failing store status raised by the caller; the store itself does not say what went wrong.
class EIniStatus : public Exception {
public:
    explicit EIniStatus(TIniStatus Code);
    TIniStatus ErrorCode() const { return FErrorCode; }

private:
    TIniStatus FErrorCode;
};

inline void IniCheck(TIniStatus Status)
{
    if (Status != INI_OK)
        throw EIniStatus(Status);
}

class IXMLIni {
public:
    virtual ~IXMLIni() = default;
    virtual TIniStatus SetFileName(const QString& FileName) = 0;
    virtual TIniStatus GetFileName(QString& Result) = 0;
    virtual TIniStatus GetReadOnly(bool& Result) = 0;
    virtual TIniStatus SetKeyNode(const IXMLNodePtr& Node) = 0;
    virtual TIniStatus GetKeyNode(IXMLNodePtr& Result) = 0;
    virtual TIniStatus GetCurrent(IXMLNodePtr& Result) = 0;
    virtual TIniStatus GetRoot(IXMLNodePtr& Result) = 0;
    virtual TIniStatus SetRoot(const IXMLNodePtr& Node) = 0;
    virtual TIniStatus SetReadOnly(bool Value) = 0;
    virtual TIniStatus GetBookmark(qint32& Result) = 0;
    virtual TIniStatus SetBookmark(qint32 Value) = 0;
    virtual TIniStatus SectionClear() = 0;
    virtual TIniStatus SectionDelete() = 0;
    virtual TIniStatus SectionCount(qint32& Result) = 0;
    virtual TIniStatus Flush(bool& Written) = 0;
    virtual TIniStatus Reload() = 0;
    virtual TIniStatus Check(bool& Result) = 0;
    virtual TIniStatus AddItem(qint32 Item) = 0;
    virtual TIniStatus MergeFileName(const QString& FileName) = 0;
    // A key starting with "\" is relative to the current key; any other key starts at the root.
    virtual TIniStatus FindKey(const QString& Key, bool& Found) = 0;
    virtual TIniStatus OpenKey(const QString& Key, bool CanCreate, qint32 Index, bool& Opened) = 0;
    virtual TIniStatus OpenKey(const QString& Key, const QString& Attr, bool CanCreate, bool& Opened) = 0;
    // Keeps a literal Attr from choosing the Index overload through a pointer-to-bool conversion.
    TIniStatus OpenKey(const QString& Key, const char* Attr, bool CanCreate, bool& Opened)
    {
        return OpenKey(Key, QString::fromUtf8(Attr), CanCreate, Opened);
    }
    virtual TIniStatus MoveKey(const QString& OldKey, const QString& NewKey, IXMLNodePtr& Result) = 0;
    virtual TIniStatus WriteString(const QString& Name, const QString& Value) = 0;
    virtual TIniStatus ReadString(const QString& Name, const QString& Default, QString& Result) = 0;
    virtual TIniStatus WriteInteger(const QString& Name, qint32 Value) = 0;
    virtual TIniStatus ReadInteger(const QString& Name, qint32 Default, qint32& Result) = 0;
    virtual TIniStatus WriteBool(const QString& Name, bool Value) = 0;
    virtual TIniStatus ReadBool(const QString& Name, bool Default, bool& Result) = 0;
    // Rectangles keep Left, Top, Right and Bottom as given (QRect's x1, y1, x2, y2).
    virtual TIniStatus ReadRect(const QString& Name, const QRect& Default, QRect& Result) = 0;
    virtual TIniStatus WriteRect(const QString& Name, const QRect& Value) = 0;
    virtual TIniStatus ReadPoint(const QString& Name, const QPoint& Default, QPoint& Result) = 0;
    virtual TIniStatus WritePoint(const QString& Name, const QPoint& Value) = 0;
    virtual TIniStatus WriteList(const QString& Name, const QString& Text, qint32 Count) = 0;
    virtual TIniStatus ReadList(const QString& Name, QString& Result) = 0;
    virtual TIniStatus ReadOrdValue(
        const QString& Name, const QString& EnumNames, qint32 Default, qint32& Result)
        = 0;
    virtual TIniStatus WriteOrdValues(const QString& Name, const QString& EnumNames, qint32 Value) = 0;
    virtual TIniStatus Sort(qint32 Item) = 0;
};
using IXMLIniPtr = std::shared_ptr<IXMLIni>;
