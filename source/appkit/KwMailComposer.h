#pragma once

#include "core/KwService.h"
#include "core/KwStr.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <atomic>
#include <cstdint>
#include <functional>

// Mail composed in the user's mail program: the desktop's "xdg-email" gets the recipient, copy address,
// subject, body and attachments as separate arguments (never through a shell); where it is missing, a
// "mailto:" address without attachments opens instead. Attachments are written to a private folder
// first. The feedback composer sends the support mail with a screenshot, the debug information and a file
// attached, or shows a page when it is given no mail address. Main thread.

struct KwMailMessage
{
    QString recipient, cc, subject, body;
    QStringList attachments; // paths of files
};

// The arguments of "xdg-email" for the message. A recipient or copy address that begins with "-"
// (it would read as an option) is left out.
QStringList KwApp_MailArguments(const KwMailMessage& message);
// The "mailto:" address of the message (no attachments); invalid without a recipient.
QUrl KwApp_MailtoURL(const KwMailMessage& message);

// What starts the mail program: runs the program with the arguments and answers whether it started
// (false when it is not installed or cannot run). A program that started and then ends in failure (it
// found no mail program to hand the message to, for one) runs `failed` once, later, on the main thread.
// A program still running when the application quits is stopped (what it started, the user's mail
// program, stays). Tests install a recorder.
using KwAppMailLauncher = bool (*)(const QString& program, const QStringList& arguments,
                                   const std::function<void()>& failed);
extern KwService<KwAppMailLauncher> gAppMailLauncher;
bool KwApp_DefaultMailLauncher(const QString& program, const QStringList& arguments,
                               const std::function<void()>& failed);

// Opens the message in the mail program through the launcher ("xdg-email"), else as a "mailto:" address
// through the desktop's opener. Answers whether either started. When the mail program starts but then
// fails, the "mailto:" address is opened then; when that cannot open either, `cannotCompose` runs.
bool KwApp_ComposeMail(const KwMailMessage& message, std::function<void()> cannotCompose = {});

// The private folder (owner only) that holds the attachments of the mail being composed; a new one for
// each mail, the previous one removed. Empty when it cannot be made.
QString KwApp_NewMailFolder();

// The copy address of the next feedback mail, from its "EMAIL-CC" option.
extern KwStr gAppEmailComposer_cc;

// The feedback composer. Options (tagged settings text): "EMAIL-SUBJECT" (default: the text of
// "KWAPP > FEEDBACK-EMAIL-SUBJECT" with the title and version; empty: no subject), "EMAIL-CC",
// "ATTACH-SCREEN" (-1 or missing: a snapshot of the root page when it is visible; any other value: none,
// a screenshot is passed as the argument instead), "ATTACH-TEXT" ("-1": the debug information) and
// "ATTACH-FILE" (a path). An address with "@" composes the mail (KwApp_PresentEmailComposer); any other
// address is shown as a page (KwApp_PresentWebPage). Answers whether the mail or the page opened.
bool KwApp_PresentFeedbackComposer(const KwStr& address, const KwStr& options,
                                   const QImage& screenshot = QImage());

// The mail step: attaches the screenshot as "Ts+ Support [<date tag>].jpg", the text as
// "Ts+ Support [<date tag>].txt" and a copy of the file (when it is one), with the text of
// "KWAPP > FEEDBACK-DUMMY-TEXT" as body, and composes the mail. A call made while another is in this step
// answers false and does nothing. When no mail can be composed, the "KWLIB > CANT-EMAIL-1/2" notice is
// shown (when its first text is not empty) and the answer is false; when the mail program started and
// failed later, the notice comes then.
bool KwApp_PresentEmailComposer(const KwStr& recipient, const KwStr& subject, const KwStr& attachmentText,
                                const QImage& screenshot, const QString& filePath);
// Calls of the mail step under way.
extern std::atomic<int32_t> gEmailComposerEntries;

// What the debug information lists of the active watermarks (the shell installs the watermark store's
// listing); empty by default.
using KwAppDebugListing = QString (*)();
extern KwService<KwAppDebugListing> gAppWatermarkDebugListing;

// The debug information of the application, the system, the computer and its memory and storage, and
// the active watermarks, in lines.
QString KwApp_GetDebugInfo();
