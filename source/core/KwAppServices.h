#pragma once

#include "KwGeometry.h"
#include "KwService.h"
#include "KwStr.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <atomic>
#include <cstdint>
#include <functional>

class QPainter;

// Services of the application framework that the core and imaging libraries call: the application's
// identity, alerts, drawing quality and URLs (colours: KwAppColor.h, fonts: KwAppFont.h, icons:
// KwAppIcon.h, the screen scale gScreenScale: KwGeometry.h). What only the framework can do is a hook
// with a safe default that the framework installs at start-up.

// The application's identity, set once by the framework's initialisation on the main thread before
// other threads read it.
extern QString gAppName;    // the process name; null before the initialisation
extern QString gAppTitle;   // the display title ("Tessaro+")
extern QString gAppVersion; // the short version text
// The operating system's version number; 0 until the initialisation sets it.
extern std::atomic<float> gOSVersion;
// The current interface orientation: 1 portrait, 2 portrait upside down, 3 landscape right, 4 landscape
// left; 0 until the framework has determined it.
extern std::atomic<int64_t> gOrientation;

// The display title (title true) or the short name (false); the process name when that one is not set.
QString KwApp_GetName(bool title);

// True on the thread of the application object, and on any thread while there is none.
bool KwApp_IsMainThread();

// Alerts.

// Receives the index of the chosen button, counted from 0 in the order of the titles.
using KwAlertCompletion = std::function<void(int button)>;

// The alert presenter: shows a modal alert with the title, the message and the button titles (one to
// five; the first is the button that dismisses) and answers the alert page, or null when there is none
// to show. It resolves the texts (KwStrResolve) itself. When a button is chosen the completion, when
// given, is called once with its index on the main thread. It is called on the main thread only.
// Presenting another alert may replace a completion that is still pending.
using KwAppAlertPresenter = QObject* (*)(const QString& title, const QString& message,
                                         const QStringList& buttons, const KwAlertCompletion& completion);
// The presenter in use. The default, KwApp_HeadlessAlertPresenter, suits a process without windows; the
// application framework installs its own at start-up.
extern KwService<KwAppAlertPresenter> gAppAlertPresenter;
// Writes the alert to the debug log (texts resolved) and chooses the first button (index 0) at once.
// Answers null: no page stays up.
QObject* KwApp_HeadlessAlertPresenter(const QString& title, const QString& message,
                                      const QStringList& buttons, const KwAlertCompletion& completion);

// Presents an alert through gAppAlertPresenter on the main thread and answers its page. The buttons are
// the titles up to the first null one, at most five. Called on another thread, the presentation is
// handed to the main thread and the answer is null; the completion then runs on the main thread later.
QObject* KwApp_PresentAlert(const QString& title, const QString& message, const QStringList& buttons,
                            KwAlertCompletion completion = {});

// Drawing.

// Sets the painter's rendering quality by the first letter of quality, ignoring case: "H" high, "M"
// medium, "L" (and a null text) low, "N" none, any other letter the default. High and medium draw images
// with smooth interpolation; antialiasing of shapes and text is on for "M" only and off for every other
// value. A null painter is left alone.
void KwApp_SetDrawingQuality(QPainter* painter, const char* quality);

// URLs.

// A URL of the text: when "://" begins at a position from 1 to 23 (counting from 0), the URL parsed from
// the text, or an empty (invalid) URL when it does not parse; an empty text gives an empty URL; any
// other text is a file path and gives its file URL, absolute, ending in "/" when the path ends in "/" or
// names an existing folder.
QUrl KwApp_MakeURL(const KwStr& text);
