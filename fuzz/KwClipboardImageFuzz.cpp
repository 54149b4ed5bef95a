// Offers arbitrary bytes on clipboard contents, as the data of an image type or as a picture embedded in
// copied HTML (the first byte chooses), and takes and decodes them as a paste does: the picture is whole
// and within the decoder's limits, or there is none.
#include "appkit/KwAppClipboard.h"
#include "imaging/KwImageDecoder.h"

#include <QtCore/QMimeData>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 22)) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QMimeData mime;
    switch (data[0] % 4) {
    case 0: mime.setData(QStringLiteral("image/png"), bytes); break;
    case 1: mime.setData(QStringLiteral("image/jpeg"), bytes); break;
    case 2:
        mime.setHtml(QStringLiteral("<p>copied</p><img alt=\"a\" src=\"data:image/png;base64,%1\">")
                         .arg(QString::fromLatin1(bytes.toBase64())));
        break;
    default: mime.setHtml(QString::fromUtf8(bytes)); break;
    }
    const KwClipboardPictures pictures = KwApp_TakeClipboardPictures(&mime);
    const QImage image = KwApp_DecodeClipboardPictures(pictures);
    if (!image.isNull() && !KwImageDecoder::IsWithinLimits(image.width(), image.height())) __builtin_trap();
    return 0;
}
