#pragma once

#include <QtCore/QString>

#include <cstdint>

// The growing output buffer of every binary record format. The record stream it writes is
// little-endian on any processor:
// - version marker: int32 0xABBAFEED, then the version as float32;
// - boolean: one byte, 0 or 1;
// - int32 (two's complement) and float32 (IEEE 754 single): 4 bytes each;
// - raw byte run: the bytes as they are (WriteData);
// - string (WriteStr): int32 n (UTF-8 bytes), the n bytes, one NUL; empty or invalid text: int32 0;
// - platform string (WriteNSStr): int32 -n, the n UTF-8 bytes, one NUL; empty: int32 0;
// - raw text (WriteZStr): the UTF-8 bytes alone; empty or invalid text writes nothing.
//
// The fields are public: data is a malloc block of capacity bytes of which the first length are
// written. Each append of k bytes that does not fit grows the block by max(growBy, k, capacity / 2)
// bytes (geometric growth: n appends cost O(n) copying), capped at the 32-bit limit. A buffer without block
// (capacity 0) allocates on its first write. A growth that cannot be allocated, or whose size would not fit
// the 32-bit capacity, throws a KwStatus with code 12 and leaves the buffer as it was.
//
// The buffer frees its block when destroyed; an owner that keeps the bytes takes them with Release.
// A buffer belongs to one thread at a time.
struct KwWriteBuffer
{
    KwWriteBuffer() = default;
    // Allocates the first block of initialCapacity bytes (throws code 12 when it cannot).
    KwWriteBuffer(int initialCapacity, int growStep);
    KwWriteBuffer(const KwWriteBuffer&) = delete;
    KwWriteBuffer& operator=(const KwWriteBuffer&) = delete;
    KwWriteBuffer(KwWriteBuffer&& other) noexcept;
    KwWriteBuffer& operator=(KwWriteBuffer&& other) noexcept;
    ~KwWriteBuffer();

    void WriteVersion(float version);
    void WriteBool(bool value);
    void WriteInt(std::int32_t value);
    void WriteFloat(float value);
    void WriteData(const void* bytes, int count);
    void WriteStr(const char* text);
    void WriteZStr(const char* text);
    void WriteNSStr(const QString& text);

    // Hands the block over to the caller (who frees it with free) and empties the buffer.
    void* Release() noexcept;

    unsigned char* data = nullptr;
    std::int32_t capacity = 0;
    std::int32_t growBy = 1024;
    std::int32_t length = 0;

private:
    // Makes room for count more bytes; throws code 12 when it cannot.
    void Reserve(long long count);
    void Append(const void* bytes, int count);
};

// The version marker tag.
inline constexpr std::uint32_t KW_VERSION_TAG = 0xABBAFEEDu;
