#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/gui/LayoutInfo.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/toolkit/MarginT.h"
#include "varmo/base/toolkit/PointT.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::base::container {
class ByteArray;
}
namespace varmo::image {
class Color;
class ImageData;
}  // namespace varmo::image
namespace varmo::image::packer {
class IPackExecutor;
}
namespace varmo::physics::chunk {
class IChunk;
}

namespace varmo::app::api::gui::component {

// A node of a GUI's component tree: its own bitmap, an optional grid of
// children, sizes in points and quads in pixels. A touched collisionable
// component dispatches its GUI event (type 0) on its own dispatcher.
class IGuiComponent : public base::event::IEventDispatcher {
public:
    using Vector2 = math::algebra::Vector2T<float, float>;
    using Size = base::toolkit::SizeT<unsigned int>;
    using Rectangle = base::toolkit::RectangleT<int>;
    using Margin = base::toolkit::MarginT<float>;
    using Point = base::toolkit::PointT<int>;
    using ImagePtr = std::shared_ptr<image::ImageData>;
    using ChunkList = std::vector<std::shared_ptr<physics::chunk::IChunk>>;

    virtual LayoutInfo const& getOrigin() const = 0;
    virtual void setOrigin(LayoutInfo const& origin) = 0;
    virtual void enableLayoutExpanding(bool enable) = 0;
    virtual bool isLayoutExpandingEnabled() const = 0;
    virtual void setCollisionable(bool collisionable) = 0;
    virtual bool getCollisionable() const = 0;
    virtual void setUsingFixedSize(bool use) = 0;
    virtual bool getUsingFixedSize() const = 0;
    virtual void setFixedSize(Size const& size) = 0;
    virtual Size getFixedSize() const = 0;
    // Points in, pixels stored (times the dp scale).
    virtual void setMaxSize(Size const& size) = 0;
    virtual Size const& getMaxSize() const = 0;
    virtual void setMinSize(Size const& size) = 0;
    virtual Size const& getMinSize() const = 0;
    virtual void setStartPoint(Point const& point) = 0;
    virtual void setName(std::string const& name) = 0;
    virtual std::string const& getName() const = 0;
    virtual void release() = 0;
    virtual int getIndex() const = 0;
    // Quads of this component and of every component below it.
    virtual unsigned int getAllRectCount() const = 0;
    virtual void setVertexAlpha(float alpha) = 0;
    virtual float getVertexAlpha() const = 0;
    // Only stores: the GUI's invalidate applies it.
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    virtual void setEnable(bool enable) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setAlignment(LayoutInfo const& alignment) = 0;
    // Extent of the drawn box, pixels.
    virtual Vector2 const& getViewSize() const = 0;
    virtual void setBackgroundColor(image::Color const& color) = 0;
    virtual void setCollisionAreaPadding(Rectangle const& padding) = 0;
    virtual void setFixedSize(float width, float height) = 0;
    virtual bool isRoot() const = 0;
    virtual bool isLeaf() const = 0;
    virtual std::string const& getId() const = 0;
    virtual void setPadding(Margin const& padding) = 0;
    virtual void setResizeMode(bool resize) = 0;
};

}  // namespace varmo::app::api::gui::component
