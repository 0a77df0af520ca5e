#pragma once
// The core of the library's Mersenne Twister (MT19937, 1998 seeding).
#include <cstdint>

void InitRandomState(uint32_t seed);
int HasMmx();
void GenerateRandomBlock();
void GenerateRandomBlockMmx();
uint32_t NextRandom();
