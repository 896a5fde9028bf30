#pragma once

#include <vector>

#include "varmo/base/object/IObject.h"

namespace varmo::physics::label {
class ILabel;
}
namespace varmo::geometry::label::policy::sort {

// Puts collected labels into deployment order, in place.
class ILabelSorter : public base::object::IObject {
public:
    virtual void sort(std::vector<physics::label::ILabel*>* labels) = 0;
};

}  // namespace varmo::geometry::label::policy::sort
