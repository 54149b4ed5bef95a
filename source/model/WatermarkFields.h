#pragma once

#include "Watermark.h"
#include "WatermarkKind.h"

#include <cstdint>
#include <limits>
#include <span>
#include <variant>

// The fields of Watermark described once: the key each one has in the store file and in packages, the
// kinds that write and read it, the value a reader takes when the key is missing, whether IsEqual
// compares it, the range of its values, the string-table key of its label and the value a new record
// starts with. The store's writer and reader, IsEqual, the new records' values, the load's repairs and
// the editors' controls walk this table instead of lists of their own.
//
// Rows stand in the order the writer puts the keys into a section. A field that the file keeps in two
// places (the crop's size beside the pictures' size, the cover's scale, the third colour of arc text and
// of vector art) has one row per place, for disjoint kinds; the second is marked kPlacement.
struct WatermarkField
{
    using Member = std::variant<std::monostate, bool Watermark::*, int32_t Watermark::*, float Watermark::*,
                                double Watermark::*, KwStr Watermark::*, PhotoFilter Watermark::*>;

    // Bit masks over the kind numbers (WatermarkKindSet's bits).
    using Kinds = uint32_t;
    static constexpr Kinds Kind(int32_t type) { return WatermarkKindSet::Of({type}).Bits(); }
    static constexpr Kinds kAllKinds = WatermarkKindSet::All().Bits();

    enum Flags : uint32_t
    {
        kNone = 0,
        kCompared = 1 << 0,       // IsEqual compares it
        kPlacement = 1 << 1,      // another place of a field of an earlier row (never compared twice)
        kReadByHand = 1 << 2,     // the reader reads it itself (names, ids, kinds, conversions)
        kWriteIfNonZero = 1 << 3, // written only when not 0
        kWriteIfNotNegative = 1 << 4,
        kOneIsTrue = 1 << 5,        // an integer written as a boolean: true for 1
        kNotStored = 1 << 6,        // no key: kept in memory only, or in a file of its own
        kKindName = 1 << 7,         // the kind, written as its store name
        kOutsideIsMissing = 1 << 8, // a number outside the range takes the missing value (not the nearer end)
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
    // The range of a number: the editors' control runs over it and the load's repairs bring a value back
    // into it (a value that is not finite becomes the missing value). Every float and double field has
    // one. No range when minimum > maximum.
    double minimum = 1;
    double maximum = 0;
    const char* labelKey = nullptr; // the string-table key of the field's label in the editors
    // The value every new record starts with before its kind's own values (WatermarkKind::setNewDefaults);
    // not a number: the record's own (zero).
    double newValue = std::numeric_limits<double>::quiet_NaN();

    bool Writes(int32_t type) const { return WatermarkKindSet::FromBits(writeKinds).Contains(type); }
    bool Reads(int32_t type) const { return WatermarkKindSet::FromBits(readKinds).Contains(type); }
    bool Has(uint32_t flag) const { return (flags & flag) != 0; }
    bool HasRange() const { return minimum <= maximum; }
    bool HasNewValue() const { return newValue == newValue; }
};

// Every row, in the writer's order.
std::span<const WatermarkField> GetWatermarkFields();

// The row that a kind reads a member through (its first place for the kind), or null.
const WatermarkField* FindWatermarkField(WatermarkField::Member member, int32_t type);

// Sets every number and switch that carries a new-record value to that value (Watermark::SetNewDefaults,
// before the kind's own values).
void ApplyWatermarkFieldNewValues(Watermark& record);

// Brings every number of the record's kind that has a range back into it: a value outside is clamped (or
// takes the missing value, kOutsideIsMissing), a value that is not finite takes the field's missing value
// (clamped too). Answers whether anything changed.
bool RepairWatermarkFieldRanges(Watermark& record);
