#pragma once

#include <map>
#include <memory>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/content/ILazyCacheUpdator.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::scene::layer::policy {

class LayerPolicyBase;

// Through this the content manager refreshes a policy's tiles that were
// served from a stale disk-cache copy: it holds the refresh in flight for
// each tile and hands refreshed shapes to the policy while enabled.
class LayerCacheUpdator : public base::object::ObjectBase<content::ILazyCacheUpdator>,
                          public std::enable_shared_from_this<LayerCacheUpdator> {
public:
    using CommandPtr = std::shared_ptr<base::command::ICommand>;

    explicit LayerCacheUpdator(LayerPolicyBase* policy) : _policy(policy) {}

    void enable() override { _enabled = true; }
    void disable() override;
    bool isEnable() const override { return _enabled; }
    void checkCache(terrain::TileKey const& key, CommandPtr const& command) override;
    void removeTile(terrain::TileKey const& key) override;
    std::shared_ptr<Completion> onLoadingComplete(terrain::TileKey const& key) override;

    std::map<terrain::TileKey, CommandPtr> const& getRefreshCommands() const { return _refreshCommands; }

private:
    LayerPolicyBase* _policy;
    std::map<terrain::TileKey, CommandPtr> _refreshCommands;
    bool _enabled = false;
};

}  // namespace varmo::scene::layer::policy
