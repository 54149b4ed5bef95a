#pragma once

#include <functional>
#include <memory>

class KwStatus;
struct KwError;

// The recovery attempter of a failed status, for code that offers the user recovery options with an
// error. No recovery is known: every attempt answers false, and the delegate forms do nothing.
class KwErrorRecoverer
{
public:
    // Told whether a recovery succeeded, with the caller's context.
    using RecoveryDelegate = std::function<void(bool recovered, void* context)>;

    static std::unique_ptr<KwErrorRecoverer> New(KwStatus* status);

    // False: the error cannot be recovered from.
    bool AttemptRecovery(const KwError& error, int optionIndex);
    // Does nothing; the delegate is not called.
    void AttemptRecovery(const KwError& error, int optionIndex, const RecoveryDelegate& delegate,
                         void* context);
    // Does nothing.
    void DidPresentErrorWithRecovery(bool recovered, void* context);

    KwStatus* GetStatus() const { return status; }

private:
    explicit KwErrorRecoverer(KwStatus* status) : status(status) {}
    KwStatus* status;
};
