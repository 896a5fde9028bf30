/*
 * Converts between bytes and Base64 text, returning the result in a newly made ByteArray. The
 * public overloads reduce their input to a pointer and a length, then encode or decode allocates
 * the array, lets the raw routine fill it and sets its length from the returned count. The raw
 * routines do not check the room in the output, so the sizes chosen before the call must cover
 * what they write.
 */
#include "varmo/base/toolkit/Base64.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace varmo::base::toolkit {

namespace {

using ByteArray = container::ByteArray;

// An owned array of `size` bytes, length and position 0.
std::shared_ptr<ByteArray> makeArray(std::size_t size) {
    // ByteArray takes its size as unsigned int; a larger value would be cut by the cast and leave
    // the buffer too small for the write that follows.
    if (size > std::numeric_limits<unsigned int>::max()) {
        throw std::out_of_range("buffer overflow");
    }
    return std::make_shared<ByteArray>(static_cast<unsigned int>(size));
}

std::shared_ptr<ByteArray> encode(const unsigned char* data, std::size_t length) {
    // Four characters for each started group of three bytes, plus the terminating zero: 5 bytes
    // need 2 * 4 + 1 = 9.
    std::size_t const size = (length + 2) / 3 * 4 + 1;
    auto array = makeArray(size);
    std::size_t const written = _base64enc(data, length, reinterpret_cast<char*>(array->getBegin()));
    array->setLength(static_cast<unsigned int>(written));
    return array;
}

std::shared_ptr<ByteArray> decode(const char* text, std::size_t length, std::size_t capacity) {
    auto array = makeArray(capacity);
    std::size_t const decoded = _base64dec(text, length, array->getBegin());
    array->setLength(static_cast<unsigned int>(decoded));
    return array;
}

// Low six bits of the table entry: bytes outside the alphabet give 63.
inline unsigned int sextet(char c) {
    // The cast to unsigned char matters where char is signed: a byte from 0x80 up would otherwise
    // become a negative index.
    return static_cast<unsigned int>(DecodeMimeBase64[static_cast<unsigned char>(c)]) & 0x3Fu;
}

}  // namespace

// The returned count includes the terminating zero, and so does the length of the arrays Encode
// returns: 4 input bytes give 9, and empty input gives 1.
std::size_t _base64enc(const unsigned char* data, std::size_t length, char* out) {
    char* cursor = out;
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        unsigned int const bits = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8) | data[i + 2];
        *cursor++ = MimeBase64[(bits >> 18) & 0x3F];
        *cursor++ = MimeBase64[(bits >> 12) & 0x3F];
        *cursor++ = MimeBase64[(bits >> 6) & 0x3F];
        *cursor++ = MimeBase64[bits & 0x3F];
    }
    std::size_t const rest = length - i;
    // One leftover byte gives two characters and "==", two give three characters and "=". The
    // missing bytes count as zero bits.
    if (rest > 0) {
        unsigned int bits = unsigned{data[i]} << 16;
        if (rest == 2) {
            bits |= unsigned{data[i + 1]} << 8;
        }
        *cursor++ = MimeBase64[(bits >> 18) & 0x3F];
        *cursor++ = MimeBase64[(bits >> 12) & 0x3F];
        *cursor++ = rest == 2 ? MimeBase64[(bits >> 6) & 0x3F] : '=';
        *cursor++ = '=';
    }
    *cursor++ = '\0';
    return static_cast<std::size_t>(cursor - out);
}

std::size_t _base64dec(const char* text, std::size_t length, unsigned char* out) {
    // Stops at a zero byte, so the terminator that _base64enc writes is not taken as text. A null
    // text decodes to nothing.
    std::size_t const usable = text ? ::strnlen(text, length) : 0;
    // Only whole groups are decoded: of 10 characters the last 2 are ignored.
    std::size_t const groups = usable / 4;
    std::size_t padding = 0;
    unsigned char* cursor = out;
    for (std::size_t g = 0; g < groups; ++g) {
        const char* group = text + g * 4;
        unsigned int bits = (sextet(group[0]) << 18) | (sextet(group[1]) << 12);
        for (int k = 2; k < 4; ++k) {
            if (group[k] == '=') {
                ++padding;
            } else {
                // The third character is shifted by 6 and the fourth by 0; a padding character
                // leaves its bits zero.
                bits |= sextet(group[k]) << (6 * (3 - k));
            }
        }
        *cursor++ = static_cast<unsigned char>(bits >> 16);
        *cursor++ = static_cast<unsigned char>(bits >> 8);
        *cursor++ = static_cast<unsigned char>(bits);
    }
    // Three bytes are written per group even when fewer count: a single group ending in "=="
    // writes 3 and returns 1. The output needs room for the full groups.
    return groups * 3 - padding;
}

Base64::ByteArrayPtr Base64::Encode(const char* data, int length) {
    // Null data or a negative length is treated as empty, giving an array that holds just the
    // terminating zero.
    if (data == nullptr || length < 0) {
        length = 0;
    }
    return encode(reinterpret_cast<const unsigned char*>(data), static_cast<std::size_t>(length));
}

Base64::ByteArrayPtr Base64::Encode(std::string const& data) {
    return encode(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

Base64::ByteArrayPtr Base64::Decode(std::string const& text) {
    // Three bytes per character is more than decoding needs: 8 characters reserve 24 bytes and
    // write 6.
    return decode(text.data(), text.size(), text.size() * 3);
}

Base64::ByteArrayPtr Base64::Decode(ByteArray const& text) {
    std::size_t const available = text.getAvailLength();
    auto const* start = reinterpret_cast<const char*>(text.getConstBuffer());
    // With nothing left to read, null is passed and the result is empty. Decoding covers the
    // available bytes, while the capacity is taken from the array's whole length.
    return decode(available > 0 ? start : nullptr, available, std::size_t{text.getLength()} * 3);
}

}  // namespace varmo::base::toolkit
