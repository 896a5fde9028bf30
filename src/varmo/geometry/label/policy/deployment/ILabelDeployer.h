#pragma once

#include <vector>

#include "varmo/base/object/IObject.h"

namespace varmo::physics::label {
class ILabel;
}
namespace varmo::view {
class IRenderView;
}
namespace varmo::geometry::label {
struct CompetitionInformation;
}  // namespace varmo::geometry::label

namespace varmo::geometry::label::policy::deployment {

// Places a policy's collected labels on the screen for one frame.
class ILabelDeployer : public base::object::IObject {
public:
    virtual void deploy(std::vector<physics::label::ILabel*> const& labels, view::IRenderView* view,
                        CompetitionInformation* info) = 0;
    // Labels whose icon was placed this frame, in placement order.
    virtual std::vector<physics::label::ILabel*> const& getIconRenderableLabels() const = 0;
    // Labels whose text was placed this frame, in placement order.
    virtual std::vector<physics::label::ILabel*> const& getTextRenderableLabels() const = 0;
    // Empties both lists, keeping their capacity.
    virtual void clear() = 0;
};

}  // namespace varmo::geometry::label::policy::deployment
