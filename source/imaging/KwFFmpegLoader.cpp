// FFmpeg on demand: the program calls FFmpeg through the stubs of KwFFmpegStubs.S, and the libraries are
// loaded at the first call (a photo never needs them; a video, a sound or a video's metadata does). Built
// where the stubs are (x86-64); elsewhere the program links FFmpeg as any library.
#ifdef TESSARO_FFMPEG_ON_DEMAND

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#define KW_FFMPEG_STRING2(x) #x
#define KW_FFMPEG_STRING(x) KW_FFMPEG_STRING2(x)

namespace {

struct FFmpegFunction
{
    int library;
    const char* name;
};

constexpr FFmpegFunction kFFmpegFunctions[] = {
#define KW_FFMPEG_FUNCTION(library, name) {library, #name},
#include "KwFFmpegLoaderInternal.h"
#undef KW_FFMPEG_FUNCTION
};
constexpr unsigned kFFmpegFunctionCount = sizeof kFFmpegFunctions / sizeof kFFmpegFunctions[0];

// The libraries by index, of the versions the program was built with.
constexpr const char* kFFmpegLibraries[] = {
    "libavformat.so." KW_FFMPEG_STRING(LIBAVFORMAT_VERSION_MAJOR),
    "libavcodec.so." KW_FFMPEG_STRING(LIBAVCODEC_VERSION_MAJOR),
    "libavutil.so." KW_FFMPEG_STRING(LIBAVUTIL_VERSION_MAJOR),
    "libswscale.so." KW_FFMPEG_STRING(LIBSWSCALE_VERSION_MAJOR),
    "libswresample.so." KW_FFMPEG_STRING(LIBSWRESAMPLE_VERSION_MAJOR),
};

[[noreturn]] void FFmpegMissing(const char* what, const char* name)
{
    // The program's own libraries are installed with it: without them no video can be read or written.
    std::fprintf(stderr, "tessaro: FFmpeg cannot be loaded: %s %s (%s)\n", what, name, dlerror());
    std::abort();
}

} // namespace

// The stubs' slots (KwFFmpegStubs.S), one per function in the order of KwFFmpegLoaderInternal.h.
extern "C" void* KwFFmpeg_Slots[];

// Called by a stub's first call with the function's index: loads the libraries once, fills every slot
// with its function and returns the one called.
extern "C" __attribute__((visibility("hidden"))) void* KwFFmpeg_Resolve(unsigned index)
{
    static std::once_flag once;
    static void* functions[kFFmpegFunctionCount];
    std::call_once(once, [] {
        void* libraries[sizeof kFFmpegLibraries / sizeof kFFmpegLibraries[0]];
        for (size_t i = 0; i < sizeof kFFmpegLibraries / sizeof kFFmpegLibraries[0]; ++i) {
            libraries[i] = dlopen(kFFmpegLibraries[i], RTLD_NOW | RTLD_LOCAL);
            if (!libraries[i]) FFmpegMissing("library", kFFmpegLibraries[i]);
        }
        for (unsigned i = 0; i < kFFmpegFunctionCount; ++i) {
            functions[i] = dlsym(libraries[kFFmpegFunctions[i].library], kFFmpegFunctions[i].name);
            if (!functions[i]) FFmpegMissing("function", kFFmpegFunctions[i].name);
        }
        // Each slot is one aligned word: a stub running meanwhile on another thread reads the old way
        // (here, which waits for this) or the function.
        for (unsigned i = 0; i < kFFmpegFunctionCount; ++i)
            __atomic_store_n(&KwFFmpeg_Slots[i], functions[i], __ATOMIC_RELEASE);
    });
    return index < kFFmpegFunctionCount ? functions[index] : nullptr;
}

#endif
