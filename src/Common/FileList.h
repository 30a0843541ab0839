// The list of files of a job: names in order, an optional common base folder that the entries are
// relative to, and named pieces of data per entry with a release routine per name.
#pragma once
#include "Common/CustomInfo.h"
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TFileList;
// Releases one entry's data of one name when the entry goes.
using TDestroyCustomInfoRef = std::function<void(void* Data)>;
using TNotifyEvent = std::function<void(void* Sender)>;

class TFileList {
public:
    TFileList() = default;
    virtual ~TFileList();
    TFileList(const TFileList&) = delete;
    TFileList& operator=(const TFileList&) = delete;

    int Count() const { return static_cast<int>(FList.size()); }
    // Appends the text unchanged; the base path is not applied.
    int Add(const QString& FileName);
    void FindBasePath();
    void RemoveBasePath();
    void SetBasePath(const QString& Value);
    const QString& BasePath() const { return FBasePath; }
    // Copies the entry texts and the base path; custom information is not copied.
    void Assign(const TFileList& AList);
    void Remove(const QString& FileName);
    void RemoveFolders();
    void Clear();
    int IndexOF(const QString& FilePath) const;
    // Extensions: a ";"-separated list, with or without leading dots, compared without regard to case.
    bool ExtensionExists(const QString& Extensions) const;
    void Move(int IndexFrom, int IndexTo);

    QString GetFile(int Index) const;
    QString operator[](int Index) const { return GetFile(Index); }
    QString GetPath(int Index) const;
    PCustomInfo GetCustomInfo(int Index);
    void* GetInfo(int Index, const QString& Name);
    void SetInfo(int Index, const QString& Name, void* Value);
    TDestroyCustomInfoRef GetOnDestroyCustomInfo(const QString& Name) const
    {
        return FOnDestroyCustomInfo.value(Name);
    }
    void SetOnDestroyCustomInfo(const QString& Name, const TDestroyCustomInfoRef& Value);

    QStringList AsStringList() const;
    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }
    TNotifyEvent OnChange;

private:
    struct TEntry {
        QString Text;
        PCustomInfo Info = nullptr;
    };
    int CheckIndex(int Index) const;
    int Find(const QString& Text) const;
    void ReleaseInfo(TEntry& Entry);
    void Changed();

    std::vector<TEntry> FList;
    QString FBasePath;
    int FTag = 0;
    QMap<QString, TDestroyCustomInfoRef> FOnDestroyCustomInfo;
};
