/*
 * Packs data into a container of a 48-byte header and a zlib stream, unpacks it again, and damages
 * containers to see them refused. The same format is reached through memory blocks and through
 * files. Failures arrive as thrown codes, which ThrownCode catches and returns, and the output
 * pointer is then null. Blocks handed out on success belong to the caller, who releases them with
 * free.
 */
#include "core/KwZip.h"
#include "core/KwFile.h"
#include "core/KwStatus.h"
#include "support/TestThrownCode.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

KwFilePath ZipTempFile(const char* name)
{
    return KwFilePath::GetTempPath(KwStr(name));
}

Bytes LoadZip(const KwFilePath& path)
{
    void* block = nullptr;
    const int size = KwFileLoad(path, &block);
    Bytes bytes(static_cast<unsigned char*>(block), static_cast<unsigned char*>(block) + size);
    std::free(block);
    return bytes;
}

// A failed ASSERT only leaves this helper, so the calling test goes on with the failure recorded.
// The macro also needs a function that returns void.
void SaveZip(const KwFilePath& path, const Bytes& bytes)
{
    ASSERT_TRUE(KwFileSave(path, bytes.data(), static_cast<long long>(bytes.size())));
}

Bytes PackedZeros()
{
    // Zeros pack to very few bytes, which lets the header check expect the upper two bytes of the
    // compressed size to be 0.
    const std::vector<char> zeros(1000, 0);
    void* block = nullptr;
    const long long length = KwFileZip1(zeros.data(), 1000, &block);
    Bytes bytes(static_cast<unsigned char*>(block), static_cast<unsigned char*>(block) + length);
    std::free(block);
    return bytes;
}

TEST(KwZipTest, PacksWithTheFixedHeaderAndAStockZlibStream)
{
    const Bytes packed = PackedZeros();
    ASSERT_GT(packed.size(), 48u);
    const long long compressed = static_cast<long long>(packed.size()) - 48;
    const Bytes head(packed.begin(), packed.begin() + 16);
    // The integers are little-endian: the version at offset 4, the unpacked size at 8, where E8 03
    // is 0x03E8 = 1000, and the compressed size at 12, which leaves out the header.
    EXPECT_EQ(head, (Bytes{0x6B, 0x70, 0x69, 0x7A, 0x64, 0, 0, 0, 0xE8, 0x03, 0, 0,
                           static_cast<unsigned char>(compressed),
                           static_cast<unsigned char>(compressed >> 8), 0, 0}));
    EXPECT_EQ(Bytes(packed.begin() + 16, packed.begin() + 48), Bytes(32, 0));

    // Any zlib reads the stream.
    std::vector<unsigned char> out(1000, 0xFF);
    // zlib takes the room available in this variable and returns the bytes written in it. The 0xFF
    // filler above shows that the zeros really come from the stream.
    uLongf outLength = 1000;
    ASSERT_EQ(uncompress(out.data(), &outLength, packed.data() + 48, static_cast<uLong>(compressed)), Z_OK);
    EXPECT_EQ(outLength, 1000u);
    EXPECT_EQ(out, std::vector<unsigned char>(1000, 0));
}

TEST(KwZipTest, FilesRoundTrip)
{
    const KwFilePath source = ZipTempFile("zip-source.bin");
    const KwFilePath container = ZipTempFile("zip-container.z");
    const KwFilePath copy = ZipTempFile("zip-copy.bin");
    // 70000 is above 65535, so the size needs more than two bytes of its header field.
    Bytes data(70000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 / 3);
    SaveZip(source, data);

    const long long length = KwFileZip3(source, container);
    // The length returned is that of the whole container, header included.
    EXPECT_EQ(length, static_cast<long long>(LoadZip(container).size()));
    EXPECT_TRUE(KwFileZipCheckFile(container));

    void* block = nullptr;
    ASSERT_EQ(KwFileUnZip2(container, &block), 70000);
    EXPECT_EQ(std::memcmp(block, data.data(), data.size()), 0);
    std::free(block);

    EXPECT_EQ(KwFileUnZip3(container, copy), 70000);
    EXPECT_EQ(LoadZip(copy), data);

    // Empty data packs and unpacks too.
    EXPECT_GT(KwFileZip2("", 0, container), 48);
    ASSERT_EQ(KwFileUnZip2(container, &block), 0);
    // Empty data still gives a real block that must be freed, so the size tells that it is empty,
    // not the pointer.
    EXPECT_NE(block, nullptr);
    std::free(block);

    for (const KwFilePath& path : {source, container, copy}) (void)KwFileDelete(path);
}

TEST(KwZipTest, RefusesWhatCannotBePacked)
{
    const KwFilePath empty = ZipTempFile("zip-empty.bin");
    const KwFilePath target = ZipTempFile("zip-target.z");
    SaveZip(empty, {});
    // An empty source file is refused, although an empty memory block packs in the test above. A
    // missing file gives the same code.
    EXPECT_EQ(ThrownCode([&] { KwFileZip3(empty, target); }), KW_ERR_MALFORMED);
    EXPECT_EQ(ThrownCode([&] { KwFileZip3(ZipTempFile("zip-missing.bin"), target); }), KW_ERR_MALFORMED);
    // The refusal comes without leaving a target file behind.
    EXPECT_FALSE(KwFileExists(target));

    // Starts as a non-null value, so that null afterwards proves the call cleared it.
    void* block = reinterpret_cast<void*>(1);
    // Only two bytes stand behind this pointer, so the size must be refused before any data is
    // read.
    EXPECT_EQ(ThrownCode([&] { KwFileZip1("x", KW_ZIP_LARGEST_SIZE + 1, &block); }), KW_ERR_MALFORMED)
        << "a container above 256 MiB could never be unpacked";
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(ThrownCode([&] { KwFileZip1("x", -1, &block); }), KW_ERR_MALFORMED);

    // A destination that cannot be written.
    EXPECT_EQ(ThrownCode([&] { KwFileZip2("abc", 3, KwFilePath("/proc/no-such-folder/x.z")); }),
              KW_ERR_FAILED);
    (void)KwFileDelete(empty);
}

TEST(KwZipTest, RefusesMalformedContainers)
{
    const Bytes good = PackedZeros();
    // Returns a copy of the good container with one 32-bit field replaced, lowest byte first: 999
    // is written as E7 03 00 00.
    auto withInt = [&](size_t offset, std::uint32_t value) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<unsigned char>(value >> (8 * i));
        return b;
    };
    Bytes damaged = good;
    // Offset 52 lies 4 bytes into the stream, so the header stays valid and only unpacking can
    // notice the damage.
    damaged[52] ^= 0x55;
    Bytes truncatedStream = good;
    // A zlib stream ends with a four-byte checksum, and this cuts off three bytes of it.
    truncatedStream.resize(good.size() - 3);
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool headerValid;
    };
    // The file check looks at the header alone, so wrong sizes and damaged streams pass it when
    // the header is whole and its sizes are not negative. Unpacking must refuse every case. In the
    // compressed-size case the field holds the whole file's length, 48 more than the stream has;
    // in the 999 case the stream yields 1000 bytes.
    const Case cases[] = {
        {"version 101", withInt(4, 101), false},
        {"version 0", withInt(4, 0), false},
        {"bad magic", withInt(0, 0x7A69706C), false},
        {"negative size", withInt(8, 0xFFFFFFFF), false},
        {"unpacked size above 256 MiB", withInt(8, KW_ZIP_LARGEST_SIZE + 1), true},
        {"compressed size beyond the file", withInt(12, static_cast<std::uint32_t>(good.size())), true},
        {"unpacked size too small for the stream", withInt(8, 999), true},
        {"damaged stream", damaged, true},
        {"file ends inside the stream", truncatedStream, true},
        {"47 bytes", Bytes(good.begin(), good.begin() + 47), false},
        {"empty", {}, false},
    };
    const KwFilePath path = ZipTempFile("zip-bad.z");
    for (const Case& c : cases) {
        SaveZip(path, c.bytes);
        EXPECT_EQ(KwFileZipCheckFile(path), c.headerValid) << c.name;
        void* block = reinterpret_cast<void*>(1);
        EXPECT_EQ(ThrownCode([&] { KwFileUnZip2(path, &block); }), KW_ERR_MALFORMED) << c.name;
        EXPECT_EQ(block, nullptr) << c.name;
    }
    // A missing file is answered with false, not with a thrown code.
    EXPECT_FALSE(KwFileZipCheckFile(ZipTempFile("zip-missing.z")));
    (void)KwFileDelete(path);
}

} // namespace
