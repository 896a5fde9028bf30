#pragma once

#include <cstdint>
#include <memory>

#include "varmo/graphics/effect/EffectTechniqueBase.h"
#include "varmo/graphics/effect/RenderPass.h"

namespace varmo::graphics::device {
class IRenderTarget;
}

namespace varmo::graphics::effect {

// The OpenGL ES technique: renders its render passes in list order through
// the view's device and rendering context. Render pass index 0 draws into the
// device's default render target, n into the view's screen render target
// n - 1. The draw flag is not used on this back end. Render thread only.
class EffectTechnique : public EffectTechniqueBase<RenderPass> {
public:
    EffectTechnique() = default;
    ~EffectTechnique() override;

    // Per render pass: bind its target, set its clear values and the view's
    // viewport, prepare the operations that report renderables, then execute
    // every operation. A render pass whose target the view does not have is
    // skipped with a log line.
    void render(bool flag) override;
    // Clears the view's rectangle of the default target with the clear colour
    // of the first render pass of index 0 (or, without one, of whatever target
    // is bound with the current clear colour).
    void renderEmpty(bool flag) override;

    // The target a render pass of that index draws into; empty when the view
    // has none.
    std::shared_ptr<device::IRenderTarget> getRenderTarget(std::uint32_t renderTargetIndex) const;
};

}  // namespace varmo::graphics::effect
