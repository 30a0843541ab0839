#include "platform/FileTreeModel.h"
#include "platform/CodePage.h"
#include <QApplication>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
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

std::vector<TFileEntry> ReadFolder(const QString& Path)
{
    std::vector<TFileEntry> entries;
    DIR* dir = opendir(CodePage::EncodeName(Path).constData());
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

struct TFileTreeModel::TNode {
    TFileEntry Entry;
    TNode* Parent = nullptr;
    int Row = 0;
    bool Listed = false;
    int Watch = -1;
    std::vector<std::unique_ptr<TNode>> Children;
};

TFileTreeModel::TFileTreeModel(QObject* Parent)
    : QAbstractItemModel(Parent)
    , FRoot(std::make_unique<TNode>())
{
    FCollator.setNumericMode(true);
    FCollator.setCaseSensitivity(Qt::CaseInsensitive);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        SetIcons(QApplication::style()->standardIcon(QStyle::SP_DirIcon),
            QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    auto top = std::make_unique<TNode>();
    top->Entry = FileEntryOf(QStringLiteral("/"));
    top->Parent = FRoot.get();
    FRoot->Children.push_back(std::move(top));
    FRoot->Listed = true;

    FNotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FNotify >= 0) {
        FNotifier = new QSocketNotifier(FNotify, QSocketNotifier::Read, this);
        connect(FNotifier, &QSocketNotifier::activated, this, [this] { ReadEvents(); });
    }
    // Changes come in bursts (a copy, a database and its journal): each folder is listed again once.
    FChanged = new QTimer(this);
    FChanged->setSingleShot(true);
    FChanged->setInterval(100);
    connect(FChanged, &QTimer::timeout, this, [this] {
        std::vector<int> pending;
        pending.swap(FPending);
        for (int wd : pending) {
            auto it = FWatches.find(wd);
            if (it == FWatches.end())
                continue;
            const std::vector<TNode*> nodes = it->second;
            for (TNode* node : nodes) {
                // An update before may have freed a node that shared the descriptor.
                auto now = FWatches.find(wd);
                if (now != FWatches.end()
                    && std::find(now->second.begin(), now->second.end(), node) != now->second.end())
                    Update(node);
            }
        }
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

TFileTreeModel::TNode* TFileTreeModel::NodeOf(const QModelIndex& Index) const
{
    return Index.isValid() ? static_cast<TNode*>(Index.internalPointer()) : FRoot.get();
}

QModelIndex TFileTreeModel::IndexOf(const TNode* Node) const
{
    if (!Node || Node == FRoot.get())
        return QModelIndex();
    return createIndex(Node->Row, 0, const_cast<TNode*>(Node));
}

QModelIndex TFileTreeModel::index(int Row, int Column, const QModelIndex& Parent) const
{
    const TNode* node = NodeOf(Parent);
    if (Row < 0 || Column != 0 || size_t(Row) >= node->Children.size())
        return QModelIndex();
    return createIndex(Row, Column, node->Children[Row].get());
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

void TFileTreeModel::Sort(std::vector<TFileEntry>& Entries) const
{
    // One collation key per name: a folder of many thousand files would spend most of its listing in
    // the collator otherwise.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(Entries.size());
    for (const TFileEntry& entry : Entries)
        keys.push_back(FCollator.sortKey(entry.Name));
    std::vector<size_t> order(Entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (Entries[a].IsDir != Entries[b].IsDir)
            return Entries[a].IsDir;
        const int by = keys[a].compare(keys[b]);
        return by != 0 ? by < 0 : Entries[a].Name < Entries[b].Name;
    });
    std::vector<TFileEntry> sorted;
    sorted.reserve(Entries.size());
    for (size_t i : order)
        sorted.push_back(std::move(Entries[i]));
    Entries.swap(sorted);
}

void TFileTreeModel::Renumber(TNode* Node, size_t From)
{
    for (size_t i = From; i < Node->Children.size(); ++i)
        Node->Children[i]->Row = int(i);
}

void TFileTreeModel::List(TNode* Node)
{
    if (Node->Listed)
        return;
    Node->Listed = true;
    std::vector<TFileEntry> entries = ReadFolder(Node->Entry.Path);
    Sort(entries);
    if (!entries.empty()) {
        beginInsertRows(IndexOf(Node), 0, int(entries.size()) - 1);
        Node->Children.reserve(entries.size());
        for (TFileEntry& entry : entries) {
            auto child = std::make_unique<TNode>();
            child->Entry = std::move(entry);
            child->Parent = Node;
            Node->Children.push_back(std::move(child));
        }
        Renumber(Node, 0);
        endInsertRows();
    }
    Watch(Node);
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
    // A folder whose watch went (it was removed, maybe made again under the same name) is watched anew.
    Watch(Node);
    std::vector<TFileEntry> entries = ReadFolder(Node->Entry.Path);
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
            Unwatch(Node->Children[i].get());
        Node->Children.erase(Node->Children.begin() + first, Node->Children.begin() + end);
        Renumber(Node, first);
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
            // Listed, but no longer watched: it went and came back, and what it holds is read again.
            if (child->Listed && child->Watch < 0)
                Update(child);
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
            added.push_back(std::move(child));
        }
        Node->Children.insert(Node->Children.begin() + at, std::make_move_iterator(added.begin()),
            std::make_move_iterator(added.end()));
        Renumber(Node, at);
        endInsertRows();
        at += last - i;
        i = last;
    }
}

QModelIndex TFileTreeModel::index(const QString& Path)
{
    return IndexOf(Find(Path, true));
}

QModelIndex TFileTreeModel::FindIndex(const QString& Path) const
{
    return IndexOf(const_cast<TFileTreeModel*>(this)->Find(Path, false));
}

TFileTreeModel::TNode* TFileTreeModel::Find(const QString& Path, bool ListFolders)
{
    if (!Path.startsWith(QLatin1Char('/')))
        return nullptr;
    TNode* node = FRoot->Children.front().get();
    for (const QStringView name : QStringView(Path).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!node->Entry.IsDir)
            return nullptr;
        if (!node->Listed) {
            if (!ListFolders)
                return nullptr;
            List(node);
        }
        const auto find = [&] {
            return std::find_if(node->Children.begin(), node->Children.end(),
                [&](const std::unique_ptr<TNode>& child) { return child->Entry.Name == name; });
        };
        auto it = find();
        // Made since the folder was listed, and not picked up yet.
        if (it == node->Children.end() && ListFolders) {
            Update(node);
            it = find();
        }
        if (it == node->Children.end())
            return nullptr;
        node = it->get();
    }
    return node;
}

void TFileTreeModel::Watch(TNode* Node)
{
    if (FNotify < 0 || Node->Watch >= 0)
        return;
    const int wd
        = inotify_add_watch(FNotify, CodePage::EncodeName(Node->Entry.Path).constData(), WatchedEvents);
    if (wd < 0)
        return;
    Node->Watch = wd;
    FWatches[wd].push_back(Node);
}

void TFileTreeModel::Unwatch(TNode* Node)
{
    for (const auto& child : Node->Children)
        Unwatch(child.get());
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
                // Events were lost: every folder is listed again.
                for (const auto& [wd, nodes] : FWatches)
                    FPending.push_back(wd);
            } else if (event->mask & IN_IGNORED) {
                // The folder went (or its file system did); its parent lists it as gone.
                const auto it = FWatches.find(event->wd);
                if (it != FWatches.end()) {
                    for (TNode* node : it->second)
                        node->Watch = -1;
                    FWatches.erase(it);
                }
            } else if (std::find(FPending.begin(), FPending.end(), event->wd) == FPending.end()) {
                FPending.push_back(event->wd);
            }
        }
    }
    if (!FPending.empty() && !FChanged->isActive())
        FChanged->start();
}
