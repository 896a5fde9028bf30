#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::app::api::gui {
class IInfoWindowLayer;
class ISpriteLayer;
class ISystemGuiLayer;
class InfoWindowLayer;
class SpriteLayer;
class SystemGuiLayer;
namespace animation {
class IInfoWindowAnimator;
class InfoWindowAnimatorBase;
struct InfoWindowDropAnimationData;
}  // namespace animation
}  // namespace varmo::app::api::gui

namespace varmo::app::api {

// Everything a map view draws over the map as screen GUI: the host's sprite
// layer ("user_spirte", z-order 2000), its info-window layer
// ("user_info_window", 1000) and the system layer with compass, scale bar
// and logo ("system_gui_layer", 10000), the info-window animators by id, and
// the clicks of those GUIs passed on unchanged to the view's GUI event
// category. Render thread only; no lock.
class MapGuiManager : public ApiManagerBase<IApiManager> {
public:
    using AnimatorPtr = std::shared_ptr<gui::animation::IInfoWindowAnimator>;

    MapGuiManager(IAppEngine* engine, view::IRenderView* view);
    ~MapGuiManager() override;

    static std::string const& GetName();
    static std::shared_ptr<MapGuiManager> Get(IAppEngine* engine, view::IRenderView* view);

    // Empty before initialisation and after release.
    std::shared_ptr<gui::ISpriteLayer> getSpriteLayer() const;
    std::shared_ptr<gui::IInfoWindowLayer> getInfoWindowLayer() const;
    std::shared_ptr<gui::ISystemGuiLayer> getSystemGuiLayer() const;

    // An id already present answers its animator, made with the first
    // call's settings.
    AnimatorPtr addInfoWindowDropAnimator(gui::animation::InfoWindowDropAnimationData const& data);
    // An unknown id answers the null animator.
    AnimatorPtr getInfoWindowAnimator(std::string const& id) const;
    void removeInfoWindowAnimator(std::string const& id);
    // The null animator stays.
    void clearAllInfoWindowAnimators();

    void onSpriteClick(base::event::Event const& event);
    void onInfoWindowClick(base::event::Event const& event);

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    std::shared_ptr<gui::SpriteLayer> _spriteLayer;
    std::shared_ptr<gui::InfoWindowLayer> _infoWindowLayer;
    std::shared_ptr<gui::SystemGuiLayer> _systemGuiLayer;
    base::event::EventListenerPtr _spriteClickListener;
    base::event::EventListenerPtr _infoWindowClickListener;
    std::map<std::string, std::shared_ptr<gui::animation::InfoWindowAnimatorBase>> _animators;
    std::shared_ptr<gui::animation::InfoWindowAnimatorBase> _nullAnimator;
};

}  // namespace varmo::app::api
