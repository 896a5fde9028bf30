#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "varmo/api/gui/GuiLayers.h"
#include "varmo/api/gui/GuiTypes.h"
#include "varmo/api/gui/InfoWindowAnimator.h"
#include "varmo/api/protocol/EngineInterfaceProtocol.h"
#include "varmo/api/view/SharedCreation.h"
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

    /// The view's two GUI layers, made with the manager; none after dispose.
    ///@{
    std::shared_ptr<SpriteGuiLayer> const& spriteGuiLayer() const { return spriteGuiLayer_; }
    std::shared_ptr<InfoWindowLayer> const& infoWindowLayer() const { return infoWindowLayer_; }
    ///@}

    /// An ID in use answers the animator under it and sends nothing; an
    /// effect other than a drop makes none. The effect's values are sent now.
    std::shared_ptr<InfoWindowAnimator> addInfoWindowAnimator(std::string const& animatorID,
                                                              std::shared_ptr<InfoWindowAnimationEffect> const& effect);
    /// The animator loses its view: a host that keeps it reaches nothing.
    void removeInfoWindowAnimator(std::string const& animatorID);
    /// Every animator loses its view, as removeInfoWindowAnimator; one
    /// message, also when there is no animator.
    void clearAllInfoWindowAnimators();
    /// The animator under the ID; none for an unknown one.
    std::shared_ptr<InfoWindowAnimator> getInfoWindowAnimator(std::string const& animatorID) const;

    // --- Inside the system ------------------------------------------------
    /// The GUI an engine ID names: "sg_" and a sprite GUI's name, "iw_" and
    /// an information window's name, looked up in the layers; none otherwise
    /// and after dispose.
    std::shared_ptr<GuiBase> getGui(std::string const& guiName) const;
    /// Detaches every GUI of both layers, drops the layers and the animator
    /// table (the animators keep their view) and forgets the view; no
    /// message.
    void dispose();

    /// The map view's system GUI operations, sent as they are (nothing is
    /// kept here). Showing the scale bar hides it first, so a bar already
    /// shown fades in again and waits its whole visible time.
    ///@{
    void showScaleBar();
    void hideScaleBar();
    void showCompass();
    void hideCompass();
    ///@}
    /// Places a system GUI: `origin` the corner, edge or centre of the view
    /// it is measured from, `position` the offset in points (drawn at
    /// value × screen scale), measured inwards as a sprite GUI's position
    /// is (SpriteGui::setPosition), both applied in one engine step.
    ///@{
    void setScaleBarPosition(GuiAlignment origin, platform::Point position);
    void setCompassPosition(GuiAlignment origin, platform::Point position);
    void setLogoPosition(GuiAlignment origin, platform::Point position);
    ///@}
    /// Whether the scale bar fades out once it has been fully shown for the
    /// retention time, coming back when the camera's height changes or a
    /// zoom-type gesture (double tap, two-finger tap, pinch, tap and pan)
    /// begins.
    void setScaleBarAutoDisappear(bool autoDisappear);
    /// The scale bar's fade times, in milliseconds (see FadeInOutOptions).
    void setScaleBarFadeInOutOptions(FadeInOutOptions options);

private:
    friend class detail::Creation<GuiManager>;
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
