// Message boxes: button rows, default and cancel buttons, keys, growth with long texts, the prompt
// interface and the guard that shows exceptions.
#include "Common/ui/SpTBXDialogs.h"
#include "Common/ui/GuardedCall.h"
#include "DialogLayout.h"
#include "Ink.h"
#include "platform/MoCatalog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs the box modally and does Action once it is shown.
int RunWith(TSpTBXDialog& Box, const QString& Msg, TMsgDlgButtons Buttons, TMsgDlgType Type,
    std::function<void()> Action, const QStringList& Custom = {})
{
    QTimer::singleShot(0, &Box, std::move(Action));
    return Box.MessageDlg(Msg, Buttons, Type, Custom);
}

void Key(QWidget* W, int K)
{
    QKeyEvent press(QEvent::KeyPress, K, Qt::NoModifier);
    QApplication::sendEvent(W, &press);
}

QStringList Captions(const TSpTBXDialog& Box)
{
    QStringList result;
    for (auto* b : Box.Buttons())
        result << b->text();
    return result;
}

} // namespace

TEST(SpTBXDialogTest, ButtonRowsFollowTheTableOrderAndAreCentred)
{
    struct Case {
        TMsgDlgButtons Buttons;
        QStringList Captions;
        QList<int> Lefts;
        int ClientWidth;
    } cases[] = {
        { mbYes | mbNo | mbCancel, { "Yes", "No", "Cancel" }, { 36, 121, 206 }, 317 },
        { mbOK, { "OK" }, { 121 }, 317 },
        { mbCancel | mbOK, { "OK", "Cancel" }, { 78, 163 }, 317 },
        // Five buttons need 375 + 40 + 20 pixels: the box widens.
        { mbAbort | mbRetry | mbIgnore | mbAll | mbClose, { "Abort", "Retry", "Ignore", "All", "Close" },
            { 10, 95, 180, 265, 350 }, 435 },
    };
    for (const Case& c : cases) {
        TSpTBXDialog box;
        box.Prepare("Text", c.Buttons, mtConfirmation);
        EXPECT_EQ(Captions(box), c.Captions);
        ASSERT_EQ(box.Buttons().size(), c.Lefts.size());
        for (int i = 0; i < c.Lefts.size(); ++i) {
            EXPECT_EQ(box.Buttons()[i]->x(), c.Lefts[i]) << i;
            EXPECT_EQ(box.Buttons()[i]->y(), 152 - 35);
            EXPECT_EQ(box.Buttons()[i]->size(), QSize(75, 25));
        }
        EXPECT_EQ(box.width(), c.ClientWidth);
        EXPECT_EQ(box.lbMessage()->width(), c.ClientWidth - 110);
    }
}

TEST(SpTBXDialogTest, CaptionAndPictureFollowTheType)
{
    const struct {
        TMsgDlgType Type;
        const char* Caption;
    } cases[] = { { mtWarning, "Warning" }, { mtError, "Error" }, { mtInformation, "Information" },
        { mtConfirmation, "Confirmation" } };
    for (const auto& c : cases) {
        TSpTBXDialog box;
        box.Prepare("x", mbOK, c.Type);
        EXPECT_EQ(box.windowTitle(), c.Caption);
        EXPECT_FALSE(box.imgType()->pixmap().isNull());
    }
    // The custom type has no picture and no caption, but the box still works.
    TSpTBXDialog box;
    box.Prepare("x", mbOK, mtCustom);
    EXPECT_EQ(box.windowTitle(), QString());
    EXPECT_TRUE(box.imgType()->pixmap().isNull());
}

TEST(SpTBXDialogTest, KeysAndCloseBoxGiveTheirResults)
{
    struct Case {
        TMsgDlgButtons Buttons;
        int Key; // 0: the close box
        int Result;
    } cases[] = {
        { mbOK | mbCancel, Qt::Key_Escape, mrCancel },
        { mbOK | mbCancel, Qt::Key_Return, mrOk },
        { mbYes | mbNo, Qt::Key_Escape, mrNo },
        { mbYes | mbNo, Qt::Key_Return, mrYes },
        { mbYes | mbNo, 0, mrCancel },
        { TMsgDlgButtons(), 0, mrCancel },
    };
    for (const Case& c : cases) {
        TSpTBXDialog box;
        const int result = RunWith(box, "Question?", c.Buttons, mtConfirmation, [&box, &c] {
            if (c.Key)
                Key(&box, c.Key);
            else
                box.close();
        });
        EXPECT_EQ(result, c.Result) << c.Key;
    }
}

TEST(SpTBXDialogTest, DefaultAndCancelButtons)
{
    TSpTBXDialog box;
    box.Prepare("x", mbOK | mbCancel, mtConfirmation);
    ASSERT_TRUE(box.DefaultButton());
    ASSERT_TRUE(box.CancelButton());
    EXPECT_EQ(box.DefaultButton()->text(), "OK");
    EXPECT_TRUE(box.DefaultButton()->isDefault());
    EXPECT_EQ(box.CancelButton()->text(), "Cancel");
    EXPECT_EQ(RunWith(box, "x", mbOK | mbCancel, mtConfirmation,
                  [&box] {
                      EXPECT_EQ(box.focusWidget(), box.DefaultButton());
                      box.DefaultButton()->click();
                  }),
        mrOk);

    // Esc without a cancel button leaves the box open; the help button closes nothing.
    TSpTBXDialog other;
    const int result = RunWith(other, "x", mbHelp | mbRetry, mtWarning, [&other] {
        Key(&other, Qt::Key_Escape);
        other.Buttons()[0]->click(); // Retry
    });
    EXPECT_EQ(result, mrRetry);
    TSpTBXDialog help;
    EXPECT_EQ(RunWith(help, "x", mbHelp | mbIgnore, mtWarning,
                  [&help] {
                      help.Buttons()[1]->click(); // Help: stays open
                      EXPECT_TRUE(help.isVisible());
                      help.Buttons()[0]->click();
                  }),
        mrIgnore);
}

TEST(SpTBXDialogTest, CustomButtonsCountFromNineAndWidenForLongCaptions)
{
    TSpTBXDialog box;
    const QString longCaption = "A rather long custom caption";
    box.Prepare("x", mbOK, mtInformation, { "One", longCaption });
    ASSERT_EQ(box.Buttons().size(), 3);
    EXPECT_EQ(box.Buttons()[1]->width(), 75);
    const int textWidth = box.Buttons()[2]->fontMetrics().horizontalAdvance(longCaption);
    EXPECT_EQ(box.Buttons()[2]->width(), textWidth + 16);
    EXPECT_FALSE(box.Buttons()[1]->isDefault());
    EXPECT_EQ(
        RunWith(box, "x", mbOK, mtInformation, [&box] { box.Buttons()[2]->click(); }, { "One", "Two" }), 10);
}

TEST(SpTBXDialogTest, LongTextsGrowTheBox)
{
    TSpTBXDialog tall;
    tall.Prepare(QString("word ").repeated(120), mbOK, mtInformation);
    EXPECT_EQ(tall.width(), 317);
    EXPECT_GT(tall.height(), 152);
    EXPECT_EQ(tall.Buttons()[0]->y(), tall.height() - 35);
    EXPECT_GE(tall.lbMessage()->geometry().bottom(), 80);

    TSpTBXDialog wide;
    wide.Prepare(QString("x").repeated(200), mbOK, mtInformation);
    EXPECT_GT(wide.width(), 317);
    EXPECT_EQ(wide.lbMessage()->width(), wide.width() - 110);

    TSpTBXDialog lines;
    lines.Prepare("first\r\nsecond", mbOK, mtInformation);
    EXPECT_EQ(lines.lbMessage()->text(), "first\nsecond");

    QDir().mkpath(QS_SCREENSHOT_DIR);
    TSpTBXDialog shot;
    shot.Prepare("Are you sure you want to remove the database \"sample.db\" from the list?",
        mbYes | mbNo | mbCancel, mtConfirmation);
    shot.grab().save(QString(QS_SCREENSHOT_DIR) + "/SpTBXDialog.png");
}

TEST(SpTBXDialogTest, TheBoxGrowsToShowEveryTextWholeAndApart)
{
    struct TMessage {
        const char* Text;
        TMsgDlgButtons Buttons;
    };
    const TMessage Messages[] = {
        { "Remove server shop.db?", mbOK | mbCancel },
        { "The database \"shop.db\" has a transaction that is not committed.\r\n\r\nYes commits it, No rolls "
          "it back, Cancel keeps the database open as it is.",
            mbYes | mbNo | mbCancel },
        { "The list of databases \"/home/somebody/.config/Fernhollow/Quillstone/servers.xml\" could not be "
          "read. It was moved to \"/home/somebody/.config/Fernhollow/Quillstone/"
          "servers.xml.unreadable-20240101-120000\", and the program starts with an empty list.",
            mbOK },
        { "Too many records. Do you want to load them all?", mbYesToAll | mbNoToAll | mbAbort },
    };
    QDir().mkpath(QS_SCREENSHOT_DIR);
    for (const TTryFont& F : TryFonts()) {
        for (const TMessage& M : Messages) {
            SCOPED_TRACE(FontName(F) + ": " + M.Text);
            TSpTBXDialog box;
            if (!F.Later)
                box.setFont(TriedFont(F, box.font()));
            box.Prepare(QString::fromUtf8(M.Text), M.Buttons, mtConfirmation);
            if (F.Later)
                box.setFont(TriedFont(F, box.font()));
            box.show();
            QApplication::processEvents();
            if (!F.Points && !*F.Family && &M == &Messages[0]) {
                EXPECT_EQ(box.size(), QSize(317, 152)); // the box as drawn, in its own font
            }
            std::vector<TDialogPart> parts
                = { { box.imgType(), "imgType" }, { box.lbMessage(), "lbMessage" } };
            for (QPushButton* b : box.Buttons())
                parts.push_back({ b, "button" });
            ExpectWholeAndApart(box, parts);
            // One row, centred, clear of the bottom edge as drawn.
            for (QPushButton* b : box.Buttons())
                EXPECT_EQ(b->geometry().bottom(), box.height() - 11) << b->text().toStdString();
            const int left = box.Buttons().first()->x();
            EXPECT_LE(std::abs(left - (box.width() - 1 - box.Buttons().last()->geometry().right())), 1);
            if (F.Points == 12 && !*F.Family && &M == &Messages[1])
                box.grab().save(QString(QS_SCREENSHOT_DIR) + "/SpTBXDialog_144dpi.png");
        }
    }
}

namespace {

// A table name of 350 characters without a blank, as in the engine's message about it.
QString LongTableError()
{
    QString name;
    while (name.size() < 350)
        name += QStringLiteral("long_table_name_");
    name.truncate(350);
    return QStringLiteral("no such table: ") + name;
}

// A table name of 26,000 characters, as the engine names it in its message: its lines are more than the
// screen can hold.
QString HugeTableError()
{
    return QStringLiteral("no such table: ") + QString(26000, QLatin1Char('n'));
}

// The message shows whole, and the box within the screen, its buttons below the message.
void ExpectShownWithinTheScreen(TSpTBXDialog& Box, const QString& Text)
{
    std::vector<QWidget*> buttons(Box.Buttons().begin(), Box.Buttons().end());
    ExpectTextWithinTheScreen(Box, Box.lbMessage(), Text, buttons);
}

} // namespace

// A message with a word longer than the screen is wide (a table name, a path) grows the box up to the
// screen's available width and breaks the rest over lines; lines more than the screen is tall scroll
// above the buttons. At any font.
TEST(SpTBXDialogTest, LongMessageStopsAtTheScreenAndWrapsTheRest)
{
    const QString messages[] = {
        LongTableError(),
        HugeTableError(),
        QStringLiteral("Cannot open\n") + QString(40, QLatin1Char('/')).replace(QLatin1Char('/'), "/folder")
            + QStringLiteral("/shop.db: unable to open database file"),
        QStringLiteral("near \"x\": syntax error ")
            + QStringLiteral("words that break at blanks ").repeated(30),
    };
    QDir().mkpath(QS_SCREENSHOT_DIR);
    for (const TTryFont& F : TryFonts()) {
        for (const QString& M : messages) {
            SCOPED_TRACE(FontName(F) + ": " + M.left(30).toStdString());
            TSpTBXDialog box;
            if (!F.Later)
                box.setFont(TriedFont(F, box.font()));
            box.Prepare(M, mbOK, mtError);
            if (F.Later)
                box.setFont(TriedFont(F, box.font()));
            box.show();
            QApplication::processEvents();
            ExpectShownWithinTheScreen(box, M);
            // A text that the screen holds does not scroll; one that it cannot hold does.
            if (&M == &messages[0])
                EXPECT_EQ(box.lbMessage()->ScrollArea(), nullptr);
            if (&M == &messages[1])
                EXPECT_NE(box.lbMessage()->ScrollArea(), nullptr);
            if (&M == &messages[0] && !F.Points)
                box.grab().save(QString(QS_SCREENSHOT_DIR) + "/SpTBXDialog_long_name.png");
        }
    }

    // As the program shows the engine's message, answered by its key.
    TPromptScope dialogs(nullptr);
    bool checked = false;
    QTimer::singleShot(0, [&checked] {
        auto* box = qobject_cast<TSpTBXDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        ExpectShownWithinTheScreen(*box, LongTableError());
        checked = true;
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
    });
    SpTBXShowMessage("%1", { LongTableError() }, mtError);
    EXPECT_TRUE(checked);
}

// A message taller than the screen: the box takes the screen's available height and no more, with its
// buttons in view. The text scrolls by the wheel, and by the keys and a dragged selection once clicked
// into; it is copied whole; Enter presses the default button wherever the focus is.
TEST(SpTBXDialogTest, MessageTallerThanTheScreenScrollsAboveTheButtons)
{
    TPromptScope dialogs(nullptr);
    bool checked = false;
    QTimer::singleShot(0, [&checked] {
        auto* box = qobject_cast<TSpTBXDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        ExpectShownWithinTheScreen(*box, HugeTableError());
        EXPECT_EQ(box->height(), box->screen()->availableGeometry().height() - 40);
        EXPECT_EQ(box->focusWidget(), box->DefaultButton());
        TWrapLabel* label = box->lbMessage();
        ASSERT_TRUE(label->ScrollArea());
        QScrollBar* bar = label->ScrollArea()->verticalScrollBar();
        QWidget* viewport = label->ScrollArea()->viewport();

        TurnWheel(label, QPoint(10, 10), 1);
        EXPECT_GT(bar->value(), 0) << "the wheel scrolls";
        bar->setValue(0);

        // A selection dragged below the shown part takes the text along.
        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(1, 2));
        QTest::mouseMove(label, QPoint(label->width() / 2, viewport->height() + 20));
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(label->width() / 2, viewport->height() + 20));
        EXPECT_GT(bar->value(), 0) << "the drag scrolls";
        EXPECT_TRUE(HugeTableError().startsWith(label->SelectedText()));
        EXPECT_GT(label->SelectedText().size(), 100);
        EXPECT_EQ(QApplication::focusWidget(), label);

        const int before = bar->value();
        QTest::keyClick(label, Qt::Key_PageDown);
        EXPECT_GT(bar->value(), before) << "Page Down scrolls";
        // Page by page down to the last line.
        for (int pages = 0; bar->value() < bar->maximum() && pages < 1000; ++pages)
            QTest::keyClick(label, Qt::Key_PageDown);
        EXPECT_EQ(bar->value(), bar->maximum());
        QApplication::processEvents();
        ExpectTheLastLineShown(*box, label);
        QTest::keyClick(label, Qt::Key_A, Qt::ControlModifier);
        QApplication::clipboard()->clear();
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), HugeTableError());
        box->grab().save(QString(QS_SCREENSHOT_DIR) + "/SpTBXDialog_huge_name.png");
        checked = true;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    SpTBXShowMessage("%1", { HugeTableError() }, mtError);
    EXPECT_TRUE(checked);

    // Enter on the button it starts on.
    TSpTBXDialog box;
    QTimer::singleShot(0, [&box] { QTest::keyClick(box.focusWidget(), Qt::Key_Return); });
    EXPECT_EQ(box.MessageDlg(HugeTableError(), mbOK | mbCancel, mtConfirmation), mrOk);
    // Esc, once clicked into the text, presses Cancel.
    QTimer::singleShot(0, [&box] {
        QTest::mouseClick(box.lbMessage(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(QApplication::focusWidget(), box.lbMessage());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    EXPECT_EQ(box.MessageDlg(HugeTableError(), mbOK | mbCancel, mtConfirmation), mrCancel);
    // Filled again with a short text, the box is as drawn, and the label in its own place.
    box.Prepare("Text", mbOK, mtInformation);
    EXPECT_EQ(box.lbMessage()->ScrollArea(), nullptr);
    EXPECT_EQ(box.lbMessage()->parentWidget(), box.imgType()->parentWidget());
    EXPECT_EQ(box.lbMessage()->geometry(), QRect(100, 16, 207, 64));
    EXPECT_EQ(box.size(), QSize(317, 152));
    box.show();
    QApplication::processEvents();
    EXPECT_TRUE(box.lbMessage()->isVisible());
    ExpectShownWithinTheScreen(box, "Text");
}

// The message can be selected with the mouse and copied, across the lines it is broken into.
TEST(SpTBXDialogTest, MessageTextIsSelectedAndCopiedWhole)
{
    TSpTBXDialog box;
    box.Prepare(LongTableError(), mbOK, mtError);
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    TWrapLabel* label = box.lbMessage();
    ASSERT_GT(label->ShownLines().size(), 1);
    // From before the first character to past the last one.
    const int textHeight = label->TextHeight(label->width());
    const int top = (label->height() - textHeight) / 2;
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(0, top + 2));
    QTest::mouseMove(label, QPoint(label->width() - 1, top + textHeight - 2));
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(label->width() - 1, top + textHeight - 2));
    EXPECT_EQ(label->SelectedText(), LongTableError());
    QApplication::clipboard()->clear();
    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), LongTableError());
    // Enter still presses the default button.
    QTimer::singleShot(0, [label] { QTest::keyClick(label, Qt::Key_Return); });
    EXPECT_EQ(box.exec(), mrOk);
}

// A message whose words each fit a line breaks only where the text may break (after a blank, after a
// slash of a path), in the program's box and the platform's, whatever the font joins on a line: "fi" in
// "file" is one shape of two characters.
TEST(PromptTest, MessageOfWordsThatFitBreaksBetweenWords)
{
    const QString messages[] = {
        QStringLiteral("The file \"/tmp/ppx/hx/L/new.db\" cannot be added.\nNo such file or directory"),
        QStringLiteral(
            "The file \"/home/fiona/office files/fifty fluffy affine figures.db\" cannot be added.\n"
            "The file was removed by another program in the meantime, as it is fine to do"),
    };
    auto expectBrokenBetweenWords = [](TWrapLabel* Label, const QString& Text) {
        const QStringList lines = Label->ShownLines();
        ASSERT_GT(lines.size(), 2);
        QTextBoundaryFinder mayBreak(QTextBoundaryFinder::Line, Text);
        qsizetype at = 0;
        for (const QString& line : lines) {
            EXPECT_EQ(Text.mid(at, line.size()), line);
            at += line.size();
            if (at < Text.size() && Text.at(at) == QLatin1Char('\n')) {
                ++at;
            } else if (at < Text.size()) {
                mayBreak.setPosition(at);
                EXPECT_TRUE(mayBreak.isAtBoundary()
                    && (mayBreak.boundaryReasons() & QTextBoundaryFinder::BreakOpportunity))
                    << lines.join(QLatin1Char('|')).toStdString();
            }
        }
        EXPECT_EQ(at, Text.size());
    };
    for (const QString& message : messages) {
        SCOPED_TRACE(message.toStdString());
        TSpTBXDialog box;
        box.Prepare(message, mbOK, mtError);
        box.show();
        QApplication::processEvents();
        expectBrokenBetweenWords(box.lbMessage(), message);
        TStandardBox standard;
        standard.Prepare(message, mbOK, mtError);
        standard.show();
        QApplication::processEvents();
        if (standard.lbMessage()->ShownLines().size() > 2)
            expectBrokenBetweenWords(standard.lbMessage(), message);
    }
}

// The platform's own box keeps to the screen as well, its buttons in view, and a text of short lines
// keeps its lines. A text taller than the screen scrolls, and Enter presses OK.
TEST(PromptTest, StandardBoxWithALongMessageStaysWithinTheScreen)
{
    const QString feedback = QStringLiteral("Do you feel Quillstone is the converter you need?\nAnswer few "
                                            "short questions and we will know\nwhat "
                                            "to improve!");
    struct TCase {
        QString Text;
        QStringList Lines; // as shown; empty: broken wherever the box needs
        bool Scrolls;
        Qt::Key Key;
        int Result;
    };
    const TCase cases[] = {
        { LongTableError(), {}, false, Qt::Key_Escape, mrCancel },
        { HugeTableError(), {}, true, Qt::Key_Return, mrOk },
        { feedback, feedback.split(QLatin1Char('\n')), false, Qt::Key_Return, mrOk },
    };
    TPromptScope dialogs(nullptr);
    QDir().mkpath(QS_SCREENSHOT_DIR);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text.left(30).toStdString());
        bool checked = false;
        QTimer::singleShot(0, [&checked, &c] {
            auto* box = qobject_cast<TStandardBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            TWrapLabel* label = box->lbMessage();
            ExpectTextWithinTheScreen(*box, label, c.Text, { box->ButtonBox() });
            if (!c.Lines.isEmpty())
                EXPECT_EQ(label->ShownLines(), c.Lines);
            EXPECT_EQ(label->ScrollArea() != nullptr, c.Scrolls);
            const QImage shot = box->grab().toImage();
            if (c.Lines.isEmpty())
                shot.save(QString(QS_SCREENSHOT_DIR)
                    + (c.Scrolls ? "/StandardBox_huge_name.png" : "/StandardBox_long_name.png"));
            QWidget* shown = c.Scrolls ? static_cast<QWidget*>(label->ScrollArea()) : label;
            const QRect ink = InkOf(shot, QRect(shown->mapTo(box, QPoint(0, 0)), shown->size()));
            EXPECT_GT(ink.height(), 2 * label->fontMetrics().height()) << "over lines";
            EXPECT_EQ(box->focusWidget(), box->DefaultButton());
            if (c.Scrolls) {
                // The wheel over the text takes it down to its last line; the keys stay with the button.
                QScrollBar* bar = label->ScrollArea()->verticalScrollBar();
                QWidget* viewport = label->ScrollArea()->viewport();
                for (int notches = 0; bar->value() < bar->maximum() && notches < 1000; ++notches)
                    TurnWheel(label, label->mapFrom(viewport, QPoint(10, viewport->height() / 2)), 1);
                EXPECT_EQ(bar->value(), bar->maximum());
                QApplication::processEvents();
                ExpectTheLastLineShown(*box, label);
                EXPECT_EQ(box->focusWidget(), box->DefaultButton());
            }
            // The copy key copies the message from the button too; a selection in it is copied alone.
            QApplication::clipboard()->clear();
            QTest::keyClick(box->focusWidget(), Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QApplication::clipboard()->text(), c.Text);
            QTest::mouseDClick(label, Qt::LeftButton, {}, QPoint(2, 2));
            QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QApplication::clipboard()->text(), label->SelectedText());
            EXPECT_FALSE(label->SelectedText().isEmpty());
            EXPECT_NE(label->SelectedText(), c.Text);
            // Clicked into without a selection, the text leaves the copy key to the box: all of it.
            QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
            EXPECT_EQ(box->focusWidget(), label);
            QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QApplication::clipboard()->text(), c.Text);
            checked = true;
            QTest::keyClick(box->focusWidget(), c.Key);
        });
        EXPECT_EQ(Prompt().StandardMessageDlg(c.Text, mbOK | mbCancel, mtInformation), c.Result);
        EXPECT_TRUE(checked);
    }
}

TEST(SpTBXDialogTest, TranslateMsgTurnsSlashNIntoLineBreaks)
{
    EXPECT_EQ(TranslateMsg("one/ntwo/n"), "one\r\ntwo\r\n");
    EXPECT_EQ(TranslateMsg("no break /N here"), "no break /N here");
    EXPECT_EQ(TranslateMsg(""), "");
}

// The real box, as the user sees it: the template's "/n" breaks the line, the data is shown as it is.
TEST(SpTBXDialogTest, DataInAMessageIsShownAsItIs)
{
    const struct {
        const char* Template;
        QStringList Args;
        const char* Shown;
    } cases[] = {
        { "Remove server %1?", { "/tmp/x/notes/new.db" }, "Remove server /tmp/x/notes/new.db?" },
        { "%1", { "no such table: notes/names" }, "no such table: notes/names" },
        { "Cannot open/n%1", { "/srv/a/nb.db" }, "Cannot open\n/srv/a/nb.db" },
        { "%1 and %2", { "%2", "b" }, "%2 and b" }, // one pass: data is never read for numbers
        { "%1%1 %3 %0 %", { "x" }, "xx %3 %0 %" },
        { "%1", { "<b>bold</b> /n" }, "<b>bold</b> /n" },
        { "%12", { "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l" }, "l" },
    };
    for (const auto& c : cases) {
        QString shown;
        QTimer::singleShot(0, [&shown] {
            auto* box = qobject_cast<TSpTBXDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            shown = box->lbMessage()->text();
            if (shown.startsWith("Remove server")) {
                QDir().mkpath(QS_SCREENSHOT_DIR);
                box->grab().save(QString(QS_SCREENSHOT_DIR) + "/SpTBXDialogPath.png");
            }
            Key(box, Qt::Key_Escape);
        });
        EXPECT_EQ(SpTBXMessageDlg(c.Template, c.Args, mbOK | mbCancel, mtConfirmation), mrCancel)
            << c.Template;
        EXPECT_EQ(shown, c.Shown) << c.Template;
    }

    QString shown;
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<TSpTBXDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        shown = box->lbMessage()->text();
        EXPECT_EQ(box->windowTitle(), "Error");
        box->DefaultButton()->click();
    });
    SpTBXShowMessage("%1", { "near \"/n\": syntax error" }, mtError);
    EXPECT_EQ(shown, "near \"/n\": syntax error");
}

TEST(PromptTest, RoutinesGoThroughTheInstalledPrompt)
{
    auto scripted = std::make_shared<TScriptedPrompt>();
    TPromptScope scope(scripted);
    scripted->Push(mrNo);
    EXPECT_EQ(SpTBXMessageDlg("Remove?/nReally", mbYes | mbNo, mtConfirmation), mrNo);
    SpTBXShowMessage("Done", mtInformation);
    ASSERT_EQ(scripted->Calls().size(), 2);
    EXPECT_EQ(scripted->Calls()[0].Msg, "Remove?\r\nReally");
    EXPECT_EQ(scripted->Calls()[0].Buttons, mbYes | mbNo);
    EXPECT_EQ(scripted->Calls()[0].DlgType, mtConfirmation);
    EXPECT_EQ(scripted->Calls()[1].Buttons, TMsgDlgButtons(mbOK));
}

TEST(PromptTest, ScopeRestoresThePreviousPrompt)
{
    auto outer = std::make_shared<TScriptedPrompt>();
    TPromptScope a(outer);
    {
        auto inner = std::make_shared<TScriptedPrompt>();
        TPromptScope b(inner);
        EXPECT_EQ(&Prompt(), inner.get());
    }
    EXPECT_EQ(&Prompt(), outer.get());
}

TEST(PromptTest, StandardBoxIsThePlatformsOwnWithTheSameResults)
{
    struct TCase {
        TMsgDlgButtons Buttons;
        TMsgDlgType Type;
        QString Click; // the caption of the button pressed; empty: the box is closed by Esc
        QStyle::StandardPixmap Icon;
        int Result;
    };
    const TCase cases[] = {
        { mbOK | mbCancel, mtInformation, "OK", QStyle::SP_MessageBoxInformation, mrOk },
        { mbOK | mbCancel, mtInformation, "Cancel", QStyle::SP_MessageBoxInformation, mrCancel },
        { mbOK | mbCancel, mtInformation, QString(), QStyle::SP_MessageBoxInformation, mrCancel },
        { mbYes | mbNo, mtConfirmation, "&No", QStyle::SP_MessageBoxQuestion, mrNo },
        { mbYes | mbNo, mtConfirmation, QString(), QStyle::SP_MessageBoxQuestion, mrNo },
        { mbAll | mbIgnore, mtWarning, "All", QStyle::SP_MessageBoxWarning, mrAll },
        { mbRetry | mbAbort, mtError, "Retry", QStyle::SP_MessageBoxCritical, mrRetry },
    };
    TPromptScope dialogs(nullptr);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Click.toStdString());
        QString text;
        QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
        bool skinned = false;
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            skinned = qobject_cast<TSpTBXDialog*>(modal) != nullptr;
            auto* box = qobject_cast<TStandardBox*>(modal);
            if (!box) {
                if (modal)
                    modal->close();
                return;
            }
            text = box->lbMessage()->text();
            // The style's picture of the type, as the platform's box shows it.
            const QImage shown = box->imgType()->pixmap().toImage();
            for (QStyle::StandardPixmap p : { QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
                     QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxQuestion })
                if (box->style()->standardIcon(p, nullptr, box).pixmap(shown.size()).toImage() == shown)
                    icon = p;
            if (c.Click.isEmpty()) {
                QTest::keyClick(box->focusWidget(), Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* button : box->ButtonBox()->buttons())
                if (button->text() == c.Click)
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        const int result = Prompt().StandardMessageDlg("Do you feel\nfine?", c.Buttons, c.Type);
        EXPECT_FALSE(skinned);
        EXPECT_EQ(text, "Do you feel\nfine?");
        EXPECT_EQ(icon, c.Icon);
        EXPECT_EQ(result, c.Result);
    }

    // A scripted prompt notes that the platform's box was asked for.
    auto scripted = std::make_shared<TScriptedPrompt>();
    TPromptScope scope(scripted);
    scripted->Push(mrCancel);
    EXPECT_EQ(Prompt().StandardMessageDlg("Feedback?", mbOK | mbCancel, mtInformation), mrCancel);
    ASSERT_EQ(scripted->Calls().size(), 1);
    EXPECT_TRUE(scripted->Calls()[0].Standard);
    SpTBXShowMessage("Done", mtInformation);
    EXPECT_FALSE(scripted->Calls()[1].Standard);
}

TEST(GuardedTest, ExceptionsAreShownAndDoNotEscape)
{
    auto scripted = std::make_shared<TScriptedPrompt>();
    TPromptScope scope(scripted);
    bool ran = false;
    EXPECT_TRUE(Guarded([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(scripted->Calls().isEmpty());

    EXPECT_FALSE(Guarded([] { throw Exception("Database is locked/n"); }));
    EXPECT_FALSE(Guarded(nullptr, [] { throw std::runtime_error("plain"); }));
    EXPECT_FALSE(Guarded([] { throw 42; }));
    ASSERT_EQ(scripted->Calls().size(), 3);
    // The message is shown as raised, not looked up in the catalogue.
    EXPECT_EQ(scripted->Calls()[0].Msg, "Database is locked/n");
    EXPECT_EQ(scripted->Calls()[0].DlgType, mtError);
    EXPECT_EQ(scripted->Calls()[1].Msg, "plain");
    EXPECT_EQ(scripted->Calls()[2].Msg, "Unknown error");
}

TEST(GuardedTest, APromptThatThrowsIsSwallowed)
{
    struct TThrowingPrompt : IPrompt {
        int MessageDlg(const QString&, TMsgDlgButtons, TMsgDlgType, const QStringList&) override
        {
            throw Exception("no screen");
        }
        bool InputQuery(const QString&, const QString&, QString&, bool) override { return false; }
    };
    TPromptScope scope(std::make_shared<TThrowingPrompt>());
    EXPECT_FALSE(Guarded([] { throw Exception("boom"); }));
}

namespace {

// The process-wide catalogues read from the tests' German catalogue for the life of the object.
class TGermanCatalogue {
public:
    TGermanCatalogue()
        : FFolder(DefaultInstance().DefaultLocaleFolder())
        , FLanguages(DefaultInstance().GetLanguages())
    {
        DefaultInstance().SetDefaultLocaleFolder(QS_TEST_DATA "/locale");
        DefaultInstance().UseLanguage("de");
    }
    ~TGermanCatalogue()
    {
        DefaultInstance().SetDefaultLocaleFolder(FFolder);
        DefaultInstance().UseLanguages(FLanguages);
    }

private:
    QString FFolder;
    QStringList FLanguages;
};

} // namespace

TEST(SpTBXDialogTest, CatalogueTranslatesTextsButNotResults)
{
    TGermanCatalogue german;
    EXPECT_EQ(TranslateMsg("Remove the database?"), "Datenbank entfernen?\r\nWirklich?");
    TSpTBXDialog box;
    box.Prepare(TranslateMsg("Remove the database?"), mbOK | mbCancel, mtConfirmation);
    EXPECT_EQ(box.lbMessage()->text(), "Datenbank entfernen?\nWirklich?");
    ASSERT_TRUE(box.CancelButton());
    EXPECT_EQ(box.CancelButton()->text(), "Abbrechen");
    EXPECT_EQ(RunWith(box, "x", mbOK | mbCancel, mtConfirmation, [&box] { box.CancelButton()->click(); }),
        mrCancel);

    auto scripted = std::make_shared<TScriptedPrompt>();
    TPromptScope scope(scripted);
    SpTBXShowMessage("Remove the database?");
    EXPECT_EQ(scripted->Calls()[0].Msg, "Datenbank entfernen?\r\nWirklich?");
    // The template is translated, the data is not.
    EXPECT_EQ(SpTBXMessageDlg("Remove server %1?", { "/n/Cancel" }, mbOK | mbCancel, mtConfirmation), mrOk);
    EXPECT_EQ(scripted->Calls()[1].Msg, "Server /n/Cancel\r\nentfernen?");
    EXPECT_EQ(TranslateMsg("Cancel", { "x" }), "Abbrechen");
}
