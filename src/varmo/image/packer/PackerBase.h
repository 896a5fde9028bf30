#pragma once

#include <memory>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/image/packer/PackNode.h"

namespace varmo::image::packer {

// What the atlas packers share: the split tree, the construction size and the
// padding kept free around every image.
//
// Calling order: construct, setPadding, reset, pack each image in order, then
// getRects and getWidth/getHeight for the atlas to allocate.
class PackerBase : public base::object::ObjectBase<base::object::IObject> {
public:
    using Rectangle = PackNode::Rectangle;
    using Size = PackNode::Size;

    // `reserved` is kept for the owner; packing never reads it.
    PackerBase(unsigned int width, unsigned int height, unsigned int reserved);

    virtual void reset() = 0;
    // The padded cell the image was given (the image itself lies `padding`
    // inside it), or (0, 0, 0, 0) when it was not placed.
    virtual Rectangle const& pack(Size const& size) = 0;
    // A new free node over `rect`, bound to this packer.
    virtual std::shared_ptr<PackNode> createPackNode(Rectangle const& rect);
    // The current atlas size (the construction size before the first reset).
    virtual unsigned int getWidth() const;
    virtual unsigned int getHeight() const;
    virtual Size getSize() const;
    virtual std::vector<Rectangle> const& getRects() const { return _rects; }
    virtual void setPadding(unsigned int padding) { _padding = padding; }

    unsigned int getReserved() const { return _reserved; }
    unsigned int getPadding() const { return _padding; }

protected:
    // size + 2 x padding on each side, saturated to the 32-bit maximum
    // instead of wrapping into a small size.
    Size _paddedSize(Size const& size) const;

    std::shared_ptr<PackNode> _root;
    unsigned int _reserved;
    unsigned int _width;
    unsigned int _height;
    std::vector<Rectangle> _rects;
    unsigned int _padding = 0;
};

}  // namespace varmo::image::packer
