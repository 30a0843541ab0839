// Base of the wizard's page frames: a header with a picture and a description, and the binding of
// controls, found by name, to the published properties of the wizard's settings object. Pages load
// their controls when shown and store them back when the user moves on or starts.
#pragma once
#include <QFont>
#include <QFrame>
#include <QStringList>
#include <memory>

class QLabel;
class QPainter;
class TCustomProperties;
class TCustomWizard;
class TWizardTabItem;
class TxmlNode;

// The wizard's buttons: Back, Next, Start!, Cancel.
enum TWizardButton { wbBack, wbNext, wbStart, wbCancel };

// The wizard's font: Family when given, else Tahoma or the nearest installed family in width, 8 points.
QFont WizardFont(const QString& Family = QString());

class TCommonWizardFrame : public QFrame {
    Q_OBJECT
public:
    explicit TCommonWizardFrame(QWidget* Parent = nullptr, const QString& FontFamily = QString());
    ~TCommonWizardFrame() override;

    // One-time set-up of a derived frame, called by the wizard right after the frame is made.
    virtual void InitFrame() { }
    // Controls from the settings object, and back.
    virtual void Load();
    virtual void Save();
    // Focuses the first control in tab order.
    virtual void SelectFirstControl();
    // Called when the wizard adds the page.
    virtual void Prepare() { }

    // The page element's "caption".
    QString Caption() const;
    // The position of the frame's tab item; -1 before the wizard has added it.
    int Index() const;
    TCustomProperties* Properties() const;
    TCustomWizard* Wizard() const;

    void EnableButton(TWizardButton Btn, bool bEnable);
    // Next and Start! together.
    void EnableOK(bool bEnable);
    void SetButtons();
    // Repaints the labels, which show the background through them.
    void UpdateEx();
    void DrawBackground(QPainter& DC, const QRect& Source, const QPoint& Dest);

    // Gives the description the lines it needs in the font in use; the header grows, and the page's
    // own controls below it move down as far.
    void ArrangeHeader();
    // The size that holds the header and every control of the page where it stands.
    QSize NeededSize() const;

    void LoadControls();
    void SaveControls();

    // The page element the frame was made for; the description owns it.
    TxmlNode* WizardNode = nullptr;
    // The binding list, "Property=Control" or "Property=Control1,Control2,..."; none means nothing is bound.
    std::unique_ptr<QStringList> FControls;

    QWidget* Panel1 = nullptr;
    QLabel* Image = nullptr;
    QLabel* Label1 = nullptr;
    QFrame* Bevel1 = nullptr;

    // Set by the wizard when it adds the page.
    TWizardTabItem* FTabItem = nullptr;

protected:
    void changeEvent(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    QObject* FindControl(const QString& Name) const;

    int FHeaderHeight = 61;
};
