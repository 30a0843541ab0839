// The file system as a tree model: folders are listed when first asked for, kept in order (folders
// first, then by name as people count) and followed as the file system changes, by the names that
// changed, the changes of a folder applied together, and only while the view shows them. Names and
// paths are held in the program's code page, so a name that is not valid UTF-8 is listed too and its
// path leads back to the very same file; Qt's own listing leaves such names out.
#pragma once
#include <QAbstractItemModel>
#include <QIcon>
#include <QSet>
#include <QString>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QSocketNotifier;
class QTimer;

// One file-system object as the listing sees it.
struct TFileEntry {
    QString Name; // within its folder; "/" for the root
    QString Path; // absolute
    bool Exists = false; // the object itself, also a link whose target is missing
    bool IsDir = false; // a folder, or a link to one
    bool IsHidden = false; // the name starts with a dot
    bool IsSymLink = false;
    // Whether the files panel's filter lists the name, as told under the filter of FilterStamp (0: not
    // asked yet): the filter is asked for every row of a big folder whenever its rows change. Kept here,
    // beside what the filter reads of every row anyway: reading each row's name again costs a big
    // folder's pass a quarter more.
    mutable quint32 FilterStamp = 0;
    mutable bool FilterListed = false;
};

// Whether a name is hidden: it starts with a dot and is neither "." nor "..", which name a folder of the
// path itself.
bool HiddenName(QStringView Name);
// The entry of a path (in the program's code page), read from the file system now.
TFileEntry FileEntryOf(const QString& Path);
// The entries of a folder in the order of the file system; none when it cannot be read, which Readable
// (when given) tells apart from an empty folder.
std::vector<TFileEntry> ReadFolder(const QString& Path, bool* Readable = nullptr);
// A name as the user sees it: bytes that are not valid UTF-8 show as U+FFFD.
QString DisplayName(const QString& Name);
// Whether a folder lists A before B: folders first, then by name as people count.
bool ListedBefore(const TFileEntry& A, const TFileEntry& B);

class TFileTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TFileTreeModel(QObject* Parent = nullptr);
    ~TFileTreeModel() override;

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& Index) const override;
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& Parent) const override;
    void fetchMore(const QModelIndex& Parent) override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

    // The node of an absolute path, listing the folders on the way; invalid when there is no such object.
    // "." and ".." in the path are resolved by name. The links on the way are looked at now.
    QModelIndex index(const QString& Path);
    // The node of an absolute path, or else of the last object on the way to it that the listing reaches:
    // a name that does not exist, or a folder that may be entered but not listed, ends the way.
    QModelIndex Nearest(const QString& Path);
    // The same among the folders listed so far; lists nothing.
    QModelIndex FindIndex(const QString& Path) const;
    QString filePath(const QModelIndex& Index) const;
    // The entry of a node; nullptr for an invalid index.
    const TFileEntry* Entry(const QModelIndex& Index) const;
    // Lists a listed folder again at once (changes are otherwise picked up shortly after they happen).
    void Refresh(const QModelIndex& Index);

    // The view shows what a folder holds, or has collapsed it. Changes below a folder the view does not
    // show are only noted, and applied when it shows again; a folder whose changes are not reported, and
    // the links it holds or that lead to it, are read again then. A collapsed folder with changes noted can
    // be opened even when it lists nothing. Every listed folder counts as shown until the view says
    // otherwise.
    void SetShown(const QModelIndex& Folder, bool Shown);
    // Reads again every shown folder whose changes are not reported (no watch could be set on it, its
    // file system reports only the changes made on this machine, or none, as the list of processes), and
    // the links in the shown folders.
    void ReadUnfollowed();
    // Whether the changes of a listed folder are reported as they happen.
    bool Follows(const QModelIndex& Folder) const;
    // How many folders may be watched at most; below the system's own limit only in tests. -1: no limit.
    void SetWatchLimit(int Limit) { FWatchLimit = Limit; }
    // How long changes gather before they are applied, so that a burst (a database and its journal) is
    // applied once.
    void SetChangeDelay(int Msec);

    void SetIcons(const QIcon& Folder, const QIcon& File);

signals:
    // A folder was listed for the first time.
    void directoryLoaded(const QString& Path);

private:
    struct TNode;
    using TNodeList = std::vector<std::unique_ptr<TNode>>;
    // Whether A goes before B: folders first, then by name as people count.
    static bool Before(const TNode& A, const TNode& B);
    // Nodes for the entries of a folder, in order.
    static TNodeList MakeNodes(std::vector<TFileEntry> Entries, TNode* Parent);
    TNode* NodeOf(const QModelIndex& Index) const;
    QModelIndex IndexOf(const TNode* Node) const;
    int RowOf(const TNode* Node) const;
    // The child of that name, looked for among the folders first.
    TNode* FindChild(const TNode* Folder, QStringView Name) const;
    // The same among the kind DirFirst first, for names asked in the order of the rows: From holds, for
    // files and for folders, a row that no later name goes before, and is moved on; with Gallop the
    // search steps out from there.
    TNode* FindChild(const TNode* Folder, const QString& Key, QStringView Name, bool DirFirst,
        size_t (&From)[2], bool Gallop = true) const;
    TNode* Find(const QString& Path, bool List, bool Nearest = false);
    // The row of a link as it is now: what its target turned into is reported nowhere, so a link on the
    // way to a path is looked at when the path is gone to. Nullptr when it has gone.
    TNode* Current(TNode* Link);
    void List(TNode* Node);
    void Update(TNode* Node);
    // A row that stays: it shows whether it is a link now, and a listed folder that is another one now
    // goes to Again, to be read again once the rows have changed.
    void Keep(TNode* Child, bool IsSymLink, std::vector<TNode*>& Again);
    // Reads a listed folder again now, or once it shows.
    void ReadAgain(TNode* Node);
    // Brings names of a listed folder up to date with the file system, at once.
    void ApplyNames(TNode* Folder, const QList<QString>& Names);
    // Removes the rows Gone (ascending) and adds the nodes Added (in order) as one batch: in runs of
    // rows when there are few, or else in one change of the folder's rows, so that the proxy and the
    // view go over the folder once.
    void Change(TNode* Folder, std::vector<size_t> Gone, TNodeList Added);
    // A collapsed folder with changes not applied yet.
    bool Waiting(const TNode* Node) const;
    bool Shown(const TNode* Node) const;
    bool Followed(const TNode* Node) const;
    // Whether a listed folder is still the one that was listed (not another put in its place).
    bool SameFolder(const TNode* Node) const;
    static void NoteIdentity(TNode* Node);
    void Watch(TNode* Node);
    // Drops the watches and noted changes of a node and everything listed below it.
    void Forget(TNode* Node);
    // Drops the node's own watch.
    void Unwatch(TNode* Node);
    void ReadEvents();
    void Note(TNode* Node, const QString& Name);
    // Notes the links of a shown folder and of the shown folders below it: what their targets turn
    // into is reported nowhere.
    void NoteLinks(TNode* Node);
    void MarkStale(TNode* Node);
    void Dirty(TNode* Node);
    void ApplyChanges();

    std::unique_ptr<TNode> FRoot;
    QIcon FFolderIcon;
    QIcon FFileIcon;
    int FNotify = -1;
    QSocketNotifier* FNotifier = nullptr;
    QTimer* FChanged = nullptr;
    int FWatchLimit = -1;
    // Watches by descriptor: the folders listed under a path; two paths to one folder share a descriptor.
    std::unordered_map<int, std::vector<TNode*>> FWatches;
    // Listed folders with changes not applied yet.
    std::unordered_set<TNode*> FDirty;
    // Listed folders whose changes are not reported.
    std::unordered_set<TNode*> FUnfollowed;
};
