// The byte array as a reader of outside bytes: the input's first bytes pick a
// sequence of reads, the rest is the buffer they read. Each read either
// succeeds within the valid bytes or throws out_of_range and leaves the
// array usable.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "varmo/base/container/ByteArray.h"

namespace {

using varmo::base::container::ByteArray;

constexpr std::size_t kOperations = 24;

void step(ByteArray& bytes, ByteArray& sink, std::uint8_t op) {
    std::string text;
    unsigned int const count = op >> 3;  // 0..31
    switch (op & 7) {
        case 0: bytes.readInt8(); bytes.readUint16(); break;
        case 1: bytes.readInt32(); bytes.readFloat32(); break;
        case 2: bytes.readUint64(); bytes.readFloat64(); break;
        case 3: bytes.readUTF8(&text, (op & 8) != 0); break;
        case 4: bytes.readUTF8Bytes(&text, count); break;
        case 5:
            if (sink.getLength() == sink.getCapacity()) sink.reset();
            bytes.readByteArray(&sink, count);
            break;
        case 6: {
            unsigned char buffer[40];
            bytes.readBuffer(buffer, op & 8, count);
            break;
        }
        default: bytes.setPosition(bytes.getPosition() + count - 16); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t const ops = size < kOperations ? size : kOperations;
    // Borrowed, as a reader sees a region of a larger download.
    ByteArray bytes(const_cast<std::uint8_t*>(data + ops), static_cast<unsigned int>(size - ops), true);
    ByteArray sink(16u);
    for (std::size_t i = 0; i < ops; ++i) {
        unsigned int const before = bytes.getPosition();
        try {
            step(bytes, sink, data[i]);
        } catch (std::out_of_range const&) {
            if (bytes.getLength() != size - ops) {
                __builtin_trap();  // a failed read never changes what is valid
            }
            bytes.setPosition(before < bytes.getLength() ? before : 0);
        }
        if (sink.getLength() > sink.getCapacity()) {
            __builtin_trap();
        }
    }
    return 0;
}
