#include "varmo/geometry/label/policy/sort/LabelSorters.h"

#include <algorithm>

#include "varmo/physics/label/ILabel.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"

namespace varmo::geometry::label::policy::sort {

// The same std::sort over the same comparisons as on the labels themselves,
// so labels of equal score end where they did before the scores were read
// out (a frame's winners must not depend on how the sort reads its keys).
void HighPriorityRankSorter::sort(std::vector<physics::label::ILabel*>* labels) {
    _keyed.clear();
    _keyed.reserve(labels->size());
    for (physics::label::ILabel* label : *labels) {
        _keyed.emplace_back(label->getData().score, label);
    }
    std::sort(_keyed.begin(), _keyed.end(), [](auto const& a, auto const& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < _keyed.size(); ++i) {
        (*labels)[i] = _keyed[i].second;
    }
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
