/*
 * Makes the split-tree nodes and answers size queries: once a root node exists its rectangle gives
 * the atlas size, before that the construction size does.
 */
#include "varmo/image/packer/PackerBase.h"

#include <cstdint>
#include <limits>

namespace varmo::image::packer {

PackerBase::PackerBase(unsigned int width, unsigned int height, unsigned int reserved)
    : _reserved(reserved), _width(width), _height(height) {}

std::shared_ptr<PackNode> PackerBase::createPackNode(Rectangle const& rect) {
    auto node = std::make_shared<PackNode>(rect);
    node->initialize(rect);
    // The node keeps a plain pointer and calls back through it for its children, so the packer
    // must outlive any node that may still be split.
    node->setPacker(this);
    return node;
}

unsigned int PackerBase::getWidth() const {
    return _root ? static_cast<unsigned int>(_root->getRect().width) : _width;
}

unsigned int PackerBase::getHeight() const {
    return _root ? static_cast<unsigned int>(_root->getRect().height) : _height;
}

PackerBase::Size PackerBase::getSize() const { return Size(getWidth(), getHeight()); }

PackerBase::Size PackerBase::_paddedSize(Size const& size) const {
    constexpr std::uint64_t kMax = std::numeric_limits<unsigned int>::max();
    // Summed in 64 bits so that it cannot wrap: width 4294967295 with padding 1 makes 4294967297,
    // returned as 4294967295.
    std::uint64_t const w = std::uint64_t{size.width} + 2 * std::uint64_t{_padding};
    std::uint64_t const h = std::uint64_t{size.height} + 2 * std::uint64_t{_padding};
    return Size(static_cast<unsigned int>(w < kMax ? w : kMax), static_cast<unsigned int>(h < kMax ? h : kMax));
}

}  // namespace varmo::image::packer
