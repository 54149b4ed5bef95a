// A stand-in for the programs that run under valgrind's memcheck (tests/media and tests/imaging), linked
// only into them.
//
// FFmpeg's libavcodec loads libjxl and with it libhwy, whose start-up measures its timer with the rdtscp
// instruction even where the processor does not report it (virtual machines hide it); valgrind then
// refuses the instruction and stops the program before any test runs. libhwy calls its timer through its
// exported symbol, so the program's own definition, exported to the libraries, takes its place. Nothing
// the tests run measures time with it.
#include <cstdint>

namespace hwy::platform {

uint64_t TimerResolution()
{
    return 1;
}

} // namespace hwy::platform
