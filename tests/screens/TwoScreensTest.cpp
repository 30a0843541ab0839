// Windows on a desktop of two screens side by side: L, 1600 by 1000 at 0,0, and R, 1280 by 1024 at
// 1600,0 (tests/data/two-screens.json). The platform puts a frame of 2 pixels around every window, as a
// window manager does.
#include "Common/ui/SpTBXDialogs.h"
#include "Common/ui/SpTBXInput.h"
#include "WindowSystem.h"
#include "app/GoDlg.h"
#include <QDialog>
#include <QScreen>
#include <QTest>
#include <functional>

namespace {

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
