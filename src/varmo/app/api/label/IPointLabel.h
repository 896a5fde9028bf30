#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/app/api/label/BadgeData.h"
#include "varmo/app/api/label/IBadge.h"
#include "varmo/app/api/label/PointLabelData.h"
#include "varmo/app/api/label/animation/PathData.h"
#include "varmo/app/api/label/style/IPointLabelStyle.h"
#include "varmo/app/api/shape/IShape.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::app::api::label {

// A POI as a level-of-detail layer holds it: visibility, look, record, score,
// clickability and badges.
class ILodPointLabel {
public:
    virtual ~ILodPointLabel() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isShow() const = 0;
    // The new look shows in a later frame, once built.
    virtual void changeStyle(std::shared_ptr<style::IPointLabelStyle> const& style, bool enableTransition) = 0;
    virtual void changeTextAndStyle(PointTextData const& texts,
                                    std::shared_ptr<style::IPointLabelStyle> const& style,
                                    bool enableTransition) = 0;
    virtual PointLabelData const& getLabelData() const = 0;
    virtual std::string const& getId() const = 0;
    virtual void setScore(std::int64_t score) = 0;
    virtual std::int64_t getScore() const = 0;
    virtual void setClickable(bool clickable) = 0;
    virtual bool getClickable() const = 0;
    // Never null: an id already held answers the badge held under it.
    virtual std::shared_ptr<IBadge> addBadge(BadgeData const& badge) = 0;
    virtual void removeBadge(std::string const& id) = 0;
    virtual void clearAllBadges() = 0;
    // Never null: an id not held answers a badge that draws nothing.
    virtual std::shared_ptr<IBadge> getBadge(std::string const& id) = 0;
    virtual void showStyleBadge(std::string const& id) = 0;
    virtual void hideStyleBadge(std::string const& id) = 0;
    virtual void showAllStyleBadge() = 0;
    virtual void hideAllStyleBadge() = 0;
};

// The engine-side object behind one host POI: a level-of-detail POI that
// also moves, turns, scales and leads other POIs.
class IPointLabel : public ILodPointLabel {
public:
    using Vector2 = math::algebra::Vector2T<float, float>;
    using Vector3 = math::algebra::Vector3T<double, double>;

    virtual void moveOnPath(animation::PathData const& path) = 0;
    // Also turns to the direction of travel.
    virtual void moveAndRotateOnPath(animation::PathData const& path) = 0;
    // Durations in milliseconds.
    virtual void moveTo(Vector3 const& position, std::uint32_t duration) = 0;
    virtual void rotateTo(float angle, std::uint32_t duration) = 0;
    virtual void scaleTo(Vector2 const& scale, std::uint32_t duration) = 0;
    // Followers are keyed by their own id; the leader's position reaches them.
    virtual void addPositionShareLabel(std::shared_ptr<IPointLabel> const& label) = 0;
    virtual void removePositionShareLabel(std::string const& id) = 0;
    // These also follow the leader's animated orientation.
    virtual void addTransformShareLabel(std::shared_ptr<IPointLabel> const& label) = 0;
    virtual void removeTransformShareLabel(std::string const& id) = 0;
    // Shapes that follow this label's position and animated orientation.
    virtual void addTransformShareShape(std::shared_ptr<shape::IShape> const& shape) = 0;
    virtual void removeTransformShareShape(std::string const& id) = 0;
    virtual void setPosition(Vector3 const& position) = 0;
    virtual Vector3 const& getPosition() const = 0;
    // Radians.
    virtual void setOrientation(float angle) = 0;
    virtual float getOrientation() const = 0;
    // Of the icon only.
    virtual void setScale(Vector2 const& scale) = 0;
    virtual Vector2 const& getScale() const = 0;
    // Screen pixels.
    virtual void setPixelOffset(Vector2 const& offset) = 0;
    virtual Vector2 getPixelOffset() const = 0;
    virtual void setAlpha(float alpha) = 0;
    virtual float getAlpha() const = 0;
    // The id of the layer that holds the POI.
    virtual std::string const& getGroupId() const = 0;
};

}  // namespace varmo::app::api::label
