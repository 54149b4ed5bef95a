#include "KwRandom.h"

#include <cstdlib>
#include <ctime>
#include <unistd.h>

uint32_t randomizeSeed0 = 0;

namespace {

// The 96-bit mix of Bob Jenkins' lookup2 hash, in 64-bit unsigned arithmetic.
uint64_t MixSeed(uint64_t a, uint64_t b, uint64_t c)
{
    // clang-format off
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
    // clang-format on
    return c;
}

// Seeds the standard generator once, during static initialisation.
const bool gSeeded = [] {
    if (randomizeSeed0 == 0) {
        const uint64_t seed =
            MixSeed(static_cast<uint64_t>(std::clock()), static_cast<uint64_t>(std::time(nullptr)),
                    static_cast<uint64_t>(static_cast<int64_t>(getpid())));
        randomizeSeed0 = static_cast<uint32_t>(seed);
        std::srand(randomizeSeed0);
    }
    return true;
}();

} // namespace

uint32_t KwRandom()
{
    return arc4random();
}

uint32_t KwRandomUniform(uint32_t upperBound)
{
    return upperBound == 0 ? 0 : arc4random_uniform(upperBound);
}

double KwRandomUnit()
{
    return static_cast<double>(arc4random()) / 4294967295.0;
}
