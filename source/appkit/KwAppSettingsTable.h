#pragma once

#include "core/KwSetting.h"

// The settings the application framework is the lowest reader or writer of (the rule in
// docs/ARCHITECTURE.md, Settings). Upper libraries use these declarations; none names the keys.
namespace KwAppSettingsTable {

// Launches of the application, and of each version (the version is the family's part).
inline constexpr KwSetting<int32_t> kLaunchCount{
    "KwApp-launch-count", KwSettingStore::NumberFile, 0, 0, 1 << 30, KwSettingRange::Clamp};
inline constexpr KwSettingFamily<int32_t> kVersionLaunchCount{
    {"KwApp-launch-count-", KwSettingStore::NumberFile, 0, 0, 1 << 30, KwSettingRange::Clamp}};
// The skin's own dark flag, read for skin modes of 2 and more.
inline constexpr KwSetting<bool> kDarkSkin{"dark-skin-ui", KwSettingStore::NumberFile, true};
// The rating prompt's counter of each executable and version ("<executable>-<version>" is the part);
// -1 never asks again.
inline constexpr KwSettingFamily<int32_t> kRateCounter{
    {"rateInAppStore-", KwSettingStore::NumberFile, 0, -1, 1 << 24, KwSettingRange::ToDefault}};
// The user answered the satisfaction survey's first question with yes.
inline constexpr KwSetting<bool> kCustomerHappy{"customer-happy", KwSettingStore::NumberFile, false};
// The kept scroll position of a named view (the view's name is the part); FLT_MAX for its end.
inline constexpr KwSettingFamily<float> kScrollPosition{{"", KwSettingStore::NumberFile, 0.0f}};

} // namespace KwAppSettingsTable
