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

bool HiddenName(const QString& Name)
{
    return Name.startsWith(QLatin1Char('.'));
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

// Beyond this many changed names a folder is read again as a whole, which costs less than applying them
// one by one, each moving the rows after it.
constexpr qsizetype MaxNotedNames = 256;

QString ChildPath(const QString& Folder, QStringView Name)
{
    return Folder.endsWith(QLatin1Char('/')) ? Folder + Name.toString()
                                             : Folder + QLatin1Char('/') + Name.toString();
}

// File systems whose watches report only the changes made through this machine.
bool RemoteFileSystem(const QByteArray& Path)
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
        return true;
    default:
        return false;
    }
}

// Folders first, then by name as people count; only identical names would tie.
void Sort(std::vector<TFileEntry>& Entries)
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
        const int by = QStringView(keys[a]).compare(keys[b]);
        return by != 0 ? by < 0 : QStringView(Entries[a].Name).compare(Entries[b].Name) < 0;
    });
    std::vector<TFileEntry> sorted;
    sorted.reserve(Entries.size());
    for (size_t i : order)
        sorted.push_back(std::move(Entries[i]));
    Entries.swap(sorted);
}

} // namespace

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
    std::vector<T> TakeAll()
    {
        std::vector<T> all;
        all.reserve(FSize);
        for (std::vector<T>& block : FBlocks)
            all.insert(
                all.end(), std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
        return all;
    }

    std::vector<std::vector<T>> FBlocks;
    // The row of each block's first entry.
    std::vector<size_t> FStarts;
    size_t FSize = 0;
};

} // namespace

struct TFileTreeModel::TNode {
    TFileEntry Entry;
    TNode* Parent = nullptr;
    // Where it stood among its parent's children when last looked at. Rows that come and go before it
    // leave it behind; RowOf finds it again by its place in the order, so that a change moves no row
    // numbers but its own.
    mutable int Row = 0;
    bool Listed = false;
    bool Readable = false; // what it holds could be read when it was last listed
    bool Open = true; // the view has not collapsed it
    bool Stale = false; // to be read again as a whole: changes were lost or went unreported
    bool Remote = false; // its watch reports only the changes made through this machine
    int Watch = -1;
    // The folder that was listed, to tell it from another put in its place under the same name.
    dev_t Device = 0;
    ino_t Inode = 0;
    // Names changed since the folder was last brought up to date.
    QSet<QString> Changed;
    TBlockList<std::unique_ptr<TNode>> Children;
};

namespace {

// Where (IsDir, Name) goes among Children: folders first, then by name as people count.
template <class TChildren>
size_t LowerBoundIn(const TChildren& Children, bool IsDir, const QString& Key, QStringView Name)
{
    size_t low = 0, high = Children.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        const TFileEntry& entry = Children[mid]->Entry;
        const bool before
            = entry.IsDir != IsDir ? entry.IsDir : NameOrder::CompareKeyed(Key, Name, entry.Name) > 0;
        if (before)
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
    size_t row = LowerBound(Node->Parent, Node->Entry.IsDir, Node->Entry.Name);
    // Never expected: the children are always in order. A wrong row would hand the view another node.
    if (row >= siblings.size() || siblings[row].get() != Node) {
        Q_ASSERT(false);
        for (row = 0; row < siblings.size() && siblings[row].get() != Node; ++row) { }
    }
    Node->Row = int(row);
    return Node->Row;
}

size_t TFileTreeModel::LowerBound(const TNode* Folder, bool IsDir, QStringView Name) const
{
    return LowerBoundIn(Folder->Children, IsDir, NameOrder::SortKey(Name), Name);
}

TFileTreeModel::TNode* TFileTreeModel::FindChild(const TNode* Folder, QStringView Name) const
{
    const QString key = NameOrder::SortKey(Name);
    for (const bool isDir : { true, false }) {
        const size_t row = LowerBoundIn(Folder->Children, isDir, key, Name);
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
    return node->Entry.IsDir && (!node->Listed || !node->Children.empty());
}

bool TFileTreeModel::canFetchMore(const QModelIndex& Parent) const
{
    const TNode* node = NodeOf(Parent);
    return Parent.column() <= 0 && node->Entry.IsDir && !node->Listed;
}

void TFileTreeModel::fetchMore(const QModelIndex& Parent)
{
    if (canFetchMore(Parent))
        List(NodeOf(Parent));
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

void TFileTreeModel::List(TNode* Node)
{
    if (Node->Listed)
        return;
    Node->Listed = true;
    NoteIdentity(Node);
    // Watched before it is read, so that nothing made in between goes unreported.
    Watch(Node);
    std::vector<TFileEntry> entries = ReadFolder(Node->Entry.Path, &Node->Readable);
    Sort(entries);
    if (!entries.empty()) {
        beginInsertRows(IndexOf(Node), 0, int(entries.size()) - 1);
        std::vector<std::unique_ptr<TNode>> children;
        children.reserve(entries.size());
        for (TFileEntry& entry : entries) {
            auto child = std::make_unique<TNode>();
            child->Entry = std::move(entry);
            child->Parent = Node;
            child->Row = int(children.size());
            children.push_back(std::move(child));
        }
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
    // Another folder was put in its place: what was watched is no longer what is listed.
    const bool replaced = !SameFolder(Node);
    if (replaced) {
        Forget(Node);
        NoteIdentity(Node);
    }
    Watch(Node);
    std::vector<TFileEntry> entries = ReadFolder(Node->Entry.Path, &Node->Readable);
    Sort(entries);
    QHash<QString, const TFileEntry*> fresh;
    fresh.reserve(qsizetype(entries.size()));
    for (const TFileEntry& entry : entries)
        fresh.insert(entry.Name, &entry);
    const QModelIndex parent = IndexOf(Node);

    // Gone, or turned from a file into a folder or back: removed with whatever was listed below, in runs.
    const auto stays = [&](const TNode* child) {
        const auto it = fresh.constFind(child->Entry.Name);
        return it != fresh.cend() && (*it)->IsDir == child->Entry.IsDir;
    };
    for (size_t end = Node->Children.size(); end > 0;) {
        if (stays(Node->Children[end - 1].get())) {
            --end;
            continue;
        }
        size_t first = end - 1;
        while (first > 0 && !stays(Node->Children[first - 1].get()))
            --first;
        beginRemoveRows(parent, int(first), int(end) - 1);
        for (size_t i = first; i < end; ++i)
            if (Node->Children[i]->Listed)
                Forget(Node->Children[i].get());
        Node->Children.Erase(first, end);
        endRemoveRows();
        end = first;
    }

    // What stayed keeps its place in the order; new names go in between, in runs.
    size_t at = 0;
    for (size_t i = 0; i < entries.size();) {
        if (at < Node->Children.size() && Node->Children[at]->Entry.Name == entries[i].Name) {
            TNode* child = Node->Children[at].get();
            if (child->Entry.IsSymLink != entries[i].IsSymLink) {
                child->Entry.IsSymLink = entries[i].IsSymLink;
                const QModelIndex changed = IndexOf(child);
                emit dataChanged(changed, changed);
            }
            if (child->Listed && (replaced || !SameFolder(child)))
                ReadAgain(child);
            ++at;
            ++i;
            continue;
        }
        size_t last = i + 1;
        while (last < entries.size()
            && !(at < Node->Children.size() && Node->Children[at]->Entry.Name == entries[last].Name))
            ++last;
        beginInsertRows(parent, int(at), int(at + (last - i)) - 1);
        std::vector<std::unique_ptr<TNode>> added;
        for (size_t k = i; k < last; ++k) {
            auto child = std::make_unique<TNode>();
            child->Entry = std::move(entries[k]);
            child->Parent = Node;
            child->Row = int(at + (k - i));
            added.push_back(std::move(child));
        }
        Node->Children.Insert(at, std::move(added));
        endInsertRows();
        at += last - i;
        i = last;
    }
}

void TFileTreeModel::ReadAgain(TNode* Node)
{
    // Another folder in the place of a listed one keeps the row, and shows what it holds.
    if (Shown(Node))
        Update(Node);
    else
        MarkStale(Node);
}

void TFileTreeModel::Insert(TNode* Folder, TFileEntry Entry)
{
    const size_t row = LowerBound(Folder, Entry.IsDir, Entry.Name);
    auto child = std::make_unique<TNode>();
    child->Entry = std::move(Entry);
    child->Parent = Folder;
    child->Row = int(row);
    beginInsertRows(IndexOf(Folder), int(row), int(row));
    Folder->Children.Insert(row, std::move(child));
    endInsertRows();
}

void TFileTreeModel::Remove(TNode* Folder, size_t Row)
{
    beginRemoveRows(IndexOf(Folder), int(Row), int(Row));
    TNode* child = Folder->Children[Row].get();
    if (child->Listed)
        Forget(child);
    Folder->Children.Erase(Row, Row + 1);
    endRemoveRows();
}

void TFileTreeModel::ApplyName(TNode* Folder, const QString& Name)
{
    TFileEntry now = FileEntryOf(ChildPath(Folder->Entry.Path, Name));
    if (TNode* listed = FindChild(Folder, Name)) {
        if (now.Exists && now.IsDir == listed->Entry.IsDir) {
            if (listed->Entry.IsSymLink != now.IsSymLink) {
                listed->Entry.IsSymLink = now.IsSymLink;
                const QModelIndex changed = IndexOf(listed);
                emit dataChanged(changed, changed);
            }
            if (listed->Listed && !SameFolder(listed))
                ReadAgain(listed);
            return;
        }
        Remove(Folder, size_t(RowOf(listed)));
    }
    if (now.Exists)
        Insert(Folder, std::move(now));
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
    TNode* node = FRoot->Children[0].get();
    for (const QStringView name : QStringView(Path).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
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
            ApplyName(node, name.toString());
            child = FindChild(node, name);
        }
        if (!child)
            return Nearest ? node : nullptr;
        node = child;
    }
    return node;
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
    return Node->Watch >= 0 && !Node->Remote;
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
    // Applied once the view has finished showing it: the view calls in here while it lays itself out.
    if (Shown(node) && !FDirty.empty())
        QTimer::singleShot(0, this, [this] { ApplyChanges(); });
}

void TFileTreeModel::ReadUnfollowed()
{
    std::vector<TNode*> due;
    for (TNode* node : FUnfollowed)
        if (Shown(node))
            due.push_back(node);
    for (TNode* node : due)
        // One read may have dropped a folder listed below another.
        if (FUnfollowed.count(node))
            Update(node);
}

void TFileTreeModel::Watch(TNode* Node)
{
    if (Node->Watch < 0 && FNotify >= 0 && (FWatchLimit < 0 || FWatches.size() < size_t(FWatchLimit))) {
        const QByteArray path = CodePage::EncodeName(Node->Entry.Path);
        const int wd = inotify_add_watch(FNotify, path.constData(), WatchedEvents);
        if (wd >= 0) {
            Node->Watch = wd;
            FWatches[wd].push_back(Node);
            Node->Remote = RemoteFileSystem(path);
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
    FDirty.insert(Node);
}

void TFileTreeModel::Note(TNode* Node, const QString& Name)
{
    if (!Node->Stale) {
        Node->Changed.insert(Name);
        if (Node->Changed.size() > MaxNotedNames) {
            MarkStale(Node);
            return;
        }
    }
    FDirty.insert(Node);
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
        // In one order every time, so that a burst of changes always moves the same rows.
        QList<QString> names = node->Changed.values();
        node->Changed.clear();
        std::sort(names.begin(), names.end());
        for (const QString& name : names)
            ApplyName(node, name);
    }
}
