#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"

namespace varmo::geometry::serialization::w8q {

// Reads `count` 16-bit values stored one after the other; the byte count is
// checked before anything is allocated for them.
inline void ReadUint16s(base::container::ByteArray* bytes, unsigned int count, std::vector<std::uint16_t>* out) {
    unsigned long long const byteCount = 2ull * count;
    if (byteCount > bytes->getAvailLength()) {
        throw std::out_of_range("buffer overflow");
    }
    out->resize(count);
    bytes->readBuffer(out->data(), 0, static_cast<unsigned int>(byteCount));
}

// The features of one mesh chunk that could not be built. They are read for
// their length and left out; the chunk says so once, with the first reason.
class DroppedFeatures {
public:
    void add(char const* reason) {
        if (_count++ == 0) {
            _reason = reason;
        }
    }

    void report(std::string const& name, unsigned int type, unsigned int featureCount) const {
        if (_count == 0) {
            return;
        }
        common::log2Error(common::kTagCore, "%s, w8q chunk %u: %u of %u features dropped, the first for %s",
                          name.c_str(), type, _count, featureCount, _reason);
    }

    unsigned int count() const { return _count; }

private:
    unsigned int _count = 0;
    char const* _reason = "";
};

}  // namespace varmo::geometry::serialization::w8q
