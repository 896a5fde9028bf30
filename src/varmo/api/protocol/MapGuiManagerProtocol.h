#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varmo/api/gui/GuiTypes.h"
#include "varmo/api/protocol/ManagerProtocol.h"
#include "varmo/api/view/AnimationInterpolation.h"
#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class InfoWindow;
class MapPoint;
class SpriteGui;

/// The GUI bridge of a map view: the system GUIs (compass, scale bar, logo),
/// the sprite GUIs and information windows of the view's two GUI layers, the
/// information-window animators and the play controls of animated images.
/// Every operation but the getters posts one command that the engine runs in
/// its next frame, in call order; a getter answers at once from the engine's
/// current state. The create and update commands keep the GUI object and read
/// it and its component tree when they run, so changes made before that frame
/// are included. GUI names travel without the engine's "sg_" / "iw_"
/// prefixes: the bridge adds them. The view name is the map view's.
class MapGuiManagerProtocol : public ManagerProtocol {
public:
    static constexpr char kName[] = "MapGuiManagerProtocol";

    using Completion = std::function<void()>;

    // --- System GUIs ------------------------------------------------------
    // Offsets are in points, measured from the origin alignment.
    virtual void showCompass(std::string const& viewName) = 0;
    virtual void hideCompass(std::string const& viewName) = 0;
    virtual void setCompassPosition(GuiAlignment origin, platform::Point offset, std::string const& viewName) = 0;
    /// Restarts the fade-in of a bar already shown.
    virtual void showScaleBar(std::string const& viewName) = 0;
    virtual void hideScaleBar(std::string const& viewName) = 0;
    virtual void setScaleBarPosition(GuiAlignment origin, platform::Point offset, std::string const& viewName) = 0;
    virtual void setScaleBarAutoDisappear(bool autoDisappear, std::string const& viewName) = 0;
    virtual void setScaleBarFadeInOutOptions(FadeInOutOptions options, std::string const& viewName) = 0;
    virtual void setLogoPosition(GuiAlignment origin, platform::Point offset, std::string const& viewName) = 0;

    // --- Sprite GUIs ------------------------------------------------------
    virtual void setSpriteGuiLayerVisible(bool visible, std::string const& viewName) = 0;
    /// Getter.
    virtual bool getSpriteGuiLayerVisible(std::string const& viewName) = 0;
    virtual void clearAllSprites(std::string const& viewName) = 0;
    /// Creates the GUI shown; the engine keeps the first GUI of a name.
    virtual void createSpriteGui(std::shared_ptr<SpriteGui> gui, std::string const& viewName) = 0;
    /// Replaces the engine GUI by a new one made from the object, shown.
    virtual void updateSpriteGui(std::shared_ptr<SpriteGui> gui, std::string const& viewName) = 0;
    virtual void removeSpriteGui(std::string const& guiName, std::string const& viewName) = 0;
    virtual void showSpriteGui(std::string const& guiName, std::string const& viewName) = 0;
    virtual void hideSpriteGui(std::string const& guiName, std::string const& viewName) = 0;
    /// The low 32 bits of the z-order reach the engine.
    virtual void setSpriteGuiZOrder(std::string const& guiName, std::int64_t zOrder, std::string const& viewName) = 0;
    virtual void setSpriteGuiOrigin(std::string const& guiName, GuiAlignment origin, std::string const& viewName) = 0;
    /// Points.
    virtual void setSpriteGuiPosition(std::string const& guiName, platform::Point position,
                                      std::string const& viewName) = 0;
    virtual void setSpriteGuiOrientation(std::string const& guiName, double orientation,
                                         std::string const& viewName) = 0;
    /// Getter.
    virtual bool getSpriteGuiIsShow(std::string const& guiName, std::string const& viewName) = 0;

    // --- Information windows ----------------------------------------------
    virtual void setInfoWindowLayerVisible(bool visible, std::string const& viewName) = 0;
    /// Getter.
    virtual bool getInfoWindowLayerVisible(std::string const& viewName) = 0;
    virtual void clearAllInfoWindows(std::string const& viewName) = 0;
    /// Creates the window shown at its raw position.
    virtual void createInfoWindow(std::shared_ptr<InfoWindow> window, std::string const& viewName) = 0;
    /// Replaces the engine window, keeping its engine position and any move
    /// in progress; shown.
    virtual void updateInfoWindow(std::shared_ptr<InfoWindow> window, std::string const& viewName) = 0;
    virtual void removeInfoWindow(std::string const& guiName, std::string const& viewName) = 0;
    /// Getter: a new point, none for a window the engine does not hold.
    virtual std::shared_ptr<MapPoint> getInfoWindowPosition(std::string const& guiName,
                                                            std::string const& viewName) = 0;
    /// With autoMove the camera first moves the window into view; with
    /// callback the end of that move is reported to the view as a camera
    /// completion (at once when no move is needed).
    virtual void showInfoWindow(std::string const& guiName, bool autoMove, bool callback,
                                std::string const& viewName) = 0;
    virtual void hideInfoWindow(std::string const& guiName, std::string const& viewName) = 0;
    /// Milliseconds; the engine takes the low 32 bits. The point is read when
    /// the command runs.
    virtual void moveInfoWindow(std::string const& guiName, std::shared_ptr<MapPoint> position,
                                std::uint64_t duration, std::string const& viewName) = 0;
    /// The low 32 bits of the z-order reach the engine.
    virtual void setInfoWindowZOrder(std::string const& guiName, std::int64_t zOrder,
                                     std::string const& viewName) = 0;
    /// The point is read when the command runs.
    virtual void setInfoWindowPosition(std::string const& guiName, std::shared_ptr<MapPoint> position,
                                       std::string const& viewName) = 0;
    /// Getter.
    virtual bool getInfoWindowIsShow(std::string const& guiName, std::string const& viewName) = 0;

    // --- Information-window animators ---------------------------------------
    // Pixel height in points; the engine takes the low 32 bits of the play
    // count. An ID in use keeps the first animator.
    virtual void createInfoWindowAnimator(std::string const& animatorID, AnimationInterpolation interpolation,
                                          std::uint64_t playCount, float pixelHeight, bool hideAtStop,
                                          std::string const& viewName) = 0;
    virtual void removeInfoWindowAnimator(std::string const& animatorID, std::string const& viewName) = 0;
    virtual void clearAllInfoWindowAnimators(std::string const& viewName) = 0;
    /// Window names (not engine IDs), in order.
    virtual void addInfoWindows(std::vector<std::string> const& guiNames, std::string const& animatorID,
                                std::string const& viewName) = 0;
    virtual void clearAllInfoWindowsInAnimator(std::string const& animatorID, std::string const& viewName) = 0;
    /// The completion, when given, runs on the main thread once the run
    /// stops, at most once per start.
    virtual void startAnimator(std::string const& animatorID, std::string const& viewName,
                               Completion callback) = 0;
    virtual void stopAnimator(std::string const& animatorID, std::string const& viewName) = 0;
    /// Getter.
    virtual bool getIsStartAnimator(std::string const& animatorID, std::string const& viewName) = 0;

    // --- Animated images ----------------------------------------------------
    // guiType 0 names a sprite GUI, any other value an information window.
    virtual void startAnimationBitmap(std::string const& componentID, std::string const& guiName,
                                      std::int64_t guiType, std::string const& viewName) = 0;
    virtual void resumeAnimationBitmap(std::string const& componentID, std::string const& guiName,
                                       std::int64_t guiType, std::string const& viewName) = 0;
    virtual void pauseAnimationBitmap(std::string const& componentID, std::string const& guiName,
                                      std::int64_t guiType, std::string const& viewName) = 0;
    virtual void stopAnimationBitmap(std::string const& componentID, std::string const& guiName,
                                     std::int64_t guiType, std::string const& viewName) = 0;
};

}  // namespace varmo::sdk
