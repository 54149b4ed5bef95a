/*
 * Holds text as an owned, zero-terminated UTF-8 array, with a null pointer for empty text. New
 * text from constructors, setters, joins and Read goes through Adopt, which validates and copies
 * it; invalid input therefore becomes the empty string instead of an error. Trimming goes through
 * QString, so its positions count UTF-16 units, not bytes. Comparison tries the raw bytes first
 * and decomposes only when they differ. Write and Read store the text as a version, a byte count
 * and the bytes.
 */
#include "KwStr.h"

#include "KwCommonWords.h"
#include "KwReadBuffer.h"
#include "KwStrResolve.h"
#include "KwWriteBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The UTF-8 form of a QString; false when it has none (an unpaired surrogate).
bool ToUtf8(const QString& text, QByteArray& utf8)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            // QString::toUtf8 would put a substitute character in place of an unpaired surrogate,
            // so such text is refused before the conversion.
            if (i + 1 >= n || !text.at(i + 1).isLowSurrogate()) return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    utf8 = text.toUtf8();
    return true;
}

// Canonical decomposition, for comparisons under canonical equivalence.
QString Canonical(const char* text)
{
    return QString::fromUtf8(text).normalized(QString::NormalizationForm_D);
}

bool IsAscii(const char* text)
{
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80) return false;
    return true;
}

// Full case folding, approximated by upper-casing then lower-casing (so "ß" folds like "ss").
QString Folded(const char* text)
{
    // "Straße" becomes "STRASSE" and then "strasse". The second normalisation keeps the result in
    // canonical form whatever the case mapping produced.
    return Canonical(text).toUpper().toLower().normalized(QString::NormalizationForm_D);
}

} // namespace

const KwStr KwStr::gEmptyStr;

const KwStr& KwStr::GetDummyStr()
{
    static const KwStr dummy(COMMON_STR_NA);
    return dummy;
}

bool KwStr::IsValidUtf8(const char* text, size_t length) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t need;
        uint32_t cp;
        // Lead bytes C0 and C1 could only start overlong forms, so leaving them out here spares
        // two-byte sequences the range test below.
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte counts among the bytes left: E2 needs two more, so with length - i at 2
        // the sequence is cut short and refused.
        if (length - i <= need) return false;
        for (size_t k = 1; k <= need; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the Unicode range: E0 80 80 decodes
        // to 0, which is below 0x800.
        if ((need == 2 && cp < 0x800) || (need == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += need + 1;
    }
    return true;
}

KwStr::KwStr(const KwStr& other)
{
    if (other.chars) Adopt(other.chars, std::strlen(other.chars));
}

KwStr::KwStr(const char* text)
{
    if (text) Adopt(text, std::strlen(text));
}

KwStr::KwStr(const QString& text)
{
    Set(text);
}

KwStr::~KwStr()
{
    delete[] chars;
    chars = nullptr;
}

// Set leaves a string assigned to itself as it is. NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
KwStr& KwStr::operator=(const KwStr& other)
{
    return Set(other);
}

KwStr& KwStr::operator=(KwStr&& other) noexcept
{
    if (this != &other) {
        delete[] chars;
        chars = other.chars;
        other.chars = nullptr;
    }
    return *this;
}

// The new copy is made before the old array is freed, so text may point into this string's own
// characters, and a failed allocation leaves the old text in place.
void KwStr::Adopt(const char* text, size_t length)
{
    char* fresh = nullptr;
    if (text && length > 0 && IsValidUtf8(text, length)) {
        fresh = new char[length + 2];
        std::memcpy(fresh, text, length);
        fresh[length] = 0;
        fresh[length + 1] = 0;
    }
    delete[] chars;
    chars = fresh;
}

void KwStr::AdoptPiece(const std::string& piece)
{
    Adopt(piece.data(), piece.size());
}

KwStr& KwStr::Set(const KwStr& other)
{
    if (this != &other) Adopt(other.chars, other.chars ? std::strlen(other.chars) : 0);
    return *this;
}

const char* KwStr::Set(const char* text)
{
    Adopt(text, text ? std::strlen(text) : 0);
    return *this;
}

// The return value is what was stored, so text with an unpaired surrogate comes back empty.
QString KwStr::Set(const QString& text)
{
    QByteArray utf8;
    if (ToUtf8(text, utf8))
        Adopt(utf8.constData(), static_cast<size_t>(utf8.size()));
    else
        Adopt(nullptr, 0);
    return GetQString();
}

QString KwStr::GetQString() const
{
    return chars ? QString::fromUtf8(chars) : QString(QLatin1String(""));
}

bool KwStr::IsEqual(const KwStr& other) const
{
    if (IsEmpty() || other.IsEmpty()) return IsEmpty() == other.IsEmpty();
    if (std::strcmp(chars, other.chars) == 0) return true;
    // Plain ASCII is its own canonical form: two such texts that differ are not equivalent.
    if (IsAscii(chars) && IsAscii(other.chars)) return false;
    // A precomposed "é" (U+00E9) and "e" followed by U+0301 differ in bytes but decompose to the
    // same text, so they are equal.
    return Canonical(chars) == Canonical(other.chars);
}

bool KwStr::IsEqualNoCase(const KwStr& other) const
{
    if (IsEmpty() || other.IsEmpty()) return IsEmpty() == other.IsEmpty();
    if (std::strcmp(chars, other.chars) == 0) return true;
    return Folded(chars) == Folded(other.chars);
}

// Texts that IsEqualNoCase finds equal give the same key, so the key can stand for them in a map
// or a set.
QString KwStr::NoCaseKey() const
{
    return IsEmpty() ? QString() : Folded(chars);
}

bool KwStr::operator==(const char* text) const
{
    if (!text || !*text) return IsEmpty();
    return IsEqual(KwStr(text));
}

void KwStr::Compose(const std::string& piece, Join join)
{
    // A piece that is not valid UTF-8 counts as empty; the old text stays.
    const bool pieceValid = IsValidUtf8(piece.data(), piece.size());
    const std::string_view add = pieceValid ? std::string_view(piece) : std::string_view();
    const std::string_view old = chars ? std::string_view(chars) : std::string_view();
    std::string result;
    result.reserve(old.size() + add.size() + 1);
    switch (join) {
    case Join::Append: result.append(old).append(add); break;
    // The line break is added even when the old text is empty: appending the line "b" to nothing
    // gives "\nb".
    case Join::AppendLine: result.append(old).append(1, '\n').append(add); break;
    case Join::Prepend: result.append(add).append(old); break;
    }
    AdoptPiece(result);
}

KwStr& KwStr::Trim(int first, int last)
{
    const QString text = GetQString();
    const int length = static_cast<int>(text.size());
    first = std::clamp(first, 0, length);
    // Both ends are inclusive: Trim(1, 3) turns "Hello" into "ell". A last before first is raised
    // to first - 1, which gives length 0 and an empty text; as first is at most length, the clamp
    // bounds stay in order.
    last = std::clamp(last, first - 1, length - 1);
    Set(text.mid(first, last - first + 1));
    return *this;
}

KwStr& KwStr::TrimSuffix(int n)
{
    const QString text = GetQString();
    const qsizetype length = text.size();
    // A positive n drops that many units from the end, a negative one keeps that many from the
    // start: "report.txt" gives "report" for 4 and "rep" for -3. Widening before the negation
    // keeps the smallest int from overflowing. A result that would be empty or no shorter leaves
    // the text as it is.
    const qsizetype keep = n < 0 ? -static_cast<qsizetype>(n) : length - n;
    if (keep >= 1 && keep < length) Set(text.left(keep));
    return *this;
}

bool KwStr::ResolveQuotes()
{
    if (IsEmpty()) return false;
    const size_t length = std::strlen(chars);
    // Each quote mark grows by at most one byte.
    std::string buffer(2 * length + 1, '\0');
    std::memcpy(buffer.data(), chars, length);
    // Works on a copy, so the string keeps its text when the call answers false.
    if (!KwStrResolveQuotes(buffer.data(), static_cast<int>(buffer.size()))) return false;
    Adopt(buffer.c_str(), std::strlen(buffer.c_str()));
    return true;
}

char* KwStrNFormatList(char* buffer, int size, const std::string& text)
{
    if (!buffer || size <= 0) return buffer;
    size_t n = text.size();
    // The size includes the closing 0: a buffer of 8 takes at most 7 bytes of text.
    if (n > static_cast<size_t>(size - 1)) n = KwUtf8CutLength(text.data(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return buffer;
}

void KwStr::Write(KwWriteBuffer* buffer) const
{
    const size_t n = chars ? std::strlen(chars) : 0;
    buffer->WriteVersion(100.0f);
    if (n == 0 || n >= static_cast<size_t>(INT32_MAX)) {
        buffer->WriteInt(0);
        return;
    }
    // The count includes the closing 0: "abc" is written as 4 and four bytes, an empty text as 0
    // with no bytes. The limit above keeps n + 1 within an int32.
    buffer->WriteInt(static_cast<std::int32_t>(n + 1));
    buffer->WriteData(chars, static_cast<int>(n + 1));
}

void KwStr::Read(KwReadBuffer* buffer)
{
    constexpr std::uint32_t kLargestCount = 0x6000000; // 96 MiB
    // The old text goes first, so a read that throws leaves the string empty.
    delete[] chars;
    chars = nullptr;
    buffer->ReadVersion(100.0f, 100.0f);
    const std::uint32_t count = static_cast<std::uint32_t>(buffer->ReadInt());
    // The count was made unsigned, so a stored -1 becomes 4294967295 and is refused here along
    // with other oversized counts, before any bytes are read.
    if (count > kLargestCount) KwThrowMalformed();
    if (count <= 1) return;
    const char* bytes = reinterpret_cast<const char*>(buffer->Read(static_cast<std::int32_t>(count)));
    // strnlen stays within the count even when the stored bytes lack a closing 0. Bytes that are
    // not valid UTF-8 give an empty string, not an exception.
    Adopt(bytes, strnlen(bytes, count));
}
