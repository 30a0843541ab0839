// The object page: the main window's page for one table or view. It reads the object's action from the
// scheme file and builds nested tab controls from the action's "page" elements, one page frame per
// named page (data, columns, indexes, triggers, foreign keys, DDL).
#pragma once
#include "pages/cmFrame.h"
#include <QColor>
#include <QString>
#include <QWidget>

class TCommonTableFrame;
class QTabWidget;

class TActionFrame : public TCommonFrame {
    Q_OBJECT

public:
    // The sheet of one tab of the object page's tab controls; it owns the page frame it shows.
    class TPageItem : public QWidget {
    public:
        explicit TPageItem(QWidget* Parent = nullptr);
        // The page frame on this sheet; nullptr for a tab that only holds nested pages.
        TCommonTableFrame* Frame = nullptr;
        // The scheme's "page" element of this tab, owned by the scheme document.
        TxmlNode* Node = nullptr;
    };

    explicit TActionFrame(QWidget* AOwner = nullptr);
    ~TActionFrame() override;

    // True when DataItem shows the same database object (letter case significant).
    bool Accept(const IDataItemPtr& DataItem, TxmlNode* Scheme) override;
    // Takes the object's name and builds the pages of the action that Scheme's "action" names.
    void Open(const IDataItemPtr& DataItem, TxmlNode* Scheme) override;
    // Builds the tab controls and pages of one "action" element.
    void Build(TxmlNode* Node);
    bool Go(const QString& Path) { return true; }

    const QString& ObjectName() const { return FObjectName; }
    // The top tab control of the pages; nullptr before Build.
    QTabWidget* TopTabs() const { return FTopTabs; }

    // The item itself or its nearest ancestor that names a database object; empty when none does.
    static IDataItemPtr FindObjectItem(IDataItemPtr Item);

private:
    void BuildPages(QWidget* Container, TxmlNode* Node, bool TabsOnTop);

    QString FObjectName;
    QTabWidget* FTopTabs = nullptr;
};

// The colours of the selected tab of the object page's tab controls.
namespace ObjectTabColors {
inline const QColor BodyTop { 255, 253, 240 };
inline const QColor BodyBottom { 255, 249, 210 };
inline const QColor Border { 128, 128, 128 };
inline const QColor InnerLight { 223, 212, 176 };
inline const QColor InnerLighter { 255, 253, 240 };
} // namespace ObjectTabColors

// Registers the object page as "ObjectAction" and every page class under its page name. Called once at
// start-up after the class registry exists; calling it again changes nothing.
void RegisterObjectPages();
