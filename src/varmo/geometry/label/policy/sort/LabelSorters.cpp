#include "varmo/geometry/label/policy/sort/LabelSorters.h"

#include <algorithm>

#include "varmo/physics/label/ILabel.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"

namespace varmo::geometry::label::policy::sort {

void HighPriorityRankSorter::sort(std::vector<physics::label::ILabel*>* labels) {
    std::sort(labels->begin(), labels->end(),
              [](physics::label::ILabel const* a, physics::label::ILabel const* b) {
                  return a->getData().score > b->getData().score;
              });
}

void ShortestDistanceFromLeftBottomSorter::sort(std::vector<physics::label::ILabel*>* labels) {
    std::sort(labels->begin(), labels->end(),
              [](physics::label::ILabel const* a, physics::label::ILabel const* b) {
                  auto const& pa = a->getScreenPosition();
                  auto const& pb = b->getScreenPosition();
                  if (static_cast<int>(pa.y) != static_cast<int>(pb.y)) {
                      return pa.y > pb.y;
                  }
                  return pa.x < pb.x;
              });
}

std::shared_ptr<ILabelSorter> LabelSorterFactory::CreateLabelSorter(
    view::IRenderView* view, physics::label::policy::ILabelPolicy* policy) {
    if (policy->getPolicyData().sorterType == 1) {
        return std::make_shared<ShortestDistanceFromLeftBottomSorter>(view);
    }
    return std::make_shared<HighPriorityRankSorter>();
}

}  // namespace varmo::geometry::label::policy::sort
