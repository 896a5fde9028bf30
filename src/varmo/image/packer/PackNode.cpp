#include "varmo/image/packer/PackNode.h"

#include <algorithm>
#include <vector>

#include "varmo/image/packer/PackerBase.h"

namespace varmo::image::packer {

namespace {

// Widths and heights are compared unsigned, as sizes are.
bool fits(PackNode::Rectangle const& rect, PackNode::Size const& size) {
    return static_cast<unsigned int>(rect.width) >= size.width &&
           static_cast<unsigned int>(rect.height) >= size.height;
}

}  // namespace

PackNode::PackNode(Rectangle const& rect) : _rect(rect) { _setOwnFree(); }

void PackNode::setPacker(PackerBase* packer) { _packer = packer; }

void PackNode::initialize(Rectangle const& rect) {
    _rect = rect;
    _leaf = true;
    _occupied = false;
    _setOwnFree();
    _updateAncestors();
}

void PackNode::_doremoveReference() {
    _firstChild.reset();
    _secondChild.reset();
    _leaf = false;
    _setOwnFree();
    _updateAncestors();
}

void PackNode::_setOwnFree() {
    if (_leaf && !_occupied) {
        // Unsigned, as the comparison with sizes is.
        _freeWidth = static_cast<unsigned int>(_rect.width);
        _freeHeight = static_cast<unsigned int>(_rect.height);
    } else {
        _freeWidth = -1;
        _freeHeight = -1;
    }
}

bool PackNode::_mayTake(Size const& size) const {
    return std::int64_t{size.width} <= _freeWidth && std::int64_t{size.height} <= _freeHeight;
}

void PackNode::_updateAncestors() {
    for (PackNode* node = _parent; node != nullptr; node = node->_parent) {
        std::int64_t width = -1;
        std::int64_t height = -1;
        for (PackNode const* child : {node->_firstChild.get(), node->_secondChild.get()}) {
            if (child != nullptr) {
                width = std::max(width, child->_freeWidth);
                height = std::max(height, child->_freeHeight);
            }
        }
        if (node->_leaf || (width == node->_freeWidth && height == node->_freeHeight)) {
            return;
        }
        node->_freeWidth = width;
        node->_freeHeight = height;
    }
}

std::shared_ptr<PackNode> PackNode::_makeChild(Rectangle const& rect) {
    if (_packer != nullptr) {
        return _packer->createPackNode(rect);
    }
    return std::make_shared<PackNode>(rect);
}

void PackNode::_split(Size const& size) {
    int const w = static_cast<int>(size.width);
    int const h = static_cast<int>(size.height);
    int const dw = _rect.width - w;
    int const dh = _rect.height - h;
    if (dw > dh) {
        _firstChild = _makeChild(Rectangle(_rect.x, _rect.y, w, _rect.height));
        _secondChild = _makeChild(Rectangle(_rect.x + w, _rect.y, dw, _rect.height));
    } else {
        _firstChild = _makeChild(Rectangle(_rect.x, _rect.y, _rect.width, h));
        _secondChild = _makeChild(Rectangle(_rect.x, _rect.y + h, _rect.width, dh));
    }
    _firstChild->_parent = this;
    _secondChild->_parent = this;
    _leaf = false;
}

PackNode* PackNode::insert(Size const& size) {
    // Depth first, first child before second, with an explicit stack: a
    // long run of images makes a deep chain of second children, too deep
    // for recursion. A subtree without a free leaf wide enough or one high
    // enough is skipped whole.
    std::vector<PackNode*> pending;
    PackNode* node = this;
    for (;;) {
        if (node->_mayTake(size) && fits(node->_rect, size)) {
            if (!node->_leaf) {
                if (node->_secondChild) {
                    pending.push_back(node->_secondChild.get());
                }
                if (node->_firstChild) {
                    node = node->_firstChild.get();
                    continue;
                }
            } else if (!node->_occupied) {
                if (static_cast<unsigned int>(node->_rect.width) == size.width &&
                    static_cast<unsigned int>(node->_rect.height) == size.height) {
                    node->_occupied = true;
                    node->_setOwnFree();
                    node->_updateAncestors();
                    return node;
                }
                node->_split(size);
                continue;
            }
        }
        if (pending.empty()) {
            return nullptr;
        }
        node = pending.back();
        pending.pop_back();
    }
}

}  // namespace varmo::image::packer
