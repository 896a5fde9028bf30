/*
 * Runs one effect pass over the view's renderables: it sorts the layers, writes the pass's
 * textures into the materials, enters once, then for each renderable chooses the program, hands
 * over values and buffers and draws, and finally leaves. Values and names last given to the driver
 * are remembered, so a repeated one costs no call. That memory holds only from one enter to the
 * leave after it, and the context's binding epoch reveals bindings made elsewhere in between. A
 * second walk over the same renderables draws nothing and turns their inputs into words that can
 * be compared between frames.
 */
#include "varmo/graphics/gles/PassBase.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "varmo/base/time/FrameProfile.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/device/IRenderingContext.h"
#include "varmo/graphics/effect/IEffectParameter.h"
#include "varmo/graphics/effect/LayerInfos.h"
#include "varmo/graphics/gles/ShaderProgram.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/renderable/IRenderableCollection.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/view/IGraphicsView.h"
#include "varmo/graphics/view/IViewport.h"

namespace varmo::graphics::effect {

// The view must not be null, and its device must already have its context: the pointer is copied
// once here, and a context the device gets later is not picked up. The initialiser reads the
// parameter view, not renderView, because renderingContext is declared, and so initialised, before
// renderView.
PassBase::PassBase(std::string name_, view::IGraphicsView const* view,
                   std::shared_ptr<ShaderProgram> program_)
    : program(std::move(program_)),
      renderingContext(view->getGraphicsDevice()->getRenderingContext()),
      renderView(view),
      name(std::move(name_)) {}

PassBase::~PassBase() = default;

std::int32_t PassBase::execute() {
    // Holds after release, which clears both, so a late execute returns 0 before anything touches
    // the context.
    if (renderView == nullptr || !program) {
        return 0;
    }
    _sortLayerInfo();
    if (passRenderable) {
        updateReadRenderTargets(passRenderable);
        updateTextures(passRenderable);
    }
    return _doExecute();
}

void PassBase::release() {
    program.reset();
    solidProgram.reset();
    renderingContext.reset();
    renderView = nullptr;
}

void PassBase::setSolidProgram(std::shared_ptr<ShaderProgram> solid) {
    // One program under two sets of remembered values would trust values
    // the other set overwrote.
    solidProgram = solid != program ? std::move(solid) : nullptr;
}

void PassBase::addLayerInfo(LayerInfo const& info) {
    if (AddLayerInfo(layerInfos, info)) {
        needsSortingLayerInfo = true;
    }
}

void PassBase::removeLayerInfo(std::string const& layerName) {
    std::erase_if(layerInfos, [&](LayerInfo const& info) { return info == layerName; });
    needsSortingLayerInfo = true;
}

void PassBase::setReadRenderTarget(texture::TextureLayer layer,
                                   std::shared_ptr<device::IRenderTarget> target) {
    // Taking the layer out of the other map keeps one source per layer. With both present, the
    // order of the two update calls would decide which texture wins.
    textures.erase(layer);
    readRenderTargets[layer] = std::move(target);
}

void PassBase::setTexture(texture::TextureLayer layer, std::shared_ptr<texture::ITexture> texture) {
    readRenderTargets.erase(layer);
    textures[layer] = std::move(texture);
}

std::shared_ptr<device::IRenderTarget> PassBase::getReadRenderTarget(texture::TextureLayer layer) {
    auto const it = readRenderTargets.find(layer);
    return it == readRenderTargets.end() ? nullptr : it->second;
}

void PassBase::_sortLayerInfo() {
    if (!needsSortingLayerInfo) {
        return;
    }
    needsSortingLayerInfo = false;
    // std::sort is not stable, so layers of equal zOrder have no fixed order among themselves.
    // Z-orders 5, -1, 3 are drawn as -1, 3, 5.
    std::sort(layerInfos.begin(), layerInfos.end(),
              [](LayerInfo const& a, LayerInfo const& b) { return a.zOrder < b.zOrder; });
}

// Clearing ready makes each program take its samplers and view values afresh at its next use.
// kUnknownName differs from 0 too, so even emptying a unit reaches the driver the first time.
void PassBase::_forgetBindings() {
    fullState.ready = false;
    solidState.ready = false;
    boundTextures.fill(kUnknownName);
    boundAttributes.fill(BoundAttribute{});
    boundIndexBuffer = kUnknownName;
    bindingEpoch = renderingContext->getBindingEpoch();
}

// Compares the context's binding count with the one noted after this pass's own last bind; a
// difference drops the remembered names. Uniform values stay, since they belong to the program and
// not to the bindings. The new count is not stored here: the caller's comparison now fails, so it
// binds, and it notes the count after that bind.
void PassBase::_checkBindings() {
    if (renderingContext->getBindingEpoch() == bindingEpoch) {
        return;
    }
    boundTextures.fill(kUnknownName);
    boundAttributes.fill(BoundAttribute{});
    boundIndexBuffer = kUnknownName;
}

void PassBase::_applyStates() {
    auto& context = *renderingContext;
    context.setDepthMask(depthTest.depthWrite);
    context.setDepthTest(depthTest.compareMode);
    context.setCulling(cullFace);
    context.setBlendFactors(blendState.sourceFactor, blendState.destinationFactor,
                            blendState.sourceAlphaFactor, blendState.destinationAlphaFactor,
                            blendState.colorMode, blendState.alphaMode);
    context.setBlendColor(blendColor);
    context.setStencilTest(stencilState);
    context.bindProgram(_boundProgram().getHandle());
}

// The order matters: the memory is cleared before anything is bound, drawingSolid is false before
// _applyStates picks the program, and the resolver has its view and texel size before _ready
// resolves the view's values.
void PassBase::_enter() {
    enabledVertexAttributes.fill(false);
    _forgetBindings();
    drawingSolid = false;
    _applyStates();

    resolver.beginView(*renderView);
    // The context's viewport is the view's, set by the technique for this
    // render pass.
    auto const viewport = renderingContext->getViewport();
    resolver.setTexelSize(viewport.width, viewport.height);
    projectionMatrix = resolver.getProjectionMatrix();
    _ready(fullState);
}

// drawingSolid must already match the state passed in, since _boundProgram and, inside
// _bindParameter, _state both follow it.
void PassBase::_ready(ProgramState& state) {
    auto& context = *renderingContext;
    ShaderProgram const& bound = _boundProgram();
    state.ready = true;

    std::uint32_t const handle = bound.getHandle();
    for (auto const& sampler : bound.getActiveSamplers()) {
        if (sampler && sampler->location != -1) {
            // A sampler uniform holds the number of a texture unit, not a texture name. It is
            // therefore set once here, and draws change textures by binding to that unit.
            auto const unit = static_cast<int>(sampler->unit);
            context.updateParameter1iv(handle, static_cast<unsigned>(sampler->location), &unit, 1);
        }
    }

    auto const& parameters = bound.getActiveParameters();
    for (auto const& entry : parameters) {
        entry.second->reset();
    }
    // Size 0 marks an empty slot: no value with bytes has that size, so the first upload into each
    // slot goes through.
    state.uploaded.assign(parameters.size(), UploadedValue{});
    state.drawParameters.clear();
    alignas(16) unsigned char value[EffectParameterResolver::kScratchSize];
    std::size_t slot = 0;
    for (auto const& entry : parameters) {
        auto const& [kind, parameter] = entry;
        // The slot counts view and draw parameters alike, because it is the place in the program's
        // active list. With a view matrix first and a colour second, the colour has slot 1
        // although it is the first draw parameter.
        std::size_t const at = slot++;
        bool const sampler = parameter->getDataType() == UniformDataType::Sampler2D;
        // A view vector, or a reserved parameter that is not a model one, keeps its value for the
        // whole execution. Model and unreserved parameters wait for each draw.
        bool const ofView = IsViewVectorParameter(kind) || (IsReservedParameter(kind) && !IsModelParameter(kind));
        if (!ofView) {
            state.drawParameters.push_back({at, kind, &entry.second, sampler});
            continue;
        }
        std::memset(value, 0, sizeof(value));
        if (_bindParameter(at, kind, parameter, sampler, value)) {
            parameter->updated();
        }
    }
    state.drawInputs.clear();
    for (auto const& entry : bound.getVertexAttributes()) {
        state.drawInputs.push_back(entry.first);
    }
}

// Keeps the renderables' order instead of grouping them by program: after enter, the sequence
// full, solid, solid, full switches twice, at the first solid one and at the last full one.
void PassBase::_selectProgram(RenderablePtr const& renderable) {
    bool const solid = solidProgram && renderable->isSolidOnly();
    if (solid == drawingSolid) {
        return;
    }
    drawingSolid = solid;
    renderingContext->bindProgram(_boundProgram().getHandle());
    ProgramState& state = _state();
    if (!state.ready) {
        _ready(state);
    }
}

// A vertex array left enabled would also be read by the draws of later passes. The flags
// themselves are not cleared here; the next _enter does that.
void PassBase::_leave() {
    for (std::size_t location = 0; location < enabledVertexAttributes.size(); ++location) {
        if (enabledVertexAttributes[location]) {
            renderingContext->disableVertexAttribute(static_cast<buffer::VertexSemantic>(location));
        }
    }
}

bool PassBase::_getReservedParameterValue(EffectParameterType kind, void* out, std::uint32_t* size) {
    return resolver.getReservedParameterValue(kind, out, size);
}

bool PassBase::_getViewDependentParameterValue(EffectParameterType kind, void* out,
                                               std::uint32_t* size) const {
    return resolver.getViewDependentParameterValue(kind, out, size);
}

void PassBase::_bindParameters(RenderablePtr const& renderable) {
    // Comes first because the resolver answers the values below for the renderable it was last
    // given.
    resolver.setRenderable(*renderable);
    modelMatrix = resolver.getModelMatrix();

    alignas(16) unsigned char value[EffectParameterResolver::kScratchSize];
    std::memset(value, 0, sizeof(value));
    for (auto const& entry : _state().drawParameters) {
        _bindParameter(entry.slot, entry.kind, *entry.parameter, entry.sampler, value);
    }
}

// For a sampler the numeric value of kind is the texture unit, and the resolved value is a texture
// name to bind rather than data to upload.
bool PassBase::_bindParameter(std::size_t slot, EffectParameterType kind,
                              std::shared_ptr<IEffectParameter> const& parameter, bool sampler, void* scratch) {
    std::uint32_t size = 0;
    if (!resolver.resolve(kind, parameter->getName(), name, scratch, &size)) {
        if (sampler) {
            // No texture of its own: the unit is emptied, so the draw
            // never samples what an earlier renderable left bound there.
            _bindTexture(static_cast<unsigned>(kind), 0);
        }
        return false;
    }
    if (sampler) {
        std::uint32_t texture = 0;
        std::memcpy(&texture, scratch, sizeof(texture));
        _bindTexture(static_cast<unsigned>(kind), texture);
    } else {
        _uploadChanged(slot, parameter, scratch, size);
    }
    return true;
}

void PassBase::_uploadChanged(std::size_t slot, std::shared_ptr<IEffectParameter> const& parameter,
                              const void* data, std::uint32_t size) {
    auto& uploaded = _state().uploaded;
    // A slot remembers up to 64 bytes, exactly a 4x4 float matrix. An array of five four-float
    // vectors takes 80, so it is not remembered and is uploaded each time.
    if (slot >= uploaded.size() || size > sizeof(UploadedValue::bytes)) {
        _upload(parameter, data, size);
        return;
    }
    auto& last = uploaded[slot];
    if (last.size == size && std::memcmp(last.bytes, data, size) == 0) {
        return;
    }
    _upload(parameter, data, size);
    // Noted even when _upload caught and logged an error, so a rejected value is not tried again
    // during this execution until its bytes change.
    last.size = size;
    std::memcpy(last.bytes, data, size);
}

void PassBase::_bindTexture(unsigned unit, std::uint32_t texture) {
    _checkBindings();
    // Units beyond the 32 remembered ones are bound on each call.
    if (unit < boundTextures.size()) {
        if (boundTextures[unit] == texture) {
            return;
        }
        boundTextures[unit] = texture;
    }
    renderingContext->bindTexture(TextureTargetType::Target2D, unit, texture);
    // Counts the pass's own bind as known. Without this the next _checkBindings would take it for
    // a foreign one and forget all bindings.
    bindingEpoch = renderingContext->getBindingEpoch();
}

void PassBase::_upload(std::shared_ptr<IEffectParameter> const& parameter, const void* data,
                       std::uint32_t size) {
    try {
        _boundProgram().uploadParameter(parameter, data, static_cast<int>(size));
    } catch (std::runtime_error const& error) {
        std::string message = name;
        message.append(" pass, parameter ").append(parameter->getName()).append(": ").append(error.what());
        common::logErrorOnce(message.c_str());
    }
}

void PassBase::_bindVertexAttributes(RenderablePtr const& renderable) {
    // Walks the inputs of the bound program, so buffers it does not read cost nothing. The number
    // of a semantic serves as attribute location, as index into the component's array and as index
    // into the remembered bindings.
    for (buffer::VertexSemantic const semantic : _state().drawInputs) {
        auto const& vertexBuffer = renderable->getVertexBuffer(semantic);
        if (!vertexBuffer) {
            continue;
        }
        auto const index = static_cast<std::size_t>(semantic);
        auto const& description = vertexBuffer->getVertexComponent()->getVertexAttributeArray()[index];
        // The buffer name alone is not enough to compare: two renderables may share a buffer and
        // differ only in offset, such as 0 and 4096.
        BoundAttribute const wanted{*static_cast<const std::uint32_t*>(vertexBuffer->getBuffer()),
                                    description.componentCount, description.stride, description.offset,
                                    static_cast<std::int32_t>(description.dataType)};
        // Asked after the buffer was asked for its name, which may have made it.
        _checkBindings();
        if (index < boundAttributes.size()) {
            auto& bound = boundAttributes[index];
            if (enabledVertexAttributes[index] && bound.buffer == wanted.buffer &&
                bound.componentCount == wanted.componentCount && bound.stride == wanted.stride &&
                bound.offset == wanted.offset && bound.dataType == wanted.dataType) {
                continue;
            }
            bound = wanted;
        }
        renderingContext->enableVertexAttribute(description, vertexBuffer);
        bindingEpoch = renderingContext->getBindingEpoch();
        enabledVertexAttributes[index] = true;
    }
    auto const indexBuffer = *static_cast<const std::uint32_t*>(renderable->getIndexBuffer()->getBuffer());
    _checkBindings();
    if (indexBuffer != boundIndexBuffer) {
        renderingContext->bindBufferObject(BufferObjectType::ElementArrayBuffer, indexBuffer);
        bindingEpoch = renderingContext->getBindingEpoch();
        boundIndexBuffer = indexBuffer;
    }
}

// Changes the material itself, so the texture stays there after the pass, and renderables that
// share the material all see it.
void PassBase::_impose(RenderablePtr const& renderable, texture::TextureLayer layer,
                       std::shared_ptr<texture::ITexture> const& texture) {
    auto const& material = renderable->getMaterial();
    if (!material) {
        // Nothing to write into: the renderable draws with what it has.
        common::logErrorOnce(
            (name + " pass: a renderable without material cannot take its textures").c_str());
        return;
    }
    if (material->getTexture(layer) != texture) {
        material->removeTexture(layer);
        material->addTexture(layer, texture);
    }
}

void PassBase::updateTextures(RenderablePtr const& renderable) {
    for (auto const& [layer, texture] : textures) {
        _impose(renderable, layer, texture);
    }
}

void PassBase::updateReadRenderTargets(RenderablePtr const& renderable) {
    for (auto const& [layer, target] : readRenderTargets) {
        // The colour texture is asked for at each refresh, so a target that has changed its
        // texture is followed. A null target imposes a null texture.
        _impose(renderable, layer, target ? target->getColorTexture(0) : nullptr);
    }
}

std::int32_t PassBase::_drawLayer(std::string const& layerName, bool& entered) {
    auto* collector = renderView->getRenderableCollection(layerName);
    if (collector == nullptr) {
        return 0;
    }
    std::int32_t const count = collector->getRenderableCount();
    if (count <= 0) {
        return 0;
    }
    auto const& renderables = collector->getRenderables();
    for (auto const& renderable : renderables) {
        updateTextures(renderable);
        updateReadRenderTargets(renderable);
    }
    if (!entered) {
        _enter();
        entered = true;
    }
    auto const& rects = collector->getClipRects();
    // The clipped renderables are the first ones of the list. A clipped count of 8 with 5
    // renderables gives 5, a negative count gives 0, and without rectangles all of them take the
    // plain loop below.
    std::size_t const clipped =
        rects.empty() ? 0 : std::min(renderables.size(), static_cast<std::size_t>(std::max(0, collector->getClippedCount())));
    base::time::FrameProfile::drawLayer(layerName);
    if (clipped > 0) {
        _drawClipped(renderables, clipped, rects);
    }
    for (std::size_t i = clipped; i < renderables.size(); ++i) {
        _drawRenderable(renderables[i]);
    }
    base::time::FrameProfile::drawLayer({});
    return count;
}

void PassBase::_drawClipped(renderable::IRenderableCollection::RenderableList const& renderables, std::size_t count,
                            renderable::IRenderableCollection::GroundRects const& rects) {
    clipPositions.clear();
    resolver.appendGroundTriangles(rects, clipPositions);
    auto& context = *renderingContext;
    // Four floats make a vertex, so 24 floats are 6 vertices.
    int const vertices = static_cast<int>(clipPositions.size() / 4);
    context.writeStencil(clipPositions.data(), vertices, kClipStencilBit, true);
    // Sets the pass's states and program again after writeStencil. The clip test has to follow,
    // because _applyStates sets the pass's own stencil test.
    _applyStates();
    // Reference and mask are the same bit, so the other stencil bits do not count: a stored 0xC0
    // passes, since 0xC0 & 0x40 is 0x40, and 0x80 fails. Keep in all three places leaves the bit
    // standing for the next renderable.
    context.setStencilTest(device::StencilState(true, 0, CompareMode::Equal, kClipStencilBit, kClipStencilBit,
                                                StencilOperation::Keep, StencilOperation::Keep,
                                                StencilOperation::Keep));
    for (std::size_t i = 0; i < count; ++i) {
        _drawRenderable(renderables[i]);
    }
    // Cleared again, so the next layer's stand-ins start from nothing.
    context.writeStencil(clipPositions.data(), vertices, kClipStencilBit, false);
    // The unclipped rest of the layer is drawn after this, under the pass's own stencil test
    // again.
    _applyStates();
}

std::int32_t PassBase::_drawLayers() {
    std::int32_t total = 0;
    bool entered = false;
    for (auto const& info : layerInfos) {
        total += _drawLayer(info.layerName, entered);
    }
    if (entered) {
        _leave();
    }
    return total;
}

// The words must take in whatever a draw depends on: an input that _drawRenderable comes to use
// without a word here would let two different images compare equal. The layer list is read in its
// present order, which execute has sorted by then.
bool PassBase::_describeLayers(std::vector<std::uint64_t>& out, std::int32_t& count, std::uint64_t& indices) {
    out.clear();
    count = 0;
    indices = 0;
    auto const& context = *renderingContext;
    auto const viewport = context.getViewport();
    auto const word = [&out](auto value) { out.push_back(static_cast<std::uint64_t>(value)); };
    // Counts setter calls instead of listing the states: setting the same culling again also
    // changes the description, so the error is towards reporting a difference.
    word(stateRevision);
    word(program->getHandle());
    word(solidProgram ? solidProgram->getHandle() : 0u);
    word(static_cast<std::uint32_t>(viewport.x));
    word(static_cast<std::uint32_t>(viewport.y));
    word(static_cast<std::uint32_t>(viewport.width));
    word(static_cast<std::uint32_t>(viewport.height));

    resolver.beginView(*renderView);
    resolver.setTexelSize(viewport.width, viewport.height);
    alignas(16) unsigned char value[EffectParameterResolver::kScratchSize];
    for (auto const& info : layerInfos) {
        auto* collector = renderView->getRenderableCollection(info.layerName);
        if (collector == nullptr || collector->getRenderableCount() <= 0) {
            continue;
        }
        if (!collector->getClipRects().empty() && collector->getClippedCount() > 0) {
            return false;
        }
        auto const& renderables = collector->getRenderables();
        for (auto const& renderable : renderables) {
            // The textures the draw would impose are the ones described.
            updateTextures(renderable);
            updateReadRenderTargets(renderable);
            ++count;
            indices += renderable->getIndexLength();
            auto const& indexBuffer = renderable->getIndexBuffer();
            auto const indexName = *static_cast<const std::uint32_t*>(indexBuffer->getBuffer());
            // The name alone would not show a buffer refilled in place; the revision does.
            // Revision 0 means that the contents are not tracked.
            std::uint64_t const indexRevision = context.getBufferRevision(indexName);
            if (indexRevision == 0) {
                return false;
            }
            word(indexName);
            word(indexRevision);
            word(indexBuffer->getDataType());
            word(renderable->getPrimitiveType());
            word(renderable->getIndexOffset());
            word(renderable->getIndexLength());
            bool const solid = solidProgram && renderable->isSolidOnly();
            word(solid);
            // Chosen by the same test as in _selectProgram, so the inputs described are those the
            // draw uses.
            ShaderProgram const& drawing = solid ? *solidProgram : *program;
            for (auto const& entry : drawing.getVertexAttributes()) {
                auto const& vertexBuffer = renderable->getVertexBuffer(entry.first);
                if (!vertexBuffer) {
                    // An absent buffer still writes a word, so that gaining or losing one shows.
                    word(0);
                    continue;
                }
                auto const index = static_cast<std::size_t>(entry.first);
                auto const& description = vertexBuffer->getVertexComponent()->getVertexAttributeArray()[index];
                auto const name = *static_cast<const std::uint32_t*>(vertexBuffer->getBuffer());
                std::uint64_t const revision = context.getBufferRevision(name);
                if (revision == 0) {
                    return false;
                }
                word(name);
                word(revision);
                word(description.componentCount);
                word(description.stride);
                word(description.offset);
                word(description.dataType);
            }
            resolver.setRenderable(*renderable);
            // The view's parameters are resolved here too, for each renderable, whereas a draw
            // relies on their one upload in _ready.
            for (auto const& [kind, parameter] : drawing.getActiveParameters()) {
                std::uint32_t size = 0;
                if (!resolver.resolve(kind, parameter->getName(), name, value, &size)) {
                    word(0xFFFFFFFFu);
                    continue;
                }
                if (parameter->getDataType() == UniformDataType::Sampler2D) {
                    std::uint32_t texture = 0;
                    std::memcpy(&texture, value, sizeof(texture));
                    // Texture 0 is an empty unit without contents to track. The constant 1 keeps
                    // it from being taken for an untracked texture.
                    std::uint64_t const revision = texture == 0 ? 1 : context.getTextureRevision(texture);
                    if (revision == 0) {
                        return false;
                    }
                    word(texture);
                    word(revision);
                    continue;
                }
                // The size goes first, then the bytes in groups of eight. A 12-byte vector gives
                // the word 12, one full word, and one word with the last 4 bytes and four zero
                // bytes; a 64-byte matrix gives its size and eight words.
                word(size);
                for (std::uint32_t at = 0; at < size; at += sizeof(std::uint64_t)) {
                    std::uint64_t bytes = 0;
                    std::memcpy(&bytes, value + at, std::min<std::uint32_t>(sizeof(bytes), size - at));
                    word(bytes);
                }
            }
        }
    }
    return true;
}

// The program must be selected first: the parameter and input lists that the next two calls walk
// belong to the program chosen here.
void PassBase::_drawRenderable(RenderablePtr const& renderable) {
    _selectProgram(renderable);
    _bindParameters(renderable);
    _bindVertexAttributes(renderable);
    renderView->getGraphicsDevice()->drawPrimitive(renderable);
}

// The programs and the context are shared with the clone, not duplicated. The name and the view
// come from the clone's own constructor, and what the driver was last given is not copied, as the
// clone's own _enter starts that memory anew.
void PassBase::_copyTo(PassBase& clone) const {
    clone.enabledVertexAttributes = enabledVertexAttributes;
    clone.layerInfos = layerInfos;
    clone.modelMatrix = modelMatrix;
    clone.projectionMatrix = projectionMatrix;
    clone.colorMask = colorMask;
    clone.depthTest = depthTest;
    clone.cullFace = cullFace;
    clone.blendState = blendState;
    clone.blendColor = blendColor;
    clone.stencilState = stencilState;
    clone.program = program;
    clone.solidProgram = solidProgram;
    clone.renderingContext = renderingContext;
}

}  // namespace varmo::graphics::effect
