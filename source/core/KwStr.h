#pragma once

#include "KwFormat.h"
#include "KwGeometry.h"

#include <QtCore/QString>

#include <string>

struct KwReadBuffer;
struct KwWriteBuffer;

// The string of the whole system: one owned heap buffer of UTF-8 text with a terminating NUL.
// No buffer means the empty string; a null, empty or invalid UTF-8 input always gives that state
// (there is no lossy repair). Copying duplicates the buffer; nothing is shared.
//
// Formats (Format, Append, AppendLine, Prepend and the formatted constructors) take the printf
// conversions plus %@ for a KwStr, QString or C-string argument. The arguments keep their real
// types (KwFormatArg), so a conversion that does not match its argument cannot crash; numbers
// are printed without locale (a point as decimal separator). A format is a format: text that may
// hold "%" is appended with Append("%@", text), not Append(text).
//
// Positions taken by Trim and TrimSuffix count UTF-16 code units (the QString length unit).
class KwStr
{
public:
    constexpr KwStr() noexcept = default;
    KwStr(const KwStr& other);
    KwStr(KwStr&& other) noexcept : chars(other.chars) { other.chars = nullptr; }
    KwStr(const char* text);
    KwStr(const QString& text);
    // Formatted constructors: the format with one or more arguments.
    template <typename A, typename... R>
    KwStr(const char* format, const A& first, const R&... rest)
    {
        AdoptPiece(KwFormat(format, first, rest...));
    }
    template <typename A, typename... R>
    KwStr(const QString& format, const A& first, const R&... rest)
    {
        AdoptPiece(KwFormat(format.toUtf8().constData(), first, rest...));
    }
    ~KwStr();

    KwStr& operator=(const KwStr& other);
    KwStr& operator=(KwStr&& other) noexcept;

    // Replaces the text with a copy of the other's.
    KwStr& Set(const KwStr& other);
    // Replaces the text; returns it as a C string ("" when empty).
    const char* Set(const char* text);
    // Replaces the text; returns it as a QString ("" when empty, never null).
    QString Set(const QString& text);

    // The text as a C string; "" when empty. The pointer is the string's own buffer: it stays
    // valid while the string lives and is not changed.
    operator const char*() const noexcept { return chars ? chars : ""; }
    // The buffer itself: null when the string is empty.
    const char* GetChars() const noexcept { return chars; }
    bool IsEmpty() const noexcept { return !chars || !*chars; }
    // The text as a QString ("" when empty).
    QString GetQString() const;

    // Equal when both are empty, or when the texts are canonically equivalent (a precomposed
    // letter equals the letter followed by its combining mark).
    bool IsEqual(const KwStr& other) const;
    // The same, ignoring case (full case folding: "straße" equals "STRASSE").
    bool IsEqualNoCase(const KwStr& other) const;
    // The form IsEqualNoCase compares: two non-empty texts are equal ignoring case exactly when
    // their keys are equal. For sets of names looked up many times.
    QString NoCaseKey() const;
    // A null pointer and "" equal only the empty string; otherwise as IsEqual.
    bool operator==(const char* text) const;
    bool operator==(const KwStr& other) const { return IsEqual(other); }

    // Sets the text to the formatted piece; returns the buffer (null when the result is empty).
    template <typename... Args>
    const char* Format(const char* format, const Args&... args)
    {
        AdoptPiece(KwFormat(format, args...));
        return chars;
    }
    template <typename... Args>
    QString Format(const QString& format, const Args&... args)
    {
        AdoptPiece(KwFormat(format.toUtf8().constData(), args...));
        return GetQString();
    }
    // Old text followed by the formatted piece.
    template <typename... Args>
    const char* Append(const char* format, const Args&... args)
    {
        Compose(KwFormat(format, args...), Join::Append);
        return *this;
    }
    template <typename... Args>
    QString Append(const QString& format, const Args&... args)
    {
        Compose(KwFormat(format.toUtf8().constData(), args...), Join::Append);
        return GetQString();
    }
    // Old text, a line feed, then the piece; also on an empty string (the result then begins
    // with a line feed).
    template <typename... Args>
    const char* AppendLine(const char* format, const Args&... args)
    {
        Compose(KwFormat(format, args...), Join::AppendLine);
        return *this;
    }
    // The formatted piece followed by the old text.
    template <typename... Args>
    const char* Prepend(const char* format, const Args&... args)
    {
        Compose(KwFormat(format, args...), Join::Prepend);
        return *this;
    }
    template <typename... Args>
    QString Prepend(const QString& format, const Args&... args)
    {
        Compose(KwFormat(format.toUtf8().constData(), args...), Join::Prepend);
        return GetQString();
    }

    // Keeps the UTF-16 code units from first to last, both included; first == last + 1 gives the
    // empty string. Positions outside the text are clamped to it.
    KwStr& Trim(int first, int last);
    // n >= 0 removes the last n code units, n < 0 keeps the first -n; the text is left alone
    // unless the kept length is at least 1 and shorter than the text.
    KwStr& TrimSuffix(int n);

    // Turns straight and typographic quotes into guillemets (see KwStrResolveQuotes); true when
    // the text changed.
    bool ResolveQuotes();

    // The string record of binary streams: the version marker with version 100, an int32 count of
    // the UTF-8 bytes plus the NUL (0 for the empty string), then the bytes and a NUL.
    void Write(KwWriteBuffer* buffer) const;
    // Replaces the text with the next string record of the buffer. The string is empty from the
    // start; a malformed record (version other than 100, a count above 96 MiB, a record cut short)
    // throws a KwStatus with code 79 and leaves it empty. Text that is not valid UTF-8 gives the
    // empty string, as every other way into a KwStr.
    void Read(KwReadBuffer* buffer);

    // Registers a keyword of display texts, replaced by KwStrResolve wherever "%" and the keyword stand,
    // or replaces its value. A leading "%" of the keyword is dropped, an empty keyword is ignored, and
    // keywords compare without regard to case.
    static void SetPercentKeyword(const KwStr& keyword, const KwStr& value);

    // The empty string.
    static const KwStr gEmptyStr;
    // A copy of the not-available common word COMMON_STR_NA, made on first use.
    static const KwStr& GetDummyStr();

    // True when text[0, length) is well-formed UTF-8 (no overlong forms, surrogates or code
    // points above U+10FFFF).
    static bool IsValidUtf8(const char* text, size_t length) noexcept;

private:
    enum class Join
    {
        Append,
        AppendLine,
        Prepend
    };
    void Adopt(const char* text, size_t length);
    void AdoptPiece(const std::string& piece);
    void Compose(const std::string& piece, Join join);

    char* chars = nullptr;
};

// printf-style formatting into a caller's buffer of size bytes: always NUL-terminated, cut at
// size - 1 bytes (never inside a UTF-8 character). Same conversions as KwFormat. Returns buffer.
char* KwStrNFormatList(char* buffer, int size, const std::string& text);
template <typename... Args>
char* KwStrNFormat(char* buffer, int size, const char* format, const Args&... args)
{
    return KwStrNFormatList(buffer, size, KwFormat(format, args...));
}

// The size that text measuring is given when the text may take any size.
inline constexpr KwGSize NSSTR_MEASURE_NO_LIMITS{128000.0f, 128000.0f};
