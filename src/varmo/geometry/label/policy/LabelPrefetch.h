#pragma once

#include <cstddef>
#include <vector>

#include "varmo/base/toolkit/Prefetch.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/physics/label/ILabel.h"

namespace varmo::geometry::label::policy {

// Labels and their parts live apart on the heap, and a pass over 10,000 of
// them waits on memory at each. The vertex pass at label i asks in two steps,
// each reading only what the step before asked for: for label i + kLabelsAhead
// itself and for the icon and text of label i + 2 * kLabelsAhead / 3 (found
// through its label); the collection asks for the label alone. The placing
// pass asks for nothing: there the steps' calls through each label and part
// cost more than they saved.
inline constexpr std::size_t kLabelsAhead = 12;

inline void prefetchLabel(physics::label::ILabel const* label) {
    base::toolkit::prefetch(label, 256);
}

inline void prefetchParts(physics::label::ILabel* label) {
    base::toolkit::prefetch(&label->getIcon(), 384);
    base::toolkit::prefetch(&label->getText(), 384);
}

// The vertex pass's steps at `i` over `labels` walked from front to back.
inline void prefetchVerticesAhead(std::vector<physics::label::ILabel*> const& labels, std::size_t i) {
    std::size_t const size = labels.size();
    if (i + kLabelsAhead < size) {
        prefetchLabel(labels[i + kLabelsAhead]);
    }
    if (i + 2 * kLabelsAhead / 3 < size) {
        prefetchParts(labels[i + 2 * kLabelsAhead / 3]);
    }
}

// The vertex pass's steps at `i`, walked from back to front.
inline void prefetchVerticesBehind(std::vector<physics::label::ILabel*> const& labels, std::size_t i) {
    if (i >= kLabelsAhead) {
        prefetchLabel(labels[i - kLabelsAhead]);
    }
    if (i >= 2 * kLabelsAhead / 3) {
        prefetchParts(labels[i - 2 * kLabelsAhead / 3]);
    }
}

}  // namespace varmo::geometry::label::policy
