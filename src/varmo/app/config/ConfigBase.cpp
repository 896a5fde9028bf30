#include "varmo/app/config/ConfigBase.h"

namespace varmo::app::config {

ConfigBase::ConfigBase(IAppEngine* engine, view::IRenderView* view) : _view(view), _engine(engine) {}

void ConfigBase::initialize(ConfigData const& data) {
    if (_initialized) {
        return;
    }
    _configData = data;
    _doInitialize(data);
    _initialized = true;
}

void ConfigBase::release() {
    if (!_initialized) {
        return;
    }
    if (_enabled) {
        _doDisable();
        _enabled = false;
    }
    _doRelease();
    _initialized = false;
}

void ConfigBase::enable() {
    if (_enabled) {
        return;
    }
    _doEnable();
    _enabled = true;
}

void ConfigBase::disable() {
    if (!_enabled) {
        return;
    }
    _doDisable();
    _enabled = false;
}

}  // namespace varmo::app::config
