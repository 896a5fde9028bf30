#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/effect/IEffectTechnique.h"

namespace varmo::graphics::effect {

// The render-pass bookkeeping every back end's technique shares: the list of
// render passes, the sort request, finding passes by name and moving
// operations in and out. `TRenderPass` is the back end's render pass (addPass,
// addCommand, removePass, removeCommand, clearOperations, getOperations,
// getPasses, sortOperations). Each back end supplies render and renderEmpty,
// calls _sortOperations at the start of render, and decides what destruction
// does.
template <class TRenderPass>
class EffectTechniqueBase : public base::object::ObjectBase<IEffectTechnique> {
public:
    using RenderPassList = std::vector<std::shared_ptr<TRenderPass>>;
    using Passes = std::vector<std::shared_ptr<IEffectPass>>;
    using Operations = std::vector<std::shared_ptr<IGraphicsCommand>>;

    void setRenderer(view::IGraphicsView const* value) override { renderer = value; }
    view::IGraphicsView const* getRenderer() const { return renderer; }

    // An index that names no render pass throws std::out_of_range and adds
    // nothing.
    void addPass(std::shared_ptr<IEffectPass> const& pass, std::uint32_t renderPassIndex) override {
        getRenderPass(renderPassIndex)->addPass(pass);
        needSorting();
    }
    void addCommand(std::shared_ptr<IGraphicsCommand> const& command,
                    std::uint32_t renderPassIndex) override {
        getRenderPass(renderPassIndex)->addCommand(command);
        needSorting();
    }
    // Every render pass releases the pass, so it is released once per render
    // pass whether or not that render pass held it.
    void removePass(std::shared_ptr<IEffectPass> const& pass) override {
        for (auto const& renderPass : renderPasses) {
            renderPass->removePass(pass);
        }
    }
    void removeCommand(std::shared_ptr<IGraphicsCommand> const& command) override {
        for (auto const& renderPass : renderPasses) {
            renderPass->removeCommand(command);
        }
    }
    Passes const& getPasses(std::string const& name) override {
        for (auto const& renderPass : renderPasses) {
            auto const& passes = renderPass->getPasses(name);
            if (!passes.empty()) {
                return passes;
            }
        }
        return emptyPasses;
    }
    void clearOperations() override {
        for (auto const& renderPass : renderPasses) {
            renderPass->clearOperations();
        }
    }
    // An index that names no render pass throws std::out_of_range.
    Operations const& getOperations(std::uint32_t renderPassIndex) override {
        return getRenderPass(renderPassIndex)->getOperations();
    }
    std::uint32_t getRenderPassCount() const override {
        return static_cast<std::uint32_t>(renderPasses.size());
    }
    // The render passes stay.
    void release() override {
        clearOperations();
        renderer = nullptr;
    }
    void needSorting() override { sortNeeded = true; }

    // Does not request sorting.
    void addRenderPass(std::shared_ptr<TRenderPass> renderPass) {
        renderPasses.push_back(std::move(renderPass));
    }
    // An index past the end throws std::out_of_range("vector").
    std::shared_ptr<TRenderPass> const& getRenderPass(std::uint32_t index) const {
        if (index >= renderPasses.size()) {
            throw std::out_of_range("vector");
        }
        return renderPasses[index];
    }
    RenderPassList const& getRenderPasses() const { return renderPasses; }

    // When sorting was requested: clears the request and sorts every render
    // pass.
    void _sortOperations() {
        if (!sortNeeded) {
            return;
        }
        sortNeeded = false;
        for (auto const& renderPass : renderPasses) {
            renderPass->sortOperations();
        }
    }

protected:
    view::IGraphicsView const* renderer = nullptr;
    RenderPassList renderPasses;
    Passes emptyPasses;
    bool sortNeeded = false;
};

}  // namespace varmo::graphics::effect
