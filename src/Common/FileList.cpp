/*
 * Keeps a job's file names in order, each entry holding its text and an optional chain of
 * custom-info records. While a base path is set, entries are stored with it cut off, GetPath puts
 * it back, and lookups by full path strip it first. Release routines registered per name run on an
 * entry's data when ReleaseInfo drops it. OnChange fires from FindBasePath, SetBasePath and Assign
 * only.
 */
#include "Common/FileList.h"
#include "Common/PathUtils.h"
#include "Common/xHash.h"

// File names on this platform are case-sensitive, so entries and base folders compare exactly.
namespace {
// The extension keeps its dot and counts only after the last slash or backslash: "a/b.txt" gives
// ".txt", "a.d/file" gives nothing.
QString ExtensionOf(const QString& FileName)
{
    const int dot = FileName.lastIndexOf(QLatin1Char('.'));
    const int sep = std::max(FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QLatin1Char('\\')));
    return dot > sep ? FileName.mid(dot) : QString();
}
}

TFileList::~TFileList()
{
    Clear();
}

int TFileList::Add(const QString& FileName)
{
    FList.push_back({ FileName, nullptr });
    return Count() - 1;
}

void TFileList::FindBasePath()
{
    if (!FBasePath.isEmpty() || FList.empty())
        return;
    // Narrows the first entry's folder to the prefix every entry shares, character by character;
    // "/a/bc/x" and "/a/bd/y" share "/a/b", which passes through ExtractFolder again before being
    // cut from each entry.
    QString base = ExtractFolder(FList.front().Text);
    for (size_t i = 1; i < FList.size() && !base.isEmpty(); ++i) {
        const QString& entry = FList[i].Text;
        const int n = std::min(base.size(), entry.size());
        int k = 0;
        while (k < n && base[k] == entry[k])
            ++k;
        base.truncate(k);
    }
    if (!base.isEmpty()) {
        base = ExtractFolder(base);
        FBasePath = base;
        for (auto& e : FList)
            e.Text.remove(0, base.size());
    }
    Changed();
}

void TFileList::RemoveBasePath()
{
    if (FBasePath.isEmpty())
        return;
    for (auto& e : FList)
        e.Text.prepend(FBasePath);
    FBasePath.clear();
}

void TFileList::SetBasePath(const QString& Value)
{
    RemoveBasePath();
    // The old base goes back onto each entry first, so the new base's length is cut from full
    // paths.
    FBasePath = IncludeTrailingSlash(Value);
    for (auto& e : FList)
        e.Text.remove(0, FBasePath.size());
    Changed();
}

void TFileList::Assign(const TFileList& AList)
{
    if (&AList == this) {
        Changed();
        return;
    }
    for (auto& e : FList)
        DisposeCustomInfoChain(e.Info), delete e.Info;
    FList.clear();
    for (const auto& e : AList.FList)
        FList.push_back({ e.Text, nullptr });
    FBasePath = AList.FBasePath;
    Changed();
}

int TFileList::Find(const QString& Text) const
{
    for (int i = 0; i < Count(); ++i)
        if (FList[i].Text == Text)
            return i;
    return -1;
}

void TFileList::Remove(const QString& FileName)
{
    const bool underBase = !FBasePath.isEmpty() && FileName.startsWith(FBasePath);
    // A name starting with the base is looked up relative to it; any other is compared as stored.
    const int i = Find(underBase ? FileName.mid(FBasePath.size()) : FileName);
    if (i < 0)
        return;
    ReleaseInfo(FList[i]);
    FList.erase(FList.begin() + i);
}

void TFileList::RemoveFolders()
{
    for (int i = Count() - 1; i >= 0; --i) {
        const QString& t = FList[i].Text;
        if (t.endsWith(QLatin1Char('/')) || t.endsWith(QLatin1Char('\\'))) {
            // Folders carry no data of their own, so nothing is released; the records still go.
            DisposeCustomInfoChain(FList[i].Info);
            delete FList[i].Info;
            FList.erase(FList.begin() + i);
        }
    }
}

void TFileList::Clear()
{
    FBasePath.clear();
    for (auto& e : FList)
        ReleaseInfo(e);
    FList.clear();
}

int TFileList::IndexOF(const QString& FilePath) const
{
    if (FBasePath.isEmpty())
        return Find(FilePath);
    // With a base set, only full paths under it can match; a relative name gives -1.
    if (!FilePath.startsWith(FBasePath))
        return -1;
    return Find(FilePath.mid(FBasePath.size()));
}

bool TFileList::ExtensionExists(const QString& Extensions) const
{
    TWideStringHash set;
    set.LoadFileMask(Extensions);
    for (const auto& e : FList) {
        const QString ext = ExtensionOf(e.Text);
        if (!ext.isEmpty() && set.Exists(ext))
            return true;
    }
    return false;
}

void TFileList::Move(int IndexFrom, int IndexTo)
{
    // Bad or equal indexes make this a silent no-op, whereas GetFile and GetPath throw.
    if (IndexFrom < 0 || IndexTo < 0 || IndexFrom >= Count() || IndexTo >= Count() || IndexFrom == IndexTo)
        return;
    TEntry e = FList[IndexFrom];
    FList.erase(FList.begin() + IndexFrom);
    FList.insert(FList.begin() + IndexTo, e);
}

int TFileList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return Index;
}

QString TFileList::GetFile(int Index) const
{
    return FList[CheckIndex(Index)].Text;
}

QString TFileList::GetPath(int Index) const
{
    return FBasePath + FList[CheckIndex(Index)].Text;
}

PCustomInfo TFileList::GetCustomInfo(int Index)
{
    TEntry& e = FList[CheckIndex(Index)];
    // Made on first use as a head record with empty name and no data; named records chain after
    // it, so disposal frees the chain and deletes the head separately.
    if (!e.Info)
        e.Info = NewCustomInfo(QString(), nullptr);
    return e.Info;
}

void* TFileList::GetInfo(int Index, const QString& Name)
{
    return ::GetCustomInfo(GetCustomInfo(Index), Name);
}

void TFileList::SetInfo(int Index, const QString& Name, void* Value)
{
    ::SetCustomInfo(GetCustomInfo(Index), Name, Value);
}

void TFileList::SetOnDestroyCustomInfo(const QString& Name, const TDestroyCustomInfoRef& Value)
{
    // QMap insert replaces a routine stored under the exact same name, whereas the global registry
    // keeps the first and ignores case.
    FOnDestroyCustomInfo.insert(Name, Value);
}

QStringList TFileList::AsStringList() const
{
    QStringList result;
    for (const auto& e : FList)
        result << e.Text;
    return result;
}

void TFileList::ReleaseInfo(TEntry& Entry)
{
    PCustomInfo info = Entry.Info;
    if (!info)
        return;
    // The entry is detached before any routine runs; only names with a routine are looked up, and
    // only non-null data reaches it, then the records are freed.
    Entry.Info = nullptr;
    for (auto it = FOnDestroyCustomInfo.cbegin(); it != FOnDestroyCustomInfo.cend(); ++it) {
        void* data = ::GetCustomInfo(info, it.key());
        if (data && it.value())
            it.value()(data);
    }
    DisposeCustomInfoChain(info);
    delete info;
}

void TFileList::Changed()
{
    if (OnChange)
        OnChange(this);
}
