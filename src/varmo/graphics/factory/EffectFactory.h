#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/graphics/effect/ScreenLayout.h"
#include "varmo/image/Color.h"

namespace varmo::graphics::view {
class IGraphicsView;
}
namespace varmo::graphics::view {
struct ClearBufferElements;
}

namespace varmo::graphics::effect {
template <class TRenderPass>
class EffectTechniqueBase;
class RenderPass;
class IEffectPass;
class IEffectTechnique;
class IGraphicsCommand;
class RenderTargetArrayScreenPass;
class ScreenQuadPass;
}  // namespace varmo::graphics::effect

namespace varmo::graphics::factory {

// Makes the technique, passes and commands of a view for the back end its
// graphics device belongs to: device type 2 the Vulkan ones, every other type
// the OpenGL ES ones. The passes exist on OpenGL ES only. Callers above
// graphics reach the back ends only through here.
class EffectFactory {
public:
    // An empty technique without renderer.
    static std::shared_ptr<effect::IEffectTechnique> CreateEffectTechnique(view::IGraphicsView* view);
    // The empty technique a view starts with: as CreateEffectTechnique, but a
    // Metal device (type 3) gets the Metal technique, the only one that draws
    // on it. Null for a view without a device.
    static std::shared_ptr<effect::IEffectTechnique> CreateViewTechnique(view::IGraphicsView* view);
    // The view's viewport became `rectangle`: the Vulkan back end remakes the
    // view's additional render targets at that size (true when it did). The
    // other back ends follow the view's own events or keep no such targets.
    static bool ApplyViewport(view::IGraphicsView& view, base::toolkit::RectangleT<int> const& rectangle);
    // A scene pass over the device's program of the two shaders. With a
    // `solidFragmentProgramName`, renderables that are solid only are drawn
    // with the program of the vertex shader and that fragment shader; a
    // device without programs (Vulkan, Metal) draws them as the others.
    static std::shared_ptr<effect::IEffectPass> CreateEffectPass(view::IGraphicsView* view,
                                                                 std::string const& passName,
                                                                 std::string const& vertexProgramName,
                                                                 std::string const& fragmentProgramName,
                                                                 std::string const& solidFragmentProgramName = {});
    static std::shared_ptr<effect::RenderTargetArrayScreenPass> CreateRenderTargetArrayEffectPass(
        view::IGraphicsView* view, std::string const& passName, std::string const& vertexProgramName,
        std::string const& fragmentProgramName);
    static std::shared_ptr<effect::ScreenQuadPass> CreateScreenQuadPass(
        view::IGraphicsView* view, std::string const& passName, std::string const& vertexProgramName,
        std::string const& fragmentProgramName, effect::ScreenLayout layout);

    // What a technique document builds, seen only through the back-end-neutral
    // interfaces: an empty technique of render passes (the OpenGL ES one), a
    // screen quad pass, and a render target array pass given the clear values
    // of its targets and the scene layers each target draws.
    using RenderTargetLayers = std::vector<std::pair<unsigned, std::vector<std::string>>>;
    static std::shared_ptr<effect::EffectTechniqueBase<effect::RenderPass>> CreateRenderPassTechnique();
    static std::shared_ptr<effect::IEffectPass> CreateScreenQuadEffectPass(
        view::IGraphicsView* view, std::string const& passName, std::string const& vertexProgramName,
        std::string const& fragmentProgramName, effect::ScreenLayout layout);
    static std::shared_ptr<effect::IEffectPass> CreateRenderTargetArrayEffectPass(
        view::IGraphicsView* view, std::string const& passName, std::string const& vertexProgramName,
        std::string const& fragmentProgramName, view::ClearBufferElements const& clear,
        RenderTargetLayers const& layers);

    static std::shared_ptr<effect::IGraphicsCommand> CreateClearAllBufferCommand(view::IGraphicsView* view,
                                                                                 image::Color color,
                                                                                 float depth,
                                                                                 std::uint32_t stencil);
    // The OpenGL ES clear does not use the attachment index.
    static std::shared_ptr<effect::IGraphicsCommand> CreateClearColorBufferCommand(
        view::IGraphicsView* view, image::Color color, std::uint32_t attachmentIndex);
    static std::shared_ptr<effect::IGraphicsCommand> CreateClearDepthBufferCommand(view::IGraphicsView* view,
                                                                                   float depth);
    static std::shared_ptr<effect::IGraphicsCommand> CreateClearStencilBufferCommand(
        view::IGraphicsView* view, std::uint32_t stencil);
    static std::shared_ptr<effect::IGraphicsCommand> CreateClearDepthStencilBufferCommand(
        view::IGraphicsView* view, float depth, std::uint32_t stencil);
    // The OpenGL ES depth bias does not use the two indices.
    static std::shared_ptr<effect::IGraphicsCommand> CreatePolygonOffsetCommand(view::IGraphicsView* view,
                                                                                float factor, float units,
                                                                                std::uint32_t first,
                                                                                std::uint32_t second);
};

}  // namespace varmo::graphics::factory
