// Page frames of the wizard: header, background and control binding.
#include "Common/wizard/cmWizardFrame.h"

#include "Common/wizard/PropMan.h"
#include "Common/wizard/cmWizard.h"
#include "Common/xml/cmProp.h"
#include "Common/xml/xXML.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <algorithm>

namespace {

// One line of the binding list, split into the settings property and the names of the controls
// that show it.
struct TBinding {
    QString Property;
    QStringList Controls;
};

// Splits at the first '=' only: "Mode=rbA,rbB" gives property Mode with controls rbA and rbB. A
// line without '=' names a property with no controls, so every branch below finds no control and
// leaves that property alone.
TBinding ParseBinding(const QString& Line)
{
    const int Eq = Line.indexOf(QLatin1Char('='));
    if (Eq < 0)
        return { Line, {} };
    return { Line.left(Eq), Line.mid(Eq + 1).split(QLatin1Char(',')) };
}

// The control's default property for a kind; a class that has none cannot be bound.
QString DefProp(const QObject* Control, TTypeKind Kind)
{
    // The class name comes from the Qt meta-object, so the manager is asked about the most derived
    // class. With no manager, the lookup counts as undefined and also throws.
    const QString ClassName = QString::fromLatin1(Control->metaObject()->className());
    const QString Prop = PropertyManager() ? PropertyManager()->GetDefProp(ClassName, Kind) : QString();
    if (Prop.isEmpty())
        throw Exception(QStringLiteral("Default property for class %1 not defined").arg(ClassName));
    return Prop;
}

// True only for a combo box bound to a settings property named ItemIndex, in any case. Such a
// binding goes through the box's current index instead of its default property.
bool IsItemIndex(const QObject* Control, const QString& Property)
{
    return qobject_cast<const QComboBox*>(Control)
        && Property.compare(QLatin1String("ItemIndex"), Qt::CaseInsensitive) == 0;
}

// The header as drawn.
constexpr int HeaderHeight = 61;
// As drawn, a 45-pixel label from y 8 ends at 53. The 2-pixel line at 56, plus 3 pixels below it,
// gives the header height of 61.
constexpr int HeaderLabelHeight = 45;
constexpr int HeaderLineTop = 56;

} // namespace

QFont WizardFont(const QString& Family)
{
    // A given family is kept. Otherwise the first installed candidate wins, because Chosen is no
    // longer empty once set: without Tahoma but with Liberation Sans, Liberation Sans is used.
    QString Chosen = Family;
    // The pages are laid out for Tahoma; the others are the nearest in width where it is missing.
    for (const char* Candidate : { "Tahoma", "Liberation Sans", "Nimbus Sans", "Arial" })
        if (Chosen.isEmpty() && QFontDatabase::hasFamily(QLatin1String(Candidate)))
            Chosen = QLatin1String(Candidate);
    // With no candidate installed, the application font's family is used. The size is 8 points
    // whichever family is chosen.
    QFont F(Chosen.isEmpty() ? QApplication::font().family() : Chosen);
    F.setPointSize(8);
    return F;
}

TCommonWizardFrame::TCommonWizardFrame(QWidget* Parent, const QString& FontFamily)
    : QFrame(Parent)
{
    // The font is set before Panel1 exists. Any font change that reaches changeEvent before then
    // finds Panel1 null, which is why changeEvent checks it.
    setFont(WizardFont(FontFamily));
    // The page starts at its drawn size of 326 by 237. NeededSize gets the same 326 from the
    // header's right edge.
    resize(326, 237);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, width(), HeaderHeight);
    Image = new QLabel(Panel1);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(12, 8, 48, 48);
    Image->setAlignment(Qt::AlignCenter);
    Label1 = new QLabel(QStringLiteral("Description"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(68, 8, 250, HeaderLabelHeight);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(68, HeaderLineTop, 255, 2);
}

TCommonWizardFrame::~TCommonWizardFrame() = default;

void TCommonWizardFrame::Load()
{
    LoadControls();
}

void TCommonWizardFrame::Save()
{
    SaveControls();
}

void TCommonWizardFrame::SelectFirstControl()
{
    // Walks the focus chain starting after the frame and stops on coming back round to it. Widgets
    // in the chain that lie outside the frame are skipped.
    for (QWidget* W = nextInFocusChain(); W && W != this; W = W->nextInFocusChain()) {
        if (!isAncestorOf(W))
            continue;
        // Qt::TabFocus is a bit that StrongFocus and WheelFocus also carry. The control must also
        // be enabled and visible within the frame.
        if ((W->focusPolicy() & Qt::TabFocus) && W->isEnabled() && W->isVisibleTo(this)) {
            W->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

QString TCommonWizardFrame::Caption() const
{
    return WizardNode ? WizardNode->Values("caption") : QString();
}

int TCommonWizardFrame::Index() const
{
    return FTabItem ? FTabItem->Index() : -1;
}

TCustomProperties* TCommonWizardFrame::Properties() const
{
    TCustomWizard* W = Wizard();
    // Null while the frame has no tab item, that is, before the wizard adds the page.
    return W ? W->Properties() : nullptr;
}

TCustomWizard* TCommonWizardFrame::Wizard() const
{
    return FTabItem ? FTabItem->Wizard() : nullptr;
}

void TCommonWizardFrame::EnableButton(TWizardButton Btn, bool bEnable)
{
    if (TCustomWizard* W = Wizard())
        W->EnableButton(Btn, bEnable);
}

void TCommonWizardFrame::EnableOK(bool bEnable)
{
    EnableButton(wbNext, bEnable);
    EnableButton(wbStart, bEnable);
}

void TCommonWizardFrame::SetButtons()
{
    if (TCustomWizard* W = Wizard())
        W->SetButtons();
}

void TCommonWizardFrame::UpdateEx()
{
    // findChildren searches recursively, so labels in the header and in nested panels are
    // repainted too.
    for (QLabel* L : findChildren<QLabel*>())
        L->update();
}

void TCommonWizardFrame::DrawBackground(QPainter& DC, const QRect& Source, const QPoint& Dest)
{
    if (TCustomWizard* W = Wizard())
        W->DrawBackground(DC, Source, Dest);
}

QObject* TCommonWizardFrame::FindControl(const QString& Name) const
{
    if (Name.isEmpty())
        return nullptr;
    // The search is recursive, ignores case and takes the first match. A bound name equal to a
    // header widget's name, such as Label1, finds that widget.
    for (QObject* Child : findChildren<QObject*>())
        if (Child->objectName().compare(Name, Qt::CaseInsensitive) == 0)
            return Child;
    return nullptr;
}

void TCommonWizardFrame::LoadControls()
{
    TCustomProperties* Props = Properties();
    // Binding needs both a binding list and a wizard with a settings object; without either, the
    // controls stay as they are.
    if (!FControls || !Props)
        return;
    for (const QString& Line : *FControls) {
        const TBinding B = ParseBinding(Line);
        // The type kind of the settings property decides how its value is spread over the named
        // controls.
        const TTypeKind Kind = PropKind(Props, B.Property);
        const int n = int(B.Controls.size());
        switch (Kind) {
        case tkChar:
        case tkWChar:
            // A character property is shown as a one-character string in the first control, with
            // its ordinal read as a UTF-16 unit.
            if (QObject* C = FindControl(B.Controls.value(0)))
                SetPropValue(C, DefProp(C, tkChar), QString(QChar(char16_t(GetOrdProp(Props, B.Property)))));
            break;
        case tkEnumeration: {
            const qint64 Ord = GetOrdProp(Props, B.Property);
            if (n == 1) {
                if (QObject* C = FindControl(B.Controls[0])) {
                    if (IsItemIndex(C, B.Property))
                        static_cast<QComboBox*>(C)->setCurrentIndex(int(Ord));
                    else
                        SetOrdProp(C, DefProp(C, tkInteger), Ord);
                }
            } else {
                // Several controls act as a radio group: with Ord 2 and three controls, the third
                // gets 1 and the other two get 0.
                for (int i = 0; i < n; ++i)
                    if (QObject* C = FindControl(B.Controls[i]))
                        SetOrdProp(C, DefProp(C, tkInteger), Ord == i ? 1 : 0);
            }
            break;
        }
        case tkSet: {
            const qint64 Bits = GetOrdProp(Props, B.Property);
            // Bit i-1 of the set goes to control i, for at most 32 controls. With Bits 5 and three
            // controls, the first and third get 1 and the second gets 0.
            for (int i = 1; i <= 32 && i <= n; ++i)
                if (QObject* C = FindControl(B.Controls[i - 1]))
                    SetOrdProp(C, DefProp(C, tkInteger), (Bits >> (i - 1)) & 1);
            break;
        }
        default:
            // Any other kind is copied as a variant into the default property of the first
            // control.
            if (QObject* C = FindControl(B.Controls.value(0)))
                SetPropValue(C, DefProp(C, tkUnknown), GetPropValue(Props, B.Property));
            break;
        }
    }
}

void TCommonWizardFrame::SaveControls()
{
    TCustomProperties* Props = Properties();
    if (!FControls || !Props)
        return;
    for (const QString& Line : *FControls) {
        const TBinding B = ParseBinding(Line);
        const TTypeKind Kind = PropKind(Props, B.Property);
        const int n = int(B.Controls.size());
        switch (Kind) {
        case tkChar:
        case tkWChar:
            if (QObject* C = FindControl(B.Controls.value(0))) {
                const QString Text = GetPropValue(C, DefProp(C, tkChar)).toString();
                // Empty text stores ordinal 0; otherwise only the first UTF-16 unit of the text is
                // kept.
                SetOrdProp(Props, B.Property, Text.isEmpty() ? 0 : Text.at(0).unicode());
            }
            break;
        case tkEnumeration:
            if (n == 1) {
                if (QObject* C = FindControl(B.Controls[0])) {
                    // Stored the way it was loaded, so a combo box's position comes back unchanged.
                    if (IsItemIndex(C, B.Property))
                        SetOrdProp(Props, B.Property, static_cast<QComboBox*>(C)->currentIndex());
                    else
                        SetOrdProp(Props, B.Property, GetOrdProp(C, DefProp(C, tkInteger)));
                }
            } else {
                // Control i of the list stands for the value i, as loading marked it.
                for (int i = 0; i < n; ++i) {
                    QObject* C = FindControl(B.Controls[i]);
                    // The first control that reads 1 decides the value. When none reads 1, the
                    // settings property keeps its previous value.
                    if (C && GetOrdProp(C, DefProp(C, tkInteger)) == 1) {
                        SetOrdProp(Props, B.Property, i);
                        break;
                    }
                }
            }
            break;
        case tkSet: {
            // The set is rebuilt from zero. Bits whose control is missing or reads 0 end up
            // cleared, as do all bits beyond the control count.
            qint64 Bits = 0;
            for (int i = 1; i <= 32 && i <= n; ++i) {
                QObject* C = FindControl(B.Controls[i - 1]);
                if (C && GetOrdProp(C, DefProp(C, tkInteger)) == 1)
                    Bits |= qint64(1) << (i - 1);
            }
            SetOrdProp(Props, B.Property, Bits);
            break;
        }
        default:
            if (QObject* C = FindControl(B.Controls.value(0)))
                SetPropValue(Props, B.Property, GetPropValue(C, DefProp(C, tkUnknown)));
            break;
        }
    }
}

void TCommonWizardFrame::paintEvent(QPaintEvent* Event)
{
    if (Wizard()) {
        QPainter DC(this);
        // The wizard's background goes down first and the frame's own drawing goes over it. With
        // no wizard, only the frame draws.
        DrawBackground(DC, rect(), QPoint(0, 0));
    }
    QFrame::paintEvent(Event);
}

void TCommonWizardFrame::resizeEvent(QResizeEvent* Event)
{
    QFrame::resizeEvent(Event);
    // Uses FHeaderHeight rather than 61, so a header grown by ArrangeHeader keeps its height
    // across resizes.
    Panel1->setGeometry(0, 0, width(), FHeaderHeight);
}

void TCommonWizardFrame::changeEvent(QEvent* Event)
{
    QFrame::changeEvent(Event);
    if (Event->type() != QEvent::FontChange || !Panel1)
        return;
    // The header is refitted before the wizard arranges itself, so Arrange sees this page's new
    // NeededSize.
    ArrangeHeader();
    if (TCustomWizard* W = Wizard())
        W->Arrange();
}

void TCommonWizardFrame::ArrangeHeader()
{
    // As drawn: the description 45 pixels high, the line 3 pixels below it, the header 3 below that.
    const int LabelHeight = std::max(HeaderLabelHeight, Label1->heightForWidth(Label1->width()));
    Label1->resize(Label1->width(), LabelHeight);
    // Worked example, for a label that needs 60 pixels: LabelHeight is 60, LineTop is max(56,
    // 8+60+3) = 71, and Height is max(61, 71+2+3) = 76.
    const int LineTop = std::max(HeaderLineTop, Label1->y() + LabelHeight + 3);
    Bevel1->move(Bevel1->x(), LineTop);
    const int Height = std::max(HeaderHeight, LineTop + Bevel1->height() + 3);
    // Shift is measured from the last arranged height. The first time it is 15 in the example, so
    // controls at y 61 or below move down 15. Arranging again in the same font moves nothing.
    const int Shift = Height - FHeaderHeight;
    FHeaderHeight = Height;
    Panel1->setGeometry(0, 0, width(), Height);
    // A page laid out by hand keeps its controls below the header; a page with a layout places its own.
    if (Shift && !layout())
        for (QWidget* W : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (W != Panel1 && W->y() >= Height - Shift)
                W->move(W->x(), W->y() + Shift);
}

QSize TCommonWizardFrame::NeededSize() const
{
    // The header as drawn ends 3 pixels right of its line; the page's controls keep 8 pixels clear.
    QSize Size(std::max(Label1->geometry().right(), Bevel1->geometry().right()) + 1 + 3, FHeaderHeight);
    // Controls in a layout follow the page's size, so the layout says what it needs.
    if (layout())
        return Size.expandedTo(layout()->totalMinimumSize());
    // The header panel and hidden controls are left out. With the header as drawn, the label ends
    // at x 317 and the line at 322, giving a width of 326. A control at x 200 and 75 wide asks for
    // 283.
    for (const QWidget* W : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (W == Panel1 || W->isHidden())
            continue;
        Size = Size.expandedTo(QSize(W->geometry().right() + 1 + 8, W->geometry().bottom() + 1 + 8));
    }
    return Size;
}
