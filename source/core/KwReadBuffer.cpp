/*
 * Decodes little-endian values from a block that is either borrowed or owned. The typed reads all
 * go through Read, which checks the bounds before it moves the position; reads that reject a value
 * after consuming it put the position back themselves. Moving a buffer empties the source, so an
 * owned block is freed once.
 */
#include "KwReadBuffer.h"

#include "KwFile.h"
#include "KwStatus.h"
#include "KwWriteBuffer.h"

#include <bit>
#include <cmath>
#include <cstdlib>

void KwThrowMalformed()
{
    throw KwStatus(KW_ERR_MALFORMED);
}

KwReadBuffer::KwReadBuffer(const void* bytes, std::int32_t count) noexcept
    : data(static_cast<const unsigned char*>(bytes)), size(bytes && count > 0 ? count : 0)
{}

KwReadBuffer::KwReadBuffer(KwReadBuffer&& other) noexcept
    : data(other.data), owns(other.owns), size(other.size), pos(other.pos)
{
    other.data = nullptr;
    other.owns = false;
    other.size = 0;
    other.pos = 0;
}

KwReadBuffer& KwReadBuffer::operator=(KwReadBuffer&& other) noexcept
{
    if (this != &other) {
        Destroy();
        data = other.data;
        owns = other.owns;
        size = other.size;
        pos = other.pos;
        other.data = nullptr;
        other.owns = false;
        other.size = 0;
        other.pos = 0;
    }
    return *this;
}

bool KwReadBuffer::Load(const KwFilePath& path)
{
    Destroy();
    try {
        void* block = nullptr;
        const int loaded = KwFileLoad(path, &block);
        data = static_cast<const unsigned char*>(block);
        owns = block != nullptr;
        size = loaded > 0 ? loaded : 0;
        pos = 0;
        return true;
    } catch (...) {
        Destroy();
        return false;
    }
}

const unsigned char* KwReadBuffer::Read(std::int32_t count)
{
    // The subtraction is done in 64 bits so it cannot overflow. With size 10 and position 8, a
    // count of 4 finds 2 bytes left and throws with the position still at 8.
    if (count < 1 || !data || pos < 0 || static_cast<long long>(size) - pos < count) KwThrowMalformed();
    const unsigned char* at = data + pos;
    pos += count;
    return at;
}

std::int32_t KwReadBuffer::ReadInt()
{
    const unsigned char* b = Read(4);
    const std::uint32_t value = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                static_cast<std::uint32_t>(b[2]) << 16 |
                                static_cast<std::uint32_t>(b[3]) << 24;
    return static_cast<std::int32_t>(value);
}

float KwReadBuffer::ReadFloat()
{
    return std::bit_cast<float>(static_cast<std::uint32_t>(ReadInt()));
}

unsigned char KwReadBuffer::ReadBool()
{
    const unsigned char byte = *Read(1);
    // Read has already consumed the byte, so a rejected one is given back: 2 throws, while 3 is
    // returned as 3.
    if (byte != 0 && byte % 2 == 0) {
        --pos;
        KwThrowMalformed();
    }
    return byte;
}

float KwReadBuffer::ReadVersion(float lowest, float highest)
{
    const std::int32_t start = pos;
    const std::uint32_t tag = static_cast<std::uint32_t>(ReadInt());
    float version = 0;
    if (tag == KW_VERSION_TAG) {
        // A failed ReadFloat leaves the position after the tag, so it is set back to the start of
        // the whole marker.
        try {
            version = ReadFloat();
        } catch (...) {
            pos = start;
            throw;
        }
    } else {
        version = static_cast<float>(tag);
    }
    // NaN needs its own test, because every comparison with it is false and it would pass the
    // range checks.
    if (std::isnan(version) || version < 0 || version < lowest || version > highest) {
        pos = start;
        KwThrowMalformed();
    }
    return version;
}

void KwReadBuffer::Destroy() noexcept
{
    // A borrowed view is only forgotten; an owned block must come from the malloc family.
    if (owns && data) std::free(const_cast<unsigned char*>(data));
    owns = false;
    data = nullptr;
    size = 0;
    pos = 0;
}
