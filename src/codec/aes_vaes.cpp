// AES blocks on the vector AES instructions with 512-bit registers. Like aes_ni.cpp, every function carries
// its own target attribute, so the library builds without global flags and runs on CPUs without them.
#include "codec/aes_vaes.h"

#if QS_AES_HARDWARE
#include <cpuid.h>
#include <immintrin.h>

#define QS_WIDE_TARGET __attribute__((target("aes,sse4.1,avx2,avx512f,avx512vl,vaes")))

namespace {

// Eight registers of four blocks go through the rounds together: enough to cover the instructions'
// latency, and with the round keys they still fit the 32 vector registers.
constexpr size_t Lanes = 8;
constexpr size_t BlocksPerLane = 4;
constexpr size_t BatchBlocks = Lanes * BlocksPerLane;

QS_WIDE_TARGET inline __m512i load(const uint8_t* p)
{
    return _mm512_loadu_si512(p);
}
QS_WIDE_TARGET inline void store(uint8_t* p, __m512i v)
{
    _mm512_storeu_si512(p, v);
}

// The masked forms with every lane selected are the plain instructions; the unmasked intrinsics trip a
// false "used uninitialized" warning in some compilers' headers.
QS_WIDE_TARGET inline __m512i broadcast(__m128i block)
{
    return _mm512_maskz_broadcast_i32x4(0xffff, block);
}
// The block before each block of `current`: the top block of `before`, then blocks 0 to 2 of `current`.
QS_WIDE_TARGET inline __m512i previousBlocks(__m512i current, __m512i before)
{
    return _mm512_maskz_alignr_epi64(0xff, current, before, 6);
}

template <int Rounds> struct WideKeys {
    __m512i k[Rounds + 1];
    const AesContext* ctx;
    QS_WIDE_TARGET explicit WideKeys(const AesContext* context)
        : ctx(context)
    {
#pragma GCC unroll 15
        for (int r = 0; r <= Rounds; ++r)
            k[r] = broadcast(narrow(r));
    }
    QS_WIDE_TARGET __m128i narrow(int r) const
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(ctx->Key + 4 * r));
    }
};

template <int Rounds, bool Encrypt, size_t N>
QS_WIDE_TARGET inline void cipherLanes(__m512i* b, const WideKeys<Rounds>& keys)
{
#pragma GCC unroll 8
    for (size_t j = 0; j < N; ++j)
        b[j] = _mm512_xor_si512(b[j], keys.k[0]);
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; ++r) {
        const __m512i k = keys.k[r];
#pragma GCC unroll 8
        for (size_t j = 0; j < N; ++j)
            b[j] = Encrypt ? _mm512_aesenc_epi128(b[j], k) : _mm512_aesdec_epi128(b[j], k);
    }
    const __m512i k = keys.k[Rounds];
#pragma GCC unroll 8
    for (size_t j = 0; j < N; ++j)
        b[j] = Encrypt ? _mm512_aesenclast_epi128(b[j], k) : _mm512_aesdeclast_epi128(b[j], k);
}

// The last zero to three blocks, one at a time.
template <int Rounds, bool Encrypt>
QS_WIDE_TARGET inline __m128i cipherOne(__m128i b, const WideKeys<Rounds>& keys)
{
    b = _mm_xor_si128(b, keys.narrow(0));
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; ++r)
        b = Encrypt ? _mm_aesenc_si128(b, keys.narrow(r)) : _mm_aesdec_si128(b, keys.narrow(r));
    return Encrypt ? _mm_aesenclast_si128(b, keys.narrow(Rounds))
                   : _mm_aesdeclast_si128(b, keys.narrow(Rounds));
}

template <int Rounds, bool Encrypt>
QS_WIDE_TARGET void ecb(const uint8_t* in, uint8_t* out, size_t blocks, const AesContext* ctx)
{
    const WideKeys<Rounds> keys(ctx);
    size_t i = 0;
    for (; i + BatchBlocks <= blocks; i += BatchBlocks) {
        __m512i b[Lanes];
#pragma GCC unroll 8
        for (size_t j = 0; j < Lanes; ++j)
            b[j] = load(in + 16 * (i + BlocksPerLane * j));
        cipherLanes<Rounds, Encrypt, Lanes>(b, keys);
#pragma GCC unroll 8
        for (size_t j = 0; j < Lanes; ++j)
            store(out + 16 * (i + BlocksPerLane * j), b[j]);
    }
    for (; i + BlocksPerLane <= blocks; i += BlocksPerLane) {
        __m512i b = load(in + 16 * i);
        cipherLanes<Rounds, Encrypt, 1>(&b, keys);
        store(out + 16 * i, b);
    }
    for (; i < blocks; ++i) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), cipherOne<Rounds, Encrypt>(b, keys));
    }
}

// Block j's plaintext is D(c[j]) XOR c[j-1]. Inside a batch the c[j-1] are read again from the input, which
// is safe in place because everything a batch reads lies at or after its first block and is read before the
// batch stores anything; across batches the last ciphertext block is kept in a register.
template <int Rounds>
QS_WIDE_TARGET void cbcDecrypt(
    const uint8_t* in, uint8_t* out, size_t blocks, uint8_t iv[16], const AesContext* ctx)
{
    const WideKeys<Rounds> keys(ctx);
    // Only the top block of `last` matters: it is the ciphertext block before the next one.
    __m512i last = broadcast(_mm_loadu_si128(reinterpret_cast<const __m128i*>(iv)));
    size_t i = 0;
    for (; i + BatchBlocks <= blocks; i += BatchBlocks) {
        const uint8_t* src = in + 16 * i;
        __m512i b[Lanes];
#pragma GCC unroll 8
        for (size_t j = 0; j < Lanes; ++j)
            b[j] = load(src + 16 * BlocksPerLane * j);
        const __m512i first = previousBlocks(b[0], last);
        last = b[Lanes - 1];
        __m512i chain[Lanes];
        chain[0] = first;
#pragma GCC unroll 8
        for (size_t j = 1; j < Lanes; ++j)
            chain[j] = load(src + 16 * (BlocksPerLane * j - 1));
        cipherLanes<Rounds, false, Lanes>(b, keys);
#pragma GCC unroll 8
        for (size_t j = 0; j < Lanes; ++j)
            store(out + 16 * (i + BlocksPerLane * j), _mm512_xor_si512(b[j], chain[j]));
    }
    for (; i + BlocksPerLane <= blocks; i += BlocksPerLane) {
        __m512i b = load(in + 16 * i);
        const __m512i chain = previousBlocks(b, last);
        last = b;
        cipherLanes<Rounds, false, 1>(&b, keys);
        store(out + 16 * i, _mm512_xor_si512(b, chain));
    }
    __m128i previous = _mm512_maskz_extracti32x4_epi32(0xf, last, 3);
    for (; i < blocks; ++i) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i),
            _mm_xor_si128(cipherOne<Rounds, false>(c, keys), previous));
        previous = c;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(iv), previous);
}

// The callers accept only 160, 192 and 224 in Info[0].
#define QS_BY_ROUNDS(call)                                                                                   \
    switch (ctx->Info[0]) {                                                                                  \
    case 160:                                                                                                \
        return call(10);                                                                                     \
    case 192:                                                                                                \
        return call(12);                                                                                     \
    default:                                                                                                 \
        return call(14);                                                                                     \
    }

} // namespace

bool aesWideSupported()
{
    // Read from CPUID directly: not every compiler knows "vaes" as a name for __builtin_cpu_supports.
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const bool aes = c & (1u << 25), sse41 = c & (1u << 19), osxsave = c & (1u << 27);
    if (!aes || !sse41 || !osxsave)
        return false;
    // The operating system must save the vector state up to the 512-bit registers and their masks.
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 0xE6) != 0xE6)
        return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    const bool avx512f = b & (1u << 16), avx512vl = b & (1u << 31), vaes = c & (1u << 9);
    return avx512f && avx512vl && vaes;
}

void aesWideEcbEncrypt(const uint8_t* in, uint8_t* out, size_t blocks, const AesContext* ctx)
{
#define QS_CALL(r) ecb<r, true>(in, out, blocks, ctx)
    QS_BY_ROUNDS(QS_CALL)
#undef QS_CALL
}

void aesWideEcbDecrypt(const uint8_t* in, uint8_t* out, size_t blocks, const AesContext* ctx)
{
#define QS_CALL(r) ecb<r, false>(in, out, blocks, ctx)
    QS_BY_ROUNDS(QS_CALL)
#undef QS_CALL
}

void aesWideCbcDecrypt(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t iv[16], const AesContext* ctx)
{
#define QS_CALL(r) cbcDecrypt<r>(in, out, blocks, iv, ctx)
    QS_BY_ROUNDS(QS_CALL)
#undef QS_CALL
}

#endif
