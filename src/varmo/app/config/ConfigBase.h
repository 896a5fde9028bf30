#pragma once

#include <string>

#include "varmo/app/config/IConfig.h"
#include "varmo/base/object/ObjectBase.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::app {
class IAppEngine;
}

namespace varmo::app::config {

// The lifecycle of a configuration: the flags, the copy of its data and the
// hooks the concrete configurations fill.
class ConfigBase : public base::object::ObjectBase<IConfig> {
public:
    ConfigBase(IAppEngine* engine, view::IRenderView* view);

    void initialize(ConfigData const& data) override;
    void release() override;
    void enable() override;
    void disable() override;
    bool isEnable() const override { return _enabled; }
    std::string const& getName() const override { return _configData.name; }

    bool isInitialized() const { return _initialized; }
    ConfigData const& getConfigData() const { return _configData; }

protected:
    virtual void _doEnable() = 0;
    virtual void _doDisable() = 0;
    virtual void _doRelease() = 0;
    virtual void _doInitialize(ConfigData const& data) = 0;

    // Both outlive the view manager that owns the configuration.
    view::IRenderView* _view = nullptr;
    IAppEngine* _engine = nullptr;
    ConfigData _configData;
    bool _initialized = false;
    bool _enabled = false;
};

}  // namespace varmo::app::config
