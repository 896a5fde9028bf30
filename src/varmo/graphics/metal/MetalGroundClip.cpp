/*
 * Confines some of a layer's renderables to ground rectangles by means of one stencil bit. Once
 * per pass, prepare gathers the triangles of all clipped layers into one vertex buffer and notes
 * each layer's range in it. For a layer whose clippedCount is not zero, the pass calls begin,
 * draws that many renderables, and calls end, which clears the bit again. The pipeline that marks
 * the bit and the depth-stencil state that tests it are cached between calls and rebuilt when the
 * pass's formats or state change. If either cannot be made, the ranges stay empty and the
 * renderables are drawn unclipped.
 */
#include "varmo/graphics/metal/MetalGroundClip.h"

#include <algorithm>

#include "varmo/common/Log.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/effect/EffectParameterResolver.h"
#include "varmo/graphics/metal/MetalBuffers.h"
#include "varmo/graphics/metal/MetalGraphicsDevice.h"
#include "varmo/graphics/metal/MetalPipeline.h"
#include "varmo/graphics/metal/MetalShaderLibrary.h"
#include "varmo/graphics/view/IGraphicsView.h"
#include "varmo/platform/metal/MTLCommandEncoder.h"

namespace varmo::graphics::effect {

namespace mtl = platform::metal;

MetalGroundClip::MetalGroundClip(std::string const& passName_, view::IGraphicsView const* view_,
                                 MetalGraphicsDevice* device_)
    : passName(passName_), view(view_), device(device_) {}

MetalGroundClip::~MetalGroundClip() = default;

// Corners hold four floats per vertex, and ranges count vertices, not floats. If the first clipped
// layer appends 24 floats and the second 48, their ranges are first 0, count 6 and first 6, count
// 12.
void MetalGroundClip::prepare(std::vector<IEffectPass::LayerInfo> const& layers, MetalPipeline const& pass,
                              EffectParameterResolver& resolver) {
    // Resetting every range first means that a skipped layer, or an early return below, reads as
    // count 0 and so as not clipped.
    ranges.assign(layers.size(), Range{});
    corners.clear();
    if (view == nullptr) {
        return;
    }
    bool checked = false;
    for (std::size_t layer = 0; layer < layers.size(); ++layer) {
        auto const* collector = view->getRenderableCollection(layers[layer].layerName);
        if (collector == nullptr || collector->getClipRects().empty() || collector->getClippedCount() <= 0 ||
            collector->getRenderableCount() <= 0) {
            continue;
        }
        // The pipeline is looked at only when a layer really needs clipping, and once per call.
        // Failure here comes before anything is appended, so no layer is left half prepared.
        if (!checked) {
            checked = true;
            if (!_ready(pass)) {
                return;
            }
        }
        auto const first = static_cast<std::uint32_t>(corners.size() / 4);
        resolver.appendGroundTriangles(collector->getClipRects(), corners);
        ranges[layer] = Range{first, static_cast<std::uint32_t>(corners.size() / 4) - first};
    }
    if (corners.empty()) {
        return;
    }
    if (!vertices) {
        vertices = std::make_shared<buffer::MetalUniformBuffer>(device, buffer::UniformBlockType::Growable,
                                                                kVertexBytes, 1u);
    }
    // One upload serves all layers; the buffer is resized first so that the copy fits.
    auto const count = static_cast<unsigned>(corners.size() / 4);
    vertices->resize(count);
    vertices->update(0, count * kVertexBytes, corners.data());
}

// An empty range gives 0 even if the collector asks for clipping, which is how a failed prepare
// turns it off. Otherwise the count is held between 0 and the number of renderables: 5 asked of 3
// gives 3. The negative case is cut off before the cast, which would make it enormous.
std::size_t MetalGroundClip::clippedCount(std::size_t layer,
                                          renderable::IRenderableCollection const& collector) const {
    if (layer >= ranges.size() || ranges[layer].count == 0) {
        return 0;
    }
    return std::min(collector.getRenderables().size(),
                    static_cast<std::size_t>(std::max(0, collector.getClippedCount())));
}

// Call it only for a layer with a non-zero clippedCount, since the buffer, pipeline and state it
// uses are otherwise not guaranteed to exist. On return vertex buffer 0 still holds the ground
// triangles, so a draw that reads that slot must bind its own first.
void MetalGroundClip::begin(mtl::MTLRenderCommandEncoder& encoder, std::size_t layer, MetalPipeline const& pass) {
    _write(encoder, ranges[layer], pass, kStencilBit);
    encoder.setRenderPipelineState(pass.getRenderPipelineState());
    // _write switches culling off only for a pass that culls, so only then is there something to
    // put back.
    if (pass.getCullMode() != mtl::MTLCullModeNone) {
        encoder.setCullMode(pass.getCullMode());
    }
    // The reference stays the bit.
    encoder.setDepthStencilState(standInState);
}

// Drawing the same triangles with 0 clears the bit, so the next layer does not inherit this one's
// area. The pass's own depth-stencil state and reference then return for the unclipped draws;
// vertex buffer 0 is again left on the ground triangles.
void MetalGroundClip::end(mtl::MTLRenderCommandEncoder& encoder, std::size_t layer, MetalPipeline const& pass) {
    _write(encoder, ranges[layer], pass, 0u);
    encoder.setRenderPipelineState(pass.getRenderPipelineState());
    if (pass.getCullMode() != mtl::MTLCullModeNone) {
        encoder.setCullMode(pass.getCullMode());
    }
    encoder.setDepthStencilState(pass.getDepthStencilState());
    encoder.setStencilReferenceValue(pass.getStencilReferenceValue());
}

// The pipeline replaces the stencil with the reference under a one-bit write mask, so the value
// kStencilBit sets the bit and 0 clears it, leaving the other bits alone.
void MetalGroundClip::_write(mtl::MTLRenderCommandEncoder& encoder, Range const& range, MetalPipeline const& pass,
                             std::uint32_t value) const {
    encoder.setRenderPipelineState(pipeline->getRenderPipelineState());
    // A turned or mirrored view may wind a rectangle either way.
    if (pass.getCullMode() != mtl::MTLCullModeNone) {
        encoder.setCullMode(mtl::MTLCullModeNone);
    }
    encoder.setDepthStencilState(pipeline->getDepthStencilState());
    encoder.setStencilReferenceValue(value);
    // The range start goes into the buffer offset, so the draw itself begins at vertex 0: a range
    // of first 6, count 12 binds 6 vertices in and draws 12.
    encoder.setVertexBuffer(vertices->getBuffer(), std::uint64_t{range.first} * kVertexBytes, 0);
    encoder.drawPrimitives(mtl::MTLPrimitiveTypeTriangle, 0, range.count);
}

bool MetalGroundClip::_ready(MetalPipeline const& pass) {
    auto const& descriptor = pass.getRenderPipelineDescriptor();
    Formats const wanted{descriptor.colorAttachments[0].pixelFormat, descriptor.depthAttachmentPixelFormat,
                         descriptor.stencilAttachmentPixelFormat};
    if (!attempted || !(wanted == formats)) {
        attempted = true;
        formats = wanted;
        pipeline = _makePipeline(wanted);
    }
    if (!pipeline || !pipeline->hasRenderPipelineState() || !pipeline->getDepthStencilState()) {
        return false;
    }
    auto const& own = pass.getDepthStencilState();
    if (!standInState || standInStateSource != own.get()) {
        // The pass's depth test, with the bit's test in place of its stencil.
        mtl::MTLDepthStencilDescriptor stencil = pass.getDepthStencilDescriptor();
        for (mtl::MTLStencilDescriptor* face : {&stencil.frontFaceStencil, &stencil.backFaceStencil}) {
            face->stencilCompareFunction = mtl::MTLCompareFunctionEqual;
            face->readMask = kStencilBit;
            face->writeMask = 0;
            face->stencilFailureOperation = mtl::MTLStencilOperationKeep;
            face->depthFailureOperation = mtl::MTLStencilOperationKeep;
            face->depthStencilPassOperation = mtl::MTLStencilOperationKeep;
        }
        stencil.label = "ground clip stand-ins";
        standInState = device->getDevice()->newDepthStencilStateWithDescriptor(stencil);
        standInStateSource = own.get();
    }
    return standInState != nullptr;
}

// Every failure goes through the lambda, which logs the reason and yields null. The view is not
// checked because prepare returns early without one.
std::shared_ptr<MetalPipeline> MetalGroundClip::_makePipeline(Formats const& wanted) const {
    auto const whole = [&](char const* why, char const* detail = "") {
        std::string message = passName;
        message.append(" pass: ").append(why).append(detail).append("; stand-ins are drawn whole");
        common::logErrorOnce(message.c_str());
        return nullptr;
    };
    if (device == nullptr || !device->getDevice()) {
        return whole("no Metal device for the ground clip");
    }
    // One combined format is required, as the options below take a single pixel format for depth
    // and stencil together.
    if (!mtl::pixelFormatInfo(wanted.stencil).stencil || wanted.depth != wanted.stencil) {
        return whole("its pipeline draws into no depth-stencil attachment");
    }
    auto const assets = view->getAssetManager();
    auto const source = assets ? assets->getStringResource(kShaderPath, true) : nullptr;
    if (!source || source->empty()) {
        return whole("no ground clip shader ", kShaderPath);
    }
    auto library =
        std::make_shared<MetalShaderLibrary>(device->getDevice(), *source, device->getInfo().fastMathEnabled);
    auto made = std::make_shared<MetalPipeline>(device->getDevice(), std::move(library));

    ColorAttachmentOptions color;
    // No colour is written, yet the format is still needed: Metal expects a pipeline's attachment
    // formats to match those of the encoder's pass.
    color.pixelFormat = wanted.color;
    color.writeMask = mtl::MTLColorWriteMaskNone;
    color.blendingEnabled = false;
    made->setColorAttachmentOptions(color);

    DepthStencilOptions stencil;
    stencil.pixelFormat = wanted.stencil;
    stencil.stencilReferenceValue = kStencilBit;
    // Depth neither rejects the triangles nor is changed by them, so the whole rectangle is marked
    // whatever has been drawn there already.
    stencil.depthWriteEnabled = false;
    stencil.depthCompareFunction = mtl::MTLCompareFunctionAlways;
    stencil.readMask = kStencilBit;
    stencil.writeMask = kStencilBit;
    stencil.stencilCompareFunction = mtl::MTLCompareFunctionAlways;
    stencil.depthStencilPassOperation = mtl::MTLStencilOperationReplace;
    made->setDepthStencilOptions(stencil);

    RasterizeOptions rasterize;
    rasterize.cullMode = mtl::MTLCullModeNone;
    rasterize.primitiveType = mtl::MTLPrimitiveTypeTriangle;
    made->setRasterizeOptions(rasterize);
    made->makePipeline();
    if (!made->hasRenderPipelineState()) {
        return whole("the ground clip pipeline could not be made");
    }
    return made;
}

}  // namespace varmo::graphics::effect
