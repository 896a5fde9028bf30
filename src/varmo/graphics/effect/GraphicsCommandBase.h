#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/effect/IGraphicsCommand.h"

namespace varmo::graphics::view {
class IGraphicsView;
}

namespace varmo::graphics::device {
class IRenderTarget;
}

namespace varmo::graphics::effect {

// The base of every graphics command of every back end. Each command sets its
// fixed name and supplies execute and memberwiseClone.
class GraphicsCommandBase : public base::object::ObjectBase<IGraphicsCommand> {
public:
    // Keeps the view (not owned) and takes its device's default render target.
    explicit GraphicsCommandBase(view::IGraphicsView const& view);

    // Throws std::logic_error("not implemented."): every command supplies its own.
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;

    std::string const& getName() const override { return name; }
    std::int32_t getZOrder() const override { return zOrder; }
    void setZOrder(std::int32_t value) override { zOrder = value; }
    std::int32_t getRenderableCount() const override { return 0; }
    void prepareExecute() override {}
    // Drops the render target.
    void release() override;
    bool isCommand() override { return true; }

protected:
    std::shared_ptr<device::IRenderTarget> renderTarget;
    view::IGraphicsView const* renderView;
    std::string name;
    std::int32_t zOrder = 0;
};

}  // namespace varmo::graphics::effect
