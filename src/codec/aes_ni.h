// The AES-instruction block path (x86 only), used by aes.cpp when the CPU has the instructions. Contexts
// are checked by the caller; the key layout is the one the table path writes.
#pragma once
#include "codec/aes.h"

#if defined(__x86_64__) || defined(__i386__)
#define QS_AES_HARDWARE 1
#else
#define QS_AES_HARDWARE 0
#endif

#if QS_AES_HARDWARE
void aesHwEcbEncrypt(const uint8_t* in, uint8_t* out, size_t blocks, const AesContext* ctx);
void aesHwEcbDecrypt(const uint8_t* in, uint8_t* out, size_t blocks, const AesContext* ctx);
void aesHwCbcEncrypt(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t iv[16], const AesContext* ctx);
void aesHwCbcDecrypt(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t iv[16], const AesContext* ctx);
#endif
