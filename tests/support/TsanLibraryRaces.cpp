// The thread-sanitizer build's filter of the libraries' own races (linked into every test program of that
// build).
//
// Qt's libraries, and those it calls (libpng ...), are not instrumented: their locks (futexes) are invisible
// to the sanitizer, which therefore reports "races" between two of their own accesses to their own memory,
// each made through a function the runtime intercepts (malloc, free, realloc, memmove, memcpy, operator new
// and delete, pthread calls) from inside them (Qt's thread pools, its containers, its image conversions). A
// suppression file cannot say "both sides are the library's": an entry for Qt's library would also hide a
// race between Qt and our code (Qt copying into, copying or freeing our memory while we use it). So the
// runtime asks this hook about every report it would print: a data race is dropped only when every access of
// it is a library's, that is its stack starts in a library, or with an intercepted call made directly from
// one; or when one side is Qt Gui's image work on a thread of Qt's pool (below). Any other race with an
// access of ours is reported (tsan_reports_our_races_* checks both kinds of the issue: ours against ours, and
// ours against Qt's copy on a thread running our task).
#include <dlfcn.h>
#include <link.h>

#include <cstdint>

// The runtime's report interface (declared here: not every compiler ships its header).
extern "C" int __tsan_get_report_data(void* report, const char** description, int* count, int* stack_count,
                                      int* mop_count, int* loc_count, int* mutex_count, int* thread_count,
                                      int* unique_tid_count, void** sleep_trace, uintptr_t trace_size);
extern "C" int __tsan_get_report_mop(void* report, uintptr_t idx, int* tid, void** addr, int* size,
                                     int* write, int* atomic, void** trace, uintptr_t trace_size);

// The runtime's hook, called for every report with whether a suppression matched; true drops the report.
namespace __tsan {
struct ReportDesc;
bool OnReport(const ReportDesc* report, bool suppressed);
} // namespace __tsan

namespace {

// Runs inside the runtime's report: this file is compiled without the sanitizer (tests/CMakeLists.txt) and
// calls nothing it intercepts, so that it makes no access the runtime would check (and report into itself).
bool Contains(const char* text, const char* part)
{
    for (; text && *text; ++text) {
        const char *a = text, *b = part;
        while (*a && *b && *a == *b) ++a, ++b;
        if (!*b) return true;
    }
    return false;
}

bool Same(const char* a, const char* b)
{
    if (!a || !b) return false;
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// The program's own file: our code, and with clang the sanitizer's runtime too. Found before main.
const char* gProgramFile = nullptr;

__attribute__((constructor)) void FindProgramFile()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&FindProgramFile), &info)) gProgramFile = info.dli_fname;
}

// A library's code: not the program's, not the sanitizer's runtime.
bool IsLibraryCode(void* pc)
{
    Dl_info info;
    if (!pc || !dladdr(pc, &info) || !info.dli_fname || Contains(info.dli_fname, "libtsan")) return false;
    return !Same(info.dli_fname, gProgramFile);
}

// A function of the sanitizer's runtime: in its own library (GCC), or a function the program exports
// (clang links the runtime into the program, whose own functions are not exported).
bool IsRuntimeCode(void* pc)
{
    Dl_info info;
    void* entry = nullptr;
    if (!pc || !dladdr1(pc, &info, &entry, RTLD_DL_SYMENT) || !info.dli_fname) return false;
    if (Contains(info.dli_fname, "libtsan")) return true;
    const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
    const auto at = reinterpret_cast<uintptr_t>(pc), start = reinterpret_cast<uintptr_t>(info.dli_saddr);
    return Same(info.dli_fname, gProgramFile) && symbol && info.dli_saddr && at >= start &&
           at < start + symbol->st_size;
}

// An access a library made: its stack starts in the library (GCC leaves out the intercepted call), or with
// an intercepted call made directly from it.
bool IsLibrarysAccess(const void* const* trace, int frames)
{
    return frames > 0 && (IsLibraryCode(const_cast<void*>(trace[0])) ||
                          (frames > 1 && IsRuntimeCode(const_cast<void*>(trace[0])) &&
                           IsLibraryCode(const_cast<void*>(trace[1]))));
}

// Qt Gui's image work on a thread of Qt's pool: a stack of Qt Gui's code alone, nothing of ours below it.
// Qt Gui spreads the scaling and conversion of a large image over its pool and waits for them before the
// call returns, through locks the sanitizer cannot see; our code that uses the picture afterwards (on the
// calling thread, or on another after a hand-over of ours) is no race with them.
bool IsQtGuiWorkersAccess(const void* const* trace, int frames)
{
    if (!IsLibrarysAccess(trace, frames)) return false;
    bool gui = false;
    for (int i = 0; i < frames; ++i) {
        void* pc = const_cast<void*>(trace[i]);
        if (IsRuntimeCode(pc)) continue;
        if (!IsLibraryCode(pc)) return false; // a frame of ours
        Dl_info info;
        if (!gui && dladdr(pc, &info) && info.dli_fname) gui = Contains(info.dli_fname, "/libQt6Gui");
    }
    return gui;
}

} // namespace

bool __tsan::OnReport(const ReportDesc* report, bool suppressed)
{
    if (suppressed) return true;
    void* const data = const_cast<ReportDesc*>(report);
    const char* description = nullptr;
    int count = 0, stacks = 0, accesses = 0, locations = 0, mutexes = 0, threads = 0, tids = 0;
    void* sleep[1] = {};
    if (!__tsan_get_report_data(data, &description, &count, &stacks, &accesses, &locations, &mutexes,
                                &threads, &tids, sleep, 1))
        return false;
    if (!Same(description, "data-race") || accesses < 2) return false;
    bool allLibrarys = true, qtGuiWorker = false;
    for (int i = 0; i < accesses; ++i) {
        int tid = 0, size = 0, write = 0, atomic = 0;
        void* address = nullptr;
        void* trace[64] = {};
        if (!__tsan_get_report_mop(data, uintptr_t(i), &tid, &address, &size, &write, &atomic, trace, 64))
            return false;
        int frames = 0;
        while (frames < 64 && trace[frames]) ++frames;
        allLibrarys = allLibrarys && IsLibrarysAccess(trace, frames);
        qtGuiWorker = qtGuiWorker || IsQtGuiWorkersAccess(trace, frames);
    }
    return allLibrarys || qtGuiWorker;
}
