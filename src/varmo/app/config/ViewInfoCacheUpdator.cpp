#include "varmo/app/config/ViewInfoCacheUpdator.h"

#include "varmo/app/config/IViewInfo.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/base/command/ICommand.h"

namespace varmo::app::config {

ViewInfoCacheUpdator::ViewInfoCacheUpdator(IViewManager* manager, std::shared_ptr<IViewInfo> viewInfo)
    : _manager(manager), _viewInfo(std::move(viewInfo)) {}

ViewInfoCacheUpdator::~ViewInfoCacheUpdator() = default;

void ViewInfoCacheUpdator::_dropCommand() {
    if (_command) {
        auto const command = std::move(_command);
        _command.reset();
        command->cancel();
    }
}

void ViewInfoCacheUpdator::enable() {
    if (_enabled) {
        return;
    }
    _enabled = true;
    _dropCommand();
}

void ViewInfoCacheUpdator::disable() {
    if (!_enabled) {
        return;
    }
    _enabled = false;
    _dropCommand();
}

void ViewInfoCacheUpdator::checkCache(content::LoadingTileKey const&,
                                      std::shared_ptr<base::command::ICommand> const& command) {
    _dropCommand();
    _command = command;
}

void ViewInfoCacheUpdator::removeTile(content::LoadingTileKey const&) {
    _dropCommand();
}

std::shared_ptr<ViewInfoCacheUpdator::Completion> ViewInfoCacheUpdator::onLoadingComplete(
    content::LoadingTileKey const&) {
    // Holds the updator: the content manager may outlive the manager's
    // reference to it, and a late call must still find the disabled flag.
    std::shared_ptr<ViewInfoCacheUpdator> self = weak_from_this().lock();
    return std::make_shared<Completion>([self](std::shared_ptr<base::object::IObject> result) {
        if (!self) {
            return;
        }
        if (self->_enabled && self->_command && !self->_command->isCancelled()) {
            self->_manager->updateView(self->_viewInfo, result);
        }
        self->_command.reset();
    });
}

}  // namespace varmo::app::config
