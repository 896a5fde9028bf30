/*
 * Makes render targets through the device and keeps them in one list, where a target's position is
 * its index. Creation appends at the end, and lookups test the index against the current size.
 * Releasing empties the list, so indices used before it no longer find their targets.
 */
#include "varmo/view/RenderTargetManager.h"

#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/view/IViewport.h"

namespace varmo::view {

RenderTargetManager::RenderTargetManager(std::string name, graphics::device::IGraphicsDevice* device)
    : _name(std::move(name)), _device(device) {}

std::shared_ptr<graphics::device::IRenderTarget> RenderTargetManager::createScreenRenderTarget(
    IViewport const& viewport, RenderTargetSamplerInfo const& samplerInfo) {
    if (_targets.size() >= kMaxTargets) {
        return nullptr;
    }
    auto const& info = _device->getInfo();
    auto const& rectangle = viewport.getRectangle();
    // Only the rectangle's width and height count here, not its position. The texture takes its
    // pixel format from the same descriptor that the target is made with, which keeps the two in
    // agreement.
    auto texture =
        _device->createTexture2D(rectangle.width, rectangle.height,
                                 graphics::device::GraphicsDeviceInfo::DevicePixelFormatToImagePixelFormat(
                                     info.renderTargetDescriptor.colorFormat),
                                 samplerInfo.minFilter, samplerInfo.magFilter, samplerInfo.wrapS,
                                 samplerInfo.wrapT, false, true, false);
    auto target = _device->createRenderTarget2D(std::move(texture), info.renderTargetDescriptor);
    // The list and the caller share ownership. The new index is the size before this line: 0 for
    // the first target, 1 for the second.
    _targets.emplace_back(target, samplerInfo);
    return target;
}

std::shared_ptr<graphics::device::IRenderTarget> RenderTargetManager::createDefaultScreenRenderTarget() {
    auto const& target = _device->getDefaultRenderTarget();
    _targets.emplace_back(target, RenderTargetSamplerInfo{});
    return target;
}

std::shared_ptr<graphics::device::IRenderTarget> RenderTargetManager::getScreenRenderTarget(
    unsigned index) const {
    return index < _targets.size() ? _targets[index].first : nullptr;
}

bool RenderTargetManager::screenRenderTargetExists(unsigned index) const {
    // An entry can exist and still hold an empty pointer, as the device's answer is stored
    // unchecked.
    return index < _targets.size() && _targets[index].first != nullptr;
}

void RenderTargetManager::release() {
    for (auto const& entry : _targets) {
        if (entry.first) {
            entry.first->release();
        }
    }
    _targets.clear();
}

}  // namespace varmo::view
