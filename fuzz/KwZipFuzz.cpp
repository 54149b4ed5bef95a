// Unpacks arbitrary bytes as a compressed container: the result stays within the header's sizes.
#include "core/KwStatus.h"
#include "core/KwZip.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    void* block = nullptr;
    try {
        const long long unpacked = KwZipUnpackBytes(data, static_cast<long long>(size), &block);
        if (unpacked < 0 || unpacked > KW_ZIP_LARGEST_SIZE) __builtin_trap();
    } catch (const KwStatus&) {
        if (block) __builtin_trap(); // a failure hands out no block
    }
    std::free(block);
    return 0;
}
