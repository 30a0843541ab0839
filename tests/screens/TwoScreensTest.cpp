// Windows on a desktop of two screens side by side: L, 1600 by 1000 at 0,0, and R, 1280 by 1024 at
// 1600,0 (tests/data/two-screens.json). The platform puts a frame of 2 pixels around every window, as a
// window manager does.
#include "Common/ui/SpTBXInput.h"
#include "MainFixture.h"
#include "WindowSystem.h"
#include "app/FileMain.h"
#include "app/GoDlg.h"
#include <QDialog>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

using namespace mainfixture;

class TwoScreensTest : public TMainFixture { };

// Counts the times a window becomes the active one.
class TActivations : public QObject {
public:
    explicit TActivations(QWidget* Window) { Window->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::WindowActivate)
            ++Count;
        return false;
    }
};

// Once shown and placed, a window goes wherever the user drags it: onto the other screen, across both,
// partly past a screen's edge. It stays there when the focus goes to another window and comes back, and
// when its text grows (a box lays itself out anew at a larger font). So for the program's box, the
// platform's, the input box, the small dialogs, a box that the window manager does not frame and the main
// window.
TEST_F(TwoScreensTest, WindowsGoWhereTheUserMovesThem)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    ASSERT_EQ(screens[1]->geometry(), QRect(1600, 0, 1280, 1024));
    const QRect left = screens[0]->availableGeometry();

    struct TMove {
        const char* Name;
        QPoint To; // where the window itself ends
        const char* Screen; // the screen it is on then; none across both
    };
    const TMove moves[] = {
        { "across both screens", QPoint(1450, 300), nullptr },
        { "onto the right screen", QPoint(1740, 384), "R" },
        { "past the right screen's right edge", QPoint(2700, 500), "R" },
        { "back, past the left screen's bottom edge", QPoint(300, 900), "L" },
    };
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.setGeometry(100, 100, 600, 400);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    const auto drive = [&](QWidget* Window, bool Grows) {
        const TActivations activations(Window);
        for (const TMove& move : moves) {
            SCOPED_TRACE(move.Name);
            EXPECT_TRUE(DragAsTheUser(Window, move.To));
            if (move.Screen) {
                EXPECT_EQ(Window->screen()->name().toStdString(), move.Screen);
            }
            const int before = activations.Count;
            ActivateOtherAndBack(&other, Window);
            EXPECT_GT(activations.Count, before) << "activated again";
            EXPECT_EQ(Window->geometry().topLeft(), move.To) << PlaceOf(Window);
        }
        const QSize size = Window->size();
        QFont larger = Window->font();
        larger.setPointSize(larger.pointSize() + 6);
        Window->setFont(larger);
        QApplication::processEvents();
        if (Grows) {
            EXPECT_GT(Window->width() * Window->height(), size.width() * size.height()) << "laid out anew";
        }
        EXPECT_EQ(Window->geometry().topLeft(), moves[std::size(moves) - 1].To) << PlaceOf(Window);
    };

    auto dialogs = std::make_unique<TPromptScope>(nullptr);
    const std::pair<const char*, std::function<void()>> boxes[] = {
        { "message box", [] { SpTBXShowMessage("The path cannot be reached", mtError); } },
        { "platform's box",
            [] { Prompt().StandardMessageDlg(QStringLiteral("Done"), mbOK, mtInformation); } },
        { "input box",
            [] {
                QString value;
                Prompt().InputQuery(QStringLiteral("Table"), QStringLiteral("Name"), value, false);
            } },
        { "Go dialog",
            [] {
                QString path;
                RunGoDialog(path);
            } },
        // Some window managers frame no window.
        { "box without a frame",
            [] {
                TSpTBXDialog box;
                box.setWindowFlag(Qt::FramelessWindowHint);
                box.MessageDlg(QStringLiteral("Done"), mbOK, mtInformation);
            } },
    };
    for (const auto& [name, ask] : boxes) {
        SCOPED_TRACE(name);
        bool driven = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << "no box";
                return;
            }
            EXPECT_TRUE(QTest::qWaitForWindowActive(box));
            EXPECT_TRUE(left.contains(box->frameGeometry())) << "placed on the left screen: " << PlaceOf(box);
            drive(box, true);
            driven = true;
            box->reject();
        });
        ask();
        EXPECT_TRUE(driven);
    }

    dialogs.reset();

    SCOPED_TRACE("main window");
    TMainFormSetup setup = FormSetup();
    setup.ScreenGeometry = {};
    setup.DesktopIni = std::make_shared<TXMLIni>(Temp.filePath(QStringLiteral("desktop.xml")));
    auto form = CreateMainForm<TFileMainForm>(setup);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_TRUE(left.contains(form->frameGeometry())) << PlaceOf(form.get());
    drive(form.get(), false);
    form->close();
}

// Wherever the window manager puts a box as it places it, the box's frame ends up on the area of the screen
// it shows on: put past the right screen's bottom right, it is brought in whole, a text taller than the
// screen and all. When its place, asked for once it is framed, is answered with the box itself put there
// (some window managers put the box where its frame was to go), a frame past the area's edge has its
// place asked for once more.
TEST(BoxesOnTwoScreens, AreBroughtOntoTheScreenTheyArePlacedOn)
{
    const QString huge = QStringLiteral("no such table: ") + QString(26000, QLatin1Char('n'));
    const std::pair<const char*, std::function<std::unique_ptr<QDialog>()>> boxes[] = {
        { "message box",
            [&huge] {
                auto box = std::make_unique<TSpTBXDialog>();
                box->Prepare(huge, mbOK, mtError);
                return box;
            } },
        { "short message",
            [] {
                auto box = std::make_unique<TSpTBXDialog>();
                box->Prepare(QStringLiteral("Done"), mbOK, mtInformation);
                return box;
            } },
        { "platform's box",
            [&huge] {
                auto box = std::make_unique<TStandardBox>();
                box->Prepare(huge, mbOK, mtError);
                return box;
            } },
        { "input box",
            [&huge] {
                auto box = std::make_unique<TSpTBXInputDialog>();
                box->Prepare(QStringLiteral("Table"), huge, QString(), false);
                return box;
            } },
        { "Go dialog", [] { return std::make_unique<TGoDialog>(); } },
    };
    const QRect right = QGuiApplication::screens().value(1)->availableGeometry();
    ASSERT_EQ(right, QRect(1600, 0, 1280, 1024));
    for (const auto& [name, make] : boxes) {
        for (const bool edge : { false, true }) {
            SCOPED_TRACE(
                std::string(name) + (edge ? ", at the right screen's left edge" : ", past the bottom right"));
            const std::unique_ptr<QDialog> box = make();
            const auto within = [&right, &box] {
                const QRect frame = box->frameGeometry();
                return ::testing::AssertionResult(right.contains(frame))
                    << "frame " << frame.width() << "x" << frame.height() << " at " << frame.x() << ","
                    << frame.y();
            };
            box->move(edge ? right.topLeft() + QPoint(0, 20) : right.bottomRight() - QPoint(10, 10));
            box->show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
            EXPECT_TRUE(within());
            if (edge) {
                // The box itself, not its frame, where its frame was asked to go.
                MoveAsTheWindowSystem(box.get(), box->frameGeometry().topLeft());
                EXPECT_TRUE(within());
                EXPECT_EQ(box->frameGeometry().left(), right.left());
            }
        }
    }
}

} // namespace
