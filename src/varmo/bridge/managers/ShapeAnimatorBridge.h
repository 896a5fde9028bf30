#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "varmo/api/protocol/ShapeAnimatorsProtocol.h"
#include "varmo/bridge/APIManager.h"

namespace varmo::bridge {

// The animator operations the vector shape bridge and the dimming-screen
// bridge share, each on its own engine manager's table (`EngineManager`, a
// shape manager with Get and GetName): create, remove and clear animators,
// empty one, start it with a completion, stop it, read whether it runs and
// set whether it hides its shapes at stop. Adding shapes finds them in the
// bridge's own layers, so each bridge brings those operations itself. The
// members are instantiated once per bridge, in the bridge's source.
template <class Protocol, class EngineManager>
class ShapeAnimatorBridge : public Protocol, public APIManager {
public:
    // The host's block (both bases name their own completion type).
    using HostCompletion = std::function<void()>;

    explicit ShapeAnimatorBridge(std::shared_ptr<MapAppModule> appModule)
        : APIManager(std::move(appModule)) {}

    // A wave without entries is refused by the engine; its ID then names the
    // null animator, which plays on nothing visible.
    void createShapeAnimator(std::string const& animatorID, sdk::AnimationInterpolation interpolation,
                             std::uint64_t playCount,
                             std::vector<std::shared_ptr<sdk::WaveAnimationData>> const& datas,
                             bool hideAtStop, std::string const& viewName) override;
    // A running animator stops first, so its completion still comes.
    void removeShapeAnimator(std::string const& animatorID, std::string const& viewName) override;
    void clearAllShapeAnimators(std::string const& viewName) override;
    void clearAllShapesInAnimator(std::string const& animatorID, std::string const& viewName) override;
    // The block runs once, in a frame after the run ends (stopped, played out
    // or its animator removed); never for a start the engine refuses.
    void startAnimator(std::string const& animatorID, std::string const& viewName,
                       HostCompletion callback) override;
    void stopAnimator(std::string const& animatorID, std::string const& viewName) override;
    void setHideAtStop(bool hideAtStop, std::string const& animatorID, std::string const& viewName) override;
    bool getIsStartAnimator(std::string const& animatorID, std::string const& viewName) override;
};

}  // namespace varmo::bridge
