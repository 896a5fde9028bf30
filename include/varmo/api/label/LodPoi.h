#pragma once

#include <memory>
#include <string>

#include "varmo/api/label/PoiItemBase.h"
#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

/// A host's handle to a POI of a level-of-detail label layer: a POI without
/// movement, position, orientation, offset or sharing. Badge requests its
/// record refuses are ignored without a message.
class LodPoi final : public detail::PoiItemBase {
public:
    /// Made by a level-of-detail label layer. `badgeAddable` is recorded and
    /// not consulted.
    static std::shared_ptr<LodPoi> create(std::string layerID, std::string itemID, bool badgeAddable,
                                          std::weak_ptr<ViewBase> view);

private:
    friend class detail::Creation<LodPoi>;
    LodPoi(std::string layerID, std::string itemID, bool badgeAddable, std::weak_ptr<ViewBase> view);
};

}  // namespace varmo::sdk
