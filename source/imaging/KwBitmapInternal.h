#pragma once

// Rules shared by the files of KwBitmap (pixels, loading, transforms); not for other code.

#include "core/KwDefs.h"

#include <cstdint>

namespace KwBitmapInternal {

// Sizes in points closer than this are the same size.
inline constexpr float kSizeTolerance = 1.1920929e-6f;

// A scale argument that asks for the default scale: the unset value or -1.
inline bool IsUnsetScale(float value)
{
    return value == float(KW_UNSET) || value == -1.0f;
}

// A flag word that asks for the default flags: 0, all bits set or the unset value.
inline bool IsDefaultFlagWord(uint32_t flags)
{
    return flags == 0 || flags == 0xFFFFFFFFu || flags == uint32_t(KW_UNSET_INT);
}

} // namespace KwBitmapInternal
