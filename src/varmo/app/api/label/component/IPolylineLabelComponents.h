#pragma once

#include <cstdint>
#include <memory>

#include "varmo/app/api/IApiObject.h"

namespace varmo::geometry::label {
class IPolylineLabel;
}

namespace varmo::app::api::label::component {

// The drawn look of one wave text: its drawn label with the laid-out text of
// each level range. Built on the background worker, then bound by the wave
// text on the render thread.
class IPolylineLabelComponents : public IApiObject {
public:
    using LabelPtr = std::shared_ptr<geometry::label::IPolylineLabel>;

    // Below it the wave text is not handed to placement.
    virtual std::int32_t getMinLevel() const = 0;
    // Null before initialisation, after release and after a failed build.
    virtual LabelPtr const& getLabel() const = 0;
    // The label to place this frame, with the text of the current level.
    virtual LabelPtr const& getDrawableLabel() = 0;
};

}  // namespace varmo::app::api::label::component
