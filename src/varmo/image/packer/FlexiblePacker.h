#pragma once

#include <cstdint>
#include <vector>

#include "varmo/image/packer/PackerBase.h"

namespace varmo::image::packer {

// Starts from the construction size and grows the atlas in powers of two
// until each image fits. Every growth lays all earlier images out again, in
// their order, so the layout depends only on the sizes and their order;
// getRects() always holds one rectangle per packed image (inside the padding).
class FlexiblePacker : public PackerBase {
public:
    // No side of the atlas grows past this.
    static constexpr std::uint64_t kMaxSide = std::uint64_t(1) << 30;

    FlexiblePacker(unsigned int width, unsigned int height, unsigned int reserved);

    void reset() override;
    // The padded cell the image was given. An image whose padded side, or the
    // atlas it would need, passes kMaxSide is refused with a log line: the
    // call returns (0, 0, 0, 0), its entry in getRects() is (0, 0, 0, 0), and
    // no side grows past kMaxSide.
    Rectangle const& pack(Size const& size) override;

    // The smallest power of two not below `value`; 2 for 0. Defined up to 2^31.
    static unsigned int _getPowerNumber(unsigned int value);

private:
    void _relayout();
    Rectangle _imageRect(Rectangle const& cell) const;
    Rectangle const& _refuse(Size const& need, const char* why);

    std::vector<Size> _packedSizes;
    bool _growRight = false;
    bool _growDown = false;
};

}  // namespace varmo::image::packer
