/*
 * Derives the bar's buttons and badges from one snapshot of the page, mostly from the remaining
 * items and the active watermarks.
 */
#include "CatalystBottomBarState.h"

#include "media/KwMediaAssetType.h"

CatalystBottomBarState CatalystBottomBarState::Compute(const Input& input)
{
    CatalystBottomBarState state;
    // The current item counts as remaining: 5 items at index 1 leave 4.
    state.remaining = input.itemCount > 0 ? input.itemCount - input.currentIndex : 0;
    const int active = input.activeWatermarks;
    state.editEnabled = active > 0;
    state.watermarksBadgeValue = active;
    state.watermarksBadgeShown = active >= 1;
    state.exportEnabled = state.remaining >= 1;
    state.copyEnabled = input.hasPhotoToWatermark;
    state.folderEnabled = input.outputFolderKnown;
    state.exportBadgeValue = state.remaining;
    state.exportBadgeShown = state.remaining >= 1;
    state.infoEnabled = state.remaining >= 1;
    const KwMediaAssetType type = KwMediaAssetType::FromInt64(input.currentType);
    // Code 0 never warns, a negative code does, and a positive one only with the mismatch flag.
    state.warningBadgeShown = state.remaining > 0 && type.code != 0 &&
                              (type.code < 0 || (type.flags & KW_MEDIA_FLAG_MISMATCH) != 0);
    return state;
}
