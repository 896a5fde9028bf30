#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::geometry::style {
class IStyles;
}

namespace varmo::geometry::line {

// A route line as the geometry side receives it: polylines in projected map
// coordinates, each with a style index into the route's style group. It is
// filled once (every addLine, then setStyles) and then only read.
class LineInfo : public base::object::ObjectBase<base::object::IObject> {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;

    explicit LineInfo(std::string const& name) : _name(name) {}

    // A polyline of fewer than two points is ignored.
    void addLine(std::vector<Vector2> const& points, unsigned char styleIndex);

    std::string const& getName() const { return _name; }
    std::uint32_t getLineCount() const { return _lineCount; }
    std::vector<std::vector<Vector2>> const& getLines() const { return _lines; }
    std::vector<std::uint8_t> const& getStyleIndices() const { return _styleIndices; }
    // Empty until the owner sets it.
    std::shared_ptr<style::IStyles> const& getStyles() const { return _styles; }
    void setStyles(std::shared_ptr<style::IStyles> const& styles) { _styles = styles; }

private:
    std::string _name;
    std::uint32_t _lineCount = 0;
    std::vector<std::vector<Vector2>> _lines;
    std::vector<std::uint8_t> _styleIndices;
    std::shared_ptr<style::IStyles> _styles;
};

}  // namespace varmo::geometry::line
