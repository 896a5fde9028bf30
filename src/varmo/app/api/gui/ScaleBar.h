#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "varmo/app/api/gui/IScaleBar.h"
#include "varmo/app/api/gui/SystemSpriteBase.h"
#include "varmo/app/api/gui/SpriteGuiBase.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/toolkit/TimeInterpolatorT.h"
#include "varmo/base/toolkit/TimerT.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::app::api::gui {

namespace component {
class Bitmap;
}

// The scale-bar drawable: right cap, stretched body, left cap and the
// length label (renderables 0 to 3), bottom-right aligned. It keeps one
// round length of ground metres and one label image per level of the view's
// terrain, chosen for the latitude the camera is at (a projected metre
// covers cos(latitude) metres of ground), and stretches the body so that
// the bar covers that length on the ground there.
class ScaleBarGui : public SpriteGuiBase {
public:
    using Vector3d = math::algebra::Vector3T<double, double>;
    static constexpr char kBodyImage[] = "svc/images/gui/bitmap/scalebar_body.png";
    static constexpr char kLeftImage[] = "svc/images/gui/bitmap/scalebar_left.png";
    static constexpr char kRightImage[] = "svc/images/gui/bitmap/scalebar_right.png";

    ScaleBarGui(IAppEngine* engine, view::IRenderView* view, std::string name);

    // The round length in metres drawn for a raw value of `value` metres.
    static int RoundLength(int value);
    // "500m", "1km", "2.5km": lengths of a kilometre or more that are not
    // whole kilometres keep one decimal, so the label states the drawn length.
    static std::string LengthLabel(int metres);

    // Length, stretch and label for the current camera height and latitude;
    // nothing when neither the whole-metre height nor the latitude has
    // changed.
    void updateScaleBar();
    // The bar as laid out: right cap at the view position, the body and the
    // left cap to its left, the label above.
    void updateViewTransform() override;

    // Ground metres per level; a level's label image is made when the level
    // is first drawn with its length (null until then).
    std::vector<Vector3d> const& getLengths() const { return _lengths; }
    std::vector<std::shared_ptr<image::ImageData>> const& getLabelImages() const { return _labelImages; }
    int getLastLevel() const { return _lastLevel; }
    // The level whose length is drawn for the camera height: the tile
    // system's level, held to the levels that have a length.
    int getDrawnLevel(double height) const;
    std::shared_ptr<component::Bitmap> const& getBody() const { return _body; }
    std::shared_ptr<component::Bitmap> const& getLeftCap() const { return _leftCap; }
    std::shared_ptr<component::Bitmap> const& getRightCap() const { return _rightCap; }
    std::shared_ptr<component::Bitmap> const& getLabel() const { return _label; }
    float getBarWidth() const { return _barWidth; }

protected:
    void _doInitialize() override;
    void _doRelease() override {}
    void _doShow() override;
    void _doHide() override {}
    void _doOnResize() override;

private:
    void _makePerLevelInfo();
    // Each level's round length at `groundScale` ground metres per projected
    // metre; a level whose length changes loses its label image.
    void _chooseLengths(double groundScale);
    std::shared_ptr<image::ImageData> const& _labelImageOf(std::size_t level);
    void _forgetLastState();
    // Where the camera ray through the screen point meets the ground plane;
    // false when it does not in front of the camera.
    bool _getViewPosition(math::algebra::Vector2T<double, double> const& point, Vector3d& ground) const;

    std::vector<std::shared_ptr<image::ImageData>> _labelImages;
    std::vector<Vector3d> _lengths;
    std::shared_ptr<component::Bitmap> _body;
    std::shared_ptr<component::Bitmap> _leftCap;
    std::shared_ptr<component::Bitmap> _rightCap;
    std::shared_ptr<component::Bitmap> _label;
    float _barWidth = 100.0f;
    double _lastHeight = -1000.0;
    double _lastGroundScale = 0.0;
    // The ground scale the lengths were chosen at (the equator's until the
    // first update).
    double _groundScale = 1.0;
    int _lastLevel = -10;
    int _cachedMaxLevel = -1;
    int _cachedResolution = -1;
};

// The scale bar of a map view, "system_scale_bar". While shown it listens
// to the engine's post-update (only while fading or waiting), the viewport,
// the camera's begin-move events and its tilt, and fades: 0 hidden,
// 1 fading in, 2 fully visible and waiting, 3 fading out.
class ScaleBar : public SystemSpriteBase<IScaleBar, ScaleBarGui> {
public:
    static constexpr char kId[] = "system_scale_bar";
    enum FadeState : std::int32_t { Hidden = 0, FadingIn = 1, Waiting = 2, FadingOut = 3 };

    ScaleBar(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer);
    ~ScaleBar() override;

    void setAutoDisappear(bool on) override;
    void setFadeInOutOption(FadeInOutOption const& option) override;
    void addLinkageGesture(GestureType const& gesture) override;
    void removeLinkageGesture(GestureType const& gesture) override;

    void onCameraUpdated(base::event::Event const& event);
    void onBeginMove(base::event::Event const& event);
    void onChangedCameraTilting(base::event::Event const& event);
    void onResizeViewport(base::event::Event const& event);

    std::int32_t getFadeState() const { return _state; }
    float getAlpha() const { return _alpha; }
    bool isAutoDisappear() const { return _autoDisappear; }

protected:
    void _doInitialize() override;
    void _doShow() override;
    void _doHide() override;

private:
    void _readyFadeInOut(bool byTilt);
    void _setStateToShow();
    void _setStateToHide();
    void _resetState();
    void _fadeInStep();
    void _listenToUpdates(bool on);
    void _listen(bool on);
    void _setAlpha(float alpha);

    base::event::EventListenerPtr _cameraUpdatedListener;
    base::event::EventListenerPtr _beginMoveListener;
    base::event::EventListenerPtr _tiltListener;
    base::event::EventListenerPtr _resizeListener;
    std::unordered_set<std::int32_t> _linkage;
    base::toolkit::TimeInterpolatorT<float> _fadeIn;
    base::toolkit::TimeInterpolatorT<float> _fadeOut;
    base::toolkit::TimerT<std::chrono::milliseconds> _retention;
    FadeInOutOption _option;
    float _alpha = 0.0f;
    double _lastCameraHeight = 0.0;
    bool _autoDisappear = true;
    bool _tilted = false;
    std::int32_t _state = Hidden;
};

}  // namespace varmo::app::api::gui
