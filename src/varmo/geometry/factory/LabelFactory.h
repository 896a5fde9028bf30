#pragma once

#include <memory>

namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::label {
class ILabelManager;
class IPointLabel;
class PolylineLabel;
namespace policy {
class ILabelPolicy;
struct PolicyData;
}  // namespace policy
struct LabelData;
struct Labels;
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
    static std::shared_ptr<label::ILabelManager> CreateLabelManager(view::IRenderView* view);
    // Empty label and group lists.
    static std::shared_ptr<label::Labels> CreateLabels();
    static std::shared_ptr<label::badge::IBadge> CreateBadge(label::badge::BadgeData const& data);
    static std::shared_ptr<label::LabelData> CreateLabelData();
    // A point label of the view, without style.
    static std::shared_ptr<label::IPointLabel> CreatePointLabel(view::IRenderView const& view);
    // A polyline label of the view, without line or style.
    static std::shared_ptr<label::PolylineLabel> CreatePolylineLabel(view::IRenderView const& view);
    // A label policy of the view with its collector and competition deployer.
    static std::shared_ptr<label::policy::ILabelPolicy> CreatePolicy(view::IRenderView* view,
                                                                     label::policy::PolicyData const& data);
};

}  // namespace varmo::geometry::factory
