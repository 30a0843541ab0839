// The file system as a tree model: folders are listed when first asked for, kept in order (folders
// first, then by name as people count) and followed as the file system changes. Names and paths are held
// in the program's code page, so a name that is not valid UTF-8 is listed too and its path leads back to
// the very same file; Qt's own listing leaves such names out.
#pragma once
#include <QAbstractItemModel>
#include <QCollator>
#include <QIcon>
#include <QString>
#include <memory>
#include <unordered_map>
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
};

// The entry of a path (in the program's code page), read from the file system now.
TFileEntry FileEntryOf(const QString& Path);
// The entries of a folder in the order of the file system; none when it cannot be read.
std::vector<TFileEntry> ReadFolder(const QString& Path);
// A name as the user sees it: bytes that are not valid UTF-8 show as U+FFFD.
QString DisplayName(const QString& Name);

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
    QModelIndex index(const QString& Path);
    // The same among the folders listed so far; lists nothing.
    QModelIndex FindIndex(const QString& Path) const;
    QString filePath(const QModelIndex& Index) const;
    // The entry of a node; nullptr for an invalid index.
    const TFileEntry* Entry(const QModelIndex& Index) const;
    // Lists a listed folder again at once (changes are otherwise picked up shortly after they happen).
    void Refresh(const QModelIndex& Index);

    void SetIcons(const QIcon& Folder, const QIcon& File);

signals:
    // A folder was listed for the first time.
    void directoryLoaded(const QString& Path);

private:
    struct TNode;
    TNode* NodeOf(const QModelIndex& Index) const;
    QModelIndex IndexOf(const TNode* Node) const;
    TNode* Find(const QString& Path, bool List);
    void List(TNode* Node);
    void Update(TNode* Node);
    // Folders first, then by name as people count (numbers by their value, letter case aside).
    void Sort(std::vector<TFileEntry>& Entries) const;
    void Watch(TNode* Node);
    void Unwatch(TNode* Node);
    void ReadEvents();
    void Renumber(TNode* Node, size_t From);

    std::unique_ptr<TNode> FRoot;
    QCollator FCollator;
    QIcon FFolderIcon;
    QIcon FFileIcon;
    int FNotify = -1;
    QSocketNotifier* FNotifier = nullptr;
    QTimer* FChanged = nullptr;
    // Watches by descriptor: the folders listed under a path; two paths to one folder share a descriptor.
    std::unordered_map<int, std::vector<TNode*>> FWatches;
    std::vector<int> FPending;
};
