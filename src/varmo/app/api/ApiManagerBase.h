#pragma once

#include <memory>
#include <string>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

// The view event that tells a visibility change.
inline constexpr unsigned int kRenderViewVisibilityChanged = 8;

// The lifecycle every per-view manager shares: initialise once, enabled while
// its view is visible, released with the view. I is IApiManager or an
// interface derived from it (a manager that also receives touches). No lock:
// managers live on the render thread.
template <class I>
class ApiManagerBase : public base::event::EventDispatcherBase<I> {
public:
    ApiManagerBase(IAppEngine* engine, view::IRenderView* view, std::string const& name)
        : _renderView(view), _engine(engine), _name(name) {}

    // Runs no hook: an owner releases its managers before dropping them.
    ~ApiManagerBase() override {
        _renderView = nullptr;
        _visibleListener.reset();
    }

    ApiManagerBase(ApiManagerBase const&) = delete;
    ApiManagerBase& operator=(ApiManagerBase const&) = delete;

    // Once: listens to the view's visibility, then runs the hook. Enables
    // nothing and catches nothing.
    void initialize() override {
        if (_initialized) {
            return;
        }
        _visibleListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [this](base::event::Event const& event) { onChangedRenderViewVisible(event); });
        _renderView->addEventListener(kRenderViewVisibilityChanged, _visibleListener);
        _initialized = true;
        this->_doInitialize();
    }

    // Acts once, on an initialised manager that still has its view.
    void release() override {
        if (!_initialized || _renderView == nullptr) {
            return;
        }
        if (_enabled) {
            this->_doDisable();
            _enabled = false;
        }
        _initialized = false;
        this->_doRelease();
        _renderView->removeEventListener(kRenderViewVisibilityChanged, _visibleListener);
        _visibleListener.reset();
        _renderView = nullptr;
        _engine = nullptr;
    }

    // Neither enable nor disable looks at the initialised flag.
    void enable() override {
        if (_enabled) {
            return;
        }
        _enabled = true;
        this->_doEnable();
    }
    // The hook runs while the manager still counts as enabled.
    void disable() override {
        if (!_enabled) {
            return;
        }
        this->_doDisable();
        _enabled = false;
    }
    bool isEnable() const override { return _enabled; }
    std::string const& getName() const override { return _name; }

    // Follows the visibility of this manager's own view: enabled while it is
    // visible.
    void onChangedRenderViewVisible(base::event::Event const& event) {
        if (_renderView == nullptr || event.sender != _renderView) {
            return;
        }
        bool const visible = _renderView->getVisible();
        if (visible && !_enabled) {
            _enabled = true;
            this->_doEnable();
        } else if (!visible && _enabled) {
            this->_doDisable();
            _enabled = false;
        }
    }

    view::IRenderView* getRenderView() const { return _renderView; }
    IAppEngine* getEngine() const { return _engine; }
    bool isInitialized() const { return _initialized; }

protected:
    view::IRenderView* _renderView;
    IAppEngine* _engine;
    std::string _name;
    base::event::EventListenerPtr _visibleListener;
    bool _enabled = false;
    bool _initialized = false;
};

// The manager of class X registered with the view's view manager under
// X::GetName(); empty when the view has no view manager, no manager of that
// name, or one of another class. Each manager class answers its static
// Get(engine, view) with it.
template <class X>
std::shared_ptr<X> GetApiManager(IAppEngine* engine, view::IRenderView* view) {
    if (engine == nullptr) {
        return nullptr;
    }
    auto const& viewManager = engine->getViewManager(view);
    if (!viewManager) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<X>(viewManager->getApiManager(X::GetName()));
}

}  // namespace varmo::app::api
