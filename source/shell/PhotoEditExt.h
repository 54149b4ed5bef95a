#pragma once

#include "PhotoExportJob.h"
#include "VideoExportJob.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>

class CommandLinePaths;

// The editing command of the program: `tessaro --edit INPUT OUTPUT` writes INPUT with the active
// watermarks of the user's store to OUTPUT, and `tessaro --edit INPUT... FOLDER` writes each INPUT into
// the existing FOLDER under its own name. The photos go through the application's photo export with the
// editing size rule (PhotoExtWarningPanel); a video goes through its video export, into a container that
// holds the H.264 video written (a WebM, Matroska or AVI output is written as MP4, and a line says so).
// No window is shown: the process runs on the offscreen platform unless QT_QPA_PLATFORM names another, so
// it works on a machine without a display. The arguments are read as bytes (CommandLineArguments).
//
// Several photos are written at once, on as many workers as the window's batch uses.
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
    static bool PlanArguments(const QList<QByteArray>& arguments, CommandLinePaths* paths,
                              QStringList* inputs, QStringList* outputs, QStringList* shown, QString* error);
    // The watermarks and settings every photo of a run is written with (main thread; the store is loaded).
    static PhotoExportRequest TakeRequest();
    // Writes one watermarked photo with the request taken (any thread). False with the reason; notes gets
    // what the user is told besides (a reduced size, another extension). begin and end, when set, are
    // called around the export with the memory it is counted for.
    static bool EditPhoto(const QString& input, const QString& output, const PhotoExportRequest& taken,
                          QString* error, QStringList* notes, const std::function<void(int64_t)>& begin = {},
                          const std::function<void(int64_t)>& end = {});

    // Writes one watermarked video with the request's watermarks and the video settings (any thread; it
    // runs alone: begin is told the whole memory budget). False with the reason.
    static bool EditVideo(const QString& input, const QString& output, const PhotoExportRequest& taken,
                          const VideoExportSettings& settings, QString* error, QStringList* notes,
                          const std::function<void(int64_t)>& begin = {},
                          const std::function<void(int64_t)>& end = {});
    // True for a file whose content is a video.
    static bool IsVideoFile(const QString& path);
    // Where a video asked for at the output path is written: the path itself when its extension names a
    // container that holds the video written, else the path with the MP4 extension.
    static QString WrittenVideoPath(const QString& output);

    // How one photo of a run ended.
    struct Ended
    {
        bool ok = false;
        QString error;     // why it failed
        QStringList notes; // what else the user is told
    };
    // Writes the photos on the export's workers, as many at once as the window's batch runs
    // (PhotoExportJob_WorkerLimit, within the memory budget); told gets each photo's end in the inputs'
    // order, on the calling thread. The number of photos that failed.
    static int RunOnWorkers(const QStringList& inputs, const QStringList& outputs,
                            const PhotoExportRequest& taken, const VideoExportSettings& videoSettings,
                            const std::function<void(qsizetype index, const Ended& ended)>& told);
};
