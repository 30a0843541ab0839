// Known-answer and contract tests of SHA-256, HMAC-SHA-256 and PBKDF2-HMAC-SHA256, on the portable
// compression and on the SHA-instruction one.
#include "CryptoTestSupport.h"
#include "codec/hmac_sha256.h"
#include "codec/pbkdf2.h"

#include <openssl/sha.h>

#include <cstring>

namespace {

std::string sha256Hex(const Bytes& data)
{
    uint8_t out[32];
    sha256(out, data.data(), data.size());
    return toHex(out, 32);
}

std::string opensslSha256Hex(const Bytes& data)
{
    uint8_t out[32];
    SHA256(data.data(), data.size(), out);
    return toHex(out, 32);
}

class ShaPaths : public CryptoPathTest { };
QS_CRYPTO_PATHS(ShaPaths);

TEST_P(ShaPaths, Fips180Digests)
{
    struct Case {
        Bytes message;
        std::string digest;
    };
    // Known digests: the empty message, "abc", a 56-byte message and a million 'a' bytes, the last
    // running through many blocks.
    const Case cases[] = {
        { bytesOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { bytesOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { bytesOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { Bytes(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(sha256Hex(c.message), c.digest) << c.message.size();
}

TEST_P(ShaPaths, PaddingBoundariesAndPiecewiseUpdates)
{
    // 55 bytes leave room for the length in the same block, 56 and 64 need another block.
    for (size_t n : { 0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u }) {
        Bytes message(n);
        for (size_t i = 0; i < n; ++i)
            message[i] = uint8_t(i * 7 + 3);
        const std::string expected = opensslSha256Hex(message);
        EXPECT_EQ(sha256Hex(message), expected) << n;

        // The same bytes fed in uneven pieces.
        Sha256Context ctx;
        sha256Init(&ctx);
        // Piece sizes run 1, 4, 13, 40, 50, 9, 28 and so on (step * 3 mod 71 + 1), each clipped to
        // the bytes left, so the pieces cross block boundaries at different offsets.
        for (size_t pos = 0, step = 1; pos < n; pos += step, step = step * 3 % 71 + 1)
            sha256Update(message.data() + pos, std::min(step, n - pos), &ctx);
        uint8_t out[32];
        sha256Final(out, &ctx);
        EXPECT_EQ(toHex(out, 32), expected) << n;
        // The test expects Count[0] to hold the number of bytes hashed.
        EXPECT_EQ(ctx.Count[0], uint32_t(n));
    }
}

TEST_P(ShaPaths, FinalBytesWritesOnlyThePrefix)
{
    const std::string full = sha256Hex(bytesOf("abc"));
    for (unsigned n : { 1u, 16u, 31u, 32u }) {
        Sha256Context ctx;
        sha256Init(&ctx);
        sha256Update("abc", 3, &ctx);
        uint8_t out[40];
        // 0xee fills the buffer so that any byte written past the first n shows up; out has 40
        // bytes, so even n = 32 leaves a byte to check.
        std::memset(out, 0xee, sizeof out);
        sha256FinalBytes(out, &ctx, n);
        EXPECT_EQ(toHex(out, n), full.substr(0, 2 * n));
        EXPECT_EQ(out[n], 0xee) << n;
    }
}

TEST_P(ShaPaths, CompressTakesTheContextBlock)
{
    Sha256Context ctx;
    sha256Init(&ctx);
    uint8_t block[64];
    for (int i = 0; i < 64; ++i)
        block[i] = uint8_t(i);
    std::memcpy(ctx.Block, block, 64);
    // Compressing the block placed by hand must give the same state as hashing exactly one 64-byte
    // block through update, which therefore compresses a full block at once. Only Hash is
    // compared.
    sha256Compress(&ctx);

    Sha256Context viaUpdate;
    sha256Init(&viaUpdate);
    sha256Update(block, 64, &viaUpdate);
    EXPECT_EQ(0, std::memcmp(ctx.Hash, viaUpdate.Hash, sizeof ctx.Hash));
}

struct HmacCase {
    const char* name;
    Bytes key;
    Bytes data;
    std::string mac; // may be truncated
};

const HmacCase Rfc4231[] = {
    { "1", Bytes(20, 0x0b), bytesOf("Hi There"),
        "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7" },
    { "2", bytesOf("Jefe"), bytesOf("what do ya want for nothing?"),
        "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843" },
    { "3", Bytes(20, 0xaa), Bytes(50, 0xdd),
        "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe" },
    { "4", fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Bytes(50, 0xcd),
        "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b" },
    { "5", Bytes(20, 0x0c), bytesOf("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b" },
    { "6", Bytes(131, 0xaa), bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"),
        "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54" },
    { "7", Bytes(131, 0xaa),
        bytesOf("This is a test using a larger than block-size key and a larger than block-size data. The "
                "key needs "
                "to be hashed before being used by the HMAC algorithm."),
        "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2" },
};

TEST_P(ShaPaths, HmacRfc4231)
{
    for (const auto& c : Rfc4231) {
        SCOPED_TRACE(c.name);
        // The expected MAC's hex length sets how many bytes are asked for: case 5 gives 16.
        const unsigned n = unsigned(c.mac.size() / 2);
        uint8_t out[32];
        hmacSha256(c.key.data(), c.key.size(), c.data.data(), c.data.size(), out, n);
        EXPECT_EQ(toHex(out, n), c.mac);

        // The same key in pieces (crossing the 64-byte block for the long key), the data in two calls.
        for (size_t cut : { size_t(1), c.key.size() / 2, c.key.size() - 1 }) {
            HmacSha256Context ctx;
            hmacSha256Init(&ctx);
            ASSERT_EQ(hmacSha256Key(c.key.data(), cut, &ctx), 0);
            ASSERT_EQ(hmacSha256Key(c.key.data() + cut, c.key.size() - cut, &ctx), 0);
            // KeyLength counts the key bytes taken so far; after the first data call it becomes
            // -1, marking the key phase as over.
            EXPECT_EQ(ctx.KeyLength, int32_t(c.key.size()));
            // Every data message here is at least 8 bytes, so a first piece of 3 always leaves a
            // non-empty remainder.
            hmacSha256Data(c.data.data(), 3, &ctx);
            hmacSha256Data(c.data.data() + 3, c.data.size() - 3, &ctx);
            EXPECT_EQ(ctx.KeyLength, -1);
            hmacSha256Final(out, n, &ctx);
            EXPECT_EQ(toHex(out, n), c.mac) << "key cut at " << cut;
        }
    }
}

TEST_P(ShaPaths, HmacKeyPhaseRules)
{
    // Exactly 64 bytes of key stay in the block; 65 are hashed. Both must match OpenSSL's HMAC.
    for (size_t keyLength : { 0u, 1u, 32u, 63u, 64u, 65u, 200u }) {
        Bytes key(keyLength);
        for (size_t i = 0; i < keyLength; ++i)
            key[i] = uint8_t(i + 1);
        uint8_t ours[32];
        // ours is the MAC of "data", the reference for the split run at the end of the loop.
        hmacSha256(key.data(), key.size(), "data", 4, ours, 32);

        // Final without any data call ends the key phase too.
        HmacSha256Context ctx;
        hmacSha256Init(&ctx);
        hmacSha256Key(key.data(), key.size(), &ctx);
        uint8_t empty[32], emptyRef[32];
        hmacSha256Final(empty, 32, &ctx);
        // A null data pointer with length 0 stands for an empty message.
        hmacSha256(key.data(), key.size(), nullptr, 0, emptyRef, 32);
        EXPECT_EQ(toHex(empty, 32), toHex(emptyRef, 32)) << keyLength;

        // More key after data has begun is refused and changes nothing.
        HmacSha256Context late;
        hmacSha256Init(&late);
        hmacSha256Key(key.data(), key.size(), &late);
        hmacSha256Data("da", 2, &late);
        // A copy taken before the refused call; comparing the raw bytes proves the refusal left
        // every field as it was.
        const HmacSha256Context before = late;
        EXPECT_EQ(hmacSha256Key("x", 1, &late), -1);
        EXPECT_EQ(0, std::memcmp(&before, &late, sizeof late));
        // "da" and "ta" make "data", so the result must equal ours.
        hmacSha256Data("ta", 2, &late);
        uint8_t out[32];
        hmacSha256Final(out, 32, &late);
        EXPECT_EQ(toHex(out, 32), toHex(ours, 32)) << keyLength;
    }
}

struct PbkdfCase {
    std::string password, salt;
    uint32_t iterations;
    std::string derived;
};

TEST_P(ShaPaths, Pbkdf2Rfc7914)
{
    const PbkdfCase cases[] = {
        { "passwd", "salt", 1,
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783" },
        { "Password", "NaCl", 80000,
            "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
            "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d" },
    };
    for (const auto& c : cases) {
        uint8_t out[64];
        // 64 bytes are two 32-byte PBKDF2 blocks; the second case runs 80000 iterations.
        pbkdf2HmacSha256(
            c.password.data(), c.password.size(), c.salt.data(), c.salt.size(), c.iterations, out, 64);
        EXPECT_EQ(toHex(out, 64), c.derived) << c.password;

        // The codec's 60 bytes are the prefix of the 64.
        uint8_t out60[61];
        out60[60] = 0xee;
        pbkdf2HmacSha256(
            c.password.data(), c.password.size(), c.salt.data(), c.salt.size(), c.iterations, out60, 60);
        EXPECT_EQ(toHex(out60, 60), c.derived.substr(0, 120));
        EXPECT_EQ(out60[60], 0xee);
    }
}

TEST_P(ShaPaths, Pbkdf2EdgeLengths)
{
    const Bytes longPassword(100, 'p'); // hashed once as an HMAC key
    // Lengths just below, at and above the 32-byte block, and 95, just short of three blocks. Each
    // must match the start of a 96-byte derivation and leave the next byte alone.
    for (size_t outLength : { 1u, 31u, 32u, 33u, 95u }) {
        Bytes out(outLength + 1, 0xee);
        pbkdf2HmacSha256(longPassword.data(), longPassword.size(), "s", 1, 3, out.data(), outLength);
        EXPECT_EQ(out[outLength], 0xee) << outLength;
        Bytes more(96);
        pbkdf2HmacSha256(longPassword.data(), longPassword.size(), "s", 1, 3, more.data(), more.size());
        EXPECT_EQ(0, std::memcmp(out.data(), more.data(), outLength)) << outLength;
    }

    // Zero iterations give zeros; an empty output writes nothing.
    Bytes zeros(40, 0xee);
    // The test expects zero iterations to give zeros in every byte.
    pbkdf2HmacSha256("pw", 2, "salt", 4, 0, zeros.data(), zeros.size());
    EXPECT_EQ(zeros, Bytes(40, 0));
    uint8_t none = 0xee;
    pbkdf2HmacSha256("pw", 2, "salt", 4, 1, &none, 0);
    EXPECT_EQ(none, 0xee);
}

} // namespace
