#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "varmo/base/object/IObject.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::scene::traverser {
class IShapeCollector;
}

// The transitions and their styles are geometry's; the contract only names
// them.
namespace varmo::geometry::label::transition {
class ILabelTransition;
}  // namespace varmo::geometry::label::transition
namespace varmo::geometry::style {
struct TransitionData;
}  // namespace varmo::geometry::style
namespace varmo::physics::label::policy {
class ILabelPolicy;
}  // namespace varmo::physics::label::policy

namespace varmo::scene::label {

class ILabelLayer;
class ILabelsContainer;
struct StencilGeometry;

// The per-view label manager: places and draws the view's labels once per
// drawn frame and owns what the label parts share (transitions, font scale,
// stencil areas).
class ILabelManager : public base::object::IObject {
public:
    using PolicyTable = std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>;
    using StencilGeometryTable = std::map<std::string, std::shared_ptr<StencilGeometry>>;
    using CollectorTable = std::map<std::string, std::shared_ptr<traverser::IShapeCollector>>;
    // Entrance and exit transition.
    using TransitionPair = std::pair<geometry::label::transition::ILabelTransition*,
                                     geometry::label::transition::ILabelTransition*>;

    virtual void exitShape(ILabelsContainer const& container) = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual void initialize() = 0;
    virtual void release() = 0;
    virtual void addLabelLayer(std::string const& id, std::shared_ptr<ILabelLayer> const& layer) = 0;
    virtual void removeLabelLayer(std::string const& id) = 0;
    virtual void extractShape(CollectorTable& collectors) = 0;
    // Labels on the tile take the terrain's new heights.
    virtual void updateTerrainHeight(terrain::TileKey const& tileKey) = 0;
    virtual void addPolicy(std::shared_ptr<physics::label::policy::ILabelPolicy> const& policy) = 0;
    virtual void removePolicy(std::string const& name) = 0;
    virtual std::shared_ptr<physics::label::policy::ILabelPolicy> const& getPolicy(
        std::string const& name) const = 0;
    virtual void needSortingPolicy() = 0;
    virtual PolicyTable const& getPolicyTable() const = 0;
    virtual void clearAllTransitionLabels() = 0;
    virtual void addStencilGeometry(std::string const& id,
                                    std::shared_ptr<StencilGeometry> const& geometry) = 0;
    virtual StencilGeometryTable& getStencilGeoemtryTable() = 0;
    virtual void removeStencilGeometry(std::string const& id) = 0;
    // Throw std::out_of_range for a type of 3 or more.
    virtual TransitionPair getIconTransition(geometry::style::TransitionData const& data) const = 0;
    virtual TransitionPair getTextTransition(geometry::style::TransitionData const& data) const = 0;
    // Safe to call from the threads that build labels.
    virtual void setFontScale(float scale) = 0;
    virtual float getFontScale() const = 0;
    virtual void setId(std::string const& name) = 0;
    virtual std::string getId() const = 0;
    // The scene layers the labels are drawn into, front first: the ones a
    // pick of a label looks at.
    virtual std::vector<std::string> getLayerIds() const = 0;
    // Something the placed labels depend on changed outside the label
    // sources' hand-over (content arrived, a label was changed in place):
    // the next drawn frame places every label again instead of keeping the
    // last placement.
    virtual void noteLabelsChanged() {}
};

}  // namespace varmo::scene::label
