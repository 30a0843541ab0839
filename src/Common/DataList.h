// Ordered list of records that the list allocates, owns and frees. Records keep their address for as
// long as they are in the list (moving and sorting move references only), so callers may hold a record
// pointer across other changes. A clear callback chosen by the user runs on each record before it goes.
#pragma once
#include "platform/QsException.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// Raised for an index outside the list.
class EListError : public Exception {
public:
    using Exception::Exception;
};

template <class T> class TDataList;

// Clear callback given as a method: the list and the record about to be freed.
template <class T> using TClearDataEvent = std::function<void(TDataList<T>* Sender, T* Data)>;
// Clear callback given as a callable: the record about to be freed.
template <class T> using TClearDataRef = std::function<void(T* Data)>;
// Copies one record into a freshly added one during Assign.
template <class T> using TCopyDataRef = std::function<void(const T* Source, T* Dest)>;
// Sort order of two records: negative, 0 or positive.
template <class T> using TListSortCompareFunc = std::function<int(const T* Item1, const T* Item2)>;

// T is the record type; a new record is value-initialized (all zero for plain fields), and its
// destructor runs after the clear callback, so records may hold strings and shared pointers.
template <class T> class TDataList {
public:
    // Walks the records by index, reading the list afresh at every step, so records may be added or
    // deleted during the walk: it ends at the list's current end, and a deletion at or before the
    // current record makes it pass over the record that moved into the deleted one's place.
    class TEnumerator {
    public:
        struct TEnd { };
        using value_type = T*;
        using difference_type = std::ptrdiff_t;

        TEnumerator(const TDataList* list, int index)
            : FList(list)
            , FIndex(index)
        {
        }
        T* operator*() const { return FList->GetItem(FIndex); }
        TEnumerator& operator++()
        {
            ++FIndex;
            return *this;
        }
        bool operator!=(TEnd) const { return FIndex < FList->Count(); }
        bool operator==(TEnd) const { return FIndex >= FList->Count(); }

    private:
        const TDataList* FList;
        int FIndex;
    };

    TDataList() = default;
    explicit TDataList(TClearDataEvent<T> onClearData)
        : FOnClearData(std::move(onClearData))
    {
    }
    explicit TDataList(TClearDataRef<T> onDestroyData)
        : FOnClearDataRef(std::move(onDestroyData))
    {
    }
    TDataList(const TDataList&) = delete;
    TDataList& operator=(const TDataList&) = delete;

    // As Clear, but callbacks cannot fail out of a destructor: a failing one is passed over and every
    // record is still freed.
    virtual ~TDataList()
    {
        while (!FLst.empty()) {
            try {
                Clear();
            } catch (...) {
            }
        }
    }

    // A nil list is no error; otherwise the callable clears what the list's method callback doesn't.
    static void Release(std::unique_ptr<TDataList>& list, TClearDataRef<T> clearData)
    {
        if (!list)
            return;
        std::unique_ptr<TDataList> doomed = std::move(list);
        doomed->SetOnDestroyData(std::move(clearData));
        doomed->Clear();
    }

    T* Add()
    {
        auto rec = std::make_unique<T>();
        FLst.push_back(rec.get());
        return rec.release();
    }

    int Count() const { return static_cast<int>(FLst.size()); }
    int Capacity() const { return static_cast<int>(FLst.capacity()); }

    T* GetItem(int index) const
    {
        CheckIndex(index);
        return FLst[static_cast<size_t>(index)];
    }
    T* operator[](int index) const { return GetItem(index); }

    TEnumerator begin() const { return TEnumerator(this, 0); }
    typename TEnumerator::TEnd end() const { return {}; }

    // The callback sees every record still in the list; a record whose callback fails is freed and
    // dropped with the ones before it, so the list never holds a freed record. The records leave the
    // list before they are freed: whatever their destruction sets off finds the list without them.
    void Clear()
    {
        size_t cleared = 0;
        try {
            for (; cleared < FLst.size(); ++cleared)
                ClearRecord(FLst[cleared]);
        } catch (...) {
            FreeFront(cleared + 1);
            throw;
        }
        FreeFront(FLst.size());
    }

    // The record leaves the list before its callback runs; it is freed even when the callback fails.
    void Delete(int index)
    {
        CheckIndex(index);
        std::unique_ptr<T> rec(FLst[static_cast<size_t>(index)]);
        FLst.erase(FLst.begin() + index);
        ClearRecord(rec.get());
    }

    void Remove(const T* data)
    {
        auto it = std::find(FLst.begin(), FLst.end(), data);
        if (it != FLst.end())
            Delete(static_cast<int>(it - FLst.begin()));
    }

    int IndexOf(const T* data) const
    {
        auto it = std::find(FLst.begin(), FLst.end(), data);
        return it == FLst.end() ? -1 : static_cast<int>(it - FLst.begin());
    }

    void Move(int index, int newIndex)
    {
        CheckIndex(index);
        CheckIndex(newIndex);
        if (index == newIndex)
            return;
        T* p = FLst[static_cast<size_t>(index)];
        FLst.erase(FLst.begin() + index);
        FLst.insert(FLst.begin() + newIndex, p);
    }

    // A stable merge sort: a compare that is not a strict order still cannot corrupt the list.
    void Sort(const TListSortCompareFunc<T>& compare)
    {
        std::stable_sort(FLst.begin(), FLst.end(), [&](const T* a, const T* b) { return compare(a, b) < 0; });
    }

    // Appends copies of the other list's records; records held before stay in front. Without a copy
    // callback the record type's own copy is used, never a raw byte copy.
    void Assign(const TDataList& list, const TCopyDataRef<T>& copyData = {})
    {
        if (&list == this) {
            const std::vector<T*> sources = FLst;
            AppendCopies(sources, copyData);
            return;
        }
        AppendCopies(list.FLst, copyData);
    }

    const TClearDataEvent<T>& OnClearData() const { return FOnClearData; }
    void SetOnClearData(TClearDataEvent<T> value) { FOnClearData = std::move(value); }
    const TClearDataRef<T>& OnDestroyData() const { return FOnClearDataRef; }
    void SetOnDestroyData(TClearDataRef<T> value) { FOnClearDataRef = std::move(value); }

private:
    void CheckIndex(int index) const
    {
        if (index < 0 || index >= Count())
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    }

    void FreeFront(size_t count)
    {
        count = std::min(count, FLst.size());
        const std::vector<T*> doomed(FLst.begin(), FLst.begin() + static_cast<std::ptrdiff_t>(count));
        FLst.erase(FLst.begin(), FLst.begin() + static_cast<std::ptrdiff_t>(count));
        for (T* p : doomed)
            delete p;
    }

    void ClearRecord(T* p)
    {
        if (FOnClearData)
            FOnClearData(this, p);
        else if (FOnClearDataRef)
            FOnClearDataRef(p);
    }

    void AppendCopies(const std::vector<T*>& sources, const TCopyDataRef<T>& copyData)
    {
        FLst.reserve(FLst.size() + sources.size());
        for (const T* src : sources) {
            if (copyData) {
                T* dest = Add();
                copyData(src, dest);
            } else {
                auto rec = std::make_unique<T>(*src);
                FLst.push_back(rec.get());
                rec.release();
            }
        }
    }

    std::vector<T*> FLst;
    TClearDataEvent<T> FOnClearData;
    TClearDataRef<T> FOnClearDataRef;
};
