#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "varmo/app/api/IApiObject.h"

namespace varmo::geometry::label {
class IPointLabel;
}

namespace varmo::app::api::label {
class API_Badge;
}

namespace varmo::app::api::label::component {

// The drawn look of one POI: its one drawn label with the icon and text images
// of each level range, and the badges its style defines. Built on the
// background worker, then bound by the POI on the render thread.
class IPointLabelComponents : public IApiObject {
public:
    using BadgeTable = std::map<std::string, std::shared_ptr<API_Badge>>;
    using LabelPtr = std::shared_ptr<geometry::label::IPointLabel>;

    // Below it the POI is not handed to placement.
    virtual std::int32_t getMinLevel() const = 0;
    // Null before initialisation, after release and after a failed build.
    virtual LabelPtr const& getLabel() const = 0;
    // The label to place this frame, with the look of the current level.
    virtual LabelPtr const& getDrawableLabel() = 0;
    virtual void showBadge(std::string const& id) = 0;
    virtual void hideBadge(std::string const& id) = 0;
    virtual void showAllBadge() = 0;
    virtual void hideAllBadge() = 0;
    // The style badges of the look drawn now.
    virtual BadgeTable const& getBadgeTable() const = 0;
    // Shows here the style badges shown in `other`, by id.
    virtual void inheritProperties(IPointLabelComponents const& other) = 0;
    // The next drawing plays the entrance of icon and text.
    virtual void setFirstEntrance() = 0;
};

}  // namespace varmo::app::api::label::component
