// The label bridge's POI animators: drop and key-frame animators made by id,
// filled with label layers' POIs, started, stopped and removed.

#include <type_traits>
#include <utility>

#include "varmo/api/label/Poi.h"
#include "varmo/api/label/PoiAnimationEffects.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/MapLabelManager.h"
#include "varmo/app/api/label/animation/IPointLabelAnimator.h"
#include "varmo/bridge/managers/MapLabelManager.h"
#include "varmo/bridge/managers/MapLabelManagerShared.h"
#include "varmo/common/Log.h"

namespace varmo::bridge {

using EngineLabels = app::api::MapLabelManager;
namespace label_animation = app::api::label::animation;

namespace {

using Vector2f = math::algebra::Vector2T<float, float>;

// The explicit casts are what lets the braces narrow to float; list initialisation accepts no
// implicit narrowing. Magnitudes are not checked, only precision is given up.
Vector2f floatsOf(sdk::Vector2 value) {
    return {static_cast<float>(value.x), static_cast<float>(value.y)};
}

// The engine's points-to-pixels factor: the reference density of its
// graphics device.
float baseScaleOf(EngineLabels const& labels) {
    // Both callers run this inside their posted task, so the density is the one in force when the
    // command runs, not when the host made the call. Without an engine the density of a
    // default-constructed device record stands in, so the factor always has a value.
    app::IAppEngine const* const engine = labels.getEngine();
    return engine != nullptr ? engine->getAppInfo().graphicsDeviceInfo.referenceDensity
                             : graphics::device::GraphicsDeviceInfo{}.referenceDensity;
}

// Per public key-frame class: its name, the engine records it fills and how
// its values are read into one frame record (timing aside).
template <class KeyFrame>
struct KeyFrameKind;

// The only kind that uses the scale factor: its translation is a length, while scale, rotation and
// alpha carry no points and pass through unscaled. With a factor of 3, a translation of (10, -4)
// becomes (30, -12).
template <>
struct KeyFrameKind<sdk::TransformAnimationKeyFrame> {
    using Records = label_animation::TransformAnimationDatas;
    static constexpr char const* kName = "transform";
    static label_animation::TransformAnimationData frameOf(sdk::TransformAnimationKeyFrame const& frame,
                                                           float baseScale) {
        // Method and duration are left unset here, as in the other kinds; recordsOfKind fills them
        // in after this returns, because the timing is read the same way for each class.
        label_animation::TransformAnimationData data;
        // Points to pixels in double precision, then narrowed.
        data.translation = {static_cast<float>(frame.translation().x * static_cast<double>(baseScale)),
                            static_cast<float>(frame.translation().y * static_cast<double>(baseScale))};
        data.scale = floatsOf(frame.scale());
        data.rotation = frame.rotation();
        data.alpha = frame.alpha();
        return data;
    }
};

template <>
struct KeyFrameKind<sdk::ScaleAnimationKeyFrame> {
    using Records = label_animation::ScaleAnimationDatas;
    static constexpr char const* kName = "scale";
    // The unnamed float keeps the signature equal to the transform kind's, so recordsOfKind can
    // call frameOf without knowing which kind it has.
    static label_animation::ScaleAnimationData frameOf(sdk::ScaleAnimationKeyFrame const& frame, float) {
        label_animation::ScaleAnimationData data;
        data.scale = floatsOf(frame.scale());
        return data;
    }
};

template <>
struct KeyFrameKind<sdk::AlphaAnimationKeyFrame> {
    using Records = label_animation::AlphaAnimationDatas;
    static constexpr char const* kName = "alpha";
    static label_animation::AlphaAnimationData frameOf(sdk::AlphaAnimationKeyFrame const& frame, float) {
        label_animation::AlphaAnimationData data;
        data.alpha = frame.alpha();
        return data;
    }
};

template <>
struct KeyFrameKind<sdk::ScaleAlphaAnimationKeyFrame> {
    using Records = label_animation::ScaleAlphaAnimationDatas;
    static constexpr char const* kName = "scale-and-alpha";
    static label_animation::ScaleAlphaAnimationData frameOf(sdk::ScaleAlphaAnimationKeyFrame const& frame, float) {
        label_animation::ScaleAlphaAnimationData data;
        data.scale = floatsOf(frame.scale());
        data.alpha = frame.alpha();
        return data;
    }
};

struct KeyFrameSettings {
    // A reference, not a copy: the settings may live only as long as the caller's string.
    // keyFrameAnimationDataOf builds them on its stack and uses them before it returns; storing
    // them in a posted task would leave this dangling.
    std::string const& animatorID;
    bool hideAtStop;
    bool removeAtStop;
    bool resetAtStop;
    float baseScale;
};

// Fills `out` with the records of KeyFrame's kind when the first frame is of
// that class; answers whether it was.
template <class KeyFrame>
bool recordsOfKind(MapLabelManager::KeyFrames const& keyFrames, KeyFrameSettings const& settings,
                   MapLabelManager::KeyFrameAnimationRecords& out) {
    using Kind = KeyFrameKind<KeyFrame>;
    // Needs a non-empty list, which keyFrameAnimationDataOf checks first. A null first frame fails
    // this cast for each of the kinds, so no records are made even when valid frames follow it.
    if (!std::dynamic_pointer_cast<KeyFrame>(keyFrames.front())) {
        return false;
    }
    // Built apart from `out`, which is written only after the loop. A false answer therefore
    // leaves `out` untouched for the next kind to try.
    typename Kind::Records records;
    records.id = settings.animatorID;
    records.hideAtStop = settings.hideAtStop;
    records.resetAtStop = settings.resetAtStop;
    records.removeAtStop = settings.removeAtStop;
    // An upper bound: skipped frames leave the list shorter than the host's.
    records.datas.reserve(keyFrames.size());
    // Starts at 0 again, so the first frame is converted here too and a true answer means at least
    // one record. The index in the warning is the place in the host's list: for scale, alpha,
    // scale it names frame 1, and `datas` ends up with two records.
    for (std::size_t i = 0; i < keyFrames.size(); ++i) {
        auto const frame = std::dynamic_pointer_cast<KeyFrame>(keyFrames[i]);
        if (!frame) {
            common::log2Warn(common::kTagBridge,
                             "createKeyFramePoiAnimator: key frame %zu of animator %s is not a %s key frame; skipped",
                             i, settings.animatorID.c_str(), Kind::kName);
            continue;
        }
        // Whole frame values first, then the timing is laid over them; a kind that set method or
        // duration in frameOf would have them overwritten below.
        auto data = Kind::frameOf(*frame, settings.baseScale);
        auto const interpolation = frame->interpolation();
        data.method = label_bridge::low32Of(interpolation.method);
        data.duration = interpolation.duration;
        records.datas.push_back(data);
    }
    // Switches the variant from monostate to this kind, which is how the caller's visitor later
    // learns which animator to create.
    out = std::move(records);
    return true;
}

}  // namespace

label_animation::DropAnimationData MapLabelManager::dropAnimationDataOf(std::string const& animatorID,
                                                                        sdk::AnimationInterpolation interpolation,
                                                                        std::uint64_t playCount, float pixelHeight,
                                                                        bool hideAtStop, bool removeAtStop,
                                                                        float baseScale) {
    label_animation::DropAnimationData data;
    data.id = animatorID;
    // Points to pixels, here in single precision: a height of 40 with a factor of 2 gives 80.
    data.pixelHeight = pixelHeight * baseScale;
    // The duration is assigned as it stands; the reduction to the low 32 bits applies to the play
    // count and the method only. A play count of 4294967299 (2^32 + 3) thus arrives as 3.
    data.interpolation.duration = interpolation.duration;
    // The engine reads the count as signed: all 32 bits set plays once.
    data.interpolation.playCount = label_bridge::low32(static_cast<std::int64_t>(playCount));
    data.interpolation.method = label_bridge::low32Of(interpolation.method);
    data.hideAtStop = hideAtStop;
    data.removeAtStop = removeAtStop;
    return data;
}

MapLabelManager::KeyFrameAnimationRecords MapLabelManager::keyFrameAnimationDataOf(
    std::string const& animatorID, KeyFrames const& keyFrames, bool hideAtStop, bool removeAtStop, bool resetAtStop,
    float baseScale) {
    KeyFrameAnimationRecords records;
    // Must come before the kinds are tried, since they call front(), which is undefined on an
    // empty vector. The answer is then monostate.
    if (keyFrames.empty()) {
        return records;
    }
    KeyFrameSettings const settings{animatorID, hideAtStop, removeAtStop, resetAtStop, baseScale};
    // In this order, as the first frame's class is tested.
    if (!recordsOfKind<sdk::TransformAnimationKeyFrame>(keyFrames, settings, records) &&
        !recordsOfKind<sdk::ScaleAnimationKeyFrame>(keyFrames, settings, records) &&
        !recordsOfKind<sdk::AlphaAnimationKeyFrame>(keyFrames, settings, records)) {
        // The result can be dropped: if this last kind does not match either, `records` still
        // holds monostate and the caller reports it.
        recordsOfKind<sdk::ScaleAlphaAnimationKeyFrame>(keyFrames, settings, records);
    }
    return records;
}

void MapLabelManager::createDropPoiAnimator(std::string const& animatorID, sdk::AnimationInterpolation interpolation,
                                            std::uint64_t playCount, float pixelHeight, bool hideAtStop,
                                            bool removeAtStop, std::string const& viewName) {
    // Captures copies, as the task may run after the caller's strings are gone. The conversion is
    // a static method, so the lambda holds no pointer to this object.
    post<EngineLabels>("createDropPoiAnimator", viewName, [=](EngineLabels& labels) {
        labels.addDropAnimator(dropAnimationDataOf(animatorID, interpolation, playCount, pixelHeight, hideAtStop,
                                                   removeAtStop, baseScaleOf(labels)));
    });
}

// A key-frame animator plays each frame once: the play count is not used.
void MapLabelManager::createKeyFramePoiAnimator(std::string const& animatorID, KeyFrames const& keyFrames,
                                                std::uint64_t, bool hideAtStop, bool removeAtStop, bool resetAtStop,
                                                std::string const& viewName) {
    // Copies the list of pointers, not the key frames themselves. The frames stay alive until the
    // task runs, and changes the host makes to them before then show in the animator.
    post<EngineLabels>("createKeyFramePoiAnimator", viewName, [=](EngineLabels& labels) {
        auto const records = keyFrameAnimationDataOf(animatorID, keyFrames, hideAtStop, removeAtStop, resetAtStop,
                                                     baseScaleOf(labels));
        // Dispatches on the type of the records. A kind added to the variant needs its own branch
        // here; without one it would compile and fall into the final warning.
        std::visit(
            [&](auto const& kind) {
                using Records = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<Records, label_animation::TransformAnimationDatas>) {
                    labels.addTransformAnimator(kind);
                } else if constexpr (std::is_same_v<Records, label_animation::ScaleAnimationDatas>) {
                    labels.addScaleAnimator(kind);
                } else if constexpr (std::is_same_v<Records, label_animation::AlphaAnimationDatas>) {
                    labels.addAlphaAnimator(kind);
                } else if constexpr (std::is_same_v<Records, label_animation::ScaleAlphaAnimationDatas>) {
                    labels.addScaleAlphaAnimator(kind);
                } else {
                    // Reached for monostate: an empty list, or a first frame that is missing or of
                    // another class.
                    common::log2Warn(common::kTagBridge,
                                     "createKeyFramePoiAnimator(%s): animator %s has no key frame of a known kind; "
                                     "nothing is created",
                                     viewName.c_str(), animatorID.c_str());
                }
            },
            records);
    });
}

void MapLabelManager::removePoiAnimator(std::string const& animatorID, std::string const& viewName) {
    post<EngineLabels>("removePoiAnimator", viewName,
                       [animatorID](EngineLabels& labels) { labels.removeAnimator(animatorID); });
}

void MapLabelManager::clearAllPoiAnimators(std::string const& viewName) {
    post<EngineLabels>("clearAllPoiAnimators", viewName, [](EngineLabels& labels) { labels.clearAllAnimators(); });
}

void MapLabelManager::startAnimator(std::string const& animatorID, std::string const& viewName,
                                    HostCompletion callback) {
    // The completion is wrapped while the capture is built, that is during this call and before
    // the task is posted; the host's callback is moved, not copied, into the wrapper.
    post<EngineLabels>("startAnimator", viewName,
                       [animatorID, completion = wrapCompletion(std::move(callback))](EngineLabels& labels) {
                           labels.getAnimator(animatorID)->start(completion);
                       });
}

void MapLabelManager::stopAnimator(std::string const& animatorID, std::string const& viewName) {
    post<EngineLabels>("stopAnimator", viewName,
                       [animatorID](EngineLabels& labels) { labels.getAnimator(animatorID)->stop(); });
}

// POIs of label layers only: a level-of-detail POI cannot be animated.
void MapLabelManager::addPois(std::vector<std::shared_ptr<sdk::Poi>> const& pois, std::string const& animatorID,
                              std::string const& viewName) {
    // The copied pointers keep the POI objects alive until the task runs, and their layer and item
    // ids are read only then.
    post<EngineLabels>("addPois", viewName, [pois, animatorID, viewName](EngineLabels& labels) {
        auto const animator = labels.getAnimator(animatorID);
        // A running animator keeps the labels it started with.
        if (animator->isStart()) {
            common::log2Warn(
                common::kTagBridge,
                "addPois(%s): animator %s is running; its %zu POIs are not added (add them while "
                "it is stopped)",
                viewName.c_str(), animatorID.c_str(), pois.size());
            // Refuses the whole list at once, before any POI is looked at, so a running animator
            // never receives part of it.
            return;
        }
        for (auto const& poi : pois) {
            if (!poi) {
                common::log2Warn(common::kTagBridge, "addPois(%s): a POI for animator %s is missing; skipped",
                                 viewName.c_str(), animatorID.c_str());
                // Only this entry is passed over: from A, missing, B the animator still gets A and
                // B.
                continue;
            }
            // The label is looked up by the POI's own layer id, so one animator can gather POIs
            // from several layers. The search is in the view named by the call; the POI is not
            // asked which view it belongs to.
            animator->addPointLabel(labels.getGroup(poi->layerID())->getLabel(poi->itemID()));
        }
    });
}

void MapLabelManager::clearAllPoisInAnimator(std::string const& animatorID, std::string const& viewName) {
    // Makes no check for a running animator, unlike addPois.
    post<EngineLabels>("clearAllPoisInAnimator", viewName,
                       [animatorID](EngineLabels& labels) { labels.getAnimator(animatorID)->clearPointLabels(); });
}

// Capturing by reference is enough here, since the answer is needed before this returns; the
// posted requests have to copy. A start or stop still waiting in its task is not reflected yet.
bool MapLabelManager::getIsStartAnimator(std::string const& animatorID, std::string const& viewName) {
    return read<EngineLabels>("getIsStartAnimator", viewName,
                              [&](EngineLabels& labels) { return labels.getAnimator(animatorID)->isStart(); });
}

}  // namespace varmo::bridge
