// The data page of a table or view: the object's rows, 100 at a time, in the result grid, with the
// position among all rows in the status bar and commands to page through them.
#pragma once
#include "pages/cmTableFrame.h"
#include "platform/PngImageList.h"
#include <QList>
#include <QPointer>

class QAction;
class QLabel;
class QTabBar;
class QToolBar;
class TDataFrame;

class TTableDataFrame final : public TCommonTableFrame {
    Q_OBJECT

public:
    static constexpr int PageSize = 100;

    explicit TTableDataFrame(QWidget* Parent = nullptr);
    ~TTableDataFrame() override;

    // Counts the rows, once.
    void Init() override;
    // Shows the rows from FStart on.
    void DoRefresh() override;

    void miFirstClick();
    void miPrevClick();
    void miNextClick();
    void miLastClick();
    void miRefreshClick();

    int RecordCount() const { return FRecordCount; }
    int Start() const { return FStart; }

    QToolBar* Toolbar = nullptr;
    QAction* miRefresh = nullptr;
    QAction* miStructure = nullptr;
    TDataFrame* DataFrame = nullptr;
    QToolBar* Statusbar = nullptr;
    QLabel* liCountCaption = nullptr;
    QLabel* liCount = nullptr;
    QAction* miFirst = nullptr;
    QAction* miPrev = nullptr;
    QAction* miNext = nullptr;
    QAction* miLast = nullptr;

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Listens for the refresh key on the tab bars of the tab controls that hold this page.
    void WatchTabBars();
    // Moves to a new first row and shows it; an error is shown and the page stays as it was.
    void GoTo(int NewStart);

    int FRecordCount = 0;
    int FStart = 0;
    TPngImageList ilStatus;
    QList<QPointer<QTabBar>> FTabBars;
};
