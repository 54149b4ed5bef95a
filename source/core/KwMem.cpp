/*
 * Allocates and resizes malloc blocks with int sizes and turns a refusal into false, plus an
 * out-of-memory record when a status is given. Both functions look at the status first, then at
 * the size, then at the calling thread's simulated failures, and only then go to the heap. The
 * memory report stands apart: it reads the resident page count from /proc and multiplies it by the
 * page size.
 */
#include "KwMem.h"

#include "KwPrint.h"
#include "KwStatus.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// Thread-local, so pending failures need no lock and don't reach allocations on other threads.
thread_local int tSimulatedFailures = 0;

bool StatusHoldsFailure(const KwStatus* status)
{
    return status->IsFailure();
}
void StatusRecordOutOfMemory(KwStatus* status)
{
    status->EndWorkFailure(KW_ERR_NO_MEMORY, KW_DOMAIN_POSIX);
}

// Takes one simulated failure when some are pending.
bool SimulatedFailure()
{
    if (tSimulatedFailures <= 0) return false;
    --tSimulatedFailures;
    return true;
}

// Reads the whole of a small /proc file; false with errno set on failure.
bool ReadProcFile(const char* path, std::string* text)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[256];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Saved because close may change errno, from which KwMemReport takes the reason it
            // logs.
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        if (got == 0) break;
        text->append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return true;
}

// The resident page count, the second number of /proc/self/statm; false with errno set on failure.
bool ResidentPages(std::int64_t* pages)
{
    std::string text;
    if (!ReadProcFile("/proc/self/statm", &text)) return false;
    const char* at = text.data();
    const char* end = at + text.size();
    std::int64_t total = 0;
    auto parsed = std::from_chars(at, end, total);
    // For "5000 1200 300" the first parse stops at the space and the second gives 1200; a
    // different separator counts as an error.
    if (parsed.ec == std::errc() && parsed.ptr < end && *parsed.ptr == ' ')
        parsed = std::from_chars(parsed.ptr + 1, end, *pages);
    else
        parsed.ec = std::errc::invalid_argument;
    if (parsed.ec != std::errc() || *pages < 0) {
        // from_chars doesn't set errno, so a parse failure needs a code of its own here.
        errno = EINVAL;
        return false;
    }
    return true;
}

} // namespace

bool KwMemAlloc(void** block, int size, KwStatus* status)
{
    *block = nullptr;
    if (status && StatusHoldsFailure(status)) return false;
    // The size test comes first, so a negative size uses up no simulated failure.
    void* made = size < 0 || SimulatedFailure() ? nullptr : std::malloc(size > 0 ? size_t(size) : 1);
    if (!made) {
        if (status) StatusRecordOutOfMemory(status);
        return false;
    }
    *block = made;
    return true;
}

bool KwMemRealloc(void** block, int newSize, KwStatus* status)
{
    if (status && StatusHoldsFailure(status)) return false;
    // realloc to 0 bytes would free the block; one byte keeps it.
    void* made =
        newSize < 0 || SimulatedFailure() ? nullptr : std::realloc(*block, newSize > 0 ? size_t(newSize) : 1);
    if (!made) {
        if (status) StatusRecordOutOfMemory(status);
        return false;
    }
    *block = made;
    return true;
}

std::int64_t KwMemReport()
{
    std::int64_t pages = 0;
    if (!ResidentPages(&pages)) {
        const std::string reason = std::error_code(errno, std::generic_category()).message();
        KwPrint("/proc/self/statm read failed: %@.", reason);
        return 0;
    }
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // 1200 pages of 4096 bytes give 4915200; 4096 also serves when sysconf gives no size.
    return pages * (pageSize > 0 ? pageSize : 4096);
}

void KwMemSimulateFailures(int count)
{
    tSimulatedFailures = count > 0 ? count : 0;
}
