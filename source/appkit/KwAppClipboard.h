#pragma once

#include <QtGui/QImage>

class QMimeData;

// Images on the clipboard: a picture, the data of an image type, an image file copied in a file manager,
// or a picture copied from web content (HTML whose image is embedded as a "data:" address; nothing
// remote is ever fetched). Sizes are bounded: data or files above 128 MB and pictures above 256
// megapixels give no image. Main thread.

// True when the clipboard holds a picture, data of an image type, or a file that is an image.
bool KwApp_ClipboardHasImage();
// The clipboard's image, or a null image.
QImage KwApp_LoadClipboardImage();

// The same tests and reading on given clipboard contents (null: none).
bool KwApp_MimeDataHasImage(const QMimeData* data);
QImage LoadImageFromPasteboard(const QMimeData* data);
