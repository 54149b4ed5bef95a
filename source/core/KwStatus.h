#pragma once

#include "KwService.h"
#include "KwStr.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <functional>

class KwFilePath;
class QDateTime;

// The system's own error codes, all in the POSIX domain. Other codes are the errno values of
// failed system calls.
inline constexpr int KW_ERR_FAILED = -1;  // a failure without a specific code
inline constexpr int KW_ERR_BAD_PATH = 2; // missing or invalid path
inline constexpr int KW_ERR_IO = 5;       // input/output error
inline constexpr int KW_ERR_NO_MEMORY = 12;
inline constexpr int KW_ERR_MALFORMED = 79; // malformed stored data
inline constexpr int KW_ERR_CANCELLED = 89;

// Error domains, kept as the names the error codes come from, so that codes of each source
// (cancellation among them) are recognised as such.
inline constexpr char KW_DOMAIN_POSIX[] = "NSPOSIXErrorDomain";
inline constexpr char KW_DOMAIN_COCOA[] = "NSCocoaErrorDomain";
inline constexpr char KW_DOMAIN_URL[] = "NSURLErrorDomain";
inline constexpr char KW_DOMAIN_LOCATION[] = "kCLErrorDomain";
inline constexpr char KW_DOMAIN_PHOTOS[] = "PHPhotosErrorDomain";

// Keys of the related values of a status.
inline constexpr char KW_KEY_DEBUG_DESCRIPTION[] = "NSDebugDescription"; // description of the unit of work
inline constexpr char KW_KEY_FAILURE_MESSAGE[] = "NSLocalizedFailure";   // the failure message
inline constexpr char KW_KEY_FILE_PATH[] = "NSFilePath";                 // path of the file concerned
inline constexpr char KW_KEY_URL[] = "NSURL";                            // URL of the file concerned
inline constexpr char KW_KEY_TITLE[] = "<TITLE>";
inline constexpr char KW_KEY_TECH_DETAILS[] = "<TECH-DETAILS>";
inline constexpr char KW_KEY_FILE_ACCESS_ID[] = "<FILE-ACCESS-ID>";
inline constexpr char KW_KEY_TIME_LIMIT[] = "<TIME-LIMIT>";
inline constexpr char KW_KEY_RESULT[] = "<RESULT>";
inline constexpr char KW_KEY_THROW_ON_ERROR[] = "<THROW-ON-ERROR>";
inline constexpr char KW_KEY_AUTO_FLUSH[] = "AUTO-FLUSH";

// The error record of a status: domain, code and related values by key.
struct KwError
{
    QString domain;
    int code = 0;
    QVariantMap userInfo;
};

class KwStatus;
// Called when a report is dismissed, with a null status.
using KwStatusCompletion = std::function<void(KwStatus*)>;

// How one unit of work went: success, failure or cancellation, with an error domain and code,
// a message and related values (the work's description, a title for the report, the file
// concerned, technical details). Operations take an optional KwStatus* as their last argument,
// record their failure in it and still return their own result, which is authoritative.
//
// Within one unit of work (BeginToWork .. EndWorkSuccess / EndWorkFailure / EndWorkCancel) the
// first failure wins; the next BeginToWork drops an earlier failure, so code that chains steps on
// one status tests IsFailure between them.
//
// KwStatus is also the exception type of the system: readers of stored data throw
// KwStatus(KW_ERR_MALFORMED), and a status set to throw on error (SetThrowOnError) throws a
// separate KwStatus with code -1 when its running unit fails. Catch it by reference.
class KwStatus
{
public:
    KwStatus() = default;
    // Records a failure with the code when it is not 0 and lies within -32768 to 32767 (empty
    // domain: POSIX); any other value, the unset value included, leaves the status successful.
    explicit KwStatus(int code, const QString& domain = QString());
    // Records a failure with code -1 and the message.
    explicit KwStatus(const KwStr& message);
    // Takes over the other's domain, code and related values when it holds a non-zero code; its
    // flags, job and times are not copied.
    KwStatus(const KwStatus& other);
    // Clear, then as the copy constructor.
    KwStatus& operator=(const KwStatus& other);
    ~KwStatus() = default;

    // Releases the error and the job, resets throwOnFailure, hasBeenReported and the times.
    // cancelIsSuccess and actionRunning keep their values. Answers true.
    bool Clear();

    // Units of work.
    void BeginToWork(const KwStr& description);
    void EndWorkSuccess();
    // Records a failure with the code (0 counts as -1); empty domain: the status's current
    // domain, else POSIX.
    void EndWorkFailure(int code, const QString& domain = QString());
    // Records the error's domain and code (-1 when its code is 0) with its related values.
    void EndWorkFailure(const KwError& error);
    // Records the other status's failure (code -1 when it holds none).
    void EndWorkFailure(const KwStatus& other);
    // Records a failure with code -1 and the message.
    void EndWorkFailure(const KwStr& message);
    // Ends a running unit as cancelled (code 89, POSIX domain) unless it already holds a
    // cancellation; does nothing outside a running unit.
    void EndWorkCancel();

    bool IsSuccess() const;
    bool IsFailure() const { return !IsSuccess(); }
    bool IsCancel() const { return IsCancel(GetError()); }
    bool IsRunning() const { return workStartTime != 0 && workDuration == 0; }

    // The error record; null before anything was recorded.
    const KwError* GetError() const { return hasError ? &error : nullptr; }
    int GetCode() const { return hasError ? error.code : 0; }
    QString GetDomain() const { return hasError ? error.domain : QString(); }

    // True when the error matches a row of the cancellation table: POSIX 89, Cocoa 3072,
    // URL -999 and -1012, Core Location 10 and 15, Photos 3072.
    static bool IsCancel(const KwError* error);
    // False for a null error; an empty domain means POSIX and an error without domain counts as
    // POSIX; the domains must be equal (case-sensitive); a null or empty (0-ended) code list
    // matches any code, else the error's code must be in it.
    static bool DoesMatch(const KwError* error, const QString& domain, const int* codes);
    // False for a null error; code -1 or the unset value stand for the error's own code (when not
    // 0); an empty domain stands for its own domain; true when code and domain (ignoring case) agree.
    static bool IsError(const KwError* error, int code, const QString& domain = QString());

    // Related values. A null (invalid) value removes the key; a status without error gets one
    // (POSIX domain, code 0); domain and code stay as they are.
    void SetRelatedNSObj(const QString& key, const QVariant& value);
    void SetNSErrorVal(const QString& key, const QVariant& value) { SetRelatedNSObj(key, value); }
    QVariant GetRelatedNSObj(const QString& key, const QVariant& fallback = QVariant()) const;
    bool GetRelatedBool(const QString& key, bool fallback) const;
    void SetTitle(const KwStr& title);
    void SetTechDetails(const KwStr& details);
    void SetThrowOnError(bool throwOnError);
    // Seconds allowed for the unit; -1, not-a-number and the unset value store 30.
    void SetWorkTimeLimit(double seconds);

    // The file of the unit: the path's text (under KW_KEY_FILE_PATH, the empty text for an empty
    // path), its URL (KW_KEY_URL) when one can be made, and the details (KW_KEY_TECH_DETAILS) when
    // not empty.
    void SetRelatedFile(const KwFilePath& path, const KwStr& details = KwStr());
    // The descriptor of the unit (KW_KEY_FILE_ACCESS_ID); the file layer closes it on failure.
    void SetRelatedFile(int fd);
    // Writes the recorded descriptor to *fd (0 when none); returns the related file's path: the path
    // of the URL when there is one, else the recorded text, else "".
    QString GetRelatedFile(int* fd = nullptr) const;

    // The title of a report: the stored title, else the localised "KW-STATUS > ERROR-1".
    QString GetTitle() const;
    // Null without error; else the recorded message (for a system error without one, its reason in words
    // with the folder of the related file, KwSystemErrorMessage; else a generic text naming domain and
    // code), followed by "\n\n[ERROR# <code>:0x<CODE>]" when the code is neither 0 nor -1.
    QString GetMessage() const;
    // The description of the current unit of work; null when absent or empty.
    QString GetLastWork() const;

    // Shows this status to the user when it failed and has not been shown yet: hands it to
    // gCurrentStatusReporter with the completion and keeps the reporter's answer in hasBeenReported
    // (false when no reporter is installed). Answers whether the report is up now; false when nothing
    // was reported.
    bool Report(const KwStatusCompletion& completion = {});
    // Shows a failure of the caller's own to the user through the reporter: a failure (code -1) whose
    // message is the message, or the title when the message is empty (the title of the report is then
    // the default one). Answers whether the report is up. The status handed to the reporter ends with
    // the call.
    static bool ReportToUser(const KwStr& title, const KwStr& message,
                             const KwStatusCompletion& completion = {});

    bool throwOnFailure = false;
    // When true a cancellation counts as success for IsSuccess and IsFailure.
    bool cancelIsSuccess = false;
    // True once the failure was handed to the reporter; cleared by BeginToWork and Clear.
    bool hasBeenReported = false;
    bool actionRunning = false;
    // Run once when a running unit ends in failure; released by BeginToWork and Clear.
    std::function<void(KwStatus*)> asyncResultJob;
    // Start of the running unit, seconds since 2001-01-01 UTC; 0 when no unit was begun.
    double workStartTime = 0;
    // 0 while the unit runs; then the elapsed time plus 0.01 s.
    double workDuration = 0;

private:
    void Record(const KwError* given, int code, const QString& domain, const KwStr& message);
    KwError& EnsureError();

    bool hasError = false;
    KwError error;
};

// The reporter that shows a failed status to the user. It answers whether the report is up
// (the caller stores that in hasBeenReported) and calls the completion, when given, with a null
// status once the report is dismissed; it must not keep the status pointer after it returns. The
// default, KwStatusAlertReporter (KwStatusReporter.h), shows an alert through the application
// framework's alert service; KwStatusLogReporter writes the title and message to the debug log.
using KwStatusReporter = bool (*)(KwStatus* status, const KwStatusCompletion& completion);
extern KwService<KwStatusReporter> gCurrentStatusReporter;
bool KwStatusLogReporter(KwStatus* status, const KwStatusCompletion& completion);

// The reference date 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
inline constexpr double kKwReferenceDateUnixSeconds = 978307200.0;
// Current time in seconds since the reference date.
double KwGetReferenceTime();
// A date in seconds since the reference date, to the millisecond; 0 for an invalid date.
double KwReferenceTimeOf(const QDateTime& date);
