/*
 * Tests TFileList, a list of file paths that can pull a shared leading folder out into a base path
 * and put it back. The tests also cover case-sensitive lookups, extension checks, moving, removing
 * and copying entries, and named custom-info blocks attached to entries. A change counter hooked
 * to OnChange checks which calls report a change. The later tests exercise the free CustomInfo
 * chain routines and the shared registry of dispose routines. The last test covers THash edge
 * cases for absent keys and key types it rejects.
 */
#include "Common/FileList.h"
#include "Common/CustomInfo.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {
// One case: the paths added, the base FindBasePath should pick, and the entries left once that
// base is cut off the front.
struct BaseCase {
    QStringList Files;
    QString Base;
    QStringList Entries;
};

TEST(FileList, FindBasePathFactorsOutTheCommonFolder)
{
    // The base ends at the last slash the paths share, so "/data/x.db" and "/dat" share only "/"
    // even though "/dat" is a common text prefix; with no slash at all the base is empty.
    const BaseCase cases[] = {
        { { "/a/b/x.db", "/a/b/y.db" }, "/a/b/", { "x.db", "y.db" } },
        { { "/data/x.db", "/data/sub/b.db" }, "/data/", { "x.db", "sub/b.db" } },
        { { "/data/x.db", "/dat" }, "/", { "data/x.db", "dat" } },
        // File names are case-sensitive here: these two folders differ.
        { { "/data/x.db", "/Data/y.db" }, "/", { "data/x.db", "Data/y.db" } },
        { { "x.db", "y.db" }, "", { "x.db", "y.db" } },
        { { "/only/one.db" }, "/only/", { "one.db" } },
    };
    for (const auto& c : cases) {
        TFileList list;
        int changes = 0;
        // The handler checks that the list passes itself as sender, so one handler can serve
        // several lists.
        list.OnChange = [&](void* sender) {
            EXPECT_EQ(sender, &list);
            ++changes;
        };
        for (const auto& f : c.Files)
            list.Add(f);
        list.FindBasePath();
        EXPECT_EQ(list.BasePath(), c.Base) << c.Files.join(',').toStdString();
        EXPECT_EQ(list.AsStringList(), c.Entries);
        // FindBasePath reports exactly one change per case, even when the base it finds is empty.
        EXPECT_EQ(changes, 1);
        // GetPath rejoins base and entry, giving back exactly the text passed to Add.
        for (int i = 0; i < list.Count(); ++i)
            EXPECT_EQ(list.GetPath(i), c.Files[i]);
        // RemoveBasePath restores full paths without raising OnChange, since the count stays at 1.
        list.RemoveBasePath();
        EXPECT_EQ(list.AsStringList(), c.Files);
        EXPECT_EQ(changes, 1);
    }
}

TEST(FileList, FindBasePathLeavesABaseOrAnEmptyListAlone)
{
    TFileList list;
    int changes = 0;
    list.OnChange = [&](void*) { ++changes; };
    // An empty list has nothing to factor out, so no change is reported.
    list.FindBasePath();
    EXPECT_EQ(changes, 0);
    list.Add("/a/b/x.db");
    // SetBasePath adds the missing trailing slash and strips "/a/" from each entry, so "/a/b/x.db"
    // becomes "b/x.db".
    list.SetBasePath("/a");
    EXPECT_EQ(list.BasePath(), "/a/");
    EXPECT_EQ(list.GetFile(0), "b/x.db");
    EXPECT_EQ(changes, 1);
    // Once a base is set, FindBasePath neither deepens it to "/a/b/" nor reports a change.
    list.FindBasePath();
    EXPECT_EQ(list.BasePath(), "/a/");
    EXPECT_EQ(changes, 1);
}

TEST(FileList, LookupsUnderABasePathCompareWithCase)
{
    TFileList list;
    list.Add("/srv/data/x.db");
    list.Add("/srv/data/y.db");
    list.FindBasePath();
    // With a base set, IndexOF matches the full path exactly, so a different case in folder or
    // file name, or the bare entry text, gives -1.
    EXPECT_EQ(list.IndexOF("/srv/data/y.db"), 1);
    EXPECT_EQ(list.IndexOF("/srv/DATA/y.db"), -1);
    EXPECT_EQ(list.IndexOF("/srv/data/Y.db"), -1);
    EXPECT_EQ(list.IndexOF("y.db"), -1);
    // Wrong case in the base part finds nothing, so nothing is removed.
    list.Remove("/SRV/data/x.db");
    EXPECT_EQ(list.Count(), 2);
    // Without the base the entry text itself is looked for.
    list.Remove("x.db");
    EXPECT_EQ(list.AsStringList(), QStringList { "y.db" });
    list.Remove("/srv/data/y.db");
    EXPECT_EQ(list.Count(), 0);
}

TEST(FileList, ExtensionExists)
{
    TFileList list;
    EXPECT_FALSE(list.ExtensionExists("db"));
    list.Add("/a.b/noext");
    list.Add("README");
    // "/a.b/noext" has no extension because its only dot is in a folder name, and a list item
    // holding a slash matches nothing.
    EXPECT_FALSE(list.ExtensionExists("db;sqlite;b/noext"));
    list.Add("/x/x.DB");
    // Items are split on semicolons and compared without case and without a leading dot; empty
    // items are skipped rather than matching files without an extension.
    EXPECT_TRUE(list.ExtensionExists("db;sqlite"));
    EXPECT_TRUE(list.ExtensionExists(";;.Db"));
    EXPECT_FALSE(list.ExtensionExists("sqlite;;"));
}

TEST(FileList, MoveAssignAndRemoveFolders)
{
    TFileList list;
    for (const char* f : { "/a/1", "/a/sub/", "/a/2", "" })
        list.Add(f);
    // A name is attached to entry 2 even with null data, so moving it can be followed.
    list.SetInfo(2, "tag", nullptr);
    // The info travels with its entry; Move with -1 or with 4 on a four-entry list changes
    // nothing.
    list.Move(2, 0);
    list.Move(-1, 0);
    list.Move(0, 4);
    EXPECT_EQ(list.AsStringList(), (QStringList { "/a/2", "/a/1", "/a/sub/", "" }));
    EXPECT_EQ(list.GetCustomInfo(0)->FName, "tag");
    // Only entries ending in a slash count as folders; the empty entry stays.
    list.RemoveFolders();
    EXPECT_EQ(list.AsStringList(), (QStringList { "/a/2", "/a/1", "" }));

    TFileList copy;
    int changes = 0;
    copy.OnChange = [&](void*) { ++changes; };
    copy.Add("old");
    list.SetBasePath("/a");
    EXPECT_EQ(list.GetFile(0), "2");
    // Assign takes over the base and entries, dropping "old", and reports one change; the custom
    // info of the source is not carried over.
    copy.Assign(list);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(copy.BasePath(), "/a/");
    EXPECT_EQ(copy.AsStringList(), list.AsStringList());
    EXPECT_EQ(copy.GetCustomInfo(0)->FName, "");
    // Indexes outside 0..Count-1 throw rather than return empty text.
    EXPECT_THROW(copy.GetFile(3), Exception);
    EXPECT_THROW(copy.GetPath(-1), Exception);
}

TEST(FileList, ReplacingInfoDisposesTheOldBlock)
{
    // The registry lives for the whole run, so the routine must not refer to this test's locals.
    struct Seen {
        int Calls = 0;
        // Starts non-null so a null passed in by the first call shows.
        void* Data = reinterpret_cast<void*>(1);
    };
    auto state = std::make_shared<Seen>();
    // Routines registered by name are called with the name and the block being replaced.
    RegisterCustomInfoDispose("size", [state](const QString& name, void* data) {
        EXPECT_EQ(name, "size");
        ++state->Calls;
        state->Data = data;
    });
    const int& calls = state->Calls;
    void* const& seen = state->Data;
    TFileList list;
    list.Add("a.txt");
    void* p = std::malloc(16);
    void* q = std::malloc(16);
    // No earlier block exists for "size", so the routine sees null.
    list.SetInfo(0, "size", p);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, nullptr);
    list.SetInfo(0, "size", q);
    EXPECT_EQ(calls, 2);
    // Replacing the block hands the old one, p, to the routine.
    EXPECT_EQ(seen, p); // p is freed by now; the sanitizer build checks that it was.
    EXPECT_EQ(list.GetInfo(0, "size"), q);
    // Info names are looked up with case.
    EXPECT_EQ(list.GetInfo(0, "Size"), nullptr);

    // Removing the entry runs the list's own routine for each name that has data, once.
    int destroyed = 0, other = 0;
    // A routine set on the list itself takes over freeing q when the entry goes.
    list.SetOnDestroyCustomInfo("size", [&](void* data) {
        EXPECT_EQ(data, q);
        ++destroyed;
        std::free(data);
    });
    list.SetOnDestroyCustomInfo("other", [&](void*) { ++other; });
    list.SetInfo(0, "empty", nullptr);
    list.Remove("a.txt");
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(list.Count(), 0);
}

TEST(CustomInfo, ChainRoutines)
{
    // The head starts with an empty name; the first SetCustomInfo reuses it and returns it, and
    // each further name is appended behind it through FNext.
    PCustomInfo head = NewCustomInfo(QString(), nullptr);
    int a = 1, b = 2;
    EXPECT_EQ(SetCustomInfo(head, "a", &a), head);
    PCustomInfo second = SetCustomInfo(head, "b", &b);
    EXPECT_EQ(head->FNext, second);
    EXPECT_EQ(GetCustomInfo(head, "b"), &b);
    EXPECT_EQ(GetCustomInfo(head, "B"), nullptr);
    // Disposing the chain frees the nodes after the head and clears its link; the head itself is
    // left for the caller to delete.
    DisposeCustomInfoChain(head);
    EXPECT_EQ(head->FNext, nullptr);
    delete head;
    // A null head fails an assertion instead of starting a chain.
    EXPECT_THROW(SetCustomInfo(nullptr, "a", nullptr), EAssertionFailed);
}

TEST(CustomInfo, RegistryKeepsTheFirstRoutineOfAName)
{
    auto first = std::make_shared<int>(0), second = std::make_shared<int>(0);
    RegisterCustomInfoDispose("keepFirst", [first](const QString&, void*) { ++*first; });
    // Registry names ignore case, so this second registration for the same name is ignored.
    RegisterCustomInfoDispose("KEEPFIRST", [second](const QString&, void*) { ++*second; });
    TCustomInfoDispose::Init().DisposeInfo("keepfirst", std::malloc(4));
    EXPECT_EQ(*first, 1);
    EXPECT_EQ(*second, 0);
    // Without a routine the block is not the registry's to free.
    int local = 0;
    TCustomInfoDispose::Init().DisposeInfo("unknown", &local);

    THash<QString, TDisposeInfoRef> hash;
    // A missing key gives an empty reference rather than throwing.
    EXPECT_FALSE(hash.Get("absent"));
    // Floating-point keys are refused when the map is constructed, with the type named in the
    // message.
    EXPECT_THROW((THash<double, int>()), Exception);
    try {
        THash<QString, double> bad;
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Not implemented: tkFloat");
    }
}
}
