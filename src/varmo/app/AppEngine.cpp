/*
 * Owns the graphics device between start and stop and draws the render views frame by frame. The
 * device may be missing, before a start or when its creation failed, so each use tests it first. A
 * frame runs the update step, then draws or clears the views, then the closing steps; render()
 * tells its caller whether a view was drawn or cleared.
 */
#include "varmo/app/AppEngine.h"

#include "varmo/base/time/FrameProfile.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/device/IRenderingContext.h"
#include "varmo/graphics/factory/GraphicsDeviceFactory.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app {

AppEngine::AppEngine(AppInfo const& appInfo, std::string remoteFontLocation)
    : AppEngineBase(appInfo, std::move(remoteFontLocation)) {}

AppEngine::~AppEngine() {
    // A device left by a missing stop goes with the engine.
    if (_device) {
        _device->release();
        _device.reset();
    }
}

void AppEngine::_doStart() {
    _createTouchEventManager();
    // The device keeps a reference to the settings: the engine's own copy.
    auto device = graphics::factory::CreateGraphicsDevice(getAppInfo().graphicsDeviceInfo, getAssetManager());
    if (!device) {
        return;
    }
    // The size is set before initialize, and _device is filled last, so the other methods find
    // either no device or an initialised one.
    device->setViewSize(_viewSize);
    device->initialize();
    _device = std::move(device);
}

void AppEngine::_doStop() {
    // The views go first, while the device still exists.
    _releaseAllView();
    if (_device) {
        _device->release();
        _device.reset();
    }
}

void AppEngine::_updateViewSize() {
    // Without a device nothing is lost: _doStart applies _viewSize to the one it creates.
    if (_device) {
        _device->setViewSize(_viewSize);
    }
}

bool AppEngine::render() {
    if (!_preUpdate()) {
        return false;
    }
    // The buffer stores kept for the views' next tiles: once the last view
    // went (removed in the commands just run), the driver has them back.
    if (_device && _device->getRenderingContext() && getRenderViews().empty()) {
        _device->getRenderingContext()->releaseKeptStores();
    }
    if (!_needDrawing) {
        _postUpdate();
        base::time::FrameProfile::frameEnds(false);
        return false;
    }
    base::time::FrameProfile::enter(base::time::FrameStage::Other);
    _preRender();
    graphics::device::IRenderingContext* const context =
        _device ? _device->getRenderingContext().get() : nullptr;
    bool drawn = false;
    auto const& views = getRenderViews();
    for (std::size_t i = 0; i < views.size(); ++i) {
        view::IRenderView* const view = views[i].get();
        bool const valid = view->isValid();
        auto const& rectangle = view->getViewport().getRectangle();
        // An invalid view with an empty area is skipped, while an invalid one with a real area is
        // cleared below. A valid view is drawn whatever its size.
        if (!valid && (rectangle.width <= 0 || rectangle.height <= 0)) {
            continue;
        }
        // The target is bound and cleared once, at the first view that is not skipped. With an
        // invalid 0 by 0 view followed by a valid one, the second triggers it; if all are skipped,
        // this clear does not happen and the result is false.
        if (!drawn) {
            drawn = true;
            if (context != nullptr) {
                context->bindDefaultRenderTarget();
                context->clearBuffers(graphics::ClearMaskType::ClearColor | graphics::ClearMaskType::ClearDepth |
                                      graphics::ClearMaskType::ClearStencil);
            }
        }
        if (valid) {
            _frameStep("drawing", view, [view] { view->draw(false); });
        } else {
            _frameStep("clearing", view, [view] { view->clearArea(false); });
        }
    }
    _postRender();
    _postUpdate();
    base::time::FrameProfile::frameEnds(drawn);
    return drawn;
}

}  // namespace varmo::app
