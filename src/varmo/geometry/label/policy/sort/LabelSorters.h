#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/label/policy/sort/ILabelSorter.h"

namespace varmo::physics::label::policy {
class ILabelPolicy;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::label::policy::sort {

// Highest score first; equal scores end in no defined order.
class HighPriorityRankSorter : public base::object::ObjectBase<ILabelSorter> {
public:
    void sort(std::vector<physics::label::ILabel*>* labels) override;

private:
    // Each label's score read once, beside it, for the sort to compare; kept
    // between frames so a frame allocates nothing.
    std::vector<std::pair<std::int64_t, physics::label::ILabel*>> _keyed;
};

// Screen rows one integer pixel high from the bottom of the view upwards,
// left to right within a row.
class ShortestDistanceFromLeftBottomSorter : public base::object::ObjectBase<ILabelSorter> {
public:
    explicit ShortestDistanceFromLeftBottomSorter(view::IRenderView* view) : _renderView(view) {}

    void sort(std::vector<physics::label::ILabel*>* labels) override;
    // Kept for its owner; the order needs no view.
    view::IRenderView* getRenderView() const { return _renderView; }

private:
    view::IRenderView* _renderView;
};

class LabelSorterFactory {
public:
    // Sorter type 1 of the policy's data sorts by screen rows; any other
    // value by rank.
    static std::shared_ptr<ILabelSorter> CreateLabelSorter(view::IRenderView* view,
                                                           physics::label::policy::ILabelPolicy* policy);
};

}  // namespace varmo::geometry::label::policy::sort
