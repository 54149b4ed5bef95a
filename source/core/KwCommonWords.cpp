#include "KwCommonWords.h"

#include "KwStringTable.h"

#include <array>

namespace {

constexpr int kCount = static_cast<int>(KwCommonWord::Count);

constexpr const char* kKeys[kCount] = {
#define KW_COMMON_WORD_KEY(word) "COMMON_STR_" #word,
    KW_COMMON_WORDS(KW_COMMON_WORD_KEY)
#undef KW_COMMON_WORD_KEY
};

} // namespace

const char* KwCommonStrKey(KwCommonWord word)
{
    const int index = static_cast<int>(word);
    return index >= 0 && index < kCount ? kKeys[index] : "";
}

const QString& KwCommonStr(KwCommonWord word)
{
    static const std::array<QString, kCount> words = [] {
        std::array<QString, kCount> loaded;
        const KwStringTable& table = KwStringTable::Main();
        for (int i = 0; i < kCount; ++i) loaded[i] = table.Lookup(QString::fromLatin1(kKeys[i]));
        return loaded;
    }();
    static const QString none;
    const int index = static_cast<int>(word);
    return index >= 0 && index < kCount ? words[index] : none;
}
