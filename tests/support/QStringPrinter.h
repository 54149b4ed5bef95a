#pragma once

// Failures of GoogleTest's expectations show QString values as texts.

#include <QtCore/QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
