#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/serialization/ISerializationChunk.h"
#include "varmo/geometry/style/IStylesSet.h"

namespace varmo::geometry::serialization::w8q {

// Thrown by a chunk reader that will not read its payload: the group moves
// to the end of the payload by the announced length.
struct RefusedChunk : std::runtime_error {
    RefusedChunk() : std::runtime_error("refused chunk") {}
};

// Moves past a payload that is not read. The length is compared with what
// remains, so a hostile length can neither wrap the position nor leave it
// past the data.
inline void SkipPayload(base::container::ByteArray* bytes, std::uint32_t length) {
    if (length > bytes->getAvailLength()) {
        throw std::out_of_range("buffer overflow");
    }
    bytes->setPosition(bytes->getPosition() + length);
}

// Reads `count` framed chunks: type, payload length, payload. A chunk that
// the group does not make is skipped by its length; a read chunk consumes its
// payload itself, told its length first when the group asks (_willRead).
// While the styles set is not usable no chunk is made (so an unknown type is
// not reported either): every payload is skipped.
template <class Group>
void ReadChunks(Group& group, base::container::ByteArray* bytes, unsigned int count,
                std::shared_ptr<style::IStylesSet> const& styles) {
    bool const usable = styles && styles->isValid();
    for (unsigned int i = 0; i < count; ++i) {
        std::uint16_t const type = bytes->readUint16();
        std::shared_ptr<ISerializationChunk> chunk = usable ? group._createChunk(type) : nullptr;
        std::uint32_t const length = bytes->readUint32();
        if (!chunk || !usable) {
            SkipPayload(bytes, length);
        } else {
            if constexpr (requires { group._willRead(length); }) {
                group._willRead(length);
            }
            unsigned int const start = bytes->getPosition();
            try {
                chunk->fromByteArray(bytes, *styles);
            } catch (RefusedChunk const&) {
                bytes->setPosition(start);
                SkipPayload(bytes, length);
            }
        }
    }
}

}  // namespace varmo::geometry::serialization::w8q
