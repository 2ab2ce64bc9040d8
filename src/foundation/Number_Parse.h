// Numbers read from texts as the C library reads them in the "C" locale
// (leading blanks, a sign, decimal or "0x" hexadecimal, "inf" and "nan"),
// whatever locale the process runs in: a player's locale never changes what
// a game reads. *end, when given, receives the first character not used.
#pragma once

#include <cstdint>

double Number_ParseReal(const char* text, char** end = nullptr);
int64_t Number_ParseInt(const char* text, int base, char** end = nullptr);
uint64_t Number_ParseUnsigned(const char* text, int base, char** end = nullptr);
