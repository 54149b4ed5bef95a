/*
 * Shows failed statuses as alerts on the main thread, directly or through a queued call. Title and
 * message are copied first, because the status may be gone when the alert appears. A token per
 * report tells which alert is current.
 */
#include "KwStatusReporter.h"

#include "KwQtEdge.h"

#include "KwAppServices.h"
#include "KwCommonWords.h"

#include <QtCore/QCoreApplication>

KwService<KwStatusReporter> gCurrentStatusReporter("status reporter", "replaceable; the default serves",
                                                   &KwStatusAlertReporter);

std::atomic<uint64_t> gReportingStatusNow{0};
QPointer<QObject> gReportingStatusPage;

namespace {

std::atomic<uint64_t> gLastReportToken{0};

// On the main thread: presents the alert of one report; true while it is up.
bool PresentReport(const QString& title, const QString& message, const KwStatusCompletion& completion)
{
    const uint64_t token = ++gLastReportToken;
    // Set before presenting, so that an alert dismissed within the call leaves 0 here and the
    // comparison at the end answers false.
    gReportingStatusNow = token;
    QObject* page = KwApp_PresentAlert(title, message, {COMMON_STR_OK}, [token, completion](int) {
        uint64_t shown = token;
        gReportingStatusNow.compare_exchange_strong(shown, 0); // a later report's alert stays known
        if (completion) completion(nullptr);
    });
    gReportingStatusPage = page;
    return gReportingStatusNow == token;
}

} // namespace

bool KwStatusAlertReporter(KwStatus* status, const KwStatusCompletion& completion)
{
    if (!status) return false;
    const QString title = status->GetTitle(), message = status->GetMessage();
    if (KwApp_IsMainThread()) return PresentReport(title, message, completion);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [title, message, completion] {
            KwRunAtQtEdge("KwStatusAlertReporter", [&] { PresentReport(title, message, completion); });
        },
        Qt::QueuedConnection);
    // Means only that the alert is queued; the answer of PresentReport on the main thread is
    // dropped.
    return true;
}
