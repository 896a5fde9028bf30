#pragma once

#include <cstdint>
#include <memory>

#include "varmo/graphics/effect/GraphicsCommandBase.h"
#include "varmo/image/Color.h"

namespace varmo::graphics::effect {

// The OpenGL ES commands. Each works on whatever target the technique bound
// for its render pass, through the view's rendering context, and sets the
// clear values it uses right before it clears, so the order of clears in a
// render pass does not change what any of them writes. The values stay set on
// the context for later clears of the frame. Clones keep the values, get
// z-order 0 and the device's current default render target.

// "clear_color": the colour buffer.
class ClearColorBufferCommand : public GraphicsCommandBase {
public:
    ClearColorBufferCommand(view::IGraphicsView const& view, image::Color color);
    std::int32_t execute() override;
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    image::Color getColor() const { return color; }

private:
    image::Color color;
};

// "clear_all_buffer": colour, depth and stencil.
class ClearAllBufferCommand : public GraphicsCommandBase {
public:
    ClearAllBufferCommand(view::IGraphicsView const& view, image::Color color, float depth,
                          std::uint32_t stencil);
    std::int32_t execute() override;
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    image::Color getColor() const { return color; }
    std::uint32_t getStencil() const { return stencil; }
    float getDepth() const { return depth; }

private:
    image::Color color;
    std::uint32_t stencil;
    float depth;
};

// "clear_depth": the depth buffer.
class ClearDepthBufferCommand : public GraphicsCommandBase {
public:
    ClearDepthBufferCommand(view::IGraphicsView const& view, float depth);
    std::int32_t execute() override;
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    float getDepth() const { return depth; }

private:
    float depth;
};

// "clear_stencil": the stencil buffer.
class ClearStencilBufferCommand : public GraphicsCommandBase {
public:
    ClearStencilBufferCommand(view::IGraphicsView const& view, std::uint32_t stencil);
    std::int32_t execute() override;
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    std::uint32_t getStencil() const { return stencil; }

private:
    std::uint32_t stencil;
};

// "clear_depth_stencil": depth and stencil.
class ClearDepthStencilBufferCommand : public GraphicsCommandBase {
public:
    ClearDepthStencilBufferCommand(view::IGraphicsView const& view, float depth, std::uint32_t stencil);
    std::int32_t execute() override;
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    float getDepth() const { return depth; }
    std::uint32_t getStencil() const { return stencil; }

private:
    float depth;
    std::uint32_t stencil;
};

// "polygon_offset": the depth bias of the passes that follow.
class PolygonOffsetCommand : public GraphicsCommandBase {
public:
    PolygonOffsetCommand(view::IGraphicsView const& view, float factor, float units);
    std::int32_t execute() override;
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    float getFactor() const { return factor; }
    float getUnits() const { return units; }

private:
    float factor;
    float units;
};

}  // namespace varmo::graphics::effect
