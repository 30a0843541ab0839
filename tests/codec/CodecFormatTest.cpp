// The encrypted file format, checked against the OpenSSL reference: whole pages under AES-256-CBC with the
// page number as vector, nothing added, page 1 included; a committed golden file pins it for good.
#include "CodecTestSupport.h"

using namespace codectest;

namespace {

// Sets page size and journal mode before the first table, while the file is still empty, then
// writes 300 rows whose names carry a findable marker and whose blobs grow with the id. Deleting
// every fifth row leaves 240 rows and some free space. The same calls on two connections build the
// same content.
void fillDatabase(sqlite3* db, int pageSize, const char* journalMode)
{
    ASSERT_EQ(exec(db, "PRAGMA page_size=" + std::to_string(pageSize)), SQLITE_OK);
    ASSERT_EQ(query(db, std::string("PRAGMA journal_mode=") + journalMode), journalMode);
    ASSERT_EQ(exec(db,
                  "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, data BLOB);"
                  "CREATE INDEX t_name ON t(name);"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300)"
                  " INSERT INTO t SELECT i, 'marker-' || i, zeroblob(i * 7) FROM n;"
                  "DELETE FROM t WHERE id % 5 = 0;"),
        SQLITE_OK);
}

struct FormatCase {
    int pageSize;
    const char* journalMode;
};

class CodecFormat : public ::testing::TestWithParam<FormatCase> { };

TEST_P(CodecFormat, ReferenceDecryptsEveryPageToAValidDatabaseOfTheSameSize)
{
    const FormatCase& c = GetParam();
    TempDir dir;
    sqlite3* db = openCodec(dir.file("enc.db"), "pw");
    fillDatabase(db, c.pageSize, c.journalMode);
    // Moves any log frames into the main file so that the file alone holds every page when the
    // reference reads it; in delete mode there is no log and the checkpoint has nothing to do.
    ASSERT_EQ(exec(db, "PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
    ASSERT_EQ(qsClose(db), SQLITE_OK);
    // A plain twin built by the same steps gives the size the encrypted file must match, since the
    // codec adds no bytes to any page.
    sqlite3* plain = openPlain(dir.file("plain.db"));
    fillDatabase(plain, c.pageSize, c.journalMode);
    ASSERT_EQ(sqlite3_close(plain), SQLITE_OK);

    const Bytes encrypted = readFile(dir.file("enc.db"));
    ASSERT_EQ(encrypted.size(), readFile(dir.file("plain.db")).size());
    ASSERT_EQ(encrypted.size() % size_t(c.pageSize), 0u);
    // Neither the header text nor any row's marker may appear anywhere in the encrypted bytes,
    // page 1 included.
    const std::string text(encrypted.begin(), encrypted.end());
    EXPECT_EQ(text.find("SQLite format 3"), std::string::npos);
    EXPECT_EQ(text.find("marker-"), std::string::npos);

    const Bytes decoded = referenceDatabase(encrypted, referenceKey("pw"), uint32_t(c.pageSize), false);
    ASSERT_EQ(std::string(decoded.begin(), decoded.begin() + 16), std::string("SQLite format 3", 16));
    EXPECT_EQ(pageSizeOfPlainHeader(decoded), uint32_t(c.pageSize));
    // Offset 20 of the header holds the reserved bytes per page; zero means the page images carry
    // nothing besides database content.
    EXPECT_EQ(decoded[20], 0) << "no reserved bytes";
    writeFile(dir.file("decoded.db"), decoded);
    sqlite3* check = openPlain(dir.file("decoded.db"));
    EXPECT_EQ(query(check, "PRAGMA integrity_check"), "ok");
    // 300 rows minus the 60 whose id is divisible by 5 leave 240, and their blobs hold 7 * (45150
    // - 9150) = 252000 bytes.
    EXPECT_EQ(query(check, "SELECT count(*) || ' ' || sum(length(data)) FROM t"), "240 252000");
    sqlite3_close(check);
}

INSTANTIATE_TEST_SUITE_P(PageSizesAndJournals, CodecFormat,
    ::testing::Values(FormatCase { 512, "delete" }, FormatCase { 1024, "wal" }, FormatCase { 4096, "delete" },
        FormatCase { 65536, "wal" }));

TEST(CodecFormatPage, VectorIsThePageNumberFourTimesAndDependsOnNothingElse)
{
    const Bytes key = referenceKey("secret");
    AesContext enc;
    aes256ExpandEncryptKey(key.data(), &enc);
    Bytes page(1024);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = uint8_t(i * 7 + 3);
    // Small, multi-byte and the largest page numbers, each encrypted by both sides from the same
    // patterned page.
    for (uint32_t pageNumber : { 1u, 2u, 256u, 0x01020304u, 0xffffffffu }) {
        Bytes ours(page.size());
        codecEncryptPage(enc, pageNumber, page.data(), ours.data(), page.size());
        Bytes reference = page;
        referenceCrypt(key, pageNumber, reference.data(), reference.size(), true);
        EXPECT_EQ(ours, reference) << pageNumber;
    }
    uint8_t iv[16];
    // Page 256 has a single nonzero byte, which pins both the byte order of the number and its
    // repetition over the 16 bytes.
    codecPageVector(256, iv);
    const uint8_t expected[16] = { 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0 };
    EXPECT_EQ(std::memcmp(iv, expected, 16), 0);
    // The same plaintext at two page numbers must give different ciphertext, or the vector would
    // not depend on the page.
    Bytes two(page.size()), three(page.size());
    codecEncryptPage(enc, 2, page.data(), two.data(), page.size());
    codecEncryptPage(enc, 3, page.data(), three.data(), page.size());
    EXPECT_NE(two, three);
}

TEST(CodecFormatPage, SameContentAndPasswordGiveTheSameFile)
{
    TempDir dir;
    // Two files built alike under one password must match byte for byte, so nothing random may
    // enter the key or the pages.
    for (const char* name : { "a.db", "b.db" }) {
        sqlite3* db = openCodec(dir.file(name), "same");
        fillDatabase(db, 1024, "delete");
        qsClose(db);
    }
    EXPECT_EQ(readFile(dir.file("a.db")), readFile(dir.file("b.db")));
}

// A file written once with key "secret" and committed; it must keep opening.
TEST(CodecGolden, CommittedFileOpensWithItsPassword)
{
    TempDir dir;
    // Copied into the temporary directory so that the test opens only the copy and leaves the
    // committed file untouched.
    const Bytes golden = readFile(std::string(QS_TEST_DATA) + "/codec/golden.db");
    ASSERT_FALSE(golden.empty());
    writeFile(dir.file("golden.db"), golden);
    sqlite3* db = openCodec(dir.file("golden.db"), "secret");
    EXPECT_EQ(query(db, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(query(db, "SELECT group_concat(name, ',') FROM (SELECT name FROM t ORDER BY id)"),
        "alpha,beta,gamma");
    EXPECT_EQ(query(db, "PRAGMA page_size"), "512");
    qsClose(db);

    // The reference must decode the same file at page size 512 to a database that the plain engine
    // reads.
    const Bytes decoded = referenceDatabase(golden, referenceKey("secret"), 512, false);
    writeFile(dir.file("decoded.db"), decoded);
    sqlite3* plain = openPlain(dir.file("decoded.db"));
    EXPECT_EQ(query(plain, "SELECT count(*) FROM t"), "3");
    sqlite3_close(plain);
}

struct WrongKeyCase {
    const char* name;
    const char* password; // null: opened through the default VFS
};

class CodecWrongKey : public ::testing::TestWithParam<WrongKeyCase> { };

TEST_P(CodecWrongKey, FailsWithNotADatabaseAtTheFirstReadAndWritesNothing)
{
    TempDir dir;
    sqlite3* db = openCodec(dir.file("enc.db"), "right");
    fillDatabase(db, 4096, "delete");
    qsClose(db);
    const Bytes before = readFile(dir.file("enc.db"));

    const WrongKeyCase& c = GetParam();
    // A null password skips the codec and opens the file plainly, which must also fail at the
    // first read.
    if (c.password) {
        db = openCodec(dir.file("enc.db"), c.password);
        EXPECT_EQ(query(db, "SELECT count(*) FROM sqlite_master"), notADatabase());
        // A write is refused with the same code.
        EXPECT_EQ(exec(db, "CREATE TABLE x(a)"), SQLITE_NOTADB);
        qsClose(db);
    } else {
        db = openPlain(dir.file("enc.db"));
        EXPECT_EQ(query(db, "SELECT count(*) FROM sqlite_master"), notADatabase());
        sqlite3_close(db);
    }
    // A byte-identical file and no journal show that the failed opens wrote nothing at all.
    EXPECT_EQ(readFile(dir.file("enc.db")), before);
    EXPECT_FALSE(fileExists(dir.file("enc.db-journal")));
}

INSTANTIATE_TEST_SUITE_P(Keys, CodecWrongKey,
    ::testing::Values(WrongKeyCase { "none", "" }, WrongKeyCase { "wrong", "wrong" },
        WrongKeyCase { "defaultVfs", nullptr }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodecWrongKeyPlain, PlainFileOpenedWithAKeyIsNotADatabase)
{
    TempDir dir;
    sqlite3* plain = openPlain(dir.file("plain.db"));
    fillDatabase(plain, 4096, "delete");
    sqlite3_close(plain);
    const Bytes before = readFile(dir.file("plain.db"));
    // A key on a plain file must fail at the first read, neither treating the file as encrypted
    // nor rewriting it.
    sqlite3* db = openCodec(dir.file("plain.db"), "pw");
    EXPECT_EQ(query(db, "SELECT count(*) FROM t"), notADatabase());
    qsClose(db);
    EXPECT_EQ(readFile(dir.file("plain.db")), before);
}

} // namespace
