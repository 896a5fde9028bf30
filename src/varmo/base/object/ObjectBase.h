#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "varmo/base/object/IObject.h"

namespace varmo::base::object {

// Default behaviour for any interface derived from IObject; classes override
// what they actually support.
template <class I>
class ObjectBase : public I {
public:
    // Interfaces that add toString overloads (a tile system names a tile)
    // keep them visible beside this one.
    using I::toString;
    std::string toString() const override { throw std::logic_error("not implemented"); }
    std::shared_ptr<IObject> memberwiseClone() const override { return nullptr; }
};

}  // namespace varmo::base::object
