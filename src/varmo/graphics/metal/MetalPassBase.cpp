/*
 * Feeds a Metal pass its data in two stages. prepareExecute runs once a frame: it orders the
 * layers, points the resolver at the view and rewrites the per-view blocks, then hands over to the
 * concrete pass, whose draws follow in execute. Both stages walk the pipeline's reflected
 * parameter maps and find their uniform buffers by binding index, so setPipeline has to come
 * before either has anything to fill. The resolver is shared state: it holds the view from
 * _updateViewParameters and the renderable from _bindParameters, so the view must be set first.
 * Textures and vertex buffers bypass the blocks and go straight to the encoder.
 */
#include "varmo/graphics/metal/MetalPassBase.h"

#include <algorithm>
#include <cstring>

#include "varmo/common/Log.h"
#include "varmo/graphics/effect/LayerInfos.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/metal/MetalEffectTechnique.h"
#include "varmo/graphics/metal/MetalGraphicsDevice.h"
#include "varmo/graphics/metal/MetalRenderingManager.h"
#include "varmo/graphics/metal/MetalTexture2D.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/renderable/IRenderableCollection.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/view/IGraphicsView.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/platform/metal/MTLCommandEncoder.h"

namespace varmo::graphics::effect {

namespace mtl = platform::metal;

namespace {

// Kinds below this name textures and samplers, which take no bytes in a block.
constexpr std::uint32_t kFirstValueKind = 7;

// Gives null both for a missing view and for a view whose device is not the Metal one; _getEncoder
// tests for that null and then yields no encoder.
MetalGraphicsDevice* metalDevice(view::IGraphicsView const* view) {
    return view != nullptr ? dynamic_cast<MetalGraphicsDevice*>(view->getGraphicsDevice()) : nullptr;
}

}  // namespace

// Members are initialised in the order the header declares them, not in the order of this list.
// groundClip reads the members name and graphicsDevice, so it has to stay declared after both;
// moved above them, it would be built from uninitialised members.
MetalPassBase::MetalPassBase(std::string name_, view::IGraphicsView const* view, unsigned int index)
    : renderPassIndex(index),
      name(std::move(name_)),
      renderView(view),
      graphicsDevice(metalDevice(view)),
      groundClip(name, view, graphicsDevice) {}

MetalPassBase::~MetalPassBase() = default;

// Asks the view afresh on each call, so the result follows the collections and not the last
// prepared frame. A layer the view has no collection for adds nothing.
std::int32_t MetalPassBase::getRenderableCount() const {
    if (renderView == nullptr) {
        return 0;
    }
    std::int32_t count = 0;
    for (auto const& info : layerInfos) {
        auto const* collector = renderView->getRenderableCollection(info.layerName);
        if (collector != nullptr) {
            count += collector->getRenderableCount();
        }
    }
    return count;
}

// The order matters: layers are sorted before the concrete pass walks them, and referenceZ is
// found before _updateViewParameters passes it to the resolver. Without a view the recorded
// textures are still cleared and the layers sorted, but the concrete pass is not asked to prepare
// anything.
void MetalPassBase::prepareExecute() {
    boundVertexTextures.clear();
    boundFragmentTextures.clear();
    _sortLayerInfo();
    if (renderView == nullptr) {
        return;
    }
    auto const& rectangle = renderView->getViewport().getRectangle();
    // The point at half the viewport's width and its full height, rounded through float: a
    // viewport of 800 by 600 gives (400, 600). The z of its view position becomes the reference
    // for decals.
    view::IGraphicsView::Vector2 const point{static_cast<double>(static_cast<float>(0.5 * rectangle.width)),
                                             static_cast<double>(static_cast<float>(rectangle.height))};
    referenceZ = renderView->getViewPosition(point).z;
    _updateViewParameters();
    _doPrepareExecute();
}

// Relies on a prior prepareExecute in the same frame; only the pipeline is checked here. A
// pipeline object without a built render state counts as no pipeline and reports 0.
std::int32_t MetalPassBase::execute() {
    if (!pipeline || !pipeline->hasRenderPipelineState()) {
        return 0;
    }
    return _doExecute();
}

void MetalPassBase::release() {
    boundVertexTextures.clear();
    boundFragmentTextures.clear();
}

// The sort is only requested here and done by the next prepareExecute, so getLayerInfos can show
// an unsorted list until then.
void MetalPassBase::addLayerInfo(LayerInfo const& info) {
    if (AddLayerInfo(layerInfos, info)) {
        needsSortingLayerInfo = true;
    }
}

void MetalPassBase::removeLayerInfo(std::string const& layerName) {
    std::erase_if(layerInfos, [&](LayerInfo const& info) { return info == layerName; });
    needsSortingLayerInfo = true;
}

// Only stores the texture. It reaches a draw when _updateTextures copies it into the renderable's
// material, from which _bindTextures then reads.
void MetalPassBase::setTexture(texture::TextureLayer layer, std::shared_ptr<texture::ITexture> texture) {
    textures[layer] = std::move(texture);
}

// Setting a null pipeline leaves the uniform buffers in place but stops the pass from drawing.
// Setting a real one puts new buffers under its uniform indices, so values written earlier under
// those indices are gone and prepareExecute has to run again before the next draw.
void MetalPassBase::setPipeline(std::shared_ptr<MetalPipeline> value) {
    pipeline = std::move(value);
    if (!pipeline) {
        return;
    }
    _makeUniformBuffers(pipeline->getVertexParameters(mtl::MTLArgumentTypeBuffer), vertexUniformBuffers);
    _makeUniformBuffers(pipeline->getFragmentParameters(mtl::MTLArgumentTypeBuffer), fragmentUniformBuffers);
}

void MetalPassBase::_makeUniformBuffers(MetalPipeline::ParameterMap const& parameters, UniformBuffers& buffers) {
    for (auto const& [index, info] : parameters) {
        if (!info) {
            continue;
        }
        buffer::UniformBlockType type;
        if (info->kind == ParameterInfo::kPerViewConstants) {
            type = buffer::UniformBlockType::Fixed;
        } else if (info->kind == ParameterInfo::kPerDrawUniforms) {
            type = buffer::UniformBlockType::Growable;
        } else {
            continue;
        }
        buffers[index] = std::make_shared<buffer::MetalUniformBuffer>(graphicsDevice, type, info->size, 1u);
    }
}

void MetalPassBase::_sortLayerInfo() {
    if (!needsSortingLayerInfo) {
        return;
    }
    needsSortingLayerInfo = false;
    // std::sort is not stable, so layers with equal zOrder may change places; give them different
    // values where their order matters.
    std::sort(layerInfos.begin(), layerInfos.end(),
              [](LayerInfo const& a, LayerInfo const& b) { return a.zOrder < b.zOrder; });
}

bool MetalPassBase::_getReservedParameterValue(EffectParameterType kind, void* out, unsigned int* outSize) {
    return resolver.getReservedParameterValue(kind, out, outSize);
}

bool MetalPassBase::_getViewDependentParameterValue(EffectParameterType kind, void* out,
                                                    unsigned int* outSize) const {
    return resolver.getViewDependentParameterValue(kind, out, outSize);
}

// With a block of 64 bytes starting at 128, a value of 64 bytes at offset 48 is cut to 64 - 48 =
// 16 bytes and written at 176. Both problems are logged once and do not stop the frame.
void MetalPassBase::_writeUniform(buffer::MetalUniformBuffer& buffer, std::uint32_t blockStart,
                                  std::uint32_t blockSize, std::uint32_t offset, void const* data,
                                  std::uint32_t size) {
    // Has to come before the subtraction below: the sizes are unsigned, so an offset beyond
    // blockSize would wrap to a huge remainder and let the write through.
    if (offset >= blockSize) {
        common::logErrorOnce((name + " pass: a uniform member lies past its block").c_str());
        return;
    }
    if (size > blockSize - offset) {
        common::logErrorOnce((name + " pass: a uniform value runs past its block and is cut").c_str());
        size = blockSize - offset;
    }
    buffer.update(blockStart + offset, size, data);
}

void MetalPassBase::_updateViewParameters() {
    if (renderView == nullptr) {
        return;
    }
    // The resolver must have begun the view before the projection matrix is read from it, before
    // the per-view blocks are filled and before _prepareGroundClips hands it on. This part runs
    // even without a pipeline, so projectionMatrix is current either way.
    resolver.beginView(*renderView);
    resolver.setDecalReference(referenceZ, static_cast<float>(clipScale));
    projectionMatrix = resolver.getProjectionMatrix();
    if (!pipeline) {
        return;
    }
    _updateViewBlocks(pipeline->getVertexParameters(mtl::MTLArgumentTypeBuffer), vertexUniformBuffers);
    _updateViewBlocks(pipeline->getFragmentParameters(mtl::MTLArgumentTypeBuffer), fragmentUniformBuffers);
}

// The clip addresses layers by their position in layerInfos, so the list must already be sorted
// and must not change until the frame's draws are done.
void MetalPassBase::_prepareGroundClips() {
    if (pipeline) {
        groundClip.prepare(layerInfos, *pipeline, resolver);
    }
}

void MetalPassBase::_updateViewBlocks(MetalPipeline::ParameterMap const& parameters, UniformBuffers& buffers) {
    alignas(16) unsigned char value[EffectParameterResolver::kScratchSize];
    for (auto const& [index, info] : parameters) {
        if (!info || info->kind != ParameterInfo::kPerViewConstants) {
            continue;
        }
        auto const found = buffers.find(index);
        if (found == buffers.end() || !found->second) {
            continue;
        }
        auto& target = *found->second;
        for (auto const& element : info->bufferStructInfo.elements) {
            auto const kind = element.type;
            if (static_cast<std::uint32_t>(kind) < kFirstValueKind) {
                continue;
            }
            std::uint32_t size = 0;
            // View-dependent values are tried first, and view vectors only for kinds that are
            // such. A member neither source knows is left unwritten, without a report. The block
            // start is 0 because a per-view buffer holds a single block.
            if (resolver.getViewDependentParameterValue(kind, value, &size) ||
                (IsViewVectorParameter(kind) && resolver.getViewVectorParameterValue(kind, value, &size))) {
                _writeUniform(target, 0, info->size, element.offset, value, size);
            }
        }
    }
}

// The kind picks one source, and whichever source fails, the resolver's resolve has the last word:
// if it returns true, what it put in out is used like any other value.
bool MetalPassBase::_resolvePerDraw(EffectParameterType kind, void* out, std::uint32_t* size) {
    bool found = false;
    if (IsReservedParameter(kind)) {
        found = resolver.getReservedParameterValue(kind, out, size);
    } else if (IsViewVectorParameter(kind)) {
        found = resolver.getViewVectorParameterValue(kind, out, size);
    } else {
        found = currentRenderable != nullptr && currentRenderable->tryGetParameter(kind, out, size);
    }
    if (found) {
        return true;
    }
    // The resolver words and de-duplicates the report; the name is only
    // looked up on this path so that a draw allocates nothing.
    auto const entry = EffectParameterTypeToString.find(kind);
    std::string const parameterName = entry != EffectParameterTypeToString.end() ? std::string(entry->second)
                                                                                 : std::to_string(static_cast<int>(kind));
    return resolver.resolve(kind, parameterName, name, out, size);
}

// Must run once per renderable with the same drawIndex the concrete pass later draws it with,
// after that pass has sized the per-draw buffers to hold the block.
void MetalPassBase::_bindParameters(RenderablePtr const& renderable, unsigned int drawIndex) {
    if (!renderable || !pipeline) {
        return;
    }
    modelMatrix = renderable->getModelTransform();
    resolver.setRenderable(*renderable);
    // A borrowed pointer, set only while the blocks are filled so that _resolvePerDraw can ask the
    // renderable; it is cleared below because nothing here keeps the renderable alive.
    currentRenderable = renderable.get();
    _bindBlocks(pipeline->getVertexParameters(mtl::MTLArgumentTypeBuffer), vertexUniformBuffers, drawIndex);
    _bindBlocks(pipeline->getFragmentParameters(mtl::MTLArgumentTypeBuffer), fragmentUniformBuffers,
                    drawIndex);
    currentRenderable = nullptr;
}

void MetalPassBase::_bindBlocks(MetalPipeline::ParameterMap const& parameters, UniformBuffers& buffers,
                                    unsigned int drawIndex) {
    alignas(16) unsigned char value[EffectParameterResolver::kScratchSize];
    std::memset(value, 0, sizeof(value));
    for (auto const& [index, info] : parameters) {
        if (!info || info->kind != ParameterInfo::kPerDrawUniforms) {
            continue;
        }
        auto const found = buffers.find(index);
        if (found == buffers.end() || !found->second) {
            continue;
        }
        auto& target = *found->second;
        // Computed in 64 bits because the buffer takes 32-bit offsets. With blocks of 256 bytes,
        // draw 3 starts at 768, while draw 16777216 would start at 4294967296; in 32 bits that
        // wraps to 0 and would overwrite the first draw's block, so such a draw is skipped.
        std::uint64_t const blockStart = std::uint64_t{info->size} * drawIndex;
        if (blockStart > 0xFFFFFFFFu) {
            continue;
        }
        for (auto const& element : info->bufferStructInfo.elements) {
            auto const kind = element.type;
            if (static_cast<std::uint32_t>(kind) < kFirstValueKind) {
                continue;
            }
            std::uint32_t size = 0;
            if (!_resolvePerDraw(kind, value, &size)) {
                continue;
            }
            {
                _writeUniform(target, static_cast<std::uint32_t>(blockStart), info->size, element.offset, value,
                              size);
            }
        }
    }
}

// Goes from the pass's index to the technique's render pass, and from that pass's render target
// index to the encoder. It is looked up on each use and not stored, since the encoder belongs to
// the current frame.
MetalPassBase::Encoder MetalPassBase::_getEncoder() const {
    if (renderView == nullptr || graphicsDevice == nullptr || graphicsDevice->getRenderingManager() == nullptr) {
        return nullptr;
    }
    auto const technique = std::dynamic_pointer_cast<MetalEffectTechnique>(renderView->getEffectTechnique());
    if (!technique || renderPassIndex >= technique->getRenderPassCount()) {
        return nullptr;
    }
    auto const index = technique->getRenderPass(renderPassIndex)->getRenderTargetIndex();
    return graphicsDevice->getRenderingManager()->getRenderCommandEncoder(index);
}

void MetalPassBase::_bindTextures(RenderablePtr const& renderable) {
    if (!renderable || !pipeline) {
        return;
    }
    auto const& material = renderable->getMaterial();
    if (!material) {
        common::logErrorOnce((name + " pass: a renderable without material binds no textures").c_str());
        return;
    }
    auto const encoder = _getEncoder();
    if (!encoder) {
        return;
    }
    auto const& table = material->getTextures();
    auto bind = [&](MetalPipeline::ParameterMap const& parameters, BoundTextures& bound, bool vertex) {
        for (auto const& [index, info] : parameters) {
            if (!info || info->kind != ParameterInfo::kTexture) {
                continue;
            }
            auto const entry = table.find(static_cast<std::int32_t>(info->type));
            if (entry == table.end()) {
                continue;
            }
            auto const* metalTexture = dynamic_cast<texture::MetalTexture2D const*>(entry->second.get());
            // An entry that is empty or not a Metal 2D texture is replaced by the device's default
            // texture; a kind the material has no entry for never gets this far.
            if (metalTexture == nullptr && graphicsDevice != nullptr) {
                metalTexture = dynamic_cast<texture::MetalTexture2D const*>(graphicsDevice->getDefaultTexture().get());
            }
            if (metalTexture == nullptr || !metalTexture->texture) {
                continue;
            }
            // A slot not yet seen this frame starts as a null entry, which cannot equal the
            // texture checked above, so its first use is always set. Draws with textures A, A, B
            // set the slot twice. The entry shares ownership, so a recorded texture cannot be
            // freed and its address reused by another one that would then wrongly compare equal.
            auto& last = bound[index];
            if (last == metalTexture->texture) {
                continue;
            }
            if (vertex) {
                encoder->setVertexTexture(metalTexture->texture, index);
                encoder->setVertexSamplerState(metalTexture->samplerState, index);
            } else {
                encoder->setFragmentTexture(metalTexture->texture, index);
                encoder->setFragmentSamplerState(metalTexture->samplerState, index);
            }
            last = metalTexture->texture;
        }
    };
    bind(pipeline->getVertexParameters(mtl::MTLArgumentTypeTexture), boundVertexTextures, true);
    bind(pipeline->getFragmentParameters(mtl::MTLArgumentTypeTexture), boundFragmentTextures, false);
}

void MetalPassBase::_bindVertexAttributes(RenderablePtr const& renderable) {
    if (!renderable) {
        return;
    }
    auto const& vertices = renderable->getVertexBuffer(buffer::VertexSemantic{0});
    auto* metalVertices = dynamic_cast<buffer::IMTLVertexBuffer*>(vertices.get());
    if (metalVertices == nullptr) {
        return;
    }
    // Synced before getMtlBuffer is called, so that the encoder is given the buffer as it stands
    // after the sync.
    metalVertices->makeSync();
    auto const encoder = _getEncoder();
    if (encoder) {
        encoder->setVertexBuffer(metalVertices->getMtlBuffer(), 0, 0);
    }
}

// Changes the material itself, so other renderables sharing it see the new textures too. Call it
// before _bindTextures, which reads the material's table. Layers that already hold the same
// texture are left alone.
void MetalPassBase::_updateTextures(RenderablePtr const& renderable) {
    if (!renderable || !renderable->getMaterial()) {
        return;
    }
    auto const& material = renderable->getMaterial();
    for (auto const& [layer, texture] : textures) {
        if (material->getTexture(layer) != texture) {
            material->removeTexture(layer);
            material->addTexture(layer, texture);
        }
    }
}

}  // namespace varmo::graphics::effect
