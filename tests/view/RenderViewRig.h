#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/gles/GlesTestSupport.h"
#include "support/ScopedTempDir.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/view/RenderView.h"

namespace varmo::test::view {

// A render view over a real OpenGL ES device on the process's display, at
// display scale 1.5 unless set before start. The device's default render
// target is a framebuffer of its own (framebuffer 0 has no surface here) of
// the device view size.
class RenderViewRig {
public:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
    // The view's content manager's processing workers.
    static constexpr int kWorkers = 1;

    RenderViewRig() = default;
    ~RenderViewRig();
    RenderViewRig(RenderViewRig const&) = delete;
    RenderViewRig& operator=(RenderViewRig const&) = delete;

    // False, with the reason, when there is no OpenGL ES on this machine.
    bool start(std::string& why, std::uint32_t deviceType = 0);
    // An off-screen colour target with packed depth and stencil.
    std::shared_ptr<varmo::graphics::device::IRenderTarget> makeTarget(int width, int height);
    // The pixels of a target, top row first.
    std::shared_ptr<image::ImageData> readBack(std::shared_ptr<varmo::graphics::device::IRenderTarget> const& target);

    // Set before start: the view's size and the asset root (read through the
    // file accessor; a temp dir without an accessor when empty).
    int width = kWidth;
    int height = kHeight;
    std::string assetRoot;
    // The device's display scale (points to pixels).
    float densityRatio = 1.5f;

    std::unique_ptr<platform::egl::EglHost> host;
    ScopedTempDir dir{"varmo-render-view"};
    varmo::graphics::device::GraphicsDeviceInfo info;
    std::shared_ptr<content::asset::AssetManager> assets;
    std::shared_ptr<varmo::graphics::device::GraphicsDevice> device;
    std::shared_ptr<varmo::graphics::device::IRenderTarget> screen;
    std::shared_ptr<varmo::view::RenderView> view;
};

}  // namespace varmo::test::view
