// Input given while the main thread is busy: dropped when the work ends, while questions asked during
// the work still take their answers.
#include "Common/ui/BusyInput.h"
#include "Common/ui/SpTBXDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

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
