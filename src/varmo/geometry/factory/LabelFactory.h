#pragma once

#include <memory>

namespace varmo::physics::label {
struct LabelData;
}
namespace varmo::physics::label::policy {
class ILabelPolicy;
struct PolicyData;
}  // namespace varmo::physics::label::policy
namespace varmo::scene::label {
class ILabelManager;
struct Labels;
}  // namespace varmo::scene::label
namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::label {
class IPointLabel;
class PolylineLabel;
namespace badge {
class IBadge;
struct BadgeData;
}  // namespace badge
}  // namespace varmo::geometry::label

namespace varmo::geometry::factory {

// Makes the label records and label objects of the geometry side.
class LabelFactory {
public:
    // The view's label manager, not yet initialised.
    static std::shared_ptr<scene::label::ILabelManager> CreateLabelManager(view::IRenderView* view);
    // Empty label and group lists.
    static std::shared_ptr<scene::label::Labels> CreateLabels();
    static std::shared_ptr<label::badge::IBadge> CreateBadge(label::badge::BadgeData const& data);
    static std::shared_ptr<physics::label::LabelData> CreateLabelData();
    // A point label of the view, without style.
    static std::shared_ptr<label::IPointLabel> CreatePointLabel(view::IRenderView const& view);
    // A polyline label of the view, without line or style.
    static std::shared_ptr<label::PolylineLabel> CreatePolylineLabel(view::IRenderView const& view);
    // A label policy of the view with its collector and competition deployer.
    static std::shared_ptr<physics::label::policy::ILabelPolicy> CreatePolicy(
        view::IRenderView* view, physics::label::policy::PolicyData const& data);
};

}  // namespace varmo::geometry::factory
