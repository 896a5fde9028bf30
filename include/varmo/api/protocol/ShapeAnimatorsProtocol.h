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
///
/// As the owning bridge's other operations: main thread only; each posts one
/// command for the engine's next frame (the getter answers at once); each
/// throws QMInitializeException while the engine is not prepared. An unknown
/// animator ID names the engine's null animator, which plays on nothing
/// visible.
class ShapeAnimatorsProtocol : public ManagerProtocol {
public:
    /// A host completion; an empty one is not called.
    using Completion = std::function<void()>;

    /// A circle-wave animator: each wave entry (read when the command runs)
    /// over the interpolation's duration in milliseconds, `playCount` times,
    /// the shapes hidden at the stop when `hideAtStop`. An ID in use keeps
    /// the first animator; a list without entries is refused by the engine
    /// with a warning, and the ID keeps naming the null animator.
    virtual void createShapeAnimator(std::string const& animatorID, AnimationInterpolation interpolation,
                                     std::uint64_t playCount,
                                     std::vector<std::shared_ptr<WaveAnimationData>> const& datas, bool hideAtStop,
                                     std::string const& viewName) = 0;
    /// Drops the animator of that ID (a running one stops first, so its
    /// completion still comes), or every animator of the bridge's table.
    ///@{
    virtual void removeShapeAnimator(std::string const& animatorID, std::string const& viewName) = 0;
    virtual void clearAllShapeAnimators(std::string const& viewName) = 0;
    ///@}
    /// The vector shape bridge finds each shape by its layerID and shapeID,
    /// the dimming-screen bridge by its shapeID, when the command runs;
    /// empty entries are left out.
    ///@{
    virtual void addPolygonShapes(std::vector<std::shared_ptr<PolygonShape>> const& shapes,
                                  std::string const& animatorID, std::string const& viewName) = 0;
    virtual void addMapPolygonShapes(std::vector<std::shared_ptr<MapPolygonShape>> const& shapes,
                                     std::string const& animatorID, std::string const& viewName) = 0;
    ///@}
    /// Empties the animator's list of shapes.
    virtual void clearAllShapesInAnimator(std::string const& animatorID, std::string const& viewName) = 0;
    /// Starts an idle animator holding shapes, showing them, and keeps the
    /// completion for the end of that run; otherwise request and completion
    /// are dropped. The completion runs once, on the main thread, in a frame
    /// after the run ends (stopped, played out or its animator removed).
    virtual void startAnimator(std::string const& animatorID, std::string const& viewName,
                               Completion callback) = 0;
    /// Stops the animator's run.
    virtual void stopAnimator(std::string const& animatorID, std::string const& viewName) = 0;
    /// Whether the animator hides its shapes when a run stops.
    virtual void setHideAtStop(bool hideAtStop, std::string const& animatorID, std::string const& viewName) = 0;
    /// Getter: whether the animator runs now.
    virtual bool getIsStartAnimator(std::string const& animatorID, std::string const& viewName) = 0;

protected:
    /// For the two bridges that answer it.
    ShapeAnimatorsProtocol() = default;
};

}  // namespace varmo::sdk
