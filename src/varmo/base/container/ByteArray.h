#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "varmo/base/object/ObjectBase.h"

namespace varmo::base::container {

// Fixed-capacity byte buffer with a read/write position and a count of valid
// bytes. Typed values are stored in native (little-endian) order. Every access
// outside the valid region throws std::out_of_range("buffer overflow"); growing
// happens only through invalidateBufferSize.
//
// Counts are compared with the bytes that remain, never added to the position
// first, so a hostile 32-bit count cannot wrap past the bound check.
class ByteArray : public object::ObjectBase<object::IObject> {
public:
    ByteArray();
    explicit ByteArray(unsigned int capacity);
    // Adopts `data`, which must come from new[] of a byte type: the array
    // frees it.
    ByteArray(void* data, unsigned int size);
    // With `borrowed` the buffer stays the caller's and is never freed here.
    ByteArray(void* data, unsigned int size, bool borrowed);
    ~ByteArray() override;

    ByteArray(ByteArray const&) = delete;
    ByteArray& operator=(ByteArray const&) = delete;

    virtual void setPosition(unsigned int position);
    virtual void setLength(unsigned int length);

    void writeInt8(char value) { _writeValue(value); }
    void writeUint8(unsigned char value) { _writeValue(value); }
    void writeInt16(short value) { _writeValue(value); }
    void writeUint16(unsigned short value) { _writeValue(value); }
    void writeInt32(int value) { _writeValue(value); }
    void writeUint32(unsigned int value) { _writeValue(value); }
    void writeFloat32(float value) { _writeValue(value); }
    void writeInt64(long long value) { _writeValue(value); }
    void writeUint64(unsigned long long value) { _writeValue(value); }
    void writeFloat64(double value) { _writeValue(value); }
    // A 16-bit byte count (the length modulo 65536), then that many bytes.
    void writeUTF8(std::string const& text);
    // The first `count` bytes of `text`, without a prefix.
    void writeUTF8Bytes(std::string const& text, unsigned short count);
    void writeBuffer(const void* source, unsigned int count) { _writeBuffer(source, count); }
    // `count` bytes of `source` from its position on; `source` is not moved.
    void writeByteArray(ByteArray const& source, unsigned int count);

    signed char readInt8() { return _readValue<signed char>(); }
    unsigned char readUint8() { return _readValue<unsigned char>(); }
    short readInt16() { return _readValue<short>(); }
    unsigned short readUint16() { return _readValue<unsigned short>(); }
    int readInt32() { return _readValue<int>(); }
    unsigned int readUint32() { return _readValue<unsigned int>(); }
    long long readInt64() { return _readValue<long long>(); }
    unsigned long long readUint64() { return _readValue<unsigned long long>(); }
    float readFloat32() { return _readValue<float>(); }
    double readFloat64() { return _readValue<double>(); }
    // A 16-bit byte count, byte-swapped first when `swap`, then the bytes.
    void readUTF8(std::string* out, bool swap = false);
    void readUTF8Bytes(std::string* out, unsigned int count);
    // Moves `count` bytes from here to `target` at its position.
    void readByteArray(ByteArray* target, unsigned int count);
    void readBuffer(void* destination, unsigned int offset, unsigned int count);

    unsigned int getPosition() const { return _position; }
    unsigned int getLength() const { return _length; }
    unsigned int getCapacity() const { return _capacity; }
    unsigned int getAvailLength() const { return _position < _length ? _length - _position : 0; }
    unsigned char* getBegin() const { return _buffer; }
    // The byte at the position (at most the end of the buffer: after a failed
    // read the position may point past it).
    unsigned char* getBuffer() const { return _buffer + (_position < _capacity ? _position : _capacity); }
    const unsigned char* getConstBuffer() const { return getBuffer(); }

    void reset() {
        _length = 0;
        _position = 0;
    }
    void clearBuffer();
    // Makes room for `count` bytes after the valid ones, copying into an owned
    // buffer of exactly length + count bytes when the current one is too small.
    void invalidateBufferSize(unsigned int count);

    static unsigned int GetMSB(unsigned int value);
    static unsigned short ConvertEndian(unsigned short value) { return __builtin_bswap16(value); }
    static short ConvertEndian(short value) {
        return static_cast<short>(__builtin_bswap16(static_cast<unsigned short>(value)));
    }
    static unsigned int ConvertEndian(unsigned int value) { return __builtin_bswap32(value); }
    static int ConvertEndian(int value) { return static_cast<int>(__builtin_bswap32(static_cast<unsigned int>(value))); }
    static float ConvertEndian(float value);
    static double ConvertEndian(double value);

protected:
    // Every write goes through here. A write that does not fit changes nothing.
    virtual void _writeBuffer(const void* source, unsigned int count);
    void _alignPosition(unsigned int alignment);

    static const unsigned char _MSBs[16];

private:
    [[noreturn]] static void _overflow();

    // Advances the position by `count` and returns where the bytes start. On
    // failure the position stays advanced (held at the 32-bit maximum rather
    // than wrapping) and the call throws.
    const unsigned char* _read(unsigned int count) {
        unsigned int const start = _position;
        if (start > _length || count > _length - start) {
            std::uint64_t const advanced = std::uint64_t{start} + count;
            _position = advanced > std::numeric_limits<unsigned int>::max()
                            ? std::numeric_limits<unsigned int>::max()
                            : static_cast<unsigned int>(advanced);
            _overflow();
        }
        _position = start + count;
        return _buffer + start;
    }

    template <class T>
    T _readValue() {
        T value;
        std::memcpy(&value, _read(sizeof(T)), sizeof(T));
        return value;
    }

    template <class T>
    void _writeValue(T value) {
        _writeBuffer(&value, sizeof(T));
    }

    unsigned char* _buffer = nullptr;
    unsigned int _position = 0;
    unsigned int _capacity = 0;
    unsigned int _length = 0;
    bool _borrowed = false;
};

}  // namespace varmo::base::container
