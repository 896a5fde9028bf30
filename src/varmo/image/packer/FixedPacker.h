#pragma once

#include "varmo/image/packer/PackerBase.h"

namespace varmo::image::packer {

// Fills an atlas of a fixed size; an image that no longer fits is refused.
// It keeps no list of rectangles: each pack returns its cell.
class FixedPacker : public PackerBase {
public:
    FixedPacker(unsigned int width, unsigned int height, unsigned int reserved);

    void reset() override;
    // The padded cell, or (0, 0, 0, 0) when the atlas has no room for it.
    Rectangle const& pack(Size const& size) override;

private:
    Rectangle _emptyRect = Rectangle::Zero();
};

}  // namespace varmo::image::packer
