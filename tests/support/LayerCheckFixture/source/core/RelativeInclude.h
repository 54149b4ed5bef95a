#pragma once

// The layer check's own test: a header of the core that names another library's header relative to itself.
#include "../platform/KwLayer.h"
