/*
 * Makes, keeps and resizes the off-screen targets of a view, addressed by their position in one
 * list. Each entry pairs a target with the sampler settings its texture was made with, so that a
 * resize can build a matching texture and a repeated request can reuse the target. The device's
 * default target may sit in the same list, but its size follows the device's view, not the
 * viewport.
 */
#include "varmo/graphics/view/RenderTargetManager.h"

#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/device/IRenderingContext.h"
#include "varmo/graphics/texture/ITexture.h"

namespace varmo::graphics::view {

RenderTargetManager::RenderTargetManager(std::string name, graphics::device::IGraphicsDevice* device)
    : _name(std::move(name)), _device(device) {}

// The format comes from the same device descriptor that makeTarget passes on, so texture and
// target agree.
std::shared_ptr<graphics::texture::ITexture> RenderTargetManager::makeColorTexture(
    int width, int height, RenderTargetSamplerInfo const& samplerInfo) const {
    auto const& info = _device->getInfo();
    return _device->createTexture2D(
        width, height,
        graphics::device::GraphicsDeviceInfo::DevicePixelFormatToImagePixelFormat(
            info.renderTargetDescriptor.colorFormat),
        samplerInfo.minFilter, samplerInfo.magFilter, samplerInfo.wrapS, samplerInfo.wrapT, false, true, false);
}

std::shared_ptr<graphics::device::IRenderTarget> RenderTargetManager::makeTarget(
    IViewport const& viewport, RenderTargetSamplerInfo const& samplerInfo) {
    auto const& rectangle = viewport.getRectangle();
    // A new target is sized with the manager's scale, and the fraction is cut off: a width of 375
    // at scale 0.5 gives 187 texels.
    auto const width = static_cast<int>(static_cast<float>(rectangle.width) * _scale);
    auto const height = static_cast<int>(static_cast<float>(rectangle.height) * _scale);
    auto texture = makeColorTexture(width, height, samplerInfo);
    _viewport.setRectangle(rectangle);
    return _device->createRenderTarget2D(std::move(texture), _device->getInfo().renderTargetDescriptor);
}

std::shared_ptr<graphics::device::IRenderTarget> RenderTargetManager::createScreenRenderTarget(
    IViewport const& viewport, RenderTargetSamplerInfo const& samplerInfo) {
    // Checked before any texture is made. Callers must be ready for an empty pointer.
    if (_targets.size() >= kMaxTargets) {
        return nullptr;
    }
    auto target = makeTarget(viewport, samplerInfo);
    _targets.emplace_back(target, samplerInfo);
    return target;
}

std::shared_ptr<graphics::device::IRenderTarget> RenderTargetManager::provideScreenRenderTarget(
    std::size_t position, IViewport const& viewport, RenderTargetSamplerInfo const& samplerInfo) {
    if (position >= _targets.size()) {
        // The new target goes to the end of the list, not to the requested position: with one
        // entry, asking for position 3 fills index 1. Ask for positions in ascending order without
        // gaps.
        return createScreenRenderTarget(viewport, samplerInfo);
    }
    auto& entry = _targets[position];
    // Only the sampler settings are compared. A changed viewport does not lead to a new target
    // here; resizeRenderTarget handles that.
    if (entry.first && entry.second == samplerInfo) {
        return entry.first;
    }
    if (entry.first) {
        // Anyone still holding the old pointer is left with a released target.
        entry.first->release();
    }
    entry = {makeTarget(viewport, samplerInfo), samplerInfo};
    return entry.first;
}

std::shared_ptr<graphics::device::IRenderTarget> RenderTargetManager::createDefaultScreenRenderTarget() {
    auto const& target = _device->getDefaultRenderTarget();
    // The default target takes a position like the others and counts towards kMaxTargets.
    _targets.emplace_back(target, RenderTargetSamplerInfo{});
    return target;
}

std::shared_ptr<graphics::device::IRenderTarget> RenderTargetManager::getScreenRenderTarget(
    unsigned index) const {
    return index < _targets.size() ? _targets[index].first : nullptr;
}

bool RenderTargetManager::screenRenderTargetExists(unsigned index) const {
    return index < _targets.size() && _targets[index].first != nullptr;
}

void RenderTargetManager::setRenderTargetScale(unsigned index, float scale) {
    if (screenRenderTargetExists(index)) {
        // resizeRenderTarget reads this scale back from the target when it sizes the next texture.
        _targets[index].first->setRenderTargetScale(scale);
    }
}

float RenderTargetManager::getRenderTargetScale(unsigned index) const {
    return screenRenderTargetExists(index) ? _targets[index].first->getRenderTargetScale() : _scale;
}

void RenderTargetManager::resizeRenderTarget(IViewport const& viewport) {
    auto const viewSize = _device->getViewSize();
    auto const& rectangle = viewport.getRectangle();
    _device->getRenderingContext()->setViewport(viewSize, rectangle);
    auto const& defaultTarget = _device->getDefaultRenderTarget();
    for (auto const& [target, samplerInfo] : _targets) {
        // The default target is recognised by its handle and skipped, because it gets the device's
        // view size after the loop instead of a new texture.
        if (!target || (defaultTarget && target->getHandle() == defaultTarget->getHandle())) {
            continue;
        }
        // Each target keeps its own scale here, which may differ from the manager's scale it was
        // created with.
        float const scale = target->getRenderTargetScale();
        auto const width = static_cast<int>(static_cast<float>(rectangle.width) * scale);
        auto const height = static_cast<int>(static_cast<float>(rectangle.height) * scale);
        target->resizeTarget(makeColorTexture(width, height, samplerInfo));
        _viewport.setRectangle(rectangle);
    }
    if (defaultTarget) {
        defaultTarget->setSize(static_cast<int>(viewSize.width), static_cast<int>(viewSize.height));
    }
}

void RenderTargetManager::release() {
    for (auto const& entry : _targets) {
        if (entry.first) {
            entry.first->release();
        }
    }
    // Positions start again at 0 after this, so indices kept from before no longer name a target.
    _targets.clear();
}

}  // namespace varmo::graphics::view
