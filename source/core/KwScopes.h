#pragma once

#include <functional>
#include <utility>

// Scope objects that act when a block of code ends.

// Pool scopes. Temporary objects here are values that own their data (Qt's shared types, KwStr), so a
// pool has nothing to release: these scopes keep the shape of code that opens a pool around a block,
// drains it on every pass of a long loop, or keeps an object for its caller, and do nothing.
class __KwMemPool
{
public:
    __KwMemPool() {}
    ~__KwMemPool() {}
    __KwMemPool(const __KwMemPool&) = delete;
    __KwMemPool& operator=(const __KwMemPool&) = delete;

    // Keeps an object alive for the caller beyond the scope: values already are.
    template <class Object>
    void Keep(const Object&)
    {}
    // Releases the temporaries of a pass and continues with a fresh pool.
    void Drain() {}
    // Hands the kept objects to the enclosing pool.
    void ReleaseEverything() {}
};

class _KwMemPool
{
public:
    _KwMemPool() {}
    ~_KwMemPool() {}
    _KwMemPool(const _KwMemPool&) = delete;
    _KwMemPool& operator=(const _KwMemPool&) = delete;
};

// Runs a closure once when the scope ends (nothing when there is none). The closure must not throw:
// it runs from a destructor.
class __KwRunOnExit
{
public:
    explicit __KwRunOnExit(std::function<void()> closure) : closure_(std::move(closure)) {}
    ~__KwRunOnExit()
    {
        if (closure_) {
            auto closure = std::move(closure_);
            closure_ = nullptr;
            closure();
        }
    }
    __KwRunOnExit(const __KwRunOnExit&) = delete;
    __KwRunOnExit& operator=(const __KwRunOnExit&) = delete;

private:
    std::function<void()> closure_;
};
