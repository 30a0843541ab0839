// The wide AES-instruction block path (x86 only): four blocks per instruction on 512-bit registers, for the
// operations whose blocks are independent (ECB both ways, CBC decryption). aes.cpp calls it only after a
// run-time check of the CPU; contexts are checked by the caller and use the table path's key layout.
#pragma once
#include "codec/aes_ni.h"

#if QS_AES_HARDWARE
bool aesWideSupported();
void aesWideEcbEncrypt(const uint8_t* in, uint8_t* out, size_t blocks, const AesContext* ctx);
void aesWideEcbDecrypt(const uint8_t* in, uint8_t* out, size_t blocks, const AesContext* ctx);
void aesWideCbcDecrypt(const uint8_t* in, uint8_t* out, size_t blocks, uint8_t iv[16], const AesContext* ctx);
#endif
