#pragma once

#include <QtCore/QString>

// The token of a metadata entry in a watermark text: the standard tag that already covers the group and
// key (28 aliases, such as "{Exif}|ExposureTime" for "%CAM_EXPT"), else "%META[group|key]" with both
// names percent-encoded (only letters, digits and "_-.{}" stay as they are). The text renderer
// (WatermarkStore::FinalizeWatermarkText) expands both forms. Empty when the group or the key is empty.
// The tag picker of the text editor and the photo metadata page offer the same tokens. Any thread.
QString TSCatalystTokenForMetadataKeys(const QString& group, const QString& key);
