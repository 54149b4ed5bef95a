#pragma once

#include <mutex>
#include <vector>

// The ids of the watermarks whose layout, picture or tiles are being produced: three lists shared by
// the main thread and the picture-loading queue, each change under one lock. An id may be listed more
// than once (a request running and one waiting). Every call takes constant time.
class CanvasPendingIds
{
public:
    enum List
    {
        Layout = 0, // updateWatermarkIds
        Image = 1,  // updateWatermarkImageIds
        Tiles = 2,  // updateWatermarkTilesIds
    };

    static void Add(List list, double id);
    // Takes one occurrence of the id out; false when it was not listed.
    static bool RemoveOne(List list, double id);
    static int Count(List list);
    static int CountOf(List list, double id);
    // A copy of the list (each id as often as it is listed, in no particular order).
    static std::vector<double> Get(List list);
    // True while any list holds an id.
    static bool AnyPending();
    // Empties every list (tests).
    static void Clear();

    // Tiles: adds the id when it is listed at most once (one build running, none waiting).
    static bool AddTilesRequest(double id);
};
