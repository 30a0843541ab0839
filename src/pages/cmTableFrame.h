// The base of every page inside an object page (data, columns, indexes, triggers, foreign keys, DDL):
// a page finds the object page that holds it and takes the object's name and the connection from it.
// Page classes register in their own family of the class registry under the names the scheme uses.
#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class TActionFrame;
class TDBConnectProperties;

class TCommonTableFrame : public QWidget {
    Q_OBJECT

public:
    // The page family of the class registry: a page is created without parent; the object page
    // places it on its tab sheet before the page asks for its owner.
    using TClassFactory = std::function<std::unique_ptr<TCommonTableFrame>()>;

    explicit TCommonTableFrame(QWidget* Parent = nullptr);
    ~TCommonTableFrame() override;

    // Loads and shows the page's data.
    virtual void DoRefresh() = 0;
    // One-time preparation before the first DoRefresh.
    virtual void Init() { }

    // The name of the object that the object page shows.
    QString TableName();
    // The object page's connection, borrowed; an object page without one is a fault.
    TDBConnectProperties* Properties();

protected:
    // The object page above this page's parent widgets; found once and kept.
    TActionFrame* CheckOwnerFrame();

private:
    TActionFrame* FOwnerFrame = nullptr;
};

// Enters a page class in the page family under its page name; the first registration wins.
void RegisterTablePage(const QString& Name, TCommonTableFrame::TClassFactory Factory);
// The page class registered under Name (letter case ignored); empty when there is none.
TCommonTableFrame::TClassFactory FindTablePage(const QString& Name);
