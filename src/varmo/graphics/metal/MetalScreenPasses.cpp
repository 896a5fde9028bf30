/*
 * Records the draws of two passes, one over the view's renderables and one over a single textured
 * quad. Each works in two steps: preparing sizes the uniform buffers and fills a block per draw,
 * then executing binds those blocks and encodes the draws. The steps share no list of draws, only
 * a running number. Both walks must therefore go through the layers and collectors in the same
 * order and count the same entries, or a draw would read another renderable's block. The quad pass
 * has one draw and uses block 0 throughout.
 */
#include "varmo/graphics/metal/MetalScreenPasses.h"

#include <exception>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/metal/MetalGraphicsDevice.h"
#include "varmo/graphics/renderable/IRenderableCollection.h"
#include "varmo/graphics/renderable/RenderableCustomMesh.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/view/IGraphicsView.h"
#include "varmo/platform/metal/MTLCommandEncoder.h"

namespace varmo::graphics::effect {

namespace mtl = platform::metal;

namespace {

constexpr unsigned kQuadVertexCount = 4;
constexpr unsigned kQuadIndexCount = 6;
// Triangles 0-1-2 and 0-2-3 share the diagonal from vertex 0 to vertex 2, so the four vertices
// must follow one another around the quad's edge.
constexpr unsigned short kQuadIndices[kQuadIndexCount] = {0, 1, 2, 0, 2, 3};

// A growable buffer holds one block per draw and is bound at a moving offset; the other types hold
// data shared by the whole pass and stay at offset 0.
bool isPerDraw(buffer::MetalUniformBuffer const& buffer) {
    return buffer.getType() == buffer::UniformBlockType::Growable;
}

void resizePerDraw(MetalPassBase::UniformBuffers const& buffers, unsigned count) {
    for (auto const& [index, buffer] : buffers) {
        if (buffer && isPerDraw(*buffer)) {
            buffer->resize(count);
        }
    }
}

// The renderable's index buffer when the draw can use it: a Metal buffer of
// 16-bit indices. The encoder reads every index as 16 bits, so an 8-bit
// buffer would be read past its data.
buffer::IMTLIndexBuffer* drawableIndices(renderable::IRenderable const& renderable, std::string const& passName) {
    // The cast gives null both for a renderable with no index buffer and for an index buffer of
    // another kind, so one test covers both.
    auto* indices = dynamic_cast<buffer::IMTLIndexBuffer*>(renderable.getIndexBuffer().get());
    if (indices == nullptr || !indices->getMtlBuffer()) {
        common::logErrorOnce((passName + " pass: a renderable without a Metal index buffer is not drawn").c_str());
        return nullptr;
    }
    if (indices->getElementSize() != 2) {
        common::logErrorOnce((passName + " pass: a renderable with 8-bit indices is not drawn").c_str());
        return nullptr;
    }
    return indices;
}

}  // namespace

// ---- screen pass

MetalScreenPass::MetalScreenPass(std::string name_, view::IGraphicsView const* view, unsigned int index)
    : MetalPassBase(std::move(name_), view, index) {}

// The count must be known before any block is filled, because the buffers are resized once for all
// layers together. The fill then walks getRenderables(), so getRenderableCount() has to agree with
// the length of that list.
void MetalScreenPass::_doPrepareExecute() {
    int count = 0;
    for (auto const& info : layerInfos) {
        if (auto const* collector = renderView->getRenderableCollection(info.layerName)) {
            count += collector->getRenderableCount();
        }
    }
    _setPerRenderableUniformDescriptors(count);
    _prepareGroundClips();
}

// Nothing to do ahead of the draws: each renderable's textures are bound in _doExecute, right
// before its own draw.
void MetalScreenPass::_setTextureUniformDescriptors(int) {}

void MetalScreenPass::_setPerRenderableUniformDescriptors(int count) {
    // A negative count becomes zero here; cast directly, -1 would ask for 4294967295 blocks.
    unsigned const blocks = count > 0 ? static_cast<unsigned>(count) : 0u;
    resizePerDraw(vertexUniformBuffers, blocks);
    resizePerDraw(fragmentUniformBuffers, blocks);
    // The number runs on across layers. With three renderables in the first layer and two in the
    // second, they take blocks 0 to 2 and 3 to 4. A layer without a collector uses up no number,
    // here or in _doExecute.
    unsigned drawIndex = 0;
    for (auto const& info : layerInfos) {
        auto const* collector = renderView->getRenderableCollection(info.layerName);
        if (collector == nullptr) {
            continue;
        }
        for (auto const& renderable : collector->getRenderables()) {
            _bindParameters(renderable, drawIndex);
            ++drawIndex;
        }
    }
}

std::int32_t MetalScreenPass::_doExecute() {
    auto const encoder = _getEncoder();
    if (!encoder || renderView == nullptr) {
        return 0;
    }
    auto const primitiveType = pipeline->getPrimitiveType();
    // The buffers go on the encoder with the first draw encoded; later draws
    // move only the per-draw offsets. A skipped first renderable therefore
    // does not leave the buffers unset.
    bool buffersSet = false;
    // Binds one stage's buffers for a draw. With a block size of 256, draw 3 reads at offset 768;
    // the product is taken in 64 bits. Since buffersSet is captured by reference, setting it after
    // the first draw switches later calls from binding whole buffers to moving offsets, and shared
    // buffers are then left alone.
    auto bindBuffers = [&](UniformBuffers const& buffers, std::uint64_t drawIndex, bool vertex) {
        for (auto const& [index, buffer] : buffers) {
            if (!buffer) {
                continue;
            }
            bool const perDraw = isPerDraw(*buffer);
            std::uint64_t const offset = perDraw ? std::uint64_t{buffer->getBlockSize()} * drawIndex : 0u;
            if (!buffersSet) {
                if (vertex) {
                    encoder->setVertexBuffer(buffer->getBuffer(), offset, index);
                } else {
                    encoder->setFragmentBuffer(buffer->getBuffer(), offset, index);
                }
            } else if (perDraw) {
                if (vertex) {
                    encoder->setVertexBufferOffset(offset, index);
                } else {
                    encoder->setFragmentBufferOffset(offset, index);
                }
            }
        }
    };

    std::int32_t drawIndex = 0;
    for (std::size_t layer = 0; layer < layerInfos.size(); ++layer) {
        auto const* collector = renderView->getRenderableCollection(layerInfos[layer].layerName);
        if (collector == nullptr) {
            continue;
        }
        auto const& renderables = collector->getRenderables();
        // The stand-ins come first, so the draws keep their blocks' order.
        std::size_t const clipped = groundClip.clippedCount(layer, *collector);
        if (clipped > 0) {
            groundClip.begin(*encoder, layer, *pipeline);
        }
        for (std::size_t i = 0; i < renderables.size(); ++i) {
            auto const& renderable = renderables[i];
            auto* indices = renderable ? drawableIndices(*renderable, name) : nullptr;
            if (indices != nullptr) {
                // getMtlBuffer() is asked again for the draw after this call, so the draw takes
                // the buffer as the sync leaves it.
                indices->makeSync();
                bindBuffers(vertexUniformBuffers, static_cast<std::uint64_t>(drawIndex), true);
                bindBuffers(fragmentUniformBuffers, static_cast<std::uint64_t>(drawIndex), false);
                // Set only after both stages are bound; set between the two calls, it would leave
                // the fragment buffers without their first binding.
                buffersSet = true;
                _bindTextures(renderable);
                _bindVertexAttributes(renderable);
                // The renderable's offset counts indices while Metal expects bytes: an offset of 6
                // becomes 12 with 16-bit indices.
                encoder->drawIndexedPrimitives(primitiveType, renderable->getIndexLength(), mtl::MTLIndexTypeUInt16,
                                               indices->getMtlBuffer(),
                                               std::uint64_t{renderable->getIndexOffset()} * indices->getElementSize());
            }
            // Advances for skipped renderables too, since the prepare step gave them a block.
            ++drawIndex;
            if (i + 1 == clipped) {
                groundClip.end(*encoder, layer, *pipeline);
            }
        }
    }
    return drawIndex;
}

// ---- screen quad pass

MetalScreenQuadPass::QuadVertices MetalScreenQuadPass::_makeScreenQuad(ScreenLayout layout) {
    QuadVertices quad = ScreenQuadVertices(layout);
    // Relies on the enumeration keeping all half and quarter layouts in one run from Left to
    // BottomRight; a partial layout added outside that run would be flipped.
    bool const partial = layout >= ScreenLayout::Left && layout <= ScreenLayout::BottomRight;
    if (!partial) {
        // Each vertex has five floats with v last, so the loop touches elements 4, 9, 14 and 19,
        // turning v = 0 into 1 and 1 into 0.
        for (std::size_t v = 4; v < quad.size(); v += 5) {
            quad[v] = 1.0f - quad[v];
        }
    }
    return quad;
}

MetalScreenQuadPass::MetalScreenQuadPass(std::string name_, view::IGraphicsView const* view,
                                         ScreenLayout layout_, unsigned int index)
    : MetalPassBase(std::move(name_), view, index), layout(layout_) {
    // The quad stays null on this path, and the prepare and execute steps test for that before
    // using it.
    if (graphicsDevice == nullptr) {
        common::logErrorOnce((name + " pass: a screen quad needs a Metal device; nothing is drawn").c_str());
        return;
    }
    auto model = std::make_shared<Matrix4d>(Matrix4d::Identity());

    auto vertices = graphicsDevice->createVertexBuffer(buffer::VertexComponentPreset::GetPT(),
                                                       BufferUsageType::StaticDraw, kQuadVertexCount, true);
    auto vertexBytes = std::make_shared<base::container::ByteArray>(vertices->getByteLength());
    vertexBytes->setPosition(0);
    QuadVertices const data = _makeScreenQuad(layout);
    // Twenty floats, 80 bytes, laid out as five per vertex; this has to match the vertex preset
    // chosen above.
    vertexBytes->writeBuffer(data.data(), static_cast<unsigned>(sizeof(data)));
    vertices->upload(vertexBytes, 0, kQuadVertexCount);

    auto indices = graphicsDevice->createIndexBuffer(DataType::UInt16, BufferUsageType::StaticDraw, kQuadIndexCount,
                                                     true);
    auto indexBytes = std::make_shared<base::container::ByteArray>(indices->getByteLength());
    indexBytes->setPosition(0);
    for (auto const index : kQuadIndices) {
        indexBytes->writeUint16(index);
    }
    indices->upload(indexBytes, 0, kQuadIndexCount);

    quad = std::make_shared<renderable::RenderableCustomMesh>(std::move(model), std::move(vertices),
                                                              std::move(indices));
    screenTextureSet = false;
}

MetalScreenQuadPass::~MetalScreenQuadPass() {
    quad.reset();
}

void MetalScreenQuadPass::release() {
    MetalPassBase::release();
    // getQuad() hands out shared ownership, so another holder may keep the quad alive; resetting
    // the material first clears it for them as well.
    if (quad && quad->getMaterial()) {
        quad->getMaterial()->reset();
    }
    quad.reset();
}

void MetalScreenQuadPass::_doPrepareExecute() {
    _setTextureUniformDescriptors(1);
    _setPerRenderableUniformDescriptors(1);
}

void MetalScreenQuadPass::_setTextureUniformDescriptors(int) {
    if (screenTextureSet || !quad || graphicsDevice == nullptr) {
        return;
    }
    // Set before the lookup, so a failed lookup is not repeated each frame and the default texture
    // stays.
    screenTextureSet = true;
    std::shared_ptr<texture::ITexture> screen;
    try {
        // The device's contract takes a mutable view; it only looks the view up.
        screen = graphicsDevice->getRenderTargetTexture(const_cast<view::IGraphicsView*>(renderView), 1);
    } catch (std::exception const& error) {
        common::logErrorOnce((name + " pass: the view has no render target 1 to sample (" + error.what() +
                              "); the default texture is drawn")
                                 .c_str());
    }
    // Reached after an exception and also when the lookup simply returns null, which logs nothing.
    if (!screen) {
        screen = graphicsDevice->getDefaultTexture();
    }
    quad->getMaterial()->addTexture(texture::TextureLayer::Screen, screen);
}

void MetalScreenQuadPass::_setPerRenderableUniformDescriptors(int) {
    if (!quad) {
        return;
    }
    resizePerDraw(vertexUniformBuffers, 1);
    resizePerDraw(fragmentUniformBuffers, 1);
    _bindParameters(quad, 0);
}

std::int32_t MetalScreenQuadPass::_doExecute() {
    auto const encoder = _getEncoder();
    if (!encoder || !quad) {
        return 0;
    }
    // Offset 0 serves shared and per-draw buffers alike, because the only draw owns block 0.
    for (auto const& [index, buffer] : vertexUniformBuffers) {
        if (buffer) {
            encoder->setVertexBuffer(buffer->getBuffer(), 0, index);
        }
    }
    for (auto const& [index, buffer] : fragmentUniformBuffers) {
        if (buffer) {
            encoder->setFragmentBuffer(buffer->getBuffer(), 0, index);
        }
    }
    // The index width needs no check here: the constructor creates the quad's indices as 16-bit.
    auto* indices = dynamic_cast<buffer::IMTLIndexBuffer*>(quad->getIndexBuffer().get());
    if (indices == nullptr) {
        return 0;
    }
    indices->makeSync();
    _bindVertexAttributes(quad);
    _bindTextures(quad);
    encoder->drawIndexedPrimitives(mtl::MTLPrimitiveTypeTriangle, quad->getIndexLength(), mtl::MTLIndexTypeUInt16,
                                   indices->getMtlBuffer(),
                                   std::uint64_t{quad->getIndexOffset()} * indices->getElementSize());
    return 1;
}

}  // namespace varmo::graphics::effect
