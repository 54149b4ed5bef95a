#pragma once

#include "KwMem.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// Logs a refused array operation (kept out of the template).
void KwArrayLogFailure(const char* what, int index, int numberOfItems, int itemsCapacity);

// Growable array of records held by value. Storage comes from KwMemAlloc (a plain heap block) and grows
// to 2n + 1 slots for n items, so that appending is amortised constant time. Items are relocated with
// their move constructors (copy constructors for types whose move may throw) and destroyed from the
// last to the first. Indexes are not range-checked beyond refusing an insertion or removal outside the
// array (logged), so callers keep their indexes right.
//
// An insertion that cannot be made (a full array flagged dontAutoGrow, no memory, an index outside the
// array, an item whose copy throws) leaves the array unchanged, logs the failure and returns the calling
// thread's scratch item, reset to a default item, instead of null: callers that keep data test the
// answer with IsScratchItem, since whatever they write there is not stored.
//
// Not locked: one thread uses an array at a time.
template <class T>
class KwArray
{
    static_assert(alignof(T) <= alignof(std::max_align_t), "KwArray items must fit malloc's alignment");

public:
    int numberOfItems = 0;     // items in use
    int itemsCapacity = 0;     // slots allocated
    bool dontAutoGrow = false; // a non-empty array does not grow: inserting into a full one fails
    T* items = nullptr;        // the slots, a KwMemAlloc block; null when nothing is allocated

    KwArray() = default;

    // Allocates exactly as many slots as the other has items and copies them in order; when that cannot
    // be done the new array is left empty (and the failure logged). The dontAutoGrow flag is not copied.
    KwArray(const KwArray& other)
    {
        if (!CopyItemsFrom(other)) KwArrayLogFailure("copy failed", 0, other.numberOfItems, 0);
    }

    // Takes the other's storage, items and flag; the other is left empty.
    KwArray(KwArray&& other) noexcept
        : numberOfItems(std::exchange(other.numberOfItems, 0)),
          itemsCapacity(std::exchange(other.itemsCapacity, 0)), dontAutoGrow(other.dontAutoGrow),
          items(std::exchange(other.items, nullptr))
    {}

    // Replaces the items with copies of the other's (this array's dontAutoGrow flag stays); when the
    // copy cannot be made this array is left as it was (and the failure logged).
    KwArray& operator=(const KwArray& other)
    {
        if (this == &other) return *this;
        KwArray copy;
        if (!copy.CopyItemsFrom(other)) {
            KwArrayLogFailure("assignment failed", 0, other.numberOfItems, itemsCapacity);
            return *this;
        }
        TakeStorage(copy);
        return *this;
    }

    KwArray& operator=(KwArray&& other) noexcept
    {
        if (this == &other) return *this;
        TakeStorage(other);
        dontAutoGrow = other.dontAutoGrow;
        return *this;
    }

    ~KwArray() { Free(); }

    // Inserts a slot at index (0 to numberOfItems; numberOfItems appends) holding a copy of *item, or a
    // default item when item is null, and returns it. The pointer stays valid until the next insertion
    // or removal. item may point into this array. See the class comment for failures.
    T* NewItem(int index, const T* item = nullptr)
    {
        if (index < 0 || index > numberOfItems) return Refuse("insertion outside the array", index);
        if (numberOfItems == itemsCapacity) {
            if (numberOfItems > 0 && dontAutoGrow) return Refuse("insertion into a full array", index);
            if (!GrowWith(item)) return Refuse("insertion failed: no memory", index);
        } else if (!ConstructAt(items + numberOfItems, item)) {
            return Refuse("insertion failed: item not copied", index);
        }
        ++numberOfItems;
        // The new item was made in the first free slot; turn it into place.
        std::rotate(items + index, items + numberOfItems - 1, items + numberOfItems);
        return items + index;
    }

    // True when item is the scratch item that a failed NewItem handed out.
    static bool IsScratchItem(const T* item) { return item == &Scratch(); }

    // Destroys the item at index and moves the items after it down by one slot. False (and logged) for
    // an index outside the array.
    bool RemoveItem(int index)
    {
        if (index < 0 || index >= numberOfItems) {
            KwArrayLogFailure("removal outside the array", index, numberOfItems, itemsCapacity);
            return false;
        }
        std::move(items + index + 1, items + numberOfItems, items + index);
        std::destroy_at(items + numberOfItems - 1);
        --numberOfItems;
        return true;
    }

    // Removes every item, the last first; the storage stays allocated.
    void RemoveAll()
    {
        while (numberOfItems > 0) {
            --numberOfItems;
            std::destroy_at(items + numberOfItems);
        }
    }

    // Removes every item, the last first, and frees the storage.
    void Free()
    {
        RemoveAll();
        std::free(items);
        items = nullptr;
        itemsCapacity = 0;
    }

    // Orders two items for SortItems: a goes before b when compare(&a, &b) is negative.
    template <class Compare>
    struct ItemsComparer
    {
        Compare& compare;
        bool operator()(const T& a, const T& b) const { return compare(&a, &b) < 0; }
    };

    // Sorts the items in place (not stable) with a comparer taking two const T pointers and answering
    // an int, negative when the first belongs before the second. The comparer must be a consistent
    // ordering.
    template <class Compare>
    void SortItems(Compare compare)
    {
        if (numberOfItems > 1) std::sort(items, items + numberOfItems, ItemsComparer<Compare>{compare});
    }

    T* begin() { return items; }
    T* end() { return items + numberOfItems; }
    const T* begin() const { return items; }
    const T* end() const { return items + numberOfItems; }

private:
    // The calling thread's scratch item; lives until the thread ends.
    static T& Scratch()
    {
        thread_local T scratch{};
        return scratch;
    }

    T* Refuse(const char* why, int index)
    {
        KwArrayLogFailure(why, index, numberOfItems, itemsCapacity);
        T& scratch = Scratch();
        try {
            scratch = T();
        } catch (...) {}
        return &scratch;
    }

    // Bytes of count slots, or -1 when they do not fit an int.
    static int SlotBytes(std::int64_t count)
    {
        // NOLINTNEXTLINE(bugprone-sizeof-expression): T may be a pointer type; its slot is a pointer
        if (count > INT_MAX || sizeof(T) > size_t(INT_MAX)) return -1;
        // NOLINTNEXTLINE(bugprone-sizeof-expression)
        const std::int64_t bytes = count * std::int64_t(sizeof(T));
        return bytes > INT_MAX ? -1 : int(bytes);
    }

    static bool ConstructAt(T* slot, const T* item)
    {
        try {
            if (item)
                ::new (static_cast<void*>(slot)) T(*item);
            else
                ::new (static_cast<void*>(slot)) T();
            return true;
        } catch (...) {
            return false;
        }
    }

    // Moves the items into 2n + 1 fresh slots, with the new item already made in slot n; the old
    // storage is released only when all of that worked, so item may point into it.
    [[nodiscard]] bool GrowWith(const T* item)
    {
        const std::int64_t capacity = 2 * std::int64_t(numberOfItems) + 1;
        const int bytes = SlotBytes(capacity);
        T* fresh = nullptr;
        if (bytes < 0 || !KwMemAlloc(&fresh, bytes)) return false;
        if (!ConstructAt(fresh + numberOfItems, item)) {
            std::free(fresh);
            return false;
        }
        if constexpr (std::is_nothrow_move_constructible_v<T> || !std::is_copy_constructible_v<T>) {
            std::uninitialized_move(items, items + numberOfItems, fresh);
        } else {
            try {
                std::uninitialized_copy(items, items + numberOfItems, fresh);
            } catch (...) {
                std::destroy_at(fresh + numberOfItems);
                std::free(fresh);
                return false;
            }
        }
        std::destroy(items, items + numberOfItems);
        std::free(items);
        items = fresh;
        itemsCapacity = int(capacity);
        return true;
    }

    // Copies the other's items into exact fresh storage of this array, which holds none.
    [[nodiscard]] bool CopyItemsFrom(const KwArray& other)
    {
        if (other.numberOfItems == 0) return true;
        const int bytes = SlotBytes(other.numberOfItems);
        T* fresh = nullptr;
        if (bytes < 0 || !KwMemAlloc(&fresh, bytes)) return false;
        try {
            std::uninitialized_copy(other.items, other.items + other.numberOfItems, fresh);
        } catch (...) {
            std::free(fresh);
            return false;
        }
        items = fresh;
        numberOfItems = itemsCapacity = other.numberOfItems;
        return true;
    }

    // Frees this array's items and storage and takes the other's (its flag stays with it).
    void TakeStorage(KwArray& other) noexcept
    {
        Free();
        numberOfItems = std::exchange(other.numberOfItems, 0);
        itemsCapacity = std::exchange(other.itemsCapacity, 0);
        items = std::exchange(other.items, nullptr);
    }
};
