#pragma once

#include <vector>

#include "varmo/base/object/IObject.h"

namespace varmo::physics::label {
class ILabel;
}
namespace varmo::geometry::label::policy::collection {

struct CollectorParam;

// Picks from a policy's labels the ones worth placing this frame and keeps
// them in deployment order.
class ILabelCollector : public base::object::IObject {
public:
    // Always false; the collected labels are read through getLabels.
    virtual bool collect(std::vector<physics::label::ILabel*> const& candidates,
                         CollectorParam const& param) = 0;
    virtual void invalidate() = 0;
    virtual void sort() = 0;
    // The label manager appends to and empties this list directly.
    virtual std::vector<physics::label::ILabel*>* getLabels() = 0;
    virtual void clear() = 0;

protected:
    virtual void _doCollect(std::vector<physics::label::ILabel*> const& candidates,
                            CollectorParam const& param) = 0;
};

}  // namespace varmo::geometry::label::policy::collection
