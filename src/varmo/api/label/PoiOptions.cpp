/*
 * Builds the texts, badges and options that describe a POI. Constructors are private, so callers
 * go through the create functions, which move their by-value arguments on to detail::Creation and
 * return shared pointers.
 */
#include "varmo/api/label/PoiOptions.h"

#include <utility>

namespace varmo::sdk {

PoiText::PoiText(std::string text, std::uint64_t styleIndex) : text_(std::move(text)), styleIndex_(styleIndex) {}

std::shared_ptr<PoiText> PoiText::create(std::string text, std::uint64_t styleIndex) {
    return detail::Creation<PoiText>::make(std::move(text), styleIndex);
}

PoiBadge::PoiBadge(std::string badgeID, platform::ImagePtr image, platform::Point offset, std::int64_t zOrder)
    : badgeID_(std::move(badgeID)), image_(std::move(image)), offset_(offset), zOrder_(zOrder) {}

std::shared_ptr<PoiBadge> PoiBadge::create(std::string badgeID, platform::ImagePtr image, platform::Point offset,
                                           std::int64_t zOrder) {
    return detail::Creation<PoiBadge>::make(std::move(badgeID), std::move(image), offset, zOrder);
}

PoiOptions::PoiOptions(std::string styleID) : styleID_(std::move(styleID)) {}

std::shared_ptr<PoiOptions> PoiOptions::create(std::string styleID) {
    return detail::Creation<PoiOptions>::make(std::move(styleID));
}

std::shared_ptr<PoiOptions> PoiOptions::create(std::string styleID, std::string poiID) {
    // Delegates to the one-argument create, so both forms start from the same defaults.
    auto options = create(std::move(styleID));
    // Assigning engages the optional even for "", which keeps an empty ID distinct from none.
    options->itemID_ = std::move(poiID);
    return options;
}

// Call order is list order; lists that texts() returned earlier are copies and don't grow.
void PoiOptions::addText(std::shared_ptr<PoiText> text) {
    texts_.push_back(std::move(text));
}

}  // namespace varmo::sdk
