/*
 * Turns a printf-style format and a list of typed arguments into text. KwFormatList walks the
 * format once, copies the plain stretches and parses each conversion into a Spec, whose width and
 * precision may use up arguments of their own. AppendConversion then chooses the output by the
 * argument's real kind as well as by the conversion letter: numbers go through snprintf with a
 * rebuilt specification, texts and characters through AppendText. Arguments are taken strictly in
 * order, and the calling thread stays in the C locale until the whole list is done.
 */
#include "KwFormat.h"

#include "KwCNumber.h"
#include "KwStr.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale.h>

KwFormatArg::KwFormatArg(const KwStr& value) noexcept : kind(Kind::Text), text(value.GetChars())
{
    // A KwStr without characters prints as empty text, unlike a null const char*, which prints
    // "(null)".
    if (!text) text = "";
}

KwFormatArg::KwFormatArg(const QString& value) : kind(Kind::Text), owned(value.toUtf8())
{
    // text points into owned, so the UTF-8 bytes live as long as the argument does.
    text = owned.constData();
}

// Steps back from the cut to the last lead byte and drops its sequence when that needs more bytes
// than are left. For "aé" (61 C3 A9), length 2 finds C3 at index 1, which needs 2 bytes, so the
// result is 1; length 3 is kept whole.
size_t KwUtf8CutLength(const char* text, size_t length) noexcept
{
    if (!text || length == 0) return 0;
    size_t start = length;
    // A sequence has at most four bytes. If only continuation bytes are found, need stays 1 and
    // the length is returned unchanged.
    for (int back = 0; back < 4 && start > 0; ++back) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
    }
    const unsigned char lead = static_cast<unsigned char>(text[start]);
    size_t need = 1;
    if (lead >= 0xF0)
        need = 4;
    else if (lead >= 0xE0)
        need = 3;
    else if (lead >= 0xC0)
        need = 2;
    return start + need > length ? start : length;
}

namespace {

// Switches the calling thread to the C locale for the lifetime of the object.
class CLocaleScope
{
public:
    CLocaleScope()
    {
        // uselocale changes the calling thread only. Without a C locale previous stays null and
        // the destructor has nothing to restore.
        if (const locale_t cLocale = KwCLocale()) previous = uselocale(cLocale);
    }
    ~CLocaleScope()
    {
        if (previous) uselocale(previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous = locale_t(nullptr);
};

// Upper bound for width and precision, whether written in the format or given by a "*" argument;
// it limits the padding one conversion can ask for.
constexpr int kMaxWidth = 1 << 20;

struct Spec
{
    std::string flags;
    int width = -1;     // -1: none
    int precision = -1; // -1: none
    char conversion = 0;
};

// Prints into a stack buffer first. snprintf returns the full length even when it cuts the output,
// so a result of 256 bytes or more is printed a second time, directly into out.
template <typename... V>
void AppendPrintf(std::string& out, const char* spec, V... values)
{
    char small[256];
    const int n = std::snprintf(small, sizeof small, spec, values...);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    const size_t at = out.size();
    // One byte extra for the NUL that snprintf writes; the last resize takes it off again.
    out.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<size_t>(n) + 1, spec, values...);
    out.resize(at + static_cast<size_t>(n));
}

// "%<flags><width>.<precision><length><conversion>" for snprintf.
std::string BuildSpec(const Spec& spec, const char* length, char conversion)
{
    // Flags "-", width 8, precision 2, length "ll" and conversion 'd' give "%-8.2lld".
    std::string s = "%" + spec.flags;
    if (spec.width >= 0) s += std::to_string(spec.width);
    if (spec.precision >= 0) s += "." + std::to_string(spec.precision);
    s += length;
    s += conversion;
    return s;
}

// Width and precision count bytes, not characters: "é" in a width of 4 gets two blanks. Padding is
// done with blanks even when the 0 flag is set.
void AppendText(std::string& out, const Spec& spec, const char* text)
{
    if (!text) text = "(null)";
    size_t length = std::strlen(text);
    if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < length)
        length = KwUtf8CutLength(text, static_cast<size_t>(spec.precision));
    const bool left = spec.flags.find('-') != std::string::npos;
    const size_t pad = spec.width > 0 && static_cast<size_t>(spec.width) > length ? spec.width - length : 0;
    if (!left) out.append(pad, ' ');
    out.append(text, length);
    if (left) out.append(pad, ' ');
}

// Encodes the code as UTF-8, for example 0x20AC as E2 82 AC. Surrogates and values above 0x10FFFF
// become the replacement character.
void AppendCodePoint(std::string& out, const Spec& spec, uint64_t code)
{
    char utf8[5] = {};
    if (code < 0x80) {
        utf8[0] = static_cast<char>(code);
    } else if (code < 0x800) {
        utf8[0] = static_cast<char>(0xC0 | (code >> 6));
        utf8[1] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000 && (code < 0xD800 || code > 0xDFFF)) {
        utf8[0] = static_cast<char>(0xE0 | (code >> 12));
        utf8[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        utf8[2] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code >= 0x10000 && code < 0x110000) {
        utf8[0] = static_cast<char>(0xF0 | (code >> 18));
        utf8[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        utf8[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        utf8[3] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        // The bytes are counted, not terminated. NOLINTNEXTLINE(bugprone-not-null-terminated-result)
        std::memcpy(utf8, "\xEF\xBF\xBD", 3); // replacement character
    }
    Spec plain = spec;
    // A precision counts bytes and could cut a multi-byte character away, so it is dropped here.
    plain.precision = -1;
    if (code == 0) {
        AppendText(out, plain, "");
        return;
    }
    AppendText(out, plain, utf8);
}

long long ToSigned(const KwFormatArg& arg)
{
    switch (arg.kind) {
    case KwFormatArg::Kind::Signed: return arg.integer;
    case KwFormatArg::Kind::Unsigned: return arg.integer; // same bits
    case KwFormatArg::Kind::Float:
        if (std::isnan(arg.real)) return 0;
        // The limits lie just inside the range of long long, because converting a double beyond
        // that range is undefined.
        if (arg.real >= 9.2e18) return std::numeric_limits<long long>::max();
        if (arg.real <= -9.2e18) return std::numeric_limits<long long>::min();
        return static_cast<long long>(arg.real);
    case KwFormatArg::Kind::Pointer: return static_cast<long long>(reinterpret_cast<uintptr_t>(arg.pointer));
    case KwFormatArg::Kind::Text: return 0;
    }
    return 0;
}

// An integer argument read as unsigned, at the width of its own type (so that -1 given as an int
// prints as FFFFFFFF with %X, as printf does).
unsigned long long ToUnsigned(const KwFormatArg& arg)
{
    // Eight-byte values skip the mask, since a shift by 64 bits would be undefined.
    if (arg.kind == KwFormatArg::Kind::Signed && arg.bytes < 8) {
        const unsigned long long mask = (1ULL << (arg.bytes * 8)) - 1;
        return static_cast<unsigned long long>(arg.integer) & mask;
    }
    return static_cast<unsigned long long>(ToSigned(arg));
}

double ToReal(const KwFormatArg& arg)
{
    switch (arg.kind) {
    case KwFormatArg::Kind::Float: return arg.real;
    // Read as unsigned first; otherwise the largest uint64_t would become -1.0.
    case KwFormatArg::Kind::Unsigned: return static_cast<double>(static_cast<uint64_t>(arg.integer));
    default: return static_cast<double>(ToSigned(arg));
    }
}

// Prints an argument for %@ or %s when it is not a text: numbers as their plain value.
void AppendDescription(std::string& out, const Spec& spec, const KwFormatArg& arg)
{
    // The number is first printed without the flags, then treated as text, so the precision cuts
    // digits: "%.2s" with 1234 prints "12".
    std::string value;
    switch (arg.kind) {
    case KwFormatArg::Kind::Signed: AppendPrintf(value, "%lld", ToSigned(arg)); break;
    case KwFormatArg::Kind::Unsigned: AppendPrintf(value, "%llu", ToUnsigned(arg)); break;
    case KwFormatArg::Kind::Float: AppendPrintf(value, "%.17g", arg.real); break;
    case KwFormatArg::Kind::Pointer: AppendPrintf(value, "%p", arg.pointer); break;
    case KwFormatArg::Kind::Text: AppendText(out, spec, arg.text); return;
    }
    AppendText(out, spec, value.c_str());
}

// A text argument is printed as text under any of the numeric or character conversions, and a
// float under %d is truncated: 3.9 prints 3.
void AppendConversion(std::string& out, const Spec& spec, const KwFormatArg& arg)
{
    const bool text = arg.kind == KwFormatArg::Kind::Text;
    switch (spec.conversion) {
    case 'd':
    case 'i':
        if (text) return AppendText(out, spec, arg.text);
        // Switches %d to 'u' so that an unsigned value above the signed range does not print as
        // negative.
        if (arg.kind == KwFormatArg::Kind::Unsigned)
            return AppendPrintf(out, BuildSpec(spec, "ll", 'u').c_str(), ToUnsigned(arg));
        return AppendPrintf(out, BuildSpec(spec, "ll", 'd').c_str(), ToSigned(arg));
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        if (text) return AppendText(out, spec, arg.text);
        return AppendPrintf(out, BuildSpec(spec, "ll", spec.conversion).c_str(), ToUnsigned(arg));
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (text) return AppendText(out, spec, arg.text);
        return AppendPrintf(out, BuildSpec(spec, "", spec.conversion).c_str(), ToReal(arg));
    case 'c':
    case 'C':
        if (text) return AppendText(out, spec, arg.text);
        return AppendCodePoint(out, spec, ToUnsigned(arg));
    case 's':
    case 'S':
    case '@': return AppendDescription(out, spec, arg);
    case 'p':
        if (arg.kind == KwFormatArg::Kind::Pointer)
            return AppendPrintf(out, BuildSpec(spec, "", 'p').c_str(), arg.pointer);
        return AppendDescription(out, spec, arg);
    default: return;
    }
}

// Advances p past all digits, even once the value has reached the cap. Without digits the result
// is 0, so "%.f" has precision 0, as in printf.
int ParseFormatNumber(const char*& p)
{
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        // Stopping at the cap keeps the multiplication by ten far from overflowing an int.
        if (value < kMaxWidth) value = value * 10 + (*p - '0');
        ++p;
    }
    return value > kMaxWidth ? kMaxWidth : value;
}

} // namespace

std::string KwFormatList(const char* format, const KwFormatArg* args, size_t count)
{
    std::string out;
    if (!format) return out;
    CLocaleScope cLocale;
    size_t next = 0;
    // Takes the next argument for a "*". The clamp on both sides lets the result fit an int and be
    // negated; -1 stands for no argument left.
    const auto takeInt = [&]() -> int {
        if (next >= count) return -1;
        const long long v = ToSigned(args[next++]);
        if (v > kMaxWidth) return kMaxWidth;
        if (v < -kMaxWidth) return -kMaxWidth;
        return static_cast<int>(v);
    };

    const char* p = format;
    while (*p) {
        const char* percent = std::strchr(p, '%');
        if (!percent) {
            out.append(p);
            break;
        }
        out.append(p, static_cast<size_t>(percent - p));
        const char* q = percent + 1;
        if (*q == '%') {
            out.push_back('%');
            p = q + 1;
            continue;
        }
        Spec spec;
        // strchr also finds the terminating NUL, so *q is tested first to keep q inside the
        // format. The quote flag is accepted but not passed on.
        while (*q && std::strchr("-+ #0'", *q)) {
            if (*q != '\'') spec.flags.push_back(*q);
            ++q;
        }
        if (*q == '*') {
            ++q;
            spec.width = takeInt();
            // As in printf, a negative "*" width means left-justified: -8 becomes the flag "-" and
            // width 8.
            if (spec.width < 0 && spec.width != -1) {
                spec.flags.push_back('-');
                spec.width = -spec.width;
            }
        } else if (*q >= '0' && *q <= '9') {
            spec.width = ParseFormatNumber(q);
        }
        if (*q == '.') {
            ++q;
            if (*q == '*') {
                ++q;
                spec.precision = takeInt();
                if (spec.precision < 0) spec.precision = -1;
            } else {
                spec.precision = ParseFormatNumber(q);
            }
        }
        while (*q && std::strchr("hlLqjzt", *q)) ++q;
        spec.conversion = *q;
        // For "%5y" this copies "%5", and the next round copies "y" as plain text. A format that
        // ends inside a conversion stops the loop, because p then stands on the NUL.
        if (!spec.conversion || !std::strchr("diuoxXfFeEgGaAcCsS@pn", spec.conversion)) {
            // Not a conversion: copy it as written.
            out.append(percent, static_cast<size_t>(q - percent));
            p = q;
            continue;
        }
        p = q + 1;
        if (next >= count) continue;
        const KwFormatArg& arg = args[next++];
        // The argument of %n is still used up, which keeps the following conversions matched to
        // theirs.
        if (spec.conversion == 'n') continue;
        AppendConversion(out, spec, arg);
    }
    return out;
}
