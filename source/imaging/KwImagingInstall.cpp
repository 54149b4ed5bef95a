#include "KwImagingInstall.h"

#include "KwRichStrImaging.h"
#include "KwStringTable.h"

#include "core/KwFileType.h"
#include "core/KwLocalize.h"
#include "core/KwMainThread.h"

#include <libheif/heif.h>

#include <cstring>

namespace {

// The type of a HEIF file by its main brand, as libheif reads it from the first bytes.
KwStr HeifType(const unsigned char* head, int length)
{
    // Sequences and generic brands are "unsupported" or "maybe" to libheif; the brand still tells.
    if (length < 12 || heif_check_filetype(head, length) == heif_filetype_no) return KwStr();
    char brand[5] = {};
    heif_brand_to_fourcc(heif_read_main_brand(head, length), brand);
    for (const char* hevc : {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"})
        if (std::strcmp(brand, hevc) == 0) return KwStr(AVFileTypeHEIC);
    for (const char* generic : {"mif1", "msf1"})
        if (std::strcmp(brand, generic) == 0) return KwStr(kUTTypeHEIF);
    return KwStr();
}

} // namespace

void KwImaging_InstallStringTables()
{
    KW_ASSERT_MAIN_THREAD();
    KwLocalizerService().Install(&KwStringTable::Localize);
}

void KwImaging_Install()
{
    KW_ASSERT_MAIN_THREAD();
    KwImaging_InstallStringTables();
    KwImaging_InstallRichStrServices();
    gFileTypeHeadReader.Install(&HeifType);
}
