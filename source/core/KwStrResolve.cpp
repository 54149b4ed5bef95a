/*
 * Prepares display texts in three passes: percent keywords, quotes, then backslash escapes.
 * Keywords come first, so quotes and escapes inside a keyword's value are resolved too. The
 * keyword list is the only shared state; SetPercentKeyword and ResolveKeywords both take
 * gKeywordsLock before touching it. Quotes are worked out in a std::string, and the caller's
 * buffer is written only when something changed.
 */
#include "KwStrResolve.h"

#include "KwAppServices.h"
#include "KwArray.h"
#include "KwCommonWords.h"
#include "KwFormat.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

// Marks are UTF-8 strings. A pair with two equal marks has no direction, so KwStrResolveQuotes
// alternates between opening and closing for it.
struct QuotePair
{
    const char* opening;
    const char* closing;
};

// In order; the guillemet pair is already resolved and is skipped.
constexpr QuotePair kOriginalQuotes[] = {
    {"\"", "\""},
    {"<<", ">>"},
    {"\xC2\xAB", "\xC2\xBB"},
    {"\xE2\x80\x9C", "\xE2\x80\x9D"},
};
constexpr const char* kOpen = "\xC2\xAB";  // «
constexpr const char* kClose = "\xC2\xBB"; // »

// The search resumes after the inserted text, so a replacement is not scanned again. from must not
// be empty, or it would match at each step without end.
void ReplaceAll(std::string& text, const std::string& from, const char* to)
{
    const size_t toLength = std::strlen(to);
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + toLength))
        text.replace(at, from.size(), to);
}

struct PercentKeyword
{
    KwStr keyword; // without the leading "%"
    KwStr value;
};

// The registered keywords in the order of registration, behind their lock.
std::mutex gKeywordsLock;
// Built on the first call, so the list is ready even for a registration made during static
// initialisation. Use the reference only while gKeywordsLock is held.
KwArray<PercentKeyword>& PercentKeywords()
{
    static KwArray<PercentKeyword> keywords;
    return keywords;
}

// With gKeywordsLock held.
void SetKeyword(const KwStr& keyword, const KwStr& value)
{
    KwStr name(keyword);
    if (name.GetChars() && name.GetChars()[0] == '%') name = KwStr(name.GetChars() + 1);
    // An empty name would make the search key a bare "%" and replace each percent sign of a text.
    if (name.IsEmpty()) return;
    KwArray<PercentKeyword>& keywords = PercentKeywords();
    PercentKeyword* record = nullptr;
    for (PercentKeyword& entry : keywords)
        if (entry.keyword.IsEqualNoCase(name)) record = &entry;
    if (!record) {
        record = keywords.NewItem(keywords.numberOfItems);
        if (KwArray<PercentKeyword>::IsScratchItem(record)) return;
        record->keyword = name;
    }
    // A known keyword gets the new value but keeps its place in the list, and so its turn in the
    // replacement order.
    record->value = value;
}

// Replaces the keywords of the text; true when anything was replaced.
bool ResolveKeywords(QString& text)
{
    // Held for the whole pass. The mutex is not recursive, so the built-in keywords below go
    // through SetKeyword; SetPercentKeyword would lock it a second time.
    const std::lock_guard<std::mutex> lock(gKeywordsLock);
    if (PercentKeywords().numberOfItems == 0 && !gAppName.isEmpty()) {
        SetKeyword("%OK", COMMON_STR_OK);
        SetKeyword("%CANCEL", COMMON_STR_CANCEL);
        SetKeyword("%APP_NAME", KwApp_GetName(true));
        SetKeyword("%APP_VERSION", gAppVersion);
    }
    bool replaced = false;
    for (const PercentKeyword& entry : PercentKeywords()) {
        const QString key = QLatin1Char('%') + entry.keyword.GetQString();
        const QString value = entry.value.GetQString();
        // Searching on behind the inserted value keeps a value that contains its own keyword from
        // looping. Keywords later in the list do see that value and can replace parts of it.
        for (qsizetype at = text.indexOf(key, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(key, at + value.size(), Qt::CaseInsensitive)) {
            text.replace(at, key.size(), value);
            replaced = true;
        }
    }
    return replaced;
}

} // namespace

void KwStr::SetPercentKeyword(const KwStr& keyword, const KwStr& value)
{
    const std::lock_guard<std::mutex> lock(gKeywordsLock);
    SetKeyword(keyword, value);
}

QString KwStrResolve(const KwStr& text)
{
    KwStr work(text);
    if (gOSVersion > 0 && gOrientation != 0) {
        QString keyed = work.GetQString();
        if (ResolveKeywords(keyed)) work = KwStr(keyed);
    }
    work.ResolveQuotes();
    QString resolved = work.GetQString();
    resolved.replace(QLatin1String("\\t"), QLatin1String("    "));
    resolved.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return resolved;
}

bool KwStrResolveQuotes(char* text, int size)
{
    if (!text || !*text || size <= 0) return false;
    std::string work(text);
    bool changed = false;
    for (const QuotePair& pair : kOriginalQuotes) {
        if (std::strcmp(pair.opening, kOpen) == 0) continue;
        const std::string opening = pair.opening, closing = pair.closing;
        const size_t first = work.find(opening);
        if (first == std::string::npos) continue;
        // An opening mark with no closing mark after it stays as typed, so the inch sign in 5" is
        // kept.
        if (work.find(closing, first + opening.size()) == std::string::npos) continue;
        if (opening == closing) {
            bool open = true;
            // Marks alternate from the start of the text: "a" "b" becomes «a» «b», and an odd last
            // mark becomes an opening one.
            for (size_t at = work.find(opening); at != std::string::npos; at = work.find(opening, at)) {
                const char* mark = open ? kOpen : kClose;
                work.replace(at, opening.size(), mark);
                at += std::strlen(mark);
                open = !open;
            }
        } else {
            ReplaceAll(work, opening, kOpen);
            ReplaceAll(work, closing, kClose);
        }
        changed = true;
    }
    if (!changed) return false;
    size_t n = work.size();
    // One byte is reserved for the NUL. "ab" with its quotes grows from 4 to 6 bytes; with size 6
    // only 5 fit, so the closing guillemet is dropped whole and 4 bytes remain.
    if (n > static_cast<size_t>(size - 1)) n = KwUtf8CutLength(work.data(), static_cast<size_t>(size - 1));
    std::memcpy(text, work.data(), n);
    text[n] = 0;
    return true;
}
