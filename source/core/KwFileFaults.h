#pragma once

#include <QtCore/QString>

#include <functional>

// A test seam of the safe save: when set, KwFileSave asks it with the target's path before it writes,
// and a non-zero errno that it answers (ENOSPC: a full disk) makes that save fail with it, leaving the
// file that stood there whole. Never set outside tests.
namespace KwFileFaults {
inline std::function<int(const QString& target)> inject;
}
