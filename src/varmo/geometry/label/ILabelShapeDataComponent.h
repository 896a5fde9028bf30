#pragma once

#include <memory>

#include "varmo/base/object/IObject.h"

namespace varmo::scene::traverser {
class IShapeCollector;
}

namespace varmo::geometry::label {

class IIcon;
class IText;

// Turns the placed label parts of one frame into quads and texture pages
// that a shape collector can draw. A part handed to `makeIcon` or `makeText`
// must live until the next `reset`: a page that finds no room for a later
// part packs and draws the frame's parts again.
class ILabelShapeDataComponent : public base::object::IObject {
public:
    virtual void reset() = 0;
    virtual void makeIcon(IIcon const& icon) = 0;
    virtual void makeText(IText const& text) = 0;
    virtual void extractVisibleShape(std::shared_ptr<scene::traverser::IShapeCollector> const& collector) = 0;
    virtual void release() = 0;
};

}  // namespace varmo::geometry::label
