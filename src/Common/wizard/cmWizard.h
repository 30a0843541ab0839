// The wizard: a modal dialog of pages described by an XML element. Conditions on the settings
// object decide which pages are offered; the page list at the left jumps to any of them, Next and
// Back walk them, and Start! stores the current page and closes with OK.
#pragma once
#include "Common/wizard/cmWizardFrame.h"

#include <QDialog>
#include <QImage>
#include <QObject>
#include <vector>

class QPushButton;
class QStackedWidget;
class TCustomProperties;
class TxWizardBox;
class TxmlNode;
class TCustomWizard;

// The pages visited before the current one, most recent on top; the description owns the elements.
class TPageHistory {
public:
    void Next(TxmlNode* Node) { FHistory.push_back(Node); }
    // The most recent element, removed; nullptr when there is none.
    TxmlNode* Back();
    bool CanBack() const { return !FHistory.empty(); }
    void Clear() { FHistory.clear(); }
    int Count() const { return int(FHistory.size()); }
    TxmlNode* Item(int Index) const { return FHistory.at(size_t(Index)); }

private:
    std::vector<TxmlNode*> FHistory;
};

// One page of the wizard's page control: the sheet that shows the frame.
class TWizardTabItem : public QObject {
    Q_OBJECT
public:
    TWizardTabItem(TCustomWizard* Wizard, QWidget* Sheet);

    TCommonWizardFrame* Frame() const { return FFrame; }
    TCustomWizard* Wizard() const { return FWizard; }
    QWidget* Sheet() const { return FSheet; }
    // Position among the wizard's pages.
    int Index() const;

    TCommonWizardFrame* FFrame = nullptr;
    TCustomWizard* FWizard = nullptr;

private:
    QWidget* FSheet;
};

// The program's main window, if one exists; a wizard without one is built but not shown.
QWidget* ApplicationMainForm();

class TCustomWizard : public QDialog {
    Q_OBJECT
public:
    // FontFamily: the family to use; empty picks Tahoma where installed, else the application's.
    explicit TCustomWizard(QWidget* Parent = nullptr, const QString& FontFamily = QString());
    ~TCustomWizard() override;

    // Takes XML when it is a "wizard" element, else its direct child of that name; nullptr does nothing.
    void Build(TxmlNode* XML);
    // Offers the pages for Properties and runs the dialog; true when the user started. Without a root,
    // false; without a main window the wizard is prepared and true returned without showing it.
    bool Execute(TCustomProperties* Properties);

    TCustomProperties* Properties() const { return FProperties; }
    TxmlNode* WizardRoot() const { return FWizardRoot; }
    TPageHistory& PageHistory() { return *FPageHistory; }
    TxWizardBox* PageBox() const { return FPageBox; }
    bool Executing() const { return FExecuting; }

    void EnableButton(TWizardButton Btn, bool bEnable);
    QPushButton* Button(TWizardButton Btn) const;
    void DrawBackground(QPainter& DC, const QRect& Source, const QPoint& Dest);

    // The active page and its frame; nullptr when no page is active.
    TWizardTabItem* CurrentPage() const;
    TCommonWizardFrame* CurrentFrame() const;
    int PageCount() const { return int(FItems.size()); }
    TWizardTabItem* Page(int Index) const { return FItems.at(size_t(Index)); }
    int IndexOfPage(const TWizardTabItem* Item) const;

    virtual void AfterPageChange() { }
    virtual void SetButtons();
    // The page element after the current row, skipping a group heading; nullptr on the last row.
    virtual TxmlNode* NextPage();
    virtual void FillPageList();
    virtual QString WizardCaption();
    virtual void PageChanged(TWizardTabItem* Page) { }

    // The commands, as the buttons and the page list run them. They raise; the buttons show the error.
    void bnNextClick();
    void bnBackClick();
    void bnFinishClick();
    void RebuildHistory();

    // Sizes the buttons, the page list and the page area for the font in use and the pages made so
    // far; the drawn sizes are the least each gets, and the dialog grows to hold them.
    void Arrange();

    // Whether a page condition ("Prop=Value", "Prop<>Value", empty) holds for the settings object.
    bool CheckCondition(const QString& Condition) const;

    QWidget* pnBottom = nullptr;
    QFrame* Bevel1 = nullptr;
    QWidget* pnButtons = nullptr;
    QPushButton* bnBack = nullptr;
    QPushButton* bnNext = nullptr;
    QPushButton* bnFinish = nullptr;
    QPushButton* bnCancel = nullptr;
    QFrame* pnLeft = nullptr;
    QStackedWidget* pg = nullptr;

protected:
    void changeEvent(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void FormCreate();
    void BuildFrameList();
    void FillCategory(TxmlNode* Node);
    TWizardTabItem* AddPage(TxmlNode* Node);
    void SelectPageNode(TxmlNode* Node);
    // Makes a page active; the page change runs only while attached and when the page differs.
    void ActivatePage(int Index);
    void pgChange();
    void SaveCurrentPage();
    void PaintFrameBackground();

    TCustomProperties* FProperties = nullptr;
    bool FExecuting = false;
    std::unique_ptr<TPageHistory> FPageHistory;
    TxWizardBox* FPageBox = nullptr;
    TxmlNode* FWizardRoot = nullptr;
    QImage FFrameBackground;
    std::vector<TWizardTabItem*> FItems;
    int FActiveIndex = -1;
    bool FPageChangeAttached = false;
    // The client height as drawn, or as the description asks.
    int FDrawnHeight = 341;
};
