#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/IObject.h"

namespace varmo::graphics::view {
class IGraphicsView;
}

namespace varmo::graphics::effect {

class IEffectPass;
class IGraphicsCommand;

// The drawing program of one render view: an ordered list of render passes,
// each drawing into one render target and holding its passes and commands.
class IEffectTechnique : public base::object::IObject {
public:
    // The view the technique draws; not owned.
    virtual void setRenderer(view::IGraphicsView const* renderer) = 0;
    // Adds the pass to that render pass and requests sorting.
    virtual void addPass(std::shared_ptr<IEffectPass> const& pass, std::uint32_t renderPassIndex) = 0;
    // Adds the command to that render pass and requests sorting.
    virtual void addCommand(std::shared_ptr<IGraphicsCommand> const& command,
                            std::uint32_t renderPassIndex) = 0;
    // Removes the pass from every render pass.
    virtual void removePass(std::shared_ptr<IEffectPass> const& pass) = 0;
    // Removes the command from every render pass.
    virtual void removeCommand(std::shared_ptr<IGraphicsCommand> const& command) = 0;
    // The passes filed under the name in the first render pass that has any;
    // an empty list when none has.
    virtual std::vector<std::shared_ptr<IEffectPass>> const& getPasses(std::string const& name) = 0;
    virtual void clearOperations() = 0;
    virtual std::vector<std::shared_ptr<IGraphicsCommand>> const& getOperations(
        std::uint32_t renderPassIndex) = 0;
    virtual std::uint32_t getRenderPassCount() const = 0;
    // Draws every render pass for this frame; the flag's meaning is the back
    // end's.
    virtual void render(bool flag) = 0;
    // Paints only the view's area with the clear colour.
    virtual void renderEmpty(bool flag) = 0;
    // Clears every render pass's operations and forgets the renderer.
    virtual void release() = 0;
    // The render passes re-sort their operations before the next render.
    virtual void needSorting() = 0;
};

}  // namespace varmo::graphics::effect
