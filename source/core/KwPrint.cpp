/*
 * Writes debug entries to standard error in up to three pieces: prefix, text and line feed. One
 * lock is held across all of them, and gNewLine carries over from call to call whether the next
 * text needs a prefix.
 */
#include "KwPrint.h"

#include "KwStr.h"
#include "KwStrResolve.h"
#include "platform/PlatformBundle.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr int kPrefixSize = 1024;
constexpr int kMessageSize = 131072;

std::mutex gPrintLock;
bool gNewLine = true; // the next output begins a new entry; guarded by gPrintLock

void Write(const char* text, size_t length)
{
    if (length > 0) std::fwrite(text, 1, length, stderr);
}

} // namespace

void KwPrintMessage(std::string_view message)
{
    const std::lock_guard<std::mutex> lock(gPrintLock);
    if (message.empty()) {
        Write("\n", 1);
        gNewLine = true;
        std::fflush(stderr);
        return;
    }
    const char last = message.back();
    const bool continued = last == '\n' || last == '\b';
    if (gNewLine) {
        char prefix[kPrefixSize];
        KwStrNFormat(prefix, kPrefixSize, "%s %@: ", "\xE2\x80\xA2", PlatformBundle::DisplayName());
        Write(prefix, std::strlen(prefix));
    }
    const std::unique_ptr<char[]> buffer(new char[kMessageSize]);
    KwStrNFormatList(buffer.get(), kMessageSize, std::string(message));
    KwStrResolveQuotes(buffer.get(), kMessageSize);
    Write(buffer.get(), std::strlen(buffer.get()));
    if (!continued) Write("\n", 1);
    // After "a\n" the flag is false, so a following "b" is written without a prefix and sets it
    // back to true.
    gNewLine = !continued;
    std::fflush(stderr);
}
