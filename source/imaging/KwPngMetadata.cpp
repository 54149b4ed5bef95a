#include "KwPngMetadata.h"
#include "KwMetadataKeys.h"

#include <QtCore/QString>

#include <zlib.h>

#include <cstring>

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1A\n";
constexpr qsizetype kMaxTextBytes = 1 << 20;

quint32 BigEndian32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

// The inflated zlib stream, at most kMaxTextBytes; empty when it is damaged or larger.
QByteArray Inflate(const QByteArray& packed)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return {};
    QByteArray out;
    char chunk[16384];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        if (out.size() > kMaxTextBytes || (result == Z_BUF_ERROR && stream.avail_in == 0)) break;
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END && out.size() <= kMaxTextBytes ? out : QByteArray();
}

const char* TextKey(const QByteArray& keyword)
{
    static const struct
    {
        const char* keyword;
        const char* key;
    } kTextKeys[] = {
        {"Title", kCGImagePropertyPNGTitle},
        {"Author", kCGImagePropertyPNGAuthor},
        {"Description", kCGImagePropertyPNGDescription},
        {"Copyright", kCGImagePropertyPNGCopyright},
        {"Creation Time", kCGImagePropertyPNGCreationTime},
        {"Software", kCGImagePropertyPNGSoftware},
    };
    for (const auto& row : kTextKeys)
        if (keyword == row.keyword) return row.key;
    return nullptr;
}

// The keyword and text of a text chunk; false when the chunk is damaged.
bool ReadText(const QByteArray& type, const QByteArray& data, QByteArray* keyword, QString* text)
{
    const qsizetype end = data.indexOf('\0');
    if (end <= 0) return false;
    *keyword = data.left(end);
    if (type == "tEXt") {
        *text = QString::fromLatin1(data.mid(end + 1));
        return true;
    }
    if (type == "zTXt") {
        if (end + 2 > data.size() || data[end + 1] != 0) return false;
        const QByteArray inflated = Inflate(data.mid(end + 2));
        *text = QString::fromLatin1(inflated);
        return !inflated.isEmpty();
    }
    // iTXt: compression flag and method, language tag, translated keyword, UTF-8 text.
    if (end + 3 > data.size()) return false;
    const bool compressed = data[end + 1] != 0;
    const qsizetype language = data.indexOf('\0', end + 3);
    if (language < 0) return false;
    const qsizetype translated = data.indexOf('\0', language + 1);
    if (translated < 0) return false;
    const QByteArray body = data.mid(translated + 1);
    const QByteArray utf8 = compressed ? Inflate(body) : body;
    if (compressed && utf8.isEmpty()) return false;
    *text = QString::fromUtf8(utf8);
    return true;
}

} // namespace

bool KwPngReadProperties(const QByteArray& bytes, KwPropDict* properties)
{
    if (!properties || bytes.size() < 8 || std::memcmp(bytes.constData(), kPngSignature, 8) != 0)
        return false;
    KwPropDict png = properties->value(QString::fromLatin1(kCGImagePropertyPNGDictionary)).toMap();
    qsizetype at = 8;
    while (at + 12 <= bytes.size()) {
        const quint32 length = BigEndian32(bytes.constData() + at);
        const QByteArray type = bytes.mid(at + 4, 4);
        if (length > quint32(bytes.size() - at - 12)) break;
        const QByteArray data = bytes.mid(at + 8, qsizetype(length));
        at += 12 + qsizetype(length);
        if (type == "IEND") break;
        if (type == "IHDR" && data.size() >= 13) {
            png.insert(kCGImagePropertyPNGInterlaceType, int(quint8(data[12])));
        } else if (type == "gAMA" && data.size() >= 4) {
            png.insert(kCGImagePropertyPNGGamma, double(BigEndian32(data.constData())) / 100000.0);
        } else if (type == "pHYs" && data.size() >= 9 && data[8] == 1) {
            png.insert(kCGImagePropertyPNGXPixelsPerMeter, qlonglong(BigEndian32(data.constData())));
            png.insert(kCGImagePropertyPNGYPixelsPerMeter, qlonglong(BigEndian32(data.constData() + 4)));
        } else if (type == "sRGB" && data.size() >= 1) {
            png.insert(kCGImagePropertyPNGsRGBIntent, int(quint8(data[0])));
        } else if (type == "cHRM" && data.size() >= 32) {
            QVariantList values;
            for (int i = 0; i < 8; i++)
                values.append(double(BigEndian32(data.constData() + 4 * i)) / 100000.0);
            png.insert(kCGImagePropertyPNGChromaticities, values);
        } else if (type == "tIME" && data.size() >= 7) {
            const auto* t = reinterpret_cast<const unsigned char*>(data.constData());
            png.insert(kCGImagePropertyPNGModificationTime,
                       QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", (t[0] << 8) | t[1], t[2], t[3],
                                         t[4], t[5], t[6]));
        } else if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            QByteArray keyword;
            QString text;
            if (!ReadText(type, data, &keyword, &text)) continue;
            if (const char* key = TextKey(keyword)) png.insert(QString::fromLatin1(key), text);
        }
    }
    if (!png.isEmpty()) properties->insert(QString::fromLatin1(kCGImagePropertyPNGDictionary), png);
    return true;
}
