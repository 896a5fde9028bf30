#pragma once

#include <memory>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/content/ILazyCacheUpdator.h"

namespace varmo::app::config {

class IViewInfo;
class IViewManager;

// The lazy refresh of one view's view-information document: when the cached
// copy was stale, the content manager downloads a fresh one in the
// background and hands it here, and this passes it to the view manager. The
// document is not a tile: every tile key is ignored. Render thread only.
class ViewInfoCacheUpdator : public base::object::ObjectBase<content::ILazyCacheUpdator>,
                             public std::enable_shared_from_this<ViewInfoCacheUpdator> {
public:
    // Made with make_shared. The manager is not owned and outlives the updator's use: it disables
    // the updator before it goes.
    ViewInfoCacheUpdator(IViewManager* manager, std::shared_ptr<IViewInfo> viewInfo);
    ~ViewInfoCacheUpdator() override;

    // Either one drops (cancels) the pending refresh command when the flag
    // changes.
    void enable() override;
    void disable() override;
    bool isEnable() const override { return _enabled; }
    // Keeps the command, cancelling one already held.
    void checkCache(content::LoadingTileKey const& tileKey,
                    std::shared_ptr<base::command::ICommand> const& command) override;
    void removeTile(content::LoadingTileKey const& tileKey) override;
    // The refreshed result goes to the manager while this is enabled and its
    // command is pending and not cancelled.
    std::shared_ptr<Completion> onLoadingComplete(content::LoadingTileKey const& tileKey) override;

    std::shared_ptr<base::command::ICommand> const& getCommand() const { return _command; }

private:
    void _dropCommand();

    std::shared_ptr<base::command::ICommand> _command;
    IViewManager* _manager;
    std::shared_ptr<IViewInfo> _viewInfo;
    bool _enabled = false;
};

}  // namespace varmo::app::config
