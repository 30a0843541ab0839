// The input box: OK, Cancel, Esc and the close box, masking for passwords, and the routing through
// the prompt interface.
#include "Common/ui/SpTBXInput.h"
#include "DialogLayout.h"
#include "platform/MoCatalog.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

TEST(SpTBXInputDialogTest, OkReturnsTheEditedTextOtherwiseValueStays)
{
    enum How { ClickOk, ClickCancel, Escape, CloseBox, Enter };
    const struct {
        How Action;
        QString Typed;
        bool Result;
        QString Value;
    } cases[] = {
        { ClickOk, "edited", true, "edited" },
        { ClickOk, "", true, "" },
        { Enter, "by enter", true, "by enter" },
        { ClickCancel, "edited", false, "start" },
        { Escape, "edited", false, "start" },
        { CloseBox, "edited", false, "start" },
    };
    for (const auto& c : cases) {
        TSpTBXInputDialog box;
        QString value = "start";
        // The box is the timer's context, and the lambda runs only once Open has started its own
        // event loop, so it acts on the box while it is shown. Capturing by reference is sound
        // because the box and the case outlive that call.
        QTimer::singleShot(0, &box, [&box, &c] {
            // The edit starts with the value handed to Open. This is checked before it is
            // overwritten.
            EXPECT_EQ(box.edValue()->text(), "start");
            box.edValue()->setText(c.Typed);
            switch (c.Action) {
            case ClickOk:
                box.btnOK()->click();
                break;
            case ClickCancel:
                box.btnCancel()->click();
                break;
            case Escape:
            case Enter: {
                // Escape and Enter are sent as key presses to the dialog itself, with Enter sent
                // as Qt::Key_Return, so the dialog's own key handling decides the result.
                QKeyEvent key(
                    QEvent::KeyPress, c.Action == Escape ? Qt::Key_Escape : Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(&box, &key);
                break;
            }
            case CloseBox:
                // Calling close() plays the part of the window's close box. It must count as a
                // refusal, like Cancel.
                box.close();
                break;
            }
        });
        // The route is streamed into the message, so a failure shows which of the five ways of
        // ending the box went wrong.
        EXPECT_EQ(box.Open("Caption", "Prompt:", value), c.Result) << c.Action;
        EXPECT_EQ(value, c.Value) << c.Action;
    }
}

TEST(SpTBXInputDialogTest, LayoutAndPasswordMasking)
{
    TSpTBXInputDialog box;
    // These are the expected sizes in the box's own font. The Cancel button's right edge,
    // 306+75-1=380, equals the edit's right edge, 28+353-1=380.
    EXPECT_EQ(box.size(), QSize(393, 146));
    EXPECT_EQ(box.btnOK()->geometry(), QRect(220, 108, 75, 25));
    EXPECT_EQ(box.btnCancel()->geometry(), QRect(306, 108, 75, 25));
    EXPECT_EQ(box.btnOK()->text(), "&OK");
    EXPECT_TRUE(box.btnOK()->isDefault());
    EXPECT_EQ(box.edValue()->geometry().topLeft(), QPoint(28, 57));
    EXPECT_EQ(box.edValue()->width(), 353);

    // The last argument selects masked echo. The second Prepare with false checks that the mode is
    // reset, not just set once.
    box.Prepare("Database password", "Password for sample.db:", "secret", true);
    EXPECT_EQ(box.edValue()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(box.windowTitle(), "Database password");
    EXPECT_EQ(box.lbCaption()->text(), "Password for sample.db:");
    box.Prepare("Name", "New name:", "x", false);
    EXPECT_EQ(box.edValue()->echoMode(), QLineEdit::Normal);

    // The screenshot folder and its parents are created first. The password case is prepared again
    // so the saved image shows the masked state.
    QDir().mkpath(QS_SCREENSHOT_DIR);
    box.Prepare("Database password", "Password for sample.db:", "secret", true);
    box.grab().save(QString(QS_SCREENSHOT_DIR) + "/SpTBXInputDialog.png");
}

TEST(SpTBXInputDialogTest, QueryGoesThroughThePrompt)
{
    // While the scope lives, SpTBXInputQuery goes to the scripted prompt instead of a dialog. Each
    // Push queues the answer for the next query, in order.
    auto scripted = std::make_shared<TScriptedPrompt>();
    TPromptScope scope(scripted);
    QString value = "old";
    // A Cancel answer carries a text that must be ignored, leaving value as "old".
    scripted->Push(mrCancel, "ignored");
    EXPECT_FALSE(SpTBXInputQuery("Password", "Enter the password:", value, true));
    EXPECT_EQ(value, "old");
    scripted->Push(mrOk, "typed");
    // No fourth argument is given here. That must yield a non-password query, which is checked on
    // the second recorded call.
    EXPECT_TRUE(SpTBXInputQuery("Rename", "New name:", value));
    EXPECT_EQ(value, "typed");
    // An ASSERT stops the test before Calls() is indexed if the count is wrong.
    ASSERT_EQ(scripted->Calls().size(), 2);
    EXPECT_TRUE(scripted->Calls()[0].Input);
    EXPECT_TRUE(scripted->Calls()[0].Password);
    EXPECT_EQ(scripted->Calls()[0].Caption, "Password");
    EXPECT_EQ(scripted->Calls()[0].Value, "old");
    EXPECT_FALSE(scripted->Calls()[1].Password);
}

TEST(SpTBXInputDialogTest, CaptionsComeFromTheCatalogue)
{
    // The folder and languages are saved so they can be restored afterwards, since DefaultInstance
    // is shared with later tests.
    const QString folder = DefaultInstance().DefaultLocaleFolder();
    const QStringList languages = DefaultInstance().GetLanguages();
    DefaultInstance().SetDefaultLocaleFolder(QS_TEST_DATA "/locale");
    DefaultInstance().UseLanguage("de");
    {
        TSpTBXInputDialog box;
        EXPECT_EQ(box.btnOK()->text(), QString::fromUtf8("&Übernehmen"));
        // A caption missing from the catalogue falls back to its source text.
        EXPECT_EQ(box.btnCancel()->text(), "&Cancel"); // not in the catalogue
        // A longer caption widens its button; the pair still ends at the edit's right.
        ExpectWholeAndApart(box, { { box.btnOK(), "btnOK" }, { box.btnCancel(), "btnCancel" } });
        EXPECT_EQ(box.btnCancel()->geometry().right(), box.edValue()->geometry().right());
        QString value = "v";
        // The title and prompt passed to Open are translated too: "Help" and "Language" appear as
        // "Hilfe" and "Sprache".
        QTimer::singleShot(0, &box, [&box] {
            EXPECT_EQ(box.windowTitle(), "Hilfe");
            EXPECT_EQ(box.lbCaption()->text(), "Sprache");
            box.btnOK()->click();
        });
        EXPECT_TRUE(box.Open("Help", "Language", value));
    }
    // Restoring happens after the inner block, so the box is destroyed before the locale settings
    // change back.
    DefaultInstance().SetDefaultLocaleFolder(folder);
    DefaultInstance().UseLanguages(languages);
}

TEST(SpTBXInputDialogTest, LongPromptWrapsAndMovesTheEditDown)
{
    struct TCase {
        const char* Prompt;
        // Wraps says whether the prompt must take more than one line at the box's fixed width.
        bool Wraps;
    };
    const TCase cases[] = {
        { "Password:", false },
        { "Type the password that was given to the database when it was encrypted, then press OK to open it.",
            true },
        // One long word: a path with no blank to break at.
        { "Password for /home/somebody/databases/projects/customers-and-orders-archive-2024-final.db:",
            true },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Prompt);
        TSpTBXInputDialog box;
        box.Prepare("Database is encrypted", c.Prompt, "", true);
        // The box is shown and events are processed so the layout is done before any geometry is
        // read.
        box.show();
        QApplication::processEvents();
        const QRect prompt = box.lbCaption()->geometry();
        const int lineHeight = box.lbCaption()->fontMetrics().height();
        EXPECT_EQ(box.lbCaption()->text(), QString::fromLatin1(c.Prompt));
        // The shown lines, joined, must give back the prompt unchanged. So wrapping neither drops
        // nor adds characters, even inside a word with no blank.
        EXPECT_EQ(box.lbCaption()->ShownLines().join(QString()), QString::fromLatin1(c.Prompt));
        // The prompt stays between the box's margins and above the edit, the buttons below the edit.
        EXPECT_EQ(prompt.left(), 28);
        EXPECT_LE(prompt.right(), box.edValue()->geometry().right());
        EXPECT_LT(prompt.bottom(), box.edValue()->y());
        EXPECT_LT(box.edValue()->geometry().bottom(), box.btnOK()->y());
        // A margin of at least 10 pixels stays below the buttons.
        EXPECT_LE(box.btnOK()->geometry().bottom(), box.height() - 10);
        EXPECT_EQ(box.width(), 393);
        // A wrapped prompt grows the box downward only; the width stays 393 in every case.
        if (c.Wraps) {
            EXPECT_GE(prompt.height(), 2 * lineHeight);
            EXPECT_GT(box.height(), 146);
        } else {
            EXPECT_EQ(box.size(), QSize(393, 146));
            EXPECT_EQ(box.edValue()->y(), 57);
        }
        // On screen: text on as many lines as the label holds, and nothing right of its margin.
        const QImage shot = box.grab().toImage();
        // The background is sampled near the box's right edge at the prompt's top row, where the
        // layout expects no text.
        const QColor background = shot.pixelColor(box.width() - 2, prompt.top() + 2);
        int inkLines = 0;
        bool inLine = false;
        // Each row of the prompt is scanned from its left edge to the box's right edge. The first
        // pixel that differs from the background marks the row as inked and must not lie right of
        // the edit.
        for (int y = prompt.top(); y <= prompt.bottom(); ++y) {
            bool ink = false;
            for (int x = prompt.left(); x < box.width(); ++x)
                if (shot.pixelColor(x, y) != background) {
                    ink = true;
                    EXPECT_LE(x, box.edValue()->geometry().right()) << "text cut at the border, row " << y;
                    break;
                }
            // Only the start of each run of inked rows is counted. For example, rows ink, ink,
            // blank, ink give two lines.
            inkLines += ink && !inLine;
            inLine = ink;
        }
        EXPECT_EQ(inkLines >= 2, c.Wraps) << inkLines << " lines";
        if (c.Wraps)
            shot.save(QString(QS_SCREENSHOT_DIR) + "/SpTBXInputDialog_long_prompt.png");
    }
}

TEST(SpTBXInputDialogTest, TheBoxGrowsToShowEveryTextWholeAndApart)
{
    // Each font is applied either before Prepare or, when Later is set, after it. So the box must
    // lay itself out again when the font changes after its text is set.
    for (const TTryFont& F : TryFonts()) {
        SCOPED_TRACE(FontName(F));
        TSpTBXInputDialog box;
        if (!F.Later)
            box.setFont(TriedFont(F, box.font()));
        box.Prepare("Database is encrypted", "Password for shop.db:", "", true);
        if (F.Later)
            box.setFont(TriedFont(F, box.font()));
        box.show();
        QApplication::processEvents();
        // No point size and an empty family mean the box's own font. Only then must the exact
        // geometry of the layout test hold.
        if (!F.Points && !*F.Family) {
            // The box as drawn, in its own font.
            EXPECT_EQ(box.size(), QSize(393, 146));
            // The edit's height follows its sizeHint rather than a fixed number.
            EXPECT_EQ(box.edValue()->geometry(), QRect(28, 57, 353, box.edValue()->sizeHint().height()));
            EXPECT_EQ(box.btnOK()->geometry(), QRect(220, 108, 75, 25));
            EXPECT_EQ(box.btnCancel()->geometry(), QRect(306, 108, 75, 25));
        }
        ExpectWholeAndApart(box,
            { { box.lbCaption(), "lbCaption" }, { box.edValue(), "edValue" }, { box.btnOK(), "btnOK" },
                { box.btnCancel(), "btnCancel" } });
        // The edit spans the prompt's width; the buttons stand at its right, below it.
        EXPECT_EQ(box.edValue()->width(), box.lbCaption()->width());
        EXPECT_EQ(box.btnCancel()->geometry().right(), box.edValue()->geometry().right());
        EXPECT_EQ(box.btnOK()->y(), box.btnCancel()->y());
        // Only the 12-point case in the default family is saved as an image.
        if (F.Points == 12 && !*F.Family)
            box.grab().save(QString(QS_SCREENSHOT_DIR) + "/SpTBXInputDialog_144dpi.png");
    }
}

// A prompt taller than the screen allows scrolls above the edit and the buttons, which stay in view, at
// any font; the edit keeps the focus, and what is typed there is confirmed by Enter.
TEST(SpTBXInputDialogTest, PromptTallerThanTheScreenScrollsAboveTheEdit)
{
    const QString prompt
        = QStringLiteral("Password for /") + QString(26000, QLatin1Char('d')) + QStringLiteral(".db:");
    for (const TTryFont& F : TryFonts()) {
        SCOPED_TRACE(FontName(F));
        TSpTBXInputDialog box;
        if (!F.Later)
            box.setFont(TriedFont(F, box.font()));
        box.Prepare("Database is encrypted", prompt, "", true);
        if (F.Later)
            box.setFont(TriedFont(F, box.font()));
        box.show();
        QApplication::processEvents();
        // A prompt this long must be put into a scroll area. Without one, the checks below would
        // dereference null.
        ASSERT_NE(box.lbCaption()->ScrollArea(), nullptr);
        ExpectTextWithinTheScreen(
            box, box.lbCaption(), prompt, { box.edValue(), box.btnOK(), box.btnCancel() });
        ExpectWholeAndApart(box,
            { { box.lbCaption()->ScrollArea(), "prompt" }, { box.edValue(), "edValue" },
                { box.btnOK(), "btnOK" }, { box.btnCancel(), "btnCancel" } });
        // The box's height is capped at the screen's available height less 40.
        EXPECT_EQ(box.height(), box.screen()->availableGeometry().height() - 40);
        if (!F.Points)
            box.grab().save(QString(QS_SCREENSHOT_DIR) + "/SpTBXInputDialog_huge_prompt.png");
    }

    // The wheel takes the prompt down to its last line; a click into it leaves the keys with the edit.
    const struct {
        Qt::Key Key;
        bool Result;
        QString Value;
    } answers[] = { { Qt::Key_Return, true, "secret" }, { Qt::Key_Escape, false, "start" } };
    // One box is reused for both answers, so the second Execute must reset whatever the first left
    // behind.
    TSpTBXInputDialog box;
    for (const auto& a : answers) {
        SCOPED_TRACE(a.Value.toStdString());
        QString value = "start";
        QTimer::singleShot(0, &box, [&box, &a] {
            // The box must be active before focus is checked. The edit must hold the focus from
            // the start.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
            EXPECT_EQ(box.focusWidget(), box.edValue());
            TWrapLabel* label = box.lbCaption();
            ASSERT_TRUE(label->ScrollArea());
            QScrollBar* bar = label->ScrollArea()->verticalScrollBar();
            QWidget* viewport = label->ScrollArea()->viewport();
            // A point halfway down the viewport, mapped to label coordinates, so the wheel and the
            // click land on visible text.
            const auto inView = [&] { return label->mapFrom(viewport, QPoint(10, viewport->height() / 2)); };
            // The wheel turns one notch at a time until the bar reaches its maximum. It stops
            // after 1000 notches so a bar that never moves cannot hang the test.
            for (int notches = 0; bar->value() < bar->maximum() && notches < 1000; ++notches)
                TurnWheel(label, inView(), 1);
            EXPECT_EQ(bar->value(), bar->maximum());
            QApplication::processEvents();
            ExpectTheLastLineShown(box, label);
            // Clicking into the prompt must not take the focus from the edit. The keys typed next
            // go to whatever widget holds the focus.
            QTest::mouseClick(label, Qt::LeftButton, {}, inView());
            EXPECT_EQ(QApplication::focusWidget(), box.edValue());
            QTest::keyClicks(QApplication::focusWidget(), "secret");
            QTest::keyClick(QApplication::focusWidget(), a.Key);
        });
        // Return accepts the typed "secret"; Escape leaves the value at "start".
        EXPECT_EQ(box.Execute("Database is encrypted", prompt, value, true), a.Result);
        EXPECT_EQ(value, a.Value);
    }
    // A short prompt again: the box as drawn.
    box.Prepare("Database is encrypted", "Password:", "", true);
    // After a short prompt the scroll area is gone, and the box returns to its default size.
    EXPECT_EQ(box.lbCaption()->ScrollArea(), nullptr);
    EXPECT_EQ(box.size(), QSize(393, 146));
}
