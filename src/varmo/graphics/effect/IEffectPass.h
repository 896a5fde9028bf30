#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/device/StencilState.h"
#include "varmo/graphics/effect/IGraphicsCommand.h"
#include "varmo/graphics/texture/TextureLayer.h"

namespace varmo::graphics::device {
class IRenderTarget;
}

namespace varmo::graphics::texture {
class ITexture;
}

namespace varmo::graphics::effect {

// Draws the renderables of the scene layers in its layer list with one shader
// program and one set of render states.
class IEffectPass : public IGraphicsCommand {
public:
    // One scene layer a pass draws; a pass draws its layers in ascending zOrder.
    struct LayerInfo {
        std::string layerName;
        std::int32_t zOrder = 0;

        bool operator==(std::string const& name) const { return layerName == name; }
    };

    // True writes the channel.
    struct ColorMask {
        bool red = true;
        bool green = true;
        bool blue = true;
        bool alpha = true;
    };

    struct BlendState {
        BlendFactor sourceFactor;
        BlendFactor destinationFactor;
        BlendFactor sourceAlphaFactor;
        BlendFactor destinationAlphaFactor;
        BlendMode colorMode;
        BlendMode alphaMode;
    };

    struct DepthTest {
        CompareMode compareMode;
        bool depthWrite;
    };

    virtual void setColorMasks(ColorMask const& mask) = 0;
    virtual void setCulling(CullFaceType cullFace) = 0;
    virtual void setBlendState(BlendState const& state) = 0;
    virtual void setDepthTest(DepthTest const& test) = 0;
    virtual void setStencilState(device::StencilState const& state) = 0;
    // A name the pass already holds is refused with a log line.
    virtual void addLayerInfo(LayerInfo const& info) = 0;
    // Removes every layer info of that name.
    virtual void removeLayerInfo(std::string const& layerName) = 0;
    virtual std::vector<LayerInfo> const& getLayerInfos() const = 0;
    // The first colour texture of `target` is bound at `layer` of every
    // renderable the pass draws.
    virtual void setReadRenderTarget(texture::TextureLayer layer,
                                     std::shared_ptr<device::IRenderTarget> target) = 0;
    // A fixed texture the pass binds at `layer`.
    virtual void setTexture(texture::TextureLayer layer, std::shared_ptr<texture::ITexture> texture) = 0;
    // Empty when none is set.
    virtual std::shared_ptr<device::IRenderTarget> getReadRenderTarget(texture::TextureLayer layer) = 0;
    // Asks the pass to keep the image it drew and, while what it would draw
    // stays the same from frame to frame, to lay that image over the target
    // instead of drawing again. A pass that cannot keep one ignores it.
    virtual void setKeepsImage(bool) {}
};

}  // namespace varmo::graphics::effect
