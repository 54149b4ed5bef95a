/*
 * Gives watermark records their behaviour: the names of the kinds, the text limit, comparison, the
 * values of a new record and the reading of cover settings. What differs by kind comes from the
 * kind descriptors and what differs by field from the field table, so IsEqual and SetNewDefaults
 * name few members themselves. SetNewDefaults needs the type set beforehand. The only shared state
 * is the process-wide map of localised names, guarded by a mutex.
 */
#include "Watermark.h"

#include "WatermarkFields.h"
#include "WatermarkKind.h"
#include "WatermarkServices.h"

#include "core/KwLocalize.h"

#include <QtCore/QByteArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

std::vector<WatermarkDefaultName> GetDefaultWatermarkNames()
{
    // The localised texts, looked up once per key and kept for the process.
    static std::mutex lock;
    // A text stays as first localised, so a later change of language does not reach it. The rows
    // hold their own QString copies, usable after the mutex is released.
    static std::map<std::string, QString, std::less<>> texts;
    std::vector<WatermarkDefaultName> rows;
    const std::lock_guard<std::mutex> guard(lock);
    for (const WatermarkKind& kind : GetWatermarkKinds()) {
        // Kinds without a name key get no row, so a row's index does not give its kind.
        if (!kind.defaultNameKey || !*kind.defaultNameKey) continue;
        auto [text, added] = texts.try_emplace(kind.defaultNameKey);
        if (added) text->second = KwLocalize(QString::fromLatin1(kind.defaultNameKey));
        rows.push_back(WatermarkDefaultName{kind.type, kind.defaultNameKey, text->second});
    }
    return rows;
}

QString GetDefaultWatermarkName(int32_t type)
{
    for (const WatermarkDefaultName& row : GetDefaultWatermarkNames())
        if (row.type == type) return row.text;
    return QString();
}

QString Watermark::CutText(const QString& text)
{
    if (text.size() <= kMaxTextLength) return text;
    qsizetype length = kMaxTextLength;
    // With 10001 units and a high surrogate at index 9999, only 9999 units are kept, as half a
    // pair would be invalid UTF-16.
    if (text.at(length - 1).isHighSurrogate()) --length;
    return text.left(length);
}

KwStr Watermark::CutText(const KwStr& text)
{
    // A text of at most kMaxTextLength bytes has at most that many characters.
    if (strlen(text) <= size_t(kMaxTextLength)) return text;
    // More bytes need not mean too many characters: 6000 two-byte letters take 12000 bytes but
    // only 6000 units, so the QString overload does the real count.
    return KwStr(CutText(text.GetQString()));
}

bool Watermark::HasPicture() const
{
    return WatermarkKinds::HasPicture(type);
}

const char* Watermark::GetTypeName(int32_t type)
{
    const WatermarkKind* kind = GetWatermarkKind(type);
    return kind ? kind->storeName : "INVALID";
}

int32_t Watermark::GetTypeByName(const char* name)
{
    if (!name || !*name) return TYPE_NONE;
    for (const WatermarkKind& kind : GetWatermarkKinds())
        if (qstricmp(name, kind.storeName) == 0) return kind.type;
    return TYPE_NONE;
}

bool Watermark::IsEqual(const Watermark& o) const
{
    for (const WatermarkField& field : GetWatermarkFields()) {
        // A member with several rows is compared once, by the row without kPlacement. The type
        // does not limit the comparison, so a difference in a field the kind does not use still
        // counts.
        if (!field.Has(WatermarkField::kCompared) || field.Has(WatermarkField::kPlacement)) continue;
        const bool same = std::visit(
            [&](auto member) {
                using Member = decltype(member);
                if constexpr (std::is_same_v<Member, std::monostate>) {
                    return true;
                } else {
                    const auto& mine = this->*member;
                    const auto& theirs = o.*member;
                    using Value = std::decay_t<decltype(mine)>;
                    if constexpr (std::is_same_v<Value, KwStr> || std::is_same_v<Value, PhotoFilter>)
                        return mine.IsEqual(theirs);
                    else
                        return mine == theirs;
                }
            },
            field.member);
        if (!same) return false;
    }
    return true;
}

void Watermark::SetNewDefaults(const KwStr& filterName)
{
    // The values every kind starts with (the field table's new-record values), then those of the kind.
    selected = true;
    ApplyWatermarkFieldNewValues(*this);
    if (const WatermarkKind* kind = GetWatermarkKind(type)) kind->setNewDefaults(*this, filterName);
    // The store file keeps the shadow and the tint by their strengths alone (on when above 0): a new
    // record holds what it reads back as.
    if (!shadow || !(shadowK > 0)) {
        // The table gives shadow 0 and shadowK 0.5, so a kind that leaves both alone ends with
        // shadowK 0. The negated test also catches NaN.
        shadow = false;
        shadowK = 0;
    }
    if (!imageTinted || !(imageTintK > 0)) {
        imageTinted = false;
        imageTintK = 0;
    }
}

float Watermark::GetCoverIntensity() const
{
    // Strength 0 gives 12, 0.5 gives 24 and 1 gives 36; a strength of 3 is clamped and gives 36
    // too.
    const float strength = std::clamp(coverStrength, 0.0f, 1.0f);
    return 12 + 24 * strength;
}

float Watermark::GetCoverScale() const
{
    return imageScale > 0.0001f ? imageScale : 1.0f;
}

void Watermark::NormalizeCover()
{
    if (coverFillMode < 0 || coverFillMode > 3) coverFillMode = 0;
    if (coverShape < 0 || coverShape > 2) coverShape = 0;
    // Runs after the fill-mode check, so an unknown mode, by now 0, keeps placement 2.
    if (coverFillMode == 3 && coverPlacement == 2) coverPlacement = 1;
    auto finiteOr = [](float& value, float missing) {
        if (!std::isfinite(value)) value = missing;
    };
    finiteOr(coverWidth, 0.35f);
    finiteOr(coverHeight, 0.12f);
    finiteOr(coverCorners, 0.08f);
    finiteOr(coverStrength, 0.5f);
    finiteOr(x, 0);
    finiteOr(y, 0);
    finiteOr(angle, 0);
}
