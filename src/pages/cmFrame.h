// The base of every page that lives in a tab of the main window (SQL editor pages, object pages), and
// the page family of the class registry through which the main window creates pages by name.
// A page finds its tab through its parent: the main window places every page directly in a tab.
#pragma once
#include "Core/cmProducer.h"
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <typeindex>

class TDBConnectProperties;
class TxmlNode;
class QTabWidget;
class TCommonFrame;

// What the registry keeps for a page class: its exact type, so that an open page is reused only for a
// request of its very class, and the virtual constructor, which creates the page with a parent widget.
struct TFrameClass {
    std::type_index Type = std::type_index(typeid(void));
    std::function<TCommonFrame*(QWidget* AOwner)> Create;

    explicit operator bool() const { return static_cast<bool>(Create); }
    TCommonFrame* operator()(QWidget* AOwner) const { return Create(AOwner); }
    bool IsClassOf(const TCommonFrame* Frame) const;

    template <class T> static TFrameClass Of()
    {
        return TFrameClass { std::type_index(typeid(T)),
            [](QWidget* AOwner) -> TCommonFrame* { return new T(AOwner); } };
    }
};

class TCommonFrame : public QWidget {
    Q_OBJECT

public:
    using TClassFactory = TFrameClass;

    explicit TCommonFrame(QWidget* AOwner = nullptr);
    ~TCommonFrame() override;

    // The connection of the page's server. Shared with the tree's server item, so a page that outlives
    // a tree reload holds a closed connection, never a freed one.
    const std::shared_ptr<TDBConnectProperties>& Properties() const { return FProperties; }
    virtual void SetProperties(const std::shared_ptr<TDBConnectProperties>& Value);

    // The caption of the page's tab (kept by the page too while it has no tab).
    QString Caption() const;
    void SetCaption(const QString& Value);

    // Name of the page's image in the tree image list; the tab shows that image, or none.
    const QString& ImageName() const { return FImageName; }
    void SetImageName(const QString& Value);
    int ImageIndex() const;

    // True when the page's tab is the current one of its tab control.
    bool Active() const;
    virtual void SetActive(bool Value);

    // Whether an open page would show the same as a new page opened with DataItem and Scheme.
    virtual bool Accept(const IDataItemPtr& DataItem, TxmlNode* Scheme) = 0;
    // Fills a new page. The base takes the image and the connection of DataItem's server; an item
    // without a server is refused with an exception.
    virtual void Open(const IDataItemPtr& DataItem, TxmlNode* Scheme);

    // The database of this page's connection left the list: the page can never work again. The base
    // takes its commands away and greys it, but leaves what it shows to be read, selected and copied;
    // the tab can still be closed.
    virtual void ConnectionLost();
    bool IsConnectionLost() const { return FConnectionLost; }

    // The tab control that shows this page, or nullptr.
    QTabWidget* TabControl() const;
    int TabIndex() const;

signals:
    void CaptionChanged(const QString& Caption);
    void ImageChanged(int Index);

protected:
    std::shared_ptr<TDBConnectProperties> FProperties;
    QString FImageName;

private:
    QString FCaption;
    bool FConnectionLost = false;
};

// The page family of the class registry: names ignore case, the first registration wins.
void RegisterFrameClass(const QString& Name, TFrameClass Class);
template <class T> void RegisterFrame(const QString& Name)
{
    RegisterFrameClass(Name, TFrameClass::Of<T>());
}
// An empty class when Name is not registered as a page.
TFrameClass FindFrameClass(const QString& Name);
