#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/GeometryCorpus.h"
#include "fixtures/Random.h"
#include "graphics/core/GraphicsDoubles.h"
#include "support/TestRenderView.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/line/LineInfo.h"
#include "varmo/geometry/line/collection/VisiblePolylineCollector.h"
#include "varmo/geometry/line/lod/LodPolylineData.h"
#include "varmo/geometry/line/renderable/PatternToP3T2.h"
#include "varmo/geometry/line/renderable/PolylineToSDF.h"
#include "varmo/geometry/line/tesselation/PolylineQuadRoundTesselator.h"
#include "varmo/geometry/style/pattern/IPattern.h"
#include "varmo/image/ImageData.h"
#include "varmo/geometry/style/IStyle.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/math/primitive/FrustumT.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/MapTerrainFactory.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/terrain/TerrainOption.h"

namespace varmo::test::route {

using Vector2d = math::algebra::Vector2T<double, double>;
using Vector3d = math::algebra::Vector3T<double, double>;
using Frustum = math::primitive::FrustumT<double, double>;
using Points = std::vector<Vector2d>;

// The volume x0 <= x <= x1, y0 <= y <= y1, z0 <= z <= z1 as six inward
// planes, so that tests name exactly which boxes it meets.
inline Frustum windowFrustum(double x0, double y0, double x1, double y1, double z0 = -1e6, double z1 = 1e6) {
    Frustum f;
    f.planes[0] = {Vector3d(0, -1, 0), y1};
    f.planes[1] = {Vector3d(0, 1, 0), -y0};
    f.planes[2] = {Vector3d(1, 0, 0), -x0};
    f.planes[3] = {Vector3d(-1, 0, 0), x1};
    f.planes[4] = {Vector3d(0, 0, 1), -z0};
    f.planes[5] = {Vector3d(0, 0, -1), z1};
    return f;
}

// A square 1000 x 1000 view over a flat quadtree terrain (with or without
// heights) whose level L has a distance per pixel of resolution0 / 2^L, a
// device whose display ratio the test sets, and a route style group whose
// widest line the test chooses.
class RouteScene {
public:
    static constexpr double kHalfWorld = 16777216.0;

    explicit RouteScene(bool heights = false, double resolution0 = 4.0, int maxLevel = 20) {
        view.setGraphicsDevice(&device);
        auto const lense = camera().getLense();
        lense->setNear(1.0);
        lense->setFar(1e9);
        scene::terrain::TerrainOption option;
        option.origin = Vector3d(kHalfWorld, kHalfWorld, 0);
        option.minCoord = Vector3d(-kHalfWorld, -kHalfWorld, 0);
        option.maxCoord = Vector3d(kHalfWorld, kHalfWorld, 0);
        option.minLevel = 0;
        option.maxLevel = maxLevel;
        option.rootSize = resolution0 * 512.0;
        option.rootScale = 1.0;
        option.visibleTileResolution = 512;
        option.unvisibleTileResolution = 512;
        option.tileSystem = "varmo";
        terrain = heights ? scene::factory::MapTerrainFactory::CreateFlat3dTerrain(view, option.minCoord,
                                                                                   option.maxCoord)
                          : scene::factory::MapTerrainFactory::CreateFlatTerrain(view, option.minCoord,
                                                                                 option.maxCoord);
        view.getSceneManager()->setTerrain(terrain);
        terrain->setOption(option);
        terrain->initialize();
        view.setViewport({0, 0, 1000, 1000});
    }
    ~RouteScene() { terrain->release(); }
    RouteScene(RouteScene const&) = delete;
    RouteScene& operator=(RouteScene const&) = delete;

    scene::node::camera::ICamera& camera() { return *view.getSceneManager()->getCamera(); }
    scene::terrain::ITileSystem& tiles() { return *terrain->getTileSystem(); }

    // The camera straight above (x, y) at height z.
    void lookDown(double x, double y, double z) {
        camera().setPosition(Vector3d(x, y, z));
        camera().updateTransform();
    }

    // lookDown, then what a drawn frame does first: the terrain settles the
    // tile system's current level and the view takes its reference centre.
    void settleAt(double x, double y, double z) {
        lookDown(x, y, z);
        terrain->needUpdate();
        terrain->update();
        view.extractScene();
    }

    // A baked style group whose widest line is `width` pixels: one style per
    // entry, under ids 0, 1, ...
    static std::shared_ptr<geometry::style::IStyles> styleGroup(std::vector<float> const& widths) {
        auto group = geometry::factory::StyleFactory::CreatePalleteStyles("route");
        for (std::size_t i = 0; i < widths.size(); ++i) {
            geometry::style::StyleData d;
            d.color = image::Color(0x3366CCFFu);
            d.width = widths[i];
            group->addStyle(static_cast<unsigned int>(i),
                            geometry::factory::StyleFactory::CreatePalleteStyle(d));
        }
        group->build();
        return group;
    }

    // As styleGroup, each style also repeating an 8 x 16 pixel pattern
    // spaced by 16, unpinned and without a symbol.
    static std::shared_ptr<geometry::style::IStyles> patternStyleGroup(std::vector<float> const& widths) {
        auto group = geometry::factory::StyleFactory::CreatePalleteStyles("route");
        geometry::style::pattern::PatternData pattern;
        pattern.image = std::make_shared<image::ImageData>(8u, 16u, image::PixelFormat::RGBA8888);
        pattern.distance = 16.0f;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            geometry::style::StyleData d;
            d.color = image::Color(0x3366CCFFu);
            d.width = widths[i];
            d.pattern = geometry::factory::StyleFactory::CreatePattern(pattern);
            group->addStyle(static_cast<unsigned int>(i),
                            geometry::factory::StyleFactory::CreatePalleteStyle(d));
        }
        group->build();
        return group;
    }

    TestRenderView view;
    graphics::FakeGraphicsDevice device;
    std::shared_ptr<scene::terrain::ITerrain> terrain;
};

// One route update as the route objects run it each frame: the visible runs
// of a level, their tessellation, distance-field vertices and pattern quads.
struct RouteUpdate {
    explicit RouteUpdate(view::IRenderView const& v) : view(v), patterns(v) {}

    // False when nothing of the level is in view.
    bool run(geometry::line::lod::LodPolylineData const& level, geometry::line::LineInfo const& info) {
        if (!collector.collect(level, info, view)) {
            return false;
        }
        tesselator.tesselate(view, collector.getCollectedData(),
                             static_cast<int>(collector.getCollectedDataCount()));
        int const lines = static_cast<int>(tesselator.getInfoCount());
        sdf.makeVertices(tesselator.getTesselatedPoints(), lines);
        patterns.makeVertices(tesselator.getTesselatedPoints(), lines, 0);
        return true;
    }

    view::IRenderView const& view;
    geometry::line::collection::VisiblePolylineCollector collector;
    geometry::line::tesselation::PolylineQuadRoundTesselator tesselator;
    geometry::line::renderable::PolylineToSDF sdf;
    geometry::line::renderable::PatternToP3T2 patterns;
};

inline Points toPoints(std::vector<fixtures::CorpusPoint> const& corpusPoints) {
    Points points;
    points.reserve(corpusPoints.size());
    for (auto const& p : corpusPoints) {
        points.emplace_back(p.x, p.y);
    }
    return points;
}

// A route's segments: the track cut into polylines of 2 to 60 points that
// share their end points, with style indices 0, 1, 2 in turn.
inline void addAsSegments(geometry::line::LineInfo* info, Points const& track, std::uint64_t seed) {
    fixtures::Random random(seed);
    std::size_t start = 0;
    while (start + 1 < track.size()) {
        std::size_t const end =
            std::min(track.size() - 1, start + static_cast<std::size_t>(random.between(1, 59)));
        info->addLine(
            Points(track.begin() + static_cast<long>(start), track.begin() + static_cast<long>(end) + 1),
            static_cast<unsigned char>(info->getLineCount() % 3));
        start = end;
    }
}

// True when `sub` is `full` with points left out, the rest in the same order
// and bit for bit equal.
inline bool isOrderedSubset(Points const& sub, Points const& full) {
    std::size_t k = 0;
    for (Vector2d const& p : sub) {
        while (k < full.size() && !(full[k].x == p.x && full[k].y == p.y)) {
            ++k;
        }
        if (k == full.size()) {
            return false;
        }
        ++k;
    }
    return true;
}

}  // namespace varmo::test::route
