#pragma once

#include <utility>

// Runs the body of a Qt slot, event handler or queued call: an exception never leaves it into Qt's event
// loop (which cannot carry one), it is logged with the place instead. Use it at every edge where Qt calls
// our code: connected lambdas, QObject::event overrides, QMetaObject::invokeMethod bodies, timers.
void KwLogEscapedException(const char* where);

template <class Body>
void KwRunAtQtEdge(const char* where, Body&& body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (...) {
        KwLogEscapedException(where);
    }
}
