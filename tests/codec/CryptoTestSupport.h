// Helpers shared by the cipher and hash tests: hex conversion and a guard that runs a test on one
// implementation (table or CPU instructions) and restores the previous choice afterwards.
#pragma once
#include "aes.h"
#include "sha256.h"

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

enum class CryptoPath { Reference, Hardware };

inline std::string pathName(const testing::TestParamInfo<CryptoPath>& info)
{
    return info.param == CryptoPath::Reference ? "Reference" : "Hardware";
}

// Selects one path for both AES and SHA-256; skips the test where the CPU lacks the instructions.
class CryptoPathTest : public testing::TestWithParam<CryptoPath> {
protected:
    void SetUp() override
    {
        savedAes = aesImplementation();
        savedSha = sha256Implementation();
        if (GetParam() == CryptoPath::Hardware) {
            if (!aesSetImplementation(AesImplementation::Hardware)
                || !sha256SetImplementation(Sha256Implementation::Hardware))
                GTEST_SKIP() << "the CPU has no AES or SHA instructions";
        } else {
            aesSetImplementation(AesImplementation::Table);
            sha256SetImplementation(Sha256Implementation::Portable);
        }
    }
    void TearDown() override
    {
        aesSetImplementation(savedAes);
        sha256SetImplementation(savedSha);
    }

private:
    AesImplementation savedAes {};
    Sha256Implementation savedSha {};
};

#define QS_CRYPTO_PATHS(suite)                                                                               \
    INSTANTIATE_TEST_SUITE_P(                                                                                \
        Paths, suite, testing::Values(CryptoPath::Reference, CryptoPath::Hardware), pathName)
