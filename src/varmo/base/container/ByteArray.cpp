#include "varmo/base/container/ByteArray.h"

#include <stdexcept>

namespace varmo::base::container {

const unsigned char ByteArray::_MSBs[16] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};

ByteArray::ByteArray() = default;

ByteArray::ByteArray(unsigned int capacity)
    : _buffer(capacity > 0 ? new unsigned char[capacity] : nullptr), _capacity(capacity) {}

ByteArray::ByteArray(void* data, unsigned int size) : ByteArray(data, size, false) {}

ByteArray::ByteArray(void* data, unsigned int size, bool borrowed)
    : _buffer(static_cast<unsigned char*>(data)), _capacity(size), _length(size), _borrowed(borrowed) {}

ByteArray::~ByteArray() {
    if (!_borrowed) {
        delete[] _buffer;
    }
}

void ByteArray::_overflow() { throw std::out_of_range("buffer overflow"); }

void ByteArray::setPosition(unsigned int position) {
    if (position > _length) {
        _overflow();
    }
    _position = position;
}

void ByteArray::setLength(unsigned int length) {
    if (length > _capacity) {
        _overflow();
    }
    _length = length;
}

void ByteArray::_writeBuffer(const void* source, unsigned int count) {
    if (_position > _capacity || count > _capacity - _position) {
        _overflow();
    }
    if (count > 0) {
        // memmove: writeByteArray may copy an array into itself.
        std::memmove(_buffer + _position, source, count);
    }
    _position += count;
    if (_position > _length) {
        _length = _position;
    }
}

void ByteArray::writeUTF8(std::string const& text) {
    auto const count = static_cast<unsigned short>(text.size() & 0xFFFFu);
    // Check prefix and bytes together so a failure writes neither.
    if (_position > _capacity || std::uint64_t{count} + 2 > _capacity - _position) {
        _overflow();
    }
    writeUint16(count);
    _writeBuffer(text.data(), count);
}

void ByteArray::writeUTF8Bytes(std::string const& text, unsigned short count) {
    if (count > text.size()) {
        _overflow();
    }
    _writeBuffer(text.data(), count);
}

void ByteArray::writeByteArray(ByteArray const& source, unsigned int count) {
    if (source._position > source._length || count > source._length - source._position) {
        _overflow();
    }
    _writeBuffer(source._buffer + source._position, count);
}

void ByteArray::readUTF8(std::string* out, bool swap) {
    unsigned short count = readUint16();
    if (swap) {
        count = ConvertEndian(count);
    }
    const unsigned char* bytes = _read(count);
    out->assign(reinterpret_cast<const char*>(bytes), count);
}

void ByteArray::readUTF8Bytes(std::string* out, unsigned int count) {
    const unsigned char* bytes = _read(count);
    out->assign(reinterpret_cast<const char*>(bytes), count);
}

void ByteArray::readByteArray(ByteArray* target, unsigned int count) {
    const unsigned char* bytes = _read(count);
    target->_writeBuffer(bytes, count);
}

void ByteArray::readBuffer(void* destination, unsigned int offset, unsigned int count) {
    const unsigned char* bytes = _read(count);
    if (count > 0) {
        std::memcpy(static_cast<unsigned char*>(destination) + offset, bytes, count);
    }
}

void ByteArray::clearBuffer() {
    if (_capacity > 0) {
        std::memset(_buffer, 0, _capacity);
    }
}

void ByteArray::invalidateBufferSize(unsigned int count) {
    std::uint64_t const needed = std::uint64_t{_length} + count;
    if (needed <= _capacity) {
        return;
    }
    if (needed > std::numeric_limits<unsigned int>::max()) {
        _overflow();
    }
    auto* grown = new unsigned char[needed];
    if (_length > 0) {
        std::memcpy(grown, _buffer, _length);
    }
    if (!_borrowed) {
        delete[] _buffer;
    }
    _buffer = grown;
    _borrowed = false;
    _capacity = static_cast<unsigned int>(needed);
}

void ByteArray::_alignPosition(unsigned int alignment) {
    if (alignment == 0) {
        return;
    }
    std::uint64_t const aligned = (std::uint64_t{_position} + alignment - 1) / alignment * alignment;
    _position = aligned > std::numeric_limits<unsigned int>::max() ? std::numeric_limits<unsigned int>::max()
                                                                    : static_cast<unsigned int>(aligned);
}

unsigned int ByteArray::GetMSB(unsigned int value) {
    unsigned int bits = 0;
    if (value & 0xFFFF0000u) {
        value >>= 16;
        bits += 16;
    }
    if (value & 0xFF00u) {
        value >>= 8;
        bits += 8;
    }
    if (value & 0xF0u) {
        value >>= 4;
        bits += 4;
    }
    return bits + _MSBs[value];
}

float ByteArray::ConvertEndian(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = __builtin_bswap32(bits);
    std::memcpy(&value, &bits, sizeof bits);
    return value;
}

double ByteArray::ConvertEndian(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = __builtin_bswap64(bits);
    std::memcpy(&value, &bits, sizeof bits);
    return value;
}

}  // namespace varmo::base::container
