// The about box and its links.
#include "Common/ui/UniAbout2.h"

#include "Common/PathUtils.h"
#include "Common/ui/Dancing.h"
#include "Common/ui/GuardedCall.h"
#include "Common/ui/dmHelp.h"
#include "Common/xStrUtils.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

const char* const AboutMakerSite = "www.fernhollow.com";
const char* const AboutMakerMail = "authors@fernhollow.com";
const char* const AboutBrandSite = "www.harbormoth.com";
const char* const AboutBrandMail = "authors@harbormoth.com";

TLinkLabel::TLinkLabel(const QString& Text, QWidget* Parent)
    : QLabel(Text, Parent)
{
    // Only the underline is set, so that the link follows its parent's font otherwise.
    QFont F;
    F.setUnderline(true);
    setFont(F);
    QPalette Pal = palette();
    Pal.setColor(QPalette::WindowText, Qt::blue);
    setPalette(Pal);
    setCursor(Qt::PointingHandCursor);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* Event)
{
    QLabel::mouseReleaseEvent(Event);
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        emit clicked();
}

QString GetFileVersionText(const QString& Version)
{
    const QStringList Parts = Version.trimmed().split(QLatin1Char('.'));
    if (Version.trimmed().isEmpty() || Parts.size() > 4)
        return QStringLiteral("-");
    QStringList Numbers;
    for (const QString& Part : Parts) {
        bool Ok = false;
        const uint N = Part.toUInt(&Ok);
        // Each number of a file version is 16 bits wide.
        if (!Ok || N > 0xFFFF)
            return QStringLiteral("-");
        Numbers << QString::number(N);
    }
    while (Numbers.size() < 4)
        Numbers << QStringLiteral("0");
    return Numbers.join(QLatin1Char('.'));
}

QString AboutVersionText(const QString& FileVersion)
{
    const TSysCharSet Dot = CharSet(".");
    QString Text = FileVersion;
    DeleteWord(Text, 3, Dot);
    return TrimCharsCopy(Text, Dot);
}

namespace {

QString ChooseFontFamily(const QString& Wanted)
{
    if (!Wanted.isEmpty())
        return Wanted;
    // The layout is measured for Tahoma; the others are the nearest in width where it is missing.
    const QStringList Installed = QFontDatabase::families();
    for (const char* Family : { "Tahoma", "Liberation Sans", "Nimbus Sans", "Arial" })
        if (Installed.contains(QLatin1String(Family)))
            return QLatin1String(Family);
    return QApplication::font().family();
}

// The product's logo, drawn rather than shipped as a picture.
QPixmap ProductLogo(const QFont& Base)
{
    QPixmap Logo(243, 39);
    Logo.fill(Qt::transparent);
    QPainter P(&Logo);
    P.setRenderHint(QPainter::Antialiasing);
    QLinearGradient Band(0, 0, 0, 39);
    Band.setColorAt(0, QColor(0x2B, 0x5C, 0xA8));
    Band.setColorAt(1, QColor(0x15, 0x35, 0x6B));
    P.setPen(Qt::NoPen);
    P.setBrush(Band);
    P.drawRoundedRect(QRectF(0.5, 0.5, 37, 37), 6, 6);
    P.setPen(QPen(Qt::white, 3));
    P.drawEllipse(QRectF(9, 8, 20, 20));
    P.drawLine(QPointF(24, 24), QPointF(31, 31));
    QFont F = Base;
    F.setPixelSize(24);
    F.setBold(true);
    P.setPen(QColor(0x15, 0x35, 0x6B));
    P.setFont(F);
    P.drawText(QRect(46, 0, 197, 39), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Quillstone"));
    return Logo;
}

QLabel* PlaceLabel(QWidget* Parent, QLabel* Label, int Left, int Top)
{
    Label->setParent(Parent);
    Label->move(Left, Top);
    Label->adjustSize();
    return Label;
}

QFrame* TopLine(QWidget* Parent, int Left, int Top, int Width)
{
    auto* Line = new QFrame(Parent);
    Line->setFrameShape(QFrame::HLine);
    Line->setFrameShadow(QFrame::Sunken);
    Line->setGeometry(Left, Top, Width, 2);
    return Line;
}

} // namespace

TUniAboutDlg::TUniAboutDlg(QWidget* Parent, const QString& FontFamily)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("UniAboutDlg"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(395, 245);
    QFont F(ChooseFontFamily(FontFamily));
    F.setPointSize(8);
    setFont(F);

    pnDance = new QFrame(this);
    pnDance->setObjectName(QStringLiteral("pnDance"));
    pnDance->setFrameShape(QFrame::StyledPanel);
    pnDance->setGeometry(8, 8, 105, 149);
    QPalette Silver = pnDance->palette();
    Silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    pnDance->setPalette(Silver);
    pnDance->setAutoFillBackground(true);

    img1 = new QLabel(this);
    img1->setPixmap(ProductLogo(font()));
    img1->setGeometry(124, 8, 243, 39);
    img1->setAttribute(Qt::WA_TranslucentBackground);

    lblVerCaption = PlaceLabel(this, new QLabel(QStringLiteral("Version:")), 124, 62);
    lbVersion = new QLabel(this);
    // Only the weight is set, so that the bold labels follow the dialog's font otherwise.
    QFont Bold;
    Bold.setBold(true);
    lbVersion->setFont(Bold);
    lbVersion->move(169, 62);
    lblHome = PlaceLabel(this, new QLabel(QStringLiteral("Home:")), 124, 81);
    lbSite = new TLinkLabel(QString::fromLatin1(AboutMakerSite), this);
    PlaceLabel(this, lbSite, 169, 81);
    Bevel2 = TopLine(this, 8, 100, 377);
    Label1 = PlaceLabel(
        this, new QLabel(QStringLiteral("Do you have an  excellent idea for the product?")), 124, 109);
    Label2 = PlaceLabel(this, new QLabel(QStringLiteral("Want any feature to be added?")), 124, 127);
    Label3 = PlaceLabel(this, new QLabel(QStringLiteral("Need some friendly advice?")), 124, 144);
    Label4 = new QLabel(QStringLiteral("Contact us any time"));
    Label4->setFont(Bold);
    PlaceLabel(this, Label4, 222, 164);
    lbWrite = new TLinkLabel(QString::fromLatin1(AboutMakerMail), this);
    PlaceLabel(this, lbWrite, 226, 180);
    Bevel3 = TopLine(this, 8, 202, 380);
    // The lines are drawn on the form itself, so the animation panel covers the one crossing it.
    Bevel2->lower();
    Bevel3->lower();

    bnClose = new QPushButton(QStringLiteral("&Close"), this);
    bnClose->setGeometry(310, 212, 75, 25);
    bnClose->setDefault(true);
    bnClose->setAutoDefault(true);
    connect(bnClose, &QPushButton::clicked, this, &QDialog::accept);

    connect(lbSite, &TLinkLabel::clicked, this, [this] { Guarded([this] { lbSiteClick(); }); });
    connect(lbWrite, &TLinkLabel::clicked, this, [this] { Guarded([this] { lbWriteClick(); }); });

    FormCreate();
}

TUniAboutDlg::~TUniAboutDlg() = default;

void TUniAboutDlg::FormCreate()
{
    lbVersion->setText(QStringLiteral("Version  ") + AboutVersionText(GetFileVersionText()));

    if (QApplication::applicationDisplayName().contains(QStringLiteral("Harbormoth"), Qt::CaseSensitive)) {
        lbSite->setText(QString::fromLatin1(AboutBrandSite));
        lbWrite->setText(QString::fromLatin1(AboutBrandMail));
    }

    Arrange();

    Dance = new TDancing(pnDance);
    Dance->setObjectName(QStringLiteral("Dance"));
    Dance->setGeometry(pnDance->contentsRect());
    Dance->Add();
    Dance->SetActive(true);
}

void TUniAboutDlg::Arrange()
{
    // The box is laid out for Tahoma at 8 points on a 96 dpi screen; those positions are the least each
    // part gets. A larger font (or a screen of more dots per inch) moves a part down only as far as its
    // texts need, and the box grows to hold them, so no text is cut and no two rows touch.
    for (QLabel* Label : std::initializer_list<QLabel*> {
             lblVerCaption, lblHome, lbVersion, lbSite, Label1, Label2, Label3, Label4, lbWrite })
        Label->adjustSize();
    const QFontMetrics Metrics(font());
    const int RowGap = std::max(1, Metrics.height() / 8);
    const int LineGap = std::max(6, Metrics.height() / 2); // around the lines and between paragraphs
    const int Space = std::max(4, Metrics.horizontalAdvance(QLatin1Char(' ')));

    // Puts a row of labels at Top, or lower when the row above ends below Top; gives the row's bottom.
    auto placeRow = [](std::initializer_list<QLabel*> Row, int Top, int Below) {
        const int Y = std::max(Top, Below);
        int Bottom = Y;
        for (QLabel* Label : Row) {
            Label->move(Label->x(), Y);
            Bottom = std::max(Bottom, Y + Label->height());
        }
        return Bottom;
    };
    lblVerCaption->move(124, lblVerCaption->y());
    lblHome->move(124, lblHome->y());
    // The values stand in one column, clear of the longer caption.
    const int ValueLeft
        = std::max({ 169, lblVerCaption->width() + 124 + Space, lblHome->width() + 124 + Space });
    lbVersion->move(ValueLeft, lbVersion->y());
    lbSite->move(ValueLeft, lbSite->y());
    for (QLabel* Label : { Label1, Label2, Label3 })
        Label->move(124, Label->y());
    Label4->move(222, Label4->y());
    lbWrite->move(226, lbWrite->y());

    int Bottom = placeRow({ lblVerCaption, lbVersion }, 62, img1->geometry().bottom() + 1 + RowGap);
    Bottom = placeRow({ lblHome, lbSite }, 81, Bottom + RowGap);
    const int Line2 = std::max(100, Bottom + LineGap);
    Bottom = placeRow({ Label1 }, 109, Line2 + 2 + LineGap);
    Bottom = placeRow({ Label2 }, 127, Bottom + RowGap);
    Bottom = placeRow({ Label3 }, 144, Bottom + RowGap);
    Bottom = placeRow({ Label4 }, 164, Bottom + LineGap);
    Bottom = placeRow({ lbWrite }, 180, Bottom + RowGap);
    const int Line3 = std::max({ 202, Bottom + LineGap, pnDance->geometry().bottom() + 1 + LineGap });

    // The style's own hint has a floor wider than the drawn button, so the button is measured by its
    // caption: the text, the style's margins and a blank either side.
    const QStyle* Style = bnClose->style();
    const int Padding = 2
        * (Style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, bnClose)
            + Style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, bnClose)
            + bnClose->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    const QSize Button
        = QSize(bnClose->fontMetrics().size(Qt::TextShowMnemonic, bnClose->text()).width() + Padding,
            bnClose->sizeHint().height())
              .expandedTo(QSize(75, 25));
    int Width = 395;
    for (QWidget* W :
        std::initializer_list<QWidget*> { img1, lbVersion, lbSite, Label1, Label2, Label3, Label4, lbWrite })
        Width = std::max(Width, W->geometry().right() + 1 + 8);
    const int ButtonTop = std::max(212, Line3 + 2 + 8);
    const int Height = std::max(245, ButtonTop + Button.height() + 8);

    Bevel2->setGeometry(8, Line2, Width - 18, 2);
    Bevel3->setGeometry(8, Line3, Width - 15, 2);
    bnClose->setGeometry(Width - 10 - Button.width(), ButtonTop, Button.width(), Button.height());
    setFixedSize(Width, Height);
}

void TUniAboutDlg::changeEvent(QEvent* Event)
{
    QDialog::changeEvent(Event);
    if (Event->type() == QEvent::FontChange && lbSite)
        Arrange();
}

void TUniAboutDlg::FormShow()
{
    setWindowTitle(QApplication::applicationDisplayName());
}

void TUniAboutDlg::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FormShow();
}

void TUniAboutDlg::reject()
{
    accept();
}

void TUniAboutDlg::lbSiteClick()
{
    OpenURL(QStringLiteral("http://") + lbSite->text());
}

void TUniAboutDlg::lbWriteClick()
{
    // Unlike the web link, the mail link has no fallback and no message.
    ShellExecuteFile(QStringLiteral("mailto:") + lbWrite->text());
}

void ShowAboutDlg(QWidget* Parent)
{
    if (!Parent) {
        for (QWidget* W : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow*>(W) && W->isVisible()) {
                Parent = W;
                break;
            }
    }
    // The dialog may be destroyed with its parent while the nested loop runs.
    QPointer<TUniAboutDlg> Dlg = new TUniAboutDlg(Parent);
    if (Parent) {
        const QRect Area = Parent->frameGeometry();
        Dlg->move(Area.center() - QPoint(Dlg->width() / 2, Dlg->height() / 2));
    }
    Dlg->exec();
    delete Dlg.data();
}
