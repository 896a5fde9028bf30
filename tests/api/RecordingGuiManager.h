/*
 * Stands in for the map's GUI bridge in tests and turns each call into a recorded message. An
 * override passes its name and arguments to record, which renders each argument as text and hands
 * both the texts and the original arguments to the recorder base. No GUI state is kept: showing,
 * moving or removing something changes no later answer. Getters record the question and then reply
 * from the public answer fields, so a test must set those before the code under test asks.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/RecordingLabelManager.h"
#include "varmo/api/gui/InfoWindow.h"
#include "varmo/api/gui/SpriteGui.h"
#include "varmo/api/protocol/MapGuiManagerProtocol.h"
#include "varmo/api/view/MapPoint.h"

namespace varmo::sdk::doubles {

namespace gui_render {

using label_render::render;

// Vertical comes first, then horizontal. The casts turn both fields into a type that one of the
// label renderers takes; those are visible here through the using declaration above.
inline std::string render(GuiAlignment alignment) {
    return "align(" + render(static_cast<std::int64_t>(alignment.vAlign)) + "," +
           render(static_cast<std::int64_t>(alignment.hAlign)) + ")";
}
// The order is fade in, fade out, retention, which a test's expected text has to follow.
inline std::string render(FadeInOutOptions options) {
    return "fade(" + render(static_cast<std::uint64_t>(options.fadeInTime)) + "," +
           render(static_cast<std::uint64_t>(options.fadeOutTime)) + "," +
           render(static_cast<std::uint64_t>(options.retentionTime)) + ")";
}
// A null pointer gives "null" and is not dereferenced. The name is read at the time of the call,
// so renaming the object later leaves the recorded text as it was.
inline std::string render(std::shared_ptr<SpriteGui> const& gui) {
    return gui ? "sprite:" + gui->name() : "null";
}
// The prefix keeps the two kinds apart: a sprite named pin reads "sprite:pin" and a window of that
// name "window:pin".
inline std::string render(std::shared_ptr<InfoWindow> const& window) {
    return window ? "window:" + window->name() : "null";
}

}  // namespace gui_render

// A GUI bridge that records every message (as the label bridge's recorder
// does: name, arguments as text with the view name last, the addresses of
// the shared objects) and answers its getters with the values a test sets.
// The position getter makes a new point at each call, as the bridge does.
// The animators' completions are kept for the test to run as the engine
// would when a run stops.
class RecordingGuiManager : public MapGuiManagerProtocol, public MessageRecorder {
public:
    // Shared by the sprite and the info window getter, whatever the GUI name. A test that needs
    // different answers has to change it between the calls.
    bool isShowAnswer = true;
    // Answers for both the sprite layer and the info window layer.
    bool layerVisibleAnswer = true;
    // Starting or stopping an animator does not change it; only the test does.
    bool isStartAnswer = true;
    // While empty, the position getter answers with a null pointer.
    std::optional<GeoCoordinate> positionAnswer;

    // The recorded name is a plain string that nothing ties to the method, so renaming a message
    // means changing both.
    void showCompass(std::string const& viewName) override { record("showCompass", viewName); }
    void hideCompass(std::string const& viewName) override { record("hideCompass", viewName); }
    void setCompassPosition(GuiAlignment origin, platform::Point offset, std::string const& viewName) override {
        record("setCompassPosition", origin, offset, viewName);
    }
    void showScaleBar(std::string const& viewName) override { record("showScaleBar", viewName); }
    void hideScaleBar(std::string const& viewName) override { record("hideScaleBar", viewName); }
    void setScaleBarPosition(GuiAlignment origin, platform::Point offset, std::string const& viewName) override {
        record("setScaleBarPosition", origin, offset, viewName);
    }
    void setScaleBarAutoDisappear(bool autoDisappear, std::string const& viewName) override {
        record("setScaleBarAutoDisappear", autoDisappear, viewName);
    }
    void setScaleBarFadeInOutOptions(FadeInOutOptions options, std::string const& viewName) override {
        record("setScaleBarFadeInOutOptions", options, viewName);
    }
    void setLogoPosition(GuiAlignment origin, platform::Point offset, std::string const& viewName) override {
        record("setLogoPosition", origin, offset, viewName);
    }

    // Does not touch the answer field: after hiding the layer here, the getter still says true
    // until the test sets it otherwise.
    void setSpriteGuiLayerVisible(bool visible, std::string const& viewName) override {
        record("setSpriteGuiLayerVisible", visible, viewName);
    }
    // Recorded before answering, so a test can also check that the question was asked and for
    // which view.
    bool getSpriteGuiLayerVisible(std::string const& viewName) override {
        record("getSpriteGuiLayerVisible", viewName);
        return layerVisibleAnswer;
    }
    void clearAllSprites(std::string const& viewName) override { record("clearAllSprites", viewName); }
    // The shared pointer is passed on as it is, so the recorder receives the object itself beside
    // its rendered name and a test can tell two sprites of the same name apart.
    void createSpriteGui(std::shared_ptr<SpriteGui> gui, std::string const& viewName) override {
        record("createSpriteGui", gui, viewName);
    }
    void updateSpriteGui(std::shared_ptr<SpriteGui> gui, std::string const& viewName) override {
        record("updateSpriteGui", gui, viewName);
    }
    // Names are not checked against earlier create calls, so removing an unknown sprite is
    // recorded like any other message.
    void removeSpriteGui(std::string const& guiName, std::string const& viewName) override {
        record("removeSpriteGui", guiName, viewName);
    }
    void showSpriteGui(std::string const& guiName, std::string const& viewName) override {
        record("showSpriteGui", guiName, viewName);
    }
    void hideSpriteGui(std::string const& guiName, std::string const& viewName) override {
        record("hideSpriteGui", guiName, viewName);
    }
    void setSpriteGuiZOrder(std::string const& guiName, std::int64_t zOrder, std::string const& viewName) override {
        record("setSpriteGuiZOrder", guiName, zOrder, viewName);
    }
    void setSpriteGuiOrigin(std::string const& guiName, GuiAlignment origin, std::string const& viewName) override {
        record("setSpriteGuiOrigin", guiName, origin, viewName);
    }
    void setSpriteGuiPosition(std::string const& guiName, platform::Point position,
                              std::string const& viewName) override {
        record("setSpriteGuiPosition", guiName, position, viewName);
    }
    void setSpriteGuiOrientation(std::string const& guiName, double orientation,
                                 std::string const& viewName) override {
        record("setSpriteGuiOrientation", guiName, orientation, viewName);
    }
    // The GUI name goes into the record only and has no influence on the answer.
    bool getSpriteGuiIsShow(std::string const& guiName, std::string const& viewName) override {
        record("getSpriteGuiIsShow", guiName, viewName);
        return isShowAnswer;
    }

    void setInfoWindowLayerVisible(bool visible, std::string const& viewName) override {
        record("setInfoWindowLayerVisible", visible, viewName);
    }
    bool getInfoWindowLayerVisible(std::string const& viewName) override {
        record("getInfoWindowLayerVisible", viewName);
        return layerVisibleAnswer;
    }
    void clearAllInfoWindows(std::string const& viewName) override { record("clearAllInfoWindows", viewName); }
    void createInfoWindow(std::shared_ptr<InfoWindow> window, std::string const& viewName) override {
        record("createInfoWindow", window, viewName);
    }
    void updateInfoWindow(std::shared_ptr<InfoWindow> window, std::string const& viewName) override {
        record("updateInfoWindow", window, viewName);
    }
    void removeInfoWindow(std::string const& guiName, std::string const& viewName) override {
        record("removeInfoWindow", guiName, viewName);
    }
    // Longitude goes first: an answer with longitude 139.7 and latitude 35.6 becomes create(139.7,
    // 35.6). Positions given to the set and move messages are not reported back here.
    std::shared_ptr<MapPoint> getInfoWindowPosition(std::string const& guiName,
                                                    std::string const& viewName) override {
        record("getInfoWindowPosition", guiName, viewName);
        return positionAnswer ? MapPoint::create(positionAnswer->longitude, positionAnswer->latitude) : nullptr;
    }
    // The callback is a plain flag here, recorded as a value, unlike the function that
    // startAnimator receives.
    void showInfoWindow(std::string const& guiName, bool autoMove, bool callback,
                        std::string const& viewName) override {
        record("showInfoWindow", guiName, autoMove, callback, viewName);
    }
    void hideInfoWindow(std::string const& guiName, std::string const& viewName) override {
        record("hideInfoWindow", guiName, viewName);
    }
    // No time passes and nothing moves; the duration is just one of the recorded arguments.
    void moveInfoWindow(std::string const& guiName, std::shared_ptr<MapPoint> position, std::uint64_t duration,
                        std::string const& viewName) override {
        record("moveInfoWindow", guiName, position, duration, viewName);
    }
    void setInfoWindowZOrder(std::string const& guiName, std::int64_t zOrder, std::string const& viewName) override {
        record("setInfoWindowZOrder", guiName, zOrder, viewName);
    }
    void setInfoWindowPosition(std::string const& guiName, std::shared_ptr<MapPoint> position,
                               std::string const& viewName) override {
        record("setInfoWindowPosition", guiName, position, viewName);
    }
    bool getInfoWindowIsShow(std::string const& guiName, std::string const& viewName) override {
        record("getInfoWindowIsShow", guiName, viewName);
        return isShowAnswer;
    }

    void createInfoWindowAnimator(std::string const& animatorID, AnimationInterpolation interpolation,
                                  std::uint64_t playCount, float pixelHeight, bool hideAtStop,
                                  std::string const& viewName) override {
        record("createInfoWindowAnimator", animatorID, interpolation, playCount, pixelHeight, hideAtStop, viewName);
    }
    void removeInfoWindowAnimator(std::string const& animatorID, std::string const& viewName) override {
        record("removeInfoWindowAnimator", animatorID, viewName);
    }
    void clearAllInfoWindowAnimators(std::string const& viewName) override {
        record("clearAllInfoWindowAnimators", viewName);
    }
    // The list of names is recorded as one argument, ahead of the animator, and not as one message
    // for each window.
    void addInfoWindows(std::vector<std::string> const& guiNames, std::string const& animatorID,
                        std::string const& viewName) override {
        record("addInfoWindows", guiNames, animatorID, viewName);
    }
    void clearAllInfoWindowsInAnimator(std::string const& animatorID, std::string const& viewName) override {
        record("clearAllInfoWindowsInAnimator", animatorID, viewName);
    }
    // The one message in which the view name is not last: the completion follows it. It is not
    // called here, so a started run stays unfinished until the test calls the completion.
    void startAnimator(std::string const& animatorID, std::string const& viewName, Completion callback) override {
        record("startAnimator", animatorID, viewName, callback);
    }
    // Does not run the completion handed over at the start; a test that wants the run to end has
    // to do that itself.
    void stopAnimator(std::string const& animatorID, std::string const& viewName) override {
        record("stopAnimator", animatorID, viewName);
    }
    bool getIsStartAnimator(std::string const& animatorID, std::string const& viewName) override {
        record("getIsStartAnimator", animatorID, viewName);
        return isStartAnswer;
    }

    // The four bitmap messages share one argument order: component, GUI name, GUI type, view. The
    // type is recorded as the bare integer it arrives as.
    void startAnimationBitmap(std::string const& componentID, std::string const& guiName, std::int64_t guiType,
                              std::string const& viewName) override {
        record("startAnimationBitmap", componentID, guiName, guiType, viewName);
    }
    void resumeAnimationBitmap(std::string const& componentID, std::string const& guiName, std::int64_t guiType,
                               std::string const& viewName) override {
        record("resumeAnimationBitmap", componentID, guiName, guiType, viewName);
    }
    void pauseAnimationBitmap(std::string const& componentID, std::string const& guiName, std::int64_t guiType,
                              std::string const& viewName) override {
        record("pauseAnimationBitmap", componentID, guiName, guiType, viewName);
    }
    void stopAnimationBitmap(std::string const& componentID, std::string const& guiName, std::int64_t guiType,
                             std::string const& viewName) override {
        record("stopAnimationBitmap", componentID, guiName, guiType, viewName);
    }

private:
    // Arguments are taken by reference with their exact types, because the type selects the
    // renderer: a sprite pointer and a window pointer reach different overloads.
    template <class... Args>
    void record(char const* name, Args const&... args) {
        // The braces render the arguments from left to right, giving one text for each. Because
        // the call is qualified, only overloads declared above this class are found, so a renderer
        // for a new argument type must be added to gui_render before it. The arguments themselves
        // follow the texts, so the recorder can keep what text cannot carry.
        store(name, {gui_render::render(args)...}, args...);
    }
};

}  // namespace varmo::sdk::doubles
