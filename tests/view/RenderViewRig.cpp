/*
 * Builds and tears down the device, default target and view that the view tests run on, and copies
 * rendered pixels back into memory. start() creates the objects in order of dependence: host,
 * assets, device, screen target and view. The destructor takes them down in the opposite
 * direction, and makeTarget and readBack need a device that start() has made.
 */
#include "view/RenderViewRig.h"

#include <GLES2/gl2.h>

#include <cstring>
#include <vector>

#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/graphics/device/IRenderingContext.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/view/factory/RenderViewFactory.h"

namespace varmo::test::view {

using namespace varmo::graphics;

// The view goes first and the host last, because each works on top of what is released after it. A
// test may have released the view already, hence the isReleasing() check, and after a failed start
// the pointers are still null.
RenderViewRig::~RenderViewRig() {
    if (view && !view->isReleasing()) {
        view->release();
    }
    view.reset();
    screen.reset();
    if (device) {
        device->release();
        device.reset();
    }
    host.reset();
}

bool RenderViewRig::start(std::string& why, std::uint32_t deviceType) {
    host = gles::tryMakeHost(why);
    if (!host) {
        return false;
    }
    info = ::varmo::test::gles::offscreenDeviceInfo();
    // The device receives this information when it is constructed, so type and density must be
    // filled in before that.
    info.deviceType = deviceType;
    info.densityRatio = densityRatio;
    assets = std::make_shared<content::asset::AssetManager>();
    if (!assetRoot.empty()) {
        assets->setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
    }
    assets->setRootPath(assetRoot.empty() ? dir.path() : assetRoot);
    assets->setDocumentDirectoryPath(dir.path());
    assets->setCacheDirectoryPath(dir.path());
    device = std::make_shared<device::GraphicsDevice>(info, assets);
    device->setViewSize({unsigned(width), unsigned(height)});
    device->initialize();
    screen = makeTarget(width, height);
    device->setDefaultRenderTarget(screen);
    view = varmo::view::factory::CreateRenderView("map", device.get(), content::ContentManagerOption{2, 1, kWorkers, 16, 0, 0, 0, 1},
                                                  nullptr, assets,
                                                  varmo::geometry::factory::CreateRenderViewScene());
    view->initialize();
    return true;
}

std::shared_ptr<device::IRenderTarget> RenderViewRig::makeTarget(int width, int height) {
    auto texture = device->createTexture2D(width, height, image::PixelFormat::RGBA8888, SamplerFilterType::Nearest,
                                           SamplerFilterType::Nearest, SamplerWrapType::ClampToEdge,
                                           SamplerWrapType::ClampToEdge, false, true, false);
    return device->createRenderTarget2D(texture, info.renderTargetDescriptor);
}

std::shared_ptr<image::ImageData> RenderViewRig::readBack(std::shared_ptr<device::IRenderTarget> const& target) {
    device->getRenderingContext()->bindRenderTarget(target);
    int const width = target->getWidth();
    int const height = target->getHeight();
    std::vector<unsigned char> rows(std::size_t(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    auto image = std::make_shared<image::ImageData>(unsigned(width), unsigned(height), image::PixelFormat::RGBA8888);
    // glReadPixels delivers the bottom row first, so rows are copied in reverse: for a height of
    // 48, image row 0 comes from row 47. The image's own line length is used for the destination
    // because it need not equal width * 4.
    for (int y = 0; y < height; ++y) {
        std::memcpy(image->getBuffer() + std::size_t(y) * image->getLineByteLength(),
                    rows.data() + std::size_t(height - 1 - y) * width * 4, std::size_t(width) * 4);
    }
    return image;
}

}  // namespace varmo::test::view
