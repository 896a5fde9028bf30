#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "varmo/api/protocol/MapLabelManagerProtocol.h"
#include "varmo/app/api/label/BadgeData.h"
#include "varmo/app/api/label/PointLabelData.h"
#include "varmo/app/api/label/PolylineLabelData.h"
#include "varmo/app/api/label/animation/LabelAnimationData.h"
#include "varmo/app/api/label/animation/PathData.h"
#include "varmo/app/api/label/style/PolylineLabelStyleData.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/bridge/APIManager.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::app::api::label {
class ILodPointLabel;
class IPolylineLabel;
}  // namespace varmo::app::api::label

namespace varmo::bridge {

// The label requests of the public label objects, carried to the engine's
// label manager of the named view (varmo::app::api::MapLabelManager). Keeps
// nothing of its own; one serves every view of an engine.
//
// Layer types: 0 a label layer, 1 a level-of-detail layer; the methods say
// what another value does (mostly nothing, and no completion). Public 64-bit
// integers reach the engine as their low 32 bits; 32-bit answers come back
// sign-extended. Objects the host leaves out are warned about and skipped,
// or take the engine records' start values where a part of a larger object
// is missing.
class MapLabelManager final : public sdk::MapLabelManagerProtocol,
                              public APIManager,
                              public std::enable_shared_from_this<MapLabelManager> {
public:
    using Point3857 = math::algebra::Vector2T<double, double>;
    using Metres = std::vector<math::algebra::Vector3T<double, double>>;
    using KeyFrames = std::vector<std::shared_ptr<sdk::AnimationKeyFrame>>;
    // The record of the kind the first key frame chose; monostate for none.
    using KeyFrameAnimationRecords =
        std::variant<std::monostate, app::api::label::animation::TransformAnimationDatas,
                     app::api::label::animation::ScaleAnimationDatas, app::api::label::animation::AlphaAnimationDatas,
                     app::api::label::animation::ScaleAlphaAnimationDatas>;
    // The host's completion (the engine's wrapped form is APIManager's).
    using HostCompletion = sdk::MapLabelManagerProtocol::Completion;

    explicit MapLabelManager(std::shared_ptr<MapAppModule> appModule) : APIManager(std::move(appModule)) {}

    // The engine label of a layer, at once and without the initialisation
    // check: empty for a layer type other than 0 and 1; an id the layer does
    // not hold answers the engine's placeholder.
    std::shared_ptr<app::api::label::ILodPointLabel> getPointLabel(std::string const& poiID,
                                                                   std::string const& layerID,
                                                                   sdk::LabelLayerType layerType,
                                                                   std::string const& viewName) const;
    std::shared_ptr<app::api::label::IPolylineLabel> getPolylineLabel(std::string const& waveTextID,
                                                                      std::string const& layerID,
                                                                      std::string const& viewName) const;
    // The creation record of one POI at `at` (EPSG:3857 metres, z 0); the
    // style is left for the task to look up. Missing options give the
    // record's defaults, a missing text line an empty line.
    static app::api::label::PointLabelData createLabelData(sdk::PoiOptions const* options, std::string const& poiID,
                                                           Point3857 at);
    // The engine record of a badge, its image converted for the view (empty
    // without a module; the view's placeholder for a badge without image).
    app::api::label::BadgeData createBadgeData(sdk::PoiBadge const* badge, std::string const& viewName) const;
    // The points in EPSG:3857 metres (z 0), in order; a missing point is
    // skipped with a warning.
    static Metres metresOf(Points const& points);

    // The engine records of the animators. Lengths in points become pixels
    // through `baseScale` (the engine's reference density); the play count
    // and the easing methods keep their low 32 bits.
    static app::api::label::animation::DropAnimationData dropAnimationDataOf(
        std::string const& animatorID, sdk::AnimationInterpolation interpolation, std::uint64_t playCount,
        float pixelHeight, bool hideAtStop, bool removeAtStop, float baseScale);
    // The first key frame chooses the kind; none for an empty list or a
    // first frame of no known kind. A later frame of another kind (or a
    // missing one) is skipped with a warning: it has not the first kind's
    // values to read.
    static KeyFrameAnimationRecords keyFrameAnimationDataOf(std::string const& animatorID,
                                                            KeyFrames const& keyFrames, bool hideAtStop,
                                                            bool removeAtStop, bool resetAtStop, float baseScale);

    // Wave texts: one style record per level entry, in order (a missing
    // entry skipped with a warning); of a text style only the font, size,
    // colours and outline are taken, character and line spacing and aspect
    // keep the engine's values, and the text grows with the display. An
    // entry without a text style takes the text defaults.
    static app::api::label::style::PolylineLabelStyleDatas waveTextStyleDataOf(
        std::vector<std::shared_ptr<sdk::PerLevelWaveTextStyle>> const& styles, std::string const& styleID);
    // The creation record: id, rank (bit for bit), text (style index 0) and
    // the path in metres; the style is left for the task to look up.
    static app::api::label::PolylineLabelData waveTextDataOf(sdk::WaveTextOptions const& options,
                                                            std::string const& waveTextID);

    // Label layers. The options are read when the command runs.
    void createLabelLayer(std::shared_ptr<sdk::LabelLayerOptions> options, std::string const& viewName) override;
    void createLodLabelLayer(std::shared_ptr<sdk::LodLabelLayerOptions> options,
                             std::string const& viewName) override;
    void removeLabelLayer(std::optional<std::string> const& layerID, std::string const& viewName) override;
    void removeLodLabelLayer(std::optional<std::string> const& layerID, std::string const& viewName) override;
    void clearLabelLayerItems(std::optional<std::string> const& layerID, sdk::LabelLayerType layerType,
                              std::string const& viewName) override;
    void clearAllExitTransitionLabels(std::string const& layerID, std::string const& viewName) override;
    void clearAllExitTransitionLodLabels(std::string const& layerID, std::string const& viewName) override;
    void setLayerVisible(bool visible, std::string const& layerID, sdk::LabelLayerType layerType,
                         std::string const& viewName) override;
    bool getLayerVisible(std::string const& layerID, sdk::LabelLayerType layerType,
                         std::string const& viewName) override;
    void setLayerZOrder(std::int64_t zOrder, std::string const& layerID, sdk::LabelLayerType layerType,
                        std::string const& viewName) override;
    std::int64_t getLayerZOrder(std::string const& layerID, sdk::LabelLayerType layerType,
                                std::string const& viewName) override;
    void clearAllLabelLayers(std::string const& viewName) override;
    void setLabelLayerClickable(bool clickable, std::string const& layerID, std::string const& viewName) override;
    void setLodLabelLayerClickable(bool clickable, std::string const& layerID, std::string const& viewName) override;
    void showAllPois(std::string const& layerID, std::string const& viewName) override;
    void hideAllPois(std::string const& layerID, std::string const& viewName) override;
    void showAllLodPois(std::string const& layerID, std::string const& viewName) override;
    void hideAllLodPois(std::string const& layerID, std::string const& viewName) override;
    void showAllWaveTexts(std::string const& layerID, std::string const& viewName) override;
    void hideAllWaveTexts(std::string const& layerID, std::string const& viewName) override;

    // POI styles. The style objects are read when the command runs.
    void createPoiStyle(std::vector<std::shared_ptr<sdk::PerLevelPoiStyle>> const& styles,
                        std::string const& styleID, std::string const& viewName) override;
    void removePoiStyle(std::string const& styleID, std::string const& viewName) override;
    void changePoiStyle(std::string const& itemID, std::string const& layerID, sdk::LabelLayerType layerType,
                        std::string const& styleID, bool transition, std::string const& viewName) override;
    void changePoiText(std::vector<std::shared_ptr<sdk::PoiText>> const& texts, std::string const& styleID,
                       std::string const& poiID, std::string const& layerID, sdk::LabelLayerType layerType,
                       bool transition, std::string const& viewName) override;

    // POI creation. Options and positions are converted at once; a single
    // call without options or position is refused (nothing posted, no
    // completion). A batch makes as many POIs as its shortest list allows,
    // skipping entries without options or position.
    void createPoi(std::string const& itemID, std::shared_ptr<sdk::PoiOptions> option,
                   std::shared_ptr<sdk::MapPoint> position, std::string const& layerID,
                   sdk::LabelLayerType layerType, std::string const& viewName, HostCompletion callback) override;
    void createPois(std::vector<std::string> const& itemIDs, std::shared_ptr<sdk::PoiOptions> option,
                    Points const& positions, std::string const& layerID, sdk::LabelLayerType layerType,
                    std::string const& viewName, HostCompletion callback) override;
    void createPoisWithOptions(std::vector<std::string> const& itemIDs,
                               std::vector<std::shared_ptr<sdk::PoiOptions>> const& options,
                               Points const& positions, std::string const& layerID, sdk::LabelLayerType layerType,
                               std::string const& viewName, HostCompletion callback) override;

    // POIs that exist. Another layer type shows, hides and removes nothing
    // (and completes nothing); the getters then answer their empty values.
    // Pixel offset, position and orientation are those of label layers' POIs.
    // The position of setPoiPosition is read when the command runs.
    void removePoi(std::string const& itemID, std::string const& layerID, sdk::LabelLayerType layerType,
                   std::string const& viewName, HostCompletion callback) override;
    void removePois(std::vector<std::string> const& itemIDs, std::string const& layerID,
                    sdk::LabelLayerType layerType, std::string const& viewName, HostCompletion callback) override;
    void showPois(std::vector<std::string> const& itemIDs, std::string const& layerID, sdk::LabelLayerType layerType,
                  bool autoMove, bool callback, std::string const& viewName) override;
    void hidePois(std::vector<std::string> const& itemIDs, std::string const& layerID, sdk::LabelLayerType layerType,
                  std::string const& viewName) override;
    void setPoiRank(std::int64_t rank, std::string const& poiID, std::string const& layerID,
                    sdk::LabelLayerType layerType, std::string const& viewName) override;
    std::int64_t getPoiRank(std::string const& itemID, std::string const& layerID, sdk::LabelLayerType layerType,
                            std::string const& viewName) override;
    void setPoiClickable(bool clickable, std::string const& poiID, std::string const& layerID,
                         sdk::LabelLayerType layerType, std::string const& viewName) override;
    bool getPoiClickable(std::string const& itemID, std::string const& layerID, sdk::LabelLayerType layerType,
                         std::string const& viewName) override;
    bool getPoiIsShow(std::string const& itemID, std::string const& layerID, sdk::LabelLayerType layerType,
                      std::string const& viewName) override;
    void setPoiPosition(std::shared_ptr<sdk::MapPoint> position, std::string const& poiID,
                        std::string const& layerID, std::string const& viewName) override;
    std::shared_ptr<sdk::MapPoint> getPoiPosition(std::string const& itemID, std::string const& layerID,
                                                  std::string const& viewName) override;
    void setPoiOrientation(double orientation, std::string const& poiID, std::string const& layerID,
                           std::string const& viewName) override;
    double getPoiOrientation(std::string const& itemID, std::string const& layerID,
                             std::string const& viewName) override;
    void setPoiPixelOffset(platform::Point offset, std::string const& poiID, std::string const& layerID,
                           std::string const& viewName) override;
    platform::Point getPoiPixelOffset(std::string const& itemID, std::string const& layerID,
                                      std::string const& viewName) override;

    // Motion of a label layer's POI. The points are read when the command
    // runs; a missing target is skipped with a warning, and so is a missing
    // point of a path. Durations keep their low 32 bits.
    void movePoi(std::string const& itemID, std::string const& layerID, std::shared_ptr<sdk::MapPoint> at,
                 std::uint64_t duration, std::string const& viewName) override;
    void rotatePoi(std::string const& itemID, std::string const& layerID, double angle, std::uint64_t duration,
                   std::string const& viewName) override;
    void movePoiOnPath(std::string const& itemID, std::string const& layerID, Points const& path,
                       std::uint64_t duration, float cornerRadius, float jumpThreshold,
                       std::string const& viewName) override;
    void moveAndRotatePoi(std::string const& itemID, std::string const& layerID, Points const& path,
                          float baseRadian, std::uint64_t duration, float cornerRadius, float jumpThreshold,
                          std::string const& viewName) override;
    // The engine's path record: the points in metres (z 0) in order, the
    // low 32 bits of the duration, the base angle, the record's position
    // threshold.
    static app::api::label::animation::PathData pathDataOf(Points const& path, std::uint64_t duration,
                                                           float cornerRadius, float jumpThreshold, float baseRadian);

    // Shares: the second POI (or the shape) follows the first. The POIs'
    // ids are read when the command runs; a missing POI, or a POI asked to
    // follow itself, is refused with a warning. Shape type 0 names a
    // polygon, any other a polyline.
    void addPoiPositionShare(std::shared_ptr<sdk::Poi> poi, std::shared_ptr<sdk::Poi> withPoi,
                             std::string const& viewName) override;
    void removePoiPositionShare(std::shared_ptr<sdk::Poi> poi, std::string const& withPoi,
                                std::string const& viewName) override;
    void addPoiTransformShareWithPoi(std::shared_ptr<sdk::Poi> poi, std::shared_ptr<sdk::Poi> withPoi,
                                     std::string const& viewName) override;
    void removePoiTransformShareWithPoi(std::shared_ptr<sdk::Poi> poi, std::string const& withPoi,
                                        std::string const& viewName) override;
    void addPoiTransformShareWithShape(std::shared_ptr<sdk::Poi> poi, std::string const& withShape,
                                       std::int64_t shapeType, std::string const& shapeLayerID,
                                       std::string const& viewName) override;
    void removePoiTransformShareWithShape(std::shared_ptr<sdk::Poi> poi, std::string const& withShape,
                                          std::string const& viewName) override;
    // Badges of a POI that exists. Layer types 0 and 1 pick the layer;
    // another type does nothing, except for clearBadges and the "all style
    // badges" requests, which take every type but 1 for a label layer. The
    // badges are converted when the command runs; an id the POI already
    // holds is refused with a warning (the held badge stays as it was), and
    // so is a missing badge.
    void addBadges(std::vector<std::shared_ptr<sdk::PoiBadge>> const& badges, std::string const& poiID,
                   std::string const& layerID, sdk::LabelLayerType layerType, std::string const& viewName) override;
    void removeBadges(std::vector<std::string> const& badgeIDs, std::string const& poiID,
                      std::string const& layerID, sdk::LabelLayerType layerType,
                      std::string const& viewName) override;
    void showBadges(std::vector<std::string> const& badgeIDs, std::string const& poiID, std::string const& layerID,
                    sdk::LabelLayerType layerType, std::string const& viewName) override;
    void hideBadges(std::vector<std::string> const& badgeIDs, std::string const& poiID, std::string const& layerID,
                    sdk::LabelLayerType layerType, std::string const& viewName) override;
    void clearBadges(std::string const& itemID, std::string const& layerID, sdk::LabelLayerType layerType,
                     std::string const& viewName) override;
    void showStyleBadges(std::string const& itemID, std::string const& layerID, sdk::LabelLayerType layerType,
                         std::string const& badgeID, std::string const& viewName) override;
    void hideStyleBadges(std::string const& itemID, std::string const& layerID, sdk::LabelLayerType layerType,
                         std::string const& badgeID, std::string const& viewName) override;
    void showAllStyleBadges(std::string const& itemID, std::string const& layerID, sdk::LabelLayerType layerType,
                            std::string const& viewName) override;
    void hideAllStyleBadges(std::string const& itemID, std::string const& layerID, sdk::LabelLayerType layerType,
                            std::string const& viewName) override;
    // Wave texts of label layers. Styles are read when the command runs,
    // the options of a creation at the call (missing options refuse it, with
    // a warning). The getter reads at once, so it does not see requests
    // still queued.
    void createWaveText(std::shared_ptr<sdk::WaveTextOptions> options, std::string const& waveTextID,
                        std::string const& layerID, std::string const& viewName, HostCompletion callback) override;
    void removeWaveText(std::string const& waveTextID, std::string const& layerID, std::string const& viewName,
                        HostCompletion callback) override;
    void removeWaveTexts(std::vector<std::string> const& waveTextIDs, std::string const& layerID,
                         std::string const& viewName, HostCompletion callback) override;
    void showWaveTexts(std::vector<std::string> const& waveTextIDs, std::string const& layerID,
                       std::string const& viewName) override;
    void hideWaveTexts(std::vector<std::string> const& waveTextIDs, std::string const& layerID,
                       std::string const& viewName) override;
    void changeWaveTextStyle(std::string const& itemID, std::string const& layerID, std::string const& styleID,
                             std::string const& viewName) override;
    void changeWaveTextData(std::string const& text, std::string const& styleID, std::string const& layerID,
                            std::string const& waveTextID, std::string const& viewName) override;
    bool getWaveTextIsShow(std::string const& itemID, std::string const& layerID,
                           std::string const& viewName) override;
    void createWaveTextStyle(std::vector<std::shared_ptr<sdk::PerLevelWaveTextStyle>> const& styles,
                             std::string const& styleID, std::string const& viewName) override;
    // POI animators. Key frames and POIs are read when the command runs; a
    // missing POI is skipped with a warning. The completion of an accepted
    // start runs once, in a frame after the animator stops (played out,
    // stopped, removed or cleared); a refused start never calls it.
    void createDropPoiAnimator(std::string const& animatorID, sdk::AnimationInterpolation interpolation,
                               std::uint64_t playCount, float pixelHeight, bool hideAtStop, bool removeAtStop,
                               std::string const& viewName) override;
    void createKeyFramePoiAnimator(std::string const& animatorID,
                                   std::vector<std::shared_ptr<sdk::AnimationKeyFrame>> const& keyFrames,
                                   std::uint64_t playCount, bool hideAtStop, bool removeAtStop, bool resetAtStop,
                                   std::string const& viewName) override;
    void removePoiAnimator(std::string const& animatorID, std::string const& viewName) override;
    void clearAllPoiAnimators(std::string const& viewName) override;
    void startAnimator(std::string const& animatorID, std::string const& viewName, HostCompletion callback) override;
    void stopAnimator(std::string const& animatorID, std::string const& viewName) override;
    void addPois(std::vector<std::shared_ptr<sdk::Poi>> const& pois, std::string const& animatorID,
                 std::string const& viewName) override;
    void clearAllPoisInAnimator(std::string const& animatorID, std::string const& viewName) override;
    bool getIsStartAnimator(std::string const& animatorID, std::string const& viewName) override;

private:
    // One POI, POIs made from one options object (their text lines are one
    // list), or POIs each from its own options.
    enum class Creation { One, SharedOptions, EachOptions };
    // Posts the records to the layer; the task looks each record's style up
    // by the style id of the same index.
    void postCreation(char const* operation, Creation creation, std::vector<app::api::label::PointLabelData> records,
                      std::vector<std::string> styleIDs, std::string const& layerID, sdk::LabelLayerType layerType,
                      std::string const& viewName, HostCompletion callback) const;
};

}  // namespace varmo::bridge
