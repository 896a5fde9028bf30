/*
 * Stateless text helpers: number parsing and formatting, case mapping, trimming, path pieces,
 * splitting, replacing and UTF-8 handling. The public methods are mostly thin fronts over the
 * file-local templates and functions, so the narrow and wide overloads, or the overloads for
 * different number types, share one implementation. Malformed UTF-8 meets two policies:
 * Utf8ToUtf16 throws std::logic_error, while ReplaceMalformedUtf8 repairs the string in place, and
 * text it has repaired converts without throwing. The parsers report no errors; text without a
 * leading number reads as 0.
 */
#include "varmo/common/StringUtils.h"

#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace varmo::common {

namespace {

// What Trim strips; vertical tab and form feed are not in the set and stay.
constexpr const char* kBlanks = " \t\n\r";

// What a default stream writes in the classic locale (six significant
// digits, as %g), without the stream: no locale look-up, no allocation.
template <class Value>
std::string streamText(Value value) {
    // Six significant digits plus sign, point and exponent fit easily: "-1.23457e+308" takes 13
    // characters, so the conversion's error code is not looked at.
    char text[32];
    auto const end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
    return std::string(text, end);
}

// A `width` of 0 or less means no padding, and a number already longer than `width` is kept whole,
// never cut.
template <class Value>
std::string integerText(Value value, int width) {
    std::string text = std::to_string(value);
    return width >= 1 ? StringUtils::AppendZeroPadding(text, width) : text;
}

// The cast to unsigned char is needed because tolower and toupper are undefined for negative
// values, which a plain char holds for bytes from 0x80 up where it is signed. Mapping goes byte by
// byte, so in the "C" locale only ASCII letters change and multi-byte UTF-8 sequences pass through
// intact.
std::string mapBytes(std::string text, int (*convert)(int)) {
    for (char& c : text) {
        c = static_cast<char>(convert(static_cast<unsigned char>(c)));
    }
    return text;
}

// [[noreturn]] lets Utf8ToUtf16 leave `cp` and `follow` unset on the branch that calls this, since
// that branch never reaches their use.
[[noreturn]] void notUtf8() {
    throw std::logic_error("not a UTF-8 string");
}

// Writes `cp` as UTF-8 at `out` and returns the end; bits above 21 are lost.
char* appendUtf8(char* out, std::uint32_t cp) {
    // The caller provides the room, up to four bytes. The ranges follow the payload bits: 7, 11,
    // 16, then 21. For example 0x20AC takes the three-byte branch and gives E2 82 AC.
    if (cp <= 0x7F) {
        *out++ = static_cast<char>(cp);
    } else if (cp <= 0x7FF) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | ((cp >> 18) & 0x07));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Each character of `delimiters` separates on its own, and runs of them count as one, so no empty
// token appears: ",a,,b" with "," gives "a" and "b". Tokens are added after whatever `out` already
// holds. With no delimiters a non-empty text is a single token.
template <class String>
void tokenize(std::vector<String>* out, String const& text, String const& delimiters) {
    auto start = text.find_first_not_of(delimiters);
    auto end = text.find_first_of(delimiters, start);
    while (start != String::npos) {
        out->push_back(text.substr(start, end == String::npos ? String::npos : end - start));
        // After the last token `end` is npos, and a search from npos finds nothing, so `start`
        // becomes npos and the loop ends.
        start = text.find_first_not_of(delimiters, end);
        end = text.find_first_of(delimiters, start);
    }
}

template <class String>
void replaceAll(String* text, String const& from, String const& to) {
    // An empty pattern matches at every position, so the loop below would never finish.
    if (from.empty()) {
        return;
    }
    typename String::size_type at = 0;
    while ((at = text->find(from, at)) != String::npos) {
        text->replace(at, from.size(), to);
        // Stepping past the inserted text keeps it from being searched again; replacing "a" with
        // "aa" would otherwise not end. Matches do not overlap: "aaa" with "aa" to "a" gives "aa".
        at += to.size();
    }
}

}  // namespace

// Null gives an empty string, which is what makes the pointer overloads of ToLowerCase,
// ToUpperCase and Trim accept null.
std::string StringUtils::NewStringWithUtf8(const char* text) {
    return text ? std::string(text) : std::string();
}

std::string StringUtils::StringWithUtf8Format(const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    // The size passed includes the terminator, so results longer than 2046 bytes are cut, possibly
    // inside a UTF-8 sequence.
    int const written = std::vsnprintf(buffer, 2047, format, args);
    va_end(args);
    // A negative result is a formatting error, after which the buffer's content cannot be relied
    // on.
    if (written < 0) {
        return std::string();
    }
    return std::string(buffer);
}

// Looks only at the first b.size() bytes of `a`: "abcdef" matches "abc", "ab" does not, and an
// empty `b` matches any `a`.
bool StringUtils::isEqual(std::string const& a, std::string const& b) {
    return a.compare(0, b.size(), b) == 0;
}

bool StringUtils::isEqual(std::string const& a, const char* b) {
    return isEqual(a.c_str(), b);
}

bool StringUtils::isEqual(const char* a, const char* b) {
    return std::strncmp(a, b, std::strlen(b)) == 0;
}

// Exactly these six spellings are true; "1", "True" and "yes" are false.
bool StringUtils::ToBool(std::string const& text) {
    return text == "true" || text == "TRUE" || text == "t" || text == "T" || text == "y" || text == "Y";
}

bool StringUtils::ToBool(const char* text) {
    return text != nullptr && ToBool(std::string(text));
}

// Leading white space is skipped and parsing stops at the first non-digit: "12px" gives 12, "px"
// gives 0. The value must fit an int, as atoi leaves overflow undefined.
int StringUtils::ToInt(std::string const& text) {
    return std::atoi(text.c_str());
}

// Unlike ToBool, the numeric pointer overloads do not check for null; the caller must pass a real
// string.
int StringUtils::ToInt(const char* text) {
    return std::atoi(text);
}

unsigned int StringUtils::ToUint(std::string const& text) {
    return static_cast<unsigned int>(std::strtoul(text.c_str(), nullptr, 10));
}

long long StringUtils::ToInt64(std::string const& text) {
    return std::atoll(text.c_str());
}

unsigned long long StringUtils::ToUint64(std::string const& text) {
    return std::strtoull(text.c_str(), nullptr, 10);
}

int StringUtils::ToHexaInt(std::string const& text) {
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 16));
}

// Takes colour-like text with or without one leading '#': "#FF8000" gives 0xFF8000. The '#' has to
// be stepped over because strtoul would stop there and return 0. ToHexaInt has no such step.
unsigned int StringUtils::ToHexaUInt(std::string const& text) {
    const char* digits = text.c_str();
    if (*digits == '#') {
        ++digits;
    }
    return static_cast<unsigned int>(std::strtoul(digits, nullptr, 16));
}

// Parsed as a double and then narrowed. The decimal point atof expects follows the C locale.
float StringUtils::ToFloat(std::string const& text) {
    return static_cast<float>(std::atof(text.c_str()));
}

float StringUtils::ToFloat(const char* text) {
    return static_cast<float>(std::atof(text));
}

double StringUtils::ToDouble(std::string const& text) {
    return std::atof(text.c_str());
}

double StringUtils::ToDouble(const char* text) {
    return std::atof(text);
}

std::string StringUtils::ToLowerCase(std::string const& text) {
    return mapBytes(text, &::tolower);
}

std::string StringUtils::ToLowerCase(const char* text) {
    return ToLowerCase(NewStringWithUtf8(text));
}

std::string StringUtils::ToUpperCase(std::string const& text) {
    return mapBytes(text, &::toupper);
}

std::string StringUtils::ToUpperCase(const char* text) {
    return ToUpperCase(NewStringWithUtf8(text));
}

std::string StringUtils::Trim(std::string const& text) {
    auto const first = text.find_first_not_of(kBlanks);
    // All-blank or empty text has to leave here: substr with a start of npos would throw. Past
    // this point a non-blank character exists, so `last` is valid too.
    if (first == std::string::npos) {
        return std::string();
    }
    auto const last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::string StringUtils::Trim(const char* text) {
    return Trim(NewStringWithUtf8(text));
}

// Joins with a single separator: "a" and "b", or "a/" and "/b", both give "a/b". Either slash
// counts as a separator, but '/' is the one inserted. At most one leading separator is dropped
// from `component`, even when `base` is empty, so "" and "/b" give "b".
std::string StringUtils::StringByAppendingPathComponent(std::string const& base,
                                                        std::string const& component) {
    std::string path = base;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') {
        path.push_back('/');
    }
    if (!component.empty() && (component.front() == '/' || component.front() == '\\')) {
        path.append(component, 1, std::string::npos);
    } else {
        path.append(component);
    }
    return path;
}

// The text after the last dot, without the dot: "x.tar.gz" gives "gz". A path with no dot comes
// back whole, not empty.
std::string StringUtils::GetFileExtension(std::string const& path) {
    auto const dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

// Splits at the last slash of either kind; a path ending in one gives an empty name.
std::string StringUtils::GetFileFullName(std::string const& path) {
    auto const sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::wstring StringUtils::Utf8ToUtf16(std::string const& text) {
    // Never more units than bytes: write into a buffer of that size, then cut.
    std::wstring out(text.size(), L'\0');
    wchar_t* cursor = out.data();
    auto const* in = reinterpret_cast<const unsigned char*>(text.data());
    auto const* const end = in + text.size();
    while (in < end) {
        unsigned char const lead = *in++;
        if (lead < 0x80) {
            *cursor++ = static_cast<wchar_t>(lead);
            continue;
        }
        std::uint32_t cp;
        int follow;
        // 0x80 to 0xBF are continuation bytes and cannot start a sequence; nothing above 0xF7 is a
        // lead byte of up to four bytes.
        if (lead < 0xC0 || lead > 0xF7) {
            notUtf8();
        } else if (lead < 0xE0) {
            cp = lead & 0x1Fu;
            follow = 1;
        } else if (lead < 0xF0) {
            cp = lead & 0x0Fu;
            follow = 2;
        } else {
            cp = lead & 0x07u;
            follow = 3;
        }
        // Checked before the loop, which reads `follow` bytes without looking at `end`.
        if (end - in < follow) {
            notUtf8();
        }
        for (; follow > 0; --follow) {
            unsigned char const next = *in++;
            if ((next & 0xC0u) != 0x80u) {
                notUtf8();
            }
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (next & 0x3Fu);
        }
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            notUtf8();
        }
        *cursor++ = static_cast<wchar_t>(cp);
    }
    out.resize(static_cast<std::size_t>(cursor - out.data()));
    return out;
}

std::string StringUtils::Utf16ToUtf8(std::wstring const& text) {
    // At most four bytes per unit.
    std::string out(text.size() * 4, '\0');
    char* cursor = out.data();
    std::uint32_t pending = 0;
    for (wchar_t const unit : text) {
        auto const u = static_cast<std::uint32_t>(unit);
        // Conversion stops at the first zero unit, so text after an embedded NUL is not converted;
        // Utf8ToUtf16 carries such a zero through.
        if (u == 0) {
            break;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            // The high half is held until the next unit brings the low ten bits, which are still
            // zero here and can be OR-ed in: D83D gives 0x1F400, then DE00 makes it 0x1F600.
            pending = ((u - 0xD800) << 10) + 0x10000;
            continue;
        }
        std::uint32_t const cp = (u >= 0xDC00 && u <= 0xDFFF) ? (pending | (u - 0xDC00)) : u;
        cursor = appendUtf8(cursor, cp);
        pending = 0;
    }
    out.resize(static_cast<std::size_t>(cursor - out.data()));
    return out;
}

namespace {

// The length of the well-formed sequence at `in` (at most `left` bytes
// there), or 0 when it is malformed.
std::size_t wellFormedLength(unsigned char const* in, std::size_t left) {
    // Reads the lead before any length check, so `left` must be at least 1; both callers' loops
    // ensure it.
    unsigned char const lead = in[0];
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length;
    std::uint32_t cp;
    std::uint32_t least;
    // C0 and C1 could only begin overlong forms and F5 upward would exceed 0x10FFFF, so they fall
    // through to the malformed case.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    if (left < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((in[i] & 0xC0u) != 0x80u) {
            return 0;
        }
        cp = (cp << 6) | (in[i] & 0x3Fu);
    }
    // `least` rejects overlong forms the lead byte alone does not reveal: E0 80 80 decodes to 0,
    // below 0x800. F4 90 80 80 gives 0x110000 and fails the upper bound.
    if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        return 0;
    }
    return length;
}

}  // namespace

// Returns how many replacements were made, each U+FFFD. `firstAt` receives the byte offset of the
// first bad sequence in the original text and is left untouched when there is none.
std::size_t StringUtils::ReplaceMalformedUtf8(std::string* text, std::size_t* firstAt) {
    if (text == nullptr) {
        return 0;
    }
    auto const* const bytes = reinterpret_cast<unsigned char const*>(text->data());
    std::size_t const size = text->size();
    std::size_t at = 0;
    // Well-formed text, the usual case, is only read.
    while (at < size) {
        std::size_t const n = wellFormedLength(bytes + at, size - at);
        if (n == 0) {
            break;
        }
        at += n;
    }
    if (at == size) {
        return 0;
    }
    if (firstAt != nullptr) {
        *firstAt = at;
    }
    // The repaired text is built apart because `bytes` points into `*text`, which must stay
    // unchanged until the loop is done.
    std::string out(text->data(), at);
    std::size_t replaced = 0;
    while (at < size) {
        std::size_t const n = wellFormedLength(bytes + at, size - at);
        if (n != 0) {
            out.append(text->data() + at, n);
            at += n;
            continue;
        }
        // One replacement for the lead and the continuation bytes after it.
        out.append("\xEF\xBF\xBD");
        ++replaced;
        ++at;
        // Swallowing the continuation bytes keeps one broken sequence to one replacement: a
        // truncated E2 82 before "b" becomes one U+FFFD and "b".
        while (at < size && (bytes[at] & 0xC0u) == 0x80u) {
            ++at;
        }
    }
    *text = std::move(out);
    return replaced;
}

// The byte length of the first `count` code points, so a cut there does not split a well-formed
// sequence. For "héllo" and 2 it is 3, as the é takes two bytes. A count past the end gives the
// whole size.
std::size_t StringUtils::Utf8PrefixLength(std::string const& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0u) == 0x80u) {
            ++at;
        }
    }
    return at;
}

void StringUtils::Tokenize(std::vector<std::string>* out, std::string const& text,
                           std::string const& delimiters) {
    tokenize(out, text, delimiters);
}

void StringUtils::Tokenize(std::vector<std::wstring>* out, std::wstring const& text,
                           std::wstring const& delimiters) {
    tokenize(out, text, delimiters);
}

void StringUtils::ReplaceAll(std::string* text, std::string const& from, std::string const& to) {
    replaceAll(text, from, to);
}

void StringUtils::ReplaceAll(std::wstring* text, std::wstring const& from, std::wstring const& to) {
    replaceAll(text, from, to);
}

// The zeros go in front: "7" with width 3 gives "007". Width counts bytes.
std::string StringUtils::AppendZeroPadding(std::string const& text, int width) {
    if (width <= 0 || text.size() >= static_cast<std::size_t>(width)) {
        return text;
    }
    return std::string(static_cast<std::size_t>(width) - text.size(), '0') + text;
}

std::string StringUtils::ToString(int value, int width) {
    return integerText(value, width);
}
std::string StringUtils::ToString(unsigned int value, int width) {
    return integerText(value, width);
}
std::string StringUtils::ToString(long value, int width) {
    return integerText(value, width);
}
std::string StringUtils::ToString(unsigned long value, int width) {
    return integerText(value, width);
}
std::string StringUtils::ToString(long long value, int width) {
    return integerText(value, width);
}
std::string StringUtils::ToString(unsigned long long value, int width) {
    return integerText(value, width);
}
std::string StringUtils::ToString(float value) {
    return streamText(value);
}
std::string StringUtils::ToString(double value) {
    return streamText(value);
}
std::string StringUtils::ToString(long double value) {
    return streamText(value);
}

// Units are tried from the largest down, in steps of 1024, with no space before the unit: 1536
// gives "1.5KB". Six significant digits can round up to the next step, so 1048575 reads "1024KB"
// rather than "1MB".
std::string StringUtils::ToByteString(unsigned int bytes) {
    auto const value = static_cast<float>(bytes);
    if (value >= 1073741824.0f) {
        return streamText(value / 1073741824.0f) + "GB";
    }
    if (value >= 1048576.0f) {
        return streamText(value / 1048576.0f) + "MB";
    }
    if (value >= 1024.0f) {
        return streamText(value / 1024.0f) + "KB";
    }
    return streamText(value) + "Bytes";
}

}  // namespace varmo::common
