// The label requests this bridge does not carry yet: each is warned about
// and does nothing; the getters answer their neutral values.

#include "varmo/bridge/managers/MapLabelManager.h"

#include "varmo/common/Log.h"

namespace varmo::bridge {

using sdk::LabelLayerType;

namespace {

// Hands the logger a single warning with the operation first and the view in brackets:
// uncarried("addPois", "main") reads "addPois(main) is not carried by the label bridge yet". Both
// arguments fill a %s, so operation has to be a non-null, terminated string; the callers pass
// literals spelling their own names, which must be kept in step when a method is renamed. No state
// remembers an earlier warning, so a repeated request is reported again.
void uncarried(char const* operation, std::string const& viewName) {
    common::log2Warn(common::kTagBridge, "%s(%s) is not carried by the label bridge yet", operation,
                     viewName.c_str());
}

}  // namespace

// The view is the one parameter with a name because it is the one argument read. The badge
// pointers are not dereferenced, so an empty list or a null entry makes no difference to the
// outcome.
void MapLabelManager::addBadges(std::vector<std::shared_ptr<sdk::PoiBadge>> const&, std::string const&,
                                std::string const&, LabelLayerType, std::string const& viewName) {
    uncarried("addBadges", viewName);
}
void MapLabelManager::removeBadges(std::vector<std::string> const&, std::string const&, std::string const&,
                                   LabelLayerType, std::string const& viewName) {
    uncarried("removeBadges", viewName);
}
// No badge state is kept here: a show followed by a hide leaves two warnings in the log and
// nothing to undo.
void MapLabelManager::showBadges(std::vector<std::string> const&, std::string const&, std::string const&,
                                 LabelLayerType, std::string const& viewName) {
    uncarried("showBadges", viewName);
}
void MapLabelManager::hideBadges(std::vector<std::string> const&, std::string const&, std::string const&,
                                 LabelLayerType, std::string const& viewName) {
    uncarried("hideBadges", viewName);
}
void MapLabelManager::clearBadges(std::string const&, std::string const&, LabelLayerType,
                                  std::string const& viewName) {
    uncarried("clearBadges", viewName);
}
// The style-badge requests differ from the plain ones just in the name they log, which is what
// tells the two families apart in the log.
void MapLabelManager::showStyleBadges(std::string const&, std::string const&, LabelLayerType, std::string const&,
                                      std::string const& viewName) {
    uncarried("showStyleBadges", viewName);
}
void MapLabelManager::hideStyleBadges(std::string const&, std::string const&, LabelLayerType, std::string const&,
                                      std::string const& viewName) {
    uncarried("hideStyleBadges", viewName);
}
void MapLabelManager::showAllStyleBadges(std::string const&, std::string const&, LabelLayerType,
                                         std::string const& viewName) {
    uncarried("showAllStyleBadges", viewName);
}
void MapLabelManager::hideAllStyleBadges(std::string const&, std::string const&, LabelLayerType,
                                         std::string const& viewName) {
    uncarried("hideAllStyleBadges", viewName);
}
void MapLabelManager::createWaveText(std::shared_ptr<sdk::WaveTextOptions>, std::string const&, std::string const&,
                                     std::string const& viewName, HostCompletion) {
    uncarried("createWaveText", viewName);
}
void MapLabelManager::removeWaveText(std::string const&, std::string const&, std::string const& viewName,
                                     HostCompletion) {
    uncarried("removeWaveText", viewName);
}
void MapLabelManager::removeWaveTexts(std::vector<std::string> const&, std::string const&,
                                      std::string const& viewName, HostCompletion) {
    uncarried("removeWaveTexts", viewName);
}
void MapLabelManager::showWaveTexts(std::vector<std::string> const&, std::string const&,
                                    std::string const& viewName) {
    uncarried("showWaveTexts", viewName);
}
void MapLabelManager::hideWaveTexts(std::vector<std::string> const&, std::string const&,
                                    std::string const& viewName) {
    uncarried("hideWaveTexts", viewName);
}
void MapLabelManager::changeWaveTextStyle(std::string const&, std::string const&, std::string const&,
                                          std::string const& viewName) {
    uncarried("changeWaveTextStyle", viewName);
}
void MapLabelManager::changeWaveTextData(std::string const&, std::string const&, std::string const&,
                                         std::string const&, std::string const& viewName) {
    uncarried("changeWaveTextData", viewName);
}
bool MapLabelManager::getWaveTextIsShow(std::string const&, std::string const&, std::string const& viewName) {
    uncarried("getWaveTextIsShow", viewName);
    return false;
}
void MapLabelManager::createWaveTextStyle(std::vector<std::shared_ptr<sdk::PerLevelWaveTextStyle>> const&,
                                          std::string const&, std::string const& viewName) {
    uncarried("createWaveTextStyle", viewName);
}

// The interpolation, duration and flags are not checked, since none of them is stored. A later
// startAnimator with the same ID therefore has no animator to find, and warns in its turn.
void MapLabelManager::createDropPoiAnimator(std::string const&, sdk::AnimationInterpolation, std::uint64_t, float,
                                            bool, bool, std::string const& viewName) {
    uncarried("createDropPoiAnimator", viewName);
}
// The key frames are taken by reference and neither read nor copied, so the host's list keeps no
// extra owner after the call and null entries do no harm.
void MapLabelManager::createKeyFramePoiAnimator(std::string const&,
                                                std::vector<std::shared_ptr<sdk::AnimationKeyFrame>> const&,
                                                std::uint64_t, bool, bool, bool, std::string const& viewName) {
    uncarried("createKeyFramePoiAnimator", viewName);
}
void MapLabelManager::removePoiAnimator(std::string const&, std::string const& viewName) {
    uncarried("removePoiAnimator", viewName);
}
void MapLabelManager::clearAllPoiAnimators(std::string const& viewName) { uncarried("clearAllPoiAnimators", viewName); }
// The completion is left unnamed and is neither called nor kept for later. Host code that
// continues from it gets no signal from this request; the warning is the sole trace.
void MapLabelManager::startAnimator(std::string const&, std::string const& viewName, HostCompletion) {
    uncarried("startAnimator", viewName);
}
void MapLabelManager::stopAnimator(std::string const&, std::string const& viewName) {
    uncarried("stopAnimator", viewName);
}
// The POIs are not tied to the animator ID and stay as they were, so clearAllPoisInAnimator has
// nothing to release.
void MapLabelManager::addPois(std::vector<std::shared_ptr<sdk::Poi>> const&, std::string const&,
                              std::string const& viewName) {
    uncarried("addPois", viewName);
}
void MapLabelManager::clearAllPoisInAnimator(std::string const&, std::string const& viewName) {
    uncarried("clearAllPoisInAnimator", viewName);
}
// Answers false for whatever ID is given. That agrees with startAnimator, which starts nothing,
// but the caller cannot tell this answer from that of an animator that exists and is idle; the
// warning makes the difference.
bool MapLabelManager::getIsStartAnimator(std::string const&, std::string const& viewName) {
    uncarried("getIsStartAnimator", viewName);
    return false;
}

}  // namespace varmo::bridge
