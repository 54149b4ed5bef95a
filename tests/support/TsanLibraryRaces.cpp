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
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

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

// Runs inside the runtime's report: this file is compiled without the sanitizer (tests/CMakeLists.txt), and
// the hook calls nothing the runtime intercepts and takes no lock, so that it makes no access the runtime
// would check (and report into itself) and waits for no thread the report holds up. The loader's lookups
// (dladdr) are out: they take the loader's lock, which a thread in dlopen holds while it waits for the
// report to end (libtbb loads its allocator so). Where the program's code, the sanitizer's runtime and
// Qt Gui lie is therefore found once, before main.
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

struct Range
{
    uintptr_t begin = 0, end = 0;
    bool operator<(const Range& other) const { return begin < other.begin; }
};

// The executable segments of one or a few loaded files.
struct Ranges
{
    Range range[16];
    int count = 0;
    void Add(uintptr_t begin, uintptr_t end)
    {
        if (count < 16) range[count++] = Range{begin, end};
    }
    bool Holds(uintptr_t pc) const
    {
        for (int i = 0; i < count; ++i)
            if (pc >= range[i].begin && pc < range[i].end) return true;
        return false;
    }
};

Ranges gProgram;            // the program's own file: our code, and with clang the sanitizer's runtime too
Ranges gRuntimeLib;         // the sanitizer's runtime as a library of its own (GCC)
Ranges gQtGui;              // Qt Gui
Range* gExported = nullptr; // the functions the program exports (clang: the runtime's), sorted
size_t gExportedCount = 0;

int AddLoadedFile(dl_phdr_info* info, size_t, void* data)
{
    int& index = *static_cast<int*>(data);
    Ranges* ranges = index++ == 0                              ? &gProgram
                     : Contains(info->dlpi_name, "libtsan")    ? &gRuntimeLib
                     : Contains(info->dlpi_name, "/libQt6Gui") ? &gQtGui
                                                               : nullptr;
    if (!ranges) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X))
            ranges->Add(info->dlpi_addr + segment.p_vaddr,
                        info->dlpi_addr + segment.p_vaddr + segment.p_memsz);
    }
    return 0;
}

int FindProgramBias(dl_phdr_info* info, size_t, void* data)
{
    *static_cast<uintptr_t*>(data) = info->dlpi_addr;
    return 1; // the program is the first
}

// The defined functions of the program's dynamic symbol table, as dladdr would name them.
void ReadExportedFunctions()
{
    uintptr_t bias = 0;
    dl_iterate_phdr(&FindProgramBias, &bias);
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st = {};
    void* map = fstat(fd, &st) == 0 && st.st_size > 0
                    ? mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
                    : MAP_FAILED;
    close(fd);
    if (map == MAP_FAILED) return;
    const auto* file = static_cast<const unsigned char*>(map);
    const size_t size = size_t(st.st_size);
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(file);
    if (size >= sizeof *header && header->e_shoff && header->e_shentsize == sizeof(ElfW(Shdr)) &&
        header->e_shoff + size_t(header->e_shnum) * sizeof(ElfW(Shdr)) <= size) {
        const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(file + header->e_shoff);
        for (int i = 0; i < header->e_shnum; ++i) {
            const ElfW(Shdr)& section = sections[i];
            if (section.sh_type != SHT_DYNSYM || section.sh_entsize != sizeof(ElfW(Sym)) ||
                section.sh_offset + section.sh_size > size)
                continue;
            const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(file + section.sh_offset);
            const size_t count = section.sh_size / sizeof(ElfW(Sym));
            gExported = static_cast<Range*>(std::malloc(count * sizeof(Range)));
            if (!gExported) break;
            for (size_t k = 0; k < count; ++k) {
                const ElfW(Sym)& symbol = symbols[k];
                if (ELF64_ST_TYPE(symbol.st_info) == STT_FUNC && symbol.st_shndx != SHN_UNDEF &&
                    symbol.st_size)
                    gExported[gExportedCount++] =
                        Range{bias + symbol.st_value, bias + symbol.st_value + symbol.st_size};
            }
            std::sort(gExported, gExported + gExportedCount);
            break;
        }
    }
    munmap(map, size);
}

__attribute__((constructor)) void FindLoadedFiles()
{
    int index = 0;
    dl_iterate_phdr(&AddLoadedFile, &index);
    ReadExportedFunctions();
}

// A library's code: not the program's, not the sanitizer's runtime.
bool IsLibraryCode(void* pc)
{
    const auto at = reinterpret_cast<uintptr_t>(pc);
    return at && !gProgram.Holds(at) && !gRuntimeLib.Holds(at);
}

// A function of the sanitizer's runtime: in its own library (GCC), or a function the program exports
// (clang links the runtime into the program, whose own functions are not exported).
bool IsRuntimeCode(void* pc)
{
    const auto at = reinterpret_cast<uintptr_t>(pc);
    if (!at) return false;
    if (gRuntimeLib.Holds(at)) return true;
    if (!gProgram.Holds(at)) return false;
    const Range* after = std::upper_bound(gExported, gExported + gExportedCount, Range{at, at});
    return after != gExported && at < (after - 1)->end;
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
        gui = gui || gQtGui.Holds(reinterpret_cast<uintptr_t>(pc));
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
