// Temporary files and statement journals are AES-256-CTR streams under a random key of their own: any
// offset and length reads back what was written, the disk holds no plain text, a read past the end
// gives zeros.
#include "CodecTestSupport.h"
#include "codec/codec_vfs.h"

using namespace codectest;

namespace {

struct Span {
    int offset;
    int length;
};

TEST(CodecStream, BytesReadBackAtAnyOffsetAndNeverReachTheDiskInTheClear)
{
    TempDir dir;
    CodecVfs* codecVfs = CodecVfs::create();
    ASSERT_NE(codecVfs, nullptr);
    sqlite3_vfs* vfs = sqlite3_vfs_find(codecVfs->name());
    std::vector<uint8_t> memory(size_t(vfs->szOsFile));
    auto* file = reinterpret_cast<sqlite3_file*>(memory.data());
    const std::string path = dir.file("stream");
    int outFlags = 0;
    ASSERT_EQ(vfs->xOpen(vfs, path.c_str(), file,
                  SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &outFlags),
        SQLITE_OK);

    std::string plain;
    for (int i = 0; plain.size() < 5000; ++i)
        plain += "confidential-" + std::to_string(i) + ";";
    plain.resize(5000);
    // Written out of order and unaligned; the last span overwrites the middle of earlier ones.
    for (const Span& s : { Span { 1000, 3000 }, Span { 0, 1000 }, Span { 4000, 1000 }, Span { 1234, 77 } })
        ASSERT_EQ(file->pMethods->xWrite(file, plain.data() + s.offset, s.length, s.offset), SQLITE_OK);
    for (const Span& s :
        { Span { 0, 5000 }, Span { 3, 13 }, Span { 15, 17 }, Span { 1230, 100 }, Span { 4999, 1 } }) {
        std::string back(size_t(s.length), '\0');
        ASSERT_EQ(file->pMethods->xRead(file, back.data(), s.length, s.offset), SQLITE_OK);
        EXPECT_EQ(back, plain.substr(size_t(s.offset), size_t(s.length))) << s.offset;
    }
    std::string tail(40, 'x');
    EXPECT_EQ(file->pMethods->xRead(file, tail.data(), 40, 4980), SQLITE_IOERR_SHORT_READ);
    EXPECT_EQ(tail, plain.substr(4980) + std::string(20, '\0'));
    EXPECT_EQ(file->pMethods->xClose(file), SQLITE_OK);
    codecVfs->release();

    const Bytes disk = readFile(path);
    ASSERT_EQ(disk.size(), 5000u);
    EXPECT_EQ(std::string(disk.begin(), disk.end()).find("confidential"), std::string::npos);
}

} // namespace
