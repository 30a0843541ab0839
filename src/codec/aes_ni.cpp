// AES blocks on the CPU's AES instructions. The functions carry their own target attribute so that the
// library needs no global compiler flags; aes.cpp calls them only after a run-time check of the CPU.
#include "codec/aes_ni.h"

#if QS_AES_HARDWARE
#include <smmintrin.h>
#include <wmmintrin.h>

#define QS_AES_TARGET __attribute__((target("aes,sse4.1")))

namespace {

// Independent blocks go through the rounds together so that the instructions' latency overlaps. The
// round count is a template argument so that rounds and lanes unroll into registers.
constexpr size_t Lanes = 8;

QS_AES_TARGET inline __m128i load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
QS_AES_TARGET inline void store(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

template <int Rounds> struct RoundKeys {
    __m128i k[Rounds + 1];
    QS_AES_TARGET explicit RoundKeys(const AesContext* ctx)
    {
#pragma GCC unroll 15
        for (int r = 0; r <= Rounds; ++r)
            k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ctx->Key + 4 * r));
    }
};

template <int Rounds> QS_AES_TARGET inline __m128i encryptOne(__m128i b, const RoundKeys<Rounds>& keys)
{
    b = _mm_xor_si128(b, keys.k[0]);
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; ++r)
        b = _mm_aesenc_si128(b, keys.k[r]);
    return _mm_aesenclast_si128(b, keys.k[Rounds]);
}

template <int Rounds> QS_AES_TARGET inline __m128i decryptOne(__m128i b, const RoundKeys<Rounds>& keys)
{
    b = _mm_xor_si128(b, keys.k[0]);
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; ++r)
        b = _mm_aesdec_si128(b, keys.k[r]);
    return _mm_aesdeclast_si128(b, keys.k[Rounds]);
}

template <int Rounds, bool Encrypt>
QS_AES_TARGET inline void cipherLanes(__m128i* b, const RoundKeys<Rounds>& keys)
{
#pragma GCC unroll 8
    for (size_t j = 0; j < Lanes; ++j)
        b[j] = _mm_xor_si128(b[j], keys.k[0]);
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; ++r) {
        const __m128i k = keys.k[r];
#pragma GCC unroll 8
        for (size_t j = 0; j < Lanes; ++j)
            b[j] = Encrypt ? _mm_aesenc_si128(b[j], k) : _mm_aesdec_si128(b[j], k);
    }
    const __m128i k = keys.k[Rounds];
#pragma GCC unroll 8
    for (size_t j = 0; j < Lanes; ++j)
        b[j] = Encrypt ? _mm_aesenclast_si128(b[j], k) : _mm_aesdeclast_si128(b[j], k);
}

template <int Rounds, bool Encrypt>
QS_AES_TARGET void ecb(const uint8_t* in, uint8_t* out, size_t blocks, const AesContext* ctx)
{
    const RoundKeys<Rounds> keys(ctx);
    size_t i = 0;
    for (; i + Lanes <= blocks; i += Lanes) {
        __m128i b[Lanes];
#pragma GCC unroll 8
        for (size_t j = 0; j < Lanes; ++j)
            b[j] = load(in + 16 * (i + j));
        cipherLanes<Rounds, Encrypt>(b, keys);
#pragma GCC unroll 8
        for (size_t j = 0; j < Lanes; ++j)
            store(out + 16 * (i + j), b[j]);
    }
    for (; i < blocks; ++i) {
        const __m128i b = load(in + 16 * i);
        store(out + 16 * i, Encrypt ? encryptOne(b, keys) : decryptOne(b, keys));
    }
}

template <int Rounds>
QS_AES_TARGET void cbcEncrypt(
    const uint8_t* in, uint8_t* out, size_t blocks, uint8_t iv[16], const AesContext* ctx)
{
    // Each block needs the previous result, so the chain of rounds sets the pace. The next block's input
    // and first round key are folded into the last round key, so that nothing but the rounds stays on that
    // chain; the ciphertext itself is recovered beside it.
    if (blocks == 0)
        return;
    const RoundKeys<Rounds> keys(ctx);
    __m128i state = _mm_xor_si128(load(iv), _mm_xor_si128(load(in), keys.k[0]));
    for (size_t i = 0;; ++i) {
#pragma GCC unroll 14
        for (int r = 1; r < Rounds; ++r)
            state = _mm_aesenc_si128(state, keys.k[r]);
        if (i + 1 == blocks) {
            const __m128i c = _mm_aesenclast_si128(state, keys.k[Rounds]);
            store(out + 16 * i, c);
            store(iv, c);
            return;
        }
        const __m128i fold = _mm_xor_si128(load(in + 16 * (i + 1)), keys.k[0]);
        state = _mm_aesenclast_si128(state, _mm_xor_si128(keys.k[Rounds], fold));
        store(out + 16 * i, _mm_xor_si128(state, fold));
    }
}

template <int Rounds>
QS_AES_TARGET void cbcDecrypt(
    const uint8_t* in, uint8_t* out, size_t blocks, uint8_t iv[16], const AesContext* ctx)
{
    // All ciphertext of a batch is loaded before anything is stored, so in-place operation is safe.
    const RoundKeys<Rounds> keys(ctx);
    __m128i previous = load(iv);
    size_t i = 0;
    for (; i + Lanes <= blocks; i += Lanes) {
        __m128i c[Lanes], b[Lanes];
#pragma GCC unroll 8
        for (size_t j = 0; j < Lanes; ++j)
            b[j] = c[j] = load(in + 16 * (i + j));
        cipherLanes<Rounds, false>(b, keys);
        store(out + 16 * i, _mm_xor_si128(b[0], previous));
#pragma GCC unroll 8
        for (size_t j = 1; j < Lanes; ++j)
            store(out + 16 * (i + j), _mm_xor_si128(b[j], c[j - 1]));
        previous = c[Lanes - 1];
    }
    for (; i < blocks; ++i) {
        const __m128i c = load(in + 16 * i);
        store(out + 16 * i, _mm_xor_si128(decryptOne(c, keys), previous));
        previous = c;
    }
    store(iv, previous);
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

void aesHwEcbEncrypt(const uint8_t* in, uint8_t* out, size_t blocks, const AesContext* ctx)
{
#define QS_CALL(r) ecb<r, true>(in, out, blocks, ctx)
    QS_BY_ROUNDS(QS_CALL)
#undef QS_CALL
}

void aesHwEcbDecrypt(const uint8_t* in, uint8_t* out, size_t blocks, const AesContext* ctx)
{
#define QS_CALL(r) ecb<r, false>(in, out, blocks, ctx)
    QS_BY_ROUNDS(QS_CALL)
#undef QS_CALL
}

void aesHwCbcEncrypt(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t iv[16], const AesContext* ctx)
{
#define QS_CALL(r) cbcEncrypt<r>(in, out, blocks, iv, ctx)
    QS_BY_ROUNDS(QS_CALL)
#undef QS_CALL
}

void aesHwCbcDecrypt(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t iv[16], const AesContext* ctx)
{
#define QS_CALL(r) cbcDecrypt<r>(in, out, blocks, iv, ctx)
    QS_BY_ROUNDS(QS_CALL)
#undef QS_CALL
}

#endif
