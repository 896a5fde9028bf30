#pragma once

#include <cstddef>
#include <vector>

#include "varmo/base/toolkit/Prefetch.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/physics/chunk/ILabelChunk.h"
#include "varmo/physics/label/ILabel.h"

namespace varmo::geometry::label::policy {

// Labels, their parts and their chunks live apart on the heap, and a pass
// over 10,000 of them waits on memory at each. A pass at label i asks for
// label i + kLabelsAhead, and for the parts and chunks of label
// i + kLabelsAhead / 2, whose own lines arrived meanwhile.
inline constexpr std::size_t kLabelsAhead = 8;

inline void prefetchLabel(physics::label::ILabel const* label) {
    base::toolkit::prefetch(label, 256);
}

inline void prefetchParts(physics::label::ILabel* label) {
    using base::toolkit::prefetch;
    IIcon const& icon = label->getIcon();
    IText const& text = label->getText();
    prefetch(&icon, 384);
    prefetch(&text, 384);
    prefetch(icon.getChunk().get(), 128);
    prefetch(text.getChunk().get(), 128);
}

// Both stages for the pass at `i` over `labels` walked from front to back.
inline void prefetchAhead(std::vector<physics::label::ILabel*> const& labels, std::size_t i) {
    if (i + kLabelsAhead < labels.size()) {
        prefetchLabel(labels[i + kLabelsAhead]);
    }
    if (i + kLabelsAhead / 2 < labels.size()) {
        prefetchParts(labels[i + kLabelsAhead / 2]);
    }
}

// The same for a pass walked from back to front, at `i`.
inline void prefetchBehind(std::vector<physics::label::ILabel*> const& labels, std::size_t i) {
    if (i >= kLabelsAhead) {
        prefetchLabel(labels[i - kLabelsAhead]);
    }
    if (i >= kLabelsAhead / 2) {
        prefetchParts(labels[i - kLabelsAhead / 2]);
    }
}

}  // namespace varmo::geometry::label::policy
