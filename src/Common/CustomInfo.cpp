/*
 * Keeps named void* blocks in singly linked chains of TCustomInfo records and frees them through
 * per-name dispose routines held by a lazily created singleton. RegisterCustomInfoDispose fills
 * that table; SetCustomInfo replaces a record's block and hands the old one to DisposeInfo. The
 * caller keeps the chain's head record, since DisposeCustomInfoChain deletes only the records
 * after it.
 */
#include "Common/CustomInfo.h"
#include <cstdlib>
#include <memory>

namespace {
std::unique_ptr<TCustomInfoDispose>& DisposeInstance()
{
    static std::unique_ptr<TCustomInfoDispose> instance;
    return instance;
}
}

void TCustomInfoDispose::RegisterDispose(const QString& Name, const TDisposeInfoRef& Proc)
{
    FProcs.Add(Name, Proc);
}

void TCustomInfoDispose::DisposeInfo(const QString& Name, void* Data)
{
    const TDisposeInfoRef proc = FProcs.Get(Name);
    // Without a routine for the name nothing happens, and the block is not freed either.
    if (!proc)
        return;
    proc(Name, Data);
    // The block itself is released with free, so it must come from malloc.
    std::free(Data);
}

TCustomInfoDispose& TCustomInfoDispose::Init()
{
    auto& instance = DisposeInstance();
    if (!instance)
        instance = std::make_unique<TCustomInfoDispose>();
    return *instance;
}

TCustomInfoDispose* TCustomInfoDispose::Instance()
{
    return DisposeInstance().get();
}

void TCustomInfoDispose::Finalize()
{
    DisposeInstance().reset();
}

PCustomInfo NewCustomInfo(const QString& Name, void* Data)
{
    return new TCustomInfo { Name, Data, nullptr };
}

void* GetCustomInfo(PCustomInfo Info, const QString& Name)
{
    for (PCustomInfo p = Info; p; p = p->FNext)
        if (p->FName == Name)
            return p->FData;
    return nullptr;
}

PCustomInfo SetCustomInfo(PCustomInfo Info, const QString& Name, void* Data)
{
    if (!Info)
        QS_ASSERT_FAIL(QStringLiteral("Custom data list not assigned"));
    // An unnamed head record takes the first name set on it, so that data lands in the head
    // itself.
    if (Info->FName.isEmpty())
        Info->FName = Name;
    PCustomInfo last = nullptr;
    for (PCustomInfo p = Info; p; p = p->FNext) {
        if (p->FName == Name) {
            void* old = p->FData;
            // Clear first: a routine that throws must not leave the record pointing at a freed block.
            p->FData = nullptr;
            TCustomInfoDispose::Init().DisposeInfo(Name, old);
            p->FData = Data;
            return p;
        }
        last = p;
    }
    // No record has the name, so last is the tail and the new record goes after it.
    last->FNext = NewCustomInfo(Name, Data);
    return last->FNext;
}

void DisposeCustomInfoChain(PCustomInfo Info)
{
    if (!Info)
        return;
    PCustomInfo p = Info->FNext;
    Info->FNext = nullptr;
    while (p) {
        PCustomInfo next = p->FNext;
        delete p;
        p = next;
    }
}

void RegisterCustomInfoDispose(const QString& Name, const TDisposeInfoRef& Proc)
{
    TCustomInfoDispose::Init().RegisterDispose(Name, Proc);
}
