#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "varmo/api/protocol/ManagerProtocol.h"
#include "varmo/api/view/AnimationInterpolation.h"

namespace varmo::sdk {

class MapPolygonShape;
class PolygonShape;
class WaveAnimationData;

/// The circle-wave shape animators, which the vector shape bridge and the
/// dimming-screen bridge each keep apart: an animator sends the same messages
/// to whichever bridge owns it. A new animator does not run and holds no
/// shape; shapes added while it runs are ignored.
class ShapeAnimatorsProtocol : public ManagerProtocol {
public:
    using Completion = std::function<void()>;

    virtual void createShapeAnimator(std::string const& animatorID, AnimationInterpolation interpolation,
                                     std::uint64_t playCount,
                                     std::vector<std::shared_ptr<WaveAnimationData>> const& datas, bool hideAtStop,
                                     std::string const& viewName) = 0;
    virtual void removeShapeAnimator(std::string const& animatorID, std::string const& viewName) = 0;
    virtual void clearAllShapeAnimators(std::string const& viewName) = 0;
    /// The vector shape bridge finds each shape by its layerID and shapeID,
    /// the dimming-screen bridge by its shapeID.
    virtual void addPolygonShapes(std::vector<std::shared_ptr<PolygonShape>> const& shapes,
                                  std::string const& animatorID, std::string const& viewName) = 0;
    virtual void addMapPolygonShapes(std::vector<std::shared_ptr<MapPolygonShape>> const& shapes,
                                     std::string const& animatorID, std::string const& viewName) = 0;
    virtual void clearAllShapesInAnimator(std::string const& animatorID, std::string const& viewName) = 0;
    /// Starts an idle animator holding shapes, showing them, and keeps the
    /// completion for the end of that run; otherwise request and completion
    /// are dropped.
    virtual void startAnimator(std::string const& animatorID, std::string const& viewName,
                               Completion callback) = 0;
    virtual void stopAnimator(std::string const& animatorID, std::string const& viewName) = 0;
    virtual void setHideAtStop(bool hideAtStop, std::string const& animatorID, std::string const& viewName) = 0;
    /// Getter: whether the animator runs now.
    virtual bool getIsStartAnimator(std::string const& animatorID, std::string const& viewName) = 0;

protected:
    ShapeAnimatorsProtocol() = default;
};

}  // namespace varmo::sdk
