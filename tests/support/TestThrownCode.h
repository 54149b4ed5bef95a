#pragma once

#include "core/KwStatus.h"

#include <functional>

// The code of the KwStatus thrown by the call; 0 when nothing was thrown.
inline int ThrownCode(const std::function<void()>& call)
{
    try {
        call();
    } catch (const KwStatus& status) {
        return status.GetCode();
    }
    return 0;
}
