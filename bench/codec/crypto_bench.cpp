// AES-256-CBC on 4 KiB pages (a fresh vector per page, as the codec uses it) and the codec's key
// derivation, ours against OpenSSL.
#include "bench_codec.h"
#include "codec/aes.h"
#include "codec/pbkdf2.h"
#include "codec/sha256.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// 4096 is a whole number of 16-byte AES blocks, so every page is ciphered without padding on
// either side.
constexpr size_t PageSize = 4096;
constexpr size_t Pages = 256; // 1 MiB: stays in cache, so the cipher is measured and not the memory
// Best of many short rounds: the machine is shared, and the least disturbed round is the real cost.
constexpr int Rounds = 15;
// Each timed round ciphers all pages 20 times: 4096 × 256 × 20 = 20,971,520 bytes.
constexpr int PassesPerRound = 20;

// Byte i of the vector is byte i % 4 of the page number, low byte first, so the four bytes repeat
// four times. Page 1 gives 01 00 00 00, four times. Both implementations get the same vector, so
// their pages can be compared byte for byte.
void pageVector(uint32_t page, uint8_t iv[16])
{
    for (int i = 0; i < 16; ++i)
        iv[i] = uint8_t(page >> (8 * (i % 4)));
}

void printRatio(const char* what, const char* unit, double ours, double theirs)
{
    std::printf(
        "%s %s ours %.0f openssl %.0f ratio ours/openssl %.2f\n", what, unit, ours, theirs, ours / theirs);
}

int cbcBench(EVP_CIPHER_CTX* evp, const uint8_t key[32])
{
    std::vector<uint8_t> plain(PageSize * Pages), cipher(plain.size()), out(plain.size());
    // The (i >> 12) term adds the page index, so no two pages have the same contents.
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(i * 131 + (i >> 12));

    // Decryption needs its own expanded schedule, separate from the encryption one.
    AesContext enc, dec;
    aes256ExpandEncryptKey(key, &enc);
    aes256ExpandDecryptKey(key, &dec);
    // Gathers every call's result across all rounds. It is checked only after timing, so a failing
    // call never cuts a round short.
    bool ok = true;

    auto oursEncrypt = [&] {
        for (int pass = 0; pass < PassesPerRound; ++pass)
            for (size_t p = 0; p < Pages; ++p) {
                uint8_t iv[16];
                pageVector(uint32_t(p + 1), iv);
                ok &= aesCbcEncrypt(&plain[p * PageSize], &cipher[p * PageSize], PageSize, iv, &enc) == 0;
            }
    };
    auto oursDecrypt = [&] {
        for (int pass = 0; pass < PassesPerRound; ++pass)
            for (size_t p = 0; p < Pages; ++p) {
                uint8_t iv[16];
                pageVector(uint32_t(p + 1), iv);
                ok &= aesCbcDecrypt(&cipher[p * PageSize], &out[p * PageSize], PageSize, iv, &dec) == 0;
            }
    };
    // The key is set once per call, and each page only resets the vector; -1 keeps the direction
    // chosen here. With padding off, each 4096-byte update writes the whole page and holds nothing
    // back, so no final call is needed.
    auto theirs = [&](bool encrypt, const std::vector<uint8_t>& from, std::vector<uint8_t>& to) {
        ok &= EVP_CipherInit_ex(evp, EVP_aes_256_cbc(), nullptr, key, nullptr, encrypt ? 1 : 0) == 1;
        EVP_CIPHER_CTX_set_padding(evp, 0);
        for (int pass = 0; pass < PassesPerRound; ++pass)
            for (size_t p = 0; p < Pages; ++p) {
                uint8_t iv[16];
                pageVector(uint32_t(p + 1), iv);
                int n = 0;
                ok &= EVP_CipherInit_ex(evp, nullptr, nullptr, nullptr, iv, -1) == 1;
                ok &= EVP_CipherUpdate(evp, &to[p * PageSize], &n, &from[p * PageSize], int(PageSize)) == 1;
            }
    };

    // 20,971,520 / 1e6 ≈ 20.97 MB per timed run, the unit of the MB/s figures.
    const double megabytes = double(PageSize * Pages * PassesPerRound) / 1e6;
    const double oursEnc = megabytes / bestSeconds(Rounds, oursEncrypt);
    std::vector<uint8_t> reference(plain.size());
    const double theirsEnc = megabytes / bestSeconds(Rounds, [&] { theirs(true, plain, reference); });
    // Every pass rewrites the same pages from the same input, so after timing, cipher and
    // reference each hold one pass's output.
    if (reference != cipher) {
        std::printf("aes-256-cbc: our pages differ from OpenSSL's\n");
        return 1;
    }
    // Must come after the encryption timing, since our decryption reads the pages left in cipher.
    const double oursDec = megabytes / bestSeconds(Rounds, oursDecrypt);
    // Reuses reference as the output, so it must come back equal to plain.
    const double theirsDec = megabytes / bestSeconds(Rounds, [&] { theirs(false, cipher, reference); });
    if (out != plain || reference != plain || !ok) {
        std::printf("aes-256-cbc: decryption does not give the pages back\n");
        return 1;
    }
    printRatio("aes-256-cbc encrypt", "MB/s", oursEnc, theirsEnc);
    printRatio("aes-256-cbc decrypt", "MB/s", oursDec, theirsDec);
    return 0;
}

int pbkdf2Bench()
{
    const char password[] = "correct horse battery staple";
    uint8_t salt[16];
    for (int i = 0; i < 16; ++i)
        salt[i] = uint8_t(0xa5 ^ (i * 29));
    // 60 bytes is more than one 32-byte SHA-256 output, so each derivation computes two blocks.
    uint8_t ours[60], theirs[60];
    // 50 derivations per round make each timed run long enough to measure.
    constexpr int Derivations = 50;

    const double oursTime = bestSeconds(Rounds, [&] {
        for (int i = 0; i < Derivations; ++i)
            pbkdf2HmacSha256(password, sizeof password - 1, salt, sizeof salt, 1024, ours, sizeof ours);
    });
    bool ok = true;
    const double theirsTime = bestSeconds(Rounds, [&] {
        for (int i = 0; i < Derivations; ++i)
            ok &= PKCS5_PBKDF2_HMAC(password, int(sizeof password - 1), salt, sizeof salt, 1024, EVP_sha256(),
                      int(sizeof theirs), theirs)
                == 1;
    });
    // Only the last derivation of each side is compared; every derivation takes the same inputs.
    if (!ok || std::memcmp(ours, theirs, sizeof ours) != 0) {
        std::printf("pbkdf2-hmac-sha256: our key differs from OpenSSL's\n");
        return 1;
    }
    // Best round seconds × 1000 / 50 gives milliseconds per derivation.
    const double oursMs = oursTime * 1e3 / Derivations, theirsMs = theirsTime * 1e3 / Derivations;
    std::printf(
        "pbkdf2-hmac-sha256 1024 iterations 60 bytes ms ours %.3f openssl %.3f ratio ours/openssl %.2f\n",
        oursMs, theirsMs, oursMs / theirsMs);
    return 0;
}

// In-place CBC over all pages, in MB/s: encryption and decryption.
std::pair<double, double> cbcPageRates(const uint8_t key[32], int rounds)
{
    // Zero-filled and ciphered in place, so each pass works on the previous pass's output. The
    // contents do not matter here and are not checked.
    std::vector<uint8_t> data(PageSize * Pages);
    AesContext enc, dec;
    aes256ExpandEncryptKey(key, &enc);
    aes256ExpandDecryptKey(key, &dec);
    auto pass = [&](bool encrypt) {
        for (size_t p = 0; p < Pages; ++p) {
            uint8_t iv[16];
            pageVector(uint32_t(p + 1), iv);
            uint8_t* page = &data[p * PageSize];
            encrypt ? aesCbcEncrypt(page, page, PageSize, iv, &enc)
                    : aesCbcDecrypt(page, page, PageSize, iv, &dec);
        }
    };
    // One pass per round here: 1,048,576 / 1e6 ≈ 1.05 MB.
    const double megabytes = double(data.size()) / 1e6;
    return { megabytes / bestSeconds(rounds, [&] { pass(true); }),
        megabytes / bestSeconds(rounds, [&] { pass(false); }) };
}

// For information: what CPUs with fewer instructions would get from the slower paths.
void otherPathFigures(const uint8_t key[32])
{
    // The selected paths are global. They are saved so the ones in force on entry can be put back
    // at the end.
    const AesImplementation savedAes = aesImplementation();
    const Sha256Implementation savedSha = sha256Implementation();

    // The 256-bit hardware path is measured only when the wide path was in use and switching to
    // the hardware path succeeds.
    if (savedAes == AesImplementation::Wide && aesSetImplementation(AesImplementation::Hardware)) {
        const auto [encMb, decMb] = cbcPageRates(key, 3);
        std::printf("path without 512-bit registers (%s): aes-256-cbc encrypt %.0f MB/s, decrypt %.0f MB/s\n",
            aesImplementationName(AesImplementation::Hardware), encMb, decMb);
    }

    aesSetImplementation(AesImplementation::Table);
    sha256SetImplementation(Sha256Implementation::Portable);
    const auto [encMb, decMb] = cbcPageRates(key, 3);
    uint8_t derived[60];
    // The first 16 key bytes serve as the salt. Each of the 3 rounds times a single derivation.
    const double kdfMs = 1e3
        * bestSeconds(3, [&] { pbkdf2HmacSha256("password", 8, key, 16, 1024, derived, sizeof derived); });
    std::printf(
        "reference paths (tables, portable sha-256): aes-256-cbc encrypt %.0f MB/s, decrypt %.0f MB/s, "
        "pbkdf2 %.3f ms\n",
        encMb, decMb, kdfMs);

    aesSetImplementation(savedAes);
    sha256SetImplementation(savedSha);
}

} // namespace

int runCryptoBench()
{
    // Prints the active paths, since every figure below depends on them.
    std::printf("aes path: %s; sha-256 path: %s\n", aesImplementationName(aesImplementation()),
        sha256Implementation() == Sha256Implementation::Hardware ? "SHA instructions" : "portable");
    uint8_t key[32];
    for (int i = 0; i < 32; ++i)
        key[i] = uint8_t(i * 7 + 1);
    // One context serves both directions, because each call of theirs re-initialises it with the
    // key and the direction.
    EVP_CIPHER_CTX* evp = EVP_CIPHER_CTX_new();
    // Each section returns 0 or 1, so failures ranges from 0 to 2. The slower-path figures are
    // informational and never counted.
    int failures = cbcBench(evp, key) + pbkdf2Bench();
    EVP_CIPHER_CTX_free(evp);
    otherPathFigures(key);
    return failures;
}
