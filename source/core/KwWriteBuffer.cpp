/*
 * Builds binary records in one growing malloc block. Numbers, flags and texts are turned into
 * little-endian bytes, and the writers that produce bytes pass them to Append, which asks Reserve
 * for room and then advances length. Reserve changes the fields only after an allocation has
 * succeeded, so a thrown status leaves earlier bytes in place. Moves and Release transfer the
 * block and leave the source empty, which keeps one owner for each block.
 */
#include "KwWriteBuffer.h"

#include "KwMem.h"
#include "KwStatus.h"
#include "KwStr.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void ThrowNoMemory()
{
    throw KwStatus(KW_ERR_NO_MEMORY);
}

// Shifts instead of a memory copy make the order independent of the processor: 0xABBAFEED is
// stored as ED FE BA AB.
void StoreLittleEndian(unsigned char* out, std::uint32_t value)
{
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value >> 16);
    out[3] = static_cast<unsigned char>(value >> 24);
}

} // namespace

KwWriteBuffer::KwWriteBuffer(int initialCapacity, int growStep) : growBy(growStep)
{
    if (initialCapacity <= 0) return;
    if (!KwMemAlloc(&data, initialCapacity)) ThrowNoMemory();
    capacity = initialCapacity;
}

KwWriteBuffer::KwWriteBuffer(KwWriteBuffer&& other) noexcept
    : data(other.data), capacity(other.capacity), growBy(other.growBy), length(other.length)
{
    // Without this both destructors would free the same block.
    other.data = nullptr;
    other.capacity = 0;
    other.length = 0;
}

KwWriteBuffer& KwWriteBuffer::operator=(KwWriteBuffer&& other) noexcept
{
    // A self-move would otherwise free the block and then keep the dangling pointer.
    if (this != &other) {
        std::free(data);
        data = other.data;
        capacity = other.capacity;
        growBy = other.growBy;
        length = other.length;
        other.data = nullptr;
        other.capacity = 0;
        other.length = 0;
    }
    return *this;
}

KwWriteBuffer::~KwWriteBuffer()
{
    std::free(data);
}

void* KwWriteBuffer::Release() noexcept
{
    void* block = data;
    data = nullptr;
    capacity = 0;
    length = 0;
    return block;
}

void KwWriteBuffer::Reserve(long long count)
{
    if (count <= 0) return;
    const long long have = std::max<long long>(capacity, 0);
    if (static_cast<long long>(length) + count <= have && data) return;
    // At least the step and what is asked, and at least half again what the block holds, so a long
    // stream of small appends copies its bytes a bounded number of times.
    const long long needed = static_cast<long long>(length) + count;
    if (needed > INT_MAX) ThrowNoMemory();
    // A full block of 4096 bytes with step 1024 and 4 bytes asked grows by max(1024, 4, 2048) to
    // 6144.
    long long grown = have + std::max<long long>({growBy, count, have / 2});
    grown = std::min<long long>(std::max(grown, needed), INT_MAX);
    // The realloc works on a copy of the pointer, so data and capacity change together, after
    // success.
    unsigned char* block = data;
    const bool done =
        block ? KwMemRealloc(&block, static_cast<int>(grown)) : KwMemAlloc(&block, static_cast<int>(grown));
    if (!done) ThrowNoMemory();
    data = block;
    capacity = static_cast<std::int32_t>(grown);
}

// The bytes must not lie in this buffer's own block, because Reserve may move it before the copy.
void KwWriteBuffer::Append(const void* bytes, int count)
{
    if (count <= 0) return;
    Reserve(count);
    std::memcpy(data + length, bytes, static_cast<size_t>(count));
    length += count;
}

void KwWriteBuffer::WriteInt(std::int32_t value)
{
    unsigned char bytes[4];
    StoreLittleEndian(bytes, static_cast<std::uint32_t>(value));
    Append(bytes, 4);
}

void KwWriteBuffer::WriteFloat(float value)
{
    WriteInt(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(value)));
}

void KwWriteBuffer::WriteVersion(float version)
{
    WriteInt(static_cast<std::int32_t>(KW_VERSION_TAG));
    WriteFloat(version);
}

void KwWriteBuffer::WriteBool(bool value)
{
    const unsigned char byte = value ? 1 : 0;
    Append(&byte, 1);
}

void KwWriteBuffer::WriteData(const void* bytes, int count)
{
    if (count <= 0) return;
    if (!bytes) throw KwStatus(KW_ERR_FAILED);
    Append(bytes, count);
}

namespace {

// The byte count of a valid, non-empty UTF-8 text that fits an item; 0 otherwise.
int ItemLength(const char* text)
{
    if (!text) return 0;
    const size_t n = std::strlen(text);
    // INT_MAX itself is refused so that n + 1, the count with the closing NUL, still fits an int.
    if (n == 0 || n >= static_cast<size_t>(INT_MAX) || !KwStr::IsValidUtf8(text, n)) return 0;
    return static_cast<int>(n);
}

} // namespace

// "ab" gives 02 00 00 00 61 62 00; the NUL is copied from the text itself. Null, empty or invalid
// text gives four zero bytes and no NUL.
void KwWriteBuffer::WriteStr(const char* text)
{
    const int n = ItemLength(text);
    WriteInt(n);
    if (n > 0) Append(text, n + 1);
}

void KwWriteBuffer::WriteZStr(const char* text)
{
    const int n = ItemLength(text);
    if (n > 0) Append(text, n);
}

// The negative count tells this form from WriteStr: "ab" starts with FE FF FF FF, which is -2.
void KwWriteBuffer::WriteNSStr(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const int n = ItemLength(utf8.isEmpty() ? nullptr : utf8.constData());
    // A string holding a NUL character has no exact item: it is written up to that character.
    WriteInt(-n);
    if (n > 0) Append(utf8.constData(), n + 1);
}
