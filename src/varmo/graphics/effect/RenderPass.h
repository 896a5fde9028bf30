#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/graphics/view/ClearBufferElements.h"

namespace varmo::graphics::effect {

class IEffectPass;
class IGraphicsCommand;

// One render pass of the OpenGL ES technique: a render-target index, its
// operations (passes and commands together) and its clear values. It owns its
// operations and releases each one as it leaves. Adding does not look for
// duplicates: an operation added twice is held, and released, twice.
class RenderPass {
public:
    using Operations = std::vector<std::shared_ptr<IGraphicsCommand>>;
    using Passes = std::vector<std::shared_ptr<IEffectPass>>;

    RenderPass() = default;

    // 0 is the device's default render target; n the view's screen render
    // target n - 1.
    void setRenderTargetIndex(std::uint32_t index) { _renderTargetIndex = index; }
    std::uint32_t getRenderTargetIndex() const { return _renderTargetIndex; }

    // Appends to the operations and to the passes filed under its name.
    void addPass(std::shared_ptr<IEffectPass> const& pass);
    void addCommand(std::shared_ptr<IGraphicsCommand> const& command);
    // Removes every occurrence and releases the pass, even when this render
    // pass did not hold it.
    void removePass(std::shared_ptr<IEffectPass> const& pass);
    // Removes every occurrence and releases the command.
    void removeCommand(std::shared_ptr<IGraphicsCommand> const& command);
    // Releases every operation in list order, then empties both lists.
    void clearOperations();
    Operations const& getOperations() const { return _operations; }
    // The passes filed under the name, in insertion order; an empty list on a
    // miss.
    Passes const& getPasses(std::string const& name) const;
    // Ascending z-order. Not stable: operations with equal z-orders come out in
    // no defined order, so builders give each operation its own.
    void sortOperations();

    view::ClearBufferElements const& getClearBufferElements() const { return _clearBufferElements; }
    void setClearBufferElements(view::ClearBufferElements const& elements) {
        _clearBufferElements = elements;
    }

private:
    std::uint32_t _renderTargetIndex = 0;
    Operations _operations;
    std::map<std::string, Passes> _passesByName;
    Passes _emptyPasses;
    view::ClearBufferElements _clearBufferElements;
};

}  // namespace varmo::graphics::effect
