/*
 * Reads metadata from the bytes of a PNG file and carries text chunks from one file to another.
 * ForEachChunk walks the chunks for the text and orientation functions, while KwPngReadProperties
 * has a loop of its own with the same bounds; ReadText decodes the three kinds of text chunk for
 * both. For a transfer, KwPngTextChunks collects whole chunks from the source file, and
 * KwPngInsertTextChunks later filters them against the target and the property dictionary and
 * splices them in before the image data. The functions share no state beyond constant tables.
 */
#include "KwPngMetadata.h"
#include "KwJpegReader.h"
#include "KwMetadataKeys.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <zlib.h>

#include <cstring>

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1A\n";
// Bounds the inflated size of a compressed text, so that a small chunk cannot expand without
// limit.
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
    // Each pass drains up to 16 KiB of output. Input that ends early makes inflate report
    // something other than Z_OK, which ends the loop, and only Z_STREAM_END counts as success
    // below. The cap is tested after the append, so out can pass it by at most one chunk before it
    // is discarded.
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

// Maps a chunk's keyword to its key in the PNG group, by exact, case-sensitive comparison; null
// for a keyword that has no key there.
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
    // Rejects a missing NUL and an empty keyword alike.
    if (end <= 0) return false;
    *keyword = data.left(end);
    if (type == "tEXt") {
        *text = QString::fromLatin1(data.mid(end + 1));
        return true;
    }
    if (type == "zTXt") {
        // The byte after the keyword's NUL is the compression method; 0, deflate, is the one
        // handled here.
        if (end + 2 > data.size() || data[end + 1] != 0) return false;
        const QByteArray inflated = Inflate(data.mid(end + 2));
        *text = QString::fromLatin1(inflated);
        // Inflate answers empty for damage as well as for an empty text, so a compressed text of
        // no characters counts as unreadable too.
        return !inflated.isEmpty();
    }
    // iTXt: compression flag and method, language tag, translated keyword, UTF-8 text.
    if (end + 3 > data.size()) return false;
    const bool compressed = data[end + 1] != 0;
    // The search skips the NUL, the flag and the method. For "Title" the NUL is at 5, the flag at
    // 6 and the method at 7, so the language starts at 8; with "en" and no translated keyword, the
    // NULs are at 10 and 11 and the text starts at 12.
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

// The chunks of a PNG file's bytes after its signature, in order; the walk ends at IEND or at a chunk
// that claims more bytes than are left. visit gets the chunk's offset, type and data, and answers false
// to stop.
template <typename Visit>
void ForEachChunk(const QByteArray& bytes, Visit visit)
{
    // Skips the 8-byte signature without checking it; callers make sure that it is there. The 12
    // bytes counted for each chunk are its length, type and check sum of 4 bytes each, so an empty
    // chunk still moves the walk on.
    qsizetype at = 8;
    while (at + 12 <= bytes.size()) {
        const quint32 length = BigEndian32(bytes.constData() + at);
        if (length > quint32(bytes.size() - at - 12)) break;
        const QByteArray type = bytes.mid(at + 4, 4);
        // The data is a view into bytes, not a copy: visit must neither keep it beyond the life of
        // bytes nor change bytes during the walk.
        if (!visit(at, type, QByteArray::fromRawData(bytes.constData() + at + 8, qsizetype(length)))) break;
        if (type == "IEND") break;
        at += 12 + qsizetype(length);
    }
}

bool IsPng(const QByteArray& bytes)
{
    return bytes.size() >= 8 && std::memcmp(bytes.constData(), kPngSignature, 8) == 0;
}

bool IsTextChunk(const QByteArray& type)
{
    return type == "tEXt" || type == "zTXt" || type == "iTXt";
}

// The keyword of a text chunk's data (the text before its first NUL); empty when it has none.
QByteArray Keyword(const QByteArray& data)
{
    const qsizetype end = data.indexOf('\0');
    return end > 0 ? data.left(end) : QByteArray();
}

// Keywords of the text chunks that carry the metadata blocks: written anew with the blocks.
bool CarriesMetadataBlock(const QByteArray& keyword)
{
    return keyword.startsWith("Raw profile type ") || keyword == "XML:com.adobe.xmp";
}

void AppendBigEndian32(QByteArray* out, quint32 value)
{
    for (int shift : {24, 16, 8, 0}) out->append(char((value >> shift) & 0xFF));
}

QByteArray MakeChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    AppendBigEndian32(&chunk, quint32(data.size()));
    // The check sum covers the type and the data but not the length, so those two are joined
    // first.
    const QByteArray body = QByteArray(type, 4) + data;
    chunk.append(body);
    AppendBigEndian32(&chunk,
                      quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    return chunk;
}

// A text chunk of the keyword: tEXt for Latin-1 text, else iTXt (UTF-8, no language).
QByteArray MakeTextChunk(const QByteArray& keyword, const QString& text)
{
    bool latin1 = true;
    for (const QChar c : text)
        if (c.unicode() > 0xFF) latin1 = false;
    if (latin1) return MakeChunk("tEXt", keyword + '\0' + text.toLatin1());
    // The five NULs are the keyword's end, compression flag 0, method 0, an empty language tag and
    // an empty translated keyword. The explicit length 5 is needed because a plain literal would
    // stop at its first NUL.
    return MakeChunk("iTXt", keyword + QByteArray("\0\0\0\0\0", 5) + text.toUtf8());
}

} // namespace

QByteArray KwPngTextChunks(const QByteArray& png)
{
    QByteArray chunks;
    if (!IsPng(png)) return chunks;
    ForEachChunk(png, [&](qsizetype at, const QByteArray& type, const QByteArray& data) {
        if (!IsTextChunk(type)) return true;
        const QByteArray keyword = Keyword(data);
        if (keyword.isEmpty() || CarriesMetadataBlock(keyword)) return true;
        // A chunk whose check sum is wrong is damaged: it is not passed on.
        const quint32 crc = quint32(
            crc32(0, reinterpret_cast<const Bytef*>(png.constData() + at + 4), uInt(data.size() + 4)));
        if (crc != BigEndian32(png.constData() + at + 8 + data.size())) return true;
        // Answering false ends the walk at the first chunk that would pass the limit, so smaller
        // chunks after it are left out as well.
        if (chunks.size() + data.size() + 12 > kKwPngMaxKeptText) return false;
        chunks.append(png.constData() + at, data.size() + 12);
        return true;
    });
    return chunks;
}

bool KwPngInsertTextChunks(QByteArray* png, const QByteArray& chunks, const KwPropDict& properties)
{
    if (!png || !IsPng(*png)) return false;
    qsizetype imageData = -1;
    QSet<QByteArray> present;
    // Finds where the first IDAT chunk starts and which keywords stand before it. This walk must
    // finish before anything is inserted, as the offset and the data views refer to the unchanged
    // bytes.
    ForEachChunk(*png, [&](qsizetype at, const QByteArray& type, const QByteArray& data) {
        if (IsTextChunk(type)) present.insert(Keyword(data));
        if (type == "IDAT") {
            imageData = at;
            return false;
        }
        return true;
    });
    if (imageData < 0) return false;
    const KwPropDict group = properties.value(QString::fromLatin1(kCGImagePropertyPNGDictionary)).toMap();
    QByteArray insert;
    // ForEachChunk starts at offset 8, so the bare chunks get a signature put in front to make
    // their offsets fit.
    const QByteArray source = QByteArray(kPngSignature, 8) + chunks;
    ForEachChunk(source, [&](qsizetype at, const QByteArray& type, const QByteArray& data) {
        const QByteArray keyword = Keyword(data);
        // present is not extended here, so several chunks of one keyword in the source are each
        // carried over.
        if (!IsTextChunk(type) || keyword.isEmpty() || CarriesMetadataBlock(keyword) ||
            present.contains(keyword))
            return true;
        // The dictionary's text where it was changed; a chunk that cannot be read is kept as it is.
        const char* key = TextKey(keyword);
        QByteArray readKeyword;
        QString text;
        // A keyword without a key, or with no entry in the group, yields cend and its chunk is
        // copied unchanged; a missing entry therefore does not remove the text.
        const auto value = key ? group.constFind(QString::fromLatin1(key)) : group.cend();
        if (value != group.cend() && ReadText(type, data, &readKeyword, &text) && value->toString() != text)
            insert.append(MakeTextChunk(keyword, value->toString()));
        else
            insert.append(source.constData() + at, data.size() + 12);
        return true;
    });
    // All chunks go in with a single insertion, which moves the image data once and keeps their
    // order.
    png->insert(imageData, insert);
    return true;
}

namespace {

// The bytes of a raw profile's text ("\nexif\n    LENGTH\nHEX DIGITS..."); empty when it is damaged.
QByteArray RawProfileBytes(const QString& text)
{
    // The text "\nexif\n    4\n4578\n6966" splits into an empty line, the name, the length 4 and
    // two lines of digits, which join to "45786966" and give 4 bytes.
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() < 4) return {};
    bool ok = false;
    const qsizetype length = lines[2].trimmed().toLongLong(&ok);
    // Two hex digits make one byte, hence half the text limit; the bound also keeps length * 2
    // from overflowing.
    if (!ok || length <= 0 || length > kMaxTextBytes / 2) return {};
    const QByteArray digits = lines.mid(3).join(QString()).remove(QLatin1Char(' ')).toLatin1();
    const QByteArray bytes = QByteArray::fromHex(digits.left(length * 2));
    // fromHex skips characters that are not hex digits, so damaged or missing digits show up as a
    // size that differs from the stated length.
    return bytes.size() == length ? bytes : QByteArray();
}

int OrientationOfExif(const QByteArray& exif)
{
    // An eXIf chunk holds the EXIF block without the "Exif\0\0" prefix while text profiles may
    // include it; the prefix is added where it is missing, so that the parser gets one form.
    const QByteArray block =
        exif.startsWith(QByteArray("Exif\0\0", 6)) ? exif : QByteArray("Exif\0\0", 6) + exif;
    return KwJpegReader::ParseExifOrientation(reinterpret_cast<const uint8_t*>(block.constData()),
                                              size_t(block.size()));
}

} // namespace

int KwPngExifOrientation(const QByteArray& png)
{
    if (!IsPng(png)) return 0;
    int fromChunk = 0, fromText = 0;
    ForEachChunk(png, [&](qsizetype, const QByteArray& type, const QByteArray& data) {
        if (type == "eXIf") {
            fromChunk = OrientationOfExif(data);
            // The eXIf chunk takes precedence, so the walk can end here. If it gives 0, a text
            // profile met earlier still counts.
            return false;
        }
        // Once a profile has given an orientation, later ones are not decoded.
        if (fromText == 0 && IsTextChunk(type)) {
            const QByteArray keyword = Keyword(data);
            if (keyword != "Raw profile type exif" && keyword != "Raw profile type APP1") return true;
            QByteArray readKeyword;
            QString text;
            if (ReadText(type, data, &readKeyword, &text))
                fromText = OrientationOfExif(RawProfileBytes(text));
        }
        return true;
    });
    return fromChunk != 0 ? fromChunk : fromText;
}

bool KwPngReadProperties(const QByteArray& bytes, KwPropDict* properties)
{
    if (!properties || bytes.size() < 8 || std::memcmp(bytes.constData(), kPngSignature, 8) != 0)
        return false;
    // Starts from the group already in the dictionary: entries that the file does not set survive,
    // and those it does set are replaced.
    KwPropDict png = properties->value(QString::fromLatin1(kCGImagePropertyPNGDictionary)).toMap();
    qsizetype at = 8;
    while (at + 12 <= bytes.size()) {
        const quint32 length = BigEndian32(bytes.constData() + at);
        const QByteArray type = bytes.mid(at + 4, 4);
        if (length > quint32(bytes.size() - at - 12)) break;
        const QByteArray data = bytes.mid(at + 8, qsizetype(length));
        // Moves on before the chunk is handled, so that the continue for an unreadable text below
        // cannot repeat the same chunk.
        at += 12 + qsizetype(length);
        if (type == "IEND") break;
        if (type == "IHDR" && data.size() >= 13) {
            png.insert(kCGImagePropertyPNGInterlaceType, int(quint8(data[12])));
        } else if (type == "gAMA" && data.size() >= 4) {
            // The file stores the gamma as an integer times 100000: 45455 becomes 0.45455.
            png.insert(kCGImagePropertyPNGGamma, double(BigEndian32(data.constData())) / 100000.0);
        } else if (type == "pHYs" && data.size() >= 9 && data[8] == 1) {
            // Reached only for unit 1, the metre; with another unit the two numbers give just a
            // pixel aspect ratio and are not stored.
            png.insert(kCGImagePropertyPNGXPixelsPerMeter, qlonglong(BigEndian32(data.constData())));
            png.insert(kCGImagePropertyPNGYPixelsPerMeter, qlonglong(BigEndian32(data.constData() + 4)));
        } else if (type == "sRGB" && data.size() >= 1) {
            png.insert(kCGImagePropertyPNGsRGBIntent, int(quint8(data[0])));
        } else if (type == "cHRM" && data.size() >= 32) {
            QVariantList values;
            // Eight values of 4 bytes, scaled like the gamma: x and y of the white point, then of
            // red, green and blue.
            for (int i = 0; i < 8; i++)
                values.append(double(BigEndian32(data.constData() + 4 * i)) / 100000.0);
            png.insert(kCGImagePropertyPNGChromaticities, values);
        } else if (type == "tIME" && data.size() >= 7) {
            const auto* t = reinterpret_cast<const unsigned char*>(data.constData());
            // The year takes two bytes, high byte first: 7 and 232 give 7 * 256 + 232 = 2024, so a
            // date reads "2024:03:05 10:20:30".
            png.insert(kCGImagePropertyPNGModificationTime,
                       QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", (t[0] << 8) | t[1], t[2], t[3],
                                         t[4], t[5], t[6]));
        } else if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            QByteArray keyword;
            QString text;
            if (!ReadText(type, data, &keyword, &text)) continue;
            // When several chunks share a keyword, the last readable one wins.
            if (const char* key = TextKey(keyword)) png.insert(QString::fromLatin1(key), text);
        }
    }
    if (!png.isEmpty()) properties->insert(QString::fromLatin1(kCGImagePropertyPNGDictionary), png);
    return true;
}
