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
///
/// Main thread only. Every operation throws QMInitializeException, after an
/// error line, while the engine is not prepared. A view, GUI or animator
/// missing when a command runs skips it (a missing view or engine manager
/// with a warning); a getter then answers false or none.
class MapGuiManagerProtocol : public ManagerProtocol {
public:
    /// The name the engine interface answers this protocol under.
    static constexpr char kName[] = "MapGuiManagerProtocol";

    /// A host completion; an empty one is not called.
    using Completion = std::function<void()>;

    // --- System GUIs ------------------------------------------------------
    /// Shows or hides the compass.
    ///@{
    virtual void showCompass(std::string const& viewName) = 0;
    virtual void hideCompass(std::string const& viewName) = 0;
    ///@}
    /// Places the compass: `origin` is the corner, edge or centre of the view
    /// the offset is measured from; the offset is in points (drawn at
    /// value × screen scale). Origin and offset change in one engine step.
    virtual void setCompassPosition(GuiAlignment origin, platform::Point offset, std::string const& viewName) = 0;
    /// Restarts the fade-in of a bar already shown.
    virtual void showScaleBar(std::string const& viewName) = 0;
    /// Hides the scale bar.
    virtual void hideScaleBar(std::string const& viewName) = 0;
    /// Places the scale bar, as setCompassPosition.
    virtual void setScaleBarPosition(GuiAlignment origin, platform::Point offset, std::string const& viewName) = 0;
    /// Whether the bar fades out once fully shown for its retention time,
    /// coming back when the camera's height changes or a zoom-type gesture
    /// begins (GuiManager::setScaleBarAutoDisappear).
    virtual void setScaleBarAutoDisappear(bool autoDisappear, std::string const& viewName) = 0;
    /// The bar's fade and retention times, in milliseconds.
    virtual void setScaleBarFadeInOutOptions(FadeInOutOptions options, std::string const& viewName) = 0;
    /// Places the logo, as setCompassPosition.
    virtual void setLogoPosition(GuiAlignment origin, platform::Point offset, std::string const& viewName) = 0;

    // --- Sprite GUIs ------------------------------------------------------
    /// Shows or hides the whole sprite GUI layer; each GUI keeps its own
    /// shown state.
    virtual void setSpriteGuiLayerVisible(bool visible, std::string const& viewName) = 0;
    /// Getter.
    virtual bool getSpriteGuiLayerVisible(std::string const& viewName) = 0;
    /// Drops every sprite GUI of the view from the engine.
    virtual void clearAllSprites(std::string const& viewName) = 0;
    /// Creates the GUI shown; the engine keeps the first GUI of a name.
    virtual void createSpriteGui(std::shared_ptr<SpriteGui> gui, std::string const& viewName) = 0;
    /// Replaces the engine GUI by a new one made from the object, shown.
    virtual void updateSpriteGui(std::shared_ptr<SpriteGui> gui, std::string const& viewName) = 0;
    /// Drops the engine GUI of that name.
    virtual void removeSpriteGui(std::string const& guiName, std::string const& viewName) = 0;
    /// Shows or hides the engine GUI of that name.
    ///@{
    virtual void showSpriteGui(std::string const& guiName, std::string const& viewName) = 0;
    virtual void hideSpriteGui(std::string const& guiName, std::string const& viewName) = 0;
    ///@}
    /// The low 32 bits of the z-order reach the engine.
    virtual void setSpriteGuiZOrder(std::string const& guiName, std::int64_t zOrder, std::string const& viewName) = 0;
    /// The corner, edge or centre of the view the GUI's position is
    /// measured from.
    virtual void setSpriteGuiOrigin(std::string const& guiName, GuiAlignment origin, std::string const& viewName) = 0;
    /// Points from the origin (drawn at value × screen scale).
    virtual void setSpriteGuiPosition(std::string const& guiName, platform::Point position,
                                      std::string const& viewName) = 0;
    /// Radians, a turn in the screen plane.
    virtual void setSpriteGuiOrientation(std::string const& guiName, double orientation,
                                         std::string const& viewName) = 0;
    /// Getter.
    virtual bool getSpriteGuiIsShow(std::string const& guiName, std::string const& viewName) = 0;

    // --- Information windows ----------------------------------------------
    /// Shows or hides the whole information-window layer.
    virtual void setInfoWindowLayerVisible(bool visible, std::string const& viewName) = 0;
    /// Getter.
    virtual bool getInfoWindowLayerVisible(std::string const& viewName) = 0;
    /// Drops every information window of the view from the engine.
    virtual void clearAllInfoWindows(std::string const& viewName) = 0;
    /// Creates the window shown at its raw position (longitude 0, latitude 0
    /// without one). A window without a body is refused with a warning; none
    /// is refused with a warning when called.
    virtual void createInfoWindow(std::shared_ptr<InfoWindow> window, std::string const& viewName) = 0;
    /// Replaces the engine window, keeping its engine position and any move
    /// in progress; shown. Without a body the engine window stays as it was.
    virtual void updateInfoWindow(std::shared_ptr<InfoWindow> window, std::string const& viewName) = 0;
    /// Drops the engine window of that name.
    virtual void removeInfoWindow(std::string const& guiName, std::string const& viewName) = 0;
    /// Getter: a new point, none for a window the engine does not hold.
    virtual std::shared_ptr<MapPoint> getInfoWindowPosition(std::string const& guiName,
                                                            std::string const& viewName) = 0;
    /// With autoMove the camera first moves the window into view; with
    /// callback the end of that move is reported to the view as a camera
    /// completion (at once when no move is needed).
    virtual void showInfoWindow(std::string const& guiName, bool autoMove, bool callback,
                                std::string const& viewName) = 0;
    /// Hides the engine window of that name.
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
    /// A drop animator: the windows fall `pixelHeight` points into place
    /// over the interpolation's duration (milliseconds), `playCount` times
    /// (the engine takes the low 32 bits), hidden at the stop when
    /// `hideAtStop`. An ID in use keeps the first animator.
    virtual void createInfoWindowAnimator(std::string const& animatorID, AnimationInterpolation interpolation,
                                          std::uint64_t playCount, float pixelHeight, bool hideAtStop,
                                          std::string const& viewName) = 0;
    /// Drops the animator of that ID, or every animator of the view.
    ///@{
    virtual void removeInfoWindowAnimator(std::string const& animatorID, std::string const& viewName) = 0;
    virtual void clearAllInfoWindowAnimators(std::string const& viewName) = 0;
    ///@}
    /// Window names (not engine IDs), in order, looked up in the view's
    /// information-window layer when the command runs.
    virtual void addInfoWindows(std::vector<std::string> const& guiNames, std::string const& animatorID,
                                std::string const& viewName) = 0;
    /// Empties the animator's list of windows.
    virtual void clearAllInfoWindowsInAnimator(std::string const& animatorID, std::string const& viewName) = 0;
    /// The completion, when given, runs on the main thread once the run
    /// stops, at most once per start.
    virtual void startAnimator(std::string const& animatorID, std::string const& viewName,
                               Completion callback) = 0;
    /// Stops the animator's run.
    virtual void stopAnimator(std::string const& animatorID, std::string const& viewName) = 0;
    /// Getter.
    virtual bool getIsStartAnimator(std::string const& animatorID, std::string const& viewName) = 0;

    // --- Animated images ----------------------------------------------------
    /// Play controls of the animated image `componentID` in the GUI named
    /// `guiName`: a sprite GUI for guiType 0, an information window for any
    /// other value. A component that is missing or not an animated image is
    /// left alone.
    ///@{
    virtual void startAnimationBitmap(std::string const& componentID, std::string const& guiName,
                                      std::int64_t guiType, std::string const& viewName) = 0;
    virtual void resumeAnimationBitmap(std::string const& componentID, std::string const& guiName,
                                       std::int64_t guiType, std::string const& viewName) = 0;
    virtual void pauseAnimationBitmap(std::string const& componentID, std::string const& guiName,
                                      std::int64_t guiType, std::string const& viewName) = 0;
    virtual void stopAnimationBitmap(std::string const& componentID, std::string const& guiName,
                                     std::int64_t guiType, std::string const& viewName) = 0;
    ///@}
};

}  // namespace varmo::sdk
