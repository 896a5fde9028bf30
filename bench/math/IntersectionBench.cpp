// The per-frame intersection tests (frustum culling, pick rays) against the
// same arithmetic written out on plain scalars. The per_test counter is the
// time of a single test.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "varmo/math/MathConstants.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/intersection/IntersectionT.h"

namespace {

using namespace varmo::math;
using namespace varmo::math::algebra;
using namespace varmo::math::intersection;
using namespace varmo::math::primitive;

// Times IntersectionT on one fixed Scene and then comparable tests spelled out by hand, mostly on
// flat arrays copied from that scene before timing starts. Entries match by index: ray i is tested
// against box i and triangle i. Each pass adds its results to a running total so the work can't be
// dropped. The library benchmarks count their hits again in an untimed pass and hand them to
// perTest(), which produces the reported counters.
constexpr int kCount = 1024;

using V3 = Vector3T<double, double>;
using X = IntersectionT<double, double>;
using Box = AxisAlignedBoxT<double, double>;
using Sphere = SphereT<double, double>;
using Ray = RayT<double, double>;

// A camera over a field of volumes, about half of them in view, and pick
// rays through boxes and triangles, about half of them hitting.
struct Scene {
    // The hand-written loops run over exactly six planes, so they depend on the frustum having
    // that many.
    FrustumT<double, double> frustum;
    std::vector<Box> boxes;
    std::vector<Sphere> spheres;
    std::vector<Ray> rays;
    std::vector<V3> triangles;  // three vertices each

    Scene() {
        // A fixed seed repeats the scene from run to run. All draws share this one generator, so
        // adding, removing or moving a draw changes every later volume, ray and triangle.
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        using M4 = Matrix4T<double, double>;
        M4 projection;
        M4::BuildPerspectiveProjection(&projection, 60 * DegToRad, 1.5, 1.0, 2000.0);
        M4 view;
        // The camera sits at z = 800 and volume centres stay within 300 of z = 0, so along z they
        // are 500 to 1100 away from it.
        M4::BuildInverseTransform(&view, V3(0, 0, 800), QuaternionT<double, double>::Identity(), V3(1, 1, 1));
        // Taking the planes from the combined matrix puts them in world space, where the boxes and
        // spheres are, so the tests need no transform.
        frustum.makeFrustumPlane(projection * view);
        for (int i = 0; i < kCount; ++i) {
            V3 const c(unit(rng) * 800, unit(rng) * 800, unit(rng) * 300);
            // Half sizes run from 5 to 35. They never reach zero, so c - h stays below c + h on
            // every axis.
            V3 const h(20 + 15 * unit(rng), 20 + 15 * unit(rng), 20 + 15 * unit(rng));
            boxes.emplace_back(c - h, c + h);
            // Same centre as the box, with the box's x half size as radius.
            spheres.emplace_back(c, h.x);

            // Box tops reach at most z = 300 + 35 = 335, so every ray starts outside its box.
            V3 const origin(unit(rng) * 50, unit(rng) * 50, 900);
            // Factors up to 1.4 in x and y put many targets beside the box. Both stay within 1
            // with a chance of (1 / 1.4) squared, about 0.51, which is where the share of roughly
            // half comes from.
            V3 const target = c + h * V3(unit(rng) * 1.4, unit(rng) * 1.4, unit(rng));
            rays.emplace_back(origin, target - origin);
            // A triangle facing the ray, near its target.
            V3 const near = target + V3(unit(rng) * 40, unit(rng) * 40, 0);
            // All three corners share one z, and in the order a, b, d they run counter-clockwise
            // as seen from the ray's origin. The hand-written test keeps only positive
            // determinants, so swapping two corners would turn every hit into a miss.
            V3 const a = near + V3(-30 - 10 * unit(rng), -30, 0);
            V3 const b = near + V3(30, -30 + 10 * unit(rng), 0);
            V3 const d = near + V3(0, 30, 0);
            triangles.insert(triangles.end(), {a, b, d});
        }
        // Copies of a ray carry only origin and direction, so the derived
        // fields are set where the rays finally live.
        for (Ray& r : rays) {
            // The slab tests below read sign and inverseDirection from the ray, so this must run
            // before scene() hands the rays out.
            r.updateRayProperties();
        }
    }
};

Scene const& scene() {
    // Built on the first call. Every benchmark calls this before its timed loop, so the
    // construction isn't measured.
    static Scene const s;
    return s;
}

// hits: how many of the kCount tests of one pass succeed.
void perTest(benchmark::State& state, int tests, int hits = -1) {
    state.SetItemsProcessed(state.iterations() * tests);
    // The default of -1 means the caller didn't count, and no share is reported; 0 is a real
    // result and is.
    if (hits >= 0) {
        state.counters["hit_share"] = double(hits) / tests;
    }
    // The rate flag multiplies by the iterations and divides by the time, and kInvert turns that
    // into time per test: 1024 tests in a pass of 2.048 microseconds show as 2 ns.
    state.counters["per_test"] = benchmark::Counter(
        tests, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Plain planes: normal then distance.
std::vector<double> flatPlanes() {
    std::vector<double> out;
    for (auto const& p : scene().frustum.planes) {
        // Four doubles per plane, so plane p starts at 4 * p in the hand-written loops.
        out.insert(out.end(), {p.normal.x, p.normal.y, p.normal.z, p.distance});
    }
    return out;
}

void BM_FrustumBox(benchmark::State& state) {
    auto const& s = scene();
    int visible = 0;
    for (auto _ : state) {
        for (auto const& box : s.boxes) {
            // The result is added rather than branched on, so the loop has no hit-or-miss jump of
            // its own.
            visible += X::Intersect(s.frustum, box);
        }
        benchmark::DoNotOptimize(visible);
    }
    // Counted afresh because `visible` has summed over all passes, and their number is chosen by
    // the framework.
    int hits = 0;
    for (auto const& v : s.boxes) {
        hits += X::Intersect(s.frustum, v);
    }
    perTest(state, kCount, hits);
}

// The same decisions on bare arrays: the two special boxes, then centre and
// half size against each plane with an early exit.
void BM_FrustumBoxByHand(benchmark::State& state) {
    std::vector<double> const planes = flatPlanes();
    std::vector<double> boxes;
    for (auto const& b : scene().boxes) {
        boxes.insert(boxes.end(), {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z});
    }
    double const big = std::numeric_limits<double>::max();
    // At the magnitude of `big` the tolerance vanishes in rounding, so there this amounts to an
    // exact comparison.
    auto near = [](double a, double b) { return b <= a + 1e-7 && b >= a - 1e-7; };
    // Stops at the first mismatch; for an ordinary box that is the very first coordinate, so the
    // special cases cost little.
    auto all = [&near](double const* b, double lo, double hi) {
        return near(b[0], lo) && near(b[1], lo) && near(b[2], lo) && near(b[3], hi) && near(b[4], hi) &&
               near(b[5], hi);
    };
    int visible = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            double const* b = &boxes[6 * i];
            bool in = true;
            // A box over the full range is visible and the inverted one, with min above max, is
            // hidden, both without looking at a plane. No box in Scene is either; the checks are
            // here for their cost.
            if (all(b, -big, big)) {
                in = true;
            } else if (all(b, big, -big)) {
                in = false;
            } else {
                double const cx = (b[0] + b[3]) * 0.5, cy = (b[1] + b[4]) * 0.5, cz = (b[2] + b[5]) * 0.5;
                double const hx = (b[3] - b[0]) * 0.5, hy = (b[4] - b[1]) * 0.5, hz = (b[5] - b[2]) * 0.5;
                for (int p = 0; p < 6 && in; ++p) {
                    double const* n = &planes[4 * p];
                    // Signed distance of the centre from the plane; the negative side is outside.
                    double const d = n[0] * cx + n[1] * cy + n[2] * cz + n[3];
                    // Reach of the box along the normal. Normal (0.6, 0.8, 0) and half size (10,
                    // 5, 20) give 6 + 4 + 0 = 10: a centre at -12 is wholly outside, one at -8
                    // straddles the plane and is kept.
                    double const e = std::abs(n[0] * hx) + std::abs(n[1] * hy) + std::abs(n[2] * hz);
                    in = !(d < -e);
                }
            }
            visible += in;
        }
        benchmark::DoNotOptimize(visible);
    }
    perTest(state, kCount);
}

void BM_FrustumSphere(benchmark::State& state) {
    auto const& s = scene();
    int visible = 0;
    for (auto _ : state) {
        for (auto const& sphere : s.spheres) {
            visible += X::Intersect(s.frustum, sphere);
        }
        benchmark::DoNotOptimize(visible);
    }
    int hits = 0;
    for (auto const& v : s.spheres) {
        hits += X::Intersect(s.frustum, v);
    }
    perTest(state, kCount, hits);
}

void BM_FrustumSphereByHand(benchmark::State& state) {
    std::vector<double> const planes = flatPlanes();
    std::vector<double> spheres;
    for (auto const& sp : scene().spheres) {
        spheres.insert(spheres.end(), {sp.center.x, sp.center.y, sp.center.z, sp.radius});
    }
    double const big = std::numeric_limits<double>::max();
    auto atOrigin = [](double const* c) {
        return std::abs(c[0]) <= 1e-7 && std::abs(c[1]) <= 1e-7 && std::abs(c[2]) <= 1e-7;
    };
    int visible = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            double const* sp = &spheres[4 * i];
            bool in = true;
            // The radius is compared first, so an ordinary sphere never gets to the origin check.
            if (sp[3] == big && atOrigin(sp)) {
                in = true;
            } else if (sp[3] == -big && atOrigin(sp)) {
                in = false;
            } else {
                // Leaves at the first plane that has the whole sphere behind it. With radius 10, a
                // centre at -12 is out, while -10 just touches and still counts as visible.
                for (int p = 0; p < 6 && in; ++p) {
                    double const* n = &planes[4 * p];
                    in = !(n[0] * sp[0] + n[1] * sp[1] + n[2] * sp[2] + n[3] < -sp[3]);
                }
            }
            visible += in;
        }
        benchmark::DoNotOptimize(visible);
    }
    perTest(state, kCount);
}

void BM_RayBoxRanged(benchmark::State& state) {
    auto const& s = scene();
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            double t = 0;
            // The distance is added on a hit only, so a miss leaves the sum unchanged.
            if (X::Intersect(&t, s.rays[i], s.boxes[i], 0.0, X::ClippingFar)) {
                sum += t;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    int hits = 0;
    for (int i = 0; i < kCount; ++i) {
        double t = 0;
        hits += X::Intersect(&t, s.rays[i], s.boxes[i], 0.0, X::ClippingFar);
    }
    perTest(state, kCount, hits);
}

// The slab test with its bounds pair on the heap for every call.
void BM_RayBoxRangedHeapBounds(benchmark::State& state) {
    auto const& s = scene();
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            Ray const& r = s.rays[i];
            auto bounds = std::make_unique<V3[]>(2);
            // Letting the pointer escape keeps the compiler from removing the allocation, which is
            // the cost this variant is there to show.
            benchmark::DoNotOptimize(bounds.get());
            bounds[0] = s.boxes[i].min;
            bounds[1] = s.boxes[i].max;
            // The first three sign entries pick the bound met first on each axis, the last three
            // the one met last. For origin z = 900, direction z = -800 and a box from z = 100 to
            // 140, the ray enters at 140, t = 0.95, and leaves at 100, t = 1.
            double const txmin = (bounds[r.sign[0]].x - r.origin.x) * r.inverseDirection.x;
            double const txmax = (bounds[r.sign[3]].x - r.origin.x) * r.inverseDirection.x;
            double const tymin = (bounds[r.sign[1]].y - r.origin.y) * r.inverseDirection.y;
            double const tymax = (bounds[r.sign[4]].y - r.origin.y) * r.inverseDirection.y;
            double const tzmin = (bounds[r.sign[2]].z - r.origin.z) * r.inverseDirection.z;
            double const tzmax = (bounds[r.sign[5]].z - r.origin.z) * r.inverseDirection.z;
            // The ray is inside the box only while it is inside all three slabs, so two intervals
            // that don't overlap already mean a miss.
            if (txmin > tzmax || tzmin > txmax) {
                continue;
            }
            double tnear = std::max(tzmin, txmin);
            if (tnear > tymax) {
                continue;
            }
            double tfar = std::min(tzmax, txmax);
            if (tymin > tfar) {
                continue;
            }
            tnear = std::max(tymin, tnear);
            tfar = std::min(tymax, tfar);
            // The remaining interval must also overlap the allowed range from 0 to ClippingFar.
            if (0.0 <= tfar && tnear <= X::ClippingFar) {
                // An entry point behind the origin counts as distance 0.
                sum += std::max(tnear, 0.0);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    perTest(state, kCount);
}

// The slab test on bare arrays with branch-free bounds selection.
void BM_RayBoxRangedByHand(benchmark::State& state) {
    std::vector<double> rays;
    std::vector<double> boxes;
    for (int i = 0; i < kCount; ++i) {
        Ray const& r = scene().rays[i];
        Box const& b = scene().boxes[i];
        // The inverse direction is stored, so the divisions are already done when timing starts,
        // as they are for the library's rays.
        rays.insert(rays.end(), {r.origin.x, r.origin.y, r.origin.z, r.inverseDirection.x,
                                 r.inverseDirection.y, r.inverseDirection.z});
        boxes.insert(boxes.end(), {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z});
    }
    double const far = std::numeric_limits<double>::max();
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            double const* r = &rays[6 * i];
            double const* b = &boxes[6 * i];
            // Starting from the allowed range, 0 to far, builds the range check into the loop.
            double tnear = 0;
            double tfar = far;
            bool hit = true;
            for (int axis = 0; axis < 3; ++axis) {
                double const inv = r[3 + axis];
                double const t1 = (b[axis] - r[axis]) * inv;
                double const t2 = (b[3 + axis] - r[axis]) * inv;
                // Taking min and max of the two crossings replaces the sign lookup, since either
                // may come first.
                tnear = std::max(tnear, std::min(t1, t2));
                tfar = std::min(tfar, std::max(t1, t2));
                // tnear only grows and tfar only shrinks, so an interval once empty stays empty: x
                // from 0.2 to 0.5 and y from 0.6 to 0.9 leave 0.6 to 0.5, a miss.
                hit = hit && tnear <= tfar;
            }
            if (hit) {
                sum += tnear;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    perTest(state, kCount);
}

void BM_RayTriangle(benchmark::State& state) {
    auto const& s = scene();
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            double t = 0;
            if (X::Intersect(&t, s.rays[i], s.triangles[3 * i], s.triangles[3 * i + 1],
                             s.triangles[3 * i + 2])) {
                sum += t;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    int hits = 0;
    for (int i = 0; i < kCount; ++i) {
        double t = 0;
        hits +=
            X::Intersect(&t, s.rays[i], s.triangles[3 * i], s.triangles[3 * i + 1], s.triangles[3 * i + 2]);
    }
    perTest(state, kCount, hits);
}

// Moeller-Trumbore on bare arrays.
void BM_RayTriangleByHand(benchmark::State& state) {
    std::vector<double> rays;
    std::vector<double> tris;
    for (int i = 0; i < kCount; ++i) {
        Ray const& r = scene().rays[i];
        rays.insert(rays.end(),
                    {r.origin.x, r.origin.y, r.origin.z, r.direction.x, r.direction.y, r.direction.z});
        for (int k = 0; k < 3; ++k) {
            V3 const& v = scene().triangles[3 * i + k];
            tris.insert(tris.end(), {v.x, v.y, v.z});
        }
    }
    double const big = std::numeric_limits<double>::max();
    // `out` must not overlap u or v, because it is written while they are still being read.
    auto cross = [](double const* u, double const* v, double* out) {
        out[0] = u[1] * v[2] - u[2] * v[1];
        out[1] = u[2] * v[0] - u[0] * v[2];
        out[2] = u[0] * v[1] - u[1] * v[0];
    };
    auto dot = [](double const* u, double const* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            double const* o = &rays[6 * i];
            // Six doubles per ray: the origin, then the direction.
            double const* d = o + 3;
            double const* a = &tris[9 * i];
            double const e1[3] = {a[3] - a[0], a[4] - a[1], a[5] - a[2]};
            double const e2[3] = {a[6] - a[0], a[7] - a[1], a[8] - a[2]};
            double p[3];
            cross(d, e2, p);
            double const inv = 1.0 / dot(e1, p);
            // A ray parallel to the triangle has determinant 0 and an infinite inverse, which the
            // upper bound rejects; a triangle facing away gives a negative one. Written as a
            // negated test, it also turns NaN away.
            if (!(inv >= 0 && inv <= big)) {
                continue;
            }
            double const sv[3] = {o[0] - a[0], o[1] - a[1], o[2] - a[2]};
            double const u = dot(sv, p) * inv;
            if (!(u >= 0 && u <= 1)) {
                continue;
            }
            double q[3];
            cross(sv, e1, q);
            double const v = dot(d, q) * inv;
            // u and v are the weights of the second and third corner. Each may be in range while
            // the sum is not: 0.7 and 0.4 make 1.1, a point beyond the edge opposite a.
            if (!(v >= 0 && u + v <= 1)) {
                continue;
            }
            sum += dot(e2, q) * inv;
        }
        benchmark::DoNotOptimize(sum);
    }
    perTest(state, kCount);
}

// Benchmarks run in the order they are registered, so keeping each hand-written variant next to
// its library test puts their figures side by side.
BENCHMARK(BM_FrustumBox);
BENCHMARK(BM_FrustumBoxByHand);
BENCHMARK(BM_FrustumSphere);
BENCHMARK(BM_FrustumSphereByHand);
BENCHMARK(BM_RayBoxRanged);
BENCHMARK(BM_RayBoxRangedHeapBounds);
BENCHMARK(BM_RayBoxRangedByHand);
BENCHMARK(BM_RayTriangle);
BENCHMARK(BM_RayTriangleByHand);

}  // namespace
