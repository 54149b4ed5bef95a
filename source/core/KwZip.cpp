/*
 * Packs a block of bytes into a headed zlib container and unpacks it again, wholly in memory. The
 * file variants are thin layers: they load a bounded file, run the in-memory step and save the
 * result, while a BlockGuard frees the intermediate block on return and on a throw. Sizes are
 * checked against the 256 MiB limit before they are narrowed to int for the allocator or to zlib's
 * counters. The header check is shared by unpacking, which applies that limit, and by the quick
 * file test, which does not.
 */
#include "KwZip.h"

#include "KwFile.h"
#include "KwFileAttr.h"
#include "KwMem.h"
#include "KwReadBuffer.h"
#include "KwStatus.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned char kMagic[4] = {0x6B, 0x70, 0x69, 0x7A}; // "kpiz"
constexpr std::int32_t kVersion = 100;

void StoreInt(unsigned char* out, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    out[0] = static_cast<unsigned char>(v);
    out[1] = static_cast<unsigned char>(v >> 8);
    out[2] = static_cast<unsigned char>(v >> 16);
    out[3] = static_cast<unsigned char>(v >> 24);
}

std::int32_t LoadInt(const unsigned char* in)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
        static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24);
}

// The sizes are 32-bit in the file but held as long long, so adding the header or spare bytes to
// them cannot overflow.
struct Header
{
    long long unpackedSize = 0;
    long long packedSize = 0;
};

// Reads the header's fields; false for a bad magic, a version outside 1 to 100 or a negative size,
// and with bounded also for a size above 256 MiB.
bool ReadHeader(const unsigned char* bytes, Header* header, bool bounded = true)
{
    // The caller guarantees 48 readable bytes; the fields are read without a length check here.
    if (std::memcmp(bytes, kMagic, 4) != 0) return false;
    const std::int32_t version = LoadInt(bytes + 4);
    if (version < 1 || version > kVersion) return false;
    header->unpackedSize = LoadInt(bytes + 8);
    header->packedSize = LoadInt(bytes + 12);
    if (header->unpackedSize < 0 || header->packedSize < 0) return false;
    return !bounded ||
           (header->unpackedSize <= KW_ZIP_LARGEST_SIZE && header->packedSize <= KW_ZIP_LARGEST_SIZE);
}

[[noreturn]] void ThrowSaveFailure()
{
    KwStatus failure;
    failure.EndWorkFailure(KwStr());
    throw failure;
}

// Frees a block when it goes out of scope, unless it was handed over.
struct BlockGuard
{
    void* block = nullptr;
    ~BlockGuard() { std::free(block); }
};

// Loads the file into the guard's block and answers its size; an empty file or one larger than the largest
// packable size is malformed. The size is tested before loading too, so a huge file is never read.
int LoadBoundedFile(const KwFilePath& path, BlockGuard& loaded)
{
    const long long fileSize = KwFileGetSize(path, 'F');
    if (fileSize < 1 || fileSize > KW_ZIP_LARGEST_SIZE) KwThrowMalformed();
    // The file can change between the size query and the load, so the loaded size is tested again.
    const int size = KwFileLoad(path, &loaded.block);
    if (size < 1 || size > KW_ZIP_LARGEST_SIZE) KwThrowMalformed();
    return size;
}

} // namespace

// The whole input goes through a single deflate call at level 9. Size 0 is valid even with null
// data and gives a container around an empty stream. The block is handed out only at the end, so
// the caller sees null after a throw.
long long KwFileZip1(const void* data, long long size, void** block, const char* text)
{
    *block = nullptr;
    // Larger data would give a container that no reader accepts.
    if (size < 0 || size > KW_ZIP_LARGEST_SIZE || (size > 0 && !data)) KwThrowMalformed();

    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK) KwThrowMalformed();
    // The bound is the worst case for this size, room enough for one Z_FINISH call to end the
    // stream without an output loop.
    const uLong bound = deflateBound(&stream, static_cast<uLong>(size));
    unsigned char* out = nullptr;
    if (!KwMemAlloc(&out, static_cast<int>(KW_ZIP_HEADER_SIZE + bound))) {
        deflateEnd(&stream);
        throw KwStatus(KW_ERR_NO_MEMORY);
    }
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream.avail_in = static_cast<uInt>(size);
    // The stream goes behind a gap of 48 bytes; the header is filled in later, when the packed
    // size is known.
    stream.next_out = out + KW_ZIP_HEADER_SIZE;
    stream.avail_out = static_cast<uInt>(bound);
    const int result = deflate(&stream, Z_FINISH);
    const long long packed = static_cast<long long>(stream.total_out);
    // deflateEnd must run once on each path: here after a complete stream, or in the branch below
    // when deflate stopped early, since the && then skips this call.
    const bool finished = result == Z_STREAM_END && deflateEnd(&stream) == Z_OK;
    if (!finished) {
        if (result != Z_STREAM_END) deflateEnd(&stream);
        std::free(out);
        KwThrowMalformed();
    }
    // Only shrinks the block: when that fails, the larger block serves as well.
    (void)KwMemRealloc(&out, static_cast<int>(KW_ZIP_HEADER_SIZE + packed));
    // Written after the resize, because that may have moved the block. A stream of 1000 bytes
    // gives a container of 1048, with 1000 stored at offset 12.
    std::memcpy(out, kMagic, 4);
    StoreInt(out + 4, kVersion);
    StoreInt(out + 8, static_cast<std::int32_t>(size));
    StoreInt(out + 12, static_cast<std::int32_t>(packed));
    std::memset(out + 16, 0, 32);
    *block = out;
    return KW_ZIP_HEADER_SIZE + packed;
}

long long KwFileZip2(const void* data, long long size, const KwFilePath& destination, const char* text)
{
    BlockGuard packed;
    const long long length = KwFileZip1(data, size, &packed.block);
    if (!KwFileSave(destination, packed.block, length)) ThrowSaveFailure();
    return length;
}

long long KwFileZip3(const KwFilePath& source, const KwFilePath& destination, const char* text)
{
    BlockGuard loaded;
    const int size = LoadBoundedFile(source, loaded);
    return KwFileZip2(loaded.block, size, destination);
}

long long KwZipUnpackBytes(const void* container, long long size, void** block)
{
    *block = nullptr;
    const auto* bytes = static_cast<const unsigned char*>(container);
    Header header;
    // The order matters: the size test comes before ReadHeader touches the 48 bytes. The packed
    // size must then fit behind the header, so a container of 100 bytes may claim at most 52;
    // extra bytes at the end are tolerated.
    if (!bytes || size < KW_ZIP_HEADER_SIZE || !ReadHeader(bytes, &header) ||
        KW_ZIP_HEADER_SIZE + header.packedSize > size)
        KwThrowMalformed();

    unsigned char* out = nullptr;
    // The 32 spare bytes are not offered to inflate below, and they keep the request above zero
    // for a container of empty data.
    if (!KwMemAlloc(&out, static_cast<int>(header.unpackedSize + 32))) throw KwStatus(KW_ERR_NO_MEMORY);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        std::free(out);
        KwThrowMalformed();
    }
    stream.next_in = const_cast<Bytef*>(bytes + KW_ZIP_HEADER_SIZE);
    stream.avail_in = static_cast<uInt>(header.packedSize);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(header.unpackedSize);
    // Z_FINISH expects the whole stream in one call. If the input stops early or the data outgrows
    // the size in the header, zlib reports an error code and the container is refused.
    const int result = inflate(&stream, Z_FINISH);
    // The answer is what the stream really produced, which can be less than the size the header
    // states.
    const long long unpacked = static_cast<long long>(stream.total_out);
    const bool ended = inflateEnd(&stream) == Z_OK;
    if ((result != Z_OK && result != Z_STREAM_END) || !ended) {
        std::free(out);
        KwThrowMalformed();
    }
    *block = out;
    return unpacked;
}

// The guard holds the loaded container, not the result, so it is freed whether unpacking returns
// or throws.
long long KwFileUnZip2(const KwFilePath& container, void** block, const char* text)
{
    *block = nullptr;
    BlockGuard loaded;
    const int size = LoadBoundedFile(container, loaded);
    return KwZipUnpackBytes(loaded.block, size, block);
}

long long KwFileUnZip3(const KwFilePath& container, const KwFilePath& destination, const char* text)
{
    BlockGuard unpacked;
    const long long count = KwFileUnZip2(container, &unpacked.block);
    if (!KwFileSave(destination, unpacked.block, count)) ThrowSaveFailure();
    return count;
}

// A true answer does not promise that unpacking succeeds: sizes above 256 MiB pass here, and the
// packed size is not compared with the file's length.
bool KwFileZipCheckFile(const KwFilePath& path)
{
    try {
        // A shorter file cannot hold a header; one of exactly 48 bytes is still examined.
        if (KwFileGetSize(path, 'F') < KW_ZIP_HEADER_SIZE) return false;
        int fd = -1;
        if (!KwFileOpenToRead(path, &fd)) return false;
        unsigned char bytes[KW_ZIP_HEADER_SIZE];
        const bool read = KwFileRead(fd, bytes, KW_ZIP_HEADER_SIZE);
        (void)KwFileClose(fd); // read only: nothing is lost
        Header header;
        return read && ReadHeader(bytes, &header, false);
    } catch (...) {
        return false;
    }
}
