// The files panel below the explorer tree: folders and database files of the file system, and the
// command that adds the focused file to the list of registered databases.
#pragma once
#include "Common/xHash.h"
#include "platform/FileTreeModel.h"
#include <QAbstractItemView>
#include <QSortFilterProxyModel>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QToolBar;
class QToolButton;
class QTreeView;
class TFilesFrame;

// Lists folders always, files as the panel's filter allows, and hidden objects only with "Show hidden".
class TFilesFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    TFilesFilterModel(TFilesFrame* Frame, QObject* Parent);
    // Applies a change of the switches as one batch: the view lays itself out once, however the rows that
    // come or go alternate with those that stay (row by row, every run of them costs the view a pass over
    // the folder's rows).
    void Refilter() { invalidate(); }

protected:
    bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;

private:
    TFilesFrame* FFrame;
};

class TFilesFrame : public QWidget {
    Q_OBJECT
public:
    explicit TFilesFrame(QWidget* Owner = nullptr);
    ~TFilesFrame() override;

    QToolBar* Toolbar = nullptr;
    QAction* miShowAll = nullptr;
    QAction* miShowHidden = nullptr;
    QAction* miAddDatabase = nullptr;
    QAction* miGo = nullptr;
    QTreeView* Tree = nullptr;

    TFileTreeModel* FileModel() const { return FFileModel; }
    TFilesFilterModel* FilterModel() const { return FFilterModel; }
    const TWideStringHash& Filter() const { return FFilter; }

    // Whether the listing shows this file-system object.
    bool FilesEnumFilter(const TFileEntry& Info) const;
    // The path of the focused file or folder; empty when nothing is focused.
    QString FocusedPath() const;
    // The view shows the file system from this folder down; "/" unless chosen otherwise.
    void SetRootPath(const QString& Path);
    // Browses to a path, expanding the folders on the way, and focuses it; a path that does not exist
    // is followed as far as it goes. Returns whether the target itself was reached.
    bool BrowseTo(const QString& Path);

    void miShowAllClick();
    void miShowHiddenClick();
    void miAddDatabaseClick();
    void miGoClick();
    void FilesFocusChanged();
    void FilesDblClick(const QModelIndex& Node, Qt::MouseButton Button);

    // Asks for the path of "Go..."; the dialog unless replaced (tests answer without a window).
    std::function<bool(QString& Path)> OnRunGoDialog;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Lists the tree's items again after "Show all" or "Show hidden" changed.
    void ListAgain();
    // Selects a path and keeps it in view while its folders are still being listed.
    void StartReveal(const QString& Path, QAbstractItemView::ScrollHint Hint, bool Expand);
    void StopReveal();
    void Reveal();
    QModelIndex RevealIndex() const;
    // Notes where the focus is before rows go: the focused row, when it is among the rows First to Last of
    // Parent or below one of them; without rows named (the rows change as a whole), in any case.
    void NoteFocus(const QModelIndex& Parent = QModelIndex(), int First = -1, int Last = -1);
    // Once they have gone: a focus that went with them goes to the nearest row that remains above it.
    void KeepFocus();

    TWideStringHash FFilter;
    // Names this panel's FFilter was asked about carry this stamp and the answer.
    quint32 FFilterStamp = 0;
    QString FGoLocation;
    TFileTreeModel* FFileModel = nullptr;
    TFilesFilterModel* FFilterModel = nullptr;
    Qt::MouseButton FLastButton = Qt::NoButton;
    // The path to keep selected and in view until the user takes over; empty when none.
    QString FReveal;
    QAbstractItemView::ScrollHint FRevealHint = QAbstractItemView::EnsureVisible;
    bool FRevealExpand = false;
    bool FRevealing = false;
    // The focused row that NoteFocus saw and the folders above it, nearest first, with their entries.
    std::vector<QPersistentModelIndex> FFocusRows;
    std::vector<TFileEntry> FFocusEntries;
};

// Whether a path is hidden, or lies in a hidden folder; a path that cannot be read counts as hidden.
// "." and ".." are resolved by name first, as the tree resolves them.
bool IsHiddenPath(const QString& Path);
// Whether a path is empty, one character long, a drive ("C:") or ends in "/".
bool IsDriveOrRootPath(const QString& Path);
// The extension of a file name from its last "." on, the dot included; empty without a dot.
QString FileExtension(const QString& FileName);
