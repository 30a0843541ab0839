// Shared pieces of the codec tests: temporary folders, file bytes, SQL helpers, and a reference of the
// encrypted format written on OpenSSL (not on our primitives), which decrypts and encrypts database files,
// rollback journals and write-ahead logs on its own.
#pragma once

#include "codec/codec.h"
#include "codec/codec_context.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace codectest {

using Bytes = std::vector<uint8_t>;

// Creates a fresh directory under TMPDIR, or /tmp when that is unset, and removes it with
// everything in it when the object goes out of scope, so each test gets its own files.
class TempDir {
public:
    TempDir()
    {
        std::string pattern
            = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/qscodecXXXXXX");
        // mkdtemp replaces the six X characters in place and returns null on failure; FPath then
        // stays empty, the destructor deletes nothing, and file() yields paths rooted at "/".
        FPath = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir()
    {
        // Only a directory that was actually created is removed; the path is single-quoted for the
        // shell.
        if (!FPath.empty())
            std::system(("rm -rf '" + FPath + "'").c_str());
    }
    std::string file(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

// A missing or unreadable file gives an empty vector, because the stream fails and both iterators
// compare equal at once.
inline Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates any existing file, so the bytes written replace the whole file rather than a prefix of
// it.
inline void writeFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline bool fileExists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// The return code alone is reported; error text and result rows are discarded.
inline int exec(sqlite3* db, const std::string& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// The first column of the first row as text; "<rc N>" when the statement fails.
inline std::string query(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    std::string result;
    // A failed prepare skips straight to finalize, so its code is the one reported.
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(st, 0);
            // A SQL NULL reads as the text "NULL"; a statement that returns no row (SQLITE_DONE)
            // leaves the result as an empty string.
            result = t ? reinterpret_cast<const char*>(t) : "NULL";
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    // Finalizing a null statement is harmless in SQLite, so this also runs after a failed prepare.
    // Its code counts only when everything before it succeeded, so it never hides an earlier
    // error.
    const int frc = sqlite3_finalize(st);
    if (rc == SQLITE_OK && frc != SQLITE_OK)
        rc = frc;
    return rc == SQLITE_OK ? result : "<rc " + std::to_string(rc) + ">";
}

// The exact text query() returns when a statement fails with SQLITE_NOTADB, e.g. a wrong password
// or a plain file opened through the codec, so tests can compare against it.
inline std::string notADatabase()
{
    return "<rc " + std::to_string(SQLITE_NOTADB) + ">";
}

inline sqlite3* openCodec(const std::string& path, const std::string& password,
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
{
    sqlite3* db = nullptr;
    // The password is passed with an explicit length, so it is taken byte for byte and need not
    // end in a zero byte.
    const int rc = qsOpen(path.c_str(), &db, flags, password.data(), int(password.size()));
    // EXPECT rather than ASSERT: a failed open is recorded but the caller still receives the
    // handle, which may be null, and continues.
    EXPECT_EQ(rc, SQLITE_OK) << (db ? sqlite3_errmsg(db) : "");
    return db;
}

// Opens without the codec, so tests can see what plain SQLite makes of a file.
inline sqlite3* openPlain(const std::string& path)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    return db;
}

// ---- reference of the format, on OpenSSL ----------------------------------------------------------------

inline Bytes referenceKey(const std::string& password)
{
    // Derives 60 bytes like the codec does; referenceCrypt hands this buffer to AES-256, which
    // reads only its first 32 bytes.
    Bytes key(60);
    PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), codecSalt, codecSaltLength, 1024, EVP_sha256(),
        int(key.size()), key.data());
    return key;
}

inline void referenceCrypt(const Bytes& key, uint32_t pageNumber, uint8_t* data, size_t length, bool encrypt)
{
    uint8_t iv[16];
    // The IV is the page number in little-endian order, repeated four times: page 0x0102 gives 02
    // 01 00 00, four times over.
    for (int i = 0; i < 16; ++i)
        iv[i] = uint8_t(pageNumber >> (8 * (i % 4)));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0);
    // With padding off and no final call, exactly length bytes come out for a length that is a
    // multiple of the block; the extra 16 bytes of out are only slack.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Bytes out(length + 16);
    int n = 0;
    EVP_CipherUpdate(ctx, out.data(), &n, data, int(length));
    EVP_CIPHER_CTX_free(ctx);
    std::copy(out.begin(), out.begin() + long(length), data);
}

inline uint32_t pageSizeOfPlainHeader(const Bytes& file)
{
    // Bytes 16 and 17 of a SQLite header hold the page size big-endian: 0x10 0x00 gives 4096. The
    // stored value 1 stands for 65536, which does not fit in 16 bits.
    const uint32_t size = uint32_t(file[16]) << 8 | file[17];
    return size == 1 ? 65536 : size;
}

// Every page of a database file, encrypted or decrypted.
inline Bytes referenceDatabase(const Bytes& file, const Bytes& key, uint32_t pageSize, bool encrypt)
{
    Bytes out = file;
    // A trailing partial page is left untouched. Page numbers start at 1: the bytes at offset 2 *
    // pageSize belong to page 3.
    for (size_t off = 0; off + pageSize <= out.size(); off += pageSize)
        referenceCrypt(key, uint32_t(off / pageSize + 1), out.data() + off, pageSize, encrypt);
    return out;
}

inline uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void putBe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}

// A plain rollback journal made encrypted: each image under its page number, each checksum recomputed
// over the encrypted image.
inline Bytes referenceJournal(const Bytes& journal, const Bytes& key)
{
    static const uint8_t magic[8] = { 0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7 };
    Bytes out = journal;
    size_t header = 0;
    // One segment per header; a segment whose header is not yet complete is not played back.
    while (header + 28 <= out.size() && std::memcmp(out.data() + header, magic, 8) == 0) {
        // Header fields read: record count at +8, checksum initializer at +12, sector size at +20,
        // page size at +24. The loop guard of 28 bytes covers the last of them.
        const uint32_t records = be32(out.data() + header + 8);
        const uint32_t cksumInit = be32(out.data() + header + 12);
        const uint32_t sector = be32(out.data() + header + 20);
        const uint32_t pageSize = be32(out.data() + header + 24);
        // A count of 0 or 0xffffffff means the records run until the bytes run out. No further
        // header can then be located, hence the break after the loop.
        const bool toTheEnd = records == 0 || records == 0xffffffff;
        // Records begin one full sector after the header. Each record is a 4-byte page number, the
        // page image and a 4-byte checksum, so it takes 8 + pageSize bytes.
        size_t off = header + sector;
        for (uint32_t i = 0; (toTheEnd || i < records) && off + 8 + pageSize <= out.size(); ++i) {
            const uint32_t pageNumber = be32(out.data() + off);
            uint8_t* image = out.data() + off + 4;
            referenceCrypt(key, pageNumber, image, pageSize, true);
            uint32_t sum = cksumInit;
            // Sums the initializer and every 200th byte counting back from the end. For pageSize
            // 1024 that is j = 824, 624, 424, 224 and 24: five bytes.
            for (int j = int(pageSize) - 200; j > 0; j -= 200)
                sum += image[j];
            putBe32(image + pageSize, sum);
            off += 8 + pageSize;
        }
        if (toTheEnd)
            break;
        // The next header starts at the next sector boundary: with sector 512 and off 2600, it is
        // at 3072.
        header = (off + sector - 1) / sector * sector;
    }
    return out;
}

// A plain log made encrypted: each frame's page under its page number, the chained checksums recomputed
// over the encrypted pages.
inline Bytes referenceWal(const Bytes& wal, const Bytes& key)
{
    Bytes out = wal;
    const uint32_t pageSize = be32(out.data() + 8);
    // The low bit of the magic number chooses big-endian checksum words; otherwise each word is
    // read little-endian.
    const bool bigEndian = be32(out.data()) & 1;
    auto word = [&](const uint8_t* p) {
        return bigEndian ? be32(p)
                         : uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    // The chain starts from the header checksum at offsets 24 and 28. s1 and s2 then carry from
    // frame to frame, so each frame's sums depend on every frame before it.
    uint32_t s1 = be32(out.data() + 24), s2 = be32(out.data() + 28);
    auto sum = [&](const uint8_t* p, size_t n) {
        // Consumes 8 bytes per step, so n must be a multiple of 8; both callers pass 8 or
        // pageSize.
        for (size_t i = 0; i < n; i += 8) {
            s1 += word(p + i) + s2;
            s2 += word(p + i + 4) + s1;
        }
    };
    for (size_t off = 32; off + 24 + pageSize <= out.size(); off += 24 + pageSize) {
        uint8_t* frame = out.data() + off;
        // A frame belongs to the current log only if its salt, at frame bytes 8 to 15, matches the
        // header's salt at 16 to 23.
        if (std::memcmp(frame + 8, out.data() + 16, 8) != 0)
            break; // frames of an earlier generation of the log
        referenceCrypt(key, be32(frame), frame + 24, pageSize, true);
        // The checksum covers the first 8 bytes of the frame header (page number and commit size)
        // and then the encrypted page. It is stored at frame offsets 16 and 20.
        sum(frame, 8);
        sum(frame + 24, pageSize);
        putBe32(frame + 16, s1);
        putBe32(frame + 20, s2);
    }
    return out;
}

} // namespace codectest
