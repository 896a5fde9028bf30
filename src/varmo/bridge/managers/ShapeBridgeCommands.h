#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "varmo/api/shape/WaveAnimationData.h"
#include "varmo/api/view/AnimationInterpolation.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/api/ShapeManagerBase.h"
#include "varmo/app/api/shape/IShape.h"
#include "varmo/bridge/APIManager.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/managers/ShapeAnimatorBridge.h"
#include "varmo/bridge/managers/ShapeDataConverter.h"
#include "varmo/common/Log.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/QuaternionT.h"

// What the vector shape bridge and the dimming-screen bridge do alike: a
// batch of shape records made from the host's options at the call, the
// completion the batch shares, and the command bodies of the circle-wave
// animators, which each engine manager keeps in a table of its own (so the
// bodies take the shared manager base).
namespace varmo::bridge::shape_commands {

using EngineShapes = app::api::ShapeManagerBase;
using HostCompletion = std::function<void()>;

inline std::int32_t countOf(std::size_t size) {
    return static_cast<std::int32_t>(std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max()));
}

// The engine completion a batch of `count` shares: each call counts one
// down, and the one that reaches exactly 0 runs `callback`. Null without a
// callback. Called on the render thread only, so the count is plain.
inline APIManager::Completion batchCompletion(HostCompletion callback, std::int32_t count) {
    if (!callback) {
        return nullptr;
    }
    // One callable serves the whole batch, so the count lives in it.
    return std::make_shared<std::function<void()>>(
        [callback = std::move(callback), remaining = count]() mutable {
            if (--remaining == 0) {
                callback();
            }
        });
}

// The records of a create call and the style-set ID each options names.
template <class Record>
struct Batch {
    std::vector<Record> records;
    std::vector<std::string> styleIDs;
};

// Reads the options at once: the i-th ID names the shape of the i-th options,
// and what one list has beyond the other has no partner and is left out (a
// warning says so), as is an options hole. Nothing past either list is read.
template <class Options, class Convert>
auto convertBatch(char const* operation, std::string const& viewName,
                  std::vector<std::string> const& shapeIDs,
                  std::vector<std::shared_ptr<Options>> const& options, Convert convert) {
    using Record = std::invoke_result_t<Convert&, Options const&, std::string const&>;
    std::size_t const count = std::min(shapeIDs.size(), options.size());
    if (shapeIDs.size() != options.size()) {
        common::log2Warn(common::kTagBridge,
                         "%s(%s): %zu shape IDs for %zu options; only the first %zu shapes are made",
                         operation, viewName.c_str(), shapeIDs.size(), options.size(), count);
    }
    Batch<Record> batch;
    batch.records.reserve(count);
    batch.styleIDs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!options[i]) {
            common::log2Warn(common::kTagBridge, "%s(%s): no options for the shape %s; left out", operation,
                             viewName.c_str(), shapeIDs[i].c_str());
            continue;
        }
        batch.records.push_back(convert(*options[i], shapeIDs[i]));
        batch.styleIDs.push_back(options[i]->styleID());
    }
    return batch;
}

// Placement: EPSG:3857 (x, y, 0) and a turn about the vertical axis inside,
// WGS84 points and radians outside.

// A new point at every call; (0, 0) without a shape.
inline std::shared_ptr<sdk::MapPoint> wgsPositionOf(app::api::shape::IShape const* shape) {
    if (shape == nullptr) {
        return sdk::MapPoint::create(0.0, 0.0);
    }
    auto const& position = shape->getPosition();
    auto const wgs = QMCoordConverter::to4326(position.x, position.y);
    return sdk::MapPoint::create(wgs.x, wgs.y);
}

// Reads the point now: a change the host made after its call counts.
inline void placeAt(app::api::shape::IShape& shape, sdk::MapPoint const& point) {
    auto const xy = QMCoordConverter::to3857(point);
    shape.setPosition({xy.x, xy.y, 0.0});
}

// The vertical axis is the Euler triple's third.
inline double turnOf(app::api::shape::IShape const* shape) {
    return shape ? shape->getOrientation().toEulerAngle().third : 0.0;
}

inline void turnTo(app::api::shape::IShape& shape, double angle) {
    shape.setOrientation(math::algebra::EulerAngleT<double, double>{0.0, 0.0, angle}.toQuaternion());
}

// The point records of a shape change, converted when its command runs;
// local offsets are read at the latitude the shape stands at then.
inline double latitudeOf(app::api::shape::IShape const& shape) {
    auto const& position = shape.getPosition();
    return QMCoordConverter::to4326(position.x, position.y).y;
}
inline auto pointsOf(std::vector<std::shared_ptr<sdk::Polygon>> const& data, app::api::shape::IShape const& shape) {
    return ShapeDataConverter::getPolygonPointsData(data, latitudeOf(shape));
}
inline auto pointsOf(std::vector<std::shared_ptr<sdk::MapPolygon>> const& data, app::api::shape::IShape const&) {
    return ShapeDataConverter::getMapPolygonPointsData(data);
}
inline auto pointsOf(std::vector<std::shared_ptr<sdk::Polyline>> const& data, app::api::shape::IShape const& shape) {
    return ShapeDataConverter::getPolylinePointsData(data, latitudeOf(shape));
}
inline auto pointsOf(std::vector<std::shared_ptr<sdk::MapPolyline>> const& data, app::api::shape::IShape const&) {
    return ShapeDataConverter::getMapPolylinePointsData(data);
}

// Animator command bodies. An unknown animator ID reaches the manager's
// null animator, which plays on nothing visible.

// The wave data are read when the command runs. A list without entries (or
// with holes only) is refused by the engine with a warning, so the ID keeps
// naming the null animator.
inline auto createAnimator(std::string animatorID, sdk::AnimationInterpolation interpolation,
                           std::uint64_t playCount,
                           std::vector<std::shared_ptr<sdk::WaveAnimationData>> datas, bool hideAtStop) {
    return [animatorID = std::move(animatorID), interpolation, playCount, datas = std::move(datas),
            hideAtStop](EngineShapes& manager) {
        manager.addCircleWaveAnimator(
            ShapeDataConverter::getCircleWaveDatas(animatorID, interpolation, playCount, datas, hideAtStop));
    };
}

// `step` takes the animator the ID names.
template <class Step>
auto onAnimator(std::string animatorID, Step step) {
    return [animatorID = std::move(animatorID), step = std::move(step)](EngineShapes& manager) mutable {
        if (auto const animator = manager.getAnimator(animatorID)) {
            step(*animator);
        }
    };
}

inline auto startAnimator(std::string animatorID, HostCompletion callback) {
    // The engine posts the completion as a command of its own when the run
    // ends, so the host's block never runs inside start or stop.
    return onAnimator(std::move(animatorID), [completion = APIManager::wrapCompletion(std::move(callback))](
                                                 app::api::shape::animation::IShapeAnimator& animator) {
        animator.start(completion);
    });
}

inline bool isRunning(EngineShapes const& manager, std::string const& animatorID) {
    auto const animator = manager.getAnimator(animatorID);
    return animator && animator->isStart();
}

// Hands each shape `find` resolves (in list order) to the animator, which
// ignores them while it runs. `find(manager, hostShape)` answers the engine
// shape, the layer's placeholder for an ID it does not hold.
template <class HostShape, class Find>
auto addShapes(std::string animatorID, std::vector<std::shared_ptr<HostShape>> shapes, Find find) {
    // The concrete manager: each finds its shapes in its own layers.
    return [animatorID = std::move(animatorID), shapes = std::move(shapes), find](auto& manager) {
        auto const animator = manager.getAnimator(animatorID);
        if (!animator) {
            return;
        }
        for (auto const& shape : shapes) {
            if (shape) {
                animator->addShape(find(manager, *shape));
            }
        }
    };
}

}  // namespace varmo::bridge::shape_commands

namespace varmo::bridge {

// The members of ShapeAnimatorBridge, for the bridges' explicit
// instantiations.

template <class Protocol, class EngineManager>
void ShapeAnimatorBridge<Protocol, EngineManager>::createShapeAnimator(
    std::string const& animatorID, sdk::AnimationInterpolation interpolation, std::uint64_t playCount,
    std::vector<std::shared_ptr<sdk::WaveAnimationData>> const& datas, bool hideAtStop,
    std::string const& viewName) {
    this->template post<EngineManager>(
        "createShapeAnimator", viewName,
        shape_commands::createAnimator(animatorID, interpolation, playCount, datas, hideAtStop));
}

template <class Protocol, class EngineManager>
void ShapeAnimatorBridge<Protocol, EngineManager>::removeShapeAnimator(std::string const& animatorID,
                                                                       std::string const& viewName) {
    this->template post<EngineManager>("removeShapeAnimator", viewName, [animatorID](EngineManager& manager) {
        manager.removeAnimator(animatorID);
    });
}

template <class Protocol, class EngineManager>
void ShapeAnimatorBridge<Protocol, EngineManager>::clearAllShapeAnimators(std::string const& viewName) {
    this->template post<EngineManager>("clearAllShapeAnimators", viewName,
                                       [](EngineManager& manager) { manager.clearAllAnimators(); });
}

template <class Protocol, class EngineManager>
void ShapeAnimatorBridge<Protocol, EngineManager>::clearAllShapesInAnimator(std::string const& animatorID,
                                                                            std::string const& viewName) {
    this->template post<EngineManager>(
        "clearAllShapesInAnimator", viewName,
        shape_commands::onAnimator(animatorID, [](app::api::shape::animation::IShapeAnimator& animator) {
            animator.clearPolygons();
        }));
}

template <class Protocol, class EngineManager>
void ShapeAnimatorBridge<Protocol, EngineManager>::startAnimator(std::string const& animatorID,
                                                                 std::string const& viewName,
                                                                 HostCompletion callback) {
    this->template post<EngineManager>("startAnimator", viewName,
                                       shape_commands::startAnimator(animatorID, std::move(callback)));
}

template <class Protocol, class EngineManager>
void ShapeAnimatorBridge<Protocol, EngineManager>::stopAnimator(std::string const& animatorID,
                                                                std::string const& viewName) {
    this->template post<EngineManager>(
        "stopAnimator", viewName,
        shape_commands::onAnimator(
            animatorID, [](app::api::shape::animation::IShapeAnimator& animator) { animator.stop(); }));
}

template <class Protocol, class EngineManager>
void ShapeAnimatorBridge<Protocol, EngineManager>::setHideAtStop(bool hideAtStop,
                                                                 std::string const& animatorID,
                                                                 std::string const& viewName) {
    this->template post<EngineManager>(
        "setHideAtStop", viewName,
        shape_commands::onAnimator(animatorID,
                                   [hideAtStop](app::api::shape::animation::IShapeAnimator& animator) {
                                       animator.setHideAtStop(hideAtStop);
                                   }));
}

template <class Protocol, class EngineManager>
bool ShapeAnimatorBridge<Protocol, EngineManager>::getIsStartAnimator(std::string const& animatorID,
                                                                      std::string const& viewName) {
    return this->template read<EngineManager>(
        "getIsStartAnimator", viewName,
        [&animatorID](EngineManager& manager) { return shape_commands::isRunning(manager, animatorID); });
}

}  // namespace varmo::bridge
