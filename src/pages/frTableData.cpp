// The data page: counting, paging and the position text.
#include "pages/frTableData.h"
#include "Common/ui/BusyInput.h"
#include "Common/ui/GuardedCall.h"
#include "db/DBConnectProp.h"
#include "pages/frData.h"
#include "project/dmProject.h"
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

TTableDataFrame::TTableDataFrame(QWidget* Parent)
    : TCommonTableFrame(Parent)
{
    // The images are registered by name so that statusIcon can find them below.
    for (const char* name : { "prev", "next", "first", "last" })
        ilStatus.Add(
            QString::fromLatin1(name), ProgramImage(QStringLiteral("status/") + QLatin1String(name)));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Toolbar = new QToolBar(this);
    Toolbar->setMovable(false);
    Toolbar->setFloatable(false);
    Toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Without project data, or without an image of that name, the action gets an empty icon.
    const TPngImageList* sqlImages = ProjectData ? ProjectData->ilSQLEdit() : nullptr;
    const auto sqlIcon = [sqlImages](const char* name) {
        const int index = ImageIndexOf(sqlImages, QString::fromLatin1(name));
        return index >= 0 ? sqlImages->Icon(index) : QIcon();
    };
    miRefresh = Toolbar->addAction(sqlIcon("refresh"), QStringLiteral("Refresh"));
    miRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    // Every data page of the window has its own F5; only the page that holds the focus answers, from
    // its grid as well as from its bars.
    miRefresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The action is added to the frame itself so that WidgetWithChildrenShortcut covers the whole
    // page and not only the toolbar.
    addAction(miRefresh);
    Toolbar->addSeparator();
    // Nothing is attached to it yet, so it does not pretend to work.
    miStructure = Toolbar->addAction(sqlIcon("structure"), QStringLiteral("Structure"));
    miStructure->setEnabled(false);
    layout->addWidget(Toolbar);

    DataFrame = new TDataFrame(this);
    layout->addWidget(DataFrame, 1);

    Statusbar = new QToolBar(this);
    Statusbar->setMovable(false);
    Statusbar->setFloatable(false);
    Statusbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    liCountCaption = new QLabel(QStringLiteral("Records:"), Statusbar);
    liCount = new QLabel(Statusbar);
    liCountCaption->setContentsMargins(4, 0, 4, 0);
    Statusbar->addWidget(liCountCaption);
    Statusbar->addWidget(liCount);
    // The expanding spacer pushes the paging buttons to the right end of the bar.
    auto* spacer = new QWidget(Statusbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    Statusbar->addWidget(spacer);
    const auto statusIcon = [this](const char* name) {
        return ilStatus.Icon(ilStatus.IndexOf(QString::fromLatin1(name), Qt::CaseSensitive));
    };
    miFirst = Statusbar->addAction(statusIcon("first"), QStringLiteral("First"));
    miPrev = Statusbar->addAction(statusIcon("prev"), QStringLiteral("Prev"));
    Statusbar->addSeparator();
    miNext = Statusbar->addAction(statusIcon("next"), QStringLiteral("Next"));
    miLast = Statusbar->addAction(statusIcon("last"), QStringLiteral("Last"));
    layout->addWidget(Statusbar);

    connect(miRefresh, &QAction::triggered, this, [this] { miRefreshClick(); });
    connect(miFirst, &QAction::triggered, this, [this] { miFirstClick(); });
    connect(miPrev, &QAction::triggered, this, [this] { miPrevClick(); });
    connect(miNext, &QAction::triggered, this, [this] { miNextClick(); });
    connect(miLast, &QAction::triggered, this, [this] { miLastClick(); });
    // The paging buttons stay disabled until the first DoRefresh sets them from the position.
    for (QAction* action : { miFirst, miPrev, miNext, miLast })
        action->setEnabled(false);
}

TTableDataFrame::~TTableDataFrame() = default;

bool TTableDataFrame::event(QEvent* Event)
{
    // Reparenting changes which tab widgets lie above the page, so the watched bars are gathered
    // again.
    if (Event->type() == QEvent::ParentChange)
        WatchTabBars();
    return TCommonTableFrame::event(Event);
}

void TTableDataFrame::WatchTabBars()
{
    // Filters on the old bars are removed first, so a page never answers twice for one bar.
    for (QTabBar* bar : std::as_const(FTabBars))
        if (bar)
            bar->removeEventFilter(this);
    FTabBars.clear();
    // Every tab widget among the ancestors is watched, not only the nearest, so nested tabs work
    // too.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            tabs->tabBar()->installEventFilter(this);
            FTabBars.append(tabs->tabBar());
        }
}

bool TTableDataFrame::eventFilter(QObject* Watched, QEvent* Event)
{
    // The tabs that lead to this page are no children of it, so the command's own shortcut does not
    // reach them. Several data pages may watch one bar: the one on show answers.
    if (Event->type() == QEvent::KeyPress && isVisible()) {
        auto* key = static_cast<QKeyEvent*>(Event);
        // A disabled Refresh lets the key pass on to the bar.
        if (QKeySequence(key->keyCombination()) == miRefresh->shortcut() && miRefresh->isEnabled()) {
            miRefresh->trigger();
            return true;
        }
    }
    return TCommonTableFrame::eventFilter(Watched, Event);
}

void TTableDataFrame::Init()
{
    TDBConnectProperties* connection = Properties();
    const std::unique_ptr<TDataSet> count
        = connection->OpenSQL(QStringLiteral("select count(*) from ") + connection->QuoteTable(TableName()));
    // A missing or empty result counts as 0 rows.
    const qint64 rows = count && !count->Eof() ? count->AsInteger(0) : 0;
    // The clamp keeps FStart + PageSize within int in the paging methods; a count above the limit
    // shows as INT_MAX - PageSize, and a negative count shows as 0.
    FRecordCount = int(std::clamp<qint64>(rows, 0, std::numeric_limits<int>::max() - PageSize));
}

void TTableDataFrame::DoRefresh()
{
    const std::unique_ptr<TDataSet> rows = Properties()->OpenTable(TableName(), FStart, PageSize);
    // The grid is told FStart so that it numbers the rows from the page start.
    DataFrame->Open(rows.get(), FStart);
    const int shown = DataFrame->RowCount();
    // With FStart 100, 50 rows shown and 1234 counted, the text reads "101 - 150 / 1234"; an empty
    // table gives "1 - 0 / 0".
    liCount->setText(QStringLiteral("%1 - %2 / %3").arg(FStart + 1).arg(FStart + shown).arg(FRecordCount));
    const bool back = FStart > 0;
    // Forward stays enabled while counted rows lie past this page; with the example above, 150 <
    // 1234.
    const bool forward = FStart + shown < FRecordCount;
    miPrev->setEnabled(back);
    miFirst->setEnabled(back);
    miNext->setEnabled(forward);
    miLast->setEnabled(forward);
}

void TTableDataFrame::GoTo(int NewStart)
{
    // Keys and clicks given while the rows are read must not page or read again.
    const TBusyInput busy;
    Guarded(this, [&] {
        // FStart is set before the read, so it keeps the new value even if the read fails.
        FStart = NewStart;
        try {
            DoRefresh();
        } catch (...) {
            // A grid that lost its rows to a copy that failed or was stopped shows no position either.
            if (DataFrame->ColumnCount() == 0)
                liCount->clear();
            // The exception is rethrown to Guarded after the position text is cleared.
            throw;
        }
    });
}

void TTableDataFrame::miFirstClick()
{
    GoTo(0);
}

void TTableDataFrame::miPrevClick()
{
    // With FStart 30 and a page size of 100, this goes to 0 and not to -70.
    GoTo(std::max(FStart - PageSize, 0));
}

void TTableDataFrame::miNextClick()
{
    // There is no upper clamp here, because Next is enabled only while rows remain.
    GoTo(FStart + PageSize);
}

void TTableDataFrame::miLastClick()
{
    // With 1234 rows and a page size of 100, this opens at 1134 and shows rows 1135 - 1234.
    GoTo(std::max(FRecordCount - PageSize, 0));
}

void TTableDataFrame::miRefreshClick()
{
    // Only the current page is read again; the record count comes from Init and is not recounted.
    GoTo(FStart);
}
