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
// Compresses count whole 64-byte blocks into a hash state: what the functions above run on, open to
// callers (PBKDF2) that keep their own padded blocks.
void sha256CompressBlocks(uint32_t state[8], const uint8_t* blocks, size_t count);

// The compression runs portably or on the CPU's SHA instructions, chosen once at start-up when the CPU
// has them; both give identical results, and tests switch between them to compare.
enum class Sha256Implementation { Portable, Hardware };
bool sha256HardwareAvailable();
Sha256Implementation sha256Implementation();
// Returns false (and changes nothing) when Hardware is asked for on a CPU without SHA instructions.
bool sha256SetImplementation(Sha256Implementation implementation);
