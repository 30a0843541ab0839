// PBKDF2 (RFC 8018, 5.2) with HMAC-SHA-256 as its pseudo-random function.
#pragma once
#include <cstddef>
#include <cstdint>

void pbkdf2HmacSha256(const void* password, size_t passwordLength, const void* salt, size_t saltLength,
                      uint32_t iterations, uint8_t* out, size_t outLength);
