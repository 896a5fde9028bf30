#pragma once

#include <cstdint>

namespace varmo::panorama {

// The kind of panorama a panorama event speaks of.
enum PanoramaType : std::int32_t {
    // A street-level panorama of the panorama service.
    PanoramaTypeWayscope = 0,
};

}  // namespace varmo::panorama
