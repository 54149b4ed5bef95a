#pragma once

#include "KwService.h"

#include <QtCore/QString>

// The localised texts of display keys ("EXPORT > SUCCESS-01", "COMMON_STR_OK"). The core reads no string
// tables: the imaging library's reader (imaging/KwStringTable.h) answers them once KwImaging_Install has
// run; until then a key answers itself.
// The service is made on first use, so that texts may be asked for while static objects are made.
using KwLocalizer = QString (*)(const QString& key);
KwService<KwLocalizer>& KwLocalizerService();

// The localised text of a key; the key itself when missing. Any thread.
QString KwLocalize(const QString& key);
// The same for a key written in the code (UTF-8).
inline QString KwLocalize(const char* key)
{
    return KwLocalize(QString::fromUtf8(key));
}
// The localised text of a key; the fallback (UTF-8) when the key is missing and a fallback is given.
inline QString KwLocalizeOr(const char* key, const char* fallback)
{
    const QString k = QString::fromUtf8(key);
    const QString text = KwLocalize(k);
    return text == k && fallback ? QString::fromUtf8(fallback) : text;
}
