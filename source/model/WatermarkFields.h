#pragma once

#include "Watermark.h"

#include <cstdint>
#include <span>
#include <variant>

// The fields of Watermark described once: the key each one has in the store file and in packages, the
// kinds that write and read it, the value a reader takes when the key is missing, and whether IsEqual
// compares it. The store's writer and reader, IsEqual and the editors walk this table instead of lists of
// their own.
//
// Rows stand in the order the writer puts the keys into a section. A field that the file keeps in two
// places (the crop's size beside the pictures' size, the cover's scale, the third colour of arc text and
// of vector art) has one row per place, for disjoint kinds; the second is marked kPlacement.
struct WatermarkField
{
    using Member = std::variant<std::monostate, bool Watermark::*, int32_t Watermark::*, float Watermark::*,
                                double Watermark::*, KwStr Watermark::*, PhotoFilter Watermark::*>;

    // Bit masks over the kind numbers 0 to 14.
    using Kinds = uint32_t;
    static constexpr Kinds Kind(int32_t type) { return Kinds(1) << type; }
    static constexpr Kinds kAllKinds = 0x7FFF;

    enum Flags : uint32_t
    {
        kNone = 0,
        kCompared = 1 << 0,       // IsEqual compares it
        kPlacement = 1 << 1,      // another place of a field of an earlier row (never compared twice)
        kReadByHand = 1 << 2,     // the reader reads it itself (names, ids, kinds, conversions)
        kWriteIfNonZero = 1 << 3, // written only when not 0
        kWriteIfNotNegative = 1 << 4,
        kOneIsTrue = 1 << 5, // an integer written as a boolean: true for 1
        kNotStored = 1 << 6, // no key: kept in memory only, or in a file of its own
        kKindName = 1 << 7,  // the kind, written as its store name
    };

    const char* key; // the stored key; null for kNotStored
    Member member;   // the field; monostate for keys that the writer derives (kReadByHand)
    Kinds writeKinds;
    Kinds readKinds;
    double missingNumber;          // the reader's value of a missing number or boolean (1 true)
    const char* missingText;       // the reader's value of a missing text
    float Watermark::*missingFrom; // when set, a missing number reads as this field's value
    uint32_t flags;
    const char* (*derive)(const Watermark&); // the written text of a key that no field holds

    bool Writes(int32_t type) const { return type >= 0 && type <= 14 && (writeKinds & Kind(type)); }
    bool Reads(int32_t type) const { return type >= 0 && type <= 14 && (readKinds & Kind(type)); }
    bool Has(uint32_t flag) const { return (flags & flag) != 0; }
};

// Every row, in the writer's order.
std::span<const WatermarkField> GetWatermarkFields();
