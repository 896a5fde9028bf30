/*
 * Constructs a new label-side object on each call and hands it over in a shared_ptr. Nothing is
 * kept here, so an object lives exactly as long as its holders want it.
 */
#include "varmo/geometry/factory/LabelFactory.h"

#include "varmo/geometry/label/LabelManager.h"

#include "varmo/geometry/label/PointLabel.h"
#include "varmo/geometry/label/PolylineLabel.h"
#include "varmo/geometry/label/badge/Badge.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/physics/label/LabelData.h"
#include "varmo/scene/label/Labels.h"

namespace varmo::geometry::factory {

std::shared_ptr<scene::label::Labels> LabelFactory::CreateLabels() {
    return std::make_shared<scene::label::Labels>();
}

std::shared_ptr<label::badge::IBadge> LabelFactory::CreateBadge(label::badge::BadgeData const& data) {
    return std::make_shared<label::badge::Badge>(data);
}

std::shared_ptr<physics::label::LabelData> LabelFactory::CreateLabelData() {
    return std::make_shared<physics::label::LabelData>();
}

// The view is passed on as a raw pointer, so this call takes no ownership of it.
std::shared_ptr<scene::label::ILabelManager> LabelFactory::CreateLabelManager(view::IRenderView* view) {
    return std::make_shared<label::LabelManager>(view);
}

std::shared_ptr<label::IPointLabel> LabelFactory::CreatePointLabel(view::IRenderView const& view) {
    return std::make_shared<label::PointLabel>(view);
}

// Returned as the concrete class, unlike the point label, so callers reach PolylineLabel's own
// members without a cast.
std::shared_ptr<label::PolylineLabel> LabelFactory::CreatePolylineLabel(view::IRenderView const& view) {
    return std::make_shared<label::PolylineLabel>(view);
}

// The result is typed by the physics side's interface, which keeps that side free of the geometry
// class behind it.
std::shared_ptr<physics::label::policy::ILabelPolicy> LabelFactory::CreatePolicy(
    view::IRenderView* view, physics::label::policy::PolicyData const& data) {
    return std::make_shared<label::policy::LabelPolicy>(view, data);
}

}  // namespace varmo::geometry::factory
