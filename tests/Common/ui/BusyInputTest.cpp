// Input given while the main thread is busy: dropped when the work ends, while questions asked during
// the work still take their answers.
#include "Common/ui/BusyInput.h"
#include "AnswerInterval.h"
#include "Common/ui/SpTBXDialogs.h"
#include "Paints.h"
#include "SQLiteTestFiles.h"
#include "StatementWatchdog.h"
#include "platform/SQLiteDatabase.h"
#include "platform/SQLiteError.h"
#include "platform/SQLiteQuery.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

// A window with a line edit that has the keys and a button; counts what reached them.
struct TWindow {
    TWindow()
    {
        auto* layout = new QVBoxLayout(&Window);
        Edit = new QLineEdit(&Window);
        Button = new QPushButton(QStringLiteral("Run"), &Window);
        layout->addWidget(Edit);
        layout->addWidget(Button);
        QObject::connect(Button, &QPushButton::clicked, [this] { ++Clicks; });
        Window.show();
        Window.activateWindow();
        Edit->setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
    }
    // As the window system hands them over after a busy spell: queued, delivered on the next turn.
    void QueueKey(Qt::Key Key, const QString& Text)
    {
        QApplication::postEvent(Edit, new QKeyEvent(QEvent::KeyPress, Key, Qt::NoModifier, Text));
        QApplication::postEvent(Edit, new QKeyEvent(QEvent::KeyRelease, Key, Qt::NoModifier, Text));
    }
    void QueueClick()
    {
        const QPointF at = QRectF(Button->rect()).center();
        for (QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease })
            QApplication::postEvent(Button,
                new QMouseEvent(type, at, Button->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
    }

    QWidget Window;
    QLineEdit* Edit = nullptr;
    QPushButton* Button = nullptr;
    int Clicks = 0;
};

// Does Action on the modal box once one is shown.
void WhenModal(std::function<void(QWidget*)> Action)
{
    auto* timer = new QTimer(QApplication::instance());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, Action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            Action(modal);
        }
    });
    timer->start();
}

} // namespace

TEST(BusyInputTest, InputQueuedWhileBusyIsDroppedAndLaterInputArrives)
{
    struct TCase {
        const char* Name;
        bool Busy;
        QString Text;
        int Clicks;
    };
    const TCase cases[] = {
        { "idle", false, QStringLiteral("a"), 1 },
        { "busy", true, QString(), 0 },
        // Scopes nest (a statement that opens a page); the input is dropped once, at the end.
        { "nested", true, QString(), 0 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TWindow w;
        {
            std::optional<TBusyInput> busy;
            if (c.Busy)
                busy.emplace();
            w.QueueKey(Qt::Key_A, QStringLiteral("a"));
            if (QLatin1String(c.Name) == QLatin1String("nested")) {
                const TBusyInput inner;
            }
            w.QueueClick();
        }
        QApplication::processEvents();
        EXPECT_EQ(w.Edit->text(), c.Text);
        EXPECT_EQ(w.Clicks, c.Clicks);
        EXPECT_FALSE(TBusyInput::Active());

        // Afterwards the window takes input as before.
        w.QueueKey(Qt::Key_B, QStringLiteral("b"));
        w.QueueClick();
        QApplication::processEvents();
        EXPECT_EQ(w.Edit->text(), c.Text + QStringLiteral("b"));
        EXPECT_EQ(w.Clicks, c.Clicks + 1);
    }
}

TEST(BusyInputTest, QuestionDuringTheWorkDropsEarlierInputAndTakesItsAnswer)
{
    TPromptScope dialogs(nullptr);
    TWindow w;
    int answer = mrNone;
    QString asked;
    {
        const TBusyInput busy;
        // Pressed before the question came: neither typed nor an answer.
        w.QueueKey(Qt::Key_Return, QStringLiteral("\r"));
        w.QueueKey(Qt::Key_A, QStringLiteral("a"));
        WhenModal([&](QWidget* Modal) {
            auto* box = qobject_cast<QDialog*>(Modal);
            if (!box)
                return;
            asked = box->findChild<QLabel*>(QStringLiteral("lbMessage"))->text();
            for (auto* button : box->findChildren<QPushButton*>())
                if (button->text() == QLatin1String("Cancel"))
                    QTest::mouseClick(button, Qt::LeftButton);
            // A click that did not get through must not leave the test waiting.
            QTimer::singleShot(2000, box, [box] { box->done(mrIgnore); });
        });
        answer = Prompt().MessageDlg(QStringLiteral("Load them all?"), mbOK | mbCancel, mtWarning, {});
        // The work goes on after the answer; input now is dropped again.
        w.QueueClick();
    }
    QApplication::processEvents();
    EXPECT_EQ(asked, QStringLiteral("Load them all?"));
    EXPECT_EQ(answer, mrCancel);
    EXPECT_EQ(w.Edit->text(), QString());
    EXPECT_EQ(w.Clicks, 0);
}

TEST(BusyInputTest, ReleaseOfAPressGivenBeforeTheWorkStillArrives)
{
    TWindow w;
    // The press that started the work; its release comes while the work runs.
    QTest::mousePress(w.Button, Qt::LeftButton);
    ASSERT_TRUE(w.Button->isDown());
    {
        const TBusyInput busy;
        const QPointF at = QRectF(w.Button->rect()).center();
        QApplication::postEvent(w.Button,
            new QMouseEvent(QEvent::MouseButtonRelease, at, w.Button->mapToGlobal(at), Qt::LeftButton,
                Qt::NoButton, Qt::NoModifier));
    }
    QApplication::processEvents();
    EXPECT_FALSE(w.Button->isDown());
    EXPECT_EQ(w.Clicks, 1);
}

namespace {

// Counts the close events that reach a window's widget.
struct TCloseCounter : QObject {
    int Closes = 0;
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Close)
            ++Closes;
        return false;
    }
};

// Lets the event loop run until Done holds or a while has passed.
template <class F> bool WaitFor(F Done)
{
    QElapsedTimer clock;
    clock.start();
    while (!Done() && clock.elapsed() < 5000)
        QTest::qWait(5);
    return Done();
}

} // namespace

// The frame's close button pressed during the work: nothing of the closing happens in the middle of the
// work or while the input given during it is dropped, and it is not lost either: the window closes
// once the work is done and the question that came after the work is answered.
TEST(BusyInputTest, CloseRequestDuringTheWorkIsCarriedOutAfterTheWorkAndItsQuestions)
{
    TPromptScope dialogs(nullptr);
    for (const bool frameButton : { true, false }) {
        SCOPED_TRACE(frameButton ? "the frame's close button" : "close() from a queued call");
        TWindow w;
        TCloseCounter counter;
        w.Window.installEventFilter(&counter);
        {
            const TBusyInput busy;
            if (frameButton)
                QApplication::postEvent(w.Window.windowHandle(), new QCloseEvent);
            else
                QMetaObject::invokeMethod(
                    &w.Window, [&w] { w.Window.close(); }, Qt::QueuedConnection);
            w.QueueKey(Qt::Key_A, QStringLiteral("a"));
        }
        EXPECT_EQ(counter.Closes, 0);
        EXPECT_TRUE(w.Window.isVisible());

        // The statement failed: its message comes first; the window waits behind it.
        bool shownWhileAsked = false;
        WhenModal([&](QWidget* Modal) {
            shownWhileAsked = w.Window.isVisible();
            QTest::keyClick(Modal->focusWidget() ? Modal->focusWidget() : Modal, Qt::Key_Return);
        });
        EXPECT_EQ(Prompt().MessageDlg(QStringLiteral("no such table: x"), mbOK, mtError, {}), mrOk);
        EXPECT_TRUE(shownWhileAsked);
        EXPECT_TRUE(WaitFor([&w] { return !w.Window.isVisible(); }));
        EXPECT_EQ(counter.Closes, 1);
        EXPECT_EQ(w.Edit->text(), QString());
    }
}

// Timers and queued calls are delivered while the input given during the work is dropped: a question
// that one of them asks takes its answer, and work that one of them starts drops the input given during
// it, however long it runs.
TEST(BusyInputTest, QuestionsAndWorkOfQueuedCallsAfterTheWorkBehaveAsAnyOther)
{
    TPromptScope dialogs(nullptr);
    TWindow w;
    int answer = mrNone;
    {
        const TBusyInput busy;
        QMetaObject::invokeMethod(
            &w.Window,
            [&answer] {
                WhenModal([](QWidget* Modal) {
                    QTest::keyClick(Modal->focusWidget() ? Modal->focusWidget() : Modal, Qt::Key_Escape);
                    // An answer that did not get through must not leave the test waiting.
                    QTimer::singleShot(
                        2000, Modal, [Modal] { static_cast<QDialog*>(Modal)->done(mrIgnore); });
                });
                answer
                    = Prompt().MessageDlg(QStringLiteral("Load them all?"), mbOK | mbCancel, mtWarning, {});
            },
            Qt::QueuedConnection);
    }
    QApplication::processEvents();
    EXPECT_EQ(answer, mrCancel);

    {
        const TBusyInput busy;
        QMetaObject::invokeMethod(
            &w.Window,
            [&w] {
                const TBusyInput work;
                w.QueueKey(Qt::Key_B, QStringLiteral("b"));
                w.QueueClick();
                // Longer than the emptying of the queues after the first work waits.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            },
            Qt::QueuedConnection);
    }
    QApplication::processEvents();
    EXPECT_EQ(w.Edit->text(), QString());
    EXPECT_EQ(w.Clicks, 0);
    EXPECT_FALSE(TBusyInput::Active());
}

namespace {

const char* const kEndless
    = "with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c";

// Counts to N in a statement long enough for the window to answer in it; -1 when it fails.
qint64 Count(TSQLite3Database& Db, int N)
{
    try {
        TSQLite3Query q;
        q.SetDatabase(&Db);
        q.SetSelectSQL(
            QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < %1) "
                           "select count(*) from c")
                .arg(N));
        q.Open();
        return q.AsInteger(0);
    } catch (const ESQLite3&) {
        return -1;
    }
}

} // namespace

// A statement of the work lets the window repaint while it runs, with the input still dropped; Esc or the
// frame's close button stops it with the engine's "interrupted".
// The close is carried out after the work; the stop is over with the work.
TEST(BusyInputTest, StatementLetsTheWindowRepaintAndStopsAtEscOrClose)
{
    TSQLiteTestFolder folder;
    const TAnswerInterval answering(std::chrono::milliseconds(5));
    for (const bool byClose : { false, true }) {
        SCOPED_TRACE(byClose ? "the frame's close button" : "Esc");
        TWindow w;
        TPaintCounter painted(w.Edit);
        TSQLite3Database db;
        db.SetDatabaseName(folder.CreateDatabase(QStringLiteral("a.db"), "pragma user_version = 1"));
        db.Open();
        bool inStatement = false, paintedMeanwhile = false;
        qint64 afterTheWork = -1;
        int before = 0, turns = 0;
        // Looks on each turn of the statement's answering whether the edit was painted, for a second at
        // most; then the user stops the statement.
        std::function<void()> look = [&] {
            paintedMeanwhile = painted.Paints > before;
            if (!paintedMeanwhile && ++turns < 200) {
                QMetaObject::invokeMethod(&w.Window, look, Qt::QueuedConnection);
                return;
            }
            if (byClose)
                QApplication::postEvent(w.Window.windowHandle(), new QCloseEvent);
            else
                w.QueueKey(Qt::Key_Escape, QString());
        };
        QMetaObject::invokeMethod(
            &w.Window,
            [&] {
                inStatement = TBusyInput::InStatement();
                before = painted.Paints;
                w.Edit->update();
                w.QueueKey(Qt::Key_A, QStringLiteral("a"));
                w.QueueClick();
                QMetaObject::invokeMethod(&w.Window, look, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        {
            const TStatementWatchdog watchdog(db.Handle());
            const TBusyInput busy;
            try {
                TSQLite3Query q;
                q.SetDatabase(&db);
                q.SetSelectSQL(QString::fromLatin1(kEndless));
                q.Open();
                ADD_FAILURE() << "the statement ended";
            } catch (const ESQLite3& e) {
                EXPECT_EQ(e.ErrorCode(), SQLITE_INTERRUPT);
                EXPECT_EQ(e.Message(), QStringLiteral("interrupted"));
            }
            EXPECT_TRUE(TBusyInput::StopRequested());
            EXPECT_FALSE(watchdog.Fired());
            // A timer or queued call due meanwhile runs when the work is done: its statements are not
            // the work's, and run to their end.
            QMetaObject::invokeMethod(
                &w.Window, [&] { afterTheWork = Count(db, 300000); }, Qt::QueuedConnection);
        }
        EXPECT_EQ(afterTheWork, 300000);
        EXPECT_TRUE(inStatement);
        EXPECT_TRUE(paintedMeanwhile);
        EXPECT_FALSE(TBusyInput::StopRequested());
        EXPECT_EQ(w.Edit->text(), QString());
        EXPECT_EQ(w.Clicks, 0);
        if (byClose) {
            EXPECT_TRUE(WaitFor([&w] { return !w.Window.isVisible(); }));
        } else {
            QTest::qWait(100);
            EXPECT_TRUE(w.Window.isVisible());
        }
        // The next work's statements run to their end.
        const TBusyInput busy;
        EXPECT_EQ(Count(db, 300000), 300000);
    }
}
