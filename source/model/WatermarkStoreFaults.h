#pragma once

#include <functional>

// A test seam of the watermark folders: when set, it is asked before each step that writes a picture
// or moves a folder ("write-picture", "copy-undo", "rename-undo", "rename-folder", "rename-copy",
// "rename-back") and makes that step fail when it answers true. Never set outside tests.
namespace WatermarkStoreFaults {
inline std::function<bool(const char* step)> inject;
}
