// Reads arbitrary bytes, behind a PNG signature, as a PNG file's own group (text chunks, plain and
// compressed, the time, gamma and the other facts): every chunk stays within the bytes and a compressed
// text inflates to a bounded size.
#include "imaging/KwPngMetadata.h"
#include "imaging/KwPropDict.h"

#include <QtCore/QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 18)) return 0;
    // The signature is given, so that the walk over the chunks is what the fuzzer varies.
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    bytes.append(reinterpret_cast<const char*>(data), qsizetype(size));
    KwPropDict properties;
    (void)KwPngReadProperties(bytes, &properties);
    return 0;
}
