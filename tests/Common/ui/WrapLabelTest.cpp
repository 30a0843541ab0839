// The wrapping label of the program's boxes: where its lines break.
#include "Common/ui/WrapLabel.h"

#include <QApplication>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// The lines the layout's own mode gives: at blanks where a line has one, inside a word where not.
QStringList QtLines(const QString& Text, const QFont& Font, int Width)
{
    QString laid = Text;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, Font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(Width);
        lines << laid.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
    }
    layout.endLayout();
    return lines;
}

} // namespace

// Lines break where the layout's own mode breaks them, for blanks, long words, line breaks and
// punctuation, and for characters that the font shapes together: ligatures ("fi", "fl"), letters with
// accents added, characters beyond the 16-bit range. At every width from a few characters to many,
// the message boxes' among them.
TEST(WrapLabelTest, LinesBreakAtBlanksWhereTheyCanAndInsideAWordWhereTheyMust)
{
    const QString texts[] = {
        QStringLiteral("alpha beta gamma delta epsilon"),
        QStringLiteral("no such table: ") + QString(300, QLatin1Char('n')),
        QStringLiteral(
            "Cannot open\n/folder/folder/folder/folder/folder/shop.db: unable to open database file"),
        QStringLiteral("near \"x\": syntax error   three blanks, then-a-hyphenated-word and (brackets)"),
        QStringLiteral("short"),
        QStringLiteral("two\n\nbreaks"),
        QStringLiteral("The file \"/tmp/ppx/hx/L/new.db\" cannot be added.\nNo such file or directory"),
        QStringLiteral("fifty flat files fill the office; fifi fifi fifi fifi fifi fifi fifi fifi"),
        QStringLiteral("cafe\u0301 re\u0301sume\u0301 e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301 "
                       "a\u0301\u0302\u0303 table e\u0301e\u0301 column"),
        QStringLiteral("\U0001D538\U0001D539 \U0001D538\U0001D539\U0001D538 smile \U0001F600\U0001F600 "
                       "\U0001F600\U0001F600\U0001F600 and more words after them"),
    };
    TWrapLabel label;
    for (const QString& text : texts) {
        label.setText(text);
        for (int width = 10; width <= 600; ++width) {
            label.resize(width, 20);
            const QStringList expected = QtLines(text, label.font(), width);
            if (label.ShownLines() != expected) {
                ADD_FAILURE() << text.left(20).toStdString() << " at " << width << ": "
                              << label.ShownLines().join(QLatin1Char('|')).toStdString() << " instead of "
                              << expected.join(QLatin1Char('|')).toStdString();
                break;
            }
        }
    }
}
