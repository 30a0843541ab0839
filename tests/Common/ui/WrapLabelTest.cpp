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
// punctuation, at widths from a few characters to many.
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
    };
    TWrapLabel label;
    for (const QString& text : texts) {
        label.setText(text);
        for (const int width : { 30, 70, 120, 250, 600 }) {
            SCOPED_TRACE(text.left(20).toStdString() + " at " + std::to_string(width));
            label.resize(width, 20);
            EXPECT_EQ(label.ShownLines(), QtLines(text, label.font(), width));
        }
    }
}
