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
// over 10,000 of them waits on memory at each. A placing pass at label i asks
// in three steps, each reading only what the step before asked for: for
// label i + kLabelsAhead itself, for the icon and text of label
// i + 2 * kLabelsAhead / 3 (found through its label) and for the chunks of
// label i + kLabelsAhead / 3 (found through its icon and text). The vertex
// pass reads no chunk, so it asks for the first two only.
inline constexpr std::size_t kLabelsAhead = 12;

inline void prefetchLabel(physics::label::ILabel const* label) {
    base::toolkit::prefetch(label, 256);
}

inline void prefetchParts(physics::label::ILabel* label) {
    base::toolkit::prefetch(&label->getIcon(), 384);
    base::toolkit::prefetch(&label->getText(), 384);
}

inline void prefetchChunks(physics::label::ILabel* label) {
    base::toolkit::prefetch(label->getIcon().getChunk().get(), 128);
    base::toolkit::prefetch(label->getText().getChunk().get(), 128);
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

// The placing steps at `i`, walked from front to back: the vertex pass's and
// the chunks.
inline void prefetchAhead(std::vector<physics::label::ILabel*> const& labels, std::size_t i) {
    prefetchVerticesAhead(labels, i);
    if (i + kLabelsAhead / 3 < labels.size()) {
        prefetchChunks(labels[i + kLabelsAhead / 3]);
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
