// PBKDF2-HMAC-SHA256. The password is taken into an HMAC context once and the salt absorbed once into a
// copy; every later HMAC starts from one of these. The iterations, which hash a 32-byte value each, run
// on the two pad states directly with a pre-padded block, two compressions per iteration.
#include "codec/pbkdf2.h"
#include "codec/hmac_sha256.h"

#include <algorithm>
#include <cstring>

namespace {

void storeBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

} // namespace

void pbkdf2HmacSha256(const void* password, size_t passwordLength, const void* salt, size_t saltLength,
    uint32_t iterations, uint8_t* out, size_t outLength)
{
    // (outLength - 1) / 32 + 1 blocks would wrap around for an empty output.
    if (outLength == 0)
        return;

    HmacSha256Context keyed;
    hmacSha256Init(&keyed);
    hmacSha256Key(password, passwordLength, &keyed);
    HmacSha256Context salted = keyed;
    hmacSha256Data(salt, saltLength, &salted);

    // The states after the inner and the outer pad block.
    HmacSha256Context padded = keyed;
    hmacSha256Data(nullptr, 0, &padded);
    uint32_t innerState[8], outerState[8];
    std::memcpy(innerState, padded.Sha.Hash, sizeof innerState);
    uint8_t outerPad[64];
    for (int i = 0; i < 64; ++i)
        outerPad[i] = padded.KeyBlock[i] ^ 0x6A;
    Sha256Context outer;
    sha256Init(&outer);
    std::memcpy(outerState, outer.Hash, sizeof outerState);
    sha256CompressBlocks(outerState, outerPad, 1);

    // A 32-byte message after a 64-byte pad block, padded: 0x80, zeros, 768 bits as the length.
    uint8_t block[64] = {};
    block[32] = 0x80;
    block[62] = 0x03;

    const size_t blocks = (outLength - 1) / 32 + 1;
    for (size_t i = 1; i <= blocks; ++i) {
        uint8_t t[32] = {};
        if (iterations > 0) {
            HmacSha256Context ctx = salted;
            uint8_t index[4];
            storeBe32(index, uint32_t(i));
            hmacSha256Data(index, sizeof index, &ctx);
            hmacSha256Final(block, 32, &ctx);
            std::memcpy(t, block, 32);
            for (uint32_t j = 1; j < iterations; ++j) {
                uint32_t state[8];
                std::memcpy(state, innerState, sizeof state);
                sha256CompressBlocks(state, block, 1);
                for (int k = 0; k < 8; ++k)
                    storeBe32(block + 4 * k, state[k]);
                std::memcpy(state, outerState, sizeof state);
                sha256CompressBlocks(state, block, 1);
                for (int k = 0; k < 8; ++k) {
                    storeBe32(block + 4 * k, state[k]);
                    t[4 * k] ^= block[4 * k];
                    t[4 * k + 1] ^= block[4 * k + 1];
                    t[4 * k + 2] ^= block[4 * k + 2];
                    t[4 * k + 3] ^= block[4 * k + 3];
                }
            }
            std::memset(&ctx, 0, sizeof ctx);
        }
        const size_t offset = 32 * (i - 1);
        std::memcpy(out + offset, t, std::min<size_t>(32, outLength - offset));
        std::memset(t, 0, sizeof t);
    }
    std::memset(&keyed, 0, sizeof keyed);
    std::memset(&salted, 0, sizeof salted);
    std::memset(&padded, 0, sizeof padded);
    std::memset(outerPad, 0, sizeof outerPad);
    std::memset(block, 0, sizeof block);
}
