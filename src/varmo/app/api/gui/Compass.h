#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/gui/ICompass.h"
#include "varmo/app/api/gui/SystemSpriteBase.h"
#include "varmo/app/api/gui/SpriteGuiBase.h"
#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::app::api::gui {

namespace component {
class Button;
}

// The compass drawable: one button showing the needle image, turned against
// the camera heading.
class CompassGui : public SpriteGuiBase {
public:
    struct Option {
        std::shared_ptr<image::ImageData> image;
        base::event::EventListenerPtr clickListener;
    };

    CompassGui(IAppEngine* engine, view::IRenderView* view, std::string name);

    // Before initialize().
    void setOption(Option const& option) { _option = option; }
    // Radians about the vertical axis; an unchanged heading asks for nothing.
    void updateDirection(float heading);
    float getLastHeading() const { return _lastHeading; }
    std::shared_ptr<component::Button> const& getButton() const { return _button; }

    // Places the needle's centre at the view position; leaves the turn to
    // updateDirection.
    void updateViewTransform() override;

protected:
    void _doInitialize() override;
    void _doRelease() override {}
    void _doShow() override {}
    void _doHide() override {}
    void _doClickable() override;
    void _doUnclickable() override;

private:
    std::shared_ptr<component::Button> _button;
    float _lastHeading = 0.0f;
    Option _option;
};

// The compass of a map view, "system_compass": follows the camera heading
// while shown; a tap turns the camera back to north (unless switched off)
// and is reported to the layer's click listener.
class Compass : public SystemSpriteBase<ICompass, CompassGui> {
public:
    static constexpr char kId[] = "system_compass";
    static constexpr char kImage[] = "svc/images/gui/bitmap/map_ico_compass.png";

    Compass(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer);
    ~Compass() override;

    void setBackToNorthOnClick(bool back) override { _backToNorth = back; }
    bool getBackToNorthOnClick() const { return _backToNorth; }
    void onCameraUpdated(base::event::Event const& event);
    void onClick(base::event::Event const& event);

protected:
    void _doInitialize() override;
    void _doShow() override;
    void _doHide() override;

private:
    float _heading() const;

    base::event::EventListenerPtr _cameraListener;
    base::event::EventListenerPtr _clickListener;
    bool _backToNorth = true;
};

}  // namespace varmo::app::api::gui
