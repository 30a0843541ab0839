// HMAC over SHA-256 (RFC 2104): init, key one or more times, data zero or more times, final.
#pragma once
#include "codec/sha256.h"

struct HmacSha256Context {
    uint8_t KeyBlock[64];
    Sha256Context Sha;
    int32_t KeyLength; // bytes of key taken so far, or -1 once data is being hashed
};

void hmacSha256Init(HmacSha256Context* ctx);
int hmacSha256Key(const void* key, size_t length, HmacSha256Context* ctx);
void hmacSha256Data(const void* data, size_t length, HmacSha256Context* ctx);
void hmacSha256Final(uint8_t* out, unsigned n, HmacSha256Context* ctx);
void hmacSha256(const void* key, size_t keyLength, const void* data, size_t dataLength, uint8_t* out,
                unsigned outLength);
