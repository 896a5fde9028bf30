#pragma once

#include <string>
#include <utility>

namespace varmo::content {

// The name under which a reader registers and by which a request selects it.
// Equal when the names are equal; ordered byte-wise by name.
class ContentType {
public:
    ContentType() : _name("unknown") {}
    // Implicit, so a reader's type name can be passed where a type is expected.
    ContentType(std::string name) : _name(std::move(name)) {}
    ContentType(char const* name) : _name(name) {}

    std::string const& getName() const noexcept { return _name; }

    bool operator==(ContentType const& o) const noexcept { return _name == o._name; }
    bool operator!=(ContentType const& o) const noexcept { return _name != o._name; }
    bool operator<(ContentType const& o) const noexcept { return _name.compare(o._name) < 0; }

private:
    std::string _name;
};

}  // namespace varmo::content
