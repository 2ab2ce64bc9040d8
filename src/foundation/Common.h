// Small shared services: joining strings, the game's random generator
// (WELL512), naive 8-bit/UTF-16 conversions and the CRC-32 of strings and
// byte ranges.
#pragma once

#include <cstddef>
#include <cstdint>

// Joins the non-empty sources (up to ten, null allowed) into the destination
// block, growing it; a source may be the destination itself. Returns the
// (possibly moved) destination, or null when there was nothing to join.
char* Common_Concat(char* destination, const char* s1, const char* s2 = nullptr, const char* s3 = nullptr,
                    const char* s4 = nullptr, const char* s5 = nullptr, const char* s6 = nullptr,
                    const char* s7 = nullptr, const char* s8 = nullptr, const char* s9 = nullptr,
                    const char* s10 = nullptr);

int32_t Common_RandomSeed(int32_t seed);
uint32_t Common_RandomNext();
double Common_RandomReal(double x);
int32_t Common_RandomInt(int32_t n);  // in [0, |n|); 0 for n = 0
int32_t Common_RandomGetSeed();
// Copies the generator's 16 state words (for saved games and tests).
void Common_RandomGetState(uint32_t out[16]);

// One UTF-16 unit per byte (sign-extended) and one byte per unit (low byte).
uint16_t* Common_ToWide(const char* text);
char* Common_FromWide(const uint16_t* text);

void CRC32_Init();
// The CRC register after the bytes, without the final inversion of the
// standard CRC-32 (so the result is the complement of the usual checksum).
uint32_t CRC32_String(const char* text);
uint32_t CRC32_Buffer(const void* data, size_t length);
