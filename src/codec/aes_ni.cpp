// AES blocks on the CPU's AES instructions. The functions carry their own target attribute so that the
// library needs no global compiler flags; aes.cpp calls them only after a run-time check of the CPU.
#include "aes_ni.h"

#if QS_AES_HARDWARE
#include <smmintrin.h>
#include <wmmintrin.h>

#define QS_AES_TARGET __attribute__((target("aes,sse4.1")))

namespace {

// Independent blocks go through the rounds together so that the instructions' latency overlaps.
constexpr size_t Lanes = 8;

struct RoundKeys {
    __m128i k[15];
    int rounds;
};

QS_AES_TARGET inline void loadKeys(const AesContext* ctx, RoundKeys& keys)
{
    keys.rounds = ctx->Info[0] / 16;
    for (int r = 0; r <= keys.rounds; ++r)
        keys.k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ctx->Key + 4 * r));
}

QS_AES_TARGET inline __m128i load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
QS_AES_TARGET inline void store(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

QS_AES_TARGET inline __m128i encryptOne(__m128i b, const RoundKeys& keys)
{
    b = _mm_xor_si128(b, keys.k[0]);
    for (int r = 1; r < keys.rounds; ++r)
        b = _mm_aesenc_si128(b, keys.k[r]);
    return _mm_aesenclast_si128(b, keys.k[keys.rounds]);
}

QS_AES_TARGET inline __m128i decryptOne(__m128i b, const RoundKeys& keys)
{
    b = _mm_xor_si128(b, keys.k[0]);
    for (int r = 1; r < keys.rounds; ++r)
        b = _mm_aesdec_si128(b, keys.k[r]);
    return _mm_aesdeclast_si128(b, keys.k[keys.rounds]);
}

QS_AES_TARGET inline void encryptLanes(__m128i* b, const RoundKeys& keys)
{
    for (size_t j = 0; j < Lanes; ++j)
        b[j] = _mm_xor_si128(b[j], keys.k[0]);
    for (int r = 1; r < keys.rounds; ++r)
        for (size_t j = 0; j < Lanes; ++j)
            b[j] = _mm_aesenc_si128(b[j], keys.k[r]);
    for (size_t j = 0; j < Lanes; ++j)
        b[j] = _mm_aesenclast_si128(b[j], keys.k[keys.rounds]);
}

QS_AES_TARGET inline void decryptLanes(__m128i* b, const RoundKeys& keys)
{
    for (size_t j = 0; j < Lanes; ++j)
        b[j] = _mm_xor_si128(b[j], keys.k[0]);
    for (int r = 1; r < keys.rounds; ++r)
        for (size_t j = 0; j < Lanes; ++j)
            b[j] = _mm_aesdec_si128(b[j], keys.k[r]);
    for (size_t j = 0; j < Lanes; ++j)
        b[j] = _mm_aesdeclast_si128(b[j], keys.k[keys.rounds]);
}

} // namespace

QS_AES_TARGET void aesHwEcbEncrypt(const uint8_t* in, uint8_t* out, size_t blocks, const AesContext* ctx)
{
    RoundKeys keys;
    loadKeys(ctx, keys);
    size_t i = 0;
    for (; i + Lanes <= blocks; i += Lanes) {
        __m128i b[Lanes];
        for (size_t j = 0; j < Lanes; ++j)
            b[j] = load(in + 16 * (i + j));
        encryptLanes(b, keys);
        for (size_t j = 0; j < Lanes; ++j)
            store(out + 16 * (i + j), b[j]);
    }
    for (; i < blocks; ++i)
        store(out + 16 * i, encryptOne(load(in + 16 * i), keys));
}

QS_AES_TARGET void aesHwEcbDecrypt(const uint8_t* in, uint8_t* out, size_t blocks, const AesContext* ctx)
{
    RoundKeys keys;
    loadKeys(ctx, keys);
    size_t i = 0;
    for (; i + Lanes <= blocks; i += Lanes) {
        __m128i b[Lanes];
        for (size_t j = 0; j < Lanes; ++j)
            b[j] = load(in + 16 * (i + j));
        decryptLanes(b, keys);
        for (size_t j = 0; j < Lanes; ++j)
            store(out + 16 * (i + j), b[j]);
    }
    for (; i < blocks; ++i)
        store(out + 16 * i, decryptOne(load(in + 16 * i), keys));
}

QS_AES_TARGET void aesHwCbcEncrypt(
    const uint8_t* in, uint8_t* out, size_t blocks, uint8_t iv[16], const AesContext* ctx)
{
    // Each block needs the previous result: nothing to overlap.
    RoundKeys keys;
    loadKeys(ctx, keys);
    __m128i v = load(iv);
    for (size_t i = 0; i < blocks; ++i) {
        v = encryptOne(_mm_xor_si128(v, load(in + 16 * i)), keys);
        store(out + 16 * i, v);
    }
    store(iv, v);
}

QS_AES_TARGET void aesHwCbcDecrypt(
    const uint8_t* in, uint8_t* out, size_t blocks, uint8_t iv[16], const AesContext* ctx)
{
    // All ciphertext of a batch is loaded before anything is stored, so in-place operation is safe.
    RoundKeys keys;
    loadKeys(ctx, keys);
    __m128i previous = load(iv);
    size_t i = 0;
    for (; i + Lanes <= blocks; i += Lanes) {
        __m128i c[Lanes], b[Lanes];
        for (size_t j = 0; j < Lanes; ++j)
            b[j] = c[j] = load(in + 16 * (i + j));
        decryptLanes(b, keys);
        store(out + 16 * i, _mm_xor_si128(b[0], previous));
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

#endif
