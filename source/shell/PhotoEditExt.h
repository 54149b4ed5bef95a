#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

class CommandLinePaths;

// The editing command of the program: `tessaro --edit INPUT OUTPUT` writes INPUT with the active
// watermarks of the user's store to OUTPUT, and `tessaro --edit INPUT... FOLDER` writes each INPUT into
// the existing FOLDER under its own name. The photos go through the application's photo export with the
// editing size rule (PhotoExtWarningPanel); a video goes through its video export, into a container that
// holds the H.264 video written (a WebM, Matroska or AVI output is written as MP4, and a line says so).
// No window is shown: the process runs on the offscreen platform unless QT_QPA_PLATFORM names another, so
// it works on a machine without a display.
//
// Each output is written beside its final place and moved there only when the whole export succeeded:
// a failure leaves no OUTPUT behind and an existing file as it was. The process exits 0 when every photo
// was written, else 1 with a line on stderr for each failure (2 for arguments it cannot use).
class PhotoEditExt
{
public:
    static constexpr const char* kEditOption = "--edit";

    // True when the arguments ask for the command (the first one is the option).
    static bool IsEditCommand(int argc, char** argv);
    // Runs the command in a process of its own (before any application object exists); installLibraries
    // installs the libraries' services. The process's exit status.
    static int Main(int argc, char** argv, void (*installLibraries)());

    // The pairs of input and output paths the arguments after the option name; false with the reason
    // when they name none or the outputs cannot be told apart.
    static bool PlanOutputs(const QStringList& arguments, QStringList* inputs, QStringList* outputs,
                            QString* error);
    // The same from the arguments as the system gives them (bytes): a name that is no UTF-8 is reached
    // through the paths (CommandLinePaths), whose Settle moves each output to its name once written;
    // shown gets each input's name as text, for messages.
    static bool PlanArguments(const QList<QByteArray>& arguments, CommandLinePaths* paths, QStringList* inputs,
                              QStringList* outputs, QStringList* shown, QString* error);
    // Writes one watermarked photo, or video (main thread; the store is loaded). False with the reason.
    static bool EditPhoto(const QString& input, const QString& output, QString* error);
    // Writes one watermarked video (EditPhoto's checks passed). False with the reason.
    static bool EditVideo(const QString& input, const QString& output, QString* error);
    // True for a file whose content is a video.
    static bool IsVideoFile(const QString& path);
    // Where a video asked for at the output path is written: the path itself when its extension names a
    // container that holds the video written, else the path with the MP4 extension.
    static QString WrittenVideoPath(const QString& output);
};
