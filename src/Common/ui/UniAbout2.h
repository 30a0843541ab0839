// The about box: the program's title and version, its logo, the web site and mail links, and a
// dancing stick figure. ShowAboutDlg is what the help module's about command calls.
#pragma once
#include <QDialog>
#include <QLabel>
#include <QString>

class QFrame;
class QPushButton;
class TDancing;

// A label that acts as a link: blue, underlined, a hand cursor, and a click signal.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const QString& Text, QWidget* Parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;
};

// The program's version as four numbers "a.b.c.d" from a dotted version (missing parts are 0);
// "-" when there is no version.
QString GetFileVersionText(const QString& Version = QStringLiteral(QS_VERSION));
// The about box's form of a four-number version: the third number dropped ("2.3.0.117" gives
// "2.3.117"); "-" stays "-".
QString AboutVersionText(const QString& FileVersion);

// Web hosts and authors' addresses shown by the about box: the brand's when the application title
// names the brand, the maker's otherwise.
extern const char* const AboutMakerSite;
extern const char* const AboutMakerMail;
extern const char* const AboutBrandSite;
extern const char* const AboutBrandMail;

class TUniAboutDlg : public QDialog {
    Q_OBJECT
public:
    // FontFamily: the family to use; empty picks Tahoma where installed, else the application's.
    explicit TUniAboutDlg(QWidget* Parent = nullptr, const QString& FontFamily = QString());
    ~TUniAboutDlg() override;

    // Esc closes with the same result as the Close button.
    void reject() override;

    void lbSiteClick();
    void lbWriteClick();

    QFrame* pnDance = nullptr;
    QLabel* img1 = nullptr;
    QLabel* lblVerCaption = nullptr;
    QLabel* lbVersion = nullptr;
    QLabel* lblHome = nullptr;
    TLinkLabel* lbSite = nullptr;
    QFrame* Bevel2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    TLinkLabel* lbWrite = nullptr;
    QFrame* Bevel3 = nullptr;
    QPushButton* bnClose = nullptr;
    TDancing* Dance = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    // Sizes the labels to their texts, places the rows and grows the box to hold them.
    void Arrange();
    void FormCreate();
    void FormShow();
};

// Shows the about box modally over Parent (the application's main window when none is given) and frees
// it afterwards.
void ShowAboutDlg(QWidget* Parent = nullptr);
