#pragma once

// Flushes to the disk made by the calling thread: the test program's own fsync, fdatasync and syncfs
// count each call (in tFlushes) and pass it on. Included by one file of a test program only.

#include <dlfcn.h>

inline thread_local int tFlushes = 0;

namespace flush_counter {
template <typename F>
F RealCall(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
} // namespace flush_counter

extern "C" int fsync(int fd)
{
    ++tFlushes;
    static const auto real = flush_counter::RealCall<int (*)(int)>("fsync");
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    ++tFlushes;
    static const auto real = flush_counter::RealCall<int (*)(int)>("fdatasync");
    return real(fd);
}

extern "C" int syncfs(int fd)
{
    ++tFlushes;
    static const auto real = flush_counter::RealCall<int (*)(int)>("syncfs");
    return real(fd);
}
