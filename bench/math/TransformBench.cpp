// Transforms, frustum tests and map projections, each against the same
// arithmetic written out on plain scalars.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "varmo/math/MathConstants.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/coords/CoordsConstants.h"
#include "varmo/math/coords/GeoCoords2.h"
#include "varmo/math/primitive/AxisAlignedBoxT.h"
#include "varmo/math/primitive/FrustumT.h"

namespace {

using namespace varmo::math;
using namespace varmo::math::algebra;
using namespace varmo::math::primitive;

// Times matrix, frustum and map projection routines of the library, each next to a version of the
// same arithmetic on plain double arrays, so the gap between the two is the cost of the library's
// types. One random scene, built on first use and constant afterwards, feeds every benchmark. Each
// benchmark fetches or unpacks its inputs before the timed loop, handles kCount elements per
// iteration, and reports items processed so that the rates within a group can be compared
// directly. Results go to preallocated arrays or a running sum that the compiler is made to treat
// as used.
constexpr int kCount = 1024;

using M4 = Matrix4T<double, double>;
using V3 = Vector3T<double, double>;
using Box = AxisAlignedBoxT<double, double>;

// Shared inputs, drawn from a generator with a fixed seed so that repeated runs of one build see
// the same values. The draws come from a single sequence: adding, removing or reordering one
// changes everything drawn after it, and with that the data behind earlier measurements.
struct Scene {
    std::vector<M4> transforms;
    std::vector<V3> points;
    std::vector<Box> boxes;
    std::vector<coords::GeoCoords2> positions;
    FrustumT<double, double> frustum;

    Scene() {
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        for (int i = 0; i < kCount; ++i) {
            // s lies in -1..1, so the last vector given to BuildTransform stays within 0.5..2.5 in
            // x and 1..3 in z, clear of zero.
            double const s = std::sin(unit(rng) * 3);
            QuaternionT<double, double> q(unit(rng), unit(rng), unit(rng), unit(rng));
            // Four independent draws do not form a unit quaternion, and only a unit one stands for
            // a pure rotation.
            q.normalize();
            M4 m;
            M4::BuildTransform(&m, V3(unit(rng) * 100, unit(rng) * 100, unit(rng) * 100), q,
                               V3(1.5 + s, 1.0, 2.0 - s));
            transforms.push_back(m);
            points.emplace_back(unit(rng) * 200, unit(rng) * 200, unit(rng) * 200);
            V3 const c(unit(rng) * 300, unit(rng) * 300, unit(rng) * 300);
            // Half extents fall in 0..20, so c - h cannot exceed c + h and no box is inverted. A
            // centre of 50 with a half extent of 5 spans 45..55.
            V3 const h(10 + 10 * unit(rng), 10 + 10 * unit(rng), 10 + 10 * unit(rng));
            boxes.emplace_back(c - h, c + h);
            // Longitudes of 123..131 and latitudes of 33..43 degrees, stored in radians. They
            // surround 127/38, the origin that BM_To5181ByHand uses, which keeps its series in
            // longitude difference short of large angles.
            positions.push_back({(127 + 4 * unit(rng)) * DegToRad, (38 + 5 * unit(rng)) * DegToRad});
        }
        M4 projection;
        M4::BuildPerspectiveProjection(&projection, 1.0, 1.5, 0.1, 1000.0);
        M4 view;
        // A view matrix undoes the camera's placement, hence the inverse transform. The boxes
        // reach at most 320 from the origin on each axis, so a camera at z = 400 stands outside
        // them.
        M4::BuildInverseTransform(&view, V3(0, 0, 400), QuaternionT<double, double>::Identity(), V3(1, 1, 1));
        // The view is applied first and the projection second. Planes taken from this product are
        // in world space, so the boxes can be tested without being transformed.
        frustum.makeFrustumPlane(projection * view);
    }
};

Scene const& scene() {
    // Built on the first call and reused from then on. Callers fetch it before their timed loop,
    // which keeps the construction out of the measurements.
    static Scene const s;
    return s;
}

// Packs the matrices end to end, 16 doubles each, keeping their element order: matrix i starts at
// index 16 * i, and its row r, column c is at 16 * i + 4 * c + r.
std::vector<double> flatten(std::vector<M4> const& ms) {
    std::vector<double> out;
    for (auto const& m : ms) {
        out.insert(out.end(), m.m, m.m + 16);
    }
    return out;
}

void BM_Matrix4Product(benchmark::State& state) {
    auto const& in = scene().transforms;
    std::vector<M4> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            // Pairs the first matrix with the last and moves inwards. As kCount is even, i never
            // equals kCount - 1 - i, so no matrix is multiplied by itself.
            out[i] = in[i] * in[kCount - 1 - i];
        }
        // A compiler barrier that treats memory as read here. With DoNotOptimize on the output
        // pointer, it keeps the stores of each pass from being dropped as unused.
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Column-major product written straight into the destination (which the
// compiler must assume may overlap the operands) or through a temporary.
template <bool kThroughTemporary>
void BM_Matrix4ProductByHand(benchmark::State& state) {
    std::vector<double> const m = flatten(scene().transforms);
    std::vector<double> out(16 * kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            double const* a = &m[16 * i];
            double const* b = &m[16 * (kCount - 1 - i)];
            double temporary[16];
            // The flag is a template argument, so each instantiation has its path fixed at compile
            // time. The operands live in m and the results in out, so nothing really overlaps and
            // both variants produce the same values.
            double* r = kThroughTemporary ? temporary : &out[16 * i];
            // c is the index where a column starts: each pass multiplies a by one column of b. For
            // c = 4, r[4] is row 0 of a (a[0], a[4], a[8], a[12]) times b[4] to b[7].
            for (int c = 0; c < 16; c += 4) {
                r[c] = a[0] * b[c] + a[4] * b[c + 1] + a[8] * b[c + 2] + a[12] * b[c + 3];
                r[c + 1] = a[1] * b[c] + a[5] * b[c + 1] + a[9] * b[c + 2] + a[13] * b[c + 3];
                r[c + 2] = a[2] * b[c] + a[6] * b[c + 1] + a[10] * b[c + 2] + a[14] * b[c + 3];
                r[c + 3] = a[3] * b[c] + a[7] * b[c + 1] + a[11] * b[c + 2] + a[15] * b[c + 3];
            }
            if (kThroughTemporary) {
                std::copy(temporary, temporary + 16, &out[16 * i]);
            }
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Matrix4Inverse(benchmark::State& state) {
    auto const& in = scene().transforms;
    std::vector<M4> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            out[i] = in[i].inverseCopy();
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

// The cofactor inverse from 2x2 minors on a bare array, written straight
// into the destination or through a temporary first.
template <bool kThroughTemporary>
void BM_Matrix4InverseByHand(benchmark::State& state) {
    std::vector<double> const m = flatten(scene().transforms);
    std::vector<double> out(16 * kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            double const* a = &m[16 * i];
            double temporary[16];
            double* r = kThroughTemporary ? temporary : &out[16 * i];
            // Names are row then column, while storage runs down the columns, so a10 is a[1] and
            // a01 is a[4]. Loading all sixteen first means that no later write through r can force
            // a reload.
            double const a00 = a[0], a10 = a[1], a20 = a[2], a30 = a[3];
            double const a01 = a[4], a11 = a[5], a21 = a[6], a31 = a[7];
            double const a02 = a[8], a12 = a[9], a22 = a[10], a32 = a[11];
            double const a03 = a[12], a13 = a[13], a23 = a[14], a33 = a[15];
            // s0 to s5 are the 2x2 minors of rows 0 and 1, and c0 to c5 those of rows 2 and 3,
            // both over the column pairs 01, 02, 03, 12, 13, 23 in that order.
            double const s0 = a00 * a11 - a10 * a01, s1 = a00 * a12 - a10 * a02, s2 = a00 * a13 - a10 * a03;
            double const s3 = a01 * a12 - a11 * a02, s4 = a01 * a13 - a11 * a03, s5 = a02 * a13 - a12 * a03;
            double const c0 = a20 * a31 - a30 * a21, c1 = a20 * a32 - a30 * a22, c2 = a20 * a33 - a30 * a23;
            double const c3 = a21 * a32 - a31 * a22, c4 = a21 * a33 - a31 * a23, c5 = a22 * a33 - a32 * a23;
            // The determinant pairs each upper minor with the lower minor of the two remaining
            // columns, such as s0 (columns 01) with c5 (columns 23). For diag(2, 1, 1, 1) only s0
            // = 2 and c5 = 1 count, giving inv = 0.5 and r[0] = 0.5. There is one division per
            // matrix, and a zero determinant would make inv infinite.
            double const inv = 1.0 / (s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);
            // Written row by row of the result, so the indices step by 4. The inverse holds the
            // cofactors transposed: r[4], at row 0 and column 1, is the cofactor of a10. The first
            // two columns of the result need the lower minors, the last two the upper ones.
            r[0] = (a11 * c5 - a12 * c4 + a13 * c3) * inv;
            r[4] = (-a01 * c5 + a02 * c4 - a03 * c3) * inv;
            r[8] = (a31 * s5 - a32 * s4 + a33 * s3) * inv;
            r[12] = (-a21 * s5 + a22 * s4 - a23 * s3) * inv;
            r[1] = (-a10 * c5 + a12 * c2 - a13 * c1) * inv;
            r[5] = (a00 * c5 - a02 * c2 + a03 * c1) * inv;
            r[9] = (-a30 * s5 + a32 * s2 - a33 * s1) * inv;
            r[13] = (a20 * s5 - a22 * s2 + a23 * s1) * inv;
            r[2] = (a10 * c4 - a11 * c2 + a13 * c0) * inv;
            r[6] = (-a00 * c4 + a01 * c2 - a03 * c0) * inv;
            r[10] = (a30 * s4 - a31 * s2 + a33 * s0) * inv;
            r[14] = (-a20 * s4 + a21 * s2 - a23 * s0) * inv;
            r[3] = (-a10 * c3 + a11 * c1 - a12 * c0) * inv;
            r[7] = (a00 * c3 - a01 * c1 + a02 * c0) * inv;
            r[11] = (-a30 * s3 + a31 * s1 - a32 * s0) * inv;
            r[15] = (a20 * s3 - a21 * s1 + a22 * s0) * inv;
            if (kThroughTemporary) {
                std::copy(temporary, temporary + 16, &out[16 * i]);
            }
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Matrix4PointTransform(benchmark::State& state) {
    auto const& s = scene();
    std::vector<V3> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            out[i] = s.transforms[i] * s.points[i];
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Matrix4PointTransformByHand(benchmark::State& state) {
    std::vector<double> const m = flatten(scene().transforms);
    std::vector<double> p;
    for (auto const& v : scene().points) {
        // Three packed doubles per point, so point i starts at 3 * i.
        p.insert(p.end(), {v.x, v.y, v.z});
    }
    std::vector<double> out(3 * kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            double const* a = &m[16 * i];
            double const x = p[3 * i], y = p[3 * i + 1], z = p[3 * i + 2];
            // The divide by w, done even when w is 1. The absolute value keeps a negative w from
            // flipping the signs of the result: w = -2 scales by 0.5, not -0.5.
            double const k = std::abs(1.0 / (a[3] * x + a[7] * y + a[11] * z + a[15]));
            out[3 * i] = (a[0] * x + a[4] * y + a[8] * z + a[12]) * k;
            out[3 * i + 1] = (a[1] * x + a[5] * y + a[9] * z + a[13]) * k;
            out[3 * i + 2] = (a[2] * x + a[6] * y + a[10] * z + a[14]) * k;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_FrustumRebuild(benchmark::State& state) {
    auto const& in = scene().transforms;
    std::vector<FrustumT<double, double>> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            // The inputs are the scene's object transforms, not camera matrices; the plane
            // extraction does the same arithmetic on either.
            out[i].makeFrustumPlane(in[i]);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Six row combinations, each normalised, on bare arrays (distance, normal).
void BM_FrustumRebuildByHand(benchmark::State& state) {
    std::vector<double> const m = flatten(scene().transforms);
    std::vector<double> out(24 * kCount);
    // Plane p is row 3 of the matrix plus kSign[p] times row kRow[p]. In clip space this gives w -
    // y, w + y, w + x, w - x, w + z and w - z, each zero on its plane and positive on the inner
    // side.
    static constexpr int kRow[6] = {1, 1, 0, 0, 2, 2};
    static constexpr double kSign[6] = {-1, 1, 1, -1, 1, -1};
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            double const* a = &m[16 * i];
            double* planes = &out[24 * i];
            for (int p = 0; p < 6; ++p) {
                int const row = kRow[p];
                double const sign = kSign[p];
                // a[3], a[7], a[11] and a[15] form the bottom row, so the index steps by 4 to walk
                // along a row of column-major storage.
                double const nx = a[3] + sign * a[row];
                double const ny = a[7] + sign * a[4 + row];
                double const nz = a[11] + sign * a[8 + row];
                double const d = a[15] + sign * a[12 + row];
                // Scaling the distance together with the normal leaves the plane where it was and
                // makes the distance a true length. A normal of (3, 4, 0) with d = 10 becomes
                // (0.6, 0.8, 0) with distance 2.
                double const inv = 1.0 / std::sqrt((nx * nx + ny * ny) + nz * nz);
                planes[4 * p] = d * inv;
                planes[4 * p + 1] = nx * inv;
                planes[4 * p + 2] = ny * inv;
                planes[4 * p + 3] = nz * inv;
            }
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

// One plane against one box per item.
void BM_PlaneCheckSideBox(benchmark::State& state) {
    auto const& s = scene();
    // Unsigned, so that the sum may wrap over a long run without undefined behaviour. Its value
    // has no meaning beyond making each result count.
    unsigned sides = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            for (auto const& plane : s.frustum.planes) {
                sides += static_cast<unsigned>(plane.checkSide(s.boxes[i]));
            }
        }
        // The sum is the only output and no array is written, so keeping this value alive is
        // enough to keep the checks.
        benchmark::DoNotOptimize(sides);
    }
    state.SetItemsProcessed(state.iterations() * kCount * 6);
}

// The same test, special boxes included, on bare arrays.
void BM_PlaneCheckSideBoxByHand(benchmark::State& state) {
    auto const& s = scene();
    std::vector<double> boxes;
    for (auto const& b : s.boxes) {
        boxes.insert(boxes.end(), {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z});
    }
    std::vector<double> planes;
    for (auto const& p : s.frustum.planes) {
        // The normal comes first and the distance last here, unlike the layout in
        // BM_FrustumRebuildByHand.
        planes.insert(planes.end(), {p.normal.x, p.normal.y, p.normal.z, p.distance});
    }
    double const big = std::numeric_limits<double>::max();
    // The tolerance of 1e-7 vanishes in rounding next to the largest double, so against big this
    // amounts to an exact comparison.
    auto near = [](double a, double b) { return b <= a + 1e-7 && b >= a - 1e-7; };
    auto all = [&near](double const* b, double lo, double hi) {
        return near(b[0], lo) && near(b[1], lo) && near(b[2], lo) && near(b[3], hi) && near(b[4], hi) &&
               near(b[5], hi);
    };
    unsigned sides = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            double const* b = &boxes[6 * i];
            for (int p = 0; p < 6; ++p) {
                double const* n = &planes[4 * p];
                unsigned side;
                // The special boxes are settled before the centre and extent arithmetic, where
                // their differences would overflow to infinity. An inverted box (min at big, max
                // at -big) would then come out as 3 instead of 0. The scene's boxes are small, so
                // both tests fail at their first comparison and only that cost is measured.
                if (all(b, -big, big)) {
                    side = 3;
                } else if (all(b, big, -big)) {
                    side = 0;
                } else {
                    double const cx = (b[0] + b[3]) * 0.5, cy = (b[1] + b[4]) * 0.5, cz = (b[2] + b[5]) * 0.5;
                    double const hx = (b[3] - b[0]) * 0.5, hy = (b[4] - b[1]) * 0.5, hz = (b[5] - b[2]) * 0.5;
                    double const d = n[0] * cx + n[1] * cy + n[2] * cz + n[3];
                    // How far the box reaches from its centre along the normal. The absolute
                    // values pick the furthest corner without looping over all eight.
                    double const e = std::abs(n[0] * hx) + std::abs(n[1] * hy) + std::abs(n[2] * hz);
                    // 2 is wholly behind the plane, 1 wholly in front, and 3 crossing or just
                    // touching, the two bits combined. With normal (1, 0, 0) and distance 0, a box
                    // over x 4..6 has d = 5 and e = 1, giving 1; over -1..3 it has d = 1 and e =
                    // 2, giving 3.
                    side = d < -e ? 2 : (d > e ? 1 : 3);
                }
                sides += side;
            }
        }
        benchmark::DoNotOptimize(sides);
    }
    state.SetItemsProcessed(state.iterations() * kCount * 6);
}

void BM_To3857(benchmark::State& state) {
    auto const& in = scene().positions;
    std::vector<Vector2T<double, double>> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            out[i] = in[i].to3857();
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_To3857ByHand(benchmark::State& state) {
    std::vector<double> in;
    for (auto const& g : scene().positions) {
        in.insert(in.end(), {g.longitude, g.latitude});
    }
    std::vector<double> out(2 * kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            out[2 * i] = in[2 * i] * coords::EARTH_RADIUS;
            // Spherical Mercator: x is linear in longitude, while y is the log of a tangent.
            // Latitude 0 gives tan(pi/4) = 1 and so y = 0. The value grows without bound towards
            // the poles, far from the latitudes used here.
            out[2 * i + 1] = std::log(std::tan(in[2 * i + 1] * 0.5 + PI_OVER_4)) * coords::EARTH_RADIUS;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_To5181(benchmark::State& state) {
    auto const& in = scene().positions;
    std::vector<Vector2T<double, double>> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            out[i] = in[i].to5181();
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

// The forward transverse Mercator series written out inline.
void BM_To5181ByHand(benchmark::State& state) {
    constexpr double a = coords::EARTH_RADIUS;
    // The semi-minor axis for a flattening of 1/298.257223563. The eccentricities and n below
    // follow from a and b, and being constexpr they add nothing to the timed loop.
    constexpr double b = a * 297.257223563 / 298.257223563;
    constexpr double e2 = (a * a - b * b) / (a * a);
    constexpr double ep2 = (a * a - b * b) / (b * b);
    constexpr double n = (a - b) / (a + b);
    // kA to kE are the coefficients of the meridian arc series, expanded in powers of n up to the
    // fifth.
    constexpr double kA =
        a * (1 - n + 5.0 / 4.0 * (n * n - n * n * n) + 81.0 / 64.0 * (n * n * n * n - n * n * n * n * n));
    constexpr double kB =
        -3.0 / 2.0 * a *
        (n - n * n + 7.0 / 8.0 * (n * n * n - n * n * n * n) + 55.0 / 64.0 * n * n * n * n * n);
    constexpr double kC =
        15.0 / 16.0 * a * (n * n - n * n * n + 3.0 / 4.0 * (n * n * n * n - n * n * n * n * n));
    constexpr double kD = -35.0 / 48.0 * a * (n * n * n - n * n * n * n + 11.0 / 16.0 * n * n * n * n * n);
    constexpr double kE = 315.0 / 512.0 * a * (n * n * n * n - n * n * n * n * n);
    // Distance along the meridian from the equator to latitude p, in the unit of a; p is in
    // radians.
    auto arc = [&](double p) {
        return kA * p + kB * std::sin(2 * p) + kC * std::sin(4 * p) + kD * std::sin(6 * p) +
               kE * std::sin(8 * p);
    };
    // The arc up to the origin latitude is the same for every point, so it is computed once
    // outside the loop.
    double const m0 = arc(38 * DegToRad);
    double const lambda0 = 127 * DegToRad;
    std::vector<double> in;
    for (auto const& g : scene().positions) {
        in.insert(in.end(), {g.longitude, g.latitude});
    }
    std::vector<double> out(2 * kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            double const dl = in[2 * i] - lambda0, phi = in[2 * i + 1];
            double const s = std::sin(phi), c = std::cos(phi), t = s / c, T = t * t;
            // N is the radius of curvature across the meridian, and h2 to h8 are the even powers
            // of the second eccentricity times cos(phi).
            double const N = a / std::sqrt(1 - e2 * s * s), h2 = ep2 * c * c;
            double const h4 = h2 * h2, h6 = h4 * h2, h8 = h4 * h4;
            double const c3 = c * c * c, c5 = c3 * c * c, c7 = c5 * c * c;
            double const dl2 = dl * dl, dl4 = dl2 * dl2;
            // Northing uses even powers of dl only, so points equally far east and west of the
            // central meridian get the same value. At latitude 38 and longitude 127 the arcs
            // cancel and dl is 0, leaving 500000.
            out[2 * i + 1] = arc(phi) - m0 + 500000 + dl2 * N * s * c / 2 +
                             dl4 * N * s * c3 * (5 - T + 9 * h2 + 4 * h4) / 24 +
                             dl4 * dl2 * N * s * c5 *
                                 (61 - 58 * T + T * T + 270 * h2 - 330 * T * h2 + 445 * h4 + 324 * h6 -
                                  680 * T * h4 + 88 * h8 - 600 * T * h6 - 192 * T * h8) /
                                 720 +
                             dl4 * dl4 * N * s * c7 * (1385 - 3111 * T + 543 * T * T - T * T * T) / 40320;
            // Easting uses odd powers of dl, so its offset from 200000 changes sign across the
            // central meridian and is 0 on it.
            out[2 * i] = 200000 + dl * N * c + dl2 * dl * N * c3 * (1 - T + h2) / 6 +
                         dl4 * dl * N * c5 *
                             (5 - 18 * T + T * T + 14 * h2 - 58 * T * h2 + 13 * h4 + 4 * h6 - 64 * T * h4 -
                              25 * T * h6) /
                             120 +
                         dl4 * dl2 * dl * N * c7 * (61 - 479 * T + 179 * T * T - T * T * T) / 5040;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Each library benchmark is registered just before its scalar counterparts, which puts the figures
// to compare on neighbouring lines of the report.
BENCHMARK(BM_Matrix4Product);
BENCHMARK(BM_Matrix4ProductByHand<false>);
BENCHMARK(BM_Matrix4ProductByHand<true>);
BENCHMARK(BM_Matrix4Inverse);
BENCHMARK(BM_Matrix4InverseByHand<false>);
BENCHMARK(BM_Matrix4InverseByHand<true>);
BENCHMARK(BM_Matrix4PointTransform);
BENCHMARK(BM_Matrix4PointTransformByHand);
BENCHMARK(BM_FrustumRebuild);
BENCHMARK(BM_FrustumRebuildByHand);
BENCHMARK(BM_PlaneCheckSideBox);
BENCHMARK(BM_PlaneCheckSideBoxByHand);
BENCHMARK(BM_To3857);
BENCHMARK(BM_To3857ByHand);
BENCHMARK(BM_To5181);
BENCHMARK(BM_To5181ByHand);

}  // namespace
