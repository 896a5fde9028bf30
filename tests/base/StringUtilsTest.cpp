/*
 * Pins down the behaviour of StringUtils: conversion between UTF-8 and wide text, in-place
 * editing, path and number parsing, and formatting. Many tests run a table of inputs through one
 * function, and the tables hold the edge cases callers may depend on, such as empty patterns,
 * missing separators and cut-off sequences. The calls are static and the tests share no state, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "varmo/common/StringUtils.h"

namespace {

using varmo::common::StringUtils;
using Strings = std::vector<std::string>;

TEST(StringUtilsUtf8, AllScalarValuesRoundTrip) {
    std::wstring all;
    std::size_t expectedBytes = 0;
    // Starts at 1 because a zero unit would end the wide text.
    for (std::uint32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        // Surrogates are not scalar values; encoded on their own they are rejected, as the
        // malformed cases below show.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        // Needs a wchar_t wide enough for 0x10FFFF, as on Linux, so that each code point takes one
        // element.
        all.push_back(static_cast<wchar_t>(cp));
        expectedBytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    }
    std::string const utf8 = StringUtils::Utf16ToUtf8(all);
    EXPECT_EQ(utf8.size(), expectedBytes);
    EXPECT_EQ(StringUtils::Utf8ToUtf16(utf8), all);
}

TEST(StringUtilsUtf8, KnownEncodings) {
    // The payload bits of the three bytes join as 0x2000 + 0x80 + 0x2C = 0x20AC.
    EXPECT_EQ(StringUtils::Utf8ToUtf16("\xE2\x82\xAC"), std::wstring(1, static_cast<wchar_t>(0x20AC)));
    EXPECT_EQ(StringUtils::Utf8ToUtf16("a\xC3\xA9"), (std::wstring{L'a', static_cast<wchar_t>(0xE9)}));
    // Overlong forms are accepted.
    EXPECT_EQ(StringUtils::Utf8ToUtf16("\xC1\x81"), L"A");
    // A surrogate pair in the wide text becomes one four-byte sequence.
    EXPECT_EQ(
        StringUtils::Utf16ToUtf8(std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}),
        "\xF0\x9F\x98\x80");
    // The wide text ends at its first zero unit.
    EXPECT_EQ(StringUtils::Utf16ToUtf8(std::wstring(L"ab\0cd", 5)), "ab");
}

TEST(StringUtilsUtf8, MalformedInputThrows) {
    Strings const bad = {
        "\xC3\x28",          // continuation byte missing
        "\xED\xA0\x80",      // encoded surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\x80",              // stray continuation byte
        "\xF8\x88\x80\x80",  // lead byte above 0xF7
        "ok\xE2\x82",        // cut short at the end
    };
    for (auto const& text : bad) {
        // A try block instead of EXPECT_THROW, so that the message can be checked as well.
        // ADD_FAILURE is not fatal, so the remaining inputs still run.
        try {
            StringUtils::Utf8ToUtf16(text);
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(text);
        } catch (std::logic_error const& e) {
            EXPECT_STREQ(e.what(), "not a UTF-8 string");
        }
    }
}

// Each malformed sequence becomes one U+FFFD, what follows it is read again,
// and the result is text Utf8ToUtf16 takes.
TEST(StringUtilsUtf8, MalformedSequencesAreReplacedOneForOne) {
    std::string const r = "\xEF\xBF\xBD";
    struct Case {
        std::string text;
        std::string replaced;
        std::size_t count;
        std::size_t firstAt;
    };
    // A run of stray continuation bytes counts as one malformed sequence, while 0xFF and 0xFE
    // count one each. The position is a byte offset into the original text. In the stray-byte case
    // the literal is split before b, because b is a hex digit and would otherwise be read as part
    // of the escape.
    std::vector<Case> const cases = {
        {"plain \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", "plain \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", 0, 0},
        {"", "", 0, 0},
        {"Caf\xC3 ok", "Caf" + r + " ok", 1, 3},                  // continuation byte missing
        {"a\x80\x80\x80" "b", "a" + r + "b", 1, 1},                // stray continuation bytes
        {"\xFF\xFEx", r + r + "x", 2, 0},                           // bytes no UTF-8 text holds
        {"\xC1\x81", r, 1, 0},                                      // overlong
        {"x\xED\xA0\x80y", "x" + r + "y", 1, 1},                    // encoded surrogate
        {"\xF4\x90\x80\x80", r, 1, 0},                             // above U+10FFFF
        {"ok\xE2\x82", "ok" + r, 1, 2},                             // cut short at the end
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        // The function edits its argument in place, so each case works on a copy.
        std::string text = c.text;
        // Zero is also the expected value when nothing is malformed, so only the count tells that
        // case from a bad sequence at offset 0.
        std::size_t firstAt = 0;
        EXPECT_EQ(StringUtils::ReplaceMalformedUtf8(&text, &firstAt), c.count);
        EXPECT_EQ(text, c.replaced);
        EXPECT_EQ(firstAt, c.firstAt);
        // The repair is stricter than the converter: the overlong pair is replaced here, although
        // Utf8ToUtf16 would accept it.
        EXPECT_NO_THROW(StringUtils::Utf8ToUtf16(text));
    }
}

TEST(StringUtilsUtf8, PrefixLengthCountsCodePoints) {
    // The code points take 1, 2, 3, 4 and 1 bytes, so the valid cuts are at 1, 3, 6, 10 and 11. A
    // count beyond the fifth gives the full length.
    std::string const text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    std::vector<std::pair<std::size_t, std::size_t>> const cases = {{0, 0}, {1, 1}, {2, 3}, {3, 6},
                                                                    {4, 10}, {5, 11}, {99, 11}};
    for (auto const& [count, bytes] : cases) {
        EXPECT_EQ(StringUtils::Utf8PrefixLength(text, count), bytes) << count;
    }
}

TEST(StringUtilsEdit, ReplaceAll) {
    struct Case {
        std::string text, from, to, expected;
    };
    std::vector<Case> const cases = {
        {"aaa", "a", "aa", "aaaaaa"},                           // inserted text is never searched again
        {"a.b.c", ".", "/", "a/b/c"}, {"abc", "", "x", "abc"},  // an empty pattern changes nothing (and ends)
        {"abcabc", "bc", "", "aa"},   {"", "a", "b", ""},
    };
    for (auto const& c : cases) {
        std::string text = c.text;
        StringUtils::ReplaceAll(&text, c.from, c.to);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.from;
    }
    std::wstring wide = L"x-y";
    StringUtils::ReplaceAll(&wide, L"", L"z");
    // The replacement contains the pattern; searching the inserted text again would never end.
    StringUtils::ReplaceAll(&wide, L"-", L"--");
    EXPECT_EQ(wide, L"x--y");
}

TEST(StringUtilsEdit, TokenizeAppendsNonEmptyRuns) {
    // The existing entry shows that Tokenize appends, which is why the vector is cleared before
    // each reuse.
    Strings out = {"kept"};
    StringUtils::Tokenize(&out, ",a,,b,", ",");
    EXPECT_EQ(out, (Strings{"kept", "a", "b"}));

    out.clear();
    // Each character of the last argument separates by itself; it is not matched as one string.
    StringUtils::Tokenize(&out, "a b\tc", " \t");
    EXPECT_EQ(out, (Strings{"a", "b", "c"}));

    out.clear();
    // With no separators the whole text is a single token.
    StringUtils::Tokenize(&out, "a,b", "");
    EXPECT_EQ(out, (Strings{"a,b"}));

    out.clear();
    StringUtils::Tokenize(&out, ",,,", ",");
    EXPECT_TRUE(out.empty());

    std::vector<std::wstring> wide;
    StringUtils::Tokenize(&wide, L"/x//y", L"/");
    EXPECT_EQ(wide, (std::vector<std::wstring>{L"x", L"y"}));
}

TEST(StringUtilsText, TrimAndCase) {
    EXPECT_EQ(StringUtils::Trim(" \ta b\r\n"), "a b");
    EXPECT_EQ(StringUtils::Trim("\va\v"), "\va\v");  // vertical tab is not a blank here
    EXPECT_EQ(StringUtils::Trim(" \t "), "");
    EXPECT_EQ(StringUtils::Trim(""), "");
    // Only ASCII letters change. The two bytes of a non-ASCII capital pass through untouched, so
    // the UTF-8 stays valid.
    EXPECT_EQ(StringUtils::ToLowerCase("MiXeD-1\xC3\x89"), "mixed-1\xC3\x89");
    EXPECT_EQ(StringUtils::ToUpperCase("abc"), "ABC");
}

TEST(StringUtilsText, PathHelpers) {
    // The separators at the joint collapse into one.
    EXPECT_EQ(StringUtils::StringByAppendingPathComponent("a/", "/b"), "a/b");
    EXPECT_EQ(StringUtils::StringByAppendingPathComponent("a", "b"), "a/b");
    // Backslashes already at the joint are kept as the separator, not turned into a slash.
    EXPECT_EQ(StringUtils::StringByAppendingPathComponent("a\\", "\\b"), "a\\b");
    // An empty first part adds no separator, and the second loses its leading one, so the result
    // is relative.
    EXPECT_EQ(StringUtils::StringByAppendingPathComponent("", "/b"), "b");
    EXPECT_EQ(StringUtils::GetFileExtension("archive.tar.gz"), "gz");
    // Without a dot the whole name comes back, not an empty string; only a trailing dot gives an
    // empty one.
    EXPECT_EQ(StringUtils::GetFileExtension("noext"), "noext");
    // The last dot of the whole path counts, even when it belongs to a directory.
    EXPECT_EQ(StringUtils::GetFileExtension("dir.d/file"), "d/file");
    EXPECT_EQ(StringUtils::GetFileExtension("name."), "");
    EXPECT_EQ(StringUtils::GetFileFullName("a/b\\c.png"), "c.png");
    EXPECT_EQ(StringUtils::GetFileFullName("c.png"), "c.png");
    EXPECT_EQ(StringUtils::GetFileFullName("dir/"), "");
    EXPECT_EQ(StringUtils::GetSep(), '/');
}

TEST(StringUtilsText, ParsingAndComparison) {
    for (const char* yes : {"true", "TRUE", "t", "T", "y", "Y"}) {
        EXPECT_TRUE(StringUtils::ToBool(yes)) << yes;
    }
    // Matching is by exact spelling: "True" and "yes" are false although "TRUE" and "y" are true.
    for (const char* no : {"yes", "True", "1", "", "false"}) {
        EXPECT_FALSE(StringUtils::ToBool(std::string(no))) << no;
    }
    // The leading # is skipped: 255 * 65536 + 128 * 256 = 16744448.
    EXPECT_EQ(StringUtils::ToHexaUInt("#FF8000"), 16744448u);
    EXPECT_EQ(StringUtils::ToHexaUInt("ff"), 255u);
    EXPECT_EQ(StringUtils::ToHexaInt("-10"), -16);
    EXPECT_EQ(StringUtils::ToInt("42px"), 42);
    // Parsing stops at the first character that does not fit, so text without digits gives 0, the
    // same as a real zero.
    EXPECT_EQ(StringUtils::ToInt("x"), 0);
    EXPECT_EQ(StringUtils::ToUint("4000000000"), 4000000000u);
    EXPECT_EQ(StringUtils::ToInt64("-9000000000"), -9000000000LL);
    EXPECT_EQ(StringUtils::ToUint64("18446744073709551615"), 18446744073709551615ULL);
    EXPECT_FLOAT_EQ(StringUtils::ToFloat("2.5"), 2.5f);
    EXPECT_DOUBLE_EQ(StringUtils::ToDouble("1e3"), 1000.0);

    // Argument order matters here: "abc" against "ab" is equal, while "ab" against "abc" is not.
    EXPECT_TRUE(StringUtils::isEqual(std::string("abc"), std::string("ab")));
    EXPECT_TRUE(StringUtils::isEqual("abc", "abc"));
    EXPECT_FALSE(StringUtils::isEqual("ab", "abc"));
    EXPECT_FALSE(StringUtils::isEqual(std::string("ab"), "abc"));
    EXPECT_TRUE(StringUtils::isEqual(std::string("x"), ""));
}

TEST(StringUtilsText, NumberFormatting) {
    // The width counts the sign, and the zeros go in front of it: two characters padded to four.
    EXPECT_EQ(StringUtils::ToString(-5, 4), "00-5");
    EXPECT_EQ(StringUtils::ToString(7u, 3), "007");
    // The width is a minimum, so longer numbers are not cut.
    EXPECT_EQ(StringUtils::ToString(123456L, 2), "123456");
    EXPECT_EQ(StringUtils::ToString(18446744073709551615ULL), "18446744073709551615");
    EXPECT_EQ(StringUtils::ToString(1.5f), "1.5");
    EXPECT_EQ(StringUtils::ToString(1234567.0), "1.23457e+06");
    EXPECT_EQ(StringUtils::ToString(0.1L), "0.1");
    EXPECT_EQ(StringUtils::AppendZeroPadding("12", 5), "00012");
    EXPECT_EQ(StringUtils::AppendZeroPadding("12", 0), "12");

    EXPECT_EQ(StringUtils::ToByteString(512), "512Bytes");
    // Units step by 1024: 1536 / 1024 = 1.5.
    EXPECT_EQ(StringUtils::ToByteString(1536), "1.5KB");
    EXPECT_EQ(StringUtils::ToByteString(1048576), "1MB");
    EXPECT_EQ(StringUtils::ToByteString(3u * 1073741824u), "3GB");
}

// Floats and doubles read as a default stream writes them: six significant
// digits, as printf's %g, in the classic locale.
TEST(StringUtilsText, FloatingTextIsSixSignificantDigits) {
    double const inf = std::numeric_limits<double>::infinity();
    double const tiny = std::numeric_limits<double>::denorm_min();
    // The values cover both layouts of %g. For instance, 999999.5 rounds up to seven digits and so
    // switches to 1e+06, while 123456 stays in plain form.
    double const values[] = {0.0,      -0.0, 1.0,        -2.5,  0.1,     1e-5, 1.5e-4, 123456.0, 1234567.0,
                             999999.5, 1e21, -3.25e-300, 1e300, 65504.0, inf,  -inf,   tiny};
    for (double const value : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%g", value);
        EXPECT_EQ(StringUtils::ToString(value), expected);
        // Narrowing can change the value, as -3.25e-300 becomes -0, so the expected text is built
        // again from the float.
        auto const single = static_cast<float>(value);
        std::snprintf(expected, sizeof expected, "%g", static_cast<double>(single));
        EXPECT_EQ(StringUtils::ToString(single), expected);
    }
    EXPECT_EQ(StringUtils::ToString(std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST(StringUtilsText, FormatKeepsAtMost2046Characters) {
    EXPECT_EQ(StringUtils::StringWithUtf8Format("%s-%d", "tile", 7), "tile-7");
    std::string const longText(3000, 'z');
    EXPECT_EQ(StringUtils::StringWithUtf8Format("%s", longText.c_str()), std::string(2046, 'z'));
    // Null is accepted and gives an empty string, whereas constructing a std::string from a null
    // pointer is undefined.
    EXPECT_EQ(StringUtils::NewStringWithUtf8(nullptr), "");
}

}  // namespace
