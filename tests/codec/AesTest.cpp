// Known-answer and contract tests of AES-256 and its modes, run on every implementation path the CPU has.
#include "CryptoTestSupport.h"

#include <cstring>

namespace {

// Key, plaintext and IV shared by the mode tests; the plaintext is four 16-byte blocks, so every
// mode encrypts exactly 64 bytes with no partial block left.
const Bytes Sp800Key = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const Bytes Sp800Plain = fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                 "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const Bytes Sp800Iv = fromHex("000102030405060708090a0b0c0d0e0f");

// Adds one to the 16-byte counter as a big-endian number, carrying from the last byte toward the
// first. For example, ...feff becomes ...ff00, and all-ones wraps to all zeros. After four CTR
// blocks from f0...feff, the buffer reads ...fdff03.
void incrementBigEndian(uint8_t counter[16])
{
    for (int i = 15; i >= 0; --i)
        if (++counter[i] != 0)
            break;
}

// Uses EXPECT rather than ASSERT, so a failed expansion is reported but the test goes on with the
// returned context. A return of 0 means the key was accepted.
AesContext encryptContext(const Bytes& key)
{
    AesContext ctx;
    EXPECT_EQ(aes256ExpandEncryptKey(key.data(), &ctx), 0);
    return ctx;
}

AesContext decryptContext(const Bytes& key)
{
    AesContext ctx;
    EXPECT_EQ(aes256ExpandDecryptKey(key.data(), &ctx), 0);
    return ctx;
}

enum class Mode { Ecb, Cbc, Cfb, Ofb, Ctr };
// Indexes by enumerator value, so the array must keep the same order as Mode.
const char* modeName(Mode m)
{
    static const char* names[] = { "ECB", "CBC", "CFB", "OFB", "CTR" };
    return names[int(m)];
}

// One pass of a mode in either direction; `vector` is the IV or counter block, updated by the call.
int runMode(Mode mode, bool encrypt, const uint8_t* in, uint8_t* out, size_t n, uint8_t* vector,
    AesContext& enc, AesContext& dec)
{
    // CFB decryption takes the encrypt context because it only runs the forward cipher. OFB and
    // CTR use one call for both directions because they XOR a keystream, so `encrypt` and `dec`
    // are ignored for them.
    switch (mode) {
    case Mode::Ecb:
        return encrypt ? aesEcbEncrypt(in, out, n, &enc) : aesEcbDecrypt(in, out, n, &dec);
    case Mode::Cbc:
        return encrypt ? aesCbcEncrypt(in, out, n, vector, &enc) : aesCbcDecrypt(in, out, n, vector, &dec);
    case Mode::Cfb:
        return encrypt ? aesCfbEncrypt(in, out, n, vector, &enc) : aesCfbDecrypt(in, out, n, vector, &enc);
    case Mode::Ofb:
        return aesOfbCrypt(in, out, n, vector, &enc);
    case Mode::Ctr:
        return aesCtrCrypt(in, out, n, vector, incrementBigEndian, &enc);
    }
    // Reached only for a value outside the enum. Returning -1 keeps it apart from the refusal code
    // 1 checked below.
    return -1;
}

class AesPaths : public AesPathTest { };
QS_AES_PATHS(AesPaths);

TEST_P(AesPaths, Fips197Block)
{
    const Bytes key = fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const Bytes plain = fromHex("00112233445566778899aabbccddeeff");
    const std::string cipher = "8ea2b7ca516745bfeafc49904b496089";
    AesContext enc = encryptContext(key), dec = decryptContext(key);
    // Both expansions store the same Info[0] value. Info[1..3] start at zero, including Info[2],
    // which the stream modes use below as the position inside a partial block.
    EXPECT_EQ(enc.Info[0], 224);
    EXPECT_EQ(enc.Info[1] | enc.Info[2] | enc.Info[3], 0);
    EXPECT_EQ(dec.Info[0], 224);

    uint8_t block[16];
    ASSERT_EQ(aesEncryptBlock(plain.data(), block, &enc), 0);
    EXPECT_EQ(toHex(block, 16), cipher);
    // The same buffer is both input and output, so decryption must read each byte before writing
    // it.
    ASSERT_EQ(aesDecryptBlock(block, block, &dec), 0); // in place
    EXPECT_EQ(toHex(block, 16), toHex(plain));
}

// ECB has an empty vector, and ECB and OFB have an empty vectorAfter; both are treated as "not
// checked" below.
struct ModeVector {
    Mode mode;
    Bytes vector;
    std::string cipher;
    std::string vectorAfter; // expected state of the vector buffer after encrypting all 64 bytes
};

TEST_P(AesPaths, Sp80038aVectors)
{
    const Bytes ctr = fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    const ModeVector cases[] = {
        { Mode::Ecb, {},
            "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
            "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7",
            "" },
        { Mode::Cbc, Sp800Iv,
            "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
            "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b",
            "b2eb05e2c39be9fcda6c19078c6a9d1b" },
        { Mode::Cfb, Sp800Iv,
            "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b"
            "df10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471",
            "75a385741ab9cef82031623d55b1e471" },
        { Mode::Ofb, Sp800Iv,
            "dc7e84bfda79164b7ecd8486985d38604febdc6740d20b3ac88f6ad82a4fb08d"
            "71ab47a086e86eedf39d1c5bba97c4080126141d67f37be8538f5a8be740e484",
            "" },
        { Mode::Ctr, ctr,
            "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
            "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6",
            "f0f1f2f3f4f5f6f7f8f9fafbfcfdff03" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(modeName(c.mode));
        AesContext enc = encryptContext(Sp800Key), dec = decryptContext(Sp800Key);
        // ECB uses no IV, but runMode still passes a pointer, so a 16-byte zero buffer stands in.
        Bytes v = c.vector.empty() ? Bytes(16) : c.vector;
        Bytes out(64);
        ASSERT_EQ(runMode(c.mode, true, Sp800Plain.data(), out.data(), 64, v.data(), enc, dec), 0);
        EXPECT_EQ(toHex(out), c.cipher);
        if (!c.vectorAfter.empty()) {
            EXPECT_EQ(toHex(v), c.vectorAfter);
        }
        // Sixty-four bytes end on a block boundary, so no partial-block position is left over.
        EXPECT_EQ(enc.Info[2], 0);

        // Decrypt in place.
        v = c.vector.empty() ? Bytes(16) : c.vector;
        ASSERT_EQ(runMode(c.mode, false, out.data(), out.data(), 64, v.data(), enc, dec), 0);
        EXPECT_EQ(toHex(out), toHex(Sp800Plain));
    }
}

// One call over n bytes and two calls over first and second bytes must give the same output,
// vector and Info[2]. CBC splits stay on 16-byte multiples, while the stream-mode splits end
// mid-block so the position has to carry over between calls.
TEST_P(AesPaths, SplitCallsContinueLikeOneCall)
{
    struct Split {
        Mode mode;
        size_t first, second;
    };
    const Split cases[]
        = { { Mode::Cbc, 16, 16 }, { Mode::Cbc, 32, 48 }, { Mode::Cfb, 7, 13 }, { Mode::Ofb, 7, 13 },
              { Mode::Ctr, 7, 13 }, { Mode::Ctr, 5, 150 }, { Mode::Cfb, 16, 3 }, { Mode::Ctr, 16, 3 } };
    for (const auto& c : cases) {
        for (bool encrypt : { true, false }) {
            SCOPED_TRACE(std::string(modeName(c.mode)) + (encrypt ? " encrypt " : " decrypt ")
                + std::to_string(c.first) + "+" + std::to_string(c.second));
            const size_t n = c.first + c.second;
            Bytes in(n);
            for (size_t i = 0; i < n; ++i)
                in[i] = uint8_t(i * 37 + 11);
            // Fresh contexts for each case, because Info[2] carries state from one call to the
            // next.
            AesContext enc = encryptContext(Sp800Key), dec = decryptContext(Sp800Key);
            Bytes v1 = Sp800Iv, whole(n);
            ASSERT_EQ(runMode(c.mode, encrypt, in.data(), whole.data(), n, v1.data(), enc, dec), 0);

            // enc2 starts at position 0 again; reusing enc would start the second run from the
            // first run's leftover position.
            AesContext enc2 = encryptContext(Sp800Key);
            Bytes v2 = Sp800Iv, parts(n);
            ASSERT_EQ(runMode(c.mode, encrypt, in.data(), parts.data(), c.first, v2.data(), enc2, dec), 0);
            ASSERT_EQ(runMode(c.mode, encrypt, in.data() + c.first, parts.data() + c.first, c.second,
                          v2.data(), enc2, dec),
                0);
            EXPECT_EQ(toHex(parts), toHex(whole));
            EXPECT_EQ(toHex(v2), toHex(v1));
            EXPECT_EQ(enc2.Info[2], enc.Info[2]);
            // Worked examples: CFB 7+13 gives 20 bytes, so Info[2] is 4; CTR 5+150 gives 155, so
            // Info[2] is 11; CBC 32+48 gives 80, so Info[2] is 0.
            EXPECT_EQ(enc.Info[2], n % 16 == 0 ? 0 : (c.mode == Mode::Cbc ? 0 : n % 16));
        }
    }
}

// The 4096-byte page is 256 blocks. In-place CBC decryption must keep each ciphertext block as the
// chaining value before overwriting it with plaintext.
TEST_P(AesPaths, CbcDecryptInPlaceEqualsSeparateBuffer)
{
    AesContext enc = encryptContext(Sp800Key), dec = decryptContext(Sp800Key);
    Bytes page(4096);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = uint8_t(i ^ (i >> 8));
    Bytes iv = Sp800Iv, cipher(page.size());
    ASSERT_EQ(aesCbcEncrypt(page.data(), cipher.data(), page.size(), iv.data(), &enc), 0);

    Bytes ivA = Sp800Iv, apart(page.size());
    ASSERT_EQ(aesCbcDecrypt(cipher.data(), apart.data(), cipher.size(), ivA.data(), &dec), 0);
    Bytes ivB = Sp800Iv, inPlace = cipher;
    ASSERT_EQ(aesCbcDecrypt(inPlace.data(), inPlace.data(), inPlace.size(), ivB.data(), &dec), 0);
    EXPECT_EQ(apart, page);
    EXPECT_EQ(inPlace, page);
    EXPECT_EQ(ivA, ivB);
    // After decryption the IV buffer holds the last ciphertext block, ready for a following call.
    EXPECT_EQ(toHex(ivA), toHex(cipher.data() + cipher.size() - 16, 16));
}

// A refused call returns 1 and leaves both the output and the vector exactly as they were.
TEST_P(AesPaths, RefusedCallsTouchNothing)
{
    AesContext enc = encryptContext(Sp800Key), dec = decryptContext(Sp800Key);
    const Bytes in(64, 0x5a);
    const Bytes untouched(64, 0xee);

    // A length that is not a multiple of 16.
    for (size_t length : { 1u, 15u, 17u, 63u }) {
        for (Mode mode : { Mode::Ecb, Mode::Cbc }) {
            for (bool encrypt : { true, false }) {
                SCOPED_TRACE(std::string(modeName(mode)) + " length " + std::to_string(length));
                Bytes out = untouched, v = Sp800Iv;
                // ECB and CBC take only whole blocks, so each of these lengths is refused in both
                // directions.
                EXPECT_EQ(runMode(mode, encrypt, in.data(), out.data(), length, v.data(), enc, dec), 1);
                EXPECT_EQ(out, untouched);
                EXPECT_EQ(v, Sp800Iv);
            }
        }
    }

    // A context that holds no usable round count: nothing is written, whatever the mode.
    for (uint8_t info : { 0, 16, 161, 240 }) {
        // Copies of valid contexts, so Info[0] is the only field that differs.
        AesContext badEnc = enc, badDec = dec;
        badEnc.Info[0] = badDec.Info[0] = info;
        uint8_t block[16];
        std::memset(block, 0xee, 16);
        EXPECT_EQ(aesEncryptBlock(in.data(), block, &badEnc), 1);
        EXPECT_EQ(aesDecryptBlock(in.data(), block, &badDec), 1);
        // Neither single-block call wrote into the 0xee-filled block.
        EXPECT_EQ(toHex(block, 16), toHex(untouched.data(), 16));
        for (Mode mode : { Mode::Ecb, Mode::Cbc, Mode::Cfb, Mode::Ofb, Mode::Ctr }) {
            for (bool encrypt : { true, false }) {
                SCOPED_TRACE(std::string(modeName(mode)) + " info " + std::to_string(info));
                Bytes out = untouched, v = Sp800Iv;
                EXPECT_EQ(runMode(mode, encrypt, in.data(), out.data(), 32, v.data(), badEnc, badDec), 1);
                EXPECT_EQ(out, untouched);
                EXPECT_EQ(v, Sp800Iv);
            }
        }
    }
}

TEST(AesAlignmentCheck, AcceptsOnlyPowersOfTwoFromFourToSixteen)
{
    // Covers 0 through 20, so zero, odd values and sizes between the accepted three are all
    // rejected; `<< n` names the failing value.
    for (unsigned n = 0; n <= 20; ++n)
        EXPECT_EQ(aesAlignmentCheck(n), (n == 4 || n == 8 || n == 16) ? 0 : 1) << n;
}

} // namespace
