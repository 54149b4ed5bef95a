#pragma once

#include <cstdint>

// What the bottom bar shows for the page's state: which buttons are enabled and what the three badges
// say. A pure rule, so that the table of cases is tested without widgets.
struct CatalystBottomBarState
{
    // The page's state.
    struct Input
    {
        int itemCount = 0;        // items of the picked set (0 without one)
        int currentIndex = -1;    // currPhotoIndex
        int activeWatermarks = 0; // active watermarks of the store
        bool hasPhotoToWatermark = false;
        bool outputFolderKnown = false;
        int64_t currentType = 0; // the current item's media type value (code and flags)
    };

    int remaining = 0; // items from the current one on
    bool editEnabled = false, exportEnabled = false, copyEnabled = false, folderEnabled = false,
         infoEnabled = false;
    bool watermarksBadgeShown = false;
    int watermarksBadgeValue = 0;
    bool exportBadgeShown = false;
    int exportBadgeValue = 0;
    // The type warning on Photo Info: an unknown type or an extension that disagrees with the content.
    bool warningBadgeShown = false;

    static CatalystBottomBarState Compute(const Input& input);
    // The alpha of a button: 1 enabled, 0.4 disabled.
    static constexpr double ButtonAlpha(bool enabled) { return enabled ? 1.0 : 0.4; }
};
