// AES-256 key schedules, the table-driven block cipher (the reference) and the modes of operation, which
// run on whichever block implementation is selected.
//
// Key layout: each round key is four column words with the column's first byte in the low bits, which is
// also the memory order that the AES instructions load on x86. A decryption context holds the round keys
// in reverse order with InvMixColumns applied to the inner ones (the equivalent inverse cipher), the form
// that both the tables and the instructions need.
#include "codec/aes.h"
#include "codec/aes_ni.h"
#include "codec/aes_vaes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace {

// The substitution table, indexed by a byte value. InvSbox, Te and Td are all computed from it at
// compile time, so it is the only table written out by hand.
constexpr uint8_t Sbox[256] = {
    0x63,
    0x7c,
    0x77,
    0x7b,
    0xf2,
    0x6b,
    0x6f,
    0xc5,
    0x30,
    0x01,
    0x67,
    0x2b,
    0xfe,
    0xd7,
    0xab,
    0x76,
    0xca,
    0x82,
    0xc9,
    0x7d,
    0xfa,
    0x59,
    0x47,
    0xf0,
    0xad,
    0xd4,
    0xa2,
    0xaf,
    0x9c,
    0xa4,
    0x72,
    0xc0,
    0xb7,
    0xfd,
    0x93,
    0x26,
    0x36,
    0x3f,
    0xf7,
    0xcc,
    0x34,
    0xa5,
    0xe5,
    0xf1,
    0x71,
    0xd8,
    0x31,
    0x15,
    0x04,
    0xc7,
    0x23,
    0xc3,
    0x18,
    0x96,
    0x05,
    0x9a,
    0x07,
    0x12,
    0x80,
    0xe2,
    0xeb,
    0x27,
    0xb2,
    0x75,
    0x09,
    0x83,
    0x2c,
    0x1a,
    0x1b,
    0x6e,
    0x5a,
    0xa0,
    0x52,
    0x3b,
    0xd6,
    0xb3,
    0x29,
    0xe3,
    0x2f,
    0x84,
    0x53,
    0xd1,
    0x00,
    0xed,
    0x20,
    0xfc,
    0xb1,
    0x5b,
    0x6a,
    0xcb,
    0xbe,
    0x39,
    0x4a,
    0x4c,
    0x58,
    0xcf,
    0xd0,
    0xef,
    0xaa,
    0xfb,
    0x43,
    0x4d,
    0x33,
    0x85,
    0x45,
    0xf9,
    0x02,
    0x7f,
    0x50,
    0x3c,
    0x9f,
    0xa8,
    0x51,
    0xa3,
    0x40,
    0x8f,
    0x92,
    0x9d,
    0x38,
    0xf5,
    0xbc,
    0xb6,
    0xda,
    0x21,
    0x10,
    0xff,
    0xf3,
    0xd2,
    0xcd,
    0x0c,
    0x13,
    0xec,
    0x5f,
    0x97,
    0x44,
    0x17,
    0xc4,
    0xa7,
    0x7e,
    0x3d,
    0x64,
    0x5d,
    0x19,
    0x73,
    0x60,
    0x81,
    0x4f,
    0xdc,
    0x22,
    0x2a,
    0x90,
    0x88,
    0x46,
    0xee,
    0xb8,
    0x14,
    0xde,
    0x5e,
    0x0b,
    0xdb,
    0xe0,
    0x32,
    0x3a,
    0x0a,
    0x49,
    0x06,
    0x24,
    0x5c,
    0xc2,
    0xd3,
    0xac,
    0x62,
    0x91,
    0x95,
    0xe4,
    0x79,
    0xe7,
    0xc8,
    0x37,
    0x6d,
    0x8d,
    0xd5,
    0x4e,
    0xa9,
    0x6c,
    0x56,
    0xf4,
    0xea,
    0x65,
    0x7a,
    0xae,
    0x08,
    0xba,
    0x78,
    0x25,
    0x2e,
    0x1c,
    0xa6,
    0xb4,
    0xc6,
    0xe8,
    0xdd,
    0x74,
    0x1f,
    0x4b,
    0xbd,
    0x8b,
    0x8a,
    0x70,
    0x3e,
    0xb5,
    0x66,
    0x48,
    0x03,
    0xf6,
    0x0e,
    0x61,
    0x35,
    0x57,
    0xb9,
    0x86,
    0xc1,
    0x1d,
    0x9e,
    0xe1,
    0xf8,
    0x98,
    0x11,
    0x69,
    0xd9,
    0x8e,
    0x94,
    0x9b,
    0x1e,
    0x87,
    0xe9,
    0xce,
    0x55,
    0x28,
    0xdf,
    0x8c,
    0xa1,
    0x89,
    0x0d,
    0xbf,
    0xe6,
    0x42,
    0x68,
    0x41,
    0x99,
    0x2d,
    0x0f,
    0xb0,
    0x54,
    0xbb,
    0x16,
};

// Inverts the substitution by scattering: entry Sbox[i] receives i, so InvSbox[Sbox[x]] == x for
// every byte x.
constexpr std::array<uint8_t, 256> makeInvSbox()
{
    std::array<uint8_t, 256> r {};
    for (int i = 0; i < 256; ++i)
        r[Sbox[i]] = uint8_t(i);
    return r;
}
constexpr auto InvSbox = makeInvSbox();

// Multiplies by 2 in the AES field: shift left, and when bit 7 falls off, fold it back in with
// 0x1b. For example 0x80 gives 0x00 ^ 0x1b = 0x1b, while 0x57 simply doubles to 0xae.
constexpr uint8_t xtime(uint8_t x)
{
    return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}
// Shift-and-add multiplication: for each set bit of b it adds (XORs) the matching doubling of a.
// For b = 3 the loop adds a, then xtime(a), so gmul(s, 3) == s ^ xtime(s).
constexpr uint8_t gmul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    for (; b; b >>= 1, a = xtime(a))
        if (b & 1)
            r ^= a;
    return r;
}
// Packs four row bytes into a column word with row 0 in the low bits, the layout of Key and of
// load32.
constexpr uint32_t column(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}
// The zero case is guarded because shifting a 32-bit value by 32 is undefined in C++.
constexpr uint32_t rotl(uint32_t w, int bits)
{
    return bits ? (w << bits) | (w >> (32 - bits)) : w;
}

// T[k][x]: the contribution of byte x in row k of a column to the whole mixed column (S-box included).
using Tables = std::array<std::array<uint32_t, 256>, 4>;
// Row 0's contribution is column(2s, s, s, 3s). Rotating it left by 8 bits moves every byte one
// row down, so T[1][x] = column(3s, 2s, s, s), which is what a byte in row 1 adds to the mixed
// column.
constexpr Tables makeEncryptTables()
{
    Tables t {};
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = Sbox[x];
        const uint32_t w = column(gmul(s, 2), s, s, gmul(s, 3));
        for (int k = 0; k < 4; ++k)
            t[k][x] = rotl(w, 8 * k);
    }
    return t;
}
// The same construction for decryption, with the inverse S-box and the inverse mixing factors 14,
// 9, 13 and 11.
constexpr Tables makeDecryptTables()
{
    Tables t {};
    for (int x = 0; x < 256; ++x) {
        const uint8_t y = InvSbox[x];
        const uint32_t w = column(gmul(y, 14), gmul(y, 9), gmul(y, 13), gmul(y, 11));
        for (int k = 0; k < 4; ++k)
            t[k][x] = rotl(w, 8 * k);
    }
    return t;
}
constexpr Tables Te = makeEncryptTables();
constexpr Tables Td = makeDecryptTables();

// Little-endian on every host, so a word's low byte is the block's first byte whatever the CPU's
// byte order.
inline uint32_t load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void store32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
// b0 to b3 pick row 0 to row 3 out of a column word.
inline uint8_t b0(uint32_t w)
{
    return uint8_t(w);
}
inline uint8_t b1(uint32_t w)
{
    return uint8_t(w >> 8);
}
inline uint8_t b2(uint32_t w)
{
    return uint8_t(w >> 16);
}
inline uint8_t b3(uint32_t w)
{
    return uint8_t(w >> 24);
}

// Applies the S-box to each byte of a key-schedule word.
uint32_t subWord(uint32_t w)
{
    return column(Sbox[b0(w)], Sbox[b1(w)], Sbox[b2(w)], Sbox[b3(w)]);
}

// Gives the InvMixColumns of a single column; it turns encryption round keys into the inner round
// keys of the decryption schedule.
uint32_t invMixColumn(uint32_t w)
{
    // Td includes the inverse S-box, so undo it with the forward one.
    return Td[0][Sbox[b0(w)]] ^ Td[1][Sbox[b1(w)]] ^ Td[2][Sbox[b2(w)]] ^ Td[3][Sbox[b3(w)]];
}

// Info[0] holds 16 times the round count, so 160, 192 and 224 stand for 10, 12 and 14 rounds. Any
// other value, such as that of a zero-filled context, makes every public call return 1.
bool usable(const AesContext* ctx)
{
    const uint8_t r = ctx->Info[0];
    return r == 160 || r == 192 || r == 224;
}
// For the AES-256 contexts built below this gives 224 / 16 = 14.
int roundsOf(const AesContext* ctx)
{
    return ctx->Info[0] / 16;
}

// The four state words are the block's columns. Each full round builds new column j from row k of
// column (j + k) % 4, which is ShiftRows, and then adds the round key. The last round has no
// mixing, so it uses the bare S-box.
void tableEncrypt(const uint8_t in[16], uint8_t out[16], const AesContext* ctx)
{
    const uint32_t* rk = ctx->Key;
    const int rounds = roundsOf(ctx);
    uint32_t s0 = load32(in) ^ rk[0], s1 = load32(in + 4) ^ rk[1];
    uint32_t s2 = load32(in + 8) ^ rk[2], s3 = load32(in + 12) ^ rk[3];
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
        const uint32_t t0 = Te[0][b0(s0)] ^ Te[1][b1(s1)] ^ Te[2][b2(s2)] ^ Te[3][b3(s3)] ^ rk[0];
        const uint32_t t1 = Te[0][b0(s1)] ^ Te[1][b1(s2)] ^ Te[2][b2(s3)] ^ Te[3][b3(s0)] ^ rk[1];
        const uint32_t t2 = Te[0][b0(s2)] ^ Te[1][b1(s3)] ^ Te[2][b2(s0)] ^ Te[3][b3(s1)] ^ rk[2];
        const uint32_t t3 = Te[0][b0(s3)] ^ Te[1][b1(s0)] ^ Te[2][b2(s1)] ^ Te[3][b3(s2)] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    store32(out, column(Sbox[b0(s0)], Sbox[b1(s1)], Sbox[b2(s2)], Sbox[b3(s3)]) ^ rk[0]);
    store32(out + 4, column(Sbox[b0(s1)], Sbox[b1(s2)], Sbox[b2(s3)], Sbox[b3(s0)]) ^ rk[1]);
    store32(out + 8, column(Sbox[b0(s2)], Sbox[b1(s3)], Sbox[b2(s0)], Sbox[b3(s1)]) ^ rk[2]);
    store32(out + 12, column(Sbox[b0(s3)], Sbox[b1(s0)], Sbox[b2(s1)], Sbox[b3(s2)]) ^ rk[3]);
}

// Mirrors tableEncrypt, but row k comes from column (j - k) % 4, the inverse row shift. The round
// key is added after the inverse mixing, which is correct only with the inverted schedule from
// aes256ExpandDecryptKey.
void tableDecrypt(const uint8_t in[16], uint8_t out[16], const AesContext* ctx)
{
    const uint32_t* rk = ctx->Key;
    const int rounds = roundsOf(ctx);
    uint32_t s0 = load32(in) ^ rk[0], s1 = load32(in + 4) ^ rk[1];
    uint32_t s2 = load32(in + 8) ^ rk[2], s3 = load32(in + 12) ^ rk[3];
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
        const uint32_t t0 = Td[0][b0(s0)] ^ Td[1][b1(s3)] ^ Td[2][b2(s2)] ^ Td[3][b3(s1)] ^ rk[0];
        const uint32_t t1 = Td[0][b0(s1)] ^ Td[1][b1(s0)] ^ Td[2][b2(s3)] ^ Td[3][b3(s2)] ^ rk[1];
        const uint32_t t2 = Td[0][b0(s2)] ^ Td[1][b1(s1)] ^ Td[2][b2(s0)] ^ Td[3][b3(s3)] ^ rk[2];
        const uint32_t t3 = Td[0][b0(s3)] ^ Td[1][b1(s2)] ^ Td[2][b2(s1)] ^ Td[3][b3(s0)] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    store32(out, column(InvSbox[b0(s0)], InvSbox[b1(s3)], InvSbox[b2(s2)], InvSbox[b3(s1)]) ^ rk[0]);
    store32(out + 4, column(InvSbox[b0(s1)], InvSbox[b1(s0)], InvSbox[b2(s3)], InvSbox[b3(s2)]) ^ rk[1]);
    store32(out + 8, column(InvSbox[b0(s2)], InvSbox[b1(s1)], InvSbox[b2(s0)], InvSbox[b3(s3)]) ^ rk[2]);
    store32(out + 12, column(InvSbox[b0(s3)], InvSbox[b1(s2)], InvSbox[b2(s1)], InvSbox[b3(s0)]) ^ rk[3]);
}

// Both inputs are copied before the result is written, so dst may be the same buffer as a or b.
// Copying through uint64_t avoids unaligned or aliasing access.
void xor16(uint8_t* dst, const uint8_t* a, const uint8_t* b)
{
    uint64_t x[2], y[2];
    std::memcpy(x, a, 16);
    std::memcpy(y, b, 16);
    x[0] ^= y[0];
    x[1] ^= y[1];
    std::memcpy(dst, x, 16);
}

// __builtin_cpu_init makes the feature query valid even when this runs during static
// initialisation. AES and SSE4.1 are both required because the instruction path is compiled for
// that pair.
bool detectHardware()
{
#if QS_AES_HARDWARE
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
#else
    return false;
#endif
}

// Consulted only after the basic instructions are known to be present (see
// aesImplementationAvailable).
bool detectWide()
{
#if QS_AES_HARDWARE
    return aesWideSupported();
#else
    return false;
#endif
}

// The preference order is Wide, then Hardware, then Table. Table is always available, so the
// result is always a usable path.
AesImplementation fastestAvailable()
{
    if (aesImplementationAvailable(AesImplementation::Wide))
        return AesImplementation::Wide;
    if (aesImplementationAvailable(AesImplementation::Hardware))
        return AesImplementation::Hardware;
    return AesImplementation::Table;
}

// A function-local static, so the choice is made on first use rather than in an unspecified
// static-initialisation order. It is atomic because aesSetImplementation may change it while other
// threads encrypt.
std::atomic<AesImplementation>& selected()
{
    static std::atomic<AesImplementation> impl { fastestAvailable() };
    return impl;
}

// A relaxed load suffices because only the enum value is read and no other data depends on it. A
// build without the instructions returns Table whatever was stored.
AesImplementation current()
{
#if QS_AES_HARDWARE
    return selected().load(std::memory_order_relaxed);
#else
    return AesImplementation::Table;
#endif
}

// Below four blocks the wide registers would run partly empty; the AES instructions do as well there.
constexpr size_t WideMinimumBlocks = 4;

// Callers have checked the context.
void encryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks, const AesContext* ctx)
{
#if QS_AES_HARDWARE
    // With Wide selected, batches smaller than WideMinimumBlocks fall through to the plain
    // instruction path. Table breaks out to the loop below, which is also the only path in a build
    // without the instructions.
    switch (current()) {
    case AesImplementation::Wide:
        if (blocks >= WideMinimumBlocks)
            return aesWideEcbEncrypt(in, out, blocks, ctx);
        [[fallthrough]];
    case AesImplementation::Hardware:
        return aesHwEcbEncrypt(in, out, blocks, ctx);
    case AesImplementation::Table:
        break;
    }
#endif
    for (size_t i = 0; i < blocks; ++i)
        tableEncrypt(in + 16 * i, out + 16 * i, ctx);
}

// The same dispatch as encryptBlocks; ctx must come from aes256ExpandDecryptKey.
void decryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks, const AesContext* ctx)
{
#if QS_AES_HARDWARE
    switch (current()) {
    case AesImplementation::Wide:
        if (blocks >= WideMinimumBlocks)
            return aesWideEcbDecrypt(in, out, blocks, ctx);
        [[fallthrough]];
    case AesImplementation::Hardware:
        return aesHwEcbDecrypt(in, out, blocks, ctx);
    case AesImplementation::Table:
        break;
    }
#endif
    for (size_t i = 0; i < blocks; ++i)
        tableDecrypt(in + 16 * i, out + 16 * i, ctx);
}

} // namespace

// Detection runs once per process, and the second static calls detectWide only when the basic
// instructions exist. An enum value outside the three listed gives false.
bool aesImplementationAvailable(AesImplementation implementation)
{
    static const bool hardware = detectHardware();
    static const bool wide = hardware && detectWide();
    switch (implementation) {
    case AesImplementation::Table:
        return true;
    case AesImplementation::Hardware:
        return hardware;
    case AesImplementation::Wide:
        return wide;
    }
    return false;
}

// Returns string literals, so the pointer stays valid for the whole run.
const char* aesImplementationName(AesImplementation implementation)
{
    switch (implementation) {
    case AesImplementation::Table:
        return "tables";
    case AesImplementation::Hardware:
        return "AES instructions";
    case AesImplementation::Wide:
        return "AES instructions on 512-bit registers";
    }
    return "unknown";
}

AesImplementation aesImplementation()
{
    return selected().load();
}

// The switch applies process-wide to every later call, including contexts already expanded; that
// works because all paths share one key layout. A build without the instructions accepts only
// Table.
bool aesSetImplementation(AesImplementation implementation)
{
    if (!aesImplementationAvailable(implementation))
        return false;
    selected().store(implementation);
    return true;
}

// The 32-byte key fills words 0 to 7. Each later word is the word eight back XOR the previous
// word, transformed at i % 8 == 0 (rotate, substitute, round constant) and at i % 8 == 4
// (substitute only). The 60 words give 15 round keys of four words for 14 rounds.
int aes256ExpandEncryptKey(const uint8_t key[32], AesContext* ctx)
{
    uint32_t* w = ctx->Key;
    for (int i = 0; i < 8; ++i)
        w[i] = load32(key + 4 * i);
    // The round constant goes into the low byte, which is the column's first byte in this layout.
    // It doubles on each use: i = 8, 16, ..., 56 use 1, 2, 4, ..., 0x40, seven values in all, so
    // the reduction in xtime is never reached.
    uint8_t rcon = 1;
    for (int i = 8; i < 60; ++i) {
        uint32_t t = w[i - 1];
        if (i % 8 == 0) {
            t = subWord(rotl(t, 24)) ^ rcon; // RotWord moves the first byte last
            rcon = xtime(rcon);
        } else if (i % 8 == 4) {
            t = subWord(t);
        }
        w[i] = w[i - 8] ^ t;
    }
    // 224 = 16 * 14 rounds. Setting Info[2] to 0 also resets the key-stream position used by CFB,
    // OFB and CTR. The function always returns 0.
    ctx->Info[0] = 224;
    ctx->Info[1] = ctx->Info[2] = ctx->Info[3] = 0;
    return 0;
}

// Builds the equivalent inverse schedule from the encryption one: round r takes encryption round
// 14 - r, and rounds 1 to 13 also pass through InvMixColumns. For example, ctx round 0 is
// encryption round 14 unchanged, and ctx round 1 is invMixColumn of encryption round 13.
int aes256ExpandDecryptKey(const uint8_t key[32], AesContext* ctx)
{
    AesContext enc;
    aes256ExpandEncryptKey(key, &enc);
    constexpr int rounds = 14;
    for (int r = 0; r <= rounds; ++r) {
        for (int c = 0; c < 4; ++c) {
            const uint32_t w = enc.Key[4 * (rounds - r) + c];
            ctx->Key[4 * r + c] = (r == 0 || r == rounds) ? w : invMixColumn(w);
        }
    }
    // Wipes the temporary encryption schedule so it does not stay on the stack.
    std::memset(&enc, 0, sizeof enc);
    ctx->Info[0] = 224;
    ctx->Info[1] = ctx->Info[2] = ctx->Info[3] = 0;
    return 0;
}

// A single block goes through the batch dispatcher with a count of 1, so a Wide selection runs on
// the plain instructions.
int aesEncryptBlock(const uint8_t in[16], uint8_t out[16], const AesContext* ctx)
{
    if (!usable(ctx))
        return 1;
    encryptBlocks(in, out, 1, ctx);
    return 0;
}

int aesDecryptBlock(const uint8_t in[16], uint8_t out[16], const AesContext* ctx)
{
    if (!usable(ctx))
        return 1;
    decryptBlocks(in, out, 1, ctx);
    return 0;
}

// A zero length passes the check and returns 0 without touching out.
int aesEcbEncrypt(const uint8_t* in, uint8_t* out, size_t length, const AesContext* ctx)
{
    if (length % 16 != 0 || !usable(ctx))
        return 1;
    encryptBlocks(in, out, length / 16, ctx);
    return 0;
}

int aesEcbDecrypt(const uint8_t* in, uint8_t* out, size_t length, const AesContext* ctx)
{
    if (length % 16 != 0 || !usable(ctx))
        return 1;
    decryptBlocks(in, out, length / 16, ctx);
    return 0;
}

// iv is both input and output: it ends as the last ciphertext block, so a following call continues
// the same chain.
int aesCbcEncrypt(const uint8_t* in, uint8_t* out, size_t length, uint8_t iv[16], const AesContext* ctx)
{
    if (length % 16 != 0 || !usable(ctx))
        return 1;
#if QS_AES_HARDWARE
    // Each block needs the one before, so the wide path has nothing to add here.
    if (current() != AesImplementation::Table) {
        // Wide is handled as Hardware here.
        aesHwCbcEncrypt(in, out, length / 16, iv, ctx);
        return 0;
    }
#endif
    // iv serves as the running state: XOR in the plaintext, encrypt in place, copy the result out.
    // in and out may coincide, since each block is read before its output is written.
    for (size_t i = 0; i < length; i += 16) {
        xor16(iv, iv, in + i);
        tableEncrypt(iv, iv, ctx);
        std::memcpy(out + i, iv, 16);
    }
    return 0;
}

int aesCbcDecrypt(const uint8_t* in, uint8_t* out, size_t length, uint8_t iv[16], const AesContext* ctx)
{
    if (length % 16 != 0 || !usable(ctx))
        return 1;
#if QS_AES_HARDWARE
    switch (current()) {
    case AesImplementation::Wide:
        if (length / 16 >= WideMinimumBlocks) {
            aesWideCbcDecrypt(in, out, length / 16, iv, ctx);
            return 0;
        }
        [[fallthrough]];
    case AesImplementation::Hardware:
        aesHwCbcDecrypt(in, out, length / 16, iv, ctx);
        return 0;
    case AesImplementation::Table:
        break;
    }
#endif
    // saved keeps the ciphertext, because writing out may overwrite in. It then becomes the
    // chaining value for the next block.
    for (size_t i = 0; i < length; i += 16) {
        uint8_t saved[16], plain[16];
        std::memcpy(saved, in + i, 16);
        tableDecrypt(saved, plain, ctx);
        xor16(out + i, plain, iv);
        std::memcpy(iv, saved, 16);
    }
    return 0;
}

// In CFB, OFB and CTR the position inside the current key-stream block lives in Info[2], so that data
// split over several calls gives the same result as one call.

int aesCfbEncrypt(const uint8_t* in, uint8_t* out, size_t length, uint8_t iv[16], AesContext* ctx)
{
    if (!usable(ctx))
        return 1;
    // The mask keeps the position within 0 to 15 whatever Info[2] holds. For example, 5 bytes
    // leave position 5; a following 20-byte call uses iv bytes 5 to 15 for 11 bytes, encrypts
    // once, uses 9 more and ends at 9.
    unsigned pos = ctx->Info[2] & 15;
    for (size_t i = 0; i < length; ++i) {
        if (pos == 0)
            encryptBlocks(iv, iv, 1, ctx);
        // iv[pos] becomes the ciphertext byte, so after 16 bytes iv holds the ciphertext block
        // that the next encryption needs.
        iv[pos] ^= in[i];
        out[i] = iv[pos];
        pos = (pos + 1) & 15;
    }
    ctx->Info[2] = uint8_t(pos);
    return 0;
}

int aesCfbDecrypt(const uint8_t* in, uint8_t* out, size_t length, uint8_t iv[16], AesContext* ctx)
{
    if (!usable(ctx))
        return 1;
    unsigned pos = ctx->Info[2] & 15;
    for (size_t i = 0; i < length; ++i) {
        if (pos == 0)
            encryptBlocks(iv, iv, 1, ctx);
        // The ciphertext byte is read before out is written, so in-place decryption still has the
        // value to feed back.
        const uint8_t c = in[i];
        out[i] = c ^ iv[pos];
        iv[pos] = c;
        pos = (pos + 1) & 15;
    }
    ctx->Info[2] = uint8_t(pos);
    return 0;
}

// Output never feeds back: only iv is encrypted again every 16 bytes, so the same call both
// encrypts and decrypts.
int aesOfbCrypt(const uint8_t* in, uint8_t* out, size_t length, uint8_t iv[16], AesContext* ctx)
{
    if (!usable(ctx))
        return 1;
    unsigned pos = ctx->Info[2] & 15;
    for (size_t i = 0; i < length; ++i) {
        if (pos == 0)
            encryptBlocks(iv, iv, 1, ctx);
        out[i] = in[i] ^ iv[pos];
        pos = (pos + 1) & 15;
    }
    ctx->Info[2] = uint8_t(pos);
    return 0;
}

// advance is the caller's counter increment, so the caller chooses the counter's width and byte
// order. Example: 40 bytes from position 0 advance the counter twice for two whole blocks, and the
// last 8 bytes use the third value, which is not advanced; position 8 is stored. A later 10-byte
// call recomputes that block, uses its bytes 8 to 15, advances, and takes 2 bytes of the next
// block, ending at position 2.
int aesCtrCrypt(const uint8_t* in, uint8_t* out, size_t length, uint8_t counter[16],
    AesCounterAdvance advance, AesContext* ctx)
{
    if (!usable(ctx))
        return 1;
    unsigned pos = ctx->Info[2] & 15;
    size_t i = 0;
    // Room for eight key-stream blocks, the batch size used below.
    uint8_t stream[128];
    // Finish a key-stream block that an earlier call left partly used; it is recomputed from the counter
    // block, which advances only once the block is used up.
    if (pos != 0 && length > 0) {
        encryptBlocks(counter, stream, 1, ctx);
        for (; i < length && pos < 16; ++i, ++pos)
            out[i] = in[i] ^ stream[pos];
        if (pos == 16) {
            advance(counter);
            pos = 0;
        }
    }
    // Whole blocks, eight counter blocks at a time.
    while (length - i >= 16) {
        uint8_t counters[128];
        // At most eight blocks so that counters and stream fit in their 128 bytes. Passing the
        // batch in one call lets the instruction paths process its blocks together.
        const size_t blocks = std::min<size_t>((length - i) / 16, 8);
        for (size_t b = 0; b < blocks; ++b) {
            std::memcpy(counters + 16 * b, counter, 16);
            advance(counter);
        }
        encryptBlocks(counters, stream, blocks, ctx);
        for (size_t b = 0; b < blocks; ++b, i += 16)
            xor16(out + i, in + i, stream + 16 * b);
    }
    if (i < length) {
        encryptBlocks(counter, stream, 1, ctx);
        for (; i < length; ++i, ++pos)
            out[i] = in[i] ^ stream[pos];
    }
    // Clears the key stream from the stack before returning.
    std::memset(stream, 0, sizeof stream);
    ctx->Info[2] = uint8_t(pos);
    return 0;
}

// Values of n outside 4 to 16 give 1 at once. Example n = 8: the mask clears the low three bits.
// Of eight consecutive addresses, only the one whose low bits are zero rounds to itself both down
// and up; each of the others rounds down and up to aligned addresses 8 apart, so the result is 0.
int aesAlignmentCheck(unsigned n)
{
    if (n < 4 || n > 16)
        return 1;
    // Rounding by mask works only for powers of two: among n consecutive addresses exactly one is aligned,
    // and every other lies strictly between two aligned addresses n apart.
    volatile uint8_t buffer[48] = {};
    // Only the addresses are compared; the memory behind them is never read. The offset of 16
    // keeps the probed addresses, and those rounded up, inside the buffer.
    const uintptr_t base = reinterpret_cast<uintptr_t>(buffer) + 16;
    const uintptr_t mask = ~uintptr_t(n - 1);
    int aligned = 0;
    bool apart = true;
    for (uintptr_t a = base; a < base + n; ++a) {
        const uintptr_t down = a & mask;
        const uintptr_t up = (a + n - 1) & mask;
        if (down == a && up == a)
            ++aligned;
        else if (up - down != n)
            apart = false;
    }
    return aligned == 1 && apart ? 0 : 1;
}
