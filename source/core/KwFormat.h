#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

class KwStr;

// One argument of a printf-style format, held with its real type so that a conversion that does
// not match its argument formats the argument as what it is instead of reading garbage.
//
// Accepted: every integer type, bool, char and enumerations (as integers), float and double,
// texts (const char*, KwStr, QString, QByteArray, std::string; all UTF-8 on output) and other
// pointers (for %p). Any other type does not compile.
class KwFormatArg
{
public:
    enum class Kind : uint8_t
    {
        Signed,
        Unsigned,
        Float,
        Text,
        Pointer
    };

    template <typename T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>) KwFormatArg(T value)
    noexcept
    {
        using U = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>,
                                              std::type_identity<T>>::type;
        bytes = static_cast<uint8_t>(sizeof(U));
        if constexpr (std::is_signed_v<U>) {
            kind = Kind::Signed;
            integer = static_cast<int64_t>(static_cast<U>(value));
        } else {
            kind = Kind::Unsigned;
            integer = static_cast<int64_t>(static_cast<uint64_t>(static_cast<U>(value)));
        }
    }
    KwFormatArg(double value) noexcept : kind(Kind::Float), real(value) {}
    KwFormatArg(float value) noexcept : kind(Kind::Float), real(value) {}
    KwFormatArg(const char* value) noexcept : kind(Kind::Text), text(value) {}
    KwFormatArg(char* value) noexcept : kind(Kind::Text), text(value) {}
    KwFormatArg(const KwStr& value) noexcept;
    KwFormatArg(const QString& value);
    KwFormatArg(const QByteArray& value) noexcept : kind(Kind::Text), text(value.constData()) {}
    KwFormatArg(const std::string& value) noexcept : kind(Kind::Text), text(value.c_str()) {}
    template <typename T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char>) KwFormatArg(T* value)
    noexcept : kind(Kind::Pointer), pointer(static_cast<const void*>(value)) {}
    KwFormatArg(std::nullptr_t) noexcept : kind(Kind::Text), text(nullptr) {}

    Kind kind = Kind::Signed;
    uint8_t bytes = 8;          // size of the integer type, for %x/%u/%o of negative values
    int64_t integer = 0;        // Signed and Unsigned (the bits of a uint64_t)
    double real = 0;            // Float
    const char* text = nullptr; // Text: NUL-terminated UTF-8, null prints "(null)"
    const void* pointer = nullptr;
    QByteArray owned; // the UTF-8 form of a QString argument
};

// Formats with the printf conversions (flags, width, precision and "*" included; length
// modifiers are accepted and ignored, since each argument carries its own type) plus %@, which
// prints a text argument like %s. Numbers are printed in the C locale: the decimal separator is
// always a point. %n writes nothing. A conversion without an argument prints nothing; an unknown
// conversion is copied as written. A null format gives the empty text.
std::string KwFormatList(const char* format, const KwFormatArg* args, size_t count);

template <typename... Args>
std::string KwFormat(const char* format, const Args&... args)
{
    const std::array<KwFormatArg, sizeof...(Args)> list{KwFormatArg(args)...};
    return KwFormatList(format, list.data(), list.size());
}

// Number of bytes of the longest prefix of text[0, length) that does not end inside a UTF-8
// sequence (used to cut texts without leaving a broken character at the end).
size_t KwUtf8CutLength(const char* text, size_t length) noexcept;
