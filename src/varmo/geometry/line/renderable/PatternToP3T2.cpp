#include "varmo/geometry/line/renderable/PatternToP3T2.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/style/IStyle.h"
#include "varmo/geometry/style/pattern/IPattern.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::line::renderable {

static_assert(std::endian::native == std::endian::little, "index bytes are written in native order");

namespace {

constexpr double kPointTolerance = 1e-7;
constexpr std::uint32_t kIndexLimit = 65536;

style::pattern::IPattern const* patternOf(style::IStyle const* style, int level) {
    if (style == nullptr) {
        return nullptr;
    }
    style::StyleData const* data = style->getData(level);
    return data != nullptr ? data->pattern.get() : nullptr;
}

bool samePoint(math::algebra::Vector2T<float, float> const& a, math::algebra::Vector2T<float, float> const& b) {
    return std::abs(static_cast<double>(a.x) - b.x) <= kPointTolerance &&
           std::abs(static_cast<double>(a.y) - b.y) <= kPointTolerance;
}

}  // namespace

void PatternDistance::initialize(style::pattern::IPattern const& pattern, float sizeFactor) {
    auto const& data = pattern.getPatternData();
    float const imageWidth = data.image ? static_cast<float>(data.image->getWidth()) : 0.0f;
    float const imageHeight = data.image ? static_cast<float>(data.image->getHeight()) : 0.0f;
    // The gap and the images at one scale, so that the gap between two
    // copies on the screen is the distance asked for.
    gap = data.distance * sizeFactor;
    patternLength = imageWidth * sizeFactor;
    patternBreadth = imageHeight * sizeFactor;
    step = patternLength + gap;
    patternRightBottomUv = pattern.getRightBottomUv();
    patternLeftTopUv = pattern.getLeftTopUv();
    if (data.symbol) {
        symbolLength = static_cast<float>(data.symbol->getWidth()) * sizeFactor;
        symbolBreadth = static_cast<float>(data.symbol->getHeight()) * sizeFactor;
        symbolRightBottomUv = pattern.getSymbolRightBottomUv();
        symbolLeftTopUv = pattern.getSymbolLeftTopUv();
    }
    carry = 0.0f;
}

PatternToP3T2::PatternToP3T2(view::IRenderView const& renderView)
    : view(&renderView), vertexComponent(graphics::buffer::VertexComponentPreset::GetPT()) {}

void PatternToP3T2::makeVertices(std::vector<Line> const& lines, int count, std::uint16_t base) {
    baseIndex = base;
    nextIndex = base;
    full = false;
    vertices.clear();
    indices.clear();
    if (count <= 0) {
        return;
    }
    auto const& terrain = view->getSceneManager()->getTerrain();
    auto const tiles = terrain ? terrain->getTileSystem() : nullptr;
    int const level = tiles ? tiles->getCurrentLevel() : 0;
    auto const* device = view->getGraphicsDevice();
    double const ratio = device != nullptr ? static_cast<double>(device->getInfo().densityRatio) : 1.0;
    auto const sizeFactor = static_cast<float>(view->getDistancePerPixel() * ratio);

    auto const runOf = [&](std::size_t first, std::size_t end) {
        Line const& head = lines[first];
        runPattern = patternOf(head.style, level);
        patternInfos.clear();
        patternDistance.initialize(*runPattern, sizeFactor);
        if (!(patternDistance.step > 0.0f) || !std::isfinite(patternDistance.step)) {
            // Nothing to space the copies by: the run would never end.
            common::log2Warn(common::kTagCore, "route pattern without size or spacing (step %g) left out",
                             static_cast<double>(patternDistance.step));
            return;
        }
        bool const pinned = _makeFirstPattern(head);
        std::size_t s = pinned ? 2 : 1;
        if (pinned && end - first == 1 && head.points.size() == 2) {
            _fillPatternVertices(head.points[1].position, patternDistance);
        } else {
            for (std::size_t i = first; i + 1 < end; ++i) {
                _makePattern(lines[i], s, lines[i].points.size());
                s = 1;
            }
            Line const& last = lines[end - 1];
            if (last.points.size() < 2) {
                throw std::out_of_range("vector");
            }
            _makePattern(last, s, last.points.size() - 1);
            _makeLastPattern(last);
        }
        if (patternInfos.size() >= 3 && runPattern->getPatternData().symbol) {
            _fillSymbolVertices(patternInfos[patternInfos.size() / 2], patternDistance);
        }
    };

    std::size_t const n = static_cast<std::size_t>(count);
    std::size_t runFirst = 0;
    bool inRun = false;
    for (std::size_t i = 0; i < n; ++i) {
        Line const& line = lines.at(i);
        auto const* pattern = patternOf(line.style, level);
        if (inRun) {
            Line const& prev = lines[i - 1];
            bool const continues = pattern != nullptr && pattern == patternOf(prev.style, level) &&
                                   prev.style->getSize().x == line.style->getSize().x && !prev.points.empty() &&
                                   !line.points.empty() &&
                                   samePoint(prev.points.back().position, line.points.front().position);
            if (continues) {
                continue;
            }
            runOf(runFirst, i);
            inRun = false;
        }
        if (pattern != nullptr) {
            runFirst = i;
            inRun = true;
        }
    }
    if (inRun) {
        runOf(runFirst, n);
    }
}

void PatternToP3T2::_setAxes(Vector2f const& direction) {
    alongAxis = direction * patternDistance.patternLength;
    acrossAxis = Vector2f(direction.y, -direction.x) * patternDistance.patternBreadth;
}

bool PatternToP3T2::_makeFirstPattern(Line const& line) {
    if (!runPattern->getPatternData().pinStart) {
        return false;
    }
    if (line.points.size() < 2) {
        throw std::out_of_range("vector");
    }
    Point p0 = line.points[0];
    Point p1 = line.points[1];
    _setAxes(p0.direction);
    Vector2f const half = alongAxis * 0.5f;
    lastInView = _isInViewport(p0.position);
    backHeight = frontHeight = _interpolateHeight(0.0f);
    _fillPatternVertices(p0.position + half, patternDistance);
    p0.position += half;
    p1.distance -= patternDistance.patternLength * 0.5f;
    float const reserve = line.points.size() == 2 ? 0.85f * patternDistance.patternLength : 0.0f;
    _makePatternRectangle(p0, p1, patternDistance, reserve);
    return true;
}

void PatternToP3T2::_makePattern(Line const& line, std::size_t first, std::size_t end) {
    if (first >= end) {
        return;
    }
    lastInView = _isInViewport(line.points.at(first - 1).position);
    for (std::size_t i = first; i < end; ++i) {
        _makePatternRectangle(line.points[i - 1], line.points.at(i), patternDistance, 0.0f);
    }
}

void PatternToP3T2::_makeLastPattern(Line const& line) {
    Point const& q = line.points[line.points.size() - 1];
    Point const& p = line.points[line.points.size() - 2];
    if (runPattern->getPatternData().pinEnd) {
        if (!_makePatternRectangle(p, q, patternDistance, 0.5f * patternDistance.patternLength)) {
            _setAxes(q.direction);
        }
        _fillPatternVertices(q.position, patternDistance);
    } else {
        _makePatternRectangle(p, q, patternDistance, 0.0f);
    }
    patternDistance.carry = 0.0f;
}

bool PatternToP3T2::_makePatternRectangle(Point const& p, Point const& q, PatternDistance& pd, float reserve) {
    float const length = q.distance;
    float const a = static_cast<float>(static_cast<double>(length) - reserve) + pd.carry;
    float const n = a / pd.step;
    bool const endInView = _isInViewport(q.position);
    if (n < 1.0f) {
        pd.carry = a;
        return false;
    }
    Vector2f const& d = q.direction;
    float const o = pd.step - pd.carry;
    Vector2f const front = p.position + d * o;
    _setAxes(d);
    startHeight = p.height;
    endHeight = q.height;
    float const t = o / length;
    float const h = pd.patternLength / length;
    float const k = std::floor(n);
    // Counted in integers: a float counter stops growing at 2^24 and a long
    // segment with a fine spacing would never end.
    auto const count = static_cast<std::int64_t>(std::min(k, 4.0e9f));
    bool const allInView = endInView && lastInView;
    for (std::int64_t j = 0; j < count && !full; ++j) {
        auto const i = static_cast<float>(j);
        Vector2f const at = front + d * (i * pd.step);
        if (!allInView && !_isInViewport(at)) {
            continue;
        }
        float const ti = t + i * pd.step / length;
        frontHeight = _interpolateHeight(ti);
        backHeight = _interpolateHeight(std::max(ti - h, 0.0f));
        _fillPatternVertices(at, pd);
    }
    lastInView = endInView;
    pd.carry = (n - k) * pd.step;
    return true;
}

bool PatternToP3T2::_reserveQuad() {
    if (nextIndex + 4 > kIndexLimit) {
        if (!full) {
            common::log2Warn(common::kTagCore, "route pattern buffer full at %zu quads: the rest left out",
                             vertices.size() / 4);
        }
        full = true;
        return false;
    }
    return true;
}

void PatternToP3T2::_addQuad(Vector2f const& c0, Vector2f const& along, Vector2f const& across, float back,
                             float front, Vector2f const& leftTop, Vector2f const& rightBottom) {
    // The texture's u runs along the line, its v across it: the image's
    // left column behind, its top row (rightBottom's v) on the left of
    // travel, which `across` points away from.
    vertices.emplace_back(c0, back, leftTop.x, rightBottom.y);
    vertices.emplace_back(c0 + across, back, leftTop.x, leftTop.y);
    vertices.emplace_back(c0 + along, front, rightBottom.x, rightBottom.y);
    vertices.emplace_back(c0 + along + across, front, rightBottom.x, leftTop.y);
    std::uint16_t const b = baseIndex;
    for (int k : {0, 1, 2, 2, 1, 3}) {
        indices.push_back(static_cast<std::uint16_t>(b + k));
    }
    baseIndex = static_cast<std::uint16_t>(b + 4);
    nextIndex += 4;
}

void PatternToP3T2::_fillPatternVertices(Vector2f const& position, PatternDistance const& pd) {
    if (!_reserveQuad()) {
        return;
    }
    patternInfos.push_back({position, alongAxis, backHeight, frontHeight});
    Vector2f const c0 = position - alongAxis - acrossAxis * 0.5f;
    _addQuad(c0, alongAxis, acrossAxis, backHeight, frontHeight, pd.patternLeftTopUv, pd.patternRightBottomUv);
}

void PatternToP3T2::_fillSymbolVertices(PatternInfo const& info, PatternDistance const& pd) {
    if (!_reserveQuad()) {
        return;
    }
    Vector2f u = info.axis;
    float const l = u.normalize();
    Vector2f const along = u * pd.symbolLength;
    Vector2f const across = Vector2f(u.y, -u.x) * pd.symbolBreadth;
    Vector2f const front = info.position + u * ((pd.symbolLength - l) * 0.5f);
    Vector2f const c0 = front - along - across * 0.5f;
    _addQuad(c0, along, across, info.backHeight, info.frontHeight, pd.symbolLeftTopUv, pd.symbolRightBottomUv);
}

bool PatternToP3T2::_isInViewport(Vector2f const& position) const {
    auto const& centre = view->getReferenceCenter();
    auto const screen =
        view->project2d({centre.x + static_cast<double>(position.x), centre.y + static_cast<double>(position.y), 0.0});
    auto const& rect = view->getViewport().getRectangle();
    return rect.containPoint(math::algebra::Vector2T<double, double>(screen.x + rect.x, screen.y + rect.y));
}

void PatternToP3T2::fillVertices(base::container::ByteArray* vertexBytes,
                                 base::container::ByteArray* indexBytes) const {
    if (vertices.empty()) {
        return;
    }
    vertexBytes->writeBuffer(vertices.data(), static_cast<unsigned int>(vertices.size() * sizeof(vertices[0])));
    indexBytes->writeBuffer(indices.data(), static_cast<unsigned int>(indices.size() * sizeof(indices[0])));
}

}  // namespace varmo::geometry::line::renderable
