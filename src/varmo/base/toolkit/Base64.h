#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "varmo/base/container/ByteArray.h"

namespace varmo::base::toolkit {

// The standard alphabet, with a terminating zero.
inline constexpr char MimeBase64[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace detail {
constexpr std::array<int, 256> makeBase64DecodeTable() {
    std::array<int, 256> table{};
    for (auto& entry : table) {
        entry = -1;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(MimeBase64[i])] = i;
    }
    return table;
}
}  // namespace detail

// Inverse of MimeBase64: the 6-bit value of each alphabet byte, -1 for every
// other byte. Indexed by unsigned char.
inline constexpr std::array<int, 256> DecodeMimeBase64 = detail::makeBase64DecodeTable();

// Writes 4 * ceil(length / 3) characters and a zero byte to `out`; returns the
// count written, the zero included.
std::size_t _base64enc(const unsigned char* data, std::size_t length, char* out);
// Decodes whole groups of four characters of `text`, up to `length` or its
// first zero byte, into `out` (room for 3 bytes per group); returns the count
// of decoded bytes. Bytes outside the alphabet count as 63, '=' in the last
// two places of a group as padding.
std::size_t _base64dec(const char* text, std::size_t length, unsigned char* out);

// Base64 with "=" padding and no line breaks. Decoding does not validate.
class Base64 {
public:
    using ByteArrayPtr = std::shared_ptr<container::ByteArray>;

    // The text and a terminating zero byte, which the length counts.
    static ByteArrayPtr Encode(const char* data, int length);
    static ByteArrayPtr Encode(std::string const& data);
    // Capacity three times the text length; length the decoded byte count.
    static ByteArrayPtr Decode(std::string const& text);
    // The text from the array's position to its length (or a zero byte).
    static ByteArrayPtr Decode(container::ByteArray const& text);
};

}  // namespace varmo::base::toolkit
