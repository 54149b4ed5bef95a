#pragma once

#include "KwMediaAssetInfo.h"

#include "core/KwStr.h"

#include <QtCore/QUrl>

#include <variant>

// An item of the folder photo library (KwMediaLibrary), named by its id.
struct KwMediaLibraryAsset
{
    KwStr id;
};

// What the system photo picker hands over for one chosen file: the library item it is, when it lies in
// the folder library, and the chosen file.
struct KwMediaPickerResult
{
    KwStr assetIdentifier;
    QUrl fileURL;
};

// One thing that a picker, a drop or another program hands to the import (KwMediaAssets::InitWithPicks):
// an input item as it stands, a library item, a file URL, or a photo-picker result. The first pick of a
// list decides how the whole list is read.
using KwMediaPick = std::variant<KwMediaAssetDict, KwMediaLibraryAsset, QUrl, KwMediaPickerResult>;
