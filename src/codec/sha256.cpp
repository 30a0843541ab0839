// SHA-256 (FIPS 180-4): a portable compression function and one on the CPU's SHA instructions, chosen
// at run time, under the byte-collecting and padding steps that both share.
#include "codec/sha256.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define QS_SHA_HARDWARE 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define QS_SHA_HARDWARE 0
#endif

namespace {

constexpr uint32_t InitialHash[8]
    = { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };

alignas(16) constexpr uint32_t K[64]
    = { 0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
          0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
          0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
          0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
          0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
          0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
          0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
          0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2 };

inline uint32_t rotr(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}
inline uint32_t loadBe32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline void storeBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Processes `count` consecutive 64-byte blocks and folds each into `state` in place; a count of
// zero leaves `state` untouched.
void compressPortable(uint32_t state[8], const uint8_t* data, size_t count)
{
    for (; count > 0; --count, data += 64) {
        uint32_t w[64];
        // The first 16 schedule words are the block read as big-endian words; the remaining 48 are
        // derived from earlier words, so each block needs the full 64-word array.
        for (int t = 0; t < 16; ++t)
            w[t] = loadBe32(data + 4 * t);
        for (int t = 16; t < 64; ++t) {
            const uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        // The eight working variables start from the current state and are added back into it
        // after all 64 rounds.
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
#pragma GCC unroll 64
        for (int t = 0; t < 64; ++t) {
            const uint32_t t1
                = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[t] + w[t];
            const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if QS_SHA_HARDWARE
#define QS_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))

// The instructions keep the state as two registers, ABEF and CDGH, and take four message words plus
// constants per pair of rnds2 calls.
QS_SHA_TARGET void compressHardware(uint32_t state[8], const uint8_t* data, size_t count)
{
    // The shuffle mask reverses the bytes within each 32-bit lane, turning the block's big-endian
    // words into native order.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    // The state is stored A to H, but the instructions want it as ABEF and CDGH; these shuffles,
    // the alignr and the blend regroup it, and the same moves are undone after the last block.
    tmp = _mm_shuffle_epi32(tmp, 0xB1);
    state1 = _mm_shuffle_epi32(state1, 0x1B);
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);

    for (; count > 0; --count, data += 64) {
        // Saved so that the block's result can be added to the state it started from.
        const __m128i abefSaved = state0, cdghSaved = state1;
        __m128i w[4];
#pragma GCC unroll 16
        // Each of the 16 groups covers four message words and four rounds, 64 rounds in all.
        for (int g = 0; g < 16; ++g) {
            if (g < 4) {
                w[g] = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
            } else {
                // w[g%4] holds the words of group g-4; the others g-3, g-2, g-1.
                __m128i t = _mm_sha256msg1_epu32(w[g % 4], w[(g + 1) % 4]);
                // This adds the words t-7. For group g = 4, the words are 16 to 19, so the words
                // needed are 9 to 12: words 1 to 3 of group 2 and word 0 of group 3, which is what
                // a 4-byte alignr of those two groups yields.
                t = _mm_add_epi32(t, _mm_alignr_epi8(w[(g + 3) % 4], w[(g + 2) % 4], 4));
                w[g % 4] = _mm_sha256msg2_epu32(t, w[(g + 3) % 4]);
            }
            // This aligned load relies on K being 16-byte aligned, since each group starts 16
            // bytes further into K.
            __m128i m = _mm_add_epi32(w[g % 4], _mm_load_si128(reinterpret_cast<const __m128i*>(K + 4 * g)));
            // Each rnds2 runs two rounds using only the low two words of `m`.
            state1 = _mm_sha256rnds2_epu32(state1, state0, m);
            // Moves the upper two message-plus-constant words down for the second pair of rounds.
            m = _mm_shuffle_epi32(m, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, m);
        }
        state0 = _mm_add_epi32(state0, abefSaved);
        state1 = _mm_add_epi32(state1, cdghSaved);
    }

    tmp = _mm_shuffle_epi32(state0, 0x1B);
    state1 = _mm_shuffle_epi32(state1, 0xB1);
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);
    state1 = _mm_alignr_epi8(state1, tmp, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}
#endif

bool detectHardware()
{
#if QS_SHA_HARDWARE
    unsigned a, b, c, d;
    // CPUID leaf 1 reports SSSE3 and SSE4.1 in ECX, and leaf 7 subleaf 0 reports SHA in EBX; these
    // are the same features that compressHardware's target attribute requires.
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSSE3) || !(c & bit_SSE4_1))
        return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return (b & bit_SHA) != 0;
#else
    return false;
#endif
}

std::atomic<Sha256Implementation>& selected()
{
    // The function-local static is initialised once, on first use, preferring hardware when the
    // CPU has it.
    static std::atomic<Sha256Implementation> impl {
        sha256HardwareAvailable() ? Sha256Implementation::Hardware : Sha256Implementation::Portable
    };
    return impl;
}

uint8_t* blockBytes(Sha256Context* ctx)
{
    return reinterpret_cast<uint8_t*>(ctx->Block);
}

} // namespace

bool sha256HardwareAvailable()
{
    // Detection runs only once; later calls return the cached answer.
    static const bool available = detectHardware();
    return available;
}

Sha256Implementation sha256Implementation()
{
    return selected().load();
}

bool sha256SetImplementation(Sha256Implementation implementation)
{
    // Refusing Hardware here means compressHardware is never chosen on a CPU without the
    // instructions, nor on builds where it is not compiled.
    if (implementation == Sha256Implementation::Hardware && !sha256HardwareAvailable())
        return false;
    selected().store(implementation);
    return true;
}

void sha256CompressBlocks(uint32_t state[8], const uint8_t* blocks, size_t count)
{
#if QS_SHA_HARDWARE
    // Only the choice itself is read, and no other data is published with it, so a relaxed load is
    // enough.
    if (selected().load(std::memory_order_relaxed) == Sha256Implementation::Hardware)
        return compressHardware(state, blocks, count);
#endif
    compressPortable(state, blocks, count);
}

void sha256Init(Sha256Context* ctx)
{
    // Count holds the message length in bytes as a 64-bit value split into low and high halves.
    ctx->Count[0] = ctx->Count[1] = 0;
    std::memcpy(ctx->Hash, InitialHash, sizeof InitialHash);
    std::memset(ctx->Block, 0, sizeof ctx->Block);
}

void sha256Compress(Sha256Context* ctx)
{
    sha256CompressBlocks(ctx->Hash, blockBytes(ctx), 1);
}

void sha256Update(const void* data, size_t length, Sha256Context* ctx)
{
    if (length == 0)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The bytes waiting in the block are the total length modulo 64. For example, with 60 waiting
    // and 100 new bytes, 4 bytes complete the block, which is compressed; of the remaining 96, one
    // block is compressed straight from the input and 32 bytes are kept.
    size_t used = ctx->Count[0] & 63;
    const uint64_t total = (uint64_t(ctx->Count[1]) << 32 | ctx->Count[0]) + length;
    ctx->Count[0] = uint32_t(total);
    ctx->Count[1] = uint32_t(total >> 32);
    if (used > 0) {
        const size_t take = std::min(64 - used, length);
        std::memcpy(blockBytes(ctx) + used, p, take);
        p += take;
        length -= take;
        used += take;
        // If the block is still short, nothing is compressed yet; the bytes stay until a later
        // update or the final step.
        if (used < 64)
            return;
        sha256Compress(ctx);
    }
    if (length >= 64) {
        sha256CompressBlocks(ctx->Hash, p, length / 64);
        p += length & ~size_t(63);
        length &= 63;
    }
    if (length > 0)
        std::memcpy(blockBytes(ctx), p, length);
}

void sha256FinalBytes(uint8_t* out, Sha256Context* ctx, unsigned n)
{
    uint8_t* block = blockBytes(ctx);
    // The length in bits is taken before padding changes anything.
    size_t used = ctx->Count[0] & 63;
    const uint64_t bits = (uint64_t(ctx->Count[1]) << 32 | ctx->Count[0]) << 3;
    block[used++] = 0x80;
    // There must be room for the 8-byte length after the 0x80 marker. For example, 55 waiting
    // bytes become 56 and still fit; 56 become 57, so that block is zero-filled and compressed,
    // and the length goes into a fresh block.
    if (used > 56) {
        std::memset(block + used, 0, 64 - used);
        sha256Compress(ctx);
        used = 0;
    }
    std::memset(block + used, 0, 56 - used);
    storeBe32(block + 56, uint32_t(bits >> 32));
    storeBe32(block + 60, uint32_t(bits));
    sha256Compress(ctx);

    // The context is consumed here: its hash and block now hold the padded result, so it must be
    // initialised again before reuse.
    uint8_t digest[32];
    for (int i = 0; i < 8; ++i)
        storeBe32(digest + 4 * i, ctx->Hash[i]);
    // A digest has 32 bytes; asking for more must not read past it.
    std::memcpy(out, digest, std::min(n, 32u));
}

void sha256Final(uint8_t out[32], Sha256Context* ctx)
{
    sha256FinalBytes(out, ctx, 32);
}

// Hashes one buffer in a single call.
void sha256(uint8_t out[32], const void* data, size_t length)
{
    Sha256Context ctx;
    sha256Init(&ctx);
    sha256Update(data, length, &ctx);
    sha256Final(out, &ctx);
}
