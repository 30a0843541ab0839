// Named pieces of data hung on one entry of a file list: a chain of records, plus a process-wide
// registry of routines that release a record's data when it is replaced.
#pragma once
#include "Common/GenericHash.h"
#include <QString>
#include <functional>

// Called with the record's name and its data block just before the block is freed.
using TDisposeInfoRef = std::function<void(const QString& Name, void* Data)>;

struct TCustomInfo {
    QString FName;
    void* FData = nullptr;
    TCustomInfo* FNext = nullptr;
};
using PCustomInfo = TCustomInfo*;

class TCustomInfoDispose {
public:
    // A name that already has a routine (compared without regard to case) keeps the first one.
    void RegisterDispose(const QString& Name, const TDisposeInfoRef& Proc);
    // Runs the routine of Name on Data and frees Data with std::free; without a routine Data is left alone.
    void DisposeInfo(const QString& Name, void* Data);
    TDisposeInfoRef Get(const QString& Name) const { return FProcs.Get(Name); }

    // The process-wide instance, made on first need.
    static TCustomInfoDispose& Init();
    static TCustomInfoDispose* Instance();
    // Frees the process-wide instance and its routines; called once at shutdown.
    static void Finalize();

private:
    THash<QString, TDisposeInfoRef> FProcs;
};

PCustomInfo NewCustomInfo(const QString& Name, void* Data);
// The data of the first record named exactly Name, or nullptr.
void* GetCustomInfo(PCustomInfo Info, const QString& Name);
// Replaces the data of the record named Name (disposing the old data through the registry) or appends
// a record; data blocks handed over here must come from std::malloc.
PCustomInfo SetCustomInfo(PCustomInfo Info, const QString& Name, void* Data);
// Frees the records after Info, not Info itself; the data blocks are not touched.
void DisposeCustomInfoChain(PCustomInfo Info);
void RegisterCustomInfoDispose(const QString& Name, const TDisposeInfoRef& Proc);
