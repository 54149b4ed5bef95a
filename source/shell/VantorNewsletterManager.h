#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

class QDialog;
class QWidget;

// The newsletter sign-up: a dialog with a name and an e-mail field whose entry goes, only when the user
// presses Subscribe, as one JSON request to the maker's web service (the path
// "/api/newsletter-subscriber" under ShellSettingsTable::kNewsletterServiceAddress), over https with the
// certificate checked; plain http is refused except to this machine. The dialog comes up when the user
// asks for it; the automatic prompt after exports belongs to store builds, which Linux has none of. The
// state lives in the user defaults. Also the two usage counters of each launch, which stay on the
// machine. No instances; main thread.
class VantorNewsletterManager
{
public:
    static constexpr const char* kSubscriberPath = "/api/newsletter-subscriber";
    static constexpr int kNameLimit = 80;    // characters of the name sent
    static constexpr int kTimeoutMs = 15000; // the request's time-out
    // The platform and the source the service is told: this system's own.
    static constexpr const char* kPlatformName = "Linux";
    static constexpr const char* kSourceName = "linux_app";

    // Never on Linux: there is no store receipt.
    static bool IsAppStoreBuild() { return false; }
    static bool IsSubscribed();
    // A store build not subscribed, not declined for good, at least 2 exports, at most 1 declined
    // prompt and none in the last 7 days.
    static bool ShouldPromptAutomatically();
    // Counts a finished export; shows the dialog 0.85 s later when the rule above holds.
    static void RecordWatermarkExportAndCheckPromptFrom(QWidget* page);
    // Shows the dialog over the page (null: the topmost page); answers it (null when there is no page).
    // forceManual: the user asked for it, so "Not Now" is not counted.
    static QDialog* ShowNewsletterDialogFrom(QWidget* page, bool forceManual);
    // Sends the sign-up and reports the answer in an alert.
    static void SubmitEmail(const QString& email, const QString& name, QWidget* page);

    // An address is taken when, trimmed, it is longer than 4 characters and holds "@" and ".".
    static bool IsValidEmail(const QString& email);
    // The name as sent: trimmed and cut to its first 80 characters (never inside a character).
    static QString CutName(const QString& name);
    // The request's address from the setting; empty when it is neither https nor http to this machine.
    static QUrl SubscriberUrl();
};

// The usage counters, once at start-up: an anonymous identifier made on the first launch and the number
// of launches. Nothing is sent.
void InitGoogleAnalytics();
