/*
 * Tests TDataList, which allocates its records itself and hands them out as pointers. Add gives
 * records whose bytes are zero; Delete, Remove, Clear, Release and the destructor free records
 * after an optional callback; Assign appends copies; Sort and Move reorder pointers without moving
 * records. There are two callback kinds, a method given the sender and the record and a callable
 * given the record alone; when both are set, the method is the one called. Walking the list copes
 * with records being added or deleted during the walk.
 */
#include "Common/DataList.h"

#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

struct TRec {
    int Id;
    QString Name;
    std::shared_ptr<int> Shared;
};

using TRecList = TDataList<TRec>;

// Fills Id and a Name built from it, leaves Shared empty, and returns the record so that a test
// can keep its address.
TRec* AddRec(TRecList& list, int id)
{
    TRec* r = list.Add();
    r->Id = id;
    r->Name = QString::number(id);
    return r;
}

} // namespace

TEST(DataList, AddHandsOutDistinctZeroRecords)
{
    struct TPlain {
        int A;
        double B;
        char C[16];
    };
    TDataList<TPlain> list;
    TPlain* a = list.Add();
    TPlain* b = list.Add();
    EXPECT_NE(a, b);
    EXPECT_EQ(list.Count(), 2);
    // Add must give records whose bytes, array included, all match this value-initialized TPlain.
    const TPlain zero {};
    for (TPlain* p : list)
        EXPECT_EQ(memcmp(p, &zero, sizeof(TPlain)), 0);
}

TEST(DataList, DeleteAndClearRunCallbackInListOrder)
{
    std::vector<int> seen;
    std::vector<int> countDuring;
    TRecList list(TClearDataEvent<TRec>([&](TRecList* sender, TRec* data) {
        seen.push_back(data->Id);
        countDuring.push_back(sender->Count());
    }));
    for (int i = 1; i <= 4; ++i)
        AddRec(list, i);

    list.Delete(0);
    EXPECT_EQ(seen, (std::vector<int> { 1 }));
    // Delete takes the record out before calling back, so the callback sees 3 of the original 4.
    EXPECT_EQ(countDuring, (std::vector<int> { 3 })); // already out of the list

    seen.clear();
    countDuring.clear();
    list.Clear();
    EXPECT_EQ(seen, (std::vector<int> { 2, 3, 4 }));
    // Clear calls back while all three records are still counted and empties the list only
    // afterwards.
    EXPECT_EQ(countDuring, (std::vector<int> { 3, 3, 3 })); // all still in the list
    EXPECT_EQ(list.Count(), 0);
}

TEST(DataList, MethodCallbackWinsOverCallable)
{
    int method = 0, callable = 0;
    {
        TRecList list;
        list.SetOnClearData([&](TRecList*, TRec*) { ++method; });
        list.SetOnDestroyData([&](TRec*) { ++callable; });
        AddRec(list, 1);
        AddRec(list, 2);
    }
    // With both callbacks set, each of the two records went through the method alone when the list
    // was destroyed.
    EXPECT_EQ(method, 2);
    EXPECT_EQ(callable, 0);

    // Release hands over a callable, but the list's method still clears the records.
    method = callable = 0;
    int released = 0;
    auto list = std::make_unique<TRecList>(TClearDataEvent<TRec>([&](TRecList*, TRec*) { ++method; }));
    AddRec(*list, 1);
    // Release takes the owning pointer, leaves it null and ends the list; because a method is set,
    // the callable handed over is never called.
    TRecList::Release(list, [&](TRec*) { ++released; });
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(method, 1);
    EXPECT_EQ(released, 0);

    std::unique_ptr<TRecList> none;
    // Releasing a null pointer does nothing and calls nothing.
    TRecList::Release(none, [&](TRec*) { ++released; });
    EXPECT_EQ(released, 0);
}

TEST(DataList, ReleaseUsesCallableWhenNoMethod)
{
    std::vector<int> seen;
    auto list = std::make_unique<TRecList>();
    AddRec(*list, 7);
    AddRec(*list, 8);
    TRecList::Release(list, [&](TRec* r) { seen.push_back(r->Id); });
    // With no method set, Release calls the given callable for each record, in list order.
    EXPECT_EQ(seen, (std::vector<int> { 7, 8 }));
}

TEST(DataList, RemoveIgnoresForeignRecords)
{
    TRecList a, b;
    TRec* a1 = AddRec(a, 1);
    AddRec(a, 2);
    TRec* b1 = AddRec(b, 1);
    // b1 belongs to b, so Remove on a leaves both lists as they were and raises no error.
    a.Remove(b1);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(b.Count(), 1);
    a.Remove(a1);
    ASSERT_EQ(a.Count(), 1);
    EXPECT_EQ(a[0]->Id, 2);
}

TEST(DataList, AssignAppendsCopies)
{
    auto shared = std::make_shared<int>(42);
    TRecList src;
    for (int i = 1; i <= 3; ++i)
        AddRec(src, i)->Shared = shared;
    TRecList dest;
    AddRec(dest, 10);
    AddRec(dest, 11);

    dest.Assign(src);
    ASSERT_EQ(dest.Count(), 5);
    const std::vector<int> want { 10, 11, 1, 2, 3 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dest[i]->Id, want[i]);
    EXPECT_EQ(dest[2]->Name, "1");
    EXPECT_NE(dest[2], src[0]);
    // One local reference, 3 in src and 3 copied into dest give 7, which shows that Assign copies
    // each record by value.
    EXPECT_EQ(shared.use_count(), 7); // counted copies, not shared bytes

    std::vector<std::pair<const TRec*, TRec*>> calls;
    TRecList viaCallback;
    // When a callback is given, nothing is copied: each new record starts zeroed, and the callback
    // receives source and destination pairs in order.
    viaCallback.Assign(src, [&](const TRec* s, TRec* d) {
        calls.emplace_back(s, d);
        d->Id = s->Id * 100;
    });
    ASSERT_EQ(calls.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].first, src[i]);
        EXPECT_EQ(calls[i].second, viaCallback[i]);
        EXPECT_EQ(viaCallback[i]->Id, (i + 1) * 100);
        EXPECT_TRUE(viaCallback[i]->Name.isEmpty()); // the new record started out zero
    }
}

TEST(DataList, AssignIntoLongerListDoesNotFail)
{
    TRecList src;
    AddRec(src, 1);
    TRecList dest;
    for (int i = 0; i < 50; ++i)
        AddRec(dest, i);
    // The case where the source's capacity is smaller than the destination's count.
    ASSERT_LT(src.Capacity(), dest.Count());
    dest.Assign(src);
    EXPECT_EQ(dest.Count(), 51);
    EXPECT_EQ(dest[50]->Id, 1);

    // Only the 51 records present when Assign starts are copied, giving 51 + 51 = 102.
    dest.Assign(dest); // copying a list into itself doubles it
    EXPECT_EQ(dest.Count(), 102);
}

TEST(DataList, SortAndMoveKeepAddresses)
{
    TRecList list;
    std::vector<TRec*> byId(6);
    for (int id : { 3, 1, 5, 0, 4, 2 })
        byId[id] = AddRec(list, id);
    // The comparer returns a negative, zero or positive int; Sort reorders only the pointers, so
    // each record keeps its address.
    list.Sort([](const TRec* a, const TRec* b) { return a->Id - b->Id; });
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(list[i], byId[i]);

    // Move(0, 5) takes out the first record and inserts it at index 5, shifting the rest down: Ids
    // 1..5 then 0. Move(5, 0) undoes this.
    list.Move(0, 5);
    EXPECT_EQ(list[5], byId[0]);
    EXPECT_EQ(list[0], byId[1]);
    list.Move(5, 0);
    EXPECT_EQ(list[0], byId[0]);
    EXPECT_EQ(list[1], byId[1]);
}

TEST(DataList, IndexErrorsChangeNothing)
{
    TRecList list;
    AddRec(list, 1);
    // -1 is below the range, 1 is one past the last index of a one-record list, and 100 is far
    // outside it.
    for (int bad : { -1, 1, 100 }) {
        EXPECT_THROW(list.GetItem(bad), EListError) << bad;
        EXPECT_THROW(list.Delete(bad), EListError) << bad;
        EXPECT_THROW(list.Move(0, bad), EListError) << bad;
        EXPECT_THROW(list.Move(bad, 0), EListError) << bad;
    }
    EXPECT_EQ(list.Count(), 1);
}

TEST(DataList, FailingCallbackLeavesNoFreedRecordBehind)
{
    TRecList list;
    for (int i = 1; i <= 4; ++i)
        AddRec(list, i);
    list.SetOnDestroyData([](TRec* r) {
        if (r->Id == 2)
            throw Exception("cannot clear");
    });
    // Record 2 is taken out and freed even though its callback throws, and the error then reaches
    // the caller.
    EXPECT_THROW(list.Delete(1), Exception);
    ASSERT_EQ(list.Count(), 3); // gone from the list and freed (the sanitizer build sees a leak otherwise)

    list.SetOnDestroyData([](TRec* r) {
        if (r->Id == 3)
            throw Exception("cannot clear");
    });
    EXPECT_THROW(list.Clear(), Exception);
    // Clear calls back in list order: 1 goes, 3 throws but is still freed, and clearing stops
    // there, leaving 4 in the list.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->Id, 4);

    list.SetOnDestroyData([](TRec*) { throw Exception("always"); });
    // The destructor swallows the failure and still frees the record.
}

// The walk reads the list afresh at every step, as the platform list's enumerator does: records added
// or deleted by the loop body are never read from freed memory.
TEST(DataList, EnumerationSurvivesChangesToTheList)
{
    // AtVisit runs at each record the loop reaches. Visited holds the Ids the loop saw, and Left
    // holds the Ids still listed afterwards.
    struct TCase {
        const char* Name;
        std::function<void(TRecList&, TRec*)> AtVisit;
        std::vector<int> Visited;
        std::vector<int> Left;
    };
    // Removing the current record shifts the next one into its slot, so the walk skips it: seen 1,
    // 3; left 2, 4. Deleting the last record each time shortens the walk to 1, 2, and clearing
    // stops it after 1.
    const TCase cases[] = {
        { "adds enough to move the list",
            [](TRecList& list, TRec* r) {
                // Adding 390 records at record 1 makes the list grow its storage. At record 3,
                // deleting index 3 (Id 4) and trimming to four entries leaves 10 at index 3, which
                // the walk reaches next.
                if (r->Id == 1)
                    for (int i = 10; i < 400; ++i)
                        AddRec(list, i);
                if (r->Id == 3) {
                    list.Delete(3);
                    while (list.Count() > 4)
                        list.Delete(list.Count() - 1);
                }
            },
            { 1, 2, 3, 10 }, { 1, 2, 3, 10 } },
        { "deletes the current record", [](TRecList& list, TRec* r) { list.Remove(r); }, { 1, 3 }, { 2, 4 } },
        { "deletes the last record", [](TRecList& list, TRec*) { list.Delete(list.Count() - 1); }, { 1, 2 },
            { 1, 2 } },
        { "clears the list", [](TRecList& list, TRec*) { list.Clear(); }, { 1 }, {} },
    };
    for (const TCase& c : cases) {
        TRecList list;
        for (int i = 1; i <= 4; ++i)
            AddRec(list, i);
        std::vector<int> visited;
        for (TRec* r : list) {
            visited.push_back(r->Id);
            c.AtVisit(list, r);
        }
        EXPECT_EQ(visited, c.Visited) << c.Name;
        std::vector<int> left;
        for (int i = 0; i < list.Count(); ++i)
            left.push_back(list[i]->Id);
        EXPECT_EQ(left, c.Left) << c.Name;
    }
}

// A record's destruction may set off code that looks at the list (a released client unsubscribing
// from the bus, say): by then the record, and the others going with it, are out of the list.
TEST(DataList, RecordsLeaveTheListBeforeTheyAreFreed)
{
    // The destructor runs the hook, so a record can look at the list while it is being freed.
    struct TWatched {
        std::function<void()> OnDestroy;
        ~TWatched()
        {
            if (OnDestroy)
                OnDestroy();
        }
    };
    using TWatchedList = TDataList<TWatched>;
    struct TCase {
        const char* Name;
        std::function<void(std::unique_ptr<TWatchedList>&)> Free;
    };
    const TCase cases[] = {
        { "Clear", [](std::unique_ptr<TWatchedList>& list) { list->Clear(); } },
        { "destroying the list", [](std::unique_ptr<TWatchedList>& list) { list.reset(); } },
        { "Release",
            [](std::unique_ptr<TWatchedList>& list) { TWatchedList::Release(list, list->OnDestroyData()); } },
    };
    for (const TCase& c : cases) {
        auto list = std::make_unique<TWatchedList>();
        TWatchedList* raw = list.get();
        std::vector<int> countsSeen;
        int callbacks = 0;
        list->SetOnDestroyData([&](TWatched*) { ++callbacks; });
        for (int i = 0; i < 3; ++i)
            list->Add()->OnDestroy = [&countsSeen, raw] {
                countsSeen.push_back(raw->Count());
                for (TWatched* other : *raw) // would read freed records if they were still listed
                    countsSeen.push_back(other->OnDestroy ? 1 : 0);
            };
        c.Free(list);
        EXPECT_EQ(callbacks, 3) << c.Name;
        EXPECT_EQ(countsSeen, (std::vector<int> { 0, 0, 0 })) << c.Name;
    }
}
