#pragma once

#include "KwDefs.h"
#include "KwGeometry.h"
#include "KwService.h"
#include "KwStr.h"

#include <QtGui/QImage>

#include <cstdint>

// Icons of the application framework: images by name, fitted to a size in points. A null QImage means
// there is no such icon.

// Makes the icon of a name. The default, KwApp_LoadResourceIcon, reads image files of the resources
// folder; the application framework installs its own (symbols, glyph icons, fit modes) at start-up,
// before icons are asked for. flags are the fit flags of the imaging library; the unset value means the
// defaults.
using KwAppIconProvider = QImage (*)(const KwStr& name, KwGSize size, uint32_t flags);
extern KwService<KwAppIconProvider> gAppIconProvider;

// The image file of the name in the resources folder (PlatformBundle::ResourcesPath()), the name taken
// as a path relative to it, with ".png" added when the name has no extension; a name that leads out of
// the folder finds nothing. When width and height are both above 0 (and not the unset value or above
// 128000) the image is scaled to fit the size at the screen scale (gScreenScale), keeping its aspect
// ratio; otherwise it keeps its own size. The flags are not used.
QImage KwApp_LoadResourceIcon(const KwStr& name, KwGSize size, uint32_t flags);

// The icon of the name fitted to the size, through gAppIconProvider; null when there is none.
QImage KwApp_GetIcon(const KwStr& name, KwGSize size, uint32_t flags = uint32_t(KW_UNSET_INT));

// The icon of the name at its own size, kept in a process-wide cache of the KW_STATIC_ICON_CAPACITY most
// recently used names; a new name once the cache is full takes the place of the least recently used one.
// A name that gives no icon is not cached.
inline constexpr int KW_STATIC_ICON_CAPACITY = 48;
QImage KwApp_GetStaticIcon(const KwStr& name);
