// Key state of one encrypted database file and the page transform: every page is AES-256-CBC under the
// first 32 bytes of a 60-byte PBKDF2-HMAC-SHA256 key, with the page number as its initialisation vector.
// The three switches and schedules are those of the file format; a rekey rewrites the file beneath them.
#pragma once

#include "codec/aes.h"

#include <cstddef>
#include <cstdint>

struct sqlite3_file;

constexpr int codecDerivedKeyLength = 60;
// A key length of -60 hands over an already derived key; passwords always have positive lengths.
constexpr int codecRawKeyLength = -codecDerivedKeyLength;
constexpr uint32_t codecIterations = 1024;
constexpr int codecSaltLength = 16;
// Part of the file format: a file written under one salt opens only under the same salt.
extern const uint8_t codecSalt[codecSaltLength];

struct CodecContext {
    int32_t writeMainOn = 0;
    AesContext writeMainKey {};
    int32_t writeJournalOn = 0;
    AesContext writeJournalKey {};
    int32_t readOn = 0;
    AesContext readKey {};
    uint8_t derivedKey[codecDerivedKeyLength] {};
    // The database's page size as page 1 tells it; 0 until known. Encrypted output goes to a buffer of
    // each file, since the database file, its journal and its log are written independently.
    int32_t pageSize = 0;

    // While a rekey rewrites the file in place, pages 1 to rekeyDone are already under the new key (or
    // plain when rekeyNewOn is clear) and are read back that way.
    bool rekeyRunning = false;
    bool rekeyNewOn = false;
    uint32_t rekeyDone = 0;
    AesContext rekeyReadKey {};

    // The database file beneath the codec while it is open, for its journal to consult its header, and
    // how many handles of its rollback journal the engine holds open.
    sqlite3_file* databaseFile = nullptr;
    int journalsOpen = 0;

    // The journal image last decrypted for playback: when the engine writes that very buffer back to the
    // same page, the image goes back under the journal key, as it was before.
    const void* playbackBuffer = nullptr;
    uint32_t playbackPage = 0;

    bool keyed() const { return writeMainOn || readOn || rekeyRunning; }
};

// PBKDF2 for a password (length > 0), a copy for the raw form (-60). False for any other length.
bool codecDeriveKey(const void* key, int length, uint8_t out[codecDerivedKeyLength]);
// All three switches on under one key, or all off.
void codecInstallKey(CodecContext* ctx, const uint8_t derived[codecDerivedKeyLength]);
void codecRemoveKey(CodecContext* ctx);

void codecPageVector(uint32_t pageNumber, uint8_t iv[16]);
// CBC over whole 16-byte blocks of one page; `length` is rounded down to a block multiple.
void codecEncryptPage(
    const AesContext& key, uint32_t pageNumber, const uint8_t* in, uint8_t* out, size_t length);
void codecDecryptPage(
    const AesContext& key, uint32_t pageNumber, const uint8_t* in, uint8_t* out, size_t length);

// The page size has been learnt (from page 1 as it is read or written).
void codecPageSizeChanged(CodecContext* ctx, int pageSize);

// The page of the file that holds the lock bytes; it never holds data.
inline uint32_t codecLockBytePage(uint32_t pageSize)
{
    return uint32_t(0x40000000u / pageSize) + 1;
}
inline bool codecIsPageSize(int64_t n)
{
    return n >= 512 && n <= 65536 && (n & (n - 1)) == 0;
}
