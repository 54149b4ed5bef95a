#include "KwStrResolve.h"

#include "KwFormat.h"

#include <cstring>
#include <string>

namespace {

struct QuotePair
{
    const char* opening;
    const char* closing;
};

// In order; the guillemet pair is already resolved and is skipped.
constexpr QuotePair kOriginalQuotes[] = {
    {"\"", "\""},
    {"<<", ">>"},
    {"\xC2\xAB", "\xC2\xBB"},
    {"\xE2\x80\x9C", "\xE2\x80\x9D"},
};
constexpr const char* kOpen = "\xC2\xAB";  // «
constexpr const char* kClose = "\xC2\xBB"; // »

void ReplaceAll(std::string& text, const std::string& from, const char* to)
{
    const size_t toLength = std::strlen(to);
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + toLength))
        text.replace(at, from.size(), to);
}

} // namespace

bool KwStrResolveQuotes(char* text, int size)
{
    if (!text || !*text || size <= 0) return false;
    std::string work(text);
    bool changed = false;
    for (const QuotePair& pair : kOriginalQuotes) {
        if (std::strcmp(pair.opening, kOpen) == 0) continue;
        const std::string opening = pair.opening, closing = pair.closing;
        const size_t first = work.find(opening);
        if (first == std::string::npos) continue;
        if (work.find(closing, first + opening.size()) == std::string::npos) continue;
        if (opening == closing) {
            bool open = true;
            for (size_t at = work.find(opening); at != std::string::npos; at = work.find(opening, at)) {
                const char* mark = open ? kOpen : kClose;
                work.replace(at, opening.size(), mark);
                at += std::strlen(mark);
                open = !open;
            }
        } else {
            ReplaceAll(work, opening, kOpen);
            ReplaceAll(work, closing, kClose);
        }
        changed = true;
    }
    if (!changed) return false;
    size_t n = work.size();
    if (n > static_cast<size_t>(size - 1)) n = KwUtf8CutLength(work.data(), static_cast<size_t>(size - 1));
    std::memcpy(text, work.data(), n);
    text[n] = 0;
    return true;
}
