#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/graphics/effect/ScreenLayout.h"
#include "varmo/graphics/gles/PassBase.h"
#include "varmo/graphics/view/ClearBufferElements.h"

namespace varmo::graphics::effect {

// The ordinary pass: draws the renderables of the scene layers in its layer
// list into the render pass's target.
//
// A pass that keeps its image (setKeepsImage) and draws over what is there
// as "source over" does (source alpha or one, one minus source alpha;
// alpha one, one minus source alpha), without depth or stencil, spares
// drawing what did not change: a frame that would draw the same as the frame
// before draws it into an image of its own, the viewport's size, cleared to
// transparent, where those blend factors leave colours premultiplied by
// their alpha, and lays the image over the target (one, one minus source
// alpha); later frames that would draw the same only lay the image again.
// A frame that changes draws directly, as a pass that keeps nothing does, so
// a pan costs no more than before; only the first frame alike pays for both
// the image and laying it. Over the target the result equals drawing
// directly up to one step of rounding per channel and overlap.
//
// Laying the image shades every pixel of the viewport, which on a software
// rasteriser costs as much as drawing a few thousand label quads: a pass
// that draws fewer than one index per kPixelsPerIndex pixels of the viewport
// draws directly and keeps nothing.
class ScreenPass : public PassBase {
public:
    ScreenPass(std::string name, view::IGraphicsView const* view, std::shared_ptr<ShaderProgram> program);

    // A new pass with the same view, program, states and layers, named
    // "<name>_cloned", z-order 0, without imposed textures or a kept image.
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;
    void setKeepsImage(bool keep) override;
    // Frees the kept image too.
    void release() override;

    bool keepsImage() const { return keepImage; }
    static constexpr std::uint64_t kPixelsPerIndex = 25;
    // Whether the last execution laid the kept image instead of drawing.
    bool laidKeptImage() const { return laidImage; }

protected:
    std::int32_t _doExecute() override;

private:
    // The states under which drawing into a transparent image and laying it
    // over the target equals drawing over the target.
    bool _composesOver() const;
    // Draws the layers into the kept image, made or remade at the viewport's
    // size, and binds the target and viewport back; false, having drawn
    // nothing, when the bound target is not known.
    bool _drawIntoImage(std::int32_t& count);
    void _dropImage();

    bool keepImage = false;
    bool laidImage = false;
    // The image holds what the last description draws.
    bool imageHolds = false;
    std::int32_t imageCount = 0;
    bool lastDescribed = false;
    std::vector<std::uint64_t> lastDescription;
    std::vector<std::uint64_t> description;
    std::shared_ptr<texture::ITexture> imageTexture;
    std::shared_ptr<device::IRenderTarget> imageTarget;
};

// Draws one textured quad over the whole target or one half or quarter of it,
// sampling the colour texture of the view's first screen render target: what
// earlier render passes drew off screen is copied into this render pass's
// target. The layer list is not used.
class ScreenQuadPass : public PassBase {
public:
    // Four "PT" vertices: clip-space position, then u = (x + 1) / 2,
    // v = (y + 1) / 2.
    using QuadVertices = std::array<float, 20>;

    ScreenQuadPass(std::string name, view::IGraphicsView const* view, std::shared_ptr<ShaderProgram> program,
                   ScreenLayout layout);

    // The quad is the one renderable, so the technique prepares it each frame.
    std::int32_t getRenderableCount() const override { return 1; }
    // The first frame that finds the view's first screen render target puts
    // its colour texture into the quad's material; later frames keep it.
    void prepareExecute() override;
    void release() override;
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;

    ScreenLayout getLayout() const { return layout; }
    bool isPrepared() const { return prepared; }
    // The vertices of a layout; a value outside the table gives the whole
    // target.
    static QuadVertices _makeScreenQuad(ScreenLayout layout);

protected:
    std::int32_t _doExecute() override;

private:
    ScreenLayout layout;
    bool prepared = false;
};

// For each of several screen render targets of the view, clears the target and
// draws a list of scene layers into it. Operations after it in the same render
// pass draw into the last of these targets.
class RenderTargetArrayScreenPass : public PassBase {
public:
    RenderTargetArrayScreenPass(std::string name, view::IGraphicsView const* view,
                                std::shared_ptr<ShaderProgram> program);

    // Replaces the layer names drawn into screen render target `index` (entry
    // `index` of the view's render-target manager).
    void addLayer(unsigned index, std::vector<std::string> const& names);
    void setClearBufferElements(view::ClearBufferElements const& elements) { clearBufferElements = elements; }
    view::ClearBufferElements const& getClearBufferElements() const { return clearBufferElements; }
    std::unordered_map<unsigned, std::vector<std::string>> const& getLayersByTarget() const {
        return layersByTarget;
    }
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;

protected:
    std::int32_t _doExecute() override;

private:
    std::unordered_map<unsigned, std::vector<std::string>> layersByTarget;
    view::ClearBufferElements clearBufferElements;
};

}  // namespace varmo::graphics::effect
