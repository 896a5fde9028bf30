#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/buffer/DFVertexT.h"
#include "varmo/geometry/line/renderable/IPatternToVertices.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::geometry::style::pattern {
class IPattern;
}

namespace varmo::geometry::line::renderable {

// One run's pattern sizes in map units. An image lies along the line the way
// it is read: its width along the direction of travel (its left edge
// behind), its height across (its top edge on the left of travel).
struct PatternDistance {
    using Vector2f = math::algebra::Vector2T<float, float>;

    // Across the line: the image's height; along it: its width.
    float patternBreadth = 0.0f;
    float patternLength = 0.0f;
    float symbolBreadth = 0.0f;
    float symbolLength = 0.0f;
    float gap = 0.0f;
    // Distance between the fronts of two consecutive patterns.
    float step = 0.0f;
    // Length walked since the last pattern.
    float carry = 0.0f;
    Vector2f patternRightBottomUv;
    Vector2f patternLeftTopUv;
    Vector2f symbolRightBottomUv;
    Vector2f symbolLeftTopUv;

    // sizeFactor turns image pixels, and the pattern's distance (half
    // points), into map units at the scale drawn.
    void initialize(style::pattern::IPattern const& pattern, float sizeFactor);
};

// A placed pattern, kept to position the run's symbol.
struct PatternInfo {
    math::algebra::Vector2T<float, float> position;
    math::algebra::Vector2T<float, float> axis;
    float backHeight = 0.0f;
    float frontHeight = 0.0f;
};

// Repeats each style's pattern image along the tessellated route at a fixed
// spacing, optionally pinned to the run's ends, with the symbol once on the
// middle pattern of a run. Quads outside the viewport are left out.
class PatternToP3T2 : public base::object::ObjectBase<IPatternToVertices> {
public:
    using Vector2f = math::algebra::Vector2T<float, float>;
    using Point = TesselatedPointT<float>;
    using Line = TesselatedLineT<float>;

    // The view is not owned and must outlive this object.
    explicit PatternToP3T2(view::IRenderView const& view);

    // A run whose pattern would repeat at no distance is left out with a log
    // line; quads stop, with one log line, where 16-bit indices run out.
    void makeVertices(std::vector<Line> const& lines, int count, std::uint16_t baseIndex) override;
    void fillVertices(base::container::ByteArray* vertexBytes,
                      base::container::ByteArray* indexBytes) const override;
    std::shared_ptr<graphics::buffer::VertexComponent const> getVertexComponent() const override {
        return vertexComponent;
    }
    int getVertexCount() const override { return static_cast<int>(vertices.size()); }
    int getIndexCount() const override { return static_cast<int>(indices.size()); }

    std::vector<buffer::P3T2VertexT<float>> const& getVertices() const { return vertices; }
    std::vector<std::uint16_t> const& getIndices() const { return indices; }

protected:
    virtual float _interpolateHeight(float /*t*/) { return 0.0f; }

private:
    bool _makeFirstPattern(Line const& line);
    void _makePattern(Line const& line, std::size_t first, std::size_t end);
    void _makeLastPattern(Line const& line);
    bool _makePatternRectangle(Point const& p, Point const& q, PatternDistance& pd, float reserve);
    void _fillPatternVertices(Vector2f const& position, PatternDistance const& pd);
    void _fillSymbolVertices(PatternInfo const& info, PatternDistance const& pd);
    bool _isInViewport(Vector2f const& position) const;
    void _setAxes(Vector2f const& direction);
    // False, with one log line per build, once the next quad would need an
    // index past 16 bits.
    bool _reserveQuad();
    void _addQuad(Vector2f const& c0, Vector2f const& along, Vector2f const& across, float back, float front,
                  Vector2f const& leftTop, Vector2f const& rightBottom);

    view::IRenderView const* view;
    std::vector<buffer::P3T2VertexT<float>> vertices;
    std::vector<std::uint16_t> indices;
    std::uint16_t baseIndex = 0;
    Vector2f alongAxis;
    Vector2f acrossAxis;
    std::shared_ptr<graphics::buffer::VertexComponent const> vertexComponent;
    float backHeight = 0.0f;
    float frontHeight = 0.0f;
    float endHeight = 0.0f;
    float startHeight = 0.0f;
    PatternDistance patternDistance;
    std::vector<PatternInfo> patternInfos;
    bool lastInView = false;
    style::pattern::IPattern const* runPattern = nullptr;
    // The index after the last quad, unwrapped.
    std::uint32_t nextIndex = 0;
    bool full = false;
};

}  // namespace varmo::geometry::line::renderable
