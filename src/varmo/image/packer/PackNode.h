#pragma once

#include <memory>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/base/toolkit/SizeT.h"

namespace varmo::image::packer {

class PackerBase;

// A node of the binary split tree that places rectangles in an atlas. A leaf
// either holds one image exactly or is free space; an inner node has been
// split into a first (left or top) and a second (right or bottom) part.
class PackNode : public base::object::ObjectBase<base::object::IObject> {
public:
    using Rectangle = base::toolkit::RectangleT<int>;
    using Size = base::toolkit::SizeT<unsigned int>;

    explicit PackNode(Rectangle const& rect);

    // The packer whose createPackNode makes this node's children.
    virtual void setPacker(PackerBase* packer);
    // Covers `rect` as a free leaf again; existing children are kept.
    virtual void initialize(Rectangle const& rect);
    // The node that now holds `size`, or null when no free leaf under this
    // node can. Searches first children before second ones.
    virtual PackNode* insert(Size const& size);
    virtual Rectangle const& getRect() const { return _rect; }
    virtual bool isLeaf() const { return _leaf; }
    virtual bool hasImage() const { return _occupied; }
    // Drops both children; the node then holds nothing and takes nothing.
    virtual void _doremoveReference();

private:
    // Splits this free leaf so that its first child starts with `size`.
    void _split(Size const& size);
    std::shared_ptr<PackNode> _makeChild(Rectangle const& rect);

    std::shared_ptr<PackNode> _firstChild;
    std::shared_ptr<PackNode> _secondChild;
    PackerBase* _packer = nullptr;
    Rectangle _rect;
    bool _leaf = true;
    bool _occupied = false;
};

}  // namespace varmo::image::packer
