#pragma once

#include "KwFilePath.h"

#include <cstdint>

// The bounded input buffer of every binary record format (see KwWriteBuffer.h for the stream).
// Every read is checked against the buffer's end: reading past it, a count of 0 or less, a version
// out of the accepted range and a malformed boolean throw a KwStatus with code 79 (malformed stored
// data) and leave the position where it was. Values are read little-endian on any processor and
// need no alignment.
//
// An owned block (from Load, or adopted) is freed by Destroy and by the destructor. A buffer belongs
// to one thread at a time.
struct KwReadBuffer
{
    KwReadBuffer() = default;
    // A view of the caller's bytes (not owned); they must outlive the buffer.
    KwReadBuffer(const void* bytes, std::int32_t count) noexcept;
    KwReadBuffer(const KwReadBuffer&) = delete;
    KwReadBuffer& operator=(const KwReadBuffer&) = delete;
    KwReadBuffer(KwReadBuffer&& other) noexcept;
    KwReadBuffer& operator=(KwReadBuffer&& other) noexcept;
    ~KwReadBuffer() { Destroy(); }

    // Reads the whole file into an owned block, the position at 0. A file that cannot be read gives
    // an empty buffer (whose first read throws), still true; false only when the load itself threw.
    [[nodiscard]] bool Load(const KwFilePath& path);
    // The next count bytes (valid while the buffer lives); the position advances by count.
    const unsigned char* Read(std::int32_t count);
    std::int32_t ReadInt();
    float ReadFloat();
    // 0 gives 0 (false); an odd byte is returned as it is (true); a non-zero even byte throws 79.
    unsigned char ReadBool();
    // A version marker (tag 0xABBAFEED and a float32), or a bare int32 holding an older record's
    // version; the version when it is not negative and lies within lowest to highest, else 79.
    float ReadVersion(float lowest, float highest);
    // Frees an owned block and empties the buffer.
    void Destroy() noexcept;

    // The bytes left after the position.
    std::int32_t Remaining() const noexcept { return size - pos; }

    const unsigned char* data = nullptr;
    bool owns = false;
    std::int32_t size = 0;
    std::int32_t pos = 0;
};

// Throws the status of malformed stored data: code 79 in the POSIX domain, no message.
[[noreturn]] void KwThrowMalformed();
