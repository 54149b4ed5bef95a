#pragma once

// The texts of KwStr values, for the expectations of the core's tests.

#include "core/KwStr.h"

#include <QtCore/QString>

#include <string>

inline QString Q(const KwStr& text)
{
    return text.GetQString();
}

// Through QString (UTF-8).
inline std::string S(const KwStr& text)
{
    return text.GetQString().toStdString();
}

// The KwStr's own bytes.
inline std::string Str(const KwStr& text)
{
    return std::string(text);
}
