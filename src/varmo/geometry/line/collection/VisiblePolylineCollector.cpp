#include "varmo/geometry/line/collection/VisiblePolylineCollector.h"

#include <algorithm>
#include <stdexcept>

#include "varmo/geometry/line/LineInfo.h"
#include "varmo/geometry/line/lod/LodPolylineData.h"
#include "varmo/geometry/style/IStyle.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::line::collection {

namespace {

int currentTileLevel(view::IRenderView const& view) {
    auto const& terrain = view.getSceneManager()->getTerrain();
    auto const tiles = terrain ? terrain->getTileSystem() : nullptr;
    return tiles ? tiles->getCurrentLevel() : 0;
}

}  // namespace

double VisiblePolylineCollector::_pieceSum(lod::LodPolylineData const& data, int from, int to) {
    if (from < 0 || to >= static_cast<int>(data.distances.size())) {
        throw std::out_of_range("vector");
    }
    double s = 0.0;
    for (int k = from; k <= to; ++k) {
        s += data.distances[static_cast<std::size_t>(k)];
    }
    return s;
}

bool VisiblePolylineCollector::collect(lod::LodPolylineData const& data, LineInfo const& info,
                                       view::IRenderView const& view) {
    collectedCount = 0;
    // The map keeps its nodes from call to call; a segment that left the view
    // keeps an empty entry, which the walk below passes over.
    std::size_t entries = 0;
    for (auto& [key, runs] : visible) {
        runs.clear();
    }
    auto const& styles = info.getStyles();
    if (!data.boundNode || !styles) {
        return false;
    }
    data.boundNode->extractVisibleLines(visible, view.getSceneManager()->getCamera()->getFrustum());
    auto first = visible.end();
    for (auto it = visible.begin(); it != visible.end(); ++it) {
        if (!it->second.empty()) {
            if (entries++ == 0) {
                first = it;
            }
        }
    }
    if (entries == 0) {
        return false;
    }

    segmentFirst = segmentLast = runStart = 0;
    runEnd = -1;
    runLength = longestPart = 0.0;
    auto const* device = view.getGraphicsDevice();
    double const ratio = device != nullptr ? static_cast<double>(device->getInfo().densityRatio) : 1.0;
    double const scale = view.getDistancePerPixel() * ratio;
    int const level = currentTileLevel(view);

    auto const styleOf = [&](unsigned int key) {
        return styles->getStyle(data.styleIndices.at(key)).get();
    };
    auto const widthOf = [&](style::IStyle const* style) {
        style::StyleData const* d = style != nullptr ? style->getData(level) : nullptr;
        return d != nullptr ? static_cast<double>(d->width) * scale : 0.0;
    };

    unsigned int prevKey = first->first;
    style::IStyle* prevStyle = styleOf(prevKey);
    style::IStyle* style = prevStyle;
    double bestWidth = 0.0;
    double width = 0.0;
    bool emitted = false;
    for (auto it = first; it != visible.end(); ++it) {
        unsigned int const key = it->first;
        Runs& runs = it->second;
        if (runs.empty()) {
            continue;
        }
        style = styleOf(key);
        width = widthOf(style);
        auto const& segment = data.segments.at(key);
        segmentFirst = segment.first;
        segmentLast = segment.second;
        std::sort(runs.begin(), runs.end(),
                  [](std::pair<int, int> const& a, std::pair<int, int> const& b) { return a.first < b.first; });
        bool const next = key == prevKey + 1;
        if (next && style == prevStyle && runEnd + 1 == runs[0].first) {
            runEnd = runs[0].second;
            double const s = _stichingSegment(data, runs, width, prevStyle);
            if (s > longestPart) {
                longestPart = s;
                bestWidth = width;
            }
            runLength += s;
            emitted = false;
        } else if (next && width > runLength) {
            runEnd = runs[0].second;
            double const s = _stichingSegment(data, runs, width, style);
            if (s > longestPart) {
                longestPart = s;
                bestWidth = width;
                prevStyle = style;
            }
            runLength += s;
            emitted = false;
        } else {
            emitted = runEnd >= 0;
            if (emitted) {
                _makeVisibleLine(data, bestWidth, prevStyle);
            }
            runStart = runs[0].first;
            runEnd = runs[0].second;
            if (runs[0].first != segmentFirst) {
                runStart = runs[0].first - 1;
            }
            double const s = _stichingSegment(data, runs, width, style);
            runLength = longestPart = s;
            bestWidth = width;
            prevStyle = style;
        }
        prevKey = key;
    }
    if (runLength > width || emitted || entries == 1) {
        _makeVisibleLine(data, width, style);
    }
    return true;
}

double VisiblePolylineCollector::_stichingSegment(lod::LodPolylineData const& data, Runs& runs, double width,
                                                  style::IStyle* style) {
    double s = _pieceSum(data, runs[0].first, runs[0].second);
    for (std::size_t i = 1; i < runs.size(); ++i) {
        auto const& r = runs[i];
        int const e = runEnd;
        if (e + 1 == r.first) {
            s += _pieceSum(data, runStart == e ? e : e + 1, r.second);
            runEnd = r.second;
        } else {
            if (e != segmentLast) {
                // The run takes the piece that leaves it.
                runEnd = e + 1;
            }
            _makeVisibleLine(data, width, style);
            // ... and the next one starts with the piece that enters it.
            runStart = r.first - 1;
            runEnd = r.second;
            runLength = longestPart = _pieceSum(data, r.first - 1, r.second);
        }
    }
    return s;
}

void VisiblePolylineCollector::_makeVisibleLine(lod::LodPolylineData const& data, double width,
                                                style::IStyle* style) {
    if (runStart < 0 || runEnd < runStart || static_cast<std::size_t>(runEnd) >= data.points.size()) {
        throw std::out_of_range("vector");
    }
    if (collectedCount == collected.size()) {
        collected.emplace_back();
    }
    PolylineData& line = collected[collectedCount++];
    line.width = static_cast<float>(width);
    line.style = style;
    line.points.assign(data.points.begin() + runStart, data.points.begin() + runEnd + 1);
    line.heights.assign(line.points.size(), 0.0f);
}

}  // namespace varmo::geometry::line::collection
