// The files panel: the filtered file-system tree, its toolbar and the "Go..." command.
#include "app/frFiles.h"
#include "Common/PathUtils.h"
#include "Common/ui/GuardedCall.h"
#include "app/GoDlg.h"
#include "platform/CodePage.h"
#include "platform/PngImageList.h"
#include "project/dmFileProject.h"
#include "project/dmProject.h"
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace {

const char* const ShellBases[] = { "files", "database", "go", "forward" };
const char* const ShellBadges[] = { "", "add", "", "" };

const TPngImageList& ilShell()
{
    static const std::unique_ptr<TPngImageList> list = [] {
        auto result = std::make_unique<TPngImageList>(QSize(24, 24));
        const char* const names[] = { "Any_file", "data_add", "go", "arrow-forward_24" };
        for (int i = 0; i < 4; ++i) {
            const QString badge
                = *ShellBadges[i] ? QStringLiteral("badge/") + QLatin1String(ShellBadges[i]) : QString();
            result->Add(QString::fromLatin1(names[i]),
                BadgedImage(QStringLiteral("base/") + QLatin1String(ShellBases[i]), badge, QSize(24, 24)));
        }
        return result;
    }();
    return *list;
}

// An image of the list, with a picture drawn for 16 pixels besides, which the narrow buttons show.
QIcon ShellIcon(int Index)
{
    QIcon icon = ilShell().Icon(Index);
    const QString badge
        = *ShellBadges[Index] ? QStringLiteral("small/") + QLatin1String(ShellBadges[Index]) : QString();
    icon.addPixmap(QPixmap::fromImage(
        BadgedImage(QStringLiteral("small/") + QLatin1String(ShellBases[Index]), badge, QSize(16, 16))));
    return icon;
}

// A drive letter and its colon at the start, as paths are typed the other platform's way ("C:").
bool StartsWithDrive(const QString& Path)
{
    return Path.size() >= 2 && Path.at(1) == QLatin1Char(':') && Path.at(0).unicode() < 0x80
        && Path.at(0).isLetter();
}

// The last "/", or else the colon of a drive. A "\" is a byte of a name here, and a colon anywhere
// else belongs to a name ("ver:3.db").
qsizetype LastSeparator(const QString& Path)
{
    const qsizetype slash = Path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 && StartsWithDrive(Path) ? 1 : slash;
}

// The path as the tree goes along it: "." and ".." resolved by name, repeated and trailing "/" gone.
// "\" is left as it is.
QString TreePath(const QString& Path)
{
    return QDir::cleanPath(Path);
}

// The user's folder in the file system's own bytes (Qt's would lose a name that is not UTF-8).
QString HomePath()
{
    const QByteArray home = qgetenv("HOME");
    return TreePath(home.startsWith('/') ? CodePage::DecodeName(home) : QDir::homePath());
}

// Why the tree cannot reach a path, in the system's words; empty when it can. The tree lists every folder
// on the way, so each must be readable, and the target itself must be there.
QString UnreachableReason(const QString& Path)
{
    if (!Path.startsWith(QLatin1Char('/')))
        return QStringLiteral("It does not begin at the root folder \"/\".");
    struct stat st;
    if (lstat(CodePage::EncodeName(Path).constData(), &st) != 0)
        return qt_error_string(errno);
    for (qsizetype end = 1; end > 0 && end < Path.size(); end = Path.indexOf(QLatin1Char('/'), end + 1)) {
        DIR* folder = opendir(CodePage::EncodeName(Path.left(end)).constData());
        if (!folder)
            return qt_error_string(errno);
        closedir(folder);
    }
    return QString();
}

} // namespace

QString FileExtension(const QString& FileName)
{
    const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : FileName.mid(dot);
}

bool IsDriveOrRootPath(const QString& Path)
{
    if (Path.size() <= 1 || (Path.size() == 2 && StartsWithDrive(Path)))
        return true;
    return Path.back() == QLatin1Char('/');
}

bool IsHiddenPath(const QString& Path)
{
    QString path = TreePath(Path);
    // Walks up the folders instead of recursing, so a long path cannot exhaust the stack.
    for (;;) {
        const qsizetype separator = LastSeparator(path);
        if (!FileEntryOf(path).Exists || HiddenName(QStringView(path).mid(separator + 1)))
            return true;
        const QString parent = ExcludeTrailingSlash(separator < 0 ? QString() : path.left(separator + 1));
        if (IsDriveOrRootPath(parent))
            return false;
        path = parent;
    }
}

TFilesFilterModel::TFilesFilterModel(TFilesFrame* Frame, QObject* Parent)
    : QSortFilterProxyModel(Parent)
    , FFrame(Frame)
{
}

bool TFilesFilterModel::filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const
{
    auto model = static_cast<TFileTreeModel*>(sourceModel());
    const TFileEntry* entry = model->Entry(model->index(SourceRow, 0, SourceParent));
    if (!entry || (entry->IsHidden && !FFrame->miShowHidden->isChecked()))
        return false;
    return FFrame->FilesEnumFilter(*entry);
}

TFilesFrame::TFilesFrame(QWidget* Owner)
    : QWidget(Owner)
{
    setObjectName(QStringLiteral("FilesFrame"));
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Toolbar = new QToolBar(this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setMovable(false);
    // The texts go under the pictures: beside them, the three buttons are wider than the panel's
    // default width in the usual fonts, and the last ones would hide behind the overflow arrow.
    Toolbar->setMinimumHeight(34);
    Toolbar->setIconSize(QSize(16, 16));
    Toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    layout->addWidget(Toolbar);

    miShowAll = new QAction(ShellIcon(0), QStringLiteral("Show all"), this);
    miShowAll->setObjectName(QStringLiteral("miShowAll"));
    miShowAll->setCheckable(true);
    miShowHidden = new QAction(QStringLiteral("Show hidden"), this);
    miShowHidden->setObjectName(QStringLiteral("miShowHidden"));
    miShowHidden->setCheckable(true);
    auto showAllMenu = new QMenu(this);
    showAllMenu->addAction(miShowHidden);
    auto showAllButton = new QToolButton(Toolbar);
    showAllButton->setDefaultAction(miShowAll);
    showAllButton->setMenu(showAllMenu);
    showAllButton->setPopupMode(QToolButton::MenuButtonPopup);
    showAllButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    showAllButton->setIconSize(QSize(16, 16));
    Toolbar->addWidget(showAllButton);
    miAddDatabase = Toolbar->addAction(ShellIcon(1), QStringLiteral("Add database"));
    miAddDatabase->setObjectName(QStringLiteral("miAddDatabase"));
    miAddDatabase->setEnabled(false);
    miGo = Toolbar->addAction(ShellIcon(3), QStringLiteral("Go..."));
    // A button shows the icon text, which would drop the dots.
    miGo->setIconText(miGo->text());
    miGo->setObjectName(QStringLiteral("miGo"));
    connect(miShowAll, &QAction::triggered, this, [this] { Guarded(this, [this] { miShowAllClick(); }); });
    connect(
        miShowHidden, &QAction::triggered, this, [this] { Guarded(this, [this] { miShowHiddenClick(); }); });
    connect(miAddDatabase, &QAction::triggered, this,
        [this] { Guarded(this, [this] { miAddDatabaseClick(); }); });
    connect(miGo, &QAction::triggered, this, [this] { Guarded(this, [this] { miGoClick(); }); });

    if (FileProjectData)
        FFilter.LoadFileMask(FileProjectData->FileFilter());
    // A stamp of its own: another panel's filter may list other extensions.
    static quint32 LastFilterStamp = 0;
    FFilterStamp = ++LastFilterStamp;

    // Qt's own file system model leaves out names that are not valid UTF-8; ours lists every name.
    FFileModel = new TFileTreeModel(this);
    FFilterModel = new TFilesFilterModel(this, this);
    FFilterModel->setSourceModel(FFileModel);
    FFilterModel->setDynamicSortFilter(true);

    Tree = new QTreeView(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setFrameShape(QFrame::NoFrame);
    Tree->setHeaderHidden(true);
    // Every row has the same height: a folder of many thousand files lays out without measuring each.
    Tree->setUniformRowHeights(true);
    // Noted before the view and its selection see rows go: they move the focus to the row below, or lose
    // it with a folder above it.
    connect(FFilterModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex& Parent, int First, int Last) { NoteFocus(Parent, First, Last); });
    connect(FFilterModel, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { NoteFocus(); });
    Tree->setModel(FFilterModel);
    connect(FFilterModel, &QAbstractItemModel::rowsRemoved, this, [this] { KeepFocus(); });
    connect(FFilterModel, &QAbstractItemModel::layoutChanged, this, [this] { KeepFocus(); });
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Selected by the name, not across the row (a tree view's default), as the explorer tree.
    Tree->setSelectionBehavior(QAbstractItemView::SelectItems);
    Tree->viewport()->installEventFilter(this);
    Tree->installEventFilter(this);
    layout->addWidget(Tree, 1);
    SetRootPath(QDir::rootPath());
    connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& Current) {
            if (!FRevealing && !FReveal.isEmpty() && Current != RevealIndex())
                StopReveal();
            Guarded(this, [this] { FilesFocusChanged(); });
        });
    // Files that come and go move rows under a target that was already selected: until the user takes
    // over, the target is brought back into view. Queued: rows come in while the tree lays itself out
    // (it asks for a folder's files as it reaches it), and laying it out again from in there would pull
    // its rows from under it.
    connect(
        FFilterModel, &QAbstractItemModel::layoutChanged, this, [this] { Reveal(); }, Qt::QueuedConnection);
    connect(
        FFilterModel, &QAbstractItemModel::rowsInserted, this, [this] { Reveal(); }, Qt::QueuedConnection);
    connect(
        FFilterModel, &QAbstractItemModel::rowsRemoved, this, [this] { Reveal(); }, Qt::QueuedConnection);
    for (QScrollBar* bar : { Tree->verticalScrollBar(), Tree->horizontalScrollBar() })
        connect(bar, &QAbstractSlider::actionTriggered, this, [this] { StopReveal(); });
    // The user's own folder is where a new user looks first.
    StartReveal(HomePath(), QAbstractItemView::PositionAtTop, true);
    // Changes in a folder the tree does not show wait until it shows again.
    connect(Tree, &QTreeView::expanded, this,
        [this](const QModelIndex& index) { FFileModel->SetShown(FFilterModel->mapToSource(index), true); });
    connect(Tree, &QTreeView::collapsed, this,
        [this](const QModelIndex& index) { FFileModel->SetShown(FFilterModel->mapToSource(index), false); });
    connect(Tree, &QTreeView::doubleClicked, this,
        [this](const QModelIndex& index) { Guarded(this, [&] { FilesDblClick(index, FLastButton); }); });
}

TFilesFrame::~TFilesFrame()
{
    Tree->viewport()->removeEventFilter(this);
    Tree->setModel(nullptr);
    delete FFilterModel;
    delete FFileModel;
}

void TFilesFrame::SetRootPath(const QString& Path)
{
    StopReveal();
    const QModelIndex root = FFileModel->index(Path);
    Tree->setRootIndex(FFilterModel->mapFromSource(root));
}

bool TFilesFrame::eventFilter(QObject* Watched, QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonPress:
        if (Watched == Tree->viewport())
            FLastButton = static_cast<QMouseEvent*>(Event)->button();
        StopReveal();
        break;
    case QEvent::Wheel:
    case QEvent::KeyPress:
        StopReveal();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TFilesFrame::StartReveal(const QString& Path, QAbstractItemView::ScrollHint Hint, bool Expand)
{
    // Lists the folders on the way now; keeping the target in view only looks among listed folders.
    FFileModel->index(Path);
    FReveal = Path;
    FRevealHint = Hint;
    FRevealExpand = Expand;
    Reveal();
}

void TFilesFrame::StopReveal()
{
    FReveal.clear();
}

QModelIndex TFilesFrame::RevealIndex() const
{
    if (FReveal.isEmpty())
        return QModelIndex();
    return FFilterModel->mapFromSource(FFileModel->FindIndex(FReveal));
}

void TFilesFrame::Reveal()
{
    if (FRevealing)
        return;
    const QModelIndex target = RevealIndex();
    if (!target.isValid())
        return;
    // A target outside the listed folders cannot be shown.
    QModelIndex folder = target;
    while (folder.isValid() && folder != Tree->rootIndex())
        folder = folder.parent();
    if (folder != Tree->rootIndex())
        return;
    FRevealing = true;
    for (QModelIndex parent = target.parent(); parent.isValid(); parent = parent.parent())
        Tree->expand(parent);
    if (FRevealExpand)
        Tree->expand(target);
    if (Tree->currentIndex() != target)
        Tree->setCurrentIndex(target);
    Tree->scrollTo(target, FRevealHint);
    FRevealing = false;
}

void TFilesFrame::NoteFocus(const QModelIndex& Parent, int First, int Last)
{
    FFocusRows.clear();
    FFocusEntries.clear();
    const QModelIndex current = Tree->currentIndex();
    if (!current.isValid())
        return;
    if (First >= 0) {
        QModelIndex row = current;
        while (row.isValid() && row.parent() != Parent) {
            // The folder the view shows goes, and all of it with it.
            if (row == Tree->rootIndex())
                return;
            row = row.parent();
        }
        if (!row.isValid() || row.row() < First || row.row() > Last)
            return;
    }
    for (QModelIndex row = current; row.isValid() && row != Tree->rootIndex(); row = row.parent()) {
        const TFileEntry* entry = FFileModel->Entry(FFilterModel->mapToSource(row));
        if (!entry)
            return;
        FFocusRows.emplace_back(row);
        FFocusEntries.push_back(*entry);
    }
}

void TFilesFrame::KeepFocus()
{
    const std::vector<QPersistentModelIndex> rows = std::move(FFocusRows);
    const std::vector<TFileEntry> entries = std::move(FFocusEntries);
    FFocusRows.clear();
    FFocusEntries.clear();
    // The highest of them that went; the folder that holds it stays. A row under a folder that the filter
    // now leaves out may keep an index of its own, which leads nowhere: it went with its folder.
    size_t gone = rows.size();
    for (size_t i = rows.size(); i-- > 0;) {
        const QModelIndex folder = i + 1 < rows.size() ? QModelIndex(rows[i + 1]) : Tree->rootIndex();
        if (!rows[i].isValid() || rows[i].parent() != folder) {
            gone = i;
            break;
        }
    }
    if (gone == rows.size())
        return;
    const QModelIndex folder = gone + 1 < rows.size() ? QModelIndex(rows[gone + 1]) : Tree->rootIndex();
    // Where it was among the rows that remain there: they keep the listing's order.
    const QAbstractItemModel* model = Tree->model();
    int low = 0, high = model->rowCount(folder);
    while (low < high) {
        const int mid = low + (high - low) / 2;
        const TFileEntry* entry = FFileModel->Entry(FFilterModel->mapToSource(model->index(mid, 0, folder)));
        if (entry && ListedBefore(*entry, entries[gone]))
            low = mid + 1;
        else
            high = mid;
    }
    // The row just above: the last row shown under the one before it, or else the folder itself.
    QModelIndex target = folder;
    if (low > 0) {
        target = model->index(low - 1, 0, folder);
        while (Tree->isExpanded(target) && model->rowCount(target) > 0)
            target = model->index(model->rowCount(target) - 1, 0, target);
    } else if (folder == Tree->rootIndex()) {
        // Nothing remains above it: the first row, if any.
        target = model->index(0, 0, folder);
    }
    if (target.isValid() && target != Tree->currentIndex())
        Tree->setCurrentIndex(target);
}

bool TFilesFrame::FilesEnumFilter(const TFileEntry& Info) const
{
    if (Info.IsDir)
        return true;
    const QString& name = Info.Name;
    if (!FGoLocation.isEmpty() && name == FGoLocation)
        return true;
    if (miShowAll->isChecked())
        return true;
    // Asked once a name: the filter is asked for every row of a folder whenever its rows change.
    if (Info.FilterStamp != FFilterStamp) {
        Info.FilterListed = FFilter.Exists(FileExtension(name));
        Info.FilterStamp = FFilterStamp;
    }
    return Info.FilterListed;
}

QString TFilesFrame::FocusedPath() const
{
    const QModelIndex current = Tree->currentIndex();
    if (!current.isValid())
        return QString();
    return FFileModel->filePath(FFilterModel->mapToSource(current));
}

void TFilesFrame::FilesFocusChanged()
{
    const QModelIndex current = Tree->currentIndex();
    bool enabled = false;
    if (current.isValid()) {
        const TFileEntry* info = FFileModel->Entry(FFilterModel->mapToSource(current));
        if (!info) {
            enabled = false;
        } else if (!FileProjectData || !FileProjectData->ServerIsFolder()) {
            enabled = !info->IsDir;
        } else if (info->IsDir) {
            for (const TFileEntry& file : ReadFolder(info->Path))
                if (!file.IsDir && FFilter.Exists(FileExtension(file.Name))) {
                    enabled = true;
                    break;
                }
        } else {
            enabled = true;
        }
    }
    miAddDatabase->setEnabled(enabled);
}

void TFilesFrame::miAddDatabaseClick()
{
    const QString path = FocusedPath();
    if (path.isEmpty() || !FileProjectData)
        return;
    // A row may outlive what it showed: a link on the way points elsewhere now, or the change has not
    // come in yet. Such a path is not written to the list; the rows are brought up to date instead.
    struct stat st;
    int error = 0;
    if (stat(CodePage::EncodeName(path).constData(), &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode) && !FileProjectData->ServerIsFolder())
        error = EISDIR;
    if (error != 0) {
        // Looking the path up brings the links on the way up to date.
        const QModelIndex row = FFileModel->index(path);
        if (row.isValid())
            FFileModel->Refresh(row.parent());
        SpTBXShowMessage(QStringLiteral("The file \"%1\" cannot be added./n%2"),
            { DisplayName(path), qt_error_string(error) }, mtError);
        return;
    }
    FileProjectData->AddServer(path);
}

void TFilesFrame::FilesDblClick(const QModelIndex& Node, Qt::MouseButton Button)
{
    if (Button == Qt::LeftButton && miAddDatabase->isEnabled())
        miAddDatabaseClick();
}

void TFilesFrame::ListAgain()
{
    // Folders whose changes are not reported are read again; the others are up to date.
    FFileModel->ReadUnfollowed();
    FFilterModel->Refilter();
}

void TFilesFrame::miShowAllClick()
{
    ListAgain();
}

void TFilesFrame::miShowHiddenClick()
{
    ListAgain();
}

bool TFilesFrame::BrowseTo(const QString& Path)
{
    const QString path = TreePath(Path);
    // As far along the path as the listing reaches: a name that does not exist, or a folder that may be
    // entered but not listed, ends the way there.
    QModelIndex source = FFileModel->Nearest(path);
    // What the panel does not list is shown by the folder that holds it.
    while (source.isValid() && !FFilterModel->mapFromSource(source).isValid())
        source = source.parent();
    if (!source.isValid())
        return false;
    const QString reached = FFileModel->filePath(source);
    StartReveal(reached, QAbstractItemView::EnsureVisible, false);
    return reached == path;
}

void TFilesFrame::miGoClick()
{
    QString path;
    const bool confirmed = OnRunGoDialog ? OnRunGoDialog(path) : RunGoDialog(path);
    if (!confirmed)
        return;
    // The name and the tests are those of the path the tree goes to.
    const QString target = TreePath(path);
    if (target.isEmpty())
        return;
    // A path the tree cannot reach turns no switch: the tree goes as far as it can, and the user is told
    // why it stops there.
    const QString unreachable = UnreachableReason(target);
    if (!unreachable.isEmpty()) {
        BrowseTo(path);
        SpTBXShowMessage(
            QStringLiteral("The path \"%1\" cannot be reached./n%2"), { path, unreachable }, mtError);
        return;
    }
    FGoLocation = target.mid(LastSeparator(target) + 1);
    struct TEnd {
        QPointer<TFilesFrame> Frame;
        ~TEnd()
        {
            if (!Frame)
                return;
            Frame->FGoLocation.clear();
            Frame->Tree->setUpdatesEnabled(true);
        }
    } end { this };
    Tree->setUpdatesEnabled(false);

    bool refresh = false;
    if (!miShowAll->isChecked()) {
        const TFileEntry info = FileEntryOf(target);
        // What cannot be read counts as a folder.
        if (info.Exists && !info.IsDir) {
            miShowAll->setChecked(!FFilter.Exists(FileExtension(FGoLocation)));
            refresh = miShowAll->isChecked();
        }
    }
    if (!miShowHidden->isChecked() && IsHiddenPath(target)) {
        miShowHidden->setChecked(true);
        ListAgain();
        refresh = false;
    }
    if (refresh)
        ListAgain();
    BrowseTo(path);
}
