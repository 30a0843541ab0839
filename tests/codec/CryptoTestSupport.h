// Helpers shared by the cipher and hash tests: hex conversion and a guard that runs a test on one
// implementation (tables or CPU instructions) and restores the previous choice afterwards.
#pragma once
#include "codec/aes.h"
#include "codec/sha256.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes fromHex(const std::string& hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string toHex(const uint8_t* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
inline std::string toHex(const Bytes& b)
{
    return toHex(b.data(), b.size());
}

inline Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Reference: tables and portable SHA-256. Hardware: AES and SHA instructions. Wide: AES instructions on
// 512-bit registers where the blocks allow it, SHA instructions.
enum class CryptoPath { Reference, Hardware, Wide };

inline std::string pathName(const testing::TestParamInfo<CryptoPath>& info)
{
    static const char* names[] = { "Reference", "Hardware", "Wide" };
    return names[int(info.param)];
}

inline AesImplementation aesPathOf(CryptoPath path)
{
    static const AesImplementation aes[]
        = { AesImplementation::Table, AesImplementation::Hardware, AesImplementation::Wide };
    return aes[int(path)];
}

// Selects one path for both AES and SHA-256; skips the test where the CPU lacks the instructions.
class CryptoPathTest : public testing::TestWithParam<CryptoPath> {
protected:
    void SetUp() override
    {
        savedAes = aesImplementation();
        savedSha = sha256Implementation();
        const AesImplementation aes = aesPathOf(GetParam());
        if (!aesSetImplementation(aes))
            GTEST_SKIP() << "the CPU lacks the instructions of the AES path \"" << aesImplementationName(aes)
                         << "\"";
        const bool portable = GetParam() == CryptoPath::Reference;
        if (!sha256SetImplementation(
                portable ? Sha256Implementation::Portable : Sha256Implementation::Hardware)) {
            if (testsSha())
                GTEST_SKIP() << "the CPU has no SHA instructions";
            sha256SetImplementation(Sha256Implementation::Portable);
        }
    }
    void TearDown() override
    {
        aesSetImplementation(savedAes);
        sha256SetImplementation(savedSha);
    }
    virtual bool testsSha() const { return true; }

private:
    AesImplementation savedAes {};
    Sha256Implementation savedSha {};
};

// For suites of AES alone, which run on a CPU with AES instructions but none for SHA-256 too.
class AesPathTest : public CryptoPathTest {
protected:
    bool testsSha() const override { return false; }
};

// Suites of AES and SHA-256 together: the table and the instruction paths.
#define QS_CRYPTO_PATHS(suite)                                                                               \
    INSTANTIATE_TEST_SUITE_P(                                                                                \
        Paths, suite, testing::Values(CryptoPath::Reference, CryptoPath::Hardware), pathName)

// Suites of AES alone (on AesPathTest): every AES path, the wide one included.
#define QS_AES_PATHS(suite)                                                                                  \
    INSTANTIATE_TEST_SUITE_P(Paths, suite,                                                                   \
        testing::Values(CryptoPath::Reference, CryptoPath::Hardware, CryptoPath::Wide), pathName)
