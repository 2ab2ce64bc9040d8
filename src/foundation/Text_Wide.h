// Naive conversions between 8-bit texts and UTF-16 units.
#pragma once

#include <cstdint>

// One UTF-16 unit per byte (sign-extended) and one byte per unit (low byte).
uint16_t* Common_ToWide(const char* text);
char* Common_FromWide(const uint16_t* text);
