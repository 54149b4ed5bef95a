// Reads records of the binary stream from arbitrary bytes: every read stays inside the buffer and a
// malformed record ends with a thrown status.
#include "core/KwReadBuffer.h"
#include "core/KwStatus.h"
#include "core/KwStr.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20) return 0;
    KwReadBuffer in(data, static_cast<std::int32_t>(size));
    try {
        in.ReadVersion(0, 1000);
        while (in.Remaining() > 0) {
            switch (*in.Read(1) % 6) {
            case 0: {
                KwStr text;
                text.Read(&in);
                if (!text.IsEmpty() && !KwStr::IsValidUtf8(text, std::strlen(text))) __builtin_trap();
                break;
            }
            case 1: in.ReadInt(); break;
            case 2: in.ReadFloat(); break;
            case 3: in.ReadBool(); break;
            case 4: in.Read(in.ReadInt()); break;
            default: in.ReadVersion(0, 200); break;
            }
        }
    } catch (const KwStatus&) {}
    return 0;
}
