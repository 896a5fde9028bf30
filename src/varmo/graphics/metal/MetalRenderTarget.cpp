/*
 * Gives one interface to two sources of colour images: a layer's drawables or a fixed list of
 * textures. The presence of a layer decides which branch the size and Metal texture getters take.
 * For a layer, acquireNextDrawable has to succeed before getMTLColorTexture returns anything.
 */
#include "varmo/graphics/metal/MetalRenderTarget.h"

#include <stdexcept>

#include "varmo/graphics/metal/MetalTexture2D.h"
#include "varmo/platform/metal/CAMetalLayer.h"

namespace varmo::graphics {

namespace {

// Yields null both for an empty pointer and for a texture that is not a MetalTexture2D.
MetalRenderTarget::MtlTexture metalTextureOf(MetalRenderTarget::TexturePtr const& texture) {
    auto const* metal = dynamic_cast<texture::MetalTexture2D const*>(texture.get());
    return metal != nullptr ? metal->texture : nullptr;
}

}  // namespace

// The drawable count is read once, here, so the layer must be configured before the target is
// made.
MetalRenderTarget::MetalRenderTarget(Layer layer_, TexturePtr depthStencil, bool)
    : depthStencilTexture(std::move(depthStencil)), layer(std::move(layer_)) {
    if (layer) {
        targetCount = static_cast<std::uint32_t>(layer->maximumDrawableCount());
    }
}

MetalRenderTarget::MetalRenderTarget(std::vector<TexturePtr> colors, TexturePtr depthStencil)
    : colorTextures(std::move(colors)), depthStencilTexture(std::move(depthStencil)) {
    if (colorTextures.empty()) {
        throw std::out_of_range("vector");
    }
    auto const& first = colorTextures.front();
    // The size comes from the first texture; if that entry is null, it stays 0 by 0.
    if (first) {
        width = static_cast<std::int32_t>(first->getWidth());
        height = static_cast<std::int32_t>(first->getHeight());
    }
    targetCount = static_cast<std::uint32_t>(colorTextures.size());
}

void MetalRenderTarget::setSize(int width_, int height_) {
    width = width_;
    height = height_;
}

std::int32_t MetalRenderTarget::getWidth() const {
    return layer ? static_cast<std::int32_t>(layer->drawableSize().width) : width;
}

std::int32_t MetalRenderTarget::getHeight() const {
    return layer ? static_cast<std::int32_t>(layer->drawableSize().height) : height;
}

MetalRenderTarget::TexturePtr const& MetalRenderTarget::getColorTexture(unsigned index) const {
    if (index >= colorTextures.size()) {
        throw std::out_of_range("vector");
    }
    return colorTextures[index];
}

void MetalRenderTarget::resizeTarget(TexturePtr) {}

// Takes effect for texture-backed targets; with a layer, the size getters and getMTLColorTexture
// do not read these colours or dimensions.
void MetalRenderTarget::resizeTarget(int width_, int height_, std::vector<TexturePtr> colors,
                                     TexturePtr depthStencil) {
    width = width_;
    height = height_;
    colorTextures = std::move(colors);
    depthStencilTexture = std::move(depthStencil);
}

void MetalRenderTarget::resizeLayer(int, int, TexturePtr depthStencil) {
    depthStencilTexture = std::move(depthStencil);
}

// The depth-stencil texture, layer and drawable are kept. Afterwards getColorTexture throws for
// any index until resizeTarget supplies new textures.
void MetalRenderTarget::release() {
    colorTextures.clear();
}

void MetalRenderTarget::acquireNextDrawable() {
    if (layer) {
        // Let go of the old one first, so that waiting for a free drawable
        // never counts the one being replaced.
        drawable.reset();
        drawable = layer->nextDrawable();
    }
}

MetalRenderTarget::MtlTexture MetalRenderTarget::getMTLColorTexture(unsigned index) const {
    if (layer) {
        // Empty before the first acquireNextDrawable and after one that obtained no drawable.
        return drawable ? drawable->texture() : nullptr;
    }
    return metalTextureOf(getColorTexture(index));
}

MetalRenderTarget::MtlTexture MetalRenderTarget::getMTLDepthStencilTexture() const {
    return metalTextureOf(depthStencilTexture);
}

}  // namespace varmo::graphics
