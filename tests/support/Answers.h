// Answers the program's questions as the user does: once a modal box shows, a real key to its focused
// widget or a click on one of its buttons. A box that does not take its answer is closed after a while,
// so the test goes on and tells.
#pragma once
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

class TAnswers : public QObject {
public:
    struct TAnswer {
        Qt::Key Key = Qt::Key_unknown; // pressed on the box's focused widget
        QString Button; // or: the button with this caption (mnemonic marks aside) is clicked
    };
    struct TAsked {
        QString Text; // the question as shown
        bool Taken = false; // the box closed on the answer
    };

    explicit TAnswers(QList<TAnswer> Answers)
        : FAnswers(std::move(Answers))
    {
        connect(&FTimer, &QTimer::timeout, this, [this] { Look(); });
        FTimer.start(5);
    }

    QList<TAsked> Asked;
    // Done while each box shows, before its answer is given: what else the user does meanwhile.
    std::function<void()> Meanwhile;

    // Lets the event loop run until every answer was given and its box has gone, or the time is up.
    bool WaitDone(int Ms = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while ((!FAnswers.isEmpty() || FBox) && clock.elapsed() < Ms)
            QTest::qWait(5);
        return FAnswers.isEmpty() && !FBox;
    }

private:
    static QString TextOf(QWidget* Box)
    {
        if (auto* label = Box->findChild<QLabel*>(QStringLiteral("lbMessage")))
            return label->text();
        return {};
    }

    void Look()
    {
        if (FBox) {
            // The answer was not taken: the box goes with its close box, and the test goes on.
            if (FGiven.elapsed() > 3000)
                FBox->reject();
            return;
        }
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box || box == FLast || FAnswers.isEmpty())
            return;
        FLast = box;
        FBox = box;
        Asked.append({ TextOf(box), false });
        const int asked = int(Asked.size()) - 1;
        connect(box, &QDialog::finished, this, [this, asked] {
            Asked[asked].Taken = FGiven.elapsed() <= 3000;
            FBox = nullptr;
        });
        const TAnswer answer = FAnswers.takeFirst();
        if (Meanwhile) {
            Meanwhile();
            if (!FBox) {
                ADD_FAILURE() << "the box went before its answer";
                return;
            }
        }
        FGiven.start();
        if (!answer.Button.isEmpty()) {
            for (QPushButton* button : box->findChildren<QPushButton*>())
                if (button->text().remove(QLatin1Char('&')) == answer.Button) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
            ADD_FAILURE() << "no button " << answer.Button.toStdString();
            return;
        }
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, answer.Key);
    }

    QList<TAnswer> FAnswers;
    QTimer FTimer;
    QPointer<QDialog> FBox;
    QPointer<QDialog> FLast;
    QElapsedTimer FGiven;
};
