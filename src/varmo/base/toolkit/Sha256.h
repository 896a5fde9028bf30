#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varmo::base::toolkit {

// SHA-256 of a byte string. Used where a short name must stand for a long
// text without two texts ever sharing it.
std::array<std::uint8_t, 32> Sha256(const void* data, std::size_t length);

// The digest as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view text);

}  // namespace varmo::base::toolkit
