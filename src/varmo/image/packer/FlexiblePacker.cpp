/*
 * Packs images into an atlas that grows on demand, up to kMaxSide on either side. reset must come
 * before pack, as it creates the tree that sizes are inserted into. When an image does not fit,
 * pack builds a larger tree, lays out the earlier images again in order and retries. _packedSizes
 * and _rects run in parallel, entry i belonging to the i-th image, so refused images are recorded
 * too.
 */
#include "varmo/image/packer/FlexiblePacker.h"

#include <bit>

#include "varmo/common/Log.h"

namespace varmo::image::packer {

namespace {

// 64 bits, so that a sum of two sides at the limit cannot wrap.
std::uint64_t powerOfTwo(std::uint64_t value) { return value == 0 ? 2 : std::bit_ceil(value); }

}  // namespace

FlexiblePacker::FlexiblePacker(unsigned int width, unsigned int height, unsigned int reserved)
    : PackerBase(width, height, reserved) {}

unsigned int FlexiblePacker::_getPowerNumber(unsigned int value) {
    return static_cast<unsigned int>(powerOfTwo(value));
}

void FlexiblePacker::reset() {
    _root = createPackNode(Rectangle(0, 0, static_cast<int>(_width), static_cast<int>(_height)));
    _rects.clear();
    _packedSizes.clear();
    _growRight = false;
    _growDown = false;
}

FlexiblePacker::Rectangle FlexiblePacker::_imageRect(Rectangle const& cell) const {
    // Takes the padding off all four sides: with a padding of 2, a 36 x 20 cell at (0, 0) gives a
    // 32 x 16 image at (2, 2).
    int const p = static_cast<int>(_padding);
    return Rectangle(cell.x + p, cell.y + p, cell.width - 2 * p, cell.height - 2 * p);
}

void FlexiblePacker::_relayout() {
    for (std::size_t i = 0; i < _packedSizes.size(); ++i) {
        PackNode* node = _root->insert(_packedSizes[i]);
        // Growth can move images placed earlier, so their positions are overwritten here and any
        // read before the last pack may be out of date.
        _rects[i] = node != nullptr ? _imageRect(node->getRect()) : Rectangle::Zero();
    }
}

FlexiblePacker::Rectangle const& FlexiblePacker::_refuse(Size const& need, const char* why) {
    common::log2Error(common::kTagCore, "flexible packer: %u x %u (padded) refused, %s", need.width, need.height,
                      why);
    // Kept in order, so that rectangle i stays the i-th image's. A later
    // layout may still find room for an image refused for want of growth;
    // one larger than the largest atlas never fits.
    _packedSizes.push_back(need);
    _rects.push_back(Rectangle::Zero());
    return Rectangle::Zero();
}

FlexiblePacker::Rectangle const& FlexiblePacker::pack(Size const& size) {
    if (!_root) {
        common::log2Error(common::kTagCore, "flexible packer: pack before reset");
        return Rectangle::Zero();
    }
    Size const need = _paddedSize(size);
    if (powerOfTwo(need.width) > kMaxSide || powerOfTwo(need.height) > kMaxSide) {
        return _refuse(need, "larger than the largest atlas");
    }
    PackNode* node = _root->insert(need);
    while (node == nullptr) {
        Rectangle const& r = _root->getRect();
        std::uint64_t const rw = static_cast<unsigned int>(r.width);
        std::uint64_t const rh = static_cast<unsigned int>(r.height);
        bool const wider = need.width > rw;
        bool const taller = need.height > rh;
        std::uint64_t newWidth = rw;
        std::uint64_t newHeight = rh;
        // An atlas without images is sized to the newcomer alone, so 100 x 60 gives 128 x 64.
        if ((_root->isLeaf() && !_root->hasImage()) || (wider && taller)) {
            newWidth = powerOfTwo(need.width);
            newHeight = powerOfTwo(need.height);
        } else {
            _growRight = wider;
            _growDown = !wider && taller;
            if (!wider && !taller) {
                // The image would fit an empty atlas of this size, so only space is lacking. The
                // shorter side grows; a square grows down for a wide image and right otherwise.
                if (rw == rh) {
                    _growDown = need.width > need.height;
                } else {
                    _growDown = rw > rh;
                }
                _growRight = !_growDown;
            }
            if (_growRight) {
                newWidth = wider ? powerOfTwo(need.width) : powerOfTwo(powerOfTwo(need.width) + rw);
            } else {
                // When 50 x 50 finds no room in 128 x 64, the height becomes powerOfTwo(64 + 64) =
                // 128.
                newHeight = taller ? powerOfTwo(need.height) : powerOfTwo(powerOfTwo(need.height) + rh);
            }
        }
        if (newWidth > kMaxSide || newHeight > kMaxSide) {
            return _refuse(need, "the atlas would grow past its largest size");
        }
        _root = createPackNode(Rectangle(0, 0, static_cast<int>(newWidth), static_cast<int>(newHeight)));
        _relayout();
        node = _root->insert(need);
    }
    _rects.push_back(_imageRect(node->getRect()));
    _packedSizes.push_back(need);
    // The caller gets the padded cell, while _rects holds the image without its padding.
    return node->getRect();
}

}  // namespace varmo::image::packer
