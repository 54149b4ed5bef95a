#pragma once

// Which sanitizer this build runs under, told one way for both compilers: GCC defines __SANITIZE_THREAD__
// and __SANITIZE_ADDRESS__, clang answers __has_feature instead.
#if defined(__SANITIZE_THREAD__)
#define KW_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KW_THREAD_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KW_ADDRESS_SANITIZER 1
#endif
#endif

// The thread sanitizer sees no synchronisation inside Qt (it is not instrumented): an object handed to
// another thread through Qt's event queue or thread pool is marked released by the sender before the
// hand-over and acquired by the receiver before its first use. Nothing in other builds.
//
// KwTsanUncheckedScope: the calling thread's reads and writes inside the scope are not checked. For the
// release of memory whose last holder Qt's reference count has named (an implicitly shared image's pixels):
// the count is invisible to the sanitizer, but no other thread holds the memory any more.
#if defined(KW_THREAD_SANITIZER)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
inline void KwTsanRelease(void* address)
{
    __tsan_release(address);
}
inline void KwTsanAcquire(void* address)
{
    __tsan_acquire(address);
}
class KwTsanUncheckedScope
{
public:
    KwTsanUncheckedScope()
    {
        AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
        AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    }
    ~KwTsanUncheckedScope()
    {
        AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
        AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    }
    KwTsanUncheckedScope(const KwTsanUncheckedScope&) = delete;
    KwTsanUncheckedScope& operator=(const KwTsanUncheckedScope&) = delete;
};
#else
inline void KwTsanRelease(void*) {}
inline void KwTsanAcquire(void*) {}
class KwTsanUncheckedScope
{};
#endif
