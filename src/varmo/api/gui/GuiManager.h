#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "varmo/api/gui/GuiLayers.h"
#include "varmo/api/gui/GuiTypes.h"
#include "varmo/api/gui/InfoWindowAnimator.h"
#include "varmo/api/protocol/EngineInterfaceProtocol.h"
#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class GuiBase;
class InfoWindowAnimationEffect;
class MapGuiManagerProtocol;
class ViewBase;

/// A map view's screen GUIs: its sprite GUI layer and information-window
/// layer, its information-window animators by ID, and the system GUI
/// settings (scale bar, compass, logo). It also finds the GUI an engine
/// event names. Each change is one message to the GUI bridge with the view's
/// name; the tables change at once. Without the bridge, or once the view is
/// gone, only the tables change. Made and disposed by the map view; main
/// thread only.
class GuiManager {
public:
    /// Keeps the view weakly; an engine interface without a GUI bridge
    /// leaves the manager without one.
    static std::shared_ptr<GuiManager> create(std::weak_ptr<ViewBase> view, EngineInterfaceProtocol& engineInterface);

    GuiManager(GuiManager const&) = delete;
    GuiManager& operator=(GuiManager const&) = delete;

    /// None after dispose.
    std::shared_ptr<SpriteGuiLayer> const& spriteGuiLayer() const { return spriteGuiLayer_; }
    std::shared_ptr<InfoWindowLayer> const& infoWindowLayer() const { return infoWindowLayer_; }

    /// An ID in use answers the animator under it and sends nothing; an
    /// effect other than a drop makes none. The effect's values are sent now.
    std::shared_ptr<InfoWindowAnimator> addInfoWindowAnimator(std::string const& animatorID,
                                                              std::shared_ptr<InfoWindowAnimationEffect> const& effect);
    /// The animator loses its view: a host that keeps it reaches nothing.
    void removeInfoWindowAnimator(std::string const& animatorID);
    /// One message, also when there is no animator.
    void clearAllInfoWindowAnimators();
    std::shared_ptr<InfoWindowAnimator> getInfoWindowAnimator(std::string const& animatorID) const;

    // --- Inside the system ------------------------------------------------
    // The GUI an engine ID names: "sg_" and a sprite GUI's name, "iw_" and
    // an information window's name; none otherwise.
    std::shared_ptr<GuiBase> getGui(std::string const& guiName) const;
    /// Detaches every GUI of both layers, drops the layers and the animator
    /// table (the animators keep their view) and forgets the view; no
    /// message.
    void dispose();

    /// The map view's system GUI operations.
    void showScaleBar();
    void hideScaleBar();
    void showCompass();
    void hideCompass();
    void setScaleBarPosition(GuiAlignment origin, platform::Point position);
    void setCompassPosition(GuiAlignment origin, platform::Point position);
    void setLogoPosition(GuiAlignment origin, platform::Point position);
    void setScaleBarAutoDisappear(bool autoDisappear);
    void setScaleBarFadeInOutOptions(FadeInOutOptions options);

private:
    GuiManager(std::weak_ptr<ViewBase> view, std::shared_ptr<MapGuiManagerProtocol> manager);

    /// Runs `message` with the bridge and the view name while both exist.
    template <class Send>
    void send(Send&& message) const;

    std::weak_ptr<ViewBase> view_;
    std::shared_ptr<MapGuiManagerProtocol> manager_;
    std::shared_ptr<SpriteGuiLayer> spriteGuiLayer_;
    std::shared_ptr<InfoWindowLayer> infoWindowLayer_;
    std::map<std::string, std::shared_ptr<InfoWindowAnimator>> animators_;
};

}  // namespace varmo::sdk
