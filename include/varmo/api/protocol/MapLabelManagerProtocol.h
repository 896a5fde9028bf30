#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varmo/api/label/LabelTypes.h"
#include "varmo/api/protocol/ManagerProtocol.h"
#include "varmo/api/view/AnimationInterpolation.h"
#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class AnimationKeyFrame;
class LabelLayerOptions;
class LodLabelLayerOptions;
class MapPoint;
class PerLevelPoiStyle;
class PerLevelWaveTextStyle;
class Poi;
class PoiBadge;
class PoiOptions;
class PoiText;
class WaveTextOptions;

/// The label bridge of a map view: label layers, POIs and their badges, wave
/// texts and label styles. Every operation but the getters posts one command
/// that the engine runs in its next frame, in call order; a getter answers at
/// once from the engine's current state. A command reads the public objects
/// it is given when it runs, unless its comment says "at once". The view name
/// is the map view's; a layer type other than Label and Lod makes a command
/// do nothing. Completions run on the main thread once the engine has done
/// the change.
///
/// Main thread only. Every operation throws QMInitializeException, after an
/// error line, while the engine is not prepared. A view missing when a
/// command runs skips it with a warning. The engine answers an unknown layer,
/// POI, wave text or animator ID with an inert placeholder: a command on one
/// changes nothing, and a getter answers the neutral value it names.
class MapLabelManagerProtocol : public ManagerProtocol {
public:
    /// The name the engine interface answers this protocol under.
    static constexpr char kName[] = "MapLabelManagerProtocol";

    /// A host completion; an empty one is not called.
    using Completion = std::function<void()>;
    /// Geographic points, in order.
    using Points = std::vector<std::shared_ptr<MapPoint>>;

    /// Label layers. A create reads the options when the command runs; none
    /// is skipped with a warning.
    ///@{
    virtual void createLabelLayer(std::shared_ptr<LabelLayerOptions> options, std::string const& viewName) = 0;
    virtual void createLodLabelLayer(std::shared_ptr<LodLabelLayerOptions> options, std::string const& viewName) = 0;
    ///@}
    /// Without a layer ID: every label layer (LOD layers stay).
    virtual void removeLabelLayer(std::optional<std::string> const& layerID, std::string const& viewName) = 0;
    /// Without a layer ID: every LOD label layer.
    virtual void removeLodLabelLayer(std::optional<std::string> const& layerID, std::string const& viewName) = 0;
    /// Without a layer ID: the items of every layer of that type.
    virtual void clearLabelLayerItems(std::optional<std::string> const& layerID, LabelLayerType layerType,
                                      std::string const& viewName) = 0;
    /// Drops at once the POIs of a label layer (or LOD layer) still playing
    /// their exit transition.
    ///@{
    virtual void clearAllExitTransitionLabels(std::string const& layerID, std::string const& viewName) = 0;
    virtual void clearAllExitTransitionLodLabels(std::string const& layerID, std::string const& viewName) = 0;
    ///@}
    /// Shows or hides the whole layer.
    virtual void setLayerVisible(bool visible, std::string const& layerID, LabelLayerType layerType,
                                 std::string const& viewName) = 0;
    /// Getter; true for a layer type other than Label and Lod.
    virtual bool getLayerVisible(std::string const& layerID, LabelLayerType layerType,
                                 std::string const& viewName) = 0;
    /// The low 32 bits travel; a layer type other than Label addresses the
    /// LOD layer of that ID.
    virtual void setLayerZOrder(std::int64_t zOrder, std::string const& layerID, LabelLayerType layerType,
                                std::string const& viewName) = 0;
    /// Getter; as setLayerZOrder addresses the layer.
    virtual std::int64_t getLayerZOrder(std::string const& layerID, LabelLayerType layerType,
                                        std::string const& viewName) = 0;
    /// Every label layer and every LOD label layer of the view.
    virtual void clearAllLabelLayers(std::string const& viewName) = 0;
    /// Whether taps on the layer's POIs are reported, for a label layer or a
    /// LOD layer.
    ///@{
    virtual void setLabelLayerClickable(bool clickable, std::string const& layerID, std::string const& viewName) = 0;
    virtual void setLodLabelLayerClickable(bool clickable, std::string const& layerID,
                                           std::string const& viewName) = 0;
    ///@}
    /// Shows or hides every POI of a label layer, every POI of a LOD layer,
    /// or every wave text of a label layer.
    ///@{
    virtual void showAllPois(std::string const& layerID, std::string const& viewName) = 0;
    virtual void hideAllPois(std::string const& layerID, std::string const& viewName) = 0;
    virtual void showAllLodPois(std::string const& layerID, std::string const& viewName) = 0;
    virtual void hideAllLodPois(std::string const& layerID, std::string const& viewName) = 0;
    virtual void showAllWaveTexts(std::string const& layerID, std::string const& viewName) = 0;
    virtual void hideAllWaveTexts(std::string const& layerID, std::string const& viewName) = 0;
    ///@}

    /// POIs of a label or LOD label layer. The create operations read the
    /// options and positions at once; the style is looked up when the
    /// command runs. createPoi without options or position creates nothing,
    /// with a warning.
    virtual void createPoi(std::string const& itemID, std::shared_ptr<PoiOptions> option,
                           std::shared_ptr<MapPoint> position, std::string const& layerID, LabelLayerType layerType,
                           std::string const& viewName, Completion callback) = 0;
    /// One POI per position, the i-th under the i-th ID, all from one option.
    /// Without options nothing is created; extra IDs or positions, and
    /// entries without a position, are left out with a warning.
    virtual void createPois(std::vector<std::string> const& itemIDs, std::shared_ptr<PoiOptions> option,
                            Points const& positions, std::string const& layerID, LabelLayerType layerType,
                            std::string const& viewName, Completion callback) = 0;
    /// The i-th POI from the i-th ID, options entry and position; the
    /// shortest list decides the count, and an entry without options or
    /// position is left out, each with a warning.
    virtual void createPoisWithOptions(std::vector<std::string> const& itemIDs,
                                       std::vector<std::shared_ptr<PoiOptions>> const& options,
                                       Points const& positions, std::string const& layerID,
                                       LabelLayerType layerType, std::string const& viewName,
                                       Completion callback) = 0;
    /// Removes POIs by ID; the completion runs once the engine has removed
    /// them.
    ///@{
    virtual void removePoi(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                           std::string const& viewName, Completion callback) = 0;
    virtual void removePois(std::vector<std::string> const& itemIDs, std::string const& layerID,
                            LabelLayerType layerType, std::string const& viewName, Completion callback) = 0;
    ///@}
    /// Shows the POIs and their style badges. With autoMove the camera
    /// brings each POI into view (300 milliseconds per POI) and, with
    /// callback, reports the end of that move to the view's camera-callback
    /// queue.
    virtual void showPois(std::vector<std::string> const& itemIDs, std::string const& layerID,
                          LabelLayerType layerType, bool autoMove, bool callback, std::string const& viewName) = 0;
    /// Hides the POIs.
    virtual void hidePois(std::vector<std::string> const& itemIDs, std::string const& layerID,
                          LabelLayerType layerType, std::string const& viewName) = 0;
    /// Gives the POI the registered style of that ID, with the style's
    /// transitions when `transition`, and shows its style badges. An unknown
    /// style ID gives the view's default POI style, with a warning.
    virtual void changePoiStyle(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                                std::string const& styleID, bool transition, std::string const& viewName) = 0;
    /// Replaces the POI's text lines and style together, as changePoiStyle;
    /// the texts are read when the command runs.
    virtual void changePoiText(std::vector<std::shared_ptr<PoiText>> const& texts, std::string const& styleID,
                               std::string const& poiID, std::string const& layerID, LabelLayerType layerType,
                               bool transition, std::string const& viewName) = 0;
    /// The POI's rank in its layer's competition: a higher rank wins a place.
    virtual void setPoiRank(std::int64_t rank, std::string const& poiID, std::string const& layerID,
                            LabelLayerType layerType, std::string const& viewName) = 0;
    /// Getter; 0 when the engine does not hold the POI.
    virtual std::int64_t getPoiRank(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                                    std::string const& viewName) = 0;
    /// Whether a tap on the POI is reported.
    virtual void setPoiClickable(bool clickable, std::string const& poiID, std::string const& layerID,
                                 LabelLayerType layerType, std::string const& viewName) = 0;
    /// Getter; false when the engine does not hold the POI.
    virtual bool getPoiClickable(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                                 std::string const& viewName) = 0;
    /// Getter; false when the engine does not hold the POI.
    virtual bool getPoiIsShow(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                              std::string const& viewName) = 0;

    /// Position, orientation, offset and movement of a label layer's POI.
    /// The point is read when the command runs; none is skipped with a
    /// warning.
    virtual void setPoiPosition(std::shared_ptr<MapPoint> position, std::string const& poiID,
                                std::string const& layerID, std::string const& viewName) = 0;
    /// Getter; a new point at every call, none when the engine does not hold
    /// the POI.
    virtual std::shared_ptr<MapPoint> getPoiPosition(std::string const& itemID, std::string const& layerID,
                                                     std::string const& viewName) = 0;
    /// Radians.
    virtual void setPoiOrientation(double orientation, std::string const& poiID, std::string const& layerID,
                                   std::string const& viewName) = 0;
    /// Getter; radians, 0 when the engine does not hold the POI.
    virtual double getPoiOrientation(std::string const& itemID, std::string const& layerID,
                                     std::string const& viewName) = 0;
    /// Screen pixels the POI is drawn away from its position.
    virtual void setPoiPixelOffset(platform::Point offset, std::string const& poiID, std::string const& layerID,
                                   std::string const& viewName) = 0;
    /// Getter; screen pixels.
    virtual platform::Point getPoiPixelOffset(std::string const& itemID, std::string const& layerID,
                                              std::string const& viewName) = 0;
    /// Engine-animated moves and turns. Durations in milliseconds (the low
    /// 32 bits travel), angles in radians. On a path, the corners are
    /// rounded with `cornerRadius` and a step longer than `jumpThreshold` is
    /// jumped, both in map metres; moveAndRotatePoi also turns the POI along
    /// the path, from `baseRadian`. movePoi without a target is skipped with
    /// a warning; missing path points are left out with a warning.
    ///@{
    virtual void movePoi(std::string const& itemID, std::string const& layerID, std::shared_ptr<MapPoint> at,
                         std::uint64_t duration, std::string const& viewName) = 0;
    virtual void rotatePoi(std::string const& itemID, std::string const& layerID, double angle,
                           std::uint64_t duration, std::string const& viewName) = 0;
    virtual void movePoiOnPath(std::string const& itemID, std::string const& layerID, Points const& path,
                               std::uint64_t duration, float cornerRadius, float jumpThreshold,
                               std::string const& viewName) = 0;
    virtual void moveAndRotatePoi(std::string const& itemID, std::string const& layerID, Points const& path,
                                  float baseRadian, std::uint64_t duration, float cornerRadius,
                                  float jumpThreshold, std::string const& viewName) = 0;
    ///@}

    /// Sharing: the second POI (or the shape) follows the first, in
    /// position only or in position and orientation (transform); the bridge
    /// reads layerID and itemID of the POI objects when the command runs. A
    /// missing POI, or a POI asked to follow itself, is refused with a
    /// warning. A remove names the follower by item ID (or shape ID). The
    /// shape is a polygon for shapeType 0 and a polyline for any other value,
    /// in the shape layer `shapeLayerID`.
    ///@{
    virtual void addPoiPositionShare(std::shared_ptr<Poi> poi, std::shared_ptr<Poi> withPoi,
                                     std::string const& viewName) = 0;
    virtual void removePoiPositionShare(std::shared_ptr<Poi> poi, std::string const& withPoi,
                                        std::string const& viewName) = 0;
    virtual void addPoiTransformShareWithPoi(std::shared_ptr<Poi> poi, std::shared_ptr<Poi> withPoi,
                                             std::string const& viewName) = 0;
    virtual void removePoiTransformShareWithPoi(std::shared_ptr<Poi> poi, std::string const& withPoi,
                                                std::string const& viewName) = 0;
    virtual void addPoiTransformShareWithShape(std::shared_ptr<Poi> poi, std::string const& withShape,
                                               std::int64_t shapeType, std::string const& shapeLayerID,
                                               std::string const& viewName) = 0;
    virtual void removePoiTransformShareWithShape(std::shared_ptr<Poi> poi, std::string const& withShape,
                                                  std::string const& viewName) = 0;
    ///@}

    /// Badges a host adds to a POI, read when the command runs and shown
    /// once added. A missing badge, or an ID the POI already holds, is left
    /// out with a warning (the badge it holds stays as it is).
    virtual void addBadges(std::vector<std::shared_ptr<PoiBadge>> const& badges, std::string const& poiID,
                           std::string const& layerID, LabelLayerType layerType, std::string const& viewName) = 0;
    /// Removes, shows or hides the host's badges of those IDs on the POI.
    ///@{
    virtual void removeBadges(std::vector<std::string> const& badgeIDs, std::string const& poiID,
                              std::string const& layerID, LabelLayerType layerType,
                              std::string const& viewName) = 0;
    virtual void showBadges(std::vector<std::string> const& badgeIDs, std::string const& poiID,
                            std::string const& layerID, LabelLayerType layerType, std::string const& viewName) = 0;
    virtual void hideBadges(std::vector<std::string> const& badgeIDs, std::string const& poiID,
                            std::string const& layerID, LabelLayerType layerType, std::string const& viewName) = 0;
    ///@}
    /// Removes every badge the host added to the POI. Any layer type but Lod
    /// addresses a label layer.
    virtual void clearBadges(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                             std::string const& viewName) = 0;
    /// The badges a POI's style defines, by ID.
    virtual void showStyleBadges(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                                 std::string const& badgeID, std::string const& viewName) = 0;
    /// Hides the style badge of that ID.
    virtual void hideStyleBadges(std::string const& itemID, std::string const& layerID, LabelLayerType layerType,
                                 std::string const& badgeID, std::string const& viewName) = 0;
    /// Shows or hides every badge the POI's style defines. Any layer type
    /// but Lod addresses a label layer.
    ///@{
    virtual void showAllStyleBadges(std::string const& itemID, std::string const& layerID,
                                    LabelLayerType layerType, std::string const& viewName) = 0;
    virtual void hideAllStyleBadges(std::string const& itemID, std::string const& layerID,
                                    LabelLayerType layerType, std::string const& viewName) = 0;
    ///@}

    /// Wave texts of a label layer. createWaveText reads the options at once;
    /// none creates nothing, with a warning. The style is looked up when the
    /// command runs.
    virtual void createWaveText(std::shared_ptr<WaveTextOptions> options, std::string const& waveTextID,
                                std::string const& layerID, std::string const& viewName, Completion callback) = 0;
    /// Removes wave texts by ID; the completion runs once the engine has
    /// removed them.
    ///@{
    virtual void removeWaveText(std::string const& waveTextID, std::string const& layerID,
                                std::string const& viewName, Completion callback) = 0;
    virtual void removeWaveTexts(std::vector<std::string> const& waveTextIDs, std::string const& layerID,
                                 std::string const& viewName, Completion callback) = 0;
    ///@}
    /// Shows or hides wave texts by ID.
    ///@{
    virtual void showWaveTexts(std::vector<std::string> const& waveTextIDs, std::string const& layerID,
                               std::string const& viewName) = 0;
    virtual void hideWaveTexts(std::vector<std::string> const& waveTextIDs, std::string const& layerID,
                               std::string const& viewName) = 0;
    ///@}
    /// Gives the wave text the registered wave-text style of that ID.
    virtual void changeWaveTextStyle(std::string const& itemID, std::string const& layerID,
                                     std::string const& styleID, std::string const& viewName) = 0;
    /// Text and style change; the line stays.
    virtual void changeWaveTextData(std::string const& text, std::string const& styleID, std::string const& layerID,
                                    std::string const& waveTextID, std::string const& viewName) = 0;
    /// Getter.
    virtual bool getWaveTextIsShow(std::string const& itemID, std::string const& layerID,
                                   std::string const& viewName) = 0;

    /// Label styles. The engine keeps the first style registered under an ID.
    /// The per-level entries are read when the command runs; a missing entry
    /// is left out with a warning.
    ///@{
    virtual void createPoiStyle(std::vector<std::shared_ptr<PerLevelPoiStyle>> const& styles,
                                std::string const& styleID, std::string const& viewName) = 0;
    virtual void createWaveTextStyle(std::vector<std::shared_ptr<PerLevelWaveTextStyle>> const& styles,
                                     std::string const& styleID, std::string const& viewName) = 0;
    ///@}
    /// Unregisters a POI style; POIs drawn with it keep it.
    virtual void removePoiStyle(std::string const& styleID, std::string const& viewName) = 0;

    /// POI animators, known to the engine by animator ID. A drop animator
    /// lifts its POIs `pixelHeight` points and lets them fall into place over
    /// the interpolation's duration (milliseconds), `playCount` times (the
    /// low 32 bits travel), then hides or removes them when asked.
    virtual void createDropPoiAnimator(std::string const& animatorID, AnimationInterpolation interpolation,
                                       std::uint64_t playCount, float pixelHeight, bool hideAtStop,
                                       bool removeAtStop, std::string const& viewName) = 0;
    /// The class of the first key frame decides the kind of animation; key
    /// frames of another class are left out with a warning. The key frames
    /// are read when the command runs. Each frame plays once: `playCount` is
    /// not used.
    virtual void createKeyFramePoiAnimator(std::string const& animatorID,
                                           std::vector<std::shared_ptr<AnimationKeyFrame>> const& keyFrames,
                                           std::uint64_t playCount, bool hideAtStop, bool removeAtStop,
                                           bool resetAtStop, std::string const& viewName) = 0;
    /// Drops the animator of that ID, or every POI animator of the view.
    ///@{
    virtual void removePoiAnimator(std::string const& animatorID, std::string const& viewName) = 0;
    virtual void clearAllPoiAnimators(std::string const& viewName) = 0;
    ///@}
    /// Starts an idle animator that holds POIs and keeps the completion for
    /// the stop of that run; otherwise request and completion are dropped.
    virtual void startAnimator(std::string const& animatorID, std::string const& viewName,
                               Completion callback) = 0;
    /// Stops the animator's run.
    virtual void stopAnimator(std::string const& animatorID, std::string const& viewName) = 0;
    /// The bridge finds each POI by its layerID and itemID, in a label layer
    /// (a LOD layer's POI cannot be animated), when the command runs; a
    /// missing POI is left out with a warning. Ignored while the animator
    /// runs.
    virtual void addPois(std::vector<std::shared_ptr<Poi>> const& pois, std::string const& animatorID,
                         std::string const& viewName) = 0;
    /// Empties the animator's list of POIs.
    virtual void clearAllPoisInAnimator(std::string const& animatorID, std::string const& viewName) = 0;
    /// Getter: whether the animator runs now.
    virtual bool getIsStartAnimator(std::string const& animatorID, std::string const& viewName) = 0;
};

}  // namespace varmo::sdk
