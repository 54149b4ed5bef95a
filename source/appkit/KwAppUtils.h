#pragma once

#include "core/KwGeometry.h"
#include "core/KwService.h"
#include "core/KwStr.h"
#include "imaging/KwImage.h"
#include "imaging/KwLocation.h"

#include <QtCore/QRectF>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtGui/QFont>

#include <cstdint>
#include <functional>

class QPainter;

// Small recurring jobs of the application framework: the version text, memory figures, measuring text,
// drawing into a painter, and opening web, file and map addresses. Main thread unless said otherwise.

// The short version, followed by " (<build>)" when the build text differs from it: the build text
// from the last character it shares with the start of the version ("4.2" and "4.2.7" give
// "4.2 (2.7)"), or the whole build text when they share no first character ("4.2 (311)").
KwStr KwApp_GetVersionOf(const QString& version, const QString& build);
// The same for gAppVersion and gAppBuild.
KwStr KwApp_GetVersion();

// Bytes of free memory, and of memory in use (active, inactive and unevictable pages), from
// /proc/meminfo; 0 when it cannot be read.
int64_t KwApp_GetFreeMemory();
int64_t KwApp_GetUsedMemory();

// The size of the text in the font laid out within the width (-1 or the unset value: no limit).
KwGSize KwApp_MeasureText(const KwStr& text, const QFont& font, float width);

// Drawing into a painter. The block gets the painter and the rectangle.
using KwDrawingBlock = std::function<void(QPainter* painter, const QRectF& rect)>;
// Runs the block with the painter and the rectangle: a null painter means the painter of the drawing
// now running on this thread (nothing is drawn without one); a null (invalid) rectangle means the
// painter's whole device in pixels. With onMainQueue the drawing runs on the main thread while the
// caller waits. Drawings are serialised: one that arrives while another runs on another thread waits
// for it (the main thread keeps its event loop turning meanwhile); one started from inside another's
// block on the same thread runs at once. Any thread. Answers whether the block ran.
bool KwApp_PerformDrawing(QPainter* painter, bool onMainQueue, const QRectF& rect,
                          const KwDrawingBlock& block);
// The painter of the drawing now running on this thread, or null.
QPainter* KwApp_GetCurrentDrawingPainter();

// An image of the size (points) at the screen scale, premultiplied, drawn by the block, which gets the
// pixel size and a painter in pixels. Null when the size gives no pixels.
KwImage KwApp_MakeImage(KwGSize size, const std::function<void(QSize pixels, QPainter* painter)>& block);

// Opens an address with the desktop: a QUrl as it is, a text percent-escaped and made into an address;
// anything else, an address that is not valid, and schemes other than http, https, mailto, geo and file
// answer false and open nothing; so does an address that the desktop could not open.
bool KwApp_OpenURL(const QVariant& address);
// What opens addresses: QDesktopServices by default; tests install a recorder. Main thread.
using KwAppURLOpener = bool (*)(const QUrl& url);
extern KwService<KwAppURLOpener> gAppURLOpener;

// The text of a place for a map query: "%f,%f+(name)" with the name percent-encoded, or "%f,%f" without
// a name; empty without a location.
KwStr KwApp_GetMapItemText(const KwOptLocation& location, const KwStr& name);
// Shows the location on a map: kind 0 in the desktop's map application (a "geo:" address), kind 1 on
// the web map (satellite view, the zoom, the name as query), falling back to kind 0. The name defaults
// to the location's coordinates. Other kinds answer false.
bool KwApp_OpenMap(int kind, const KwLocation& location, const KwStr& name, int zoom);
