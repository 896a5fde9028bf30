/*
 * Checks the overlap tests of IntersectionT, in double and in float, against answers worked out by
 * hand and against randomly placed volumes. The hand-made frustum cases share one cube with faces
 * at -1 and 1, so an expected answer can be read off the coordinates. The random part builds
 * cameras and volumes in double, samples points in clip space to find volumes that reach into
 * view, then narrows the same data to the tested type and requires the frustum test to accept
 * those volumes. The cases for planes, lines, circles and rectangles follow, many with a sentinel
 * in the output to show whether a call wrote it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

#include "math/MathTypes.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/Vector4T.h"
#include "varmo/math/intersection/IntersectionT.h"

namespace {

using namespace varmo::math;
using namespace varmo::math::algebra;
using namespace varmo::math::intersection;
using namespace varmo::math::primitive;
using varmo::math::test::kLoose;

// Only T is read from the pair, and it fills both template parameters of the math types; the
// pair's R plays no part in these tests.
template <class P>
class IntersectionPairs : public ::testing::Test {
public:
    using T = typename P::T;
    using V2 = Vector2T<T, T>;
    using V3 = Vector3T<T, T>;
    using X = IntersectionT<T, T>;
    using Plane = PlaneT<T, T>;
    using Sphere = SphereT<T, T>;
    using Box = AxisAlignedBoxT<T, T>;
    using Box2 = AxisAlignedBox2T<T, T>;
    using OBox = OrientedBoxT<T, T>;
    using Frustum = FrustumT<T, T>;
    using Q = QuaternionT<T, T>;
    using M4 = Matrix4T<T, T>;
    using Circle2 = CircleT<T, V2>;

    // The clip cube: -1 <= x, y, z <= 1.
    static Frustum clipCube() {
        Frustum f;
        // With the identity as view-projection matrix, clip space and world space coincide, so the
        // extracted planes are the faces of the cube.
        f.makeFrustumPlane(M4::Identity());
        return f;
    }

    static void expectNear(V3 const& got, V3 const& want, char const* what) {
        // The slack is absolute, per component: 8e-6 for float and 4e-12 for double. That suits
        // the single-digit coordinates compared here; in float it would be too tight for
        // coordinates in the hundreds, where neighbouring values already lie farther apart.
        EXPECT_NEAR(got.x, want.x, 4 * kLoose<T>) << what << ": " << got.toString();
        EXPECT_NEAR(got.y, want.y, 4 * kLoose<T>) << what << ": " << got.toString();
        EXPECT_NEAR(got.z, want.z, 4 * kLoose<T>) << what << ": " << got.toString();
    }
};
TYPED_TEST_SUITE(IntersectionPairs, varmo::math::test::RealPairs, varmo::math::test::PairNames);

TYPED_TEST(IntersectionPairs, FrustumAgainstSphere) {
    using V3 = typename TestFixture::V3;
    using Sphere = typename TestFixture::Sphere;
    using X = typename TestFixture::X;
    auto const f = TestFixture::clipCube();
    struct Case {
        char const* what;
        Sphere sphere;
        bool visible;
    };
    // A sphere is hidden once its centre lies farther outside a plane than its radius, so mere
    // contact is still visible. The centre (3, 0, 0) is 2 outside x = 1: radius 2 is accepted and
    // radius 1.999 is not. The near plane is z = -1 here, so the centre at z = -5 is 4 outside and
    // a radius of 1 cannot reach it.
    Case const cases[] = {
        {"inside", Sphere(V3(0, 0, 0), 0.5), true},
        {"straddling a plane", Sphere(V3(1, 0, 0), 0.5), true},
        {"touching the right plane from outside", Sphere(V3(3, 0, 0), 2), true},
        {"a little farther out", Sphere(V3(3, 0, 0), 1.999), false},
        {"beyond the near plane", Sphere(V3(0, 0, -5), 1), false},
        {"beyond the top plane", Sphere(V3(0, 5, 0), 1), false},
        {"enclosing the frustum", Sphere(V3(0, 0, 0), 100), true},
        {"the sphere that holds everything", Sphere::Largest(), true},
        {"the empty sphere", Sphere::Smallest(), false},
        {"a point inside", Sphere(V3(0.5, 0.5, 0.5), 0), true},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(X::Intersect(f, c.sphere), c.visible) << c.what;
    }
}

TYPED_TEST(IntersectionPairs, FrustumAgainstAxisAlignedBox) {
    using V3 = typename TestFixture::V3;
    using Box = typename TestFixture::Box;
    using X = typename TestFixture::X;
    auto const f = TestFixture::clipCube();
    // With a half size of 0.5, an offset of 1.6 leaves the nearest face at 1.1, outside, while 1.5
    // puts it exactly on the plane at 1. Both 1.5 and 0.5 are exact in binary, so rounding cannot
    // decide the touching cases.
    Box const cube(-0.5, -0.5, -0.5, 0.5, 0.5, 0.5);
    // The cube moved out through each of the six planes, just clear of it.
    V3 const out[6] = {V3(0, 1.6, 0), V3(0, -1.6, 0), V3(-1.6, 0, 0),
                       V3(1.6, 0, 0), V3(0, 0, -1.6), V3(0, 0, 1.6)};
    // Moved only as far as touching the plane from outside: still visible.
    V3 const touch[6] = {V3(0, 1.5, 0), V3(0, -1.5, 0), V3(-1.5, 0, 0),
                         V3(1.5, 0, 0), V3(0, 0, -1.5), V3(0, 0, 1.5)};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(X::Intersect(f, Box(cube.min + out[i], cube.max + out[i]))) << out[i].toString();
        EXPECT_TRUE(X::Intersect(f, Box(cube.min + touch[i], cube.max + touch[i]))) << touch[i].toString();
    }
    EXPECT_TRUE(X::Intersect(f, cube));
    EXPECT_TRUE(X::Intersect(f, Box(-10, -10, -10, 10, 10, 10)));
    EXPECT_TRUE(X::Intersect(f, Box(0.9, 0.9, 0.9, 3, 3, 3)));  // a corner reaches in
    // The two extremes must give definite answers as well: a default-constructed box is rejected,
    // as Sphere::Smallest() is in the sphere test, and the largest box is accepted.
    EXPECT_FALSE(X::Intersect(f, Box()));
    EXPECT_TRUE(X::Intersect(f, Box::Largest()));
}

TYPED_TEST(IntersectionPairs, FrustumAgainstOrientedBox) {
    using T = typename TestFixture::T;
    using V3 = typename TestFixture::V3;
    using OBox = typename TestFixture::OBox;
    using Q = typename TestFixture::Q;
    using X = typename TestFixture::X;
    auto const f = TestFixture::clipCube();
    // A quaternion holds the sine and cosine of half its angle, so PI / 8 here yields a turn of PI
    // / 4.
    T const s = T(std::sin(PI / 8));
    T const c = T(std::cos(PI / 8));
    Matrix3T<T, T> const eighth = Q(0, 0, s, c).toMatrix3();  // 45 degrees about z
    Matrix3T<T, T> const identity = Matrix3T<T, T>::Identity();
    struct Case {
        char const* what;
        OBox box;
        bool visible;
    };
    // The constructor takes centre, position, orientation and half size, and a box point lands at
    // position + orientation * (centre + offset). Without a turn, centre and position are
    // therefore interchangeable, which "placed by its centre" relies on. The sign of a half size
    // must not matter: -1 around x = 1.5 still reaches back to x = 0.5, inside the cube.
    Case const cases[] = {
        {"inside", OBox(V3(0, 0, 0), V3(0, 0, 0), eighth, V3(0.5, 0.5, 0.5)), true},
        // Unturned it ends at x = 1.2; turned, its edge reaches x = 2.2 - 1.414.
        {"unturned, right of the cube", OBox(V3(0, 0, 0), V3(2.2, 0, 0), identity, V3(1, 1, 1)), false},
        {"turned, a corner reaches in", OBox(V3(0, 0, 0), V3(2.2, 0, 0), eighth, V3(1, 1, 1)), true},
        {"placed by its centre", OBox(V3(2.2, 0, 0), V3(0, 0, 0), identity, V3(1, 1, 1)), false},
        // The centre turns with the frame: (-1.556, 1.556) becomes (-2.2, 0),
        // cancelling the position.
        {"centre turned back inside",
         OBox(V3(-1.5556349, 1.5556349, 0), V3(2.2, 0, 0), eighth, V3(0.2, 0.2, 0.2)), true},
        {"beyond the far plane", OBox(V3(0, 0, 0), V3(0, 0, 3), eighth, V3(1, 1, 1)), false},
        {"negative half size", OBox(V3(0, 0, 0), V3(1.5, 0, 0), identity, V3(-1, -1, -1)), true},
    };
    for (auto const& k : cases) {
        EXPECT_EQ(X::Intersect(f, k.box), k.visible) << k.what;
    }
}

// The corners of a volume: hidden only when all eight are outside one plane.
TYPED_TEST(IntersectionPairs, FrustumAgainstEightPoints) {
    using V3 = typename TestFixture::V3;
    using Box = typename TestFixture::Box;
    using X = typename TestFixture::X;
    auto const f = TestFixture::clipCube();
    // The deduced return type is a value, so the corners are copied out and do not depend on how
    // long the result of getCorners() lives.
    auto corners = [](Box const& b) { return *b.getCorners(); };
    EXPECT_FALSE(X::Intersect(f, corners(Box(2, -1, -1, 3, 1, 1))));            // all right of x = 1
    EXPECT_FALSE(X::Intersect(f, corners(Box(-0.5, -0.5, 1.5, 0.5, 0.5, 3))));  // all beyond far
    // Straddling with the last corner outside: visible.
    EXPECT_TRUE(X::Intersect(f, corners(Box(0.5, 0.5, 0.5, 3, 3, 3))));
    // Enclosing the frustum: every corner is outside some plane, but no
    // plane has them all.
    EXPECT_TRUE(X::Intersect(f, corners(Box(-5, -5, -5, 5, 5, 5))));
    // Eight equal points are a volume without extent. Moving only the last one to (9, 9, 9) must
    // not hide it, because the other seven still lie inside each plane; this catches a loop that
    // lets the last point decide.
    std::array<V3, 8> inside;
    inside.fill(V3(0, 0, 0));
    EXPECT_TRUE(X::Intersect(f, inside));
    inside[7] = V3(9, 9, 9);
    EXPECT_TRUE(X::Intersect(f, inside));
}

// Frustums of real cameras against volumes placed around them: a volume with
// any point strictly inside the frustum must never be rejected. Inside is
// decided in clip space (|x|, |y|, |z| <= w), independently of the planes.
template <class T>
struct CameraCheck {
    using V3 = Vector3T<T, T>;
    using V3d = Vector3T<double, double>;
    using X = IntersectionT<T, T>;

    // The fixed seed makes a failure repeatable within one build. The numbers that
    // uniform_real_distribution draws from it may differ between standard libraries, so no check
    // may depend on a particular volume.
    std::mt19937 rng{20240611};
    // Kept in double as the reference that inside() uses; the frustum below comes from the same
    // matrix rounded to T. Both must belong to the same camera.
    Matrix4T<double, double> viewProjection;
    FrustumT<T, T> frustum;
    // Far distance of the current camera, which placeNearView() uses as its unit of depth.
    double depthScale = 1;
    int rejected = 0;
    int seen = 0;

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

    // Has to run before any of the check methods: it sets the matrix, the frustum, the eye, the
    // orientation and the depth scale that they share. Four random components, once normalised,
    // give the camera an arbitrary orientation.
    void makeCamera() {
        using M4 = Matrix4T<double, double>;
        QuaternionT<double, double> q(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
        q.normalize();
        double const nearDistance = uniform(0.1, 5);
        double const farDistance = nearDistance * uniform(10, 500);
        M4 projection;
        // About four cameras in five are perspective, the rest orthographic, so that plane
        // extraction is tried both with a w that varies with depth and with a constant one. The
        // far distance ranges from 1 (0.1 * 10) to 2500 (5 * 500).
        if (uniform(0, 1) < 0.8) {
            M4::BuildPerspectiveProjection(&projection, uniform(20, 110) * DegToRad, uniform(0.5, 2.2),
                                           nearDistance, farDistance);
        } else {
            M4::BuildOrthogonalProjection(&projection, uniform(1, 100), uniform(1, 100), nearDistance,
                                          farDistance);
        }
        M4 view;
        V3d const eye(uniform(-1000, 1000), uniform(-1000, 1000), uniform(0, 500));
        // The view is the inverse of the camera's own placement, with scale 1. It takes world
        // points into camera space, and as the right-hand factor of the product it is applied
        // before the projection.
        M4::BuildInverseTransform(&view, eye, q, V3d(1, 1, 1));
        viewProjection = projection * view;
        Matrix4T<T, T> m;
        // Rounding happens once, on the finished product, so a float frustum carries the error of
        // a rounded matrix but not that of a multiplication in float.
        for (int i = 0; i < 16; ++i) {
            m.m[i] = T(viewProjection.m[i]);
        }
        frustum.makeFrustumPlane(m);
        eyePosition = eye;
        orientation = q;
        depthScale = farDistance;
    }

    // Strictly inside, with a margin for the rounding of the frustum planes.
    bool inside(V3d const& p) const {
        // Comparing with w instead of dividing by it means that w = 0 needs no special case:
        // points with w at or below zero count as outside. With w = 100 in float, the limit is
        // 99.8 rather than 100.
        Vector4T<double, double> const c = viewProjection * Vector4T<double, double>(p.x, p.y, p.z, 1);
        double const limit = c.w * (1 - margin());
        return c.w > 0 && std::abs(c.x) < limit && std::abs(c.y) < limit && std::abs(c.z) < limit;
    }
    // Points in the outermost sliver of the view count as outside, because there the rounded
    // planes may fairly disagree with the reference. Float needs a far wider sliver, as the eye
    // can be 1000 units from the origin and that offset is rounded along with the rest of the
    // matrix.
    static double margin() { return std::is_same_v<T, float> ? 2e-3 : 1e-7; }

    // A point near the view volume, in world coordinates.
    V3d placeNearView() {
        // The camera looks along its local -z. Depth runs up to 1.2 times the far distance and the
        // sideways offset up to 1.5 times the depth, so points fall both inside the view and past
        // its sides and far plane. With a 90 degree square view, for example, a sideways offset
        // beyond 1.0 times the depth is outside.
        double const z = uniform(0, 1.2) * depthScale;
        V3d const local(uniform(-1.5, 1.5) * z, uniform(-1.5, 1.5) * z, -z);
        return eyePosition + orientation * local;
    }
    V3d randomUnit() {
        V3d v(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
        // Draws again until the vector lies in the unit ball and is longer than 0.001. The length
        // is not normalised to 1, so checkSphere() can scale the result by the radius and get
        // points throughout the sphere instead of only on its surface.
        while (v.lengthSquared() > 1 || v.lengthSquared() < 1e-6) {
            v = V3d(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
        }
        return v;
    }
    static V3 narrow(V3d const& v) { return V3(T(v.x), T(v.y), T(v.z)); }

    // Tallies each answer, but judges in one direction only. A visible answer without a sampled
    // point inside is allowed: the samples may have missed a small overlap, and a test against
    // planes may accept a volume that lies just outside an edge of the frustum.
    void record(bool anyInside, bool visible, char const* kind) {
        ++seen;
        if (!visible) {
            ++rejected;
        }
        if (anyInside) {
            EXPECT_TRUE(visible) << kind << " with a point inside was rejected";
        }
    }

    void checkSphere() {
        V3d const c = placeNearView();
        // The radius grows with the distance from the eye, so near and far spheres cover
        // comparable parts of the view; a fixed size would be huge close up and negligible far
        // away.
        double const r = uniform(0.001, 0.2) * (c - eyePosition).length();
        bool anyInside = inside(c);
        // Sampling stops at the first hit, since one point inside already settles what is
        // expected. The number of random draws thus varies, and any added or removed draw changes
        // all the volumes that follow.
        for (int i = 0; i < 40 && !anyInside; ++i) {
            anyInside = inside(c + randomUnit() * r);
        }
        record(anyInside, X::Intersect(frustum, SphereT<T, T>(narrow(c), T(r))), "sphere");
    }

    void checkBox() {
        V3d const c = placeNearView();
        double const size = (c - eyePosition).length();
        V3d const h(uniform(0.001, 0.2) * size, uniform(0.001, 0.2) * size, uniform(0.001, 0.2) * size);
        AxisAlignedBoxT<double, double> const box(c - h, c + h);
        bool anyInside = false;
        auto const corners = box.getCorners();
        // Corners are tried before random interior points because they reach farthest, which finds
        // overlaps at the rim of the view that 40 samples could easily miss.
        for (auto const& corner : *corners) {
            anyInside = anyInside || inside(corner);
        }
        for (int i = 0; i < 40 && !anyInside; ++i) {
            anyInside = inside(c + h * V3d(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)));
        }
        // The corners are computed in double and then rounded, so the tested box can differ
        // slightly from the sampled one; the margin in inside() absorbs this.
        AxisAlignedBoxT<T, T> const narrowed(narrow(box.min), narrow(box.max));
        record(anyInside, X::Intersect(frustum, narrowed), "box");
        // The same expectation is put to the eight-point overload, so each call of checkBox() adds
        // two to the tally.
        record(anyInside, X::Intersect(frustum, *narrowed.getCorners()), "box corners");
    }

    void checkOrientedBox() {
        V3d const p = placeNearView();
        double const size = (p - eyePosition).length();
        // A centre away from zero makes the order of steps count: the centre has to be turned
        // along with the offset, and only then is the position added.
        V3d const center(uniform(-0.1, 0.1) * size, uniform(-0.1, 0.1) * size, uniform(-0.1, 0.1) * size);
        V3d const h(uniform(0.001, 0.2) * size, uniform(0.001, 0.2) * size, uniform(0.001, 0.2) * size);
        QuaternionT<double, double> q(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
        q.normalize();
        OrientedBoxT<double, double> const box(center, p, q.toMatrix3(), h);
        bool anyInside = false;
        auto const corners = box.getCorners();
        for (auto const& corner : *corners) {
            anyInside = anyInside || inside(corner);
        }
        for (int i = 0; i < 40 && !anyInside; ++i) {
            V3d const offset = h * V3d(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
            anyInside = inside(box.position + box.orientation * (box.center + offset));
        }
        // Filled field by field to round the double box's quaternion directly; going through a
        // matrix in T would add further rounding.
        OrientedBoxT<T, T> narrowed;
        narrowed.center = narrow(box.center);
        narrowed.position = narrow(box.position);
        narrowed.orientation = QuaternionT<T, T>(T(box.orientation.x), T(box.orientation.y),
                                                 T(box.orientation.z), T(box.orientation.w));
        narrowed.halfSize = narrow(box.halfSize);
        record(anyInside, X::Intersect(frustum, narrowed), "oriented box");
    }

    // Pose of the current camera, kept in double so that volumes can be placed relative to it.
    V3d eyePosition;
    QuaternionT<double, double> orientation;
};

TYPED_TEST(IntersectionPairs, CameraFrustumsNeverRejectAVisibleVolume) {
    using T = typename TestFixture::T;
    CameraCheck<T> check;
    // Stops after the first camera with a failure, so that one fault does not produce thousands of
    // messages.
    for (int camera = 0; camera < 300 && !this->HasFailure(); ++camera) {
        check.makeCamera();
        for (int i = 0; i < 40; ++i) {
            check.checkSphere();
            check.checkBox();
            check.checkOrientedBox();
        }
    }
    // Not vacuous: plenty of volumes on either side.
    EXPECT_GT(check.rejected, check.seen / 10);
    // Each round records four answers (one sphere, two for the box, one oriented box), so a full
    // run gives 300 * 40 * 4 = 48000. More than 4800 and fewer than 43200 of them must be
    // rejections; a test that accepted everything would otherwise pass.
    EXPECT_LT(check.rejected, check.seen * 9 / 10);
}

TYPED_TEST(IntersectionPairs, LineAgainstPlane) {
    using V3 = typename TestFixture::V3;
    using Plane = typename TestFixture::Plane;
    using X = typename TestFixture::X;
    // The value 7 is a sentinel that no expected crossing contains. The first line reaches z = 0
    // at t = 5 (10 - 2 * 5); the second needs t = -10, which gives x = 1 - 10 = -9.
    V3 out(7, 7, 7);
    EXPECT_TRUE(X::Intersect(&out, Plane::ZUpPlane(), V3(1, 2, 10), V3(0, 0, -2)));
    TestFixture::expectNear(out, V3(1, 2, 0), "downwards");
    // The whole line: the crossing may lie behind the point.
    EXPECT_TRUE(X::Intersect(&out, Plane::ZUpPlane(), V3(1, 2, 10), V3(1, 0, 1)));
    TestFixture::expectNear(out, V3(-9, 2, 0), "behind");
    // s(p) = 0 reading: normal (0, 0, 1) and distance -5 is the plane z = 5.
    EXPECT_TRUE(X::Intersect(&out, Plane(V3(0, 0, 1), -5), V3(0, 0, 0), V3(0, 0, 1)));
    TestFixture::expectNear(out, V3(0, 0, 5), "offset plane");
    // A direction at right angles to the normal never meets the plane, and the call must then
    // leave the output as it was.
    out = V3(7, 7, 7);
    EXPECT_FALSE(X::Intersect(&out, Plane::ZUpPlane(), V3(1, 2, 10), V3(1, 1, 0)));
    EXPECT_EQ(out, V3(7, 7, 7));
}

TYPED_TEST(IntersectionPairs, PlaneAgainstPlane) {
    using T = typename TestFixture::T;
    using V3 = typename TestFixture::V3;
    using Plane = typename TestFixture::Plane;
    using X = typename TestFixture::X;
    V3 point;
    V3 direction;
    // The direction is the cross product of the normals in argument order, (0, 0, 1) x (1, 0, 0) =
    // (0, 1, 0), so swapping the planes would flip its sign.
    EXPECT_TRUE(X::Intersect(&point, &direction, Plane(V3(0, 0, 1), 0), Plane(V3(1, 0, 0), 0)));
    TestFixture::expectNear(point, V3(0, 0, 0), "through the origin");
    TestFixture::expectNear(direction, V3(0, 1, 0), "through the origin");
    EXPECT_TRUE(X::Intersect(&point, &direction, Plane(V3(0, 0, 1), -2), Plane(V3(1, 0, 0), -3)));
    TestFixture::expectNear(point, V3(3, 0, 2), "z = 2 and x = 3");

    // Slanted unit normals: the point lies on both planes, nearest the origin.
    T const r = T(std::sqrt(0.5));
    Plane const a(V3(r, r, 0), -1);
    Plane const b(V3(0, r, r), 2);
    EXPECT_TRUE(X::Intersect(&point, &direction, a, b));
    EXPECT_NEAR(a.getDistance(point), 0, 4 * kLoose<T>);
    EXPECT_NEAR(b.getDistance(point), 0, 4 * kLoose<T>);
    EXPECT_NEAR(point.dot(direction), 0, 4 * kLoose<T>);
    // The direction is not normalised: the two slanted normals give (0.5, -0.5, 0.5), whose length
    // is about 0.866. Callers that need a unit vector have to scale it themselves.
    TestFixture::expectNear(direction, a.normal.cross(b.normal), "slanted");

    // Opposite normals are parallel too, so z = 0 and z = 4 have no common line, and neither
    // output may be touched.
    point = V3(7, 7, 7);
    direction = V3(7, 7, 7);
    EXPECT_FALSE(X::Intersect(&point, &direction, Plane(V3(0, 0, 1), 0), Plane(V3(0, 0, -1), 4)));
    EXPECT_EQ(point, V3(7, 7, 7));
    EXPECT_EQ(direction, V3(7, 7, 7));
}

TYPED_TEST(IntersectionPairs, ThreePlanes) {
    using T = typename TestFixture::T;
    using V3 = typename TestFixture::V3;
    using Plane = typename TestFixture::Plane;
    using X = typename TestFixture::X;
    V3 out;
    EXPECT_TRUE(X::Intersect(&out, Plane(V3(1, 0, 0), -1), Plane(V3(0, 1, 0), -2), Plane(V3(0, 0, 1), -3)));
    TestFixture::expectNear(out, V3(1, 2, 3), "axis planes");

    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 0; i < 100; ++i) {
        Plane p[3];
        for (auto& plane : p) {
            V3 n(T(u(rng)), T(u(rng)), T(u(rng)));
            n.normalize();
            plane = Plane(n, T(u(rng) * 10));
        }
        if (std::abs(p[2].normal.dot(p[0].normal.cross(p[1].normal))) < 0.2) {
            continue;  // ill-conditioned: the check below would measure rounding
        }
        // Has to be an ASSERT: after a failed call the point would still be that of an earlier
        // round, and the distances below would mean nothing.
        ASSERT_TRUE(X::Intersect(&out, p[0], p[1], p[2]));
        for (auto const& plane : p) {
            // Offsets reach 10 and the determinant can be as small as 0.2, which magnifies
            // rounding. Hence the wide slack of 2e-3 for float and 1e-9 for double.
            EXPECT_NEAR(plane.getDistance(out), 0, 1e3 * kLoose<T>) << out.toString();
        }
    }

    // In both cases below the triple product of the normals is zero, so there is no single common
    // point and the sentinel must survive both calls.
    out = V3(7, 7, 7);
    // The third plane runs along the line of the first two.
    EXPECT_FALSE(X::Intersect(&out, Plane(V3(0, 0, 1), 0), Plane(V3(1, 0, 0), 0), Plane(V3(1, 0, 0), -2)));
    // The first two are parallel.
    EXPECT_FALSE(X::Intersect(&out, Plane(V3(0, 0, 1), 0), Plane(V3(0, 0, 1), -1), Plane(V3(1, 0, 0), -2)));
    EXPECT_EQ(out, V3(7, 7, 7));
}

TYPED_TEST(IntersectionPairs, CirclesAndRectangles) {
    using V2 = typename TestFixture::V2;
    using Box2 = typename TestFixture::Box2;
    using Circle2 = typename TestFixture::Circle2;
    using X = typename TestFixture::X;
    struct CircleCase {
        char const* what;
        V2 center;
        double radius;
        bool overlap;
    };
    // Contact alone does not count here, unlike in the frustum tests. The nearest point of the
    // rectangle to (2, 2) is (1, 1), at a squared distance of 2: radius 1.5 reaches it (2.25) and
    // 1.4 does not (1.96).
    CircleCase const circles[] = {
        {"touching the top", V2(0, 3), 2, false},    {"reaching over the top", V2(0, 3), 2.5, true},
        {"centre inside", V2(0.5, 0.5), 0.1, true},  {"near a corner", V2(2, 2), 1.5, true},  // 2 < 2.25
        {"short of a corner", V2(2, 2), 1.4, false}, {"left, touching", V2(-3, 0), 2, false},
    };
    for (auto const& c : circles) {
        EXPECT_EQ(X::Intersect(c.center.x, c.center.y, c.radius, -1, -1, 1, 1), c.overlap) << c.what;
    }

    // Each rectangle is given as its low corner followed by its high corner. Shared corners count
    // as overlap here, while the last two calls leave a gap of 0.5, first along x and then along
    // y.
    EXPECT_TRUE(X::Intersect(0, 0, 1, 1, 1, 1, 2, 2));  // a shared corner
    EXPECT_TRUE(X::Intersect(0, 0, 4, 4, 1, 1, 2, 2));  // contained
    EXPECT_FALSE(X::Intersect(0, 0, 1, 1, 1.5, 0, 2, 1));
    EXPECT_FALSE(X::Intersect(0, 0, 1, 1, 0, 1.5, 1, 2));

    // The coarse box/circle test: its circle encloses the box from the origin.
    EXPECT_TRUE(X::Intersect(Box2(-1, -1, 1, 1), Circle2(V2(2, 0), 0.6)));  // 0.4 apart
    // The half-diagonal of this box is 1.414. Together with a radius of 0.6 it reaches 2.014, just
    // past the distance 2 above, but with 0.5 only 1.914, well short of 3. A true result means
    // that the shapes may overlap; only false is conclusive.
    EXPECT_FALSE(X::Intersect(Box2(-1, -1, 1, 1), Circle2(V2(3, 0), 0.5)));
    EXPECT_TRUE(X::Intersect(Box2(10, 10, 11, 11), Circle2(V2(0, 0), 1)));  // coarse
    EXPECT_FALSE(X::Intersect(Box2(10, 10, 11, 11), Circle2(V2(40, 40), 1)));
}

TYPED_TEST(IntersectionPairs, LinesAndSegments) {
    using V2 = typename TestFixture::V2;
    using X = typename TestFixture::X;
    struct Case {
        char const* what;
        V2 p1, p2, p3, p4;
        bool lines;         // IntersectLineAndLine
        bool segments;      // IntersectSegmentAndSegment with a point
        V2 out;             // written by both
        bool segmentsOnly;  // IntersectSegmentAndSegment without a point
    };
    // A false result does not mean an untouched output: where the lines cross beyond the segments,
    // as at (1.5, 1.5), the segment test still writes the crossing. The version without a point
    // accepts an end that touches the middle of the other segment but not two ends that meet.
    Case const cases[] = {
        {"crossing", V2(0, 0), V2(2, 2), V2(0, 2), V2(2, 0), true, true, V2(1, 1), true},
        {"T-touch", V2(0, 0), V2(2, 0), V2(1, 0), V2(1, 1), true, true, V2(1, 0), true},
        {"shared endpoint", V2(0, 0), V2(1, 0), V2(1, 0), V2(1, 1), true, true, V2(1, 0), false},
        {"crossing off the segments", V2(0, 0), V2(1, 1), V2(3, 0), V2(2, 1), true, false, V2(1.5, 1.5),
         false},
        // The point test allows 1e-7 of slack at the ends, the boolean none.
        {"just past an end", V2(-1, 0), V2(0, 0), V2(5e-8, -1), V2(5e-8, 1), true, true, V2(5e-8, 0), false},
        {"well past an end", V2(0, 0), V2(1, 0), V2(1.01, -1), V2(1.01, 1), true, false, V2(1.01, 0), false},
    };
    for (auto const& c : cases) {
        V2 out(9, 9);
        EXPECT_EQ(X::IntersectLineAndLine(&out, c.p1, c.p2, c.p3, c.p4), c.lines) << c.what;
        EXPECT_EQ(out, c.out) << c.what << ": " << out.toString();
        // Reset so that the segment test has to write the point itself and cannot pass on what the
        // line test left behind.
        out = V2(9, 9);
        EXPECT_EQ(X::IntersectSegmentAndSegment(&out, c.p1, c.p2, c.p3, c.p4), c.segments) << c.what;
        EXPECT_EQ(out, c.out) << c.what << ": " << out.toString();
        EXPECT_EQ(X::IntersectSegmentAndSegment(c.p1, c.p2, c.p3, c.p4), c.segmentsOnly) << c.what;
    }

    // Parallel: the line test reports p4, the segment test p1.
    V2 out(9, 9);
    // These segments lie on one common line, yet they are treated as parallel. The output is
    // overwritten even though the result is false, so callers must check the result before using
    // the point.
    EXPECT_FALSE(X::IntersectLineAndLine(&out, V2(0, 0), V2(1, 1), V2(2, 2), V2(3, 3)));
    EXPECT_EQ(out, V2(3, 3));
    EXPECT_FALSE(X::IntersectSegmentAndSegment(&out, V2(0, 0), V2(1, 1), V2(2, 2), V2(3, 3)));
    EXPECT_EQ(out, V2(0, 0));
    EXPECT_FALSE(X::IntersectSegmentAndSegment(V2(0, 0), V2(1, 1), V2(2, 2), V2(3, 3)));
    // Collinear and overlapping still does not count.
    EXPECT_FALSE(X::IntersectSegmentAndSegment(V2(0, 0), V2(2, 0), V2(1, 0), V2(3, 0)));
    // Parallel and one unit apart: no crossing either.
    EXPECT_FALSE(X::IntersectSegmentAndSegment(V2(0, 0), V2(1, 0), V2(0, 1), V2(1, 1)));
}

}  // namespace
