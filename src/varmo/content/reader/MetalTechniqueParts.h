#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/platform/metal/MTLTypes.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::graphics {
class MetalGraphicsDevice;
class MetalRenderingManager;
}  // namespace varmo::graphics
namespace varmo::graphics::effect {
class IEffectPass;
class MetalPipeline;
}  // namespace varmo::graphics::effect

namespace varmo::content::reader::metal {

// The pixel formats the pipelines of one render pass draw into.
struct PassFormats {
    platform::metal::MTLPixelFormat color = platform::metal::MTLPixelFormatBGRA8Unorm;
    platform::metal::MTLPixelFormat depthStencil = platform::metal::MTLPixelFormatDepth32Float_Stencil8;
};

// The pipeline of one pass element of an effect description, compiled from
// `source`: rasteriser ("cull", "primitive"), depth and stencil ("depth",
// "stencil"), blending ("blend") and the vertex layout ("vertex_preset").
// A source that does not compile still gives a pipeline (without a state),
// which the technique then skips when drawing; the library has logged why.
std::shared_ptr<graphics::effect::MetalPipeline> MakePassPipeline(graphics::MetalGraphicsDevice const& device,
                                                                  std::string const& source,
                                                                  Json::Value const& element,
                                                                  PassFormats const& formats);

// Texture targets of a technique's "render_targets", numbered by their
// position in the list; the k-th one created is the view's additional
// target k (render target k + 1).
void ProvideRenderTargets(view::IRenderView const* view, graphics::MetalRenderingManager& manager,
                          Json::Value const& list);

// The formats of render pass pipelines drawing into `target`: the drawable
// layer's colour format and the target's depth-stencil format. False when
// the view has no such target.
bool FormatsOfTarget(view::IRenderView const* view, graphics::MetalRenderingManager& manager,
                     std::uint32_t target, PassFormats* formats);

// The pass of an effect description's pass element in render pass
// `renderPassIndex`, with the pipeline of its Metal shader
// "svc/config/effects/" + "metal". Empty when the shader file is missing (or
// lies outside the asset root) or the builder makes no pass.
std::shared_ptr<graphics::effect::IEffectPass> MakeShaderPass(view::IRenderView* view,
                                                              graphics::MetalGraphicsDevice const& device,
                                                              PassFormats const& formats, Json::Value const& element,
                                                              std::string const& kind,
                                                              std::string const& operationName,
                                                              std::uint32_t renderPassIndex);

}  // namespace varmo::content::reader::metal
