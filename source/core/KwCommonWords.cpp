/*
 * Answers each common word from two arrays indexed by the enumerator: the keys, spelled from the
 * word list at compile time, and the texts, looked up by those keys in one pass on the first valid
 * call that finds a localiser installed.
 */
#include "KwCommonWords.h"

#include "KwLocalize.h"

#include <array>

namespace {

constexpr int kCount = static_cast<int>(KwCommonWord::Count);

// Adjacent literals join, so the entry OK becomes "COMMON_STR_" "OK", that is "COMMON_STR_OK".
constexpr const char* kKeys[kCount] = {
#define KW_COMMON_WORD_KEY(word) "COMMON_STR_" #word,
    KW_COMMON_WORDS(KW_COMMON_WORD_KEY)
#undef KW_COMMON_WORD_KEY
};

} // namespace

const char* KwCommonStrKey(KwCommonWord word)
{
    const int index = static_cast<int>(word);
    // A value outside the list, Count included, gives an empty C string, never null.
    return index >= 0 && index < kCount ? kKeys[index] : "";
}

const QString& KwCommonStr(KwCommonWord word)
{
    // The words are looked up once the string tables are installed; until then each is its key.
    static const std::array<QString, kCount> keys = [] {
        std::array<QString, kCount> made;
        for (int i = 0; i < kCount; ++i) made[i] = QString::fromLatin1(kKeys[i]);
        return made;
    }();
    static const QString none;
    const int index = static_cast<int>(word);
    if (index < 0 || index >= kCount) return none;
    if (KwLocalizerService().IsDefault()) return keys[index];
    // Reached only with a localiser in place, so the keys answered earlier are never kept as the
    // texts.
    static const std::array<QString, kCount> words = [] {
        std::array<QString, kCount> loaded;
        for (int i = 0; i < kCount; ++i) loaded[i] = KwLocalize(keys[i]);
        return loaded;
    }();
    return words[index];
}
