// The camera's transform update against the same matrix work done directly
// with the math library, and the scene's per-frame extraction against a plain
// loop over the same layers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/SceneDoubles.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/primitive/FrustumT.h"
#include "varmo/scene/DefaultSceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/PerspectiveLense.h"

namespace {

using namespace varmo;
using M4 = math::algebra::Matrix4T<double, double>;
using V2 = math::algebra::Vector2T<double, double>;
using V3 = math::algebra::Vector3T<double, double>;
using Q = math::algebra::QuaternionT<double, double>;

// Number of poses built ahead of the loops. Both camera benchmarks step through them with (i + 1)
// % kPoses, so they time the same path and no pose is computed inside a timed loop.
constexpr int kPoses = 256;

// Builds the quaternion from half the angle, vector part first and scalar last. The axis must have
// unit length, or the result is not a unit quaternion. For 90 degrees about Z, the sine and cosine
// of 45 degrees give (0, 0, 0.7071, 0.7071).
Q axisAngle(V3 const& axis, double radians) {
    double const s = std::sin(radians * 0.5);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(radians * 0.5)};
}

// A camera path: panning, turning and tilting up to 60 degrees.
struct Poses {
    std::vector<V3> positions;
    std::vector<Q> orientations;

    Poses() {
        for (int i = 0; i < kPoses; ++i) {
            // Runs from 0 up to but not including 1. At i = 128, t is 0.5, which gives the
            // position (500, -250, 828.2), a turn of 180 degrees and a tilt of 30. The last pose,
            // i = 255, tilts by 59.77 degrees, so 60 is approached but not reached.
            double const t = static_cast<double>(i) / kPoses;
            positions.emplace_back(1000.0 * t, -500.0 * t, 800.0 + 200.0 * std::sin(6.0 * t));
            orientations.push_back(axisAngle(V3::UnitZ(), 2.0 * math::PI * t) *
                                   axisAngle(V3::UnitX(), (60.0 * t) * math::DegToRad));
        }
    }
};

// Through the camera of a scene manager, so the transform event reaches the
// manager's listener as in a view.
void BM_CameraUpdateTransform(benchmark::State& state) {
    Poses const poses;
    scene::DefaultSceneManager manager(nullptr);
    auto const& camera = manager.getCamera();
    // One update before the timed loop keeps the cost of a first call out of the measurement.
    camera->updateTransform();
    int i = 0;
    for (auto _ : state) {
        // The pose differs from that of the previous iteration, also where the index wraps from
        // 255 to 0, so an update cannot be answered with the last result. The two setters are part
        // of the measured time.
        camera->setPosition(poses.positions[i]);
        camera->setOrientation(poses.orientations[i]);
        camera->updateTransform();
        benchmark::DoNotOptimize(camera->getFrustum());
        i = (i + 1) % kPoses;
    }
}
BENCHMARK(BM_CameraUpdateTransform);

// The same arithmetic on plain values: model and ground transforms, inverse,
// projection product, frustum planes, ground axes, Euler angles, tilt weight
// and roll quaternion.
void BM_CameraUpdateTransformReference(benchmark::State& state) {
    Poses const poses;
    scene::node::camera::lense::PerspectiveLense lense;
    lense.buildTransform();
    // Refers to the matrix held by the lens, so the lens must outlive the loop. The projection
    // does not change along the path and is therefore built once, outside the timing.
    M4 const& projection = lense.getProjectionTransform();
    M4 model;
    M4 ground;
    M4 view;
    M4 viewProjection;
    math::primitive::FrustumT<double, double> frustum;
    V2 right;
    V2 top;
    math::algebra::EulerAngleT<double, double> euler;
    math::algebra::QuaternionT<float, float> roll;
    double tiltWeight = 0;
    bool tilted = false;
    int i = 0;
    for (auto _ : state) {
        V3 const& position = poses.positions[i];
        Q const& orientation = poses.orientations[i];
        M4::BuildTransform(&model, position, orientation, V3::UnitScale());
        ground = M4::Identity();
        // The ground transform keeps the camera's x and y but drops its height and rotation.
        ground.setTranslation(V3(position.x, position.y, 0.0));
        // The view matrix is the inverse of the model matrix, so the model has to be complete
        // first. The frustum planes then come from the product of projection and view, which fixes
        // the order of these steps.
        view = model.inverseCopy();
        viewProjection = projection * view;
        frustum.makeFrustumPlane(viewProjection);
        V3 const ax = model.getAxisX();
        V3 const ay = model.getAxisY();
        // Dropping z shortens the axis when the camera is tilted, down to about half its length
        // near 60 degrees, so it is normalized again. The path stays well below 90 degrees, where
        // an axis could lose its whole ground part and leave nothing to normalize.
        right = V2(ax.x, ax.y);
        right.normalize();
        top = V2(ay.x, ay.y);
        top.normalize();
        euler = orientation.toMatrix3().toEulerAngleRollPitchYaw();
        // Read before the first angle is cleared below. Reversing the order would put zero into
        // the third angle and into the roll quaternion.
        double const heading = euler.first;
        euler.third = heading;
        euler.first = 0.0;
        // Grows smoothly with the second angle: 0 at 0 degrees and 0.5 at 60 degrees, whichever
        // way the angle is signed.
        tiltWeight = 1.0 - std::cos(euler.second);
        roll = math::algebra::EulerAngleT<float, float>(0.0f, 0.0f, static_cast<float>(heading)).toQuaternion();
        // DegToRad is one degree expressed in radians, so the camera counts as tilted from one
        // degree on, in either direction.
        tilted = std::abs(euler.second) >= math::DegToRad;
        // Without these calls the compiler could drop results that nobody reads. The view matrices
        // and Euler angles need no call of their own because the values listed here depend on
        // them.
        benchmark::DoNotOptimize(frustum);
        benchmark::DoNotOptimize(ground);
        benchmark::DoNotOptimize(right);
        benchmark::DoNotOptimize(top);
        benchmark::DoNotOptimize(roll);
        benchmark::DoNotOptimize(tiltWeight);
        benchmark::DoNotOptimize(tilted);
        i = (i + 1) % kPoses;
    }
}
BENCHMARK(BM_CameraUpdateTransformReference);

constexpr int kLayers = 50;

// The running number gives each layer its own name, from layer_0 to layer_49, so layers can be
// told apart by name.
std::vector<std::shared_ptr<test::RecordingLayer>> makeLayers() {
    std::vector<std::shared_ptr<test::RecordingLayer>> layers;
    for (int i = 0; i < kLayers; ++i) {
        layers.push_back(std::make_shared<test::RecordingLayer>("layer_" + std::to_string(i)));
    }
    return layers;
}

// One drawn frame's extraction: the table is emptied, then every layer files
// its reset collector.
void BM_ExtractScene50Layers(benchmark::State& state) {
    scene::DefaultSceneManager manager(nullptr);
    for (auto const& layer : makeLayers()) {
        manager.addLayer(layer, false);
    }
    // One table serves all iterations. Clearing it is inside the timed loop here and in the
    // reference, so that cost appears on both sides of the comparison.
    scene::traverser::ShapeCollectorTable table;
    for (auto _ : state) {
        table.clear();
        manager.extractScene(table);
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_ExtractScene50Layers);

void BM_ExtractScene50LayersReference(benchmark::State& state) {
    // Holds the layers by their interface type, so the reference calls them through ILayer. The
    // copied shared pointers keep the layers alive once the temporary vector from makeLayers is
    // gone.
    std::vector<std::shared_ptr<scene::layer::ILayer>> layers;
    for (auto const& layer : makeLayers()) {
        layers.push_back(layer);
    }
    scene::traverser::ShapeCollectorTable table;
    for (auto _ : state) {
        table.clear();
        for (auto const& layer : layers) {
            layer->extractVisibleShape(&table);
        }
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_ExtractScene50LayersReference);

}  // namespace
