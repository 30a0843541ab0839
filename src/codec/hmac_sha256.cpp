// HMAC-SHA-256 (RFC 2104). The key may arrive in pieces; a key that outgrows the 64-byte block is hashed
// as it comes, so no piece is kept twice.
#include "codec/hmac_sha256.h"

#include <climits>
#include <cstring>

namespace {

constexpr int32_t BlockSize = 64;

// Ends the key phase: the key block becomes key XOR ipad and the hash restarts over it.
void startData(HmacSha256Context* ctx)
{
    if (ctx->KeyLength < 0)
        return;
    if (ctx->KeyLength > BlockSize) {
        sha256Final(ctx->KeyBlock, &ctx->Sha);
        ctx->KeyLength = 32;
    }
    std::memset(ctx->KeyBlock + ctx->KeyLength, 0, BlockSize - ctx->KeyLength);
    for (uint8_t& b : ctx->KeyBlock)
        b ^= 0x36;
    sha256Init(&ctx->Sha);
    sha256Update(ctx->KeyBlock, BlockSize, &ctx->Sha);
    ctx->KeyLength = -1;
}

} // namespace

void hmacSha256Init(HmacSha256Context* ctx)
{
    std::memset(ctx, 0, sizeof *ctx);
}

int hmacSha256Key(const void* key, size_t length, HmacSha256Context* ctx)
{
    if (ctx->KeyLength < 0)
        return -1;
    if (length == 0)
        return 0;
    const size_t taken = size_t(ctx->KeyLength);
    if (taken + length <= size_t(BlockSize)) {
        std::memcpy(ctx->KeyBlock + taken, key, length);
        ctx->KeyLength = int32_t(taken + length);
        return 0;
    }
    if (taken <= size_t(BlockSize)) {
        sha256Init(&ctx->Sha);
        sha256Update(ctx->KeyBlock, taken, &ctx->Sha);
    }
    sha256Update(key, length, &ctx->Sha);
    // Only "more than a block" matters from here on; saturate rather than wrap into the -1 marker.
    const size_t total = taken + length;
    ctx->KeyLength = total > size_t(INT32_MAX) ? INT32_MAX : int32_t(total);
    return 0;
}

void hmacSha256Data(const void* data, size_t length, HmacSha256Context* ctx)
{
    startData(ctx);
    sha256Update(data, length, &ctx->Sha);
}

void hmacSha256Final(uint8_t* out, unsigned n, HmacSha256Context* ctx)
{
    startData(ctx);
    uint8_t inner[32];
    sha256Final(inner, &ctx->Sha);
    for (uint8_t& b : ctx->KeyBlock)
        b ^= 0x6A; // 0x36 ^ 0x6A = 0x5C: the inner pad becomes the outer pad
    sha256Init(&ctx->Sha);
    sha256Update(ctx->KeyBlock, BlockSize, &ctx->Sha);
    sha256Update(inner, sizeof inner, &ctx->Sha);
    sha256FinalBytes(out, &ctx->Sha, n);
}

void hmacSha256(
    const void* key, size_t keyLength, const void* data, size_t dataLength, uint8_t* out, unsigned outLength)
{
    HmacSha256Context ctx;
    hmacSha256Init(&ctx);
    hmacSha256Key(key, keyLength, &ctx);
    hmacSha256Data(data, dataLength, &ctx);
    hmacSha256Final(out, outLength, &ctx);
    std::memset(&ctx, 0, sizeof ctx);
}
