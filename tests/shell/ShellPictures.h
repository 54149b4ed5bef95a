#pragma once

// Where the shell's tests keep the pictures they take: TESSARO_SHELL_PNG_DIR when set, else nowhere.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

inline void SavePicture(QWidget* widget, const QString& name)
{
    const QByteArray dir = qgetenv("TESSARO_SHELL_PNG_DIR");
    if (dir.isEmpty() || !widget) return;
    widget->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}
