#pragma once

#include <memory>

#include "varmo/base/object/IObject.h"

namespace varmo::geometry {

namespace label {
class ILabelManager;
}

// The per-view geometry manager: what the scene asks of it.
class IGeometryManager : public base::object::IObject {
public:
    // Empty while the view has no label manager.
    virtual std::shared_ptr<label::ILabelManager> const& getLabelManager() const = 0;
};

}  // namespace varmo::geometry
