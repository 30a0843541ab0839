#include "platform/FileTreeModel.h"
#include "platform/CodePage.h"
#include "platform/NameOrder.h"
#include <QApplication>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// The last name of a path without trailing separators; "/" for the root.
QString LastName(const QString& Path)
{
    if (Path == QLatin1String("/"))
        return Path;
    return Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1);
}

// What the file system says about one name of an open folder, following a link for its kind.
void ReadKind(int Folder, const char* Name, unsigned char Type, TFileEntry& Entry)
{
    struct stat st;
    if (Type == DT_UNKNOWN) {
        if (fstatat(Folder, Name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        Type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    if (Type == DT_LNK) {
        Entry.IsSymLink = true;
        Entry.IsDir = fstatat(Folder, Name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    } else {
        Entry.IsDir = Type == DT_DIR;
    }
}

constexpr uint32_t WatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

// Beyond this many changed names, and beyond half the names a folder holds, the folder is read again as a
// whole, which then costs less than looking at each name. A burst in a big folder stays well below.
constexpr qsizetype MaxNotedNames = 256;

// Beyond this many runs of rows that come or go at once, a folder's rows change in one step: every run
// costs the sort proxy a pass over the folder's rows, the one step a single pass.
constexpr size_t MaxRuns = 32;

QString ChildPath(const QString& Folder, QStringView Name)
{
    return Folder.endsWith(QLatin1Char('/')) ? Folder + Name.toString()
                                             : Folder + QLatin1Char('/') + Name.toString();
}

// File systems whose watches do not report every change: network file systems report only the changes
// made through this machine, and the kernel's own (processes, devices) report none.
bool ChangesUnreported(const QByteArray& Path)
{
    struct statfs fs;
    if (statfs(Path.constData(), &fs) != 0)
        return false;
    switch (static_cast<uint32_t>(fs.f_type)) {
    case 0x6969: // NFS
    case 0x517B: // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE: sshfs and the like
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x5346414F: // AFS
    case 0x73757245: // Coda
    case 0x9FA0: // proc
    case 0x62656572: // sysfs
    case 0x64626720: // debugfs
    case 0x74726163: // tracefs
    case 0x27E0EB: // cgroup
    case 0x63677270: // cgroup2
    case 0x62656570: // configfs
    case 0x73636673: // securityfs
        return true;
    default:
        return false;
    }
}

} // namespace

bool HiddenName(QStringView Name)
{
    return Name.startsWith(QLatin1Char('.')) && Name != QLatin1String(".") && Name != QLatin1String("..");
}

TFileEntry FileEntryOf(const QString& Path)
{
    TFileEntry entry;
    entry.Path = Path;
    entry.Name = LastName(Path);
    entry.IsHidden = HiddenName(entry.Name);
    const QByteArray native = CodePage::EncodeName(Path);
    struct stat st;
    if (native.isEmpty() || lstat(native.constData(), &st) != 0)
        return entry;
    entry.Exists = true;
    entry.IsSymLink = S_ISLNK(st.st_mode);
    if (entry.IsSymLink)
        entry.IsDir = stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    else
        entry.IsDir = S_ISDIR(st.st_mode);
    return entry;
}

std::vector<TFileEntry> ReadFolder(const QString& Path, bool* Readable)
{
    std::vector<TFileEntry> entries;
    DIR* dir = opendir(CodePage::EncodeName(Path).constData());
    if (Readable)
        *Readable = dir != nullptr;
    if (!dir)
        return entries;
    const int fd = dirfd(dir);
    const QString prefix = Path.endsWith(QLatin1Char('/')) ? Path : Path + QLatin1Char('/');
    while (const dirent* item = readdir(dir)) {
        const char* name = item->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        TFileEntry entry;
        entry.Name = CodePage::DecodeName(QByteArray(name));
        entry.Path = prefix + entry.Name;
        entry.Exists = true;
        entry.IsHidden = name[0] == '.';
        ReadKind(fd, name, item->d_type, entry);
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    return entries;
}

QString DisplayName(const QString& Name)
{
    QString shown = Name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t c = shown.at(i).unicode();
        // A byte kept from a name that is not UTF-8; the low half of a real pair stays.
        if (c >= 0xDC80 && c <= 0xDCFF && !(i > 0 && shown.at(i - 1).isHighSurrogate()))
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

bool ListedBefore(const TFileEntry& A, const TFileEntry& B)
{
    if (A.IsDir != B.IsDir)
        return A.IsDir;
    return NameOrder::Compare(A.Name, B.Name) < 0;
}

namespace {

// The children of a folder: one array cut into blocks, so that a row made or removed in a folder of many
// thousand entries moves no more than a block's worth of them and a few block starts. Rows are found by
// the block starts, one binary search.
template <class T> class TBlockList {
public:
    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    const T& operator[](size_t At) const
    {
        const size_t block = BlockOf(At);
        return FBlocks[block][At - FStarts[block]];
    }
    template <class F> void ForEach(F Call) const
    {
        for (const std::vector<T>& block : FBlocks)
            for (const T& item : block)
                Call(item);
    }
    // Every item, in order, leaving the list empty.
    std::vector<T> TakeAll()
    {
        std::vector<T> all;
        all.reserve(FSize);
        for (std::vector<T>& block : FBlocks)
            all.insert(
                all.end(), std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
        FBlocks.clear();
        FStarts.clear();
        FSize = 0;
        return all;
    }
    void Assign(std::vector<T> Items)
    {
        FBlocks.clear();
        FStarts.clear();
        FSize = Items.size();
        for (size_t at = 0; at < Items.size(); at += Size) {
            const size_t end = std::min(Items.size(), at + Size);
            FStarts.push_back(at);
            FBlocks.emplace_back(
                std::make_move_iterator(Items.begin() + at), std::make_move_iterator(Items.begin() + end));
        }
    }
    void Insert(size_t At, T Item)
    {
        if (FBlocks.empty()) {
            FBlocks.emplace_back();
            FStarts.push_back(0);
        }
        const size_t block = At == FSize ? FBlocks.size() - 1 : BlockOf(At);
        std::vector<T>& items = FBlocks[block];
        items.insert(items.begin() + (At - FStarts[block]), std::move(Item));
        ++FSize;
        if (items.size() >= 2 * Size) {
            std::vector<T> half(
                std::make_move_iterator(items.begin() + Size), std::make_move_iterator(items.end()));
            items.resize(Size);
            FBlocks.insert(FBlocks.begin() + block + 1, std::move(half));
            FStarts.insert(FStarts.begin() + block + 1, 0);
        }
        Recount(block);
    }
    // A run of rows at once; a long one costs as much as building the list anew.
    void Insert(size_t At, std::vector<T> Items)
    {
        if (Items.size() <= FBlocks.size()) {
            for (T& item : Items)
                Insert(At++, std::move(item));
            return;
        }
        std::vector<T> all = TakeAll();
        all.insert(
            all.begin() + At, std::make_move_iterator(Items.begin()), std::make_move_iterator(Items.end()));
        Assign(std::move(all));
    }
    void Erase(size_t First, size_t Last)
    {
        if (Last - First > FBlocks.size()) {
            std::vector<T> all = TakeAll();
            all.erase(all.begin() + First, all.begin() + Last);
            Assign(std::move(all));
            return;
        }
        for (size_t left = Last - First; left > 0; --left)
            EraseOne(First);
    }

private:
    static constexpr size_t Size = 512;

    size_t BlockOf(size_t At) const
    {
        return size_t(std::upper_bound(FStarts.begin(), FStarts.end(), At) - FStarts.begin()) - 1;
    }
    void Recount(size_t From)
    {
        for (size_t block = std::max<size_t>(From, 1); block < FBlocks.size(); ++block)
            FStarts[block] = FStarts[block - 1] + FBlocks[block - 1].size();
    }
    void EraseOne(size_t At)
    {
        size_t block = BlockOf(At);
        std::vector<T>& items = FBlocks[block];
        items.erase(items.begin() + (At - FStarts[block]));
        --FSize;
        // Small blocks join their neighbour, so that the number of blocks stays in proportion.
        if (block + 1 < FBlocks.size() && items.size() + FBlocks[block + 1].size() <= Size) {
            std::vector<T>& next = FBlocks[block + 1];
            items.insert(
                items.end(), std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
            FBlocks.erase(FBlocks.begin() + block + 1);
            FStarts.erase(FStarts.begin() + block + 1);
        } else if (items.empty()) {
            FBlocks.erase(FBlocks.begin() + block);
            FStarts.erase(FStarts.begin() + block);
            if (block > 0)
                --block;
            if (!FStarts.empty())
                FStarts[0] = 0;
        }
        Recount(block);
    }

    std::vector<std::vector<T>> FBlocks;
    // The row of each block's first entry.
    std::vector<size_t> FStarts;
    size_t FSize = 0;
};

} // namespace

struct TFileTreeModel::TNode {
    TFileEntry Entry;
    QString Key; // the name's sort key, made once
    TNode* Parent = nullptr;
    // Where it stood among its parent's children when last looked at. Rows that come and go before it
    // leave it behind; RowOf finds it again by its place in the order, so that a change moves no row
    // numbers but its own.
    mutable int Row = 0;
    bool Listed = false;
    bool Readable = false; // what it holds could be read when it was last listed
    bool Open = true; // the view has not collapsed it
    bool Stale = false; // to be read again as a whole: changes were lost or went unreported
    bool Unreported = false; // its watch does not report every change
    int Watch = -1;
    // The folder that was listed, to tell it from another put in its place under the same name.
    dev_t Device = 0;
    ino_t Inode = 0;
    // Names changed since the folder was last brought up to date.
    QSet<QString> Changed;
    TBlockList<std::unique_ptr<TNode>> Children;
};

namespace {

// Where (IsDir, Name) goes among Children: folders first, then by name as people count. Every child
// before From goes before it. With Gallop the search steps out from From by steps that grow: names
// looked for in the order of the rows are each found near where the last one was, which touches few of
// a big folder's nodes.
template <class TChildren>
size_t LowerBoundIn(const TChildren& Children, bool IsDir, const QString& Key, QStringView Name,
    size_t From = 0, bool Gallop = false)
{
    const auto before = [&](size_t Row) {
        const auto& child = *Children[Row];
        return child.Entry.IsDir != IsDir
            ? child.Entry.IsDir
            : NameOrder::CompareKeys(Key, Name, child.Key, child.Entry.Name) > 0;
    };
    size_t low = std::min(From, Children.size()), high = Children.size();
    if (Gallop) {
        for (size_t step = 1; low < high; step *= 2) {
            const size_t probe = std::min(low + step, high) - 1;
            if (!before(probe)) {
                high = probe;
                break;
            }
            low = probe + 1;
        }
    }
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (before(mid))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

} // namespace

TFileTreeModel::TFileTreeModel(QObject* Parent)
    : QAbstractItemModel(Parent)
    , FRoot(std::make_unique<TNode>())
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        SetIcons(QApplication::style()->standardIcon(QStyle::SP_DirIcon),
            QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    auto top = std::make_unique<TNode>();
    top->Entry = FileEntryOf(QStringLiteral("/"));
    top->Key = NameOrder::SortKey(top->Entry.Name);
    top->Parent = FRoot.get();
    FRoot->Children.Insert(0, std::move(top));
    FRoot->Listed = true;

    // Changes come in bursts (a copy, a database writing its journal at every commit): they gather a
    // moment, in the system's queue, so that a busy folder wakes the program a few times a second and
    // not at every change, and a name that came and went meanwhile moves no row.
    FChanged = new QTimer(this);
    FChanged->setSingleShot(true);
    FChanged->setInterval(100);
    FNotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FNotify >= 0) {
        FNotifier = new QSocketNotifier(FNotify, QSocketNotifier::Read, this);
        connect(FNotifier, &QSocketNotifier::activated, this, [this] {
            ReadEvents();
            FNotifier->setEnabled(false);
            FChanged->start();
        });
    }
    connect(FChanged, &QTimer::timeout, this, [this] {
        if (FNotifier) {
            ReadEvents();
            FNotifier->setEnabled(true);
        }
        ApplyChanges();
    });
}

TFileTreeModel::~TFileTreeModel()
{
    delete FNotifier;
    if (FNotify >= 0)
        close(FNotify);
}

void TFileTreeModel::SetIcons(const QIcon& Folder, const QIcon& File)
{
    FFolderIcon = Folder;
    FFileIcon = File;
}

void TFileTreeModel::SetChangeDelay(int Msec)
{
    FChanged->setInterval(Msec);
}

TFileTreeModel::TNode* TFileTreeModel::NodeOf(const QModelIndex& Index) const
{
    return Index.isValid() ? static_cast<TNode*>(Index.internalPointer()) : FRoot.get();
}

QModelIndex TFileTreeModel::IndexOf(const TNode* Node) const
{
    if (!Node || Node == FRoot.get())
        return QModelIndex();
    return createIndex(RowOf(Node), 0, const_cast<TNode*>(Node));
}

int TFileTreeModel::RowOf(const TNode* Node) const
{
    const auto& siblings = Node->Parent->Children;
    if (size_t(Node->Row) < siblings.size() && siblings[size_t(Node->Row)].get() == Node)
        return Node->Row;
    size_t row = LowerBoundIn(siblings, Node->Entry.IsDir, Node->Key, Node->Entry.Name);
    // Never expected: the children are always in order. A wrong row would hand the view another node.
    if (row >= siblings.size() || siblings[row].get() != Node) {
        Q_ASSERT(false);
        for (row = 0; row < siblings.size() && siblings[row].get() != Node; ++row) { }
    }
    Node->Row = int(row);
    return Node->Row;
}

TFileTreeModel::TNode* TFileTreeModel::FindChild(const TNode* Folder, QStringView Name) const
{
    size_t from[2] = { 0, 0 };
    return FindChild(Folder, NameOrder::SortKey(Name), Name, true, from, false);
}

TFileTreeModel::TNode* TFileTreeModel::FindChild(const TNode* Folder, const QString& Key, QStringView Name,
    bool DirFirst, size_t (&From)[2], bool Gallop) const
{
    for (const bool isDir : { DirFirst, !DirFirst }) {
        const size_t row = LowerBoundIn(Folder->Children, isDir, Key, Name, From[isDir], Gallop);
        From[isDir] = row;
        if (row < Folder->Children.size()) {
            TNode* child = Folder->Children[row].get();
            if (child->Entry.IsDir == isDir && child->Entry.Name == Name) {
                child->Row = int(row);
                return child;
            }
        }
    }
    return nullptr;
}

QModelIndex TFileTreeModel::index(int Row, int Column, const QModelIndex& Parent) const
{
    const TNode* node = NodeOf(Parent);
    if (Row < 0 || Column != 0 || size_t(Row) >= node->Children.size())
        return QModelIndex();
    TNode* child = node->Children[size_t(Row)].get();
    // Written only when it moved: the view and its proxy ask for every row of a folder at each change.
    if (child->Row != Row)
        child->Row = Row;
    return createIndex(Row, Column, child);
}

QModelIndex TFileTreeModel::parent(const QModelIndex& Index) const
{
    if (!Index.isValid())
        return QModelIndex();
    return IndexOf(NodeOf(Index)->Parent);
}

int TFileTreeModel::rowCount(const QModelIndex& Parent) const
{
    if (Parent.column() > 0)
        return 0;
    return int(NodeOf(Parent)->Children.size());
}

int TFileTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool TFileTreeModel::hasChildren(const QModelIndex& Parent) const
{
    if (!Parent.isValid())
        return true;
    if (Parent.column() > 0)
        return false;
    const TNode* node = NodeOf(Parent);
    return node->Entry.IsDir && (!node->Listed || !node->Children.empty() || Waiting(node));
}

bool TFileTreeModel::Waiting(const TNode* Node) const
{
    return !Node->Open && FDirty.count(const_cast<TNode*>(Node)) > 0;
}

bool TFileTreeModel::canFetchMore(const QModelIndex& Parent) const
{
    // A collapsed folder with changes not applied yet may hold more than it lists: it can be opened
    // even when it lists nothing (or nothing the view shows), and shows them once open.
    const TNode* node = NodeOf(Parent);
    return Parent.column() <= 0 && node->Entry.IsDir && (!node->Listed || Waiting(node));
}

void TFileTreeModel::fetchMore(const QModelIndex& Parent)
{
    // The changes of a listed folder wait until the view shows it (SetShown): the view asks from
    // within its layout, where rows must not change in one step.
    TNode* node = NodeOf(Parent);
    if (Parent.column() <= 0 && node->Entry.IsDir)
        List(node);
}

QVariant TFileTreeModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid())
        return QVariant();
    const TFileEntry& entry = NodeOf(Index)->Entry;
    switch (Role) {
    case Qt::DisplayRole:
        return DisplayName(entry.Name);
    case Qt::EditRole:
        return entry.Name;
    case Qt::DecorationRole:
        return entry.IsDir ? FFolderIcon : FFileIcon;
    default:
        return QVariant();
    }
}

Qt::ItemFlags TFileTreeModel::flags(const QModelIndex& Index) const
{
    if (!Index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!NodeOf(Index)->Entry.IsDir)
        result |= Qt::ItemNeverHasChildren;
    return result;
}

const TFileEntry* TFileTreeModel::Entry(const QModelIndex& Index) const
{
    return Index.isValid() ? &NodeOf(Index)->Entry : nullptr;
}

QString TFileTreeModel::filePath(const QModelIndex& Index) const
{
    return Index.isValid() ? NodeOf(Index)->Entry.Path : QString();
}

bool TFileTreeModel::SameFolder(const TNode* Node) const
{
    struct stat st;
    return stat(CodePage::EncodeName(Node->Entry.Path).constData(), &st) == 0 && st.st_dev == Node->Device
        && st.st_ino == Node->Inode;
}

// Which folder is listed, so that another one put in its place is told from it.
void TFileTreeModel::NoteIdentity(TNode* Node)
{
    struct stat st;
    if (stat(CodePage::EncodeName(Node->Entry.Path).constData(), &st) == 0) {
        Node->Device = st.st_dev;
        Node->Inode = st.st_ino;
    }
}

bool TFileTreeModel::Before(const TNode& A, const TNode& B)
{
    if (A.Entry.IsDir != B.Entry.IsDir)
        return A.Entry.IsDir;
    return NameOrder::CompareKeys(A.Key, A.Entry.Name, B.Key, B.Entry.Name) < 0;
}

// Folders first, then by name as people count; only identical names would tie. The nodes are made in
// that order, so that going over a folder's rows, as the view and its proxy do at every change, goes
// through memory in order.
TFileTreeModel::TNodeList TFileTreeModel::MakeNodes(std::vector<TFileEntry> Entries, TNode* Parent)
{
    std::vector<QString> keys;
    keys.reserve(Entries.size());
    for (const TFileEntry& entry : Entries)
        keys.push_back(NameOrder::SortKey(entry.Name));
    std::vector<size_t> order(Entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (Entries[a].IsDir != Entries[b].IsDir)
            return Entries[a].IsDir;
        return NameOrder::CompareKeys(keys[a], Entries[a].Name, keys[b], Entries[b].Name) < 0;
    });
    TNodeList nodes;
    nodes.reserve(Entries.size());
    for (size_t i : order) {
        auto node = std::make_unique<TNode>();
        node->Key = std::move(keys[i]);
        node->Entry = std::move(Entries[i]);
        node->Parent = Parent;
        nodes.push_back(std::move(node));
    }
    return nodes;
}

void TFileTreeModel::List(TNode* Node)
{
    if (Node->Listed)
        return;
    Node->Listed = true;
    NoteIdentity(Node);
    // Watched before it is read, so that nothing made in between goes unreported.
    Watch(Node);
    TNodeList children = MakeNodes(ReadFolder(Node->Entry.Path, &Node->Readable), Node);
    if (!children.empty()) {
        beginInsertRows(IndexOf(Node), 0, int(children.size()) - 1);
        for (size_t row = 0; row < children.size(); ++row)
            children[row]->Row = int(row);
        Node->Children.Assign(std::move(children));
        endInsertRows();
    }
    emit directoryLoaded(Node->Entry.Path);
}

void TFileTreeModel::Refresh(const QModelIndex& Index)
{
    Update(NodeOf(Index));
}

void TFileTreeModel::Update(TNode* Node)
{
    if (!Node->Listed || Node == FRoot.get())
        return;
    Node->Stale = false;
    Node->Changed.clear();
    FDirty.erase(Node);
    // Another folder was put in its place: what was watched is no longer what is listed. The folders
    // listed below keep their own watches: one that is still the same folder goes on being followed,
    // another is read again below.
    if (!SameFolder(Node)) {
        Unwatch(Node);
        NoteIdentity(Node);
    }
    Watch(Node);
    TNodeList fresh = MakeNodes(ReadFolder(Node->Entry.Path, &Node->Readable), Node);

    // Both in one order: a single walk pairs what stays with what is read now. A name that turned from a
    // file into a folder or back goes, with whatever was listed below it, and comes back as new.
    std::vector<size_t> gone;
    TNodeList added;
    std::vector<TNode*> again;
    const size_t count = Node->Children.size();
    size_t at = 0;
    for (std::unique_ptr<TNode>& now : fresh) {
        while (at < count && Before(*Node->Children[at], *now))
            gone.push_back(at++);
        TNode* child = at < count ? Node->Children[at].get() : nullptr;
        if (!child || child->Entry.IsDir != now->Entry.IsDir || child->Entry.Name != now->Entry.Name) {
            added.push_back(std::move(now));
            continue;
        }
        ++at;
        Keep(child, now->Entry.IsSymLink, again);
    }
    while (at < count)
        gone.push_back(at++);
    Change(Node, std::move(gone), std::move(added));
    for (TNode* child : again)
        ReadAgain(child);
}

void TFileTreeModel::Keep(TNode* Child, bool IsSymLink, std::vector<TNode*>& Again)
{
    if (Child->Entry.IsSymLink != IsSymLink) {
        Child->Entry.IsSymLink = IsSymLink;
        const QModelIndex changed = IndexOf(Child);
        emit dataChanged(changed, changed);
    }
    if (Child->Listed && !SameFolder(Child))
        Again.push_back(Child);
}

void TFileTreeModel::ReadAgain(TNode* Node)
{
    // Another folder in the place of a listed one keeps the row, and shows what it holds.
    if (Shown(Node))
        Update(Node);
    else
        MarkStale(Node);
}

void TFileTreeModel::Change(TNode* Folder, std::vector<size_t> Gone, TNodeList Added)
{
    if (Gone.empty() && Added.empty())
        return;
    // Where each new row goes among the rows that stay.
    std::vector<size_t> places;
    places.reserve(Added.size());
    size_t lowest = 0; // the nodes come in order, and so do their places
    for (const std::unique_ptr<TNode>& node : Added) {
        const size_t at
            = LowerBoundIn(Folder->Children, node->Entry.IsDir, node->Key, node->Entry.Name, lowest, true);
        lowest = at;
        places.push_back(at - size_t(std::lower_bound(Gone.begin(), Gone.end(), at) - Gone.begin()));
    }
    size_t runs = 0;
    for (size_t i = 0; i < Gone.size(); ++i)
        runs += i == 0 || Gone[i] != Gone[i - 1] + 1;
    for (size_t i = 0; i < places.size(); ++i)
        runs += i == 0 || places[i] != places[i - 1];
    const QModelIndex parent = IndexOf(Folder);

    if (runs <= MaxRuns) {
        for (size_t end = Gone.size(); end > 0;) {
            size_t first = end - 1;
            while (first > 0 && Gone[first - 1] + 1 == Gone[first])
                --first;
            const size_t from = Gone[first], to = Gone[end - 1];
            beginRemoveRows(parent, int(from), int(to));
            for (size_t row = from; row <= to; ++row)
                if (Folder->Children[row]->Listed)
                    Forget(Folder->Children[row].get());
            Folder->Children.Erase(from, to + 1);
            endRemoveRows();
            end = first;
        }
        size_t inserted = 0;
        for (size_t first = 0; first < Added.size();) {
            size_t last = first + 1;
            while (last < Added.size() && places[last] == places[first])
                ++last;
            const size_t at = places[first] + inserted;
            TNodeList run(std::make_move_iterator(Added.begin() + ptrdiff_t(first)),
                std::make_move_iterator(Added.begin() + ptrdiff_t(last)));
            for (size_t k = 0; k < run.size(); ++k)
                run[k]->Row = int(at + k);
            beginInsertRows(parent, int(at), int(at + run.size()) - 1);
            Folder->Children.Insert(at, std::move(run));
            endInsertRows();
            inserted += last - first;
            first = last;
        }
        return;
    }

    // The folder's rows in one step; the persistent indexes (the view's open folders, its focus) follow
    // the rows that stay.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    TNodeList old = Folder->Children.TakeAll();
    TNodeList rows;
    rows.reserve(old.size() - Gone.size() + Added.size());
    std::unordered_set<const TNode*> dropped;
    size_t next = 0, survivors = 0;
    for (size_t row = 0, g = 0; row < old.size(); ++row) {
        if (g < Gone.size() && Gone[g] == row) {
            ++g;
            dropped.insert(old[row].get());
            if (old[row]->Listed)
                Forget(old[row].get());
            continue;
        }
        for (; next < Added.size() && places[next] == survivors; ++next)
            rows.push_back(std::move(Added[next]));
        rows.push_back(std::move(old[row]));
        ++survivors;
    }
    for (; next < Added.size(); ++next)
        rows.push_back(std::move(Added[next]));
    for (size_t row = 0; row < rows.size(); ++row)
        rows[row]->Row = int(row);
    Folder->Children.Assign(std::move(rows));
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        const TNode* node = static_cast<const TNode*>(index.internalPointer());
        bool gone = false;
        for (const TNode* up = node; up && !gone; up = up->Parent)
            gone = dropped.count(up) > 0;
        after << (gone ? QModelIndex() : createIndex(RowOf(node), index.column(), const_cast<TNode*>(node)));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void TFileTreeModel::ApplyNames(TNode* Folder, const QList<QString>& Names)
{
    std::vector<size_t> gone;
    std::vector<TFileEntry> made;
    std::vector<TNode*> again;
    // Looked for in the order of the rows, each from where the one before it was found.
    std::vector<std::pair<QString, const QString*>> keyed;
    keyed.reserve(size_t(Names.size()));
    for (const QString& name : Names)
        keyed.emplace_back(NameOrder::SortKey(name), &name);
    std::sort(keyed.begin(), keyed.end(), [](const auto& A, const auto& B) {
        return NameOrder::CompareKeys(A.first, *A.second, B.first, *B.second) < 0;
    });
    size_t from[2] = { 0, 0 };
    for (const auto& [key, namePtr] : keyed) {
        const QString& name = *namePtr;
        TFileEntry now = FileEntryOf(ChildPath(Folder->Entry.Path, name));
        if (TNode* listed = FindChild(Folder, key, name, now.IsDir, from)) {
            if (now.Exists && now.IsDir == listed->Entry.IsDir) {
                Keep(listed, now.IsSymLink, again);
                continue;
            }
            gone.push_back(size_t(RowOf(listed)));
        }
        if (now.Exists)
            made.push_back(std::move(now));
    }
    std::sort(gone.begin(), gone.end());
    Change(Folder, std::move(gone), MakeNodes(std::move(made), Folder));
    for (TNode* node : again)
        ReadAgain(node);
}

QModelIndex TFileTreeModel::index(const QString& Path)
{
    return IndexOf(Find(Path, true));
}

QModelIndex TFileTreeModel::Nearest(const QString& Path)
{
    return IndexOf(Find(Path, true, true));
}

QModelIndex TFileTreeModel::FindIndex(const QString& Path) const
{
    return IndexOf(const_cast<TFileTreeModel*>(this)->Find(Path, false));
}

TFileTreeModel::TNode* TFileTreeModel::Find(const QString& Path, bool ListFolders, bool Nearest)
{
    if (!Path.startsWith(QLatin1Char('/')))
        return nullptr;
    // "." and ".." are resolved by name first, as "Go..." resolves them: looked up in a folder, they
    // would list the folder again as a row of its own.
    QList<QStringView> names;
    for (const QStringView name : QStringView(Path).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (name == QLatin1String("..")) {
            if (!names.isEmpty())
                names.removeLast();
        } else if (name != QLatin1String(".")) {
            names.append(name);
        }
    }
    TNode* node = FRoot->Children[0].get();
    for (const QStringView name : std::as_const(names)) {
        if (!node->Entry.IsDir)
            return Nearest ? node : nullptr;
        if (!node->Listed) {
            if (!ListFolders)
                return nullptr;
            List(node);
        }
        TNode* child = FindChild(node, name);
        // Made since the folder was listed, and not picked up yet. A folder that may be entered but not
        // listed shows none of what it holds, also when its path names it.
        if (!child && ListFolders && node->Readable) {
            ApplyNames(node, { name.toString() });
            child = FindChild(node, name);
        }
        if (child && ListFolders && child->Entry.IsSymLink)
            child = Current(child);
        if (!child)
            return Nearest ? node : nullptr;
        node = child;
    }
    return node;
}

TFileTreeModel::TNode* TFileTreeModel::Current(TNode* Link)
{
    const TFileEntry now = FileEntryOf(Link->Entry.Path);
    if (now.IsSymLink && now.IsDir == Link->Entry.IsDir && (!Link->Listed || SameFolder(Link)))
        return Link;
    TNode* folder = Link->Parent;
    const QString name = Link->Entry.Name;
    ApplyNames(folder, { name });
    TNode* current = FindChild(folder, name);
    // Read now, not once it shows: the way goes on through it.
    if (current && current->Stale)
        Update(current);
    return current;
}

bool TFileTreeModel::Shown(const TNode* Node) const
{
    for (const TNode* node = Node; node && node != FRoot.get(); node = node->Parent)
        if (!node->Open)
            return false;
    return true;
}

bool TFileTreeModel::Followed(const TNode* Node) const
{
    return Node->Watch >= 0 && !Node->Unreported;
}

bool TFileTreeModel::Follows(const QModelIndex& Folder) const
{
    const TNode* node = NodeOf(Folder);
    return node->Listed && Followed(node);
}

void TFileTreeModel::SetShown(const QModelIndex& Folder, bool Show)
{
    TNode* node = NodeOf(Folder);
    if (node == FRoot.get() || node->Open == Show)
        return;
    node->Open = Show;
    if (!Show) {
        // What goes unreported while it is hidden is read when it shows again.
        for (TNode* unfollowed : FUnfollowed)
            for (const TNode* above = unfollowed; above; above = above->Parent)
                if (above == node) {
                    MarkStale(unfollowed);
                    break;
                }
        return;
    }
    if (!Shown(node))
        return;
    // The links on the way to it as well as those in it.
    for (TNode* up = node; up->Parent != FRoot.get(); up = up->Parent)
        if (up->Entry.IsSymLink)
            Note(up->Parent, up->Entry.Name);
    NoteLinks(node);
    // Applied once the view has finished showing it: the view calls in here while it lays itself out.
    if (!FDirty.empty())
        QTimer::singleShot(0, this, [this] { ApplyChanges(); });
}

void TFileTreeModel::NoteLinks(TNode* Node)
{
    if (!Node->Listed)
        return;
    Node->Children.ForEach([this, Node](const std::unique_ptr<TNode>& child) {
        if (child->Entry.IsSymLink)
            Note(Node, child->Entry.Name);
        if (child->Listed && child->Open)
            NoteLinks(child.get());
    });
}

void TFileTreeModel::ReadUnfollowed()
{
    // Marked first, so that a folder read as a whole is not also asked about its links: each is read once.
    for (TNode* node : FUnfollowed)
        if (Shown(node))
            MarkStale(node);
    NoteLinks(FRoot->Children[0].get());
    ApplyChanges();
}

void TFileTreeModel::Watch(TNode* Node)
{
    if (Node->Watch < 0 && FNotify >= 0 && (FWatchLimit < 0 || FWatches.size() < size_t(FWatchLimit))) {
        const QByteArray path = CodePage::EncodeName(Node->Entry.Path);
        const int wd = inotify_add_watch(FNotify, path.constData(), WatchedEvents);
        if (wd >= 0) {
            Node->Watch = wd;
            FWatches[wd].push_back(Node);
            Node->Unreported = ChangesUnreported(path);
        }
    }
    if (Followed(Node))
        FUnfollowed.erase(Node);
    else
        FUnfollowed.insert(Node);
}

void TFileTreeModel::Forget(TNode* Node)
{
    Node->Children.ForEach([this](const std::unique_ptr<TNode>& child) {
        if (child->Listed)
            Forget(child.get());
    });
    FDirty.erase(Node);
    FUnfollowed.erase(Node);
    Unwatch(Node);
}

void TFileTreeModel::Unwatch(TNode* Node)
{
    if (Node->Watch < 0)
        return;
    const auto it = FWatches.find(Node->Watch);
    if (it != FWatches.end()) {
        std::erase(it->second, Node);
        if (it->second.empty()) {
            inotify_rm_watch(FNotify, Node->Watch);
            FWatches.erase(it);
        }
    }
    Node->Watch = -1;
}

void TFileTreeModel::MarkStale(TNode* Node)
{
    Node->Stale = true;
    Node->Changed.clear();
    Dirty(Node);
}

void TFileTreeModel::Dirty(TNode* Node)
{
    // A collapsed folder may now hold more than it lists: the view asks again whether it can be opened.
    if (FDirty.insert(Node).second && !Node->Open) {
        const QModelIndex folder = IndexOf(Node);
        emit dataChanged(folder, folder);
    }
}

void TFileTreeModel::Note(TNode* Node, const QString& Name)
{
    if (!Node->Stale) {
        Node->Changed.insert(Name);
        if (Node->Changed.size() > std::max(MaxNotedNames, qsizetype(Node->Children.size() / 2))) {
            MarkStale(Node);
            return;
        }
    }
    Dirty(Node);
}

void TFileTreeModel::ReadEvents()
{
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t size = read(FNotify, buffer, sizeof buffer);
        if (size <= 0)
            break;
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Changes were lost: every watched folder is read again, once it shows.
                for (const auto& [wd, nodes] : FWatches)
                    for (TNode* node : nodes)
                        MarkStale(node);
                continue;
            }
            const auto it = FWatches.find(event->wd);
            if (it == FWatches.end())
                continue;
            if (event->mask & IN_IGNORED) {
                // The folder went (its parent lists it as gone), or its file system did: no longer
                // followed, and read again when it shows.
                for (TNode* node : it->second) {
                    node->Watch = -1;
                    FUnfollowed.insert(node);
                    MarkStale(node);
                }
                FWatches.erase(it);
            } else if (event->len > 0) {
                const QString name = CodePage::DecodeName(QByteArray(event->name));
                for (TNode* node : it->second)
                    Note(node, name);
            }
        }
    }
}

void TFileTreeModel::ApplyChanges()
{
    std::vector<TNode*> due;
    for (TNode* node : FDirty)
        if (Shown(node))
            due.push_back(node);
    for (TNode* node : due) {
        // Done already, or dropped with a folder above it.
        if (FDirty.erase(node) == 0)
            continue;
        if (node->Stale) {
            Update(node);
            continue;
        }
        const QList<QString> names = node->Changed.values();
        node->Changed.clear();
        ApplyNames(node, names);
    }
}
