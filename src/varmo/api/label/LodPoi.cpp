/*
 * Builds a LOD POI on PoiItemBase with two fixed choices, the Lod layer type and Silent badge
 * checks, where Poi takes Label and Reported. The view is passed along as a weak pointer.
 */
#include "varmo/api/label/LodPoi.h"

#include <utility>

namespace varmo::sdk {

LodPoi::LodPoi(std::string layerID, std::string itemID, bool badgeAddable, std::weak_ptr<ViewBase> view)
    : PoiItemBase(std::move(layerID), std::move(itemID), badgeAddable, std::move(view), LabelLayerType::Lod,
                  BadgeChecks::Silent) {}

std::shared_ptr<LodPoi> LodPoi::create(std::string layerID, std::string itemID, bool badgeAddable,
                                       std::weak_ptr<ViewBase> view) {
    return detail::Creation<LodPoi>::make(std::move(layerID), std::move(itemID), badgeAddable,
                                          std::move(view));
}

}  // namespace varmo::sdk
