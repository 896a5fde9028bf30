// Building the panorama sphere's geometry on the CPU (coarse sphere, master
// sphere, the 160 tiles and their boxes) beside its floor, a bare loop of the
// same sine and cosine evaluations plus copying the same bytes; and one
// update of the sphere's tile system with the camera's gaze on the horizon.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "support/TestRenderView.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/math/MathConstants.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/PanoramaTerrainFactory.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/panorama/PanoramaInfo.h"
#include "varmo/scene/panorama/PanoramaSphere.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"
#include "varmo/scene/terrain/PanoramaSphereTileSystem.h"
#include "varmo/scene/traverser/ITileTraverser.h"

namespace {

using namespace varmo;
using scene::panorama::PanoramaSphere;
using Vector3 = math::algebra::Vector3T<double, double>;
using Quaternion = math::algebra::QuaternionT<double, double>;

// Without a device the sphere computes its geometry and boxes only.
void BM_SphereBuild(benchmark::State& state) {
    test::TestRenderView view;
    for (auto _ : state) {
        PanoramaSphere sphere(view);
        benchmark::DoNotOptimize(sphere.getMasterVertexData()->getBegin());
    }
}
BENCHMARK(BM_SphereBuild)->Unit(benchmark::kMillisecond);

// Four float sine and cosine evaluations a vertex of the two spheres, written
// out as 28-byte vertices, then the tiles' bytes copied out of the master.
void BM_SphereBuildFloor(benchmark::State& state) {
    constexpr std::size_t kVertices = PanoramaSphere::kCoarseVertexCount + PanoramaSphere::kMasterVertexCount;
    std::vector<float> out(kVertices * 7);
    std::size_t tileBytes = 0;
    for (int level : {1, 2}) {
        tileBytes += static_cast<std::size_t>(PanoramaSphere::GetTileRowCount(level) *
                                              PanoramaSphere::GetTileColumnCount(level)) *
                     PanoramaSphere::getSphereTileVertexCount(level) * PanoramaSphere::kVertexSize;
    }
    std::vector<unsigned char> tiles(tileBytes);
    auto const masterBytes = static_cast<std::size_t>(PanoramaSphere::kMasterVertexCount) * 28;
    for (auto _ : state) {
        float* p = out.data();
        for (std::size_t i = 0; i < kVertices; ++i) {
            float const theta = static_cast<float>(i % 513) * 0.01227f;
            float const phi = static_cast<float>(i / 1026) * 0.01227f;
            float const s = std::sin(theta + 3.14159265f);
            float const c = std::cos(theta + 3.14159265f);
            float const sp = std::sin(phi);
            p[0] = -s * sp;
            p[1] = -c * sp;
            p[2] = std::cos(phi);
            p[3] = p[5] = theta;
            p[4] = p[6] = phi;
            p += 7;
        }
        auto const* master = reinterpret_cast<unsigned char const*>(out.data());
        for (std::size_t done = 0; done < tileBytes;) {
            std::size_t const chunk = std::min<std::size_t>(tileBytes - done, masterBytes);
            std::memcpy(tiles.data() + done, master, chunk);
            done += chunk;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(tiles.data());
    }
}
BENCHMARK(BM_SphereBuildFloor)->Unit(benchmark::kMillisecond);

Quaternion AxisAngle(Vector3 const& axis, double radians) {
    double const s = std::sin(radians * 0.5);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(radians * 0.5)};
}

// The 32 roots with the level-2 tiles the view holds (fov 40°, 4:3), the
// gaze on the horizon; arg 1 turns it 10° every frame, so that tiles split
// and merge as they enter and leave the view.
void BM_TileSystemUpdate(benchmark::State& state) {
    test::TestRenderView view;
    auto const terrain = std::dynamic_pointer_cast<scene::terrain::PanoramaSphereTerrain>(
        scene::factory::PanoramaTerrainFactory::CreatePanoramaSphereTerrain(view));
    view.getSceneManager()->setTerrain(terrain);
    auto& camera = *view.getSceneManager()->getCamera();
    camera.getLense()->setNear(0.1);
    camera.getLense()->setFar(100.0);
    view.setViewport({0, 0, 800, 600});
    terrain->initialize();
    camera.getLense()->setFov(40.0 * math::DegToRad);
    auto const up = AxisAngle(Vector3::UnitX(), math::PI / 2.0);
    camera.setOrientation(up);
    camera.updateTransform();
    auto record = std::make_shared<scene::panorama::PanoramaInfo>();
    record->setPanoId("A");
    record->setImagePath("a/b/PANO");
    terrain->requestPanoramaUpdate(record);
    terrain->update();
    bool const turning = state.range(0) != 0;
    double yaw = 0.0;
    for (auto _ : state) {
        if (turning) {
            yaw += 10.0;
            camera.setOrientation(AxisAngle(Vector3::UnitZ(), -yaw * math::DegToRad) * up);
            camera.updateTransform();
        }
        terrain->needUpdate();
        terrain->update();
    }
    state.counters["leaves"] = static_cast<double>(terrain->getTraverser()->getLeafNodes().size());
    state.counters["visible"] = static_cast<double>(terrain->getTraverser()->getVisibleNodes().size());
    terrain->release();
}
BENCHMARK(BM_TileSystemUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
