// Stand-ins for the memory check of the video re-encoder (tests/media/CMakeLists.txt), linked only into
// that program (with tests/support/MemcheckTimerStandIn.cpp).
#include "model/WatermarkKind.h"

#include <cstdint>

// The frame renderer asks the kind descriptor what a record draws (whether a frame needs direct drawing);
// the program holds no model library and its tests never ask, so the stand-in knows no kind.
bool WatermarkKinds::Draws(int32_t, WatermarkDrawing)
{
    return false;
}
