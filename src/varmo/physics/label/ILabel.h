#pragma once

#include <cstdint>
#include <memory>

#include "varmo/base/object/IObject.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/physics/label/HeightParam.h"
#include "varmo/physics/label/LabelData.h"
#include "varmo/physics/label/SceneTypes.h"

// A label's icon and text are geometry's; the contract only names them.
namespace varmo::geometry::label {
class IIcon;
class IText;
}  // namespace varmo::geometry::label

namespace varmo::physics::label {

namespace policy {
class ILabelPolicy;
}

// The contract of every label, point or polyline. Policies, collectors and
// chunks hold labels raw for a frame; label sources own them.
class ILabel : public base::object::IObject {
public:
    // Recomputes the 3-D and the screen position for this frame.
    virtual void updateScreenPosition(HeightParam const& param) = 0;
    virtual void updateTerrainHeight() = 0;
    virtual void updateTerrainHeight(scene::terrain::TileKey const& tileKey) = 0;
    virtual void reset() = 0;
    // Whether the label's screen box touches the rectangle (inclusive).
    virtual bool isInViewBound(math::algebra::Vector2T<float, float> const& viewMin,
                               math::algebra::Vector2T<float, float> const& viewMax) const = 0;
    virtual void skipEntrance() = 0;
    // Not shown yet since creation or since it last left.
    virtual bool isEntrance() const = 0;
    virtual void setEntrance(bool entrance) = 0;
    virtual void setCompleteIconEntrance(bool complete) = 0;
    virtual bool getCompleteIconEntrance() const = 0;
    virtual void setCompleteTextEntrance(bool complete) = 0;
    virtual bool getCompleteTextEntrance() const = 0;
    virtual math::algebra::Vector2T<float, float> const& getScreenPosition() const = 0;
    virtual void setScreenPosition(math::algebra::Vector2T<float, float> const& position) = 0;
    // Map position in EPSG:3857 metres.
    virtual math::algebra::Vector2T<double, double> const& getPosition() const = 0;
    virtual math::algebra::Vector3T<double, double> const& getPosition3d() const = 0;
    virtual void setPosition(math::algebra::Vector2T<double, double> const& position) = 0;
    // Height above the terrain, before the height scale.
    virtual float const& getHeight() const = 0;
    virtual void setHeight(float const& height) = 0;
    virtual float const& getTerrainHeight() const = 0;
    virtual void setTerrainHeight(float const& height) = 0;
    virtual LabelData const& getData() const = 0;
    virtual void setData(LabelData const& data) = 0;
    virtual void setScore(long long score) = 0;
    virtual geometry::label::IIcon& getIcon() = 0;
    virtual geometry::label::IIcon const& getConstIcon() const = 0;
    virtual geometry::label::IText& getText() = 0;
    virtual geometry::label::IText const& getConstText() const = 0;
    virtual void updateViewScale() = 0;
    virtual bool getClickable() const = 0;
    virtual void setClickable(bool clickable) = 0;
    // The copy that plays the exit animations after the label has gone.
    virtual std::shared_ptr<ILabel> getTransitionLabel() = 0;
    virtual void setPixelOffset(math::algebra::Vector2T<float, float> const& offset) = 0;
    virtual math::algebra::Vector2T<float, float> const& getPixelOffset() const = 0;
    virtual math::algebra::Vector2T<float, float> getScaledPixelOffset() const = 0;
    virtual void setPolicy(policy::ILabelPolicy* policy) = 0;
    virtual policy::ILabelPolicy* getPolicy() const = 0;
    virtual void setCompetitionWeight(float weight) = 0;
    virtual float getCompetitionWeight() const = 0;
};

}  // namespace varmo::physics::label
