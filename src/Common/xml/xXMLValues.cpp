// Typed attribute values (Booleans, integers, sets, ordinals, dates) and string lists as "Item" children.
#include "Common/xStrUtils.h"
#include "Common/xml/xXML.h"
#include "platform/CodePage.h"
#include "platform/NameCompare.h"
#include "platform/NumParse.h"
#include <QDate>
#include <QTime>
#include <cmath>

namespace {

// Day 0 of the day numbers that GetValueDate returns and SetValueDate takes: whole days count from
// here, and the fraction is the time of day.
const QDate DateBase(1899, 12, 30);
// 1 January 0001 and 31 December 9999 as day numbers.
constexpr double FirstDay = -693593, LastDay = 2958465;

// EnumNames with "," and ";" as line breaks; empty entries stay, a final separator adds none.
QList<QByteArray> EnumList(const QByteArray& EnumNames)
{
    QByteArray text = EnumNames;
    text.replace(';', ',');
    QList<QByteArray> names = text.split(',');
    // Example: "a;b," becomes "a,b,", which splits into "a", "b" and "", and the last entry is
    // dropped. An empty text splits into one empty entry, which goes too, so it gives no names.
    if (text.isEmpty() || text.endsWith(','))
        names.removeLast();
    return names;
}

// Returns the position of the first name that NameCompare::SameNameC matches with word, comparing
// both after code-page conversion, or -1 when none matches.
int EnumIndex(const QList<QByteArray>& names, const QByteArray& word)
{
    const QString w = CodePage::ToUnicode(word);
    for (int i = 0; i < names.size(); ++i)
        if (NameCompare::SameNameC(CodePage::ToUnicode(names[i]), w))
            return i;
    return -1;
}

int FieldInt(const QString& s)
{
    int32_t v = 0;
    // Any text that TryStrToInt rejects counts as 0.
    return NumParse::TryStrToInt(QStringView(s), v) ? v : 0;
}

// Two-digit years fall in the hundred years around today.
int FullYear(int yy)
{
    const int now = QDate::currentDate().year();
    // The century of the current year plus yy, then moved by a century when it lies more than 49
    // years ahead or 50 or more behind. With a current year ending in 24, yy 80 is 56 ahead and
    // moves back; yy 10 is 14 behind and stays.
    int year = now - now % 100 + yy;
    if (year > now + 49)
        year -= 100;
    else if (year <= now - 50)
        year += 100;
    return year;
}

double ReadDate(const QString& t)
{
    const int len = int(t.size());
    // The date is read from the last six characters as MMDDYY. The positions are counted from one,
    // hence the -1, and std::max keeps shorter text from starting before its first character. For
    // "031524" the month, day and year come from indexes 0, 2 and 4.
    auto field = [&](int pos) { return FieldInt(t.mid(std::max(pos, 1) - 1, 2)); };
    const int month = field(len - 5), day = field(len - 3), yy = field(len - 1);
    QDate d(FullYear(yy), month, day);
    // A field that is not a number reads as 0, which makes no valid date, so today is used
    // instead.
    if (!d.isValid())
        d = QDate::currentDate();
    return double(DateBase.daysTo(d));
}

double ReadTime(const QString& t)
{
    const QStringList parts = t.split(QLatin1Char(':'));
    auto part = [&](int i) { return i < parts.size() ? FieldInt(parts[i]) : 0; };
    const int h = part(0), m = part(1), s = part(2);
    // Missing parts count as 0, and any part out of range turns the whole time into midnight.
    // "12:00:00" gives 43200 / 86400 = 0.5.
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return 0;
    return (h * 3600 + m * 60 + s) / 86400.0;
}

} // namespace

bool TxmlNode::GetValueBool(QByteArrayView Name)
{
    const QString t = GetValues(Name);
    int32_t v = 0;
    // An integer whose low byte is not zero is true at once. Other numbers go on to the float
    // test, and text that is no number is true only for "True" in any letter case.
    if (NumParse::TryStrToInt(QStringView(t), v) && (v & 0xFF) != 0)
        return true;
    double f = 0;
    if (NumParse::TryStrToFloat(t, f))
        return f != 0;
    return t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

void TxmlNode::SetValueBool(const QByteArray& Name, bool Value)
{
    SetValues(Name, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

int32_t TxmlNode::GetValueInt(QByteArrayView Name)
{
    int32_t v = 0;
    // A missing or non-numeric value gives 0.
    return NumParse::TryStrToInt(QStringView(GetValues(Name)), v) ? v : 0;
}

void TxmlNode::SetValueInt(const QByteArray& Name, int32_t Value)
{
    SetValues(Name, QString::number(Value));
}

double TxmlNode::GetValueDate(QByteArrayView Name)
{
    const QString t = GetValues(Name);
    // A blank separates the date from the time. Text with ":" but no blank is a time only, and
    // anything else is a date only.
    qsizetype blank = t.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        return ReadDate(t.left(blank)) + ReadTime(t.mid(blank + 1));
    if (t.contains(QLatin1Char(':')))
        return ReadTime(t);
    return ReadDate(t);
}

ExmlDateError::ExmlDateError(double Value)
    : Exception(QStringLiteral("Invalid date-time value %1: not a date of the years 1 to 9999").arg(Value))
{
}

void TxmlNode::SetValueDate(const QByteArray& Name, double Value)
{
    // Truncation goes toward zero and the fraction is taken as positive, so -1.25 is day -1 at
    // 06:00:00.
    const double days = std::trunc(Value);
    // Also keeps NaN and infinities, whose conversion to a day count is undefined, from going further.
    if (!(days >= FirstDay && days <= LastDay))
        throw ExmlDateError(Value);
    const double frac = std::fabs(Value - days);
    const QDate d = DateBase.addDays(qint64(days));
    // The time separator is always ":", whatever the locale: it is the only one the reader takes.
    const qint64 secs = qint64(std::floor(frac * 86400.0 + 1e-6));
    const QTime tm = QTime(0, 0).addSecs(int(std::min<qint64>(secs, 86399)));
    const QString date = QStringLiteral("%1%2%3")
                             .arg(d.month(), 2, 10, QLatin1Char('0'))
                             .arg(d.day(), 2, 10, QLatin1Char('0'))
                             .arg(((d.year() % 100) + 100) % 100, 2, 10, QLatin1Char('0'));
    const QString time = tm.toString(QStringLiteral("HH:mm:ss"));
    QString text;
    // Day 0 is written as a time only, which the reader takes as a time because it has ":" and no
    // blank. Day 0 at midnight gives "00:00:00".
    if (days == 0)
        text = time;
    else if (frac != 0)
        text = date + QLatin1Char(' ') + time;
    else
        text = date;
    SetValues(Name, text);
}

quint64 TxmlNode::GetEnumValue(QByteArrayView Name, const QByteArray& EnumNames, quint64 Default)
{
    QByteArray t = CodePage::FromUnicode(GetValues(Name));
    // An empty value gives Default, but a value with no known name gives 0.
    if (t.isEmpty())
        return Default;
    if (t.startsWith('(') || t.startsWith('[') || t.startsWith('{'))
        t.remove(0, 1);
    if (t.endsWith(')') || t.endsWith(']') || t.endsWith('}'))
        t.chop(1);
    const QList<QByteArray> names = EnumList(EnumNames);
    quint64 mask = 0;
    const QString text = CodePage::ToUnicode(t);
    for (const QString& word : ParseRange(ParseString(text, CharSet(" ,;")))) {
        int i = EnumIndex(names, CodePage::FromUnicode(word));
        // Unknown words and positions 64 and above set no bit. With names "a,b,c", "[a,c]" sets
        // bits 0 and 2, giving 5.
        if (i >= 0 && i < 64)
            mask |= quint64(1) << i;
    }
    return mask;
}

void TxmlNode::SetEnumValue(const QByteArray& Name, const QByteArray& EnumNames, quint64 Value)
{
    const QList<QByteArray> names = EnumList(EnumNames);
    QByteArray text;
    for (int i = 0; i < names.size() && i < 64; ++i)
        if (Value & (quint64(1) << i))
            text += ',' + names[i];
    if (!text.isEmpty())
        text.remove(0, 1);
    // With names "a,b,c", a Value of 5 gives "[a,c]". Zero gives "[]", and bits past the last name
    // are ignored.
    SetValues(Name, CodePage::ToUnicode('[' + text + ']'));
}

quint32 TxmlNode::GetOrdValue(QByteArrayView Name, const QByteArray& EnumNames, quint32 Default)
{
    // The whole value is matched as one name. When no name matches, Default is returned.
    int i = EnumIndex(EnumList(EnumNames), CodePage::FromUnicode(GetValues(Name)));
    return i >= 0 ? quint32(i) : Default;
}

void TxmlNode::SetOrdValue(const QByteArray& Name, const QByteArray& EnumNames, quint32 Value)
{
    // Value + 1 is passed as the word number. Values at or above 0x7FFFFFFF, where int(Value) + 1
    // would overflow, pass 0 instead.
    const int n = Value >= 0x7FFFFFFF ? 0 : int(Value) + 1;
    SetValues(Name, ExtractWord(CodePage::ToUnicode(EnumNames), n, CharSet(",;")));
}

void TxmlNode::ReadList(QStringList& Strings)
{
    // Every child's value is appended in order, whatever its name. Strings is not cleared first.
    for (TxmlNode* c : FNodes)
        Strings.append(CodePage::ToUnicode(c->GetValue()));
}

void TxmlNode::WriteList(const QStringList& Strings, int Count)
{
    Clear();
    // A Count of 0 or less writes every string. Otherwise at most Count are written, so Count 2 of
    // 5 strings gives two items and Count 9 gives five.
    const qsizetype n = Count <= 0 ? Strings.size() : std::min<qsizetype>(Count, Strings.size());
    for (qsizetype i = 0; i < n; ++i) {
        TxmlNode* item = Add();
        item->FName = "Item";
        item->FValue = CodePage::FromUnicode(Strings[i]);
    }
}
