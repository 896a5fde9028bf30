#pragma once

#include <memory>
#include <string>

#include "varmo/base/object/IObject.h"

namespace varmo::geometry::style {

class IStylesSet;

// A view's styles sets by name, always with one called "default". Looked up
// from content workers while the render thread changes it.
class IStyleManager : public base::object::IObject {
public:
    virtual void initialize() = 0;
    virtual void release() = 0;
    // The first set of a name stays.
    virtual void addStylesSet(std::shared_ptr<IStylesSet> const& set) = 0;
    // Neither removal releases the set.
    virtual void removeStylesSet(std::string const& name) = 0;
    virtual void removeStylesSet(std::shared_ptr<IStylesSet> const& set) = 0;
    // The set of that name, else the "default" set (empty before initialize).
    virtual std::shared_ptr<IStylesSet> getStylesSet(std::string const& name) const = 0;
    virtual std::shared_ptr<IStylesSet> getDefaultStylesSet() const = 0;
    // Releases every set on the view's device and forgets them.
    virtual void clear() = 0;
};

}  // namespace varmo::geometry::style
