#pragma once

#include <cstdint>

// Random values of the system (ids, random colours) come from the system's cryptographically
// strong generator (arc4random); it needs no seed.

// A uniformly distributed 32-bit random number.
uint32_t KwRandom();
// A uniformly distributed random number from 0 to upperBound - 1 (0 when upperBound is 0).
uint32_t KwRandomUniform(uint32_t upperBound);
// A uniformly distributed random number from 0 to 1, both included.
double KwRandomUnit();

// The seed of the standard generator (srand), mixed once at start-up from the processor time,
// the current time and the process id; 0 until the seeding has run.
extern uint32_t randomizeSeed0;
