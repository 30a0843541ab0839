// SHA-256 (FIPS 180-4).
#pragma once
#include <cstddef>
#include <cstdint>

struct Sha256Context {
    uint32_t Count[2]; // message length in bytes, low word first
    uint32_t Hash[8];
    uint32_t Block[16];
};

void sha256Init(Sha256Context* ctx);
void sha256Update(const void* data, size_t length, Sha256Context* ctx);
void sha256FinalBytes(uint8_t* out, Sha256Context* ctx, unsigned n);
void sha256Final(uint8_t out[32], Sha256Context* ctx);
void sha256(uint8_t out[32], const void* data, size_t length);
void sha256Compress(Sha256Context* ctx);
