#pragma once

// PNG chunks made by hand for the tests of PNG metadata: well-formed ones and ones whose content lies.
#include <QtCore/QByteArray>

#include <zlib.h>

// One PNG chunk: length, type, data and its check sum.
inline QByteArray PngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    const quint32 length = quint32(data.size());
    for (int shift : {24, 16, 8, 0}) chunk.append(char((length >> shift) & 0xFF));
    const QByteArray body = QByteArray(type) + data;
    const quint32 crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
    chunk.append(body);
    for (int shift : {24, 16, 8, 0}) chunk.append(char((crc >> shift) & 0xFF));
    return chunk;
}

// The data of the first chunk of that type in the PNG's bytes; null when there is none.
inline QByteArray PngChunkData(const QByteArray& png, const char* type)
{
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        quint32 length = 0;
        for (int i = 0; i < 4; ++i) length = (length << 8) | quint8(png[at + i]);
        if (length > quint32(png.size() - at - 12)) break;
        if (png.mid(at + 4, 4) == type) return png.mid(at + 8, qsizetype(length));
        at += 12 + qsizetype(length);
    }
    return QByteArray();
}

// The PNG's bytes with the chunks placed right after its header chunk, and without its chunks of the
// type to drop.
inline QByteArray WithPngChunks(const QByteArray& png, const QByteArray& chunks, const char* drop = nullptr)
{
    QByteArray result = png.left(8 + 25) + chunks;
    qsizetype at = 8 + 25;
    while (at + 12 <= png.size()) {
        quint32 length = 0;
        for (int i = 0; i < 4; ++i) length = (length << 8) | quint8(png[at + i]);
        if (length > quint32(png.size() - at - 12)) break;
        if (!drop || png.mid(at + 4, 4) != drop) result += png.mid(at, 12 + qsizetype(length));
        at += 12 + qsizetype(length);
    }
    return result;
}

// A zlib stream of the head followed by count copies of the byte: a small stream that inflates to a
// large text, made without holding that text.
inline QByteArray DeflatedRun(const QByteArray& head, char byte, qsizetype count)
{
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) return QByteArray();
    QByteArray out;
    const QByteArray block(1 << 16, byte);
    QByteArray buffer(1 << 16, '\0');
    const auto feed = [&](const QByteArray& in, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        stream.avail_in = uInt(in.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.constData(), buffer.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    for (qsizetype left = count; left > 0; left -= block.size())
        feed(left >= block.size() ? block : block.left(left), Z_NO_FLUSH);
    feed(QByteArray(), Z_FINISH);
    deflateEnd(&stream);
    return out;
}
