// AES block cipher (AES-256 key schedules only) and its modes of operation. Every call returns 0 on
// success and 1 for a length that is not a multiple of 16 or a context that holds no usable key.
#pragma once
#include <cstddef>
#include <cstdint>

struct AesContext {
    uint32_t Key[60]; // expanded key; the layout inside is ours to choose
    uint8_t Info[4]; // [0] = 16 * rounds, [2] = position in the current key-stream block, [1],[3] = 0
};

using AesCounterAdvance = void (*)(uint8_t counter[16]);

int aes256ExpandEncryptKey(const uint8_t key[32], AesContext* ctx);
int aes256ExpandDecryptKey(const uint8_t key[32], AesContext* ctx);
int aesEncryptBlock(const uint8_t in[16], uint8_t out[16], const AesContext* ctx);
int aesDecryptBlock(const uint8_t in[16], uint8_t out[16], const AesContext* ctx);
int aesEcbEncrypt(const uint8_t* in, uint8_t* out, size_t length, const AesContext* ctx);
int aesEcbDecrypt(const uint8_t* in, uint8_t* out, size_t length, const AesContext* ctx);
int aesCbcEncrypt(const uint8_t* in, uint8_t* out, size_t length, uint8_t iv[16], const AesContext* ctx);
int aesCbcDecrypt(const uint8_t* in, uint8_t* out, size_t length, uint8_t iv[16], const AesContext* ctx);
int aesCfbEncrypt(const uint8_t* in, uint8_t* out, size_t length, uint8_t iv[16], AesContext* ctx);
int aesCfbDecrypt(const uint8_t* in, uint8_t* out, size_t length, uint8_t iv[16], AesContext* ctx);
int aesOfbCrypt(const uint8_t* in, uint8_t* out, size_t length, uint8_t iv[16], AesContext* ctx);
int aesCtrCrypt(const uint8_t* in, uint8_t* out, size_t length, uint8_t counter[16],
    AesCounterAdvance advance, AesContext* ctx);
int aesAlignmentCheck(unsigned n);

// The block operations exist three times: the table-driven reference, a path on the CPU's AES instructions,
// and a wide path that runs the operations whose blocks are independent (ECB, CBC decryption, and CTR
// through ECB) four blocks per instruction on 512-bit registers, leaving the chained ones to the AES
// instructions. The fastest path the CPU has is chosen once at start-up. All give identical results and
// share the key layout, so a context works with any of them; tests switch between them to compare.
enum class AesImplementation { Table, Hardware, Wide };
bool aesImplementationAvailable(AesImplementation implementation);
const char* aesImplementationName(AesImplementation implementation);
AesImplementation aesImplementation();
// Returns false (and changes nothing) when the CPU lacks the instructions of the path asked for.
bool aesSetImplementation(AesImplementation implementation);
