// The wizard dialog: page list, page control, history and the four buttons.
#include "Common/wizard/cmWizard.h"

#include "Common/GraphUtils.h"
#include "Common/ui/DialogFit.h"
#include "Common/ui/GuardedCall.h"
#include "Common/wizard/PropAccess.h"
#include "Common/wizard/WizardMan.h"
#include "Common/wizard/xWizardBox.h"
#include "Common/xStrUtils.h"
#include "Common/xml/cmProp.h"
#include "Common/xml/xXML.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

// Returns the most recently pushed page node and removes it; returns nullptr when the history is
// empty.
TxmlNode* TPageHistory::Back()
{
    if (FHistory.empty())
        return nullptr;
    TxmlNode* Node = FHistory.back();
    FHistory.pop_back();
    return Node;
}

TWizardTabItem::TWizardTabItem(TCustomWizard* Wizard, QWidget* Sheet)
    : QObject(Wizard)
    , FWizard(Wizard)
    , FSheet(Sheet)
{
}

int TWizardTabItem::Index() const
{
    // Without its wizard, the item has no index and reports -1.
    return FWizard ? FWizard->IndexOfPage(this) : -1;
}

// Returns the first top-level main window, or nullptr. Execute runs the dialog modally only when
// one exists.
QWidget* ApplicationMainForm()
{
    for (QWidget* W : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(W))
            return W;
    return nullptr;
}

TCustomWizard::TCustomWizard(QWidget* Parent, const QString& FontFamily)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("CustomWizard"));
    setFont(WizardFont(FontFamily));
    // A dialog border: the user does not resize it.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setSizeGripEnabled(false);
    // The drawn size is 502 by 341. Arrange later adjusts it to the left panel of 149, the bottom
    // panel of 38 and the pages' needs.
    setFixedSize(502, 341);

    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(0, 0, 0, 0);
    Main->setSpacing(0);
    auto* Top = new QHBoxLayout;
    Top->setContentsMargins(0, 0, 0, 0);
    Top->setSpacing(0);
    Main->addLayout(Top, 1);

    pnLeft = new QFrame(this);
    pnLeft->setObjectName(QStringLiteral("pnLeft"));
    pnLeft->setFixedWidth(149);
    auto* LeftLayout = new QVBoxLayout(pnLeft);
    LeftLayout->setContentsMargins(2, 2, 2, 2);
    Top->addWidget(pnLeft);

    pg = new QStackedWidget(this);
    pg->setObjectName(QStringLiteral("pg"));
    Top->addWidget(pg, 1);

    pnBottom = new QWidget(this);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    pnBottom->setFixedHeight(38);
    pnBottom->setAutoFillBackground(true);
    Main->addWidget(pnBottom);
    auto* BottomLayout = new QVBoxLayout(pnBottom);
    BottomLayout->setContentsMargins(0, 0, 0, 0);
    BottomLayout->setSpacing(0);
    Bevel1 = new QFrame(pnBottom);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setFixedHeight(3);
    BottomLayout->addWidget(Bevel1);
    auto* ButtonRow = new QHBoxLayout;
    ButtonRow->setContentsMargins(0, 0, 0, 0);
    ButtonRow->addStretch(1);
    BottomLayout->addLayout(ButtonRow, 1);
    pnButtons = new QWidget(pnBottom);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    pnButtons->setFixedWidth(354);
    ButtonRow->addWidget(pnButtons);

    // With autoDefault off, Enter triggers only the button that SetButtons marks as default.
    auto MakeButton = [this](const char* Name, const char* Caption) {
        auto* B = new QPushButton(QString::fromUtf8(Caption), pnButtons);
        B->setObjectName(QLatin1String(Name));
        B->setAutoDefault(false);
        return B;
    };
    bnBack = MakeButton("bnBack", "<< &Back");
    bnNext = MakeButton("bnNext", "&Next >>");
    bnFinish = MakeButton("bnFinish", "&Start!");
    bnCancel = MakeButton("bnCancel", "&Cancel");
    bnNext->setDefault(true);
    // Only the weight is its own, so the button follows the dialog's font otherwise.
    QFont Bold;
    Bold.setBold(true);
    bnFinish->setFont(Bold);

    // Back, Next and Start run through Guarded. Cancel rejects the dialog directly, without saving
    // the page.
    connect(bnNext, &QPushButton::clicked, this, [this] { Guarded([this] { bnNextClick(); }); });
    connect(bnBack, &QPushButton::clicked, this, [this] { Guarded([this] { bnBackClick(); }); });
    connect(bnFinish, &QPushButton::clicked, this, [this] { Guarded([this] { bnFinishClick(); }); });
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Arrange returns early until FormCreate has made the page box, so FormCreate must run first.
    FormCreate();
    Arrange();

    if (QScreen* Screen = QGuiApplication::primaryScreen())
        move(Screen->availableGeometry().center() - rect().center());
}

// With default 75-pixel buttons: Back spans 4..78, Next starts at 84 and ends at 158, Start!
// starts at 192 and ends at 266, and Cancel starts at 272 and ends at 346. Left finishes at 354,
// exactly the default panel width.
void TCustomWizard::Arrange()
{
    if (!FPageBox)
        return;
    // The buttons as drawn: Back and Next together, Start! and Cancel together, 75 by 25 at the top of
    // their panel; wider captions push the ones after them right and widen the panel.
    int Height = 25;
    for (QPushButton* B : { bnBack, bnNext, bnFinish, bnCancel })
        Height = std::max(Height, FitButtonHeight(B, 25));
    int Left = 4;
    const std::pair<QPushButton*, int> Row[]
        = { { bnBack, 5 }, { bnNext, 33 }, { bnFinish, 5 }, { bnCancel, 7 } };
    for (const auto& [B, After] : Row) {
        B->setGeometry(Left, 3, FitButtonWidth(B, 75), Height);
        Left = B->geometry().right() + 1 + After;
    }
    pnButtons->setFixedWidth(std::max(354, Left));
    // Bevel 3 + 3 + button 25 + 7 gives the default bottom height of 38.
    pnBottom->setFixedHeight(std::max(38, Bevel1->height() + 3 + Height + 7));

    const QSize List = FPageBox->NeededSize();
    const int BorderWidth
        = pnLeft->layout()->contentsMargins().left() + pnLeft->layout()->contentsMargins().right();
    pnLeft->setFixedWidth(std::max(149, List.width() + BorderWidth));
    // The page area keeps its drawn size and grows to hold every page made so far, so that moving
    // between pages does not change the dialog's size once it has grown.
    QSize Page(502 - 149, FDrawnHeight - 38);
    for (TWizardTabItem* Item : FItems)
        if (TCommonWizardFrame* Frame = Item->Frame()) {
            Frame->ArrangeHeader();
            Page = Page.expandedTo(Frame->NeededSize());
        }
    Page.setHeight(std::max(Page.height(), List.height() + BorderWidth));
    const int Width = std::max(pnLeft->width() + Page.width(), pnButtons->width());
    setFixedSize(Width, Page.height() + pnBottom->height());
    // The layout is activated so the page stack has its new size before PaintFrameBackground
    // measures it.
    layout()->activate();
    PaintFrameBackground();
}

void TCustomWizard::changeEvent(QEvent* Event)
{
    QDialog::changeEvent(Event);
    // A font change alters text sizes, so the page box takes the new font and everything is
    // re-arranged.
    if (Event->type() != QEvent::FontChange || !FPageBox)
        return;
    FPageBox->setFont(font());
    Arrange();
}

TCustomWizard::~TCustomWizard() = default;

void TCustomWizard::FormCreate()
{
    FExecuting = false;
    // The history must exist before SetButtons, which reads it. When the user picks a row in the
    // page box, RebuildHistory runs.
    FPageHistory = std::make_unique<TPageHistory>();
    FPageBox = new TxWizardBox(pnLeft);
    FPageBox->setObjectName(QStringLiteral("PageBox"));
    FPageBox->setFont(font());
    pnLeft->layout()->addWidget(FPageBox);
    FPageBox->FOnChange = [this](QObject*) { RebuildHistory(); };
    layout()->activate();
    PaintFrameBackground();
}

void TCustomWizard::PaintFrameBackground()
{
    const QSize Size = pg->size();
    // The gradient is repainted only when the page stack's size has changed. DrawBackground copies
    // parts of this image for the frames.
    if (FFrameBackground.size() == Size)
        return;
    FFrameBackground = QImage(Size, QImage::Format_RGB32);
    if (FFrameBackground.isNull())
        return;
    QPainter DC(&FFrameBackground);
    const QColor Window = palette().color(QPalette::Window);
    FillGradientRect(DC, FFrameBackground.rect(), ChangeLightness(Window, 1.08), Window, 0, 64);
}

void TCustomWizard::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    PaintFrameBackground();
}

void TCustomWizard::Build(TxmlNode* XML)
{
    if (!XML)
        return;
    // The argument may be the wizard node itself or a node containing one. If none is found,
    // Execute returns false.
    if (XML->IsName("wizard"))
        FWizardRoot = XML;
    else
        FWizardRoot = XML->FindNode("wizard");
}

bool TCustomWizard::Execute(TCustomProperties* Properties)
{
    if (!FWizardRoot)
        return false;
    const QString Height = FWizardRoot->Values("height");
    if (!Height.isEmpty()) {
        bool Ok = false;
        const int h = Height.trimmed().toInt(&Ok);
        // A height attribute replaces the drawn height and re-arranges the dialog. Text that is
        // not an integer raises.
        if (!Ok)
            throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(Height));
        FDrawnHeight = h;
        Arrange();
    }
    FProperties = Properties;
    setWindowTitle(ReplaceAll(
        WizardCaption(), QStringLiteral("[converter]"), Properties ? Properties->DefaultExt : QString()));

    // BuildFrameList makes the first page while FPageChangeAttached is still false, so
    // ActivatePage does not load it early. After attaching and setting FExecuting, the single
    // pgChange loads it.
    BuildFrameList();
    FPageChangeAttached = true;
    FExecuting = true;
    SetButtons();
    pgChange();

    if (ApplicationMainForm()) {
        // The pages and the font may have grown the dialog since it was placed.
        if (QScreen* Screen = QGuiApplication::primaryScreen())
            move(Screen->availableGeometry().center() - rect().center());
        // The nested loop may see the wizard destroyed with a parent; nothing of it is touched then.
        const QPointer<TCustomWizard> Self(this);
        const int Result = exec();
        if (!Self)
            return false;
        FPageChangeAttached = false;
        return Result == QDialog::Accepted;
    }
    // Without a main window, no modal loop runs. The pages are built and loaded, and the call
    // returns true.
    return true;
}

QString TCustomWizard::WizardCaption()
{
    return FWizardRoot ? FWizardRoot->Values("caption") : QString();
}

// The condition is split at '<', '=' or '>' into a property name and a value. Only "<>" negates
// the result; every other operator tests for equality.
bool TCustomWizard::CheckCondition(const QString& Condition) const
{
    if (Condition.isEmpty())
        return true;
    const TSysCharSet Operators = CharSet("<=>");
    const QString Name = ExtractWord(Condition, 1, Operators);
    const QString Value = ExtractWord(Condition, 2, Operators);
    QString Text;
    try {
        Text = GetPropText(FProperties, Name);
    } catch (const Exception&) {
        // A missing or unreadable property makes the condition false and hides its page. With no
        // properties at all, every non-empty condition is false.
        return false;
    }
    const bool Equal = SameTextLower(Text, Value);
    return Condition.contains(QLatin1String("<>")) ? !Equal : Equal;
}

void TCustomWizard::FillCategory(TxmlNode* Node)
{
    // Comments and unknown node names are skipped. A category whose condition fails hides every
    // page beneath it, and pages are listed in document order.
    for (TxmlNode* Child : *Node) {
        if (Child->NodeType() == xnComment)
            continue;
        if (Child->IsName("category")) {
            if (CheckCondition(Child->Values("if")))
                FillCategory(Child);
        } else if (Child->IsName("page")) {
            if (CheckCondition(Child->Values("if")))
                FPageBox->Pages().Add(Child->Values("caption"), Child);
        }
    }
}

void TCustomWizard::FillPageList()
{
    if (FWizardRoot)
        FillCategory(FWizardRoot);
}

void TCustomWizard::BuildFrameList()
{
    TWizardPageList& Pages = FPageBox->Pages();
    {
        // The scope guard ends the update even when a missing class or "Pages not defined" raises.
        Pages.BeginUpdate();
        const auto Resume = qScopeGuard([&Pages] { Pages.EndUpdate(); });
        // The list is refilled from scratch because page conditions read properties that a page
        // may just have saved.
        Pages.Clear();
        FillPageList();
        if (!CurrentPage()) {
            if (Pages.Count() == 0)
                throw Exception(QStringLiteral("Pages not defined"));
            TWizardTabItem* Item = AddPage(Pages.Objects(0));
            ActivatePage(IndexOfPage(Item));
        }
        TCommonWizardFrame* Frame = CurrentFrame();
        // If the current page's node is no longer listed, the row becomes -1.
        FPageBox->SetPageIndex(Frame ? Pages.IndexOfObject(Frame->WizardNode) : -1);
    }
    // Arrange runs after the update because a newly made page may need more room.
    Arrange();
    SetButtons();
}

TWizardTabItem* TCustomWizard::AddPage(TxmlNode* Node)
{
    TWizardManager* Manager = WizardManager();
    if (!Manager)
        QS_ASSERT_FAIL(QStringLiteral("WizardManager is not created"));
    const TWizardFrameClass FrameClass = Manager->GetFrameClass(Node->Values("class"));
    // A factory that returns nothing raises the same error as an unknown class name.
    std::unique_ptr<TCommonWizardFrame> Made = FrameClass();
    if (!Made)
        throw EClassNotFound(QStringLiteral("Class %1 not found").arg(Node->Values("class")));
    Made->InitFrame();

    auto* Sheet = new QWidget;
    Sheet->setObjectName(QStringLiteral("Sheet%1").arg(FItems.size()));
    auto* SheetLayout = new QVBoxLayout(Sheet);
    SheetLayout->setContentsMargins(0, 0, 0, 0);
    auto* Item = new TWizardTabItem(this, Sheet);
    // The frame leaves the unique_ptr here. The sheet's layout takes it as a child a few lines
    // below, and the sheet itself belongs to the page stack.
    TCommonWizardFrame* Frame = Made.release();
    Item->FFrame = Frame;
    Frame->WizardNode = Node;
    Frame->FTabItem = Item;
    FItems.push_back(Item);
    pg->addWidget(Sheet);
    // The stack shows its first sheet on its own; which page is active is the wizard's to say.
    if (FActiveIndex >= 0)
        pg->setCurrentIndex(FActiveIndex);
    SheetLayout->addWidget(Frame);
    // Prepare runs only after the frame sits in its sheet.
    Frame->Prepare();
    return Item;
}

int TCustomWizard::IndexOfPage(const TWizardTabItem* Item) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i] == Item)
            return int(i);
    return -1;
}

TWizardTabItem* TCustomWizard::CurrentPage() const
{
    // Returns nullptr while no page is active (index -1) or when the index is out of range.
    return FActiveIndex >= 0 && size_t(FActiveIndex) < FItems.size() ? FItems[size_t(FActiveIndex)] : nullptr;
}

TCommonWizardFrame* TCustomWizard::CurrentFrame() const
{
    TWizardTabItem* Item = CurrentPage();
    return Item ? Item->Frame() : nullptr;
}

void TCustomWizard::ActivatePage(int Index)
{
    // Re-activating the same index does nothing, so the page is not loaded twice. pgChange runs
    // only once Execute has attached it.
    if (Index == FActiveIndex)
        return;
    FActiveIndex = Index;
    pg->setCurrentIndex(Index);
    if (FPageChangeAttached)
        pgChange();
}

void TCustomWizard::SelectPageNode(TxmlNode* Node)
{
    TWizardTabItem* Found = nullptr;
    for (TWizardTabItem* Item : FItems)
        if (Item->Frame() && Item->Frame()->WizardNode == Node) {
            Found = Item;
            break;
        }
    // An existing page for the node is reused; otherwise a new one is made. Then the list is
    // rebuilt, since saved values may change which pages are shown.
    if (!Found)
        Found = AddPage(Node);
    ActivatePage(IndexOfPage(Found));
    BuildFrameList();
}

void TCustomWizard::pgChange()
{
    // The page loads its values before the buttons are set, then updates and takes focus.
    // AfterPageChange comes last.
    if (TCommonWizardFrame* Frame = CurrentFrame())
        Frame->Load();
    SetButtons();
    if (TCommonWizardFrame* Frame = CurrentFrame()) {
        Frame->UpdateEx();
        Frame->SelectFirstControl();
    }
    AfterPageChange();
}

void TCustomWizard::SetButtons()
{
    // With 3 rows and PageIndex 2, OnLast is true: Next is disabled and Start! becomes the default
    // button. An empty list gives Last -1, which also matches an index of -1.
    const int Last = FPageBox->Pages().Count() - 1;
    const bool OnLast = FPageBox->PageIndex() == Last;
    EnableButton(wbNext, !OnLast);
    bnNext->setDefault(!OnLast);
    bnFinish->setDefault(OnLast);
    EnableButton(wbBack, FPageHistory->CanBack());
    EnableButton(wbStart, FProperties && FProperties->CanStart());
}

QPushButton* TCustomWizard::Button(TWizardButton Btn) const
{
    switch (Btn) {
    case wbBack:
        return bnBack;
    case wbNext:
        return bnNext;
    case wbStart:
        return bnFinish;
    case wbCancel:
        return bnCancel;
    }
    return nullptr;
}

void TCustomWizard::EnableButton(TWizardButton Btn, bool bEnable)
{
    QPushButton* B = Button(Btn);
    if (!B)
        return;
    B->setEnabled(bEnable);
    // The button's text colour is taken from the dialog's Active or Disabled colour group,
    // matching the enabled state just set.
    QPalette P = B->palette();
    P.setColor(QPalette::ButtonText,
        palette().color(bEnable ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    B->setPalette(P);
}

void TCustomWizard::DrawBackground(QPainter& DC, const QRect& Source, const QPoint& Dest)
{
    DC.drawImage(Dest, FFrameBackground, Source);
}

TxmlNode* TCustomWizard::NextPage()
{
    const TWizardPageList& Pages = FPageBox->Pages();
    const int Row = FPageBox->PageIndex();
    if (Row >= Pages.Count() - 1)
        return nullptr;
    // A heading directly below the current row is skipped. If the row after it is past the end,
    // there is no next page.
    int Next = Row + 1;
    if (FPageBox->IsHeading(Next))
        ++Next;
    return Next < Pages.Count() ? Pages.Objects(Next) : nullptr;
}

void TCustomWizard::SaveCurrentPage()
{
    // Nothing is saved until Execute has begun.
    if (FExecuting)
        if (TCommonWizardFrame* Frame = CurrentFrame())
            Frame->Save();
}

void TCustomWizard::bnNextClick()
{
    // Next is disabled on the last row; a call there anyway has nowhere to go and changes nothing.
    TxmlNode* Next = NextPage();
    if (!Next)
        return;
    // If Save raises, the wizard stays on the current page and the history is left unchanged.
    SaveCurrentPage();
    if (TCommonWizardFrame* Frame = CurrentFrame())
        FPageHistory->Next(Frame->WizardNode);
    SelectPageNode(Next);
}

void TCustomWizard::bnBackClick()
{
    // Back does not save the page being left.
    TxmlNode* Node = FPageHistory->Back();
    if (!Node)
        return;
    SelectPageNode(Node);
    BuildFrameList();
}

// Runs after the user picks a row. The history becomes every non-heading row above it, so Back
// walks up the list. With rows heading, A, B and C picked, the history is A then B.
void TCustomWizard::RebuildHistory()
{
    try {
        SaveCurrentPage();
    } catch (...) {
        // The list has already marked the clicked row; it goes back to the page still shown.
        BuildFrameList();
        throw;
    }
    FPageHistory->Clear();
    const TWizardPageList& Pages = FPageBox->Pages();
    const int Row = FPageBox->PageIndex();
    for (int i = 0; i < Row && i < Pages.Count(); ++i)
        if (!FPageBox->IsHeading(i) && Pages.Objects(i))
            FPageHistory->Next(Pages.Objects(i));
    if (Row >= 0 && Row < Pages.Count() && Pages.Objects(Row))
        SelectPageNode(Pages.Objects(Row));
}

void TCustomWizard::bnFinishClick()
{
    try {
        SaveCurrentPage();
    } catch (...) {
        // If saving fails, the result is set to Rejected and the error propagates, leaving the
        // dialog open. Otherwise accept() ends exec() as Accepted.
        setResult(QDialog::Rejected);
        throw;
    }
    accept();
}
