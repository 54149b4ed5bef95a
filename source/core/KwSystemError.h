#pragma once

#include <QtCore/QString>

// The one wording of the system's error codes in what the user reads: the errno values of failed system
// calls and the system's own codes of KwStatus.h, in words a Linux user knows ("the disk is full", "the
// folder is read-only", "permission denied"), never as a number.

// The reason, in lower case, without a full stop; empty for 0 and -1 (a failure without a code). A code
// without words of its own gets the C library's description.
QString KwSystemErrorReason(int code);

// A sentence for a message: the reason and, when a path is given, the folder concerned (the path itself
// when it names a folder, else the folder that holds it): "The disk is full (folder “/media/usb”)."
// Empty for 0 and -1.
QString KwSystemErrorMessage(int code, const QString& path = QString());
