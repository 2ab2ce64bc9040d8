// The game's random generator (WELL512).
#pragma once

#include <cstdint>

int32_t Common_RandomSeed(int32_t seed);
uint32_t Common_RandomNext();
double Common_RandomReal(double x);
int32_t Common_RandomInt(int32_t n);  // in [0, |n|); 0 for n = 0
int32_t Common_RandomGetSeed();
// Copies the generator's 16 state words (for saved games and tests).
void Common_RandomGetState(uint32_t out[16]);
