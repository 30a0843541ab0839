// The controls that wizard pages bind to settings, each publishing the property that the property
// manager names as its default: edits and the combo box "Text", the check box "Checked", the radio
// group "ItemIndex".
#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QStringList>

class QButtonGroup;
class QToolButton;

class TSpTBXEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)
public:
    using QLineEdit::QLineEdit;
};

// An edit with a button at its right end, for choosing a value elsewhere (a file, a folder).
class TSpTBXButtonEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)
public:
    explicit TSpTBXButtonEdit(QWidget* Parent = nullptr);
    QToolButton* EditButton() const { return FButton; }

signals:
    void ButtonClicked();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    QToolButton* FButton;
};

class TSpTBXCheckBox : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    using QCheckBox::QCheckBox;
};

class TSpTBXComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString Text READ currentText WRITE SetText)
    Q_PROPERTY(int ItemIndex READ currentIndex WRITE setCurrentIndex)
public:
    using QComboBox::QComboBox;
    // An editable box takes any text; a list-only box selects the item of that text, or none.
    void SetText(const QString& Value);
};

// A titled group of radio buttons, one per item; ItemIndex is the checked one, -1 for none.
class TSpTBXRadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
public:
    explicit TSpTBXRadioGroup(QWidget* Parent = nullptr);
    int ItemIndex() const;
    void SetItemIndex(int Value);
    QStringList Items() const { return FItems; }
    void SetItems(const QStringList& Value);

private:
    QButtonGroup* FGroup;
    QStringList FItems;
};
