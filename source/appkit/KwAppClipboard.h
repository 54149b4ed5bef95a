#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <functional>

class QMimeData;

// Images on the clipboard: a picture, the data of an image type, an image file copied in a file manager,
// or a picture copied from web content (HTML whose image is embedded as a "data:" address; nothing
// remote is ever fetched). What the clipboard offers is taken on the main thread, bounded (data, files
// and copied HTML above 128 MB are left out), and decoded off it by the image decoder (KwImageDecoder:
// the content decides the format; damaged, truncated and oversized pictures give nothing).

// True when the clipboard holds a picture, data of an image type, or a file that is an image. Decodes
// nothing.
bool KwApp_ClipboardHasImage();
bool KwApp_MimeDataHasImage(const QMimeData* data);

// What clipboard contents offer as a picture, in the order it is tried: the bytes of image types, image
// files, embedded pictures of copied HTML, and an image object handed over inside the process.
struct KwClipboardPictures
{
    QList<QByteArray> data;
    QStringList files;
    QImage image;
};
// Takes the offers of the contents (null: none); main thread, nothing decoded.
KwClipboardPictures KwApp_TakeClipboardPictures(const QMimeData* data);
// The first offer that decodes to a whole picture within the decoder's limits, upright; null when none
// does. Any thread.
QImage KwApp_DecodeClipboardPictures(const KwClipboardPictures& pictures);

// The clipboard's image, decoded on a worker thread; completion gets it (null when there is none) on the
// main thread.
void KwApp_LoadClipboardImage(std::function<void(const QImage& image)> completion);
