/*
 * Places padded images in a tree of rectangles that reset builds over the whole atlas. While there
 * is no tree, or when insert finds no room, pack returns the object's own empty rectangle.
 */
#include "varmo/image/packer/FixedPacker.h"

namespace varmo::image::packer {

FixedPacker::FixedPacker(unsigned int width, unsigned int height, unsigned int reserved)
    : PackerBase(width, height, reserved) {}

void FixedPacker::reset() {
    _root = createPackNode(Rectangle(0, 0, static_cast<int>(_width), static_cast<int>(_height)));
    _rects.clear();
}

FixedPacker::Rectangle const& FixedPacker::pack(Size const& size) {
    if (!_root) {
        return _emptyRect;
    }
    PackNode* node = _root->insert(_paddedSize(size));
    return node != nullptr ? node->getRect() : _emptyRect;
}

}  // namespace varmo::image::packer
