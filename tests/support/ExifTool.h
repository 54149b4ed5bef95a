#pragma once

// Runs Debian's exiftool (libimage-exiftool-perl) for the metadata tests: an independent reader and
// writer of the files our code writes and reads.
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

#include "core/KwChildProgram.h"

#include <gtest/gtest.h>

// Runs exiftool with the arguments; its standard output, or a null array when it failed.
inline QByteArray RunExifTool(const QStringList& arguments)
{
    KwChildProgram exiftool;
    exiftool.program = QStringLiteral("exiftool");
    exiftool.arguments = arguments;
    const KwChildProgramResult result = exiftool.Run();
    if (!result.Succeeded()) {
        ADD_FAILURE() << "exiftool failed: " << result.errors.toStdString();
        return QByteArray();
    }
    return result.output;
}

// Writes tags ("-Tag=value" arguments) into the file in place.
inline bool WriteWithExifTool(const QString& path, QStringList tags)
{
    tags << QStringLiteral("-overwrite_original") << path;
    return !RunExifTool(tags).isNull();
}

// The file's tags as exiftool reads them, numbers as numbers (-n), keyed "Group:Tag" (-G).
inline QJsonObject ReadWithExifTool(const QString& path)
{
    const QByteArray json =
        RunExifTool({QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-G"), path});
    const QJsonArray files = QJsonDocument::fromJson(json).array();
    return files.isEmpty() ? QJsonObject() : files.first().toObject();
}
