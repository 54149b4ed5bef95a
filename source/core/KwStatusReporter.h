#pragma once

#include "KwStatus.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <atomic>
#include <cstdint>

// The default status reporter: shows a failed status as one alert through the application framework's
// alert service (KwApp_PresentAlert) with the status's title, its message and one OK button. A second
// status reported while an alert is up gets an alert of its own; only a status's hasBeenReported flag
// keeps one status from being shown twice.
//
// Each report is known by a token, a number that no other report of the process gets, never by the
// address of its status: the status may be gone before its alert is dismissed. Called on another
// thread, the reporter copies the texts, hands the alert to the main thread and answers true.
bool KwStatusAlertReporter(KwStatus* status, const KwStatusCompletion& completion);

// The token of the report whose alert the default reporter shows now; 0 when none.
extern std::atomic<uint64_t> gReportingStatusNow;
// The alert page the default reporter presented last (null when the presenter answered none or the
// page is gone). Main thread only.
extern QPointer<QObject> gReportingStatusPage;
