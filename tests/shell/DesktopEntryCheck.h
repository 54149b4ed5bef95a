#pragma once

// Runs desktop-file-validate (desktop-file-utils), the freedesktop.org checker, over a desktop entry.
#include "core/KwChildProgram.h"

inline KwChildProgramResult ValidateDesktopEntry(const QString& path)
{
    KwChildProgram validate;
    validate.program = QStringLiteral("desktop-file-validate");
    validate.arguments = QStringList{path};
    // Its warnings and errors in one text.
    validate.mergeErrors = true;
    validate.timeoutMs = 60000;
    return validate.Run();
}
