/*
 * Turns encoder calls into records on the owning command buffer and checks their arguments against
 * the attachments, buffers and textures involved. The render encoder holds the current state and
 * one set of argument tables per stage; setters change these, and a draw copies what changed into
 * the buffer's vectors and stores the indices in its record. The blit encoder keeps no such state
 * and checks a copy in one go. Calls pass _usable first, so an ended encoder adds nothing to the
 * log. Records are appended before their arguments are checked, which leaves a rejected call
 * visible with valid cleared.
 */
#include "varmo/platform/metal/MTLCommandEncoder.h"

#include <bit>

#include "varmo/platform/metal/MTLCommandBuffer.h"

namespace varmo::platform::metal {

namespace {

std::string str(std::uint64_t v) {
    return std::to_string(v);
}

// a * b + c, or false when it does not fit in 64 bits.
bool mulAdd(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t& out) {
    // mulAdd(6, 2, 4) stores 16. When the product overflows, the addition is not tried and out
    // keeps its old value, so callers must not use out after a false result.
    std::uint64_t product = 0;
    return !__builtin_mul_overflow(a, b, &product) && !__builtin_add_overflow(product, c, &out);
}

std::uint64_t indexSize(MTLIndexType type) {
    return type == MTLIndexTypeUInt32 ? 4 : 2;
}

// Sets or clears the table entry's bit in a stage's mask of bound entries.
void markBound(std::uint32_t& mask, std::uint64_t index, bool bound) {
    // The index must be below 32, since a larger shift on a 32-bit mask is undefined. Callers get
    // here after _inArgumentTable has accepted the index.
    if (bound) {
        mask |= 1u << index;
    } else {
        mask &= ~(1u << index);
    }
}

}  // namespace

// --- MTLCommandEncoder -------------------------------------------------------

MTLCommandEncoder::MTLCommandEncoder(std::shared_ptr<MTLCommandBuffer> buffer, std::uint32_t ordinal,
                                     std::uint32_t pass)
    : buffer_(std::move(buffer)), ordinal_(ordinal), pass_(pass) {}

// An encoder dropped while open is ended here, so that the log gets its EndEncoding record and the
// buffer lets go of its raw pointer to this object. The buffer itself is still alive, because
// buffer_ holds a shared reference.
MTLCommandEncoder::~MTLCommandEncoder() {
    if (!ended_) {
        _report(ValidationCode::EncoderNotEnded, "encoder released without endEncoding");
        _end();
    }
}

void MTLCommandEncoder::_report(ValidationCode code, std::string description) {
    buffer_->_report(code, std::move(description));
}

// The call name goes into the message only; what decides is this encoder's own ended_ flag.
// Callers must return at once on false, before they record anything.
bool MTLCommandEncoder::_usable(const char* call) {
    if (ended_) {
        _report(ValidationCode::EncoderEnded, std::string(call) + " on an encoder after endEncoding");
        return false;
    }
    return true;
}

CommandRecord& MTLCommandEncoder::_record(CommandKind kind) {
    return buffer_->_append(kind, ordinal_);
}

// Goes through the check so that a second endEncoding is reported instead of adding another
// EndEncoding record.
void MTLCommandEncoder::endEncoding() {
    if (!_usable("endEncoding")) {
        return;
    }
    _end();
}

// Shared by endEncoding, the destructor and the buffer's commit. Setting ended_ here keeps the
// destructor from ending the encoder again after either of the others has done so.
void MTLCommandEncoder::_end() {
    ended_ = true;
    // After commit the log is read-only, so an encoder that ends late adds no record and just
    // detaches from the buffer.
    if (!buffer_->committed_) {
        CommandRecord& r = _record(CommandKind::EndEncoding);
        r.pass = {pass_};
    }
    buffer_->_encoderEnded(this);
}

// --- MTLRenderCommandEncoder -------------------------------------------------

MTLRenderCommandEncoder::MTLRenderCommandEncoder(std::shared_ptr<MTLCommandBuffer> buffer,
                                                 std::uint32_t ordinal, std::uint32_t pass,
                                                 std::uint64_t width, std::uint64_t height)
    : MTLCommandEncoder(std::move(buffer), ordinal, pass), width_(width), height_(height) {}

// Appends the record, then lets apply fill in both the record and state_, so the log and the state
// that draws copy cannot drift apart. apply must not record anything itself, because a further
// append could invalidate the reference it was given. renderStates_ is left alone here; a draw
// adds to it.
template <class Apply>
void MTLRenderCommandEncoder::_setState(CommandKind kind, const char* call, Apply&& apply) {
    if (!_usable(call)) {
        return;
    }
    apply(_record(kind), state_);
    _stateChanged();
}

// Used for the pipeline and the depth-stencil state, which are kept as raw pointers outside state_
// and copied into each draw record. The buffer's reference is what keeps those pointers valid.
template <class T>
void MTLRenderCommandEncoder::_setStateObject(CommandKind kind, const char* call, std::shared_ptr<T> const& object,
                                              T const*& current) {
    if (!_usable(call)) {
        return;
    }
    // Compared before current is overwritten: setting the object that is already current adds no
    // second reference. A null object is recorded and clears current, so a draw after a null
    // pipeline is marked invalid.
    if (object && object.get() != current) {
        buffer_->_retain(object);
    }
    current = object.get();
    _record(kind).object = {object.get(), 0, 0};
}

// Tests the full 64-bit index, while the record holds it cut to 32 bits, so a huge index cannot
// pass by wrapping. With 16 entries, index 15 is accepted and index 16 is reported as outside
// 0-15. On false the caller must leave its tables untouched, because the index is used directly as
// an array subscript.
bool MTLRenderCommandEncoder::_inArgumentTable(CommandRecord& record, const char* call, const char* what,
                                               std::uint64_t index, std::uint64_t entries) {
    if (index < entries) {
        return true;
    }
    record.valid = false;
    _report(ValidationCode::BindingIndexOutOfRange, std::string(call) + ": " + what + " index " + str(index) +
                                                        " outside the argument table (0-" + str(entries - 1) +
                                                        ")");
    return false;
}

void MTLRenderCommandEncoder::setRenderPipelineState(std::shared_ptr<MTLRenderPipelineState> const& state) {
    _setStateObject(CommandKind::SetRenderPipelineState, "setRenderPipelineState", state, pipeline_);
}

void MTLRenderCommandEncoder::setDepthStencilState(std::shared_ptr<MTLDepthStencilState> const& state) {
    _setStateObject(CommandKind::SetDepthStencilState, "setDepthStencilState", state, depthStencil_);
}

void MTLRenderCommandEncoder::setViewport(MTLViewport const& v) {
    // A viewport outside the attachment is reported, and still set.
    _setState(CommandKind::SetViewport, "setViewport", [&](CommandRecord& r, RenderState& s) {
        r.viewport = v;
        // The comparison is done in doubles because the viewport is fractional. On an 800-wide
        // attachment, origin 700 with width 100 ends at 800 and fits, while width 101 is reported.
        // Negative origins and sizes are reported too.
        auto w = static_cast<double>(width_);
        auto h = static_cast<double>(height_);
        if (v.originX < 0.0 || v.originY < 0.0 || v.width < 0.0 || v.height < 0.0 || v.originX + v.width > w ||
            v.originY + v.height > h) {
            r.valid = false;
            _report(ValidationCode::ViewportOutsideAttachment,
                    "setViewport (" + std::to_string(v.originX) + ", " + std::to_string(v.originY) + ", " +
                        std::to_string(v.width) + ", " + std::to_string(v.height) + ") outside the " +
                        str(width_) + " x " + str(height_) + " attachment");
        }
        s.viewport = v;
        s.viewportSet = true;
    });
}

void MTLRenderCommandEncoder::setScissorRect(MTLScissorRect const& s) {
    if (!_usable("setScissorRect")) {
        return;
    }
    // Does not use _setState, since that changes the state whatever the arguments are. A rejected
    // rectangle must leave state_ as it was, so later draws keep the scissor set before it.
    CommandRecord& r = _record(CommandKind::SetScissorRect);
    r.scissor = s;
    std::uint64_t right = 0;
    std::uint64_t bottom = 0;
    // The sums are checked for overflow because a wrapped edge could look small: x at the largest
    // 64-bit value plus a width of 2 wraps to 1, which would pass the comparison with width_. An
    // edge equal to the attachment's size is accepted.
    if (__builtin_add_overflow(s.x, s.width, &right) || __builtin_add_overflow(s.y, s.height, &bottom) ||
        right > width_ || bottom > height_) {
        r.valid = false;
        _report(ValidationCode::ScissorOutsideAttachment,
                "setScissorRect (" + str(s.x) + ", " + str(s.y) + ", " + str(s.width) + ", " + str(s.height) +
                    ") outside the " + str(width_) + " x " + str(height_) + " attachment");
        return;
    }
    state_.scissor = s;
    state_.scissorSet = true;
    _stateChanged();
}

// This and the plain setters after it take their arguments unchecked. Each lambda writes the same
// values twice: into the record, to show the call, and into the state, for the next draw to copy.
void MTLRenderCommandEncoder::setCullMode(MTLCullMode mode) {
    _setState(CommandKind::SetCullMode, "setCullMode", [mode](CommandRecord& r, RenderState& s) {
        r.value = {mode};
        s.cullMode = mode;
    });
}

void MTLRenderCommandEncoder::setTriangleFillMode(MTLTriangleFillMode mode) {
    _setState(CommandKind::SetTriangleFillMode, "setTriangleFillMode", [mode](CommandRecord& r, RenderState& s) {
        r.value = {mode};
        s.fillMode = mode;
    });
}

void MTLRenderCommandEncoder::setFrontFacingWinding(MTLWinding winding) {
    _setState(CommandKind::SetFrontFacingWinding, "setFrontFacingWinding",
              [winding](CommandRecord& r, RenderState& s) {
                  r.value = {winding};
                  s.winding = winding;
              });
}

void MTLRenderCommandEncoder::setStencilReferenceValue(std::uint32_t value) {
    _setState(CommandKind::SetStencilReferenceValue, "setStencilReferenceValue",
              [value](CommandRecord& r, RenderState& s) {
                  r.value = {value};
                  s.stencilReference = value;
              });
}

void MTLRenderCommandEncoder::setBlendColor(float red, float green, float blue, float alpha) {
    _setState(CommandKind::SetBlendColor, "setBlendColor", [&](CommandRecord& r, RenderState& s) {
        r.color = {{red, green, blue, alpha}};
        s.blendColor[0] = red;
        s.blendColor[1] = green;
        s.blendColor[2] = blue;
        s.blendColor[3] = alpha;
    });
}

void MTLRenderCommandEncoder::setDepthBias(float depthBias, float slopeScale, float clamp) {
    _setState(CommandKind::SetDepthBias, "setDepthBias", [&](CommandRecord& r, RenderState& s) {
        r.depthBias = {depthBias, slopeScale, clamp};
        s.depthBias = depthBias;
        s.depthBiasSlopeScale = slopeScale;
        s.depthBiasClamp = clamp;
    });
}

// Shared by the vertex and fragment setters, which pass their stage's tables. The slot, the mask
// and the dirty flag change only after both checks succeed, so a rejected call leaves the previous
// binding in force for later draws.
void MTLRenderCommandEncoder::_setBuffer(StageTables& tables, CommandKind kind, const char* call,
                                         std::shared_ptr<MTLBuffer> const& buffer, std::uint64_t offset,
                                         std::uint64_t index) {
    if (!_usable(call)) {
        return;
    }
    CommandRecord& r = _record(kind);
    r.object = {buffer.get(), offset, static_cast<std::uint32_t>(index)};
    if (!_inArgumentTable(r, call, "buffer", index, kMaxBufferArgumentEntries)) {
        return;
    }
    // The offset must lie strictly inside the buffer: 255 is accepted for a 256-byte buffer and
    // 256 is not. A null buffer skips the check, because the call then empties the slot.
    if (buffer && offset >= buffer->length()) {
        r.valid = false;
        _report(ValidationCode::BufferOffsetOutOfRange, std::string(call) + ": offset " + str(offset) +
                                                            " not inside the " + str(buffer->length()) +
                                                            "-byte buffer");
        return;
    }
    BufferSlot& slot = tables.buffers[index];
    // The slot holds a raw pointer, so a newly bound buffer has to be retained. Binding the same
    // one again with another offset, as may happen between draws, does not grow the list of
    // references.
    if (buffer && buffer.get() != slot.buffer) {
        buffer_->_retain(buffer);
    }
    slot = {buffer.get(), offset};
    bindingsDirty_ = true;
    // _snapshotBindings visits just the entries whose bit is set, so clearing the bit for a null
    // buffer is what removes the slot from later draws.
    markBound(tables.bufferMask, index, buffer != nullptr);
}

// Moves the offset of a buffer that is already bound, leaving the pointer and the mask bit alone.
// No reference is taken, since _setBuffer took one when the buffer went into the slot.
void MTLRenderCommandEncoder::_setBufferOffset(StageTables& tables, CommandKind kind, const char* call,
                                               std::uint64_t offset, std::uint64_t index) {
    if (!_usable(call)) {
        return;
    }
    CommandRecord& r = _record(kind);
    r.object = {nullptr, offset, static_cast<std::uint32_t>(index)};
    if (!_inArgumentTable(r, call, "buffer", index, kMaxBufferArgumentEntries)) {
        return;
    }
    BufferSlot& slot = tables.buffers[index];
    // Filled in only now because the slot can be looked up only with an index that passed the
    // check. The record thus names the buffer the offset applies to, or null when the slot is
    // empty.
    r.object.object = slot.buffer;
    if (slot.buffer == nullptr) {
        r.valid = false;
        _report(ValidationCode::OffsetWithoutBuffer,
                std::string(call) + ": no buffer is set at index " + str(index));
        return;
    }
    if (offset >= slot.buffer->length()) {
        r.valid = false;
        _report(ValidationCode::BufferOffsetOutOfRange, std::string(call) + ": offset " + str(offset) +
                                                            " not inside the " + str(slot.buffer->length()) +
                                                            "-byte buffer");
        return;
    }
    slot.offset = offset;
    bindingsDirty_ = true;
}

void MTLRenderCommandEncoder::_setTexture(StageTables& tables, CommandKind kind, const char* call,
                                          std::shared_ptr<MTLTexture> const& texture, std::uint64_t index) {
    if (!_usable(call)) {
        return;
    }
    CommandRecord& r = _record(kind);
    r.object = {texture.get(), 0, static_cast<std::uint32_t>(index)};
    if (!_inArgumentTable(r, call, "texture", index, kMaxTextureArgumentEntries)) {
        return;
    }
    // Unlike a bad buffer offset, missing shader-read usage does not stop the binding. The record
    // is marked invalid, but the texture goes into the table and appears in the bindings of later
    // draws.
    if (texture && (texture->usage() & MTLTextureUsageShaderRead) == 0) {
        r.valid = false;
        _report(ValidationCode::TextureWithoutShaderReadUsage,
                std::string(call) + ": texture at index " + str(index) + " lacks MTLTextureUsageShaderRead");
    }
    if (texture && texture.get() != tables.textures[index]) {
        buffer_->_retain(texture);
    }
    // Written after the comparison above, which needs the old entry to tell whether the texture is
    // new to the slot. A null texture empties the slot and clears its mask bit.
    tables.textures[index] = texture.get();
    bindingsDirty_ = true;
    markBound(tables.textureMask, index, texture != nullptr);
}

// Follows the same steps as _setTexture, except that the index is the one thing that can be
// rejected. A null sampler unbinds the slot.
void MTLRenderCommandEncoder::_setSampler(StageTables& tables, CommandKind kind, const char* call,
                                          std::shared_ptr<MTLSamplerState> const& sampler,
                                          std::uint64_t index) {
    if (!_usable(call)) {
        return;
    }
    CommandRecord& r = _record(kind);
    r.object = {sampler.get(), 0, static_cast<std::uint32_t>(index)};
    if (!_inArgumentTable(r, call, "sampler", index, kMaxSamplerArgumentEntries)) {
        return;
    }
    if (sampler && sampler.get() != tables.samplers[index]) {
        buffer_->_retain(sampler);
    }
    tables.samplers[index] = sampler.get();
    bindingsDirty_ = true;
    markBound(tables.samplerMask, index, sampler != nullptr);
}

// The public binding setters differ in the stage tables and the command kind they pass on. The
// checks live in the shared helpers, so a rule changed there applies to both stages.
void MTLRenderCommandEncoder::setVertexBuffer(std::shared_ptr<MTLBuffer> const& buffer, std::uint64_t offset,
                                              std::uint64_t index) {
    _setBuffer(vertex_, CommandKind::SetVertexBuffer, "setVertexBuffer", buffer, offset, index);
}

void MTLRenderCommandEncoder::setVertexBufferOffset(std::uint64_t offset, std::uint64_t index) {
    _setBufferOffset(vertex_, CommandKind::SetVertexBufferOffset, "setVertexBufferOffset", offset, index);
}

void MTLRenderCommandEncoder::setFragmentBuffer(std::shared_ptr<MTLBuffer> const& buffer,
                                                std::uint64_t offset, std::uint64_t index) {
    _setBuffer(fragment_, CommandKind::SetFragmentBuffer, "setFragmentBuffer", buffer, offset, index);
}

void MTLRenderCommandEncoder::setFragmentBufferOffset(std::uint64_t offset, std::uint64_t index) {
    _setBufferOffset(fragment_, CommandKind::SetFragmentBufferOffset, "setFragmentBufferOffset", offset,
                     index);
}

void MTLRenderCommandEncoder::setVertexTexture(std::shared_ptr<MTLTexture> const& texture,
                                               std::uint64_t index) {
    _setTexture(vertex_, CommandKind::SetVertexTexture, "setVertexTexture", texture, index);
}

void MTLRenderCommandEncoder::setFragmentTexture(std::shared_ptr<MTLTexture> const& texture,
                                                 std::uint64_t index) {
    _setTexture(fragment_, CommandKind::SetFragmentTexture, "setFragmentTexture", texture, index);
}

void MTLRenderCommandEncoder::setVertexSamplerState(std::shared_ptr<MTLSamplerState> const& sampler,
                                                    std::uint64_t index) {
    _setSampler(vertex_, CommandKind::SetVertexSamplerState, "setVertexSamplerState", sampler, index);
}

void MTLRenderCommandEncoder::setFragmentSamplerState(std::shared_ptr<MTLSamplerState> const& sampler,
                                                      std::uint64_t index) {
    _setSampler(fragment_, CommandKind::SetFragmentSamplerState, "setFragmentSamplerState", sampler, index);
}

// Common part of both draw calls. The caller fills in the counts and buffers through the returned
// reference, and has to do so before another record is appended.
CommandRecord& MTLRenderCommandEncoder::_draw(CommandKind kind, const char* call) {
    MTLCommandBuffer& b = *buffer_;
    // State is stored when a draw needs it, not when a setter runs. Setting the cull mode and the
    // depth bias and then drawing twice adds one RenderState, and both draws carry its index;
    // settings with no draw after them add none.
    if (stateDirty_) {
        stateIndex_ = static_cast<std::uint32_t>(b.renderStates_.size());
        b.renderStates_.push_back(state_);
        stateDirty_ = false;
    }
    if (bindingsDirty_) {
        _snapshotBindings();
    }

    CommandRecord& r = _record(kind);
    // Value-initialised so that fields one kind of draw does not set, such as the index buffer of
    // a plain draw or the start of an indexed one, read as zero or null.
    r.draw = CommandRecord::DrawArgs{};
    r.draw.pipeline = pipeline_;
    r.draw.depthStencil = depthStencil_;
    r.draw.state = stateIndex_;
    r.draw.bindingsBegin = bindingsBegin_;
    r.draw.bindingsCount = bindingsCount_;
    // The draw stays in the log with its state and bindings even without a pipeline. The pipeline
    // check needs an object to look at, so it runs only in the other branch.
    if (pipeline_ == nullptr) {
        r.valid = false;
        _report(ValidationCode::NoPipelineState, std::string(call) + " with no render pipeline state set");
    } else {
        _validatePipelineUse(r, call);
    }
    return r;
}

// Draws between two binding changes share one copy of the tables.
void MTLRenderCommandEncoder::_snapshotBindings() {
    // Copies the full set of bound entries, not just the changed ones, so a draw's range can be
    // read without looking at earlier ranges. Rebinding one of five entries therefore appends five
    // new ones at the next draw.
    MTLCommandBuffer& b = *buffer_;
    auto begin = static_cast<std::uint32_t>(b.bindings_.size());
    auto snapshot = [&b](BindingSlot buffers, BindingSlot textures, BindingSlot samplers,
                         StageTables const& t) {
        // countr_zero gives the lowest set bit and m &= m - 1 clears it, so entries come out in
        // rising index order with empty slots skipped. A mask of binary 10010 yields entry 1, then
        // entry 4, and then the loop ends.
        for (std::uint32_t m = t.bufferMask; m != 0; m &= m - 1) {
            auto i = static_cast<std::uint8_t>(std::countr_zero(m));
            b.bindings_.push_back(Binding{buffers, i, t.buffers[i].offset, t.buffers[i].buffer});
        }
        for (std::uint32_t m = t.textureMask; m != 0; m &= m - 1) {
            auto i = static_cast<std::uint8_t>(std::countr_zero(m));
            b.bindings_.push_back(Binding{textures, i, 0, t.textures[i]});
        }
        for (std::uint32_t m = t.samplerMask; m != 0; m &= m - 1) {
            auto i = static_cast<std::uint8_t>(std::countr_zero(m));
            b.bindings_.push_back(Binding{samplers, i, 0, t.samplers[i]});
        }
    };
    snapshot(BindingSlot::VertexBuffer, BindingSlot::VertexTexture, BindingSlot::VertexSampler, vertex_);
    snapshot(BindingSlot::FragmentBuffer, BindingSlot::FragmentTexture, BindingSlot::FragmentSampler,
             fragment_);
    // Kept as a position and a count, because bindings_ may move its storage as it grows. With
    // nothing bound the count is 0 and the draw's range is empty.
    bindingsBegin_ = begin;
    bindingsCount_ = static_cast<std::uint32_t>(b.bindings_.size()) - begin;
    bindingsDirty_ = false;
}

void MTLRenderCommandEncoder::drawPrimitives(MTLPrimitiveType primitiveType, std::uint64_t vertexStart,
                                             std::uint64_t vertexCount, std::uint64_t instanceCount) {
    if (!_usable("drawPrimitives")) {
        return;
    }
    // The start, count and instance count are stored as given, and a count of 0 is not reported
    // here. Vertex buffer lengths are not compared with them in this method.
    CommandRecord& r = _draw(CommandKind::DrawPrimitives, "drawPrimitives");
    r.draw.primitiveType = primitiveType;
    r.draw.start = vertexStart;
    r.draw.count = vertexCount;
    r.draw.instanceCount = instanceCount;
}

void MTLRenderCommandEncoder::drawIndexedPrimitives(MTLPrimitiveType primitiveType, std::uint64_t indexCount,
                                                    MTLIndexType indexType,
                                                    std::shared_ptr<MTLBuffer> const& indexBuffer,
                                                    std::uint64_t indexBufferOffset,
                                                    std::uint64_t instanceCount) {
    if (!_usable("drawIndexedPrimitives")) {
        return;
    }
    CommandRecord& r = _draw(CommandKind::DrawIndexedPrimitives, "drawIndexedPrimitives");
    r.draw.primitiveType = primitiveType;
    r.draw.count = indexCount;
    r.draw.instanceCount = instanceCount;
    r.draw.indexType = indexType;
    r.draw.indexBuffer = indexBuffer.get();
    r.draw.indexBufferOffset = indexBufferOffset;
    // Index buffers have no table slot, so the last one retained is remembered instead. A run of
    // draws from one index buffer then takes a single reference rather than one per draw.
    if (indexBuffer && indexBuffer.get() != lastIndexBuffer_) {
        buffer_->_retain(indexBuffer);
        lastIndexBuffer_ = indexBuffer.get();
    }
    // 36 two-byte indices from offset 8 end at 36 * 2 + 8 = 80, so an 80-byte buffer is just
    // enough and a 79-byte one is reported. An offset of 7 fails earlier, as it is not a multiple
    // of 2. A range too large for 64 bits counts as running past the buffer.
    std::uint64_t size = indexSize(indexType);
    std::uint64_t end = 0;
    // The null test has to come first because the last test reads the buffer's length. The
    // branches exclude each other, so this chain reports at most one error per draw.
    if (!indexBuffer) {
        r.valid = false;
        _report(ValidationCode::IndexRangePastBuffer, "drawIndexedPrimitives with no index buffer");
    } else if (indexBufferOffset % size != 0) {
        r.valid = false;
        _report(ValidationCode::IndexRangePastBuffer, "drawIndexedPrimitives: index buffer offset " +
                                                          str(indexBufferOffset) + " is not a multiple of " +
                                                          str(size));
    } else if (!mulAdd(indexCount, size, indexBufferOffset, end) || end > indexBuffer->length()) {
        r.valid = false;
        _report(ValidationCode::IndexRangePastBuffer, "drawIndexedPrimitives: " + str(indexCount) +
                                                          " indices of " + str(size) + " bytes from offset " +
                                                          str(indexBufferOffset) + " run past the " +
                                                          str(indexBuffer->length()) + "-byte index buffer");
    }
}

// --- MTLBlitCommandEncoder ---------------------------------------------------

MTLBlitCommandEncoder::MTLBlitCommandEncoder(std::shared_ptr<MTLCommandBuffer> buffer, std::uint32_t ordinal)
    : MTLCommandEncoder(std::move(buffer), ordinal, kNoPass) {}

// Records the copy as it was requested, then checks it in order: objects, format, row size, source
// range and destination range. The first failure is reported and ends the checks, since the later
// sums rely on the earlier results.
void MTLBlitCommandEncoder::copyFromBuffer(std::shared_ptr<MTLBuffer> const& sourceBuffer,
                                           std::uint64_t sourceOffset, std::uint64_t sourceBytesPerRow,
                                           std::uint64_t sourceBytesPerImage, MTLSize sourceSize,
                                           std::shared_ptr<MTLTexture> const& destinationTexture,
                                           std::uint64_t destinationSlice, std::uint64_t destinationLevel,
                                           MTLOrigin destinationOrigin) {
    if (!_usable("copyFromBuffer")) {
        return;
    }
    CommandRecord& r = _record(CommandKind::CopyFromBufferToTexture);
    r.blit = {sourceBuffer.get(),       sourceOffset,     sourceBytesPerRow, sourceBytesPerImage, sourceSize,
              destinationTexture.get(), destinationSlice, destinationLevel,  destinationOrigin};
    // Both objects are retained before any check can return, so the pointers in a rejected copy's
    // record stay valid as long as the buffer keeps its references.
    if (sourceBuffer) {
        buffer_->_retain(sourceBuffer);
    }
    if (destinationTexture) {
        buffer_->_retain(destinationTexture);
    }
    auto fail = [&](ValidationCode code, std::string what) {
        r.valid = false;
        _report(code, "copyFromBuffer: " + what);
    };
    if (!sourceBuffer) {
        fail(ValidationCode::BlitOutsideBuffer, "no source buffer");
        return;
    }
    if (!destinationTexture) {
        fail(ValidationCode::BlitOutsideTexture, "no destination texture");
        return;
    }
    MTLTexture const& t = *destinationTexture;
    PixelFormatInfo info = pixelFormatInfo(t.pixelFormat());
    if (!info.color) {
        fail(ValidationCode::BlitFormatUnsupported,
             "pixel format " + str(t.pixelFormat()) + " cannot be filled from a buffer without blit options");
        return;
    }
    // Besides being an empty copy, a zero here must not reach the range check below, where height
    // - 1 and depth - 1 would wrap to the largest 64-bit value. The record stays valid.
    if (sourceSize.width == 0 || sourceSize.height == 0 || sourceSize.depth == 0) {
        return;  // copies nothing
    }
    std::uint64_t rowBytes = 0;
    // A stride larger than the row is accepted as padding, a smaller one is not. For 100 pixels of
    // 4 bytes the row takes 400 bytes, so a stride of 512 passes and 396 is reported.
    if (!mulAdd(sourceSize.width, info.bytesPerPixel, 0, rowBytes) || sourceBytesPerRow < rowBytes) {
        fail(ValidationCode::BlitOutsideBuffer, "bytes per row " + str(sourceBytesPerRow) + " below the " +
                                                    str(sourceSize.width) + "-pixel row");
        return;
    }
    std::uint64_t lastRow = 0;
    std::uint64_t end = 0;
    // Finds where the last row starts, then adds only its pixels, so padding after that row is not
    // required. For 100 x 50 pixels of 4 bytes at 512 bytes per row from offset 0, the last row
    // starts at 49 * 512 = 25,088 and ends at 25,488, less than the 25,600 of 50 full strides.
    // With a depth of 1, sourceBytesPerImage is multiplied by 0 and has no effect.
    if (!mulAdd(sourceSize.height - 1, sourceBytesPerRow, sourceOffset, lastRow) ||
        !mulAdd(sourceSize.depth - 1, sourceBytesPerImage, lastRow, lastRow) ||
        __builtin_add_overflow(lastRow, rowBytes, &end) || end > sourceBuffer->length()) {
        fail(ValidationCode::BlitOutsideBuffer, str(sourceSize.width) + " x " + str(sourceSize.height) +
                                                    " pixels from offset " + str(sourceOffset) + " at " +
                                                    str(sourceBytesPerRow) + " bytes per row run past the " +
                                                    str(sourceBuffer->length()) + "-byte buffer");
        return;
    }
    std::uint64_t right = 0;
    std::uint64_t bottom = 0;
    // Only slice 0, z 0 and a depth of 1 are accepted. The region may touch the level's edge: 64
    // pixels at x 192 end at 256 and fit a 256-wide level, while x 193 does not. The sums are
    // checked for overflow so that a wrapped edge cannot pass as a small one.
    if (destinationSlice != 0 || destinationLevel >= t.mipmapLevelCount() || destinationOrigin.z != 0 ||
        sourceSize.depth != 1 || __builtin_add_overflow(destinationOrigin.x, sourceSize.width, &right) ||
        __builtin_add_overflow(destinationOrigin.y, sourceSize.height, &bottom) ||
        right > t.levelWidth(destinationLevel) || bottom > t.levelHeight(destinationLevel)) {
        fail(ValidationCode::BlitOutsideTexture,
             str(sourceSize.width) + " x " + str(sourceSize.height) + " at (" + str(destinationOrigin.x) +
                 ", " + str(destinationOrigin.y) + ") slice " + str(destinationSlice) + " level " +
                 str(destinationLevel) + " outside the " + str(t.levelWidth(destinationLevel)) + " x " +
                 str(t.levelHeight(destinationLevel)) + " texture");
        return;
    }
}

void MTLBlitCommandEncoder::optimizeContentsForGPUAccess(std::shared_ptr<MTLTexture> const& texture) {
    if (!_usable("optimizeContentsForGPUAccess")) {
        return;
    }
    // A null texture is recorded as a null object, without a report and with valid left true; just
    // the retain below is skipped.
    _record(CommandKind::OptimizeContentsForGPUAccess).object = {texture.get(), 0, 0};
    if (texture) {
        buffer_->_retain(texture);
    }
}

}  // namespace varmo::platform::metal
