#pragma once

#include "core/KwFilePath.h"
#include "core/KwService.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <functional>

class MainPanel;
class QFileDialog;

// The self-test run. Started with "--ts-autotest", the application drives itself through its main road
// without a user: it opens a test file from the folder "tmp" of the home folder, waits until it is the
// current item, activates a watermark and exports the result (the photo run), shares the watermarked
// video ("--ts-autotest-video-share") or goes through the Files picker ("--ts-autotest-files"). Every
// step writes "AUTOTEST PASS: <step>" or "AUTOTEST FAIL: <step>" to standard error; the process then
// ends with 0 after the last passing step and with 1 after any failing one. Nothing runs without the
// switch. Main thread, except the photo export (on "AUTO-QUEUE").

// Set by the launch-argument parse when "--ts-autotest" is given; the export then never saves into the
// photo library.
extern std::atomic<bool> gTSAutotestRequested;
// "--ts-autotest-files" and "--ts-autotest-video-share" (only together with "--ts-autotest").
extern std::atomic<bool> gTSAutotestFilesRequested;
extern std::atomic<bool> gTSAutotestVideoShareRequested;

// Reads the switches (whole arguments only) into the flags above; MainPanel::ParseLaunchArgs calls it
// once per process.
void CatalystAutotestParseSwitches(const QStringList& arguments);

// Writes "AUTOTEST PASS: <step>\n" (or FAIL) to standard error and flushes it.
void CatalystAutotestReport(const char* step, bool ok);

// Ends the process at once with the status, without the normal termination (standard output and error
// are flushed first). Tests replace it to watch the run end.
using CatalystAutotestExit = void (*)(int status);
extern KwService<CatalystAutotestExit> gCatalystAutotestExit;

// The test folder: "tmp" in the home folder, with a trailing "/", and the path of a file in it.
QString CatalystAutotestFolder();
KwFilePath CatalystAutotestFile(const char* name);

// The start step, scheduled by the main page 2 s after it was first shown when the run was requested.
void MainPanel_StartCatalystAutotest(MainPanel* page);
// The import poll and the steps after it of the photo and video-share runs (at most 40 polls, 0.5 s
// apart).
void MainPanel_RunCatalystAutotestStep(MainPanel* page, int attempt);
// The Files-picker run: the picker was shown (checks it takes several files and hands it the two test
// files), then the poll of the tray.
void MainPanel_CatalystAutotestPickerShown(MainPanel* page, QFileDialog* picker);
void MainPanel_RunCatalystFilesAutotestStep(MainPanel* page, int attempt);
// The end of the video-share run: the share route calls it with the video it rendered for sharing.
// During a video-share run it copies the file to "ts-autotest-output.mov", reports "video-share" and
// ends the process; otherwise it does nothing and answers false.
bool MainPanel_CatalystAutotestVideoShared(const KwFilePath& renderedVideo);

// Test seam: when the environment names a file in TESSARO_AUTOTEST_SHOT, the photo and video runs
// save a picture of the main window there once the watermark is active on the canvas, before the
// export starts.
