#pragma once

#include <memory>
#include <string>

namespace varmo::base::object {

// Root of every engine object.
class IObject {
public:
    virtual ~IObject() = default;
    virtual std::string toString() const = 0;
    virtual std::shared_ptr<IObject> memberwiseClone() const = 0;
};

}  // namespace varmo::base::object
