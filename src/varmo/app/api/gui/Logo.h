#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/gui/ILogo.h"
#include "varmo/app/api/gui/SystemSpriteBase.h"
#include "varmo/app/api/gui/SpriteGuiBase.h"
#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::app::api::gui {

namespace component {
class Bitmap;
}

// The logo drawable: one bitmap of the logo image, kept inside the viewport
// however far its position puts it.
class LogoGui : public SpriteGuiBase {
public:
    static constexpr char kImage[] = "svc/images/ci.png";

    LogoGui(IAppEngine* engine, view::IRenderView* view, std::string name);

    // Places it again for the current viewport and asks for a frame.
    void updateLogo();
    std::shared_ptr<component::Bitmap> const& getBitmap() const { return _bitmap; }

protected:
    void _doInitialize() override;
    void _doRelease() override {}
    void _doShow() override;
    void _doHide() override {}
    Vector2 _getViewPositionFromOrigin(Vector2 const& position, LayoutInfo componentOrigin,
                                       Vector2 const& componentSize) const override;

private:
    std::shared_ptr<component::Bitmap> _bitmap;
};

// The map's logo, "system_logo". It follows viewport resizes only while
// shown; it reports no clicks.
class Logo : public SystemSpriteBase<ILogo, LogoGui> {
public:
    static constexpr char kId[] = "system_logo";

    Logo(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer);
    ~Logo() override;

    void onResizeViewport(base::event::Event const& event);

protected:
    void _doInitialize() override;
    void _doShow() override;
    void _doHide() override;

private:
    base::event::EventListenerPtr _resizeListener;
};

}  // namespace varmo::app::api::gui
