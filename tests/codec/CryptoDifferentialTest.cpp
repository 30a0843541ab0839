// Our ciphers, hashes and key derivation against OpenSSL over random keys, vectors and lengths, in place
// and split over several calls, on every implementation path the CPU has.
#include "CryptoTestSupport.h"
#include "codec/hmac_sha256.h"
#include "codec/pbkdf2.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>

namespace {

enum class Mode { Ecb, Cbc, Cfb, Ofb, Ctr };

// cipher returns the matching OpenSSL cipher. wholeBlocks marks ECB and CBC, which with padding
// off only accept lengths that are a multiple of 16.
struct ModeInfo {
    Mode mode;
    const char* name;
    const EVP_CIPHER* (*cipher)();
    bool wholeBlocks;
};

const ModeInfo Modes[] = {
    { Mode::Ecb, "ECB", EVP_aes_256_ecb, true },
    { Mode::Cbc, "CBC", EVP_aes_256_cbc, true },
    { Mode::Cfb, "CFB", EVP_aes_256_cfb128, false },
    { Mode::Ofb, "OFB", EVP_aes_256_ofb, false },
    { Mode::Ctr, "CTR", EVP_aes_256_ctr, false },
};

// Treats the 16 bytes as one big-endian integer and adds one, carrying leftward: ...00 ff ff
// becomes ...01 00 00, and all ff wraps to zero.
void incrementBigEndian(uint8_t counter[16])
{
    for (int i = 15; i >= 0; --i)
        if (++counter[i] != 0)
            break;
}

Bytes openssl(const ModeInfo& m, bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // ECB gets an empty IV, passed as null. With padding off the final call adds no bytes, and it
    // fails if a block mode gets a partial block.
    EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), m.cipher(), nullptr, key.data(), iv.empty() ? nullptr : iv.data(),
                  encrypt ? 1 : 0),
        1);
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    Bytes out(in.size() + 16);
    int n = 0, tail = 0;
    EXPECT_EQ(EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), int(in.size())), 1);
    EXPECT_EQ(EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail), 1);
    out.resize(size_t(n + tail));
    return out;
}

// Runs our mode over `data` in place, cut at the given points.
void ours(const ModeInfo& m, bool encrypt, const Bytes& key, const Bytes& iv, Bytes& data,
    const std::vector<size_t>& cuts)
{
    // Both key schedules are built; decryption uses the inverse schedule only for ECB and CBC. CFB
    // decrypts with the forward schedule, and OFB and CTR use one call for both directions.
    AesContext enc, dec;
    aes256ExpandEncryptKey(key.data(), &enc);
    aes256ExpandDecryptKey(key.data(), &dec);
    // ECB ignores v; the zeroed buffer only gives the pointer something to point at.
    Bytes v = iv.empty() ? Bytes(16) : iv;
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(data.size());
    // Cuts must be sorted, since each piece runs from the previous end to the next one. Cuts {16,
    // 40} over 64 bytes give pieces 0-16, 16-40 and 40-64, and an equal pair gives an empty piece.
    // v is updated in place, so its chaining state carries from piece to piece.
    for (size_t to : ends) {
        uint8_t* p = data.data() + from;
        const size_t n = to - from;
        int rc = -1;
        switch (m.mode) {
        case Mode::Ecb:
            rc = encrypt ? aesEcbEncrypt(p, p, n, &enc) : aesEcbDecrypt(p, p, n, &dec);
            break;
        case Mode::Cbc:
            rc = encrypt ? aesCbcEncrypt(p, p, n, v.data(), &enc) : aesCbcDecrypt(p, p, n, v.data(), &dec);
            break;
        case Mode::Cfb:
            rc = encrypt ? aesCfbEncrypt(p, p, n, v.data(), &enc) : aesCfbDecrypt(p, p, n, v.data(), &enc);
            break;
        case Mode::Ofb:
            rc = aesOfbCrypt(p, p, n, v.data(), &enc);
            break;
        case Mode::Ctr:
            rc = aesCtrCrypt(p, p, n, v.data(), incrementBigEndian, &enc);
            break;
        }
        // ASSERT in a void helper returns from the helper only; the caller's next ASSERT_EQ on the
        // data then catches the mismatch.
        ASSERT_EQ(rc, 0);
        from = to;
    }
}

Bytes randomBytes(std::mt19937& rng, size_t n)
{
    // Each byte takes the low 8 bits of one draw.
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

class CipherAgainstOpenssl : public AesPathTest { };
QS_AES_PATHS(CipherAgainstOpenssl);

TEST_P(CipherAgainstOpenssl, RandomKeysVectorsAndLengths)
{
    // A fixed seed makes every run draw the same keys, IVs, lengths and cuts, so a failure can be
    // reproduced.
    std::mt19937 rng(20261212);
    for (const auto& m : Modes) {
        for (int trial = 0; trial < 150; ++trial) {
            const Bytes key = randomBytes(rng, 32);
            const Bytes iv = m.mode == Mode::Ecb ? Bytes() : randomBytes(rng, 16);
            // Mostly lengths around the block and batch edges (up to two wide batches), now and then a
            // whole page.
            size_t length = trial % 10 == 0 ? 4096 : rng() % 1100;
            // Rounds block-mode lengths down to a multiple of 16: 1099 becomes 1088.
            if (m.wholeBlocks)
                length &= ~size_t(15);
            const Bytes plain = randomBytes(rng, length);
            std::vector<size_t> cuts;
            // Up to three cuts, none for an empty input. Block modes cut only at multiples of 16
            // between 0 and length inclusive, so empty pieces and repeated cuts can occur.
            for (size_t k = rng() % 4; k > 0 && length > 0; --k)
                cuts.push_back(m.wholeBlocks ? (rng() % (length / 16 + 1)) * 16 : rng() % (length + 1));
            std::sort(cuts.begin(), cuts.end());
            SCOPED_TRACE(std::string(m.name) + " trial " + std::to_string(trial) + " length "
                + std::to_string(length) + " pieces " + std::to_string(cuts.size() + 1));

            // OpenSSL encrypts in one call. Our result must match it both in one call and split at
            // the cuts, and decrypting the split way must give the plain text back. The last check
            // is an OpenSSL round trip on its own.
            const Bytes reference = openssl(m, true, key, iv, plain);
            Bytes whole = plain;
            ours(m, true, key, iv, whole, {});
            ASSERT_EQ(whole, reference);
            Bytes split = plain;
            ours(m, true, key, iv, split, cuts);
            ASSERT_EQ(split, reference);

            Bytes back = reference;
            ours(m, false, key, iv, back, cuts);
            ASSERT_EQ(back, plain);
            ASSERT_EQ(openssl(m, false, key, iv, reference), plain);
        }
    }
}

// Every block count from none to past two wide batches, so that each way of splitting the blocks between
// full batches, single registers and leftover blocks is met, in place and into another buffer.
TEST_P(CipherAgainstOpenssl, EveryBlockCountInPlaceAndApart)
{
    std::mt19937 rng(31);
    const Bytes key = randomBytes(rng, 32);
    AesContext enc, dec;
    aes256ExpandEncryptKey(key.data(), &enc);
    aes256ExpandDecryptKey(key.data(), &dec);
    // From 0 to 70 blocks; zero blocks checks that nothing is written and that the IV is left
    // alone.
    for (size_t blocks = 0; blocks <= 70; ++blocks) {
        const Bytes plain = randomBytes(rng, 16 * blocks);
        const Bytes iv = randomBytes(rng, 16);
        // Modes[0] and Modes[1] are ECB and CBC.
        for (const ModeInfo* m : { &Modes[0], &Modes[1] }) {
            SCOPED_TRACE(std::string(m->name) + " blocks " + std::to_string(blocks));
            const bool cbc = m->mode == Mode::Cbc;
            const Bytes cipher = openssl(*m, true, key, cbc ? iv : Bytes(), plain);
            for (bool inPlace : { false, true }) {
                SCOPED_TRACE(inPlace ? "in place" : "apart");
                Bytes v = iv, out = inPlace ? plain : Bytes(plain.size());
                // In place, the source is the output buffer itself, already holding the plain
                // text; apart, the output is a separate zeroed buffer.
                const uint8_t* from = inPlace ? out.data() : plain.data();
                ASSERT_EQ(cbc ? aesCbcEncrypt(from, out.data(), plain.size(), v.data(), &enc)
                              : aesEcbEncrypt(from, out.data(), plain.size(), &enc),
                    0);
                EXPECT_EQ(out, cipher);
                if (cbc) {
                    // CBC leaves v holding the last ciphertext block, so a following call can
                    // continue the chain; with no blocks, v keeps the IV.
                    EXPECT_EQ(v, blocks ? Bytes(cipher.end() - 16, cipher.end()) : iv);
                }

                v = iv;
                Bytes back = inPlace ? cipher : Bytes(cipher.size());
                from = inPlace ? back.data() : cipher.data();
                ASSERT_EQ(cbc ? aesCbcDecrypt(from, back.data(), cipher.size(), v.data(), &dec)
                              : aesEcbDecrypt(from, back.data(), cipher.size(), &dec),
                    0);
                EXPECT_EQ(back, plain);
                if (cbc) {
                    EXPECT_EQ(v, blocks ? Bytes(cipher.end() - 16, cipher.end()) : iv);
                }
            }
        }
    }
}

TEST(CipherPaths, AgreeOnEveryRoundCount)
{
    // The block operations take 10, 12 or 14 rounds from the context; every path must honour it alike.
    std::vector<AesImplementation> paths;
    // Gathers the implementations this CPU can run; the table path is always in the list, and the
    // others need AES instructions.
    for (AesImplementation path :
        { AesImplementation::Table, AesImplementation::Hardware, AesImplementation::Wide })
        if (aesImplementationAvailable(path))
            paths.push_back(path);
    if (paths.size() < 2)
        GTEST_SKIP() << "the CPU has no AES instructions";
    const AesImplementation saved = aesImplementation();
    std::mt19937 rng(7);
    for (uint8_t info : { 160, 192, 224 }) {
        AesContext enc, dec;
        const Bytes key = randomBytes(rng, 32);
        aes256ExpandEncryptKey(key.data(), &enc);
        aes256ExpandDecryptKey(key.data(), &dec);
        // Info[0] holds the round count times 16 (160, 192 and 224 for 10, 12 and 14 rounds). The
        // key schedule built for 14 rounds is reused with fewer, and every path must read the
        // count the same way.
        enc.Info[0] = dec.Info[0] = info;
        // Past one wide batch, with leftover blocks.
        const Bytes in = randomBytes(rng, 16 * 39);
        const Bytes iv = randomBytes(rng, 16);
        std::vector<std::array<Bytes, 3>> results;
        for (AesImplementation path : paths) {
            // Switching the global implementation; the saved one is put back before the
            // comparison.
            aesSetImplementation(path);
            std::array<Bytes, 3> r { Bytes(in.size()), Bytes(in.size()), Bytes(in.size()) };
            Bytes v = iv;
            ASSERT_EQ(aesEcbEncrypt(in.data(), r[0].data(), in.size(), &enc), 0);
            ASSERT_EQ(aesEcbDecrypt(in.data(), r[1].data(), in.size(), &dec), 0);
            // CBC decryption is checked because it can run many blocks side by side, unlike CBC
            // encryption.
            ASSERT_EQ(aesCbcDecrypt(in.data(), r[2].data(), in.size(), v.data(), &dec), 0);
            results.push_back(r);
        }
        aesSetImplementation(saved);
        // Each path is compared with the first in the list for each of the three operations.
        for (size_t p = 1; p < paths.size(); ++p)
            for (size_t op = 0; op < 3; ++op)
                EXPECT_EQ(results[p][op], results[0][op])
                    << "rounds " << info / 16 << ", path " << aesImplementationName(paths[p])
                    << ", operation " << op;
    }
}

class HashAgainstOpenssl : public CryptoPathTest { };
QS_CRYPTO_PATHS(HashAgainstOpenssl);

TEST_P(HashAgainstOpenssl, Sha256AndHmacOverRandomLengths)
{
    std::mt19937 rng(99);
    for (int trial = 0; trial < 300; ++trial) {
        // Data of 0 to 699 bytes and keys of 0 to 199, so keys both shorter and longer than the
        // 64-byte block occur.
        const Bytes data = randomBytes(rng, rng() % 700);
        const Bytes key = randomBytes(rng, rng() % 200);
        SCOPED_TRACE("data " + std::to_string(data.size()) + " key " + std::to_string(key.size()));

        uint8_t ours[32], theirs[32];
        sha256(ours, data.data(), data.size());
        SHA256(data.data(), data.size(), theirs);
        ASSERT_EQ(toHex(ours, 32), toHex(theirs, 32));

        // Key and data each in two pieces.
        HmacSha256Context ctx;
        hmacSha256Init(&ctx);
        // The cut is below the size, so the first piece can be empty but the second never is
        // unless the whole input is empty.
        const size_t keyCut = key.empty() ? 0 : rng() % key.size();
        const size_t dataCut = data.empty() ? 0 : rng() % data.size();
        hmacSha256Key(key.data(), keyCut, &ctx);
        hmacSha256Key(key.data() + keyCut, key.size() - keyCut, &ctx);
        hmacSha256Data(data.data(), dataCut, &ctx);
        hmacSha256Data(data.data() + dataCut, data.size() - dataCut, &ctx);
        hmacSha256Final(ours, 32, &ctx);
        unsigned length = 0;
        HMAC(EVP_sha256(), key.data(), int(key.size()), data.data(), data.size(), theirs, &length);
        ASSERT_EQ(toHex(ours, 32), toHex(theirs, 32));
    }
}

TEST_P(HashAgainstOpenssl, Pbkdf2OverRandomInputs)
{
    std::mt19937 rng(5);
    for (int trial = 0; trial < 60; ++trial) {
        const Bytes password = randomBytes(rng, rng() % 100);
        const Bytes salt = randomBytes(rng, rng() % 40);
        // At least one iteration, and output lengths up to 100 bytes, so up to four 32-byte blocks
        // are derived.
        const uint32_t iterations = 1 + rng() % 40;
        const size_t length = 1 + rng() % 100;
        SCOPED_TRACE("password " + std::to_string(password.size()) + " salt " + std::to_string(salt.size())
            + " iterations " + std::to_string(iterations) + " length " + std::to_string(length));
        Bytes ours(length), theirs(length);
        pbkdf2HmacSha256(
            password.data(), password.size(), salt.data(), salt.size(), iterations, ours.data(), length);
        // PKCS5_PBKDF2_HMAC returns 1 on success.
        ASSERT_EQ(
            PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()), int(password.size()),
                salt.data(), int(salt.size()), int(iterations), EVP_sha256(), int(length), theirs.data()),
            1);
        ASSERT_EQ(ours, theirs);
    }
}

} // namespace
