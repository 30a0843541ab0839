// Checks on a dialog laid out by hand, as a user reads it: every text shows whole, every part lies
// inside the window, and no two parts touch. Fonts a test can try the dialogs at come with it.
#pragma once
#include "Common/ui/WrapLabel.h"
#include "Ink.h"
#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTextLayout>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

struct TDialogPart {
    QWidget* Widget;
    const char* Name;
};

// A font to try a dialog at; 12 points are what the usual 8 points are at 144 dots per inch.
struct TTryFont {
    const char* Family; // empty: the dialog's own
    int Points; // 0: the dialog's own size
    bool Later; // the font changes after the dialog is filled
};

inline const std::vector<TTryFont>& TryFonts()
{
    static const std::vector<TTryFont> Fonts = { { "", 0, false }, { "", 12, false }, { "", 16, false },
        { "DejaVu Serif", 12, false }, { "DejaVu Sans", 12, true }, { "Nimbus Mono PS", 14, true } };
    return Fonts;
}

inline std::string FontName(const TTryFont& F)
{
    return std::string(*F.Family ? F.Family : "own") + " " + std::to_string(F.Points)
        + (F.Later ? " later" : "");
}

// The font F names, over Base.
inline QFont TriedFont(const TTryFont& F, QFont Base)
{
    if (*F.Family)
        Base.setFamily(QString::fromLatin1(F.Family));
    if (F.Points)
        Base.setPointSize(F.Points);
    return Base;
}

// The widest line of a word-wrapping label's text broken at Width: more than Width when a word
// cannot be broken there.
inline int WidestLine(const QLabel* L, int Width)
{
    QString Text = L->text();
    Text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout Layout(Text, L->font());
    QTextOption Option;
    Option.setWrapMode(QTextOption::WordWrap);
    Layout.setTextOption(Option);
    Layout.beginLayout();
    qreal Widest = 0;
    for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
        Line.setLineWidth(Width);
        Widest = std::max(Widest, Line.naturalTextWidth());
    }
    Layout.endLayout();
    return int(std::ceil(Widest));
}

// The part shows its text whole at its size.
inline void ExpectWhole(const TDialogPart& P)
{
    SCOPED_TRACE(P.Name);
    const QWidget* W = P.Widget;
    if (const auto* B = qobject_cast<const QPushButton*>(W)) {
        const int Text = B->fontMetrics().size(Qt::TextShowMnemonic, B->text()).width();
        // The style draws the caption inside its frame; a few pixels either side keep it clear.
        EXPECT_GE(B->width(), Text + 8) << B->text().toStdString();
        EXPECT_GE(B->height(), B->sizeHint().height()) << B->text().toStdString();
    } else if (const auto* C = qobject_cast<const QAbstractButton*>(W)) {
        EXPECT_GE(C->width(), C->sizeHint().width()) << C->text().toStdString();
        EXPECT_GE(C->height(), C->sizeHint().height()) << C->text().toStdString();
    } else if (const auto* E = qobject_cast<const QLineEdit*>(W)) {
        EXPECT_GE(E->height(), E->sizeHint().height());
    } else if (const auto* L = qobject_cast<const QLabel*>(W)) {
        if (!L->pixmap().isNull()) {
            EXPECT_GE(L->width(), L->pixmap().width());
            EXPECT_GE(L->height(), L->pixmap().height());
        } else if (L->wordWrap()) {
            EXPECT_GE(L->height(), L->heightForWidth(L->width())) << L->text().toStdString();
            EXPECT_GE(L->width(), WidestLine(L, L->width())) << L->text().toStdString();
        } else {
            EXPECT_GE(L->width(), L->sizeHint().width()) << L->text().toStdString();
            EXPECT_GE(L->height(), L->sizeHint().height()) << L->text().toStdString();
        }
    }
}

// Every part whole, inside the window by at least Margin, and at least one pixel from every other.
inline void ExpectWholeAndApart(QWidget& Dialog, const std::vector<TDialogPart>& Parts, int Margin = 4)
{
    const QRect Inside = Dialog.rect().adjusted(Margin, Margin, -Margin, -Margin);
    auto Place = [&Dialog](const QWidget* W) { return QRect(W->mapTo(&Dialog, QPoint(0, 0)), W->size()); };
    for (auto A = Parts.begin(); A != Parts.end(); ++A) {
        ExpectWhole(*A);
        const QRect R = Place(A->Widget);
        EXPECT_TRUE(Inside.contains(R))
            << A->Name << " at " << R.left() << "," << R.top() << " to " << R.right() << "," << R.bottom()
            << " in " << Dialog.width() << "x" << Dialog.height();
        for (auto B = std::next(A); B != Parts.end(); ++B)
            EXPECT_FALSE(R.adjusted(-1, -1, 1, 1).intersects(Place(B->Widget)))
                << A->Name << " and " << B->Name;
    }
}

// Turns the mouse's wheel over a point of a widget by Notches down (up, if negative). Sent as the
// mouse gives it, so that a widget that does not take the wheel passes it on to the one around it, as
// QTest sends its keys.
inline void TurnWheel(QWidget* Widget, QPoint At, int Notches)
{
    QWheelEvent wheel(QPointF(At), QPointF(Widget->mapToGlobal(At)), QPoint(), QPoint(0, -120 * Notches),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(Widget, &wheel);
}

// A scrolled text shows its end: the label's last line at the foot of the scroll area, ink painted
// there.
inline void ExpectTheLastLineShown(QWidget& Box, TWrapLabel* Label)
{
    QScrollArea* Area = Label->ScrollArea();
    ASSERT_TRUE(Area);
    QWidget* Viewport = Area->viewport();
    EXPECT_EQ(Label->mapTo(Viewport, QPoint(0, Label->height())).y(), Viewport->height());
    const QRect Shows(Viewport->mapTo(&Box, QPoint(0, 0)), Viewport->size());
    const QRect Ink = InkOf(Box.grab().toImage(), Shows);
    EXPECT_GT(Ink.bottom(), Shows.bottom() - Label->fontMetrics().height()) << "the last line is painted";
}

// A box's text as a reader meets it, and the box within the screen. The box's frame lies within the
// screen's available area; the lines as the label breaks them hold every character of the text, and
// each fits the label's width; the text shows in a place inside the box above the parts given in Below
// (its buttons, its edit), which lie inside the box too. Where the text is taller than its place it
// scrolls, from its first line to its last; ink is painted down to the last line.
inline void ExpectTextWithinTheScreen(
    QWidget& Box, TWrapLabel* Label, const QString& Text, const std::vector<QWidget*>& Below)
{
    auto Place = [&Box](const QWidget* W) { return QRect(W->mapTo(&Box, QPoint(0, 0)), W->size()); };
    const QRect Screen = Box.screen()->availableGeometry();
    const QRect Frame = Box.frameGeometry();
    EXPECT_TRUE(Screen.contains(Frame))
        << "frame " << Frame.width() << "x" << Frame.height() << " at " << Frame.x() << "," << Frame.y()
        << " on " << Screen.width() << "x" << Screen.height();
    QString Shown = Text;
    Shown.remove(QLatin1Char('\n'));
    const QStringList Lines = Label->ShownLines();
    EXPECT_EQ(Lines.join(QString()).toStdString(), Shown.toStdString());
    for (const QString& Line : Lines)
        EXPECT_LE(Label->fontMetrics().horizontalAdvance(Line.trimmed()), Label->width())
            << Line.toStdString();
    const int TextHeight = Label->TextHeight(Label->width());
    EXPECT_GE(Label->height(), TextHeight);

    QScrollArea* Area = Label->ScrollArea();
    const QRect TextPlace = Area ? Place(Area) : Place(Label);
    EXPECT_TRUE(Box.rect().contains(TextPlace));
    for (const QWidget* W : Below) {
        EXPECT_GT(Place(W).top(), TextPlace.bottom()) << "below the text";
        EXPECT_TRUE(Box.rect().contains(Place(W)));
        EXPECT_TRUE(W->isVisible());
    }
    const int Line = Label->fontMetrics().height();
    if (!Area) {
        const int Top = Label->alignment() & Qt::AlignVCenter ? (TextPlace.height() - TextHeight) / 2 : 0;
        const QRect Ink = InkOf(Box.grab().toImage(), TextPlace);
        EXPECT_GT(Ink.bottom(), TextPlace.top() + Top + TextHeight - Line) << "the last line is painted";
        return;
    }
    // The text is as tall as its lines; the scroll bar goes from the first line to the last.
    QScrollBar* Bar = Area->verticalScrollBar();
    QWidget* Viewport = Area->viewport();
    EXPECT_TRUE(Bar->isVisible());
    EXPECT_EQ(Label->height(), TextHeight);
    EXPECT_EQ(Bar->maximum(), TextHeight - Viewport->height());
    EXPECT_EQ(Label->width(), Viewport->width());
    Bar->setValue(Bar->maximum());
    QApplication::processEvents();
    ExpectTheLastLineShown(Box, Label);
    Bar->setValue(0);
    QApplication::processEvents();
    EXPECT_EQ(Label->mapTo(Viewport, QPoint(0, 0)).y(), 0);
}
