// Key derivation and the page transform of the page codec.
#include "codec/codec_context.h"

#include "codec/pbkdf2.h"

#include <cstring>

// Chosen once for this format; never change it, or every encrypted file becomes unreadable.
const uint8_t codecSalt[codecSaltLength]
    = { 0x51, 0x75, 0x69, 0x6c, 0x6c, 0x73, 0x74, 0x6f, 0x6e, 0x65, 0x2d, 0x9e, 0x3b, 0xc4, 0x17, 0xa2 };

// A null key or a length of 0 or any negative other than -60 gives false; -60 copies the 60 bytes
// as they are, and a positive length runs PBKDF2 with the fixed salt and 1024 iterations.
bool codecDeriveKey(const void* key, int length, uint8_t out[codecDerivedKeyLength])
{
    if (key == nullptr)
        return false;
    // Checked before the `length <= 0` test, since the raw form's length is negative.
    if (length == codecRawKeyLength) {
        std::memcpy(out, key, codecDerivedKeyLength);
        return true;
    }
    if (length <= 0)
        return false;
    pbkdf2HmacSha256(
        key, size_t(length), codecSalt, codecSaltLength, codecIterations, out, codecDerivedKeyLength);
    return true;
}

void codecInstallKey(CodecContext* ctx, const uint8_t derived[codecDerivedKeyLength])
{
    // memmove, so a `derived` that overlaps the context's own key bytes is still copied correctly.
    std::memmove(ctx->derivedKey, derived, codecDerivedKeyLength);
    aes256ExpandEncryptKey(ctx->derivedKey, &ctx->writeMainKey);
    // Journal images are written under the same schedule as the database's pages.
    ctx->writeJournalKey = ctx->writeMainKey;
    aes256ExpandDecryptKey(ctx->derivedKey, &ctx->readKey);
    ctx->writeMainOn = ctx->writeJournalOn = ctx->readOn = 1;
}

void codecRemoveKey(CodecContext* ctx)
{
    ctx->writeMainOn = ctx->writeJournalOn = ctx->readOn = 0;
    std::memset(ctx->derivedKey, 0, sizeof ctx->derivedKey);
    std::memset(&ctx->writeMainKey, 0, sizeof ctx->writeMainKey);
    std::memset(&ctx->writeJournalKey, 0, sizeof ctx->writeJournalKey);
    std::memset(&ctx->readKey, 0, sizeof ctx->readKey);
}

// The little-endian page number repeated four times: page 2 gives 02 00 00 00 four times over.
void codecPageVector(uint32_t pageNumber, uint8_t iv[16])
{
    for (int i = 0; i < 16; i += 4) {
        iv[i] = uint8_t(pageNumber);
        iv[i + 1] = uint8_t(pageNumber >> 8);
        iv[i + 2] = uint8_t(pageNumber >> 16);
        iv[i + 3] = uint8_t(pageNumber >> 24);
    }
}

void codecEncryptPage(
    const AesContext& key, uint32_t pageNumber, const uint8_t* in, uint8_t* out, size_t length)
{
    uint8_t iv[16];
    codecPageVector(pageNumber, iv);
    // A length of 1000 encrypts 992 bytes; the last 8 bytes of `out` are not written.
    aesCbcEncrypt(in, out, length & ~size_t(15), iv, &key);
}

void codecDecryptPage(
    const AesContext& key, uint32_t pageNumber, const uint8_t* in, uint8_t* out, size_t length)
{
    uint8_t iv[16];
    codecPageVector(pageNumber, iv);
    aesCbcDecrypt(in, out, length & ~size_t(15), iv, &key);
}

void codecPageSizeChanged(CodecContext* ctx, int pageSize)
{
    ctx->pageSize = pageSize;
}
