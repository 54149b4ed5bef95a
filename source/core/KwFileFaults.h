#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <mutex>

// A test seam of the safe save: when set, KwFileSave and KwFileCopy ask it with the target's path before
// they write, and a non-zero errno that it answers (ENOSPC: a full disk) makes that write fail with it,
// leaving the file that stood there whole. Never set outside tests. Saves run on worker threads while a
// test sets or clears the seam on its own: both go through one lock, and a save keeps the seam it read.
namespace KwFileFaults {

using Fault = std::function<int(const QString& target)>;

namespace detail {
inline std::mutex lock;
inline std::shared_ptr<const Fault> fault;
} // namespace detail

// Sets the seam (an empty one: none). Any thread.
inline void Set(Fault fault)
{
    std::shared_ptr<const Fault> made = fault ? std::make_shared<const Fault>(std::move(fault)) : nullptr;
    const std::lock_guard<std::mutex> hold(detail::lock);
    detail::fault = std::move(made);
}

// The errno the seam answers for a write to the target; 0 without a seam. Any thread.
inline int Check(const QString& target)
{
    std::shared_ptr<const Fault> fault;
    {
        const std::lock_guard<std::mutex> hold(detail::lock);
        fault = detail::fault;
    }
    return fault ? (*fault)(target) : 0;
}

} // namespace KwFileFaults
