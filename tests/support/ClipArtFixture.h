#pragma once

#include "model/ClipArtStore.h"

#include <vector>

// Puts test items at the front of the application's clip-art catalogue (so that they win every look-up)
// for the life of the object.
class ClipArtFixture
{
public:
    ClipArtFixture() = default;
    ClipArtFixture(const ClipArtFixture&) = delete;
    ClipArtFixture& operator=(const ClipArtFixture&) = delete;
    ~ClipArtFixture()
    {
        KwArray<ClipArt>& items = GetClipArtStore().items;
        for (double id : added_)
            for (int i = 0; i < items.numberOfItems; ++i)
                if (items.items[i].id == id) {
                    items.RemoveItem(i);
                    break;
                }
    }
    // An item outside every folder (a border frame) unless a folder is given.
    ClipArt& Add(double id, const char* fileName, float scale0 = 0, float pieceWidth = 0,
                 float pieceHeight = 0, double folderId = -1)
    {
        ClipArt* item = GetClipArtStore().items.NewItem(0);
        item->id = id;
        item->fileName = fileName;
        item->scale0 = scale0;
        item->pieceSize.Set(KwGSize{pieceWidth, pieceHeight});
        item->folderId = folderId;
        added_.push_back(id);
        return *item;
    }

private:
    std::vector<double> added_;
};
