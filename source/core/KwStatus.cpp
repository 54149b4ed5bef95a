/*
 * Keeps the outcome of a unit of work as an error record with timing, and turns it into text for a
 * report. The EndWork methods go through Record, which merges code, domain and related values and,
 * if a unit was running, stops its clock, runs asyncResultJob on failure and may throw. Without a
 * BeginToWork before it, a failure is merely stored. Title, time limit and throw-on-error sit in
 * the record's userInfo, so they are lost whenever the record is replaced or cleared. Report hands
 * a failure not yet reported to the installed reporter.
 */
#include "KwStatus.h"

#include "KwBaseText.h"
#include "KwCommonWords.h"
#include "KwDefs.h"
#include "KwPrint.h"
#include "KwSystemError.h"

#include <QtCore/QDateTime>

#include <cmath>

namespace {

// Also the fallback for an absent KW_KEY_RESULT, so Record treats a missing result and a stored
// 666 alike: both let the job run.
constexpr double kResultPending = 666.0;

QString Posix()
{
    return QString::fromLatin1(KW_DOMAIN_POSIX);
}

QString Key(const char* key)
{
    return QString::fromLatin1(key);
}

} // namespace

double KwGetReferenceTime()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kKwReferenceDateUnixSeconds;
}

// An invalid date gives the same 0 as the reference date itself, so a caller that must tell them
// apart checks the date first.
double KwReferenceTimeOf(const QDateTime& date)
{
    return date.isValid()
               ? static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0 - kKwReferenceDateUnixSeconds
               : 0.0;
}

KwStatus::KwStatus(int code, const QString& domain)
{
    if (code != 0 && code >= -32768 && code <= 32767) Record(nullptr, code, domain, KwStr());
}

KwStatus::KwStatus(const KwStr& message)
{
    Record(nullptr, KW_ERR_FAILED, QString(), message);
}

KwStatus::KwStatus(const KwStatus& other)
{
    if (other.GetCode() != 0) EndWorkFailure(other);
}

// Assigning to a status whose unit is running drops that unit: Clear releases its job without
// running it, and nothing is thrown. A source with code 0 brings none of its related values along,
// because copy takes over only failures.
KwStatus& KwStatus::operator=(const KwStatus& other)
{
    if (this == &other) return *this;
    const KwStatus copy(other);
    Clear();
    hasError = copy.hasError;
    error = copy.error;
    return *this;
}

bool KwStatus::Clear()
{
    hasError = false;
    error = KwError();
    asyncResultJob = nullptr;
    throwOnFailure = false;
    hasBeenReported = false;
    workStartTime = 0;
    workDuration = 0;
    return true;
}

// The record made here has code 0, so a title or other value can be attached before the work
// without turning the status into a failure.
KwError& KwStatus::EnsureError()
{
    if (!hasError) {
        error = KwError{Posix(), 0, {}};
        hasError = true;
    }
    return error;
}

void KwStatus::Record(const KwError* given, int code, const QString& domain, const KwStr& message)
{
    const KwError in = given ? *given : KwError(); // the given error may be our own
    const bool running = IsRunning();
    const QString oldDomain = hasError ? error.domain : QString();
    const QVariantMap oldInfo = hasError ? error.userInfo : QVariantMap();

    // A specific code beats a general one: a given error with code 5 that arrives with -1 is
    // recorded as 5, while one with code 0 leaves the -1.
    if ((code == 0 || code == KW_ERR_FAILED) && given && in.code != 0) code = in.code;
    QString newDomain = domain;
    if (newDomain.isEmpty()) {
        if (given && !in.domain.isEmpty())
            newDomain = in.domain;
        else if (!oldDomain.isEmpty())
            newDomain = oldDomain;
        else
            newDomain = Posix();
    }
    // Without a given error the old related values stay, so a title set before the work survives
    // the failure; a given error replaces them all.
    error = KwError{newDomain, code, given ? in.userInfo : oldInfo};
    hasError = true;
    if (!message.IsEmpty()) error.userInfo.insert(Key(KW_KEY_FAILURE_MESSAGE), message.GetQString());

    if (!running) return;
    // The added 0.01 keeps the duration from being 0 when a unit ends in the millisecond it began,
    // which IsRunning would take for a unit still under way.
    workDuration = KwGetReferenceTime() - workStartTime + 0.01;
    if (!IsFailure()) return;
    if (asyncResultJob && GetRelatedNSObj(Key(KW_KEY_RESULT), kResultPending).toDouble() == kResultPending) {
        // The result is set and the job moved out before the call, so a job that records on this
        // status again does not start itself a second time.
        SetRelatedNSObj(Key(KW_KEY_RESULT), false);
        const std::function<void(KwStatus*)> job = std::move(asyncResultJob);
        asyncResultJob = nullptr;
        job(this);
    }
    // Comes last, when the record is complete and the job has run. The thrown status is a new one
    // with code -1, so the real code and message are read from this status.
    if (GetRelatedBool(Key(KW_KEY_THROW_ON_ERROR), false)) throw KwStatus(KwStr());
}

void KwStatus::BeginToWork(const KwStr& description)
{
    const KwStr previous(GetRelatedNSObj(Key(KW_KEY_DEBUG_DESCRIPTION)).toString());
    KwStr work = !description.IsEmpty() ? description : !previous.IsEmpty() ? previous : KwStr(COMMON_STR_NA);
    const QString text = work.GetQString();
    // One closing mark goes: "Copying:" becomes "Copying" and "Wait..." becomes "Wait..", while a
    // lone "." stays because TrimSuffix does not empty a text.
    if (text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('!')) || text.endsWith(QLatin1Char(':')))
        work.TrimSuffix(1);

    // With the start at 0 IsRunning is false, so the Record call below only stores and neither
    // runs the old job nor throws.
    workStartTime = 0;
    workDuration = 0;
    // A non-zero code has the whole record replaced, so title, time limit and throw-on-error must
    // be set again for the new unit; with code 0 they carry over.
    if (GetCode() != 0) {
        error = KwError{Posix(), 0, {}};
        hasError = true;
    } else {
        const KwError own = hasError ? error : KwError{Posix(), 0, {}};
        Record(&own, 0, QString(), KwStr());
    }
    error.userInfo.insert(Key(KW_KEY_DEBUG_DESCRIPTION), work.GetQString());

    // A job for this unit has to be set after BeginToWork, since one set earlier is released here.
    asyncResultJob = nullptr;
    workStartTime = KwGetReferenceTime();
    hasBeenReported = false;
}

void KwStatus::EndWorkSuccess()
{
    if (!IsRunning() || IsFailure()) return;
    const KwError own = hasError ? error : KwError{Posix(), 0, {}};
    Record(&own, 0, QString(), KwStr());
}

// The guard lets the first failure win. A cancellation under cancelIsSuccess is not a failure, so
// a later failure still replaces it.
void KwStatus::EndWorkFailure(int code, const QString& domain)
{
    if (IsFailure()) return;
    Record(nullptr, code == 0 ? KW_ERR_FAILED : code, domain, KwStr());
}

void KwStatus::EndWorkFailure(const KwError& given)
{
    if (IsFailure()) return;
    Record(&given, KW_ERR_FAILED, QString(), KwStr());
}

void KwStatus::EndWorkFailure(const KwStatus& other)
{
    if (IsFailure()) return;
    Record(other.GetError(), KW_ERR_FAILED, QString(), KwStr());
}

void KwStatus::EndWorkFailure(const KwStr& message)
{
    if (IsFailure()) return;
    Record(nullptr, KW_ERR_FAILED, QString(), message);
}

void KwStatus::EndWorkCancel()
{
    if (!IsRunning() || IsCancel()) return;
    // The domain is named because an empty one would keep the status's old domain, and 89 in the
    // Cocoa domain, for example, does not count as a cancellation in IsCancel.
    Record(nullptr, KW_ERR_CANCELLED, Posix(), KwStr());
}

bool KwStatus::IsSuccess() const
{
    if (GetCode() == 0) return true;
    return cancelIsSuccess && IsCancel();
}

bool KwStatus::IsCancel(const KwError* error)
{
    // Each list needs a code before its closing 0, since DoesMatch takes a list that starts with 0
    // as matching any code.
    static const int posix[] = {KW_ERR_CANCELLED, 0};
    static const int cocoa[] = {3072, 0};
    static const int url[] = {-999, -1012, 0};
    static const int location[] = {10, 15, 0};
    static const int photos[] = {3072, 0};
    return DoesMatch(error, Posix(), posix) ||
           DoesMatch(error, QString::fromLatin1(KW_DOMAIN_COCOA), cocoa) ||
           DoesMatch(error, QString::fromLatin1(KW_DOMAIN_URL), url) ||
           DoesMatch(error, QString::fromLatin1(KW_DOMAIN_LOCATION), location) ||
           DoesMatch(error, QString::fromLatin1(KW_DOMAIN_PHOTOS), photos);
}

bool KwStatus::DoesMatch(const KwError* error, const QString& domain, const int* codes)
{
    if (!error) return false;
    const QString wanted = domain.isEmpty() ? Posix() : domain;
    const QString actual = error->domain.isEmpty() ? Posix() : error->domain;
    if (wanted != actual) return false;
    if (!codes || !*codes) return true;
    for (; *codes; ++codes)
        if (*codes == error->code) return true;
    return false;
}

bool KwStatus::IsError(const KwError* error, int code, const QString& domain)
{
    if (!error) return false;
    // Asked for -1, an error with code 5 is compared as 5 with 5, so only the domain decides; an
    // error with code 0 does not match -1.
    if ((code == KW_ERR_FAILED || code == KW_UNSET_INT) && error->code != 0) code = error->code;
    const QString wanted = domain.isEmpty() ? error->domain : domain;
    return error->code == code && wanted.compare(error->domain, Qt::CaseInsensitive) == 0;
}

void KwStatus::SetRelatedNSObj(const QString& key, const QVariant& value)
{
    KwError& e = EnsureError();
    if (value.isValid())
        e.userInfo.insert(key, value);
    else
        e.userInfo.remove(key);
}

QVariant KwStatus::GetRelatedNSObj(const QString& key, const QVariant& fallback) const
{
    if (!hasError) return fallback;
    const auto it = error.userInfo.constFind(key);
    return it == error.userInfo.cend() ? fallback : it.value();
}

bool KwStatus::GetRelatedBool(const QString& key, bool fallback) const
{
    const QVariant value = GetRelatedNSObj(key);
    if (!value.isValid() || !value.canConvert<bool>()) return fallback;
    return value.toBool();
}

void KwStatus::SetTitle(const KwStr& title)
{
    SetRelatedNSObj(Key(KW_KEY_TITLE), title.GetQString());
}

void KwStatus::SetTechDetails(const KwStr& details)
{
    SetRelatedNSObj(Key(KW_KEY_TECH_DETAILS), details.GetQString());
}

void KwStatus::SetThrowOnError(bool throwOnError)
{
    SetRelatedNSObj(Key(KW_KEY_THROW_ON_ERROR), throwOnError);
}

void KwStatus::SetWorkTimeLimit(double seconds)
{
    if (std::isnan(seconds) || KwIsDefaultArg(seconds)) seconds = 30;
    SetRelatedNSObj(Key(KW_KEY_TIME_LIMIT), static_cast<float>(seconds));
}

QString KwStatus::GetTitle() const
{
    const QString title = GetRelatedNSObj(Key(KW_KEY_TITLE)).toString();
    return title.isEmpty() ? KwBaseText("KW-STATUS > ERROR-1") : title;
}

QString KwStatus::GetMessage() const
{
    if (!hasError) return QString();
    QString text = GetRelatedNSObj(Key(KW_KEY_FAILURE_MESSAGE)).toString();
    // A system error in words, with the folder of the file concerned.
    if (text.isEmpty() && error.code > 0 && DoesMatch(&error, Posix(), nullptr))
        text = KwSystemErrorMessage(error.code, GetRelatedFile());
    if (text.isEmpty()) text = KwStr(KwBaseText("KW-STATUS > FAILED"), error.domain, error.code).GetQString();
    // Code 79 adds "[ERROR# 79:0x4F]"; -1 adds nothing, as it only says that no specific code is
    // known.
    if (error.code != 0 && error.code != KW_ERR_FAILED)
        text = KwStr("%@\n\n[ERROR# %d:0x%X]", text, error.code, error.code).GetQString();
    return text;
}

QString KwStatus::GetLastWork() const
{
    const QString work = GetRelatedNSObj(Key(KW_KEY_DEBUG_DESCRIPTION)).toString();
    return work.isEmpty() ? QString() : work;
}

bool KwStatusLogReporter(KwStatus* status, const KwStatusCompletion& completion)
{
    if (status) KwPrint("%@: %@", status->GetTitle(), status->GetMessage());
    if (completion) completion(nullptr);
    return true;
}

bool KwStatus::Report(const KwStatusCompletion& completion)
{
    if (!IsFailure() || hasBeenReported) return false;
    // The flag is written after the reporter returns, so a completion called inside it, as
    // KwStatusLogReporter does, still finds the flag false. With no reporter it stays false and a
    // later Report can try again.
    hasBeenReported = gCurrentStatusReporter && gCurrentStatusReporter(this, completion);
    return hasBeenReported;
}

bool KwStatus::ReportToUser(const KwStr& title, const KwStr& message, const KwStatusCompletion& completion)
{
    KwStatus status(message.IsEmpty() ? title : message);
    if (!message.IsEmpty()) status.SetTitle(title);
    return status.Report(completion);
}
