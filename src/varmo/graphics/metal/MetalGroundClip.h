#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/renderable/IRenderableCollection.h"
#include "varmo/platform/metal/MTLTypes.h"

namespace varmo::platform::metal {
class MTLDepthStencilState;
class MTLRenderCommandEncoder;
}  // namespace varmo::platform::metal

namespace varmo::graphics {
class MetalGraphicsDevice;
}

namespace varmo::graphics::buffer {
class MetalUniformBuffer;
}

namespace varmo::graphics::view {
class IGraphicsView;
}

namespace varmo::graphics::effect {

class EffectParameterResolver;
class MetalPipeline;

// Draws a layer's stand-ins (coarser tiles drawn while finer ones load) only
// on the ground they stand in for. The layer's ground rectangles set stencil
// bit 0x40 through a pipeline that writes no colour; the stand-ins are drawn
// with the pass's pipeline where the bit is set; the rectangles clear the bit
// again before the layer's own renderables, so the next layer starts from
// nothing. The dimmed screen's highlights keep to the top bit, 0x80.
//
// The clip pipeline, the stand-ins' depth-stencil state and the vertex
// storage are made when a pass first needs them and kept; the rectangles'
// corners are written once a frame, each layer's at its own offset of the
// frame's buffer. Render thread only.
class MetalGroundClip {
public:
    static constexpr std::uint32_t kStencilBit = 0x40u;
    static constexpr const char* kShaderPath = "svc/config/effects/clip/ground_clip.metal";
    // One homogeneous clip-space corner.
    static constexpr std::uint32_t kVertexBytes = 4 * sizeof(float);

    // Makes nothing yet.
    MetalGroundClip(std::string const& passName, view::IGraphicsView const* view, MetalGraphicsDevice* device);
    ~MetalGroundClip();
    MetalGroundClip(MetalGroundClip const&) = delete;
    MetalGroundClip& operator=(MetalGroundClip const&) = delete;

    // Takes this frame's ground rectangles of the layers, in the order the
    // pass draws them, through `resolver` (which has begun the view) and
    // writes their corners. `pass` is the pipeline the stand-ins are drawn
    // with; a clip that cannot be made for it is logged once, and its
    // stand-ins are then drawn as the layer's other renderables.
    void prepare(std::vector<IEffectPass::LayerInfo> const& layers, MetalPipeline const& pass,
                 EffectParameterResolver& resolver);
    // How many of the first renderables of layer `layer` (its position in
    // the list prepared) are drawn between begin and end; 0 when the layer
    // has no stand-ins this frame or no clip was prepared for it.
    std::size_t clippedCount(std::size_t layer, renderable::IRenderableCollection const& collector) const;
    // Sets the bit over the layer's ground, then leaves the encoder on the
    // pass's pipeline, testing the bit.
    void begin(platform::metal::MTLRenderCommandEncoder& encoder, std::size_t layer, MetalPipeline const& pass);
    // Clears the bit over the layer's ground, then leaves the encoder in the
    // pass's own states.
    void end(platform::metal::MTLRenderCommandEncoder& encoder, std::size_t layer, MetalPipeline const& pass);

    // What the tests look at.
    std::shared_ptr<MetalPipeline> const& getPipeline() const { return pipeline; }
    std::shared_ptr<platform::metal::MTLDepthStencilState> const& getStandInState() const { return standInState; }

private:
    struct Range {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    struct Formats {
        platform::metal::MTLPixelFormat color = platform::metal::MTLPixelFormatInvalid;
        platform::metal::MTLPixelFormat depth = platform::metal::MTLPixelFormatInvalid;
        platform::metal::MTLPixelFormat stencil = platform::metal::MTLPixelFormatInvalid;
        bool operator==(Formats const&) const = default;
    };

    // True when the clip pipeline for the pass's formats and the stand-ins'
    // state for its depth-stencil state exist, making what is missing.
    bool _ready(MetalPipeline const& pass);
    std::shared_ptr<MetalPipeline> _makePipeline(Formats const& formats) const;
    // One pass of the layer's rectangles through the clip pipeline, setting
    // the bit to that of `value`.
    void _write(platform::metal::MTLRenderCommandEncoder& encoder, Range const& range, MetalPipeline const& pass,
                std::uint32_t value) const;

    std::string passName;
    view::IGraphicsView const* view;
    MetalGraphicsDevice* device;
    bool attempted = false;
    Formats formats;
    std::shared_ptr<MetalPipeline> pipeline;
    std::shared_ptr<platform::metal::MTLDepthStencilState> standInState;
    // The pass's own state the stand-ins' state was derived from.
    platform::metal::MTLDepthStencilState const* standInStateSource = nullptr;
    std::shared_ptr<buffer::MetalUniformBuffer> vertices;
    std::vector<Range> ranges;
    std::vector<float> corners;
};

}  // namespace varmo::graphics::effect
