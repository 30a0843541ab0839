// The "Go..." dialog: its layout, the clipboard's path offered when it names something that exists, and
// the typed text handed back on OK only.
#include "app/GoDlg.h"
#include "DialogLayout.h"
#include "platform/CodePage.h"
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Each case sets the clipboard before a new dialog is made; the existing file, the odd-named file
// and the folder with its slash are offered as typed, the rest are not.
TEST(GoDialog, OffersAnExistingPathFromTheClipboard)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shop.db"));
    // An empty file is enough: only its existence matters.
    QFile(file).open(QIODevice::WriteOnly);
    // A name that is not UTF-8, as the files panel lists it.
    const QByteArray odd = CodePage::EncodeName(dir.path()) + "/odd\xff.db";
    // The raw bytes go straight to fopen, so the name on disk keeps the byte that has no UTF-8
    // reading.
    std::fclose(std::fopen(odd.constData(), "w"));
    struct TCase {
        QString Clipboard;
        QString Offered;
    };
    const TCase cases[] = {
        { file, file }, { CodePage::DecodeName(odd), CodePage::DecodeName(odd) },
        { dir.path() + QLatin1Char('/'), dir.path() + QLatin1Char('/') },
        { dir.filePath(QStringLiteral("missing.db")), QString() },
        { QStringLiteral("some words"), QString() }, { QString(), QString() },
        { QStringLiteral("shop.db"), QString() }, // there only relative to the working folder
    };
    const QString working = QDir::currentPath();
    // With dir as the working folder the bare "shop.db" does resolve; the last case shows that a
    // relative hit is still not offered.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const TCase& c : cases) {
        QApplication::clipboard()->setText(c.Clipboard);
        TGoDialog dialog;
        dialog.show();
        EXPECT_EQ(dialog.edFile->text(), c.Offered) << c.Clipboard.toStdString();
        // Title, caption, size, default button and screenshot are checked once, on the first case.
        if (&c == &cases[0]) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Enter folder\\file name"));
            EXPECT_EQ(dialog.lblCaption->text(), QStringLiteral("Folder \\ File name"));
            EXPECT_EQ(dialog.size(), QSize(363, 144));
            EXPECT_TRUE(dialog.btnOK->isDefault());
            EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("&Cancel"));
            QDir().mkpath(QStringLiteral(QS_SCREENSHOT_DIR));
            dialog.grab().save(QStringLiteral(QS_SCREENSHOT_DIR "/go_dialog.png"));
        }
    }
    QDir::setCurrent(working);
    // The sandbox's own removal would not see it.
    ::unlink(odd.constData());
}

TEST(GoDialog, RunReturnsTheTypedTextOnOKOnly)
{
    // An empty clipboard leaves nothing offered, so the typed text is the edit's only content.
    QApplication::clipboard()->clear();
    for (bool ok : { true, false }) {
        // Queued before RunGoDialog, this runs inside its modal loop while the dialog is the
        // active modal widget; set after the call, the timer would only start once the dialog had
        // closed.
        QTimer::singleShot(0, [ok] {
            auto dialog = qobject_cast<TGoDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->edFile->setText(QStringLiteral("/tmp/typed.db"));
            (ok ? dialog->btnOK : dialog->btnCancel)->click();
        });
        // A preset value shows that Cancel leaves the argument untouched.
        QString path = QStringLiteral("unchanged");
        EXPECT_EQ(RunGoDialog(path), ok);
        EXPECT_EQ(path, ok ? QStringLiteral("/tmp/typed.db") : QStringLiteral("unchanged"));
    }
}

TEST(GoDialog, GrowsToShowEveryTextWholeAndApart)
{
    QApplication::clipboard()->clear();
    for (const TTryFont& F : TryFonts()) {
        SCOPED_TRACE(FontName(F));
        TGoDialog dialog;
        // Fonts marked Later are set after the dialog is shown, so the relayout on a font change
        // is checked as well as the first layout.
        if (!F.Later)
            dialog.setFont(TriedFont(F, dialog.font()));
        dialog.show();
        QApplication::processEvents();
        if (F.Later)
            dialog.setFont(TriedFont(F, dialog.font()));
        QApplication::processEvents();
        if (!F.Points && !*F.Family) {
            // The dialog as drawn, in its own font.
            EXPECT_EQ(dialog.size(), QSize(363, 144));
            EXPECT_EQ(dialog.lblCaption->pos(), QPoint(16, 16));
            // The edit's height comes from its own size hint, which depends on font and style.
            EXPECT_EQ(dialog.edFile->geometry(), QRect(16, 44, 333, dialog.edFile->sizeHint().height()));
            EXPECT_EQ(dialog.btnOK->geometry(), QRect(188, 108, 75, 25));
            EXPECT_EQ(dialog.btnCancel->geometry(), QRect(274, 108, 75, 25));
        }
        ExpectWholeAndApart(dialog,
            { { dialog.lblCaption, "lblCaption" }, { dialog.edFile, "edFile" }, { dialog.btnOK, "btnOK" },
                { dialog.btnCancel, "btnCancel" } });
        // In every font the Cancel button's right edge lines up with the edit's.
        EXPECT_EQ(dialog.btnCancel->geometry().right(), dialog.edFile->geometry().right());
        if (F.Points == 12 && !*F.Family)
            dialog.grab().save(QStringLiteral(QS_SCREENSHOT_DIR "/go_dialog_144dpi.png"));
    }
}

} // namespace
