#pragma once

// Group photos and clips made from them for the tests and benchmarks of covers on faces. The photos are
// the face samples of dlib's documentation (Debian's libdlib19.1, pulled in by libdlib-dev); the pictures
// and clips are made by the ffmpeg program (Debian's ffmpeg), never drawn.
#include "core/KwChildProgram.h"

#include <QtCore/QFile>
#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>

// A face sample of dlib's documentation ("bald_guys.jpg", "2008_002506.jpg", ...).
inline QString DlibFacePhoto(const QString& name)
{
    return QStringLiteral("/usr/share/doc/libdlib19.1/examples/faces/") + name;
}

// Runs ffmpeg quietly with the arguments; false (with its complaint) when it failed.
inline bool RunFfmpeg(const QStringList& arguments, QString* error = nullptr, int timeoutMs = 120000)
{
    KwChildProgram ffmpeg;
    ffmpeg.program = QStringLiteral("ffmpeg");
    ffmpeg.arguments = QStringList{"-v", "error", "-nostdin", "-y"} + arguments;
    ffmpeg.mergeErrors = true;
    ffmpeg.timeoutMs = timeoutMs;
    const KwChildProgramResult result = ffmpeg.Run();
    if (!result.Succeeded() && error)
        *error =
            result.started ? QString::fromLocal8Bit(result.output).trimmed() : QStringLiteral("no ffmpeg");
    return result.Succeeded();
}

// The photo scaled to the size (PNG, JPEG... by the output's extension).
inline bool ScalePhoto(const QString& photo, QSize size, const QString& output, QString* error = nullptr)
{
    return RunFfmpeg(
        {"-i", photo, "-vf",
         QStringLiteral("scale=%1:%2:flags=lanczos,setsar=1").arg(size.width()).arg(size.height()),
         "-frames:v", "1", output},
        error);
}

// The H.264 settings of every clip: 4:2:0, fine quality, a key frame every second.
inline QStringList ClipEncoding(int fps)
{
    return {"-c:v", "libx264",  "-preset", "veryfast", "-crf",
            "18",   "-pix_fmt", "yuv420p", "-g",       QString::number(fps)};
}

// A clip that shows the picture still for the frames (ffmpeg -loop 1 -i picture).
inline bool MakeStillClip(const QString& picture, int frames, int fps, const QString& output,
                          QString* error = nullptr)
{
    return RunFfmpeg(QStringList{"-loop", "1", "-framerate", QString::number(fps), "-i", picture, "-frames:v",
                                 QString::number(frames)} +
                         ClipEncoding(fps) + QStringList{output},
                     error);
}

// The clip's first frame, as the clip shows it (a lossless picture: PNG).
inline bool FirstFrame(const QString& clip, const QString& output, QString* error = nullptr)
{
    return RunFfmpeg({"-i", clip, "-frames:v", "1", output}, error);
}

// A clip that zooms slowly into the picture (same size as the picture, whose sides must be even) while
// it pans towards a point: frame n shows ZoomPanView(n) of the picture, enlarged to the whole frame.
struct ZoomPan
{
    int frames = 24;
    int fps = 12;
    double zoomEnd = 1.35;               // the last frame's zoom; the first shows the whole picture
    double towardX = 0.8, towardY = 0.3; // where the view's top-left corner moves within the free room

    double Zoom(int n) const { return 1 + (zoomEnd - 1) * n / std::max(1, frames - 1); }
    // The part of a picture of the size that frame n shows (as ffmpeg's zoompan cuts it: whole pixels,
    // its corner on even ones for 4:2:0).
    QRectF View(QSize picture, int n) const
    {
        const double z = Zoom(n);
        const int w = int(picture.width() / z), h = int(picture.height() / z);
        const int x = int(std::clamp((picture.width() - picture.width() / z) * towardX, 0.0,
                                     double(picture.width() - w))) &
                      ~1;
        const int y = int(std::clamp((picture.height() - picture.height() / z) * towardY, 0.0,
                                     double(picture.height() - h))) &
                      ~1;
        return QRectF(x, y, w, h);
    }
    // A rectangle of the picture as frame n shows it.
    QRectF InFrame(QSize picture, int n, const QRectF& rect) const
    {
        const QRectF view = View(picture, n);
        const double sx = picture.width() / view.width(), sy = picture.height() / view.height();
        return QRectF((rect.x() - view.x()) * sx, (rect.y() - view.y()) * sy, rect.width() * sx,
                      rect.height() * sy);
    }
};

inline bool MakeZoomPanClip(const QString& picture, QSize size, const ZoomPan& pan, const QString& output,
                            QString* error = nullptr)
{
    const QString filter =
        QStringLiteral("zoompan=z='1+%1*on/%2':x='(iw-iw/zoom)*%3':y='(ih-ih/zoom)*%4':d=%5:s=%6x%7:fps=%8")
            .arg(pan.zoomEnd - 1)
            .arg(std::max(1, pan.frames - 1))
            .arg(pan.towardX)
            .arg(pan.towardY)
            .arg(pan.frames)
            .arg(size.width())
            .arg(size.height())
            .arg(pan.fps);
    return RunFfmpeg(QStringList{"-i", picture, "-vf", filter, "-frames:v", QString::number(pan.frames)} +
                         ClipEncoding(pan.fps) + QStringList{output},
                     error);
}

// A clip that cuts between still pictures of one size: each shown for its number of frames, in turn.
inline bool MakeCutClip(const QStringList& pictures, const QList<int>& frames, int fps, const QString& output,
                        QString* error = nullptr)
{
    QStringList arguments;
    QString filter;
    int total = 0;
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        arguments << "-loop"
                  << "1"
                  << "-framerate" << QString::number(fps) << "-i" << pictures[i];
        filter += QStringLiteral("[%1:v]trim=end_frame=%2,setpts=PTS-STARTPTS,setsar=1[v%1];")
                      .arg(i)
                      .arg(frames[i]);
        total += frames[i];
    }
    for (qsizetype i = 0; i < pictures.size(); ++i) filter += QStringLiteral("[v%1]").arg(i);
    filter += QStringLiteral("concat=n=%1:v=1:a=0[out]").arg(pictures.size());
    return RunFfmpeg(
        arguments +
            QStringList{"-filter_complex", filter, "-map", "[out]", "-frames:v", QString::number(total)} +
            ClipEncoding(fps) + QStringList{output},
        error);
}
