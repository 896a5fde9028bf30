// What a draw needs from its pipeline state: the pass's attachments in the
// formats the pipeline was built for, and every argument the shaders use
// bound, buffers long enough for what the shader reads.
#include <string>

#include "varmo/platform/metal/MTLCommandBuffer.h"
#include "varmo/platform/metal/MTLCommandEncoder.h"

namespace varmo::platform::metal {

namespace {

// An empty slot reads as MTLPixelFormatInvalid, the default format in PipelineRequirements, so an
// attachment that both the pass and the pipeline lack compares equal.
MTLPixelFormat formatOf(MTLRenderPassAttachmentDescriptor const& a) {
    return a.texture() ? a.texture()->pixelFormat() : MTLPixelFormatInvalid;
}

std::string pipelineName(MTLRenderPipelineState const& p) {
    return p.label().empty() ? std::string("the pipeline") : "pipeline \"" + p.label() + "\"";
}

}  // namespace

// Clears `draw.valid` and reports each problem, but leaves it to the caller to act on the flag.
// `pipeline_` must be set before the call, as it is dereferenced at once.
void MTLRenderCommandEncoder::_validatePipelineUse(CommandRecord& draw, const char* call) {
    PipelineRequirements const* needs = pipeline_->requirements();
    if (needs == nullptr) {
        return;
    }
    // Formats are compared once for a run of draws with the same pipeline, so a mismatch is
    // reported once and not per draw. Drawing with A, then B, then A compares A again.
    if (formatsChecked_ != pipeline_) {
        formatsChecked_ = pipeline_;
        formatsMatch_ = true;
        MTLRenderPassDescriptor const& pass = buffer_->renderPasses_[_passIndex()];
        auto compare = [&](MTLPixelFormat attachment, MTLPixelFormat pipeline, std::string const& what) {
            if (attachment != pipeline) {
                formatsMatch_ = false;
                _report(ValidationCode::AttachmentFormatMismatch,
                        std::string(call) + ": " + what + " has pixel format " + std::to_string(attachment) +
                            " but " + pipelineName(*pipeline_) + " was built for " +
                            std::to_string(pipeline));
            }
        };
        // Slots the pipeline leaves invalid are compared too, so a texture attached where the
        // pipeline expects none is a mismatch.
        for (std::size_t i = 0; i < kMaxColorAttachments; ++i) {
            compare(formatOf(pass.colorAttachments()[i]), needs->colorFormats[i],
                    "colorAttachments[" + std::to_string(i) + "]");
        }
        compare(formatOf(pass.depthAttachment()), needs->depthFormat, "the depth attachment");
        compare(formatOf(pass.stencilAttachment()), needs->stencilFormat, "the stencil attachment");
    }
    // Stands outside the cached block so that later draws in the run are marked invalid as well,
    // though nothing new is reported for them.
    if (!formatsMatch_) {
        draw.valid = false;
    }

    // Runs on every draw, unlike the format comparison, because bindings can change while the
    // pipeline stays the same. It goes on after a failure, so one draw can report several
    // arguments.
    auto check = [&](StageTables const& tables, std::vector<PipelineArgumentUse> const& uses,
                     const char* stage) {
        for (PipelineArgumentUse const& use : uses) {
            if (!use.active) {
                continue;
            }
            bool bound = false;
            const char* what = "buffer";
            // Requirements made by hand may name slots the tables do not have.
            std::size_t limit = use.type == MTLArgumentTypeBuffer    ? tables.buffers.size()
                                : use.type == MTLArgumentTypeTexture ? tables.textures.size()
                                                                     : tables.samplers.size();
            if (use.index >= limit) {
                continue;
            }
            switch (use.type) {
                case MTLArgumentTypeBuffer: {
                    BufferSlot const& slot = tables.buffers[use.index];
                    bound = slot.buffer != nullptr;
                    // The offset is tested first because the lengths are unsigned and the
                    // subtraction would wrap to a huge count. With length 256 and offset 192, 64
                    // bytes remain: a shader reading 64 passes, one reading 80 is reported.
                    if (bound && (slot.offset > slot.buffer->length() ||
                                  slot.buffer->length() - slot.offset < use.dataSize)) {
                        draw.valid = false;
                        _report(ValidationCode::BufferShorterThanArgument,
                                std::string(call) + ": " + stage + " buffer " + std::to_string(use.index) +
                                    " ('" + use.name + "') has " +
                                    std::to_string(slot.buffer->length() - slot.offset) +
                                    " bytes from offset " + std::to_string(slot.offset) +
                                    ", the shader reads " + std::to_string(use.dataSize));
                    }
                    break;
                }
                case MTLArgumentTypeTexture:
                    what = "texture";
                    bound = tables.textures[use.index] != nullptr;
                    break;
                case MTLArgumentTypeSampler:
                    what = "sampler";
                    bound = tables.samplers[use.index] != nullptr;
                    break;
                // Needs no entry in the stage tables, so it counts as bound.
                case MTLArgumentTypeThreadgroupMemory:
                    bound = true;
                    break;
            }
            if (!bound) {
                draw.valid = false;
                _report(ValidationCode::ArgumentNotBound,
                        std::string(call) + ": " + stage + " " + what + " " + std::to_string(use.index) +
                            " ('" + use.name + "') is used by the shader but nothing is bound");
            }
        }
    };
    // Each stage has its own tables: vertex buffer 0 and fragment buffer 0 are separate bindings,
    // checked separately.
    check(vertex_, needs->vertexArguments, "vertex");
    check(fragment_, needs->fragmentArguments, "fragment");
}

}  // namespace varmo::platform::metal
