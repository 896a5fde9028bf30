/*
 * Converts between hex text and bytes, so that an expected file can be written as spaced hex and
 * two byte strings can be compared as text.
 */
#pragma once

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varmo::test {

// "57 38 01" -> {0x57, 0x38, 0x01}; whitespace between bytes is ignored.
inline std::vector<std::uint8_t> fromHex(std::string_view text) {
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::invalid_argument("not a hex digit");
        digits.push_back(c);
        // A byte is complete at its second digit; spaces were already skipped, so "5 7" gives 0x57
        // just as "57" does.
        if (digits.size() == 2) {
            out.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
            digits.clear();
        }
    }
    if (!digits.empty()) throw std::invalid_argument("odd number of hex digits");
    return out;
}

// Upper-case hex, one space between bytes: readable in a failed comparison.
inline std::string toHex(std::vector<std::uint8_t> const& bytes) {
    static char const* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) s.push_back(' ');
        // High nibble first, so 0x0A prints as "0A" and each byte takes two characters.
        s.push_back(digits[bytes[i] >> 4]);
        s.push_back(digits[bytes[i] & 15]);
    }
    return s;
}

}  // namespace varmo::test
