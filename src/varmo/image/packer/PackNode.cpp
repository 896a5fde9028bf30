#include "varmo/image/packer/PackNode.h"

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

PackNode::PackNode(Rectangle const& rect) : _rect(rect) {}

void PackNode::setPacker(PackerBase* packer) { _packer = packer; }

void PackNode::initialize(Rectangle const& rect) {
    _rect = rect;
    _leaf = true;
    _occupied = false;
}

void PackNode::_doremoveReference() {
    _firstChild.reset();
    _secondChild.reset();
    _leaf = false;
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
    _leaf = false;
}

PackNode* PackNode::insert(Size const& size) {
    // Depth first, first child before second, with an explicit stack: a
    // long run of images makes a deep chain of second children, too deep
    // for recursion. A node smaller than the size is skipped with all it
    // holds, since its children lie inside it.
    std::vector<PackNode*> pending;
    PackNode* node = this;
    for (;;) {
        if (fits(node->_rect, size)) {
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
