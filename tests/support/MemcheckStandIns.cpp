// Stand-ins for the memory check of the video re-encoder (tests/media/CMakeLists.txt), linked only into
// that program.
//
// FFmpeg's libavcodec loads libjxl and with it libhwy, whose start-up measures its timer with the rdtscp
// instruction even where the processor does not report it (virtual machines hide it); valgrind then
// refuses the instruction and stops the program before any test runs. libhwy calls its timer through its
// exported symbol, so the program's own definition, exported to the libraries, takes its place. Nothing
// the tests run measures time with it.
#include "model/WatermarkKind.h"

#include <cstdint>

namespace hwy::platform {

uint64_t TimerResolution()
{
    return 1;
}

} // namespace hwy::platform

// The frame renderer asks the kind descriptor what a record draws (whether a frame needs direct drawing);
// the program holds no model library and its tests never ask, so the stand-in knows no kind.
bool WatermarkKinds::Draws(int32_t, WatermarkDrawing)
{
    return false;
}
