/*
 * Keeps a panorama view's virtual viewport relative to the view's own origin and derives the
 * margined rectangle and its centre from it. Changes to the viewport or the margins go through
 * _recompute(), which refreshes both derived values together. Initialisation subscribes to the
 * view's viewport changes, enabling sets the defaults, and release unsubscribes. A change of the
 * view's viewport replaces a virtual viewport set by the owner with the full view but keeps the
 * margins.
 */
#include "varmo/app/api/PanoramaGlobalAttributeManager.h"

#include <numbers>

#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

namespace {

constexpr unsigned int kViewportChanged = 6;
constexpr double kMarginPoints = 10.0;

// Indexes into _margins, so the order must match the lists assigned to it: left, right, top,
// bottom.
enum Margin { kLeft, kRight, kTop, kBottom };

}  // namespace

PanoramaGlobalAttributeManager::PanoramaGlobalAttributeManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase<IApiManager>(engine, view, GetName()) {}

std::string const& PanoramaGlobalAttributeManager::GetName() {
    static std::string const& name = *new std::string("map_global_attribute_manager");
    return name;
}

std::shared_ptr<PanoramaGlobalAttributeManager> PanoramaGlobalAttributeManager::Get(IAppEngine* engine,
                                                                                    view::IRenderView* view) {
    return GetApiManager<PanoramaGlobalAttributeManager>(engine, view);
}

PanoramaGlobalAttributeManager::Rectangle PanoramaGlobalAttributeManager::_localViewport() const {
    // A copy, so zeroing the origin leaves the view's own rectangle alone.
    Rectangle rectangle = _renderView->getViewport().getRectangle();
    rectangle.x = 0;
    rectangle.y = 0;
    return rectangle;
}

void PanoramaGlobalAttributeManager::setVirtualViewport(Rectangle const& rectangle) {
    // A released manager has no view to measure against.
    if (_renderView == nullptr) {
        return;
    }
    Rectangle const& viewport = _renderView->getViewport().getRectangle();
    _virtualViewport = rectangle;
    // With the view at (100, 50), a rectangle at (120, 80) is kept at (20, 30).
    _virtualViewport.x -= viewport.x;
    _virtualViewport.y -= viewport.y;
    _recompute();
}

void PanoramaGlobalAttributeManager::setViewportMargin(int left, int right, int top, int bottom) {
    _margins = {left, right, top, bottom};
    _recompute();
}

void PanoramaGlobalAttributeManager::setSaveDataMode(bool on) {
    if (on == _saveDataMode) {
        return;
    }
    // Stored before the event goes out, so a listener that asks for the mode reads the new value.
    _saveDataMode = on;
    dispatch(_changeEvent);
}

void PanoramaGlobalAttributeManager::_recompute() {
    // A viewport of 1000 by 800 at (0, 0) with a left margin of 100 and no others becomes x 100
    // and width 900, which moves the centre from x 500 to x 550.
    _viewportWithMargin = Rectangle(_virtualViewport.x + _margins[kLeft], _virtualViewport.y + _margins[kTop],
                                    _virtualViewport.width - _margins[kLeft] - _margins[kRight],
                                    _virtualViewport.height - _margins[kTop] - _margins[kBottom]);
    auto const center = _viewportWithMargin.getCenterPoint();
    _virtualViewportCenter = Vector2(center.x, center.y);
}

void PanoramaGlobalAttributeManager::_doInitialize() {
    _changeEvent = base::event::Event(this, kEventSaveDataModeChanged);
    _viewportListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const&) {
            _virtualViewport = _localViewport();
            _recompute();
        });
    // The delegate is kept in a member because _doRelease() needs the same one to remove it.
    _renderView->addEventListener(kViewportChanged, _viewportListener);
}

void PanoramaGlobalAttributeManager::_doRelease() {
    if (_renderView != nullptr && _viewportListener) {
        _renderView->removeEventListener(kViewportChanged, _viewportListener);
    }
    _viewportListener.reset();
}

void PanoramaGlobalAttributeManager::_doEnable() {
    if (_renderView == nullptr) {
        return;
    }
    // Set directly rather than through setSaveDataMode(), so a reset on enable sends no change
    // event.
    _saveDataMode = false;
    _virtualViewport = _localViewport();
    // 54 degrees.
    _maxTilt = static_cast<float>(std::numbers::pi / 2.0 * 0.6);
    _minTilt = 0.0f;
    auto const* device = _renderView->getGraphicsDevice();
    // Without a device a point counts as one pixel. The cast below drops the fraction: a density
    // of 2.625 gives 26.25 and so a margin of 26 pixels.
    double const scale = device != nullptr ? device->getInfo().densityRatio : 1.0;
    int const margin = static_cast<int>(scale * kMarginPoints);
    _margins = {margin, margin, margin, margin};
    _recompute();
}

}  // namespace varmo::app::api
