#pragma once

// Where the pickers' tests keep the pictures they take: TESSARO_PICKERS_PNG_DIR when set, else nowhere.

#include <QtCore/QString>
#include <QtGui/QImage>

inline void Keep(const QImage& image, const QString& name)
{
    if (const QString dir = qEnvironmentVariable("TESSARO_PICKERS_PNG_DIR"); !dir.isEmpty())
        image.save(QStringLiteral("%1/%2.png").arg(dir, name));
}
