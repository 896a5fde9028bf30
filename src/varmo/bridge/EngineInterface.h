#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "varmo/api/protocol/EngineInterfaceProtocol.h"
#include "varmo/image/Color.h"
#include "varmo/platform/Color.h"

namespace varmo::bridge {

class MapAppModule;
class NativeConnector;

// What catchException leaves in its error slot: the exception's name as the
// domain, code 0, and its reason.
struct BridgeError {
    std::string domain;
    std::int64_t code = 0;
    std::string reason;
};

// The source of the bridge managers of one engine: the one manager of each
// protocol, made on first use from the makers it was given and kept for the
// interface's life. Also the controller's cache services, the posted
// removal of a render view, and conversions every bridge class uses. Main
// thread only.
class EngineInterface : public sdk::EngineInterfaceProtocol {
public:
    using Maker = std::function<std::shared_ptr<sdk::ManagerProtocol>(std::shared_ptr<MapAppModule> const&)>;
    // Protocol name to maker and class name to maker; each bridge manager
    // brings its rows.
    struct Makers {
        std::unordered_map<std::string, Maker> byProtocol;
        std::unordered_map<std::string, Maker> byClass;
    };

    explicit EngineInterface(Makers makers = {});
    ~EngineInterface() override;
    EngineInterface(EngineInterface const&) = delete;
    EngineInterface& operator=(EngineInterface const&) = delete;

    void setAppModule(std::shared_ptr<MapAppModule> appModule) { _appModule = std::move(appModule); }
    std::shared_ptr<MapAppModule> const& getAppModule() const { return _appModule; }

    // The manager made under that name, or a new one from the protocol
    // table. Throws sdk::QMUnavailableException "-No matching manager found"
    // for a name without a row, storing nothing.
    std::shared_ptr<sdk::ManagerProtocol> getManagerProtocol(std::string const& name) override;
    // The same by class name; null, storing nothing, for a name without a row.
    std::shared_ptr<sdk::ManagerProtocol> getManager(std::string const& className);

    // Each throws sdk::QMInitializeException unless the engine runs.
    // The first view's disk cache (they share one); nothing without views.
    void clearDiskCache();
    // Nothing for a name without a view.
    void clearMemoryCache(std::string const& viewName);
    void clearViewInfoCaches();
    // In the next frame: the render view, its event mediator and shared
    // board, then the connector's entry (when there is a connector).
    void removeRenderView(std::string const& viewName, std::shared_ptr<NativeConnector> connector);

    // Components are clamped to 0..1 (NaN counts as 0) before packing.
    static image::Color uiColorToNative(platform::Color const& color);
    // Into [0, 2π), as the views' angles are documented: whole turns come
    // off, a negative result gets one turn added, 2π and -0 are 0. NaN
    // stays NaN.
    static double normalizeAngle(double radians);
    // Runs body; an exception from it fills `error` (when given) and is not
    // passed on. The answer is true either way: callers read the error slot.
    static bool catchException(std::function<void()> const& body, std::optional<BridgeError>* error);

private:
    std::shared_ptr<sdk::ManagerProtocol> made(std::string const& name,
                                               std::unordered_map<std::string, Maker> const& table);

    std::shared_ptr<MapAppModule> _appModule;
    Makers _makers;
    std::unordered_map<std::string, std::shared_ptr<sdk::ManagerProtocol>> _managers;
};

}  // namespace varmo::bridge
