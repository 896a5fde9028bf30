#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "varmo/common/Log.h"  // VARMO_PRINTF_FORMAT

namespace varmo::common {

// Text helpers. Strings hold UTF-8 bytes; wide strings hold one 32-bit unit
// per code point.
class StringUtils {
public:
    static char GetSep() { return '/'; }

    static std::string NewStringWithUtf8(const char* text);
    // printf-style; the result keeps at most 2046 characters.
    static std::string StringWithUtf8Format(const char* format, ...) VARMO_PRINTF_FORMAT(1, 2);

    // True when `a` begins with `b`.
    static bool isEqual(std::string const& a, std::string const& b);
    static bool isEqual(std::string const& a, const char* b);
    static bool isEqual(const char* a, const char* b);

    // True exactly for "true", "TRUE", "t", "T", "y" and "Y".
    static bool ToBool(std::string const& text);
    static bool ToBool(const char* text);
    static int ToInt(std::string const& text);
    static int ToInt(const char* text);
    static unsigned int ToUint(std::string const& text);
    static long long ToInt64(std::string const& text);
    static unsigned long long ToUint64(std::string const& text);
    static int ToHexaInt(std::string const& text);
    // Skips one leading '#': "#FF8000" gives 16744448.
    static unsigned int ToHexaUInt(std::string const& text);
    static float ToFloat(std::string const& text);
    static float ToFloat(const char* text);
    static double ToDouble(std::string const& text);
    static double ToDouble(const char* text);

    static std::string ToLowerCase(std::string const& text);
    static std::string ToLowerCase(const char* text);
    static std::string ToUpperCase(std::string const& text);
    static std::string ToUpperCase(const char* text);
    // Strips spaces, tabs, line feeds and carriage returns from both ends.
    static std::string Trim(std::string const& text);
    static std::string Trim(const char* text);

    static std::string StringByAppendingPathComponent(std::string const& base, std::string const& component);
    // The text after the last '.', the whole path when it has none.
    static std::string GetFileExtension(std::string const& path);
    // The text after the last '/' or '\\', the whole path when it has none.
    static std::string GetFileFullName(std::string const& path);

    // Throws std::logic_error("not a UTF-8 string") on malformed input.
    static std::wstring Utf8ToUtf16(std::string const& text);
    // Stops at the first zero unit; surrogate pairs are combined.
    static std::string Utf16ToUtf8(std::wstring const& text);
    // Replaces each malformed sequence (a stray or missing continuation
    // byte, an overlong form, a surrogate, a value past U+10FFFF) by U+FFFD,
    // so that Utf8ToUtf16 takes the result; answers how many were replaced
    // and, through `firstAt` when given, the byte offset of the first.
    static std::size_t ReplaceMalformedUtf8(std::string* text, std::size_t* firstAt = nullptr);
    // The byte length of the first `count` code points of well-formed UTF-8
    // (the whole length when it holds fewer).
    static std::size_t Utf8PrefixLength(std::string const& text, std::size_t count);

    // Appends the non-empty runs of `text` between delimiters to `out`.
    static void Tokenize(std::vector<std::string>* out, std::string const& text,
                         std::string const& delimiters);
    static void Tokenize(std::vector<std::wstring>* out, std::wstring const& text,
                         std::wstring const& delimiters);
    // Replaces every occurrence, never rescanning inserted text; an empty
    // `from` leaves the text unchanged.
    static void ReplaceAll(std::string* text, std::string const& from, std::string const& to);
    static void ReplaceAll(std::wstring* text, std::wstring const& from, std::wstring const& to);

    static std::string AppendZeroPadding(std::string const& text, int width);
    // Decimal text, zero-padded in front (sign included) when width >= 1.
    static std::string ToString(int value, int width = 0);
    static std::string ToString(unsigned int value, int width = 0);
    static std::string ToString(long value, int width = 0);
    static std::string ToString(unsigned long value, int width = 0);
    static std::string ToString(long long value, int width = 0);
    static std::string ToString(unsigned long long value, int width = 0);
    // Default stream formatting (six significant digits).
    static std::string ToString(float value);
    static std::string ToString(double value);
    static std::string ToString(long double value);
    // 1536 gives "1.5KB", 512 gives "512Bytes".
    static std::string ToByteString(unsigned int bytes);
};

}  // namespace varmo::common
