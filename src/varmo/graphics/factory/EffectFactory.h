#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/graphics/effect/ScreenLayout.h"
#include "varmo/image/Color.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::graphics::effect {
class IEffectPass;
class IEffectTechnique;
class IGraphicsCommand;
class RenderTargetArrayScreenPass;
class ScreenQuadPass;
}  // namespace varmo::graphics::effect

namespace varmo::graphics::factory {

// Makes the technique, passes and commands of a view for the back end its
// graphics device belongs to: device type 2 the Vulkan ones, every other type
// the OpenGL ES ones. The passes exist on OpenGL ES only.
class EffectFactory {
public:
    // An empty technique without renderer.
    static std::shared_ptr<effect::IEffectTechnique> CreateEffectTechnique(view::IRenderView* view);
    // A scene pass over the device's program of the two shaders.
    static std::shared_ptr<effect::IEffectPass> CreateEffectPass(view::IRenderView* view,
                                                                 std::string const& passName,
                                                                 std::string const& vertexProgramName,
                                                                 std::string const& fragmentProgramName);
    static std::shared_ptr<effect::RenderTargetArrayScreenPass> CreateRenderTargetArrayEffectPass(
        view::IRenderView* view, std::string const& passName, std::string const& vertexProgramName,
        std::string const& fragmentProgramName);
    static std::shared_ptr<effect::ScreenQuadPass> CreateScreenQuadPass(
        view::IRenderView* view, std::string const& passName, std::string const& vertexProgramName,
        std::string const& fragmentProgramName, effect::ScreenLayout layout);

    static std::shared_ptr<effect::IGraphicsCommand> CreateClearAllBufferCommand(view::IRenderView* view,
                                                                                 image::Color color,
                                                                                 float depth,
                                                                                 std::uint32_t stencil);
    // The OpenGL ES clear does not use the attachment index.
    static std::shared_ptr<effect::IGraphicsCommand> CreateClearColorBufferCommand(
        view::IRenderView* view, image::Color color, std::uint32_t attachmentIndex);
    static std::shared_ptr<effect::IGraphicsCommand> CreateClearDepthBufferCommand(view::IRenderView* view,
                                                                                   float depth);
    static std::shared_ptr<effect::IGraphicsCommand> CreateClearStencilBufferCommand(view::IRenderView* view,
                                                                                     std::uint32_t stencil);
    static std::shared_ptr<effect::IGraphicsCommand> CreateClearDepthStencilBufferCommand(
        view::IRenderView* view, float depth, std::uint32_t stencil);
    // The OpenGL ES depth bias does not use the two indices.
    static std::shared_ptr<effect::IGraphicsCommand> CreatePolygonOffsetCommand(view::IRenderView* view,
                                                                                float factor, float units,
                                                                                std::uint32_t first,
                                                                                std::uint32_t second);
};

}  // namespace varmo::graphics::factory
