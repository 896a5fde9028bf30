#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/animation/AnimatorBase.h"
#include "varmo/app/api/animation/InterpolationData.h"
#include "varmo/app/api/gui/IInfoWindow.h"
#include "varmo/app/api/gui/animation/IInfoWindowAnimator.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::app::api::gui::animation {

struct InfoWindowDropAnimationData {
    std::string id;
    // Reference pixels above the window's place where each run begins.
    float pixelHeight = 500.0f;
    api::animation::InterpolationData interpolation;
    bool hideAtStop = false;
};

// The group side of an info-window animator: the windows it plays on, shown
// at start; at stop the effect is undone, the windows are hidden when asked,
// and the list is emptied.
class InfoWindowAnimatorBase : public api::animation::AnimatorBase<IInfoWindowAnimator> {
public:
    using WindowPtr = std::shared_ptr<IInfoWindow>;

    InfoWindowAnimatorBase(IAppEngine* engine, view::IRenderView* view, std::string const& id,
                           api::animation::InterpolationData const& data);

    void addInfoWindow(WindowPtr const& window) override;
    void clearInfoWindows() override;

    std::vector<WindowPtr> const& getInfoWindows() const { return _windows; }
    bool getHideAtStop() const { return _hideAtStop; }

protected:
    void _doStart() override;
    void _doStop() override;
    bool _isValid() override { return !_windows.empty(); }

    // Appends the window's entry to the effect's per-window records.
    virtual void _initializeWindow(WindowPtr const& window) = 0;
    virtual void _start() = 0;
    // Undoes the effect and empties the per-window records.
    virtual void _stop() = 0;
    // Empties the per-window records, kept index-aligned with the windows.
    virtual void _clearWindowValues() = 0;

    void _setHideAtStop(bool hide) { _hideAtStop = hide; }

    std::vector<WindowPtr> _windows;

private:
    bool _hideAtStop = false;
};

// Windows fall from pixelHeight reference pixels above their places on the
// screen, once per run, and stand at their places again after the last.
class InfoWindowDropAnimator : public InfoWindowAnimatorBase {
public:
    struct InfoWindowInitialData {
        math::algebra::Vector3T<double, double> position;
    };

    InfoWindowDropAnimator(IAppEngine* engine, view::IRenderView* view, InfoWindowDropAnimationData const& data);

    float getPixelHeight() const { return _pixelHeight; }

protected:
    void _doUpdate(float progress) override;
    void _initializeWindow(WindowPtr const& window) override;
    void _start() override {}
    void _stop() override;
    void _clearWindowValues() override { _initialValues.clear(); }

private:
    float _pixelHeight;
    std::vector<InfoWindowInitialData> _initialValues;
};

// Shows its windows for the duration times the play count and changes
// nothing else.
class NullInfoWindowAnimator : public InfoWindowAnimatorBase {
public:
    NullInfoWindowAnimator(IAppEngine* engine, view::IRenderView* view);

protected:
    void _doUpdate(float) override {}
    void _initializeWindow(WindowPtr const&) override {}
    void _start() override {}
    void _stop() override {}
    void _clearWindowValues() override {}
};

}  // namespace varmo::app::api::gui::animation
