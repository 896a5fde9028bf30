/*
 * Describes the targets of a render pass: for each attachment a texture, a mip level, a load and a
 * store action, and a clear value. The three attachment kinds share a base for everything but the
 * clear value, whose type differs between them. Setters check nothing; formats are compared with
 * the pipeline's when a draw is validated. Copying a pass descriptor copies its settings but
 * shares the textures.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "varmo/platform/metal/MTLResources.h"
#include "varmo/platform/metal/MTLTypes.h"

namespace varmo::platform::metal {

class MTLRenderPassAttachmentDescriptor {
public:
    // Null when the slot is unused, which is the state of a new descriptor.
    std::shared_ptr<MTLTexture> const& texture() const { return texture_; }
    void setTexture(std::shared_ptr<MTLTexture> t) { texture_ = std::move(t); }
    std::uint64_t level() const { return level_; }
    void setLevel(std::uint64_t l) { level_ = l; }
    MTLLoadAction loadAction() const { return loadAction_; }
    void setLoadAction(MTLLoadAction a) { loadAction_ = a; }
    MTLStoreAction storeAction() const { return storeAction_; }
    void setStoreAction(MTLStoreAction a) { storeAction_ = a; }

protected:
    // Protected, so that the base cannot be made on its own and each kind of attachment has to
    // pick its default store action.
    explicit MTLRenderPassAttachmentDescriptor(MTLStoreAction store) : storeAction_(store) {}

private:
    std::shared_ptr<MTLTexture> texture_;
    std::uint64_t level_ = 0;
    // With DontCare the old contents are undefined at the start of the pass. The clear value
    // matters just when this is set to Clear.
    MTLLoadAction loadAction_ = MTLLoadActionDontCare;
    MTLStoreAction storeAction_;
};

class MTLRenderPassColorAttachmentDescriptor : public MTLRenderPassAttachmentDescriptor {
public:
    MTLRenderPassColorAttachmentDescriptor() : MTLRenderPassAttachmentDescriptor(MTLStoreActionStore) {}
    MTLClearColor clearColor() const { return clearColor_; }
    void setClearColor(MTLClearColor c) { clearColor_ = c; }

private:
    MTLClearColor clearColor_;
};

class MTLRenderPassDepthAttachmentDescriptor : public MTLRenderPassAttachmentDescriptor {
public:
    // Depth is dropped at the end of the pass by default, unlike colour; a pass whose depth is
    // read later must set Store.
    MTLRenderPassDepthAttachmentDescriptor() : MTLRenderPassAttachmentDescriptor(MTLStoreActionDontCare) {}
    double clearDepth() const { return clearDepth_; }
    void setClearDepth(double d) { clearDepth_ = d; }

private:
    // 1.0 is the far end of the depth range, so after a clear with it a Less test passes anything
    // nearer.
    double clearDepth_ = 1.0;
};

class MTLRenderPassStencilAttachmentDescriptor : public MTLRenderPassAttachmentDescriptor {
public:
    MTLRenderPassStencilAttachmentDescriptor() : MTLRenderPassAttachmentDescriptor(MTLStoreActionDontCare) {}
    std::uint32_t clearStencil() const { return clearStencil_; }
    void setClearStencil(std::uint32_t s) { clearStencil_ = s; }

private:
    std::uint32_t clearStencil_ = 0;
};

// The attachments of one render pass and what happens to each at its start
// (load action) and end (store action). Copyable: a command buffer keeps a
// copy of the descriptor each render encoder was opened with.
class MTLRenderPassDescriptor {
public:
    static std::shared_ptr<MTLRenderPassDescriptor> renderPassDescriptor() {
        return std::make_shared<MTLRenderPassDescriptor>();
    }

    // Returns the array itself, so edits through it change the descriptor. Indexing with `[]` is
    // unchecked and must stay below kMaxColorAttachments.
    std::array<MTLRenderPassColorAttachmentDescriptor, kMaxColorAttachments>& colorAttachments() {
        return colorAttachments_;
    }
    std::array<MTLRenderPassColorAttachmentDescriptor, kMaxColorAttachments> const& colorAttachments() const {
        return colorAttachments_;
    }
    MTLRenderPassDepthAttachmentDescriptor& depthAttachment() { return depthAttachment_; }
    MTLRenderPassDepthAttachmentDescriptor const& depthAttachment() const { return depthAttachment_; }
    MTLRenderPassStencilAttachmentDescriptor& stencilAttachment() { return stencilAttachment_; }
    MTLRenderPassStencilAttachmentDescriptor const& stencilAttachment() const { return stencilAttachment_; }

private:
    std::array<MTLRenderPassColorAttachmentDescriptor, kMaxColorAttachments> colorAttachments_;
    MTLRenderPassDepthAttachmentDescriptor depthAttachment_;
    MTLRenderPassStencilAttachmentDescriptor stencilAttachment_;
};

}  // namespace varmo::platform::metal
