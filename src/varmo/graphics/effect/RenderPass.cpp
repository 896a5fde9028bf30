/*
 * Keeps a render pass's operations in one list to run and sort, and files the effect passes among
 * them by name as well. Adding and removing a pass must change both together.
 */
#include "varmo/graphics/effect/RenderPass.h"

#include <algorithm>

#include "varmo/graphics/effect/IEffectPass.h"

namespace varmo::graphics::effect {

void RenderPass::addPass(std::shared_ptr<IEffectPass> const& pass) {
    _operations.push_back(pass);
    _passesByName[pass->getName()].push_back(pass);
}

void RenderPass::addCommand(std::shared_ptr<IGraphicsCommand> const& command) {
    _operations.push_back(command);
}

void RenderPass::removePass(std::shared_ptr<IEffectPass> const& pass) {
    std::erase_if(_operations, [&](auto const& operation) { return operation.get() == pass.get(); });
    // A name not yet filed gets an empty list here, so the iterator is valid either way; the check
    // at the end erases it again.
    auto const it = _passesByName.try_emplace(pass->getName()).first;
    std::erase(it->second, pass);
    pass->release();
    if (it->second.empty()) {
        _passesByName.erase(it);
    }
}

void RenderPass::removeCommand(std::shared_ptr<IGraphicsCommand> const& command) {
    std::erase(_operations, command);
    command->release();
}

void RenderPass::clearOperations() {
    // The operation list also holds the passes, so walking it alone releases each entry once.
    for (auto const& operation : _operations) {
        operation->release();
    }
    _operations.clear();
    _passesByName.clear();
}

RenderPass::Passes const& RenderPass::getPasses(std::string const& name) const {
    // Uses find so that asking for an unknown name files no empty list.
    auto const it = _passesByName.find(name);
    return it == _passesByName.end() ? _emptyPasses : it->second;
}

void RenderPass::sortOperations() {
    // The sort is not stable: operations of equal z-order may swap places.
    std::sort(_operations.begin(), _operations.end(),
              [](auto const& a, auto const& b) { return a->getZOrder() < b->getZOrder(); });
}

}  // namespace varmo::graphics::effect
