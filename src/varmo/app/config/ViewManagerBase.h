#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/app/config/IViewManager.h"
#include "varmo/app/config/ViewControlData.h"
#include "varmo/app/config/ViewInfoData.h"
#include "varmo/base/object/ObjectBase.h"

namespace varmo::base::command {
class ICommand;
}
namespace varmo::content {
class ILazyCacheUpdator;
}
namespace varmo::content::reader {
class ITypeReader;
}
namespace varmo::graphics::effect {
class IEffectTechnique;
}
namespace varmo::scene::terrain {
class ITerrain;
}
namespace varmo::view {
class IRenderView;
}
namespace varmo::app {
class IAppEngine;
}

namespace varmo::app::config {

// The per-view builder and owner: it asks the view's content manager for the
// view-information document, rebuilds the view when the document arrives or
// is refreshed, keeps the registry of the view's API managers and tells the
// view's listeners whether the view was built (event 3), failed (4) or was
// updated (5). The kind of view is the subclass's business. Render thread
// only; no locks.
class ViewManagerBase : public base::object::ObjectBase<IViewManager> {
public:
    using ApiManagerPtr = std::shared_ptr<api::IApiManager>;
    using ConfigPtr = std::shared_ptr<IConfig>;
    using ObjectPtr = std::shared_ptr<base::object::IObject>;
    using Completion = std::function<void(ObjectPtr)>;

    static constexpr unsigned int kEventBuilt = 3;
    static constexpr unsigned int kEventFailed = 4;
    static constexpr unsigned int kEventUpdated = 5;

    // Neither is owned; both outlive the manager.
    ViewManagerBase(IAppEngine* engine, view::IRenderView* view);
    ~ViewManagerBase() override;
    ViewManagerBase(ViewManagerBase const&) = delete;
    ViewManagerBase& operator=(ViewManagerBase const&) = delete;

    // Drops any earlier load, refresh and build, then requests the view's
    // document; the API managers stay registered and enabled.
    void createView(std::shared_ptr<IViewInfo> const& viewInfo) override;
    // The lazy refresh's entry: applied once per createView at most.
    void updateView(std::shared_ptr<IViewInfo> const& viewInfo, ObjectPtr const& result) override;
    void removeConfig(std::string const&) override {}
    ConfigPtr getConfig() const override { return _baseConfig; }
    bool owesRetry() const override;
    ConfigPtr getOverlayConfig(std::string const& id) const override;
    StringList getOverlayIds() const override { return _overlayIds; }
    ViewInfoData getViewData() const override { return _viewData; }
    ViewControlData getViewControlData() const override { return _viewControlData; }
    std::shared_ptr<event::IAppEventManager> const& getAppEventManager() const override {
        return _appEventManager;
    }
    void addApiManager(ApiManagerPtr const& manager) override;
    ApiManagerPtr const& getApiManager(std::string const& name) const override;
    void removeApiManager(std::string const& name) override;
    StringList getAvailableStyleIds() const override { return _availableStyleIds; }
    void changeStyle(std::string const& styleId) override;
    void changeLabelScale(std::string const& scale) override;
    bool getState() const override { return _state; }

    // The completion of the document load for that view information.
    std::shared_ptr<Completion> onLoadingComplete(std::shared_ptr<IViewInfo> const& viewInfo);

    // Registered managers in the order they were added.
    std::list<ApiManagerPtr> const& getApiManagers() const { return _managers; }
    std::string const& getStyleId() const { return _styleId; }
    std::string const& getLabelScale() const { return _labelScale; }
    // Pending while the document load runs.
    std::shared_ptr<base::command::ICommand> const& getLoadingCommand() const { return _loadingCommand; }
    std::shared_ptr<content::ILazyCacheUpdator> const& getCacheUpdator() const { return _cacheUpdator; }

protected:
    // Creates the API managers of the view.
    virtual void _buildInteration() = 0;
    // Sets up the scene camera: a perspective lens with a vertical field of
    // view of about 36.87 degrees.
    virtual void _makeCamera();
    // Rebuilds the view from a result; true when it did.
    virtual bool _updateView(std::shared_ptr<IViewInfo> const& viewInfo, ObjectPtr const& result) = 0;
    virtual void _dispatchSuccess();
    // Tells the listeners of event 4 which document failed and why
    // (ViewFailureEvent); the view stays built when it still shows an
    // earlier document.
    virtual void _dispatchFailure();
    // Why the last document did not build the view, in a few words, as its
    // reader tells; empty when the reader cannot.
    std::string _failureReason() const;
    virtual void _dispatchUpdate();
    // Switches on again exactly what _disableAllManagers switched off.
    virtual void _enableAllManagers();
    // Switches off the managers that are on, remembering them.
    virtual void _disableAllManagers();

    // Registers, initialises and enables a manager made for the view; the
    // touch-interaction and gesture managers also start hearing the view's
    // touches. False when the registry refuses it (a name already taken).
    bool _registerAndEnable(ApiManagerPtr const& manager);
    // The end of a release: the event manager, the view's own technique and
    // terrain kept since initialize, and every manager list.
    void _releaseOwnedState();
    void _removeCommand();
    void _removeCacheUpdator();
    // Undoes a build: configurations, technique, terrain, event listeners.
    void _removeViewInfo();
    // Disables and enables again every enabled manager.
    void _resetUi();
    void _dispatchViewEvent(unsigned int type);

    view::IRenderView* _view;
    std::shared_ptr<content::reader::ITypeReader> _reader;
    IAppEngine* _engine;
    std::shared_ptr<event::IAppEventManager> _appEventManager;
    std::unordered_map<std::string, ApiManagerPtr> _managerRegistry;
    ConfigPtr _baseConfig;
    std::map<std::string, ConfigPtr> _overlayConfigs;
    std::list<ApiManagerPtr> _disabledManagers;
    std::list<ApiManagerPtr> _managers;
    std::shared_ptr<graphics::effect::IEffectTechnique> _savedTechnique;
    std::shared_ptr<graphics::effect::IEffectTechnique> _builtTechnique;
    std::shared_ptr<scene::terrain::ITerrain> _savedTerrain;
    std::shared_ptr<scene::terrain::ITerrain> _builtTerrain;
    ApiManagerPtr _emptyManager;
    ConfigPtr _emptyConfig;
    StringList _overlayIds;
    StringList _availableStyleIds;
    std::shared_ptr<base::command::ICommand> _loadingCommand;
    std::shared_ptr<content::ILazyCacheUpdator> _cacheUpdator;
    ViewInfoData _viewData;
    // The data and style of the document the view shows, while another is
    // loading: put back when that one fails.
    ViewInfoData _shownViewData;
    std::string _shownStyleId;
    // The address of the document asked for last.
    std::string _loadingAddress;
    // The view-information name of that document.
    std::string _loadingName;
    ViewControlData _viewControlData;
    std::string _styleId = "default";
    std::string _labelScale = "-2x";
    bool _state = false;
};

}  // namespace varmo::app::config
