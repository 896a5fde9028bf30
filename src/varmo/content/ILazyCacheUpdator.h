#pragma once

#include <functional>
#include <memory>

#include "varmo/base/command/ICommand.h"
#include "varmo/base/object/IObject.h"
#include "varmo/content/LoadingOption.h"

namespace varmo::content {

// The owner of a request that accepts a stale disk-cache copy first and a
// refreshed object later. The content manager calls checkCache, removeTile and
// onLoadingComplete on the render thread.
class ILazyCacheUpdator : public base::object::IObject {
public:
    using Completion = std::function<void(std::shared_ptr<base::object::IObject>)>;

    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual bool isEnable() const = 0;
    // Keeps the refresh command of the tile, cancelling one already held.
    virtual void checkCache(LoadingTileKey const& tileKey,
                            std::shared_ptr<base::command::ICommand> const& command) = 0;
    // The refresh of the tile is over, whatever its outcome.
    virtual void removeTile(LoadingTileKey const& tileKey) = 0;
    // The function that receives the refreshed object.
    virtual std::shared_ptr<Completion> onLoadingComplete(LoadingTileKey const& tileKey) = 0;
};

}  // namespace varmo::content
