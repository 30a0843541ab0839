// The page base: caption and image through the page's tab, connection of the page's server.
#include "pages/cmFrame.h"
#include "Common/ClassMan.h"
#include "db/DBConnectProp.h"
#include "platform/QsException.h"
#include "project/dmProject.h"
#include <QAbstractItemView>
#include <QAction>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

bool TFrameClass::IsClassOf(const TCommonFrame* Frame) const
{
    return Frame && std::type_index(typeid(*Frame)) == Type;
}

TCommonFrame::TCommonFrame(QWidget* AOwner)
    : QWidget(AOwner)
{
    resize(320, 240);
}

TCommonFrame::~TCommonFrame() = default;

void TCommonFrame::SetProperties(const std::shared_ptr<TDBConnectProperties>& Value)
{
    FProperties = Value;
}

namespace {
// The widget that a tab control shows for the page (the page itself or the sheet that holds it), and
// that tab control. A tab widget keeps its sheets in a stacked widget of its own.
QWidget* SheetOf(const TCommonFrame* Frame, QTabWidget** Tabs)
{
    QWidget* sheet = const_cast<TCommonFrame*>(Frame);
    for (QWidget* parent = sheet->parentWidget(); parent; sheet = parent, parent = parent->parentWidget()) {
        if (auto* stack = qobject_cast<QStackedWidget*>(parent)) {
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
                *Tabs = tabs;
                return sheet;
            }
        }
    }
    *Tabs = nullptr;
    return nullptr;
}
} // namespace

QTabWidget* TCommonFrame::TabControl() const
{
    QTabWidget* tabs;
    SheetOf(this, &tabs);
    return tabs;
}

int TCommonFrame::TabIndex() const
{
    QTabWidget* tabs;
    QWidget* sheet = SheetOf(this, &tabs);
    return tabs ? tabs->indexOf(sheet) : -1;
}

QString TCommonFrame::Caption() const
{
    const int index = TabIndex();
    return index >= 0 ? TabControl()->tabText(index) : FCaption;
}

void TCommonFrame::SetCaption(const QString& Value)
{
    FCaption = Value;
    const int index = TabIndex();
    if (index >= 0)
        TabControl()->setTabText(index, Value);
    emit CaptionChanged(Value);
}

int TCommonFrame::ImageIndex() const
{
    return ImageIndexOf(ProjectData ? ProjectData->ilTree() : nullptr, FImageName);
}

void TCommonFrame::SetImageName(const QString& Value)
{
    FImageName = Value;
    const int image = ImageIndex();
    const int index = TabIndex();
    if (index >= 0)
        TabControl()->setTabIcon(index, image >= 0 ? ProjectData->ilTree()->Icon(image) : QIcon());
    emit ImageChanged(image);
}

bool TCommonFrame::Active() const
{
    QTabWidget* tabs;
    QWidget* sheet = SheetOf(this, &tabs);
    return tabs && tabs->currentWidget() == sheet;
}

void TCommonFrame::SetActive(bool Value) { }

void TCommonFrame::Open(const IDataItemPtr& DataItem, TxmlNode* Scheme)
{
    if (!DataItem)
        throw Exception(QStringLiteral("Interface not supported"));
    SetImageName(DataItem->ImageName());
    auto item = Supports<IDBDataItem>(DataItem);
    if (!item)
        throw Exception(QStringLiteral("Interface not supported"));
    auto server = item->Server();
    SetProperties(server ? server->GetConnect() : nullptr);
}

void TCommonFrame::ConnectionLost()
{
    FConnectionLost = true;
    // The commands go for good; what the page shows stays readable: its lists and texts can still be
    // scrolled, selected and copied, and grey says that they will not change any more.
    const QColor grey(232, 232, 232);
    for (QToolBar* bar : findChildren<QToolBar*>()) {
        bar->setEnabled(false);
        for (QAction* action : bar->actions())
            action->setEnabled(false);
    }
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
        QPalette pal = view->palette();
        for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
            pal.setColor(group, QPalette::Base, grey);
        view->setPalette(pal);
    }
    for (QsciScintilla* editor : findChildren<QsciScintilla*>()) {
        editor->setReadOnly(true);
        if (QsciLexer* lexer = editor->lexer())
            lexer->setPaper(grey, -1);
        else
            editor->setPaper(grey);
    }
}

void RegisterFrameClass(const QString& Name, TFrameClass Class)
{
    RegisterNamedClass<TCommonFrame>(Name, std::move(Class));
}

TFrameClass FindFrameClass(const QString& Name)
{
    TClassManager* manager = ClassManager();
    return manager ? manager->GetClass<TCommonFrame>(Name) : TFrameClass {};
}
