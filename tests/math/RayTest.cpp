/*
 * Checks how rays are built, copied, compared and printed, and how they intersect planes, spheres,
 * axis-aligned and oriented boxes, triangles and flat boxes. Most tests run once per scalar pair
 * through a typed fixture and walk a table of cases whose expected distances can be worked out by
 * hand. Distances are multiples of the ray's direction vector, which need not have unit length.
 * Out parameters start at values such as 99, 42 or -7, so a case shows whether a miss writes 0 or
 * leaves the variable alone. Rays for the ranged box test must have updateRayProperties called
 * first. The last test changes a static far limit and has to restore it, because other tests read
 * the same value.
 */
#include <gtest/gtest.h>

#include <vector>

#include <cmath>
#include <limits>
#include <random>
#include <type_traits>

#include "math/MathTypes.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/math/intersection/RayT.h"

namespace {

using namespace varmo::math;
using namespace varmo::math::algebra;
using namespace varmo::math::intersection;
using namespace varmo::math::primitive;
using varmo::math::test::kLoose;

// Each alias passes T for both template parameters, so P::T is the only part of the pair that
// these tests use. TestFixture is a dependent name inside a typed test, which is why every test
// body declares its aliases again.
template <class P>
class RayPairs : public ::testing::Test {
public:
    using T = typename P::T;
    using V3 = Vector3T<T, T>;
    using V2 = Vector2T<T, T>;
    using Ray = RayT<T, T>;
    using X = IntersectionT<T, T>;
    using Plane = PlaneT<T, T>;
    using Sphere = SphereT<T, T>;
    using Box = AxisAlignedBoxT<T, T>;
    using Box2 = AxisAlignedBox2T<T, T>;
    using OBox = OrientedBoxT<T, T>;
    using Q = QuaternionT<T, T>;
    using Triangle = TriangleT<T, T>;

    // Serves two purposes: the expected inverse of a zero direction component, and a far bound for
    // ranges without a limit.
    static constexpr T kMax = std::numeric_limits<T>::max();

    // A ray ready for the ranged box test.
    static Ray ray(V3 const& origin, V3 const& direction) {
        Ray r(origin, direction);
        // Derives inverseDirection and sign from the direction. If the direction is changed
        // afterwards, this has to be called again before a ranged box test.
        r.updateRayProperties();
        return r;
    }
};
TYPED_TEST_SUITE(RayPairs, varmo::math::test::RealPairs, varmo::math::test::PairNames);

TYPED_TEST(RayPairs, CopiesCarryEveryField) {
    using Ray = typename TestFixture::Ray;
    using V3 = typename TestFixture::V3;
    using V2 = typename TestFixture::V2;
    using Box = typename TestFixture::Box;
    using T = typename TestFixture::T;
    // The ray starts 5 units before the x = 0 face of the unit box and points straight at it, so
    // the box test further down has to give 5.
    Ray r = TestFixture::ray(V3(-5, 0.5, 0.5), V3(1, 0, 0));
    r.screenPoint = V2(10, 20);
    r.pickLower = V2(7, 9.2);
    r.pickUpper = V2(13, 21.2);
    r.farDistance = 500;

    // Rays kept in containers are copied; a copy must still be ready for the
    // ranged box test.
    std::vector<Ray> stored{r};
    Ray assigned;
    assigned = r;
    Box const unit(V3(0, 0, 0), V3(1, 1, 1));
    for (Ray const* copy : {&stored[0], &assigned}) {
        // Equality of the rays is followed by checks on single fields, so the test does not depend
        // on which fields operator== looks at.
        EXPECT_EQ(*copy, r);
        EXPECT_EQ(copy->inverseDirection, r.inverseDirection);
        EXPECT_EQ(copy->screenPoint, V2(10, 20));
        EXPECT_EQ(copy->pickUpper, V2(13, 21.2));
        EXPECT_EQ(copy->farDistance, 500.0);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(copy->sign[i], r.sign[i]);
        }
        T t = 0;
        // Uses the copy itself without another updateRayProperties call, so it passes only if the
        // derived data came along with the copy.
        EXPECT_TRUE(TestFixture::X::Intersect(&t, *copy, unit, T(0), T(100)));
        EXPECT_NEAR(t, T(5), T(1e-5));
    }

    // A default ray has a zero direction and so points nowhere; index 5 is the last entry of sign.
    Ray const fresh;
    EXPECT_EQ(fresh.origin, V3(0, 0, 0));
    EXPECT_EQ(fresh.direction, V3(0, 0, 0));
    EXPECT_EQ(fresh.sign[5], 0);
}

TYPED_TEST(RayPairs, RayPropertiesFromTheDirection) {
    using T = typename TestFixture::T;
    using V3 = typename TestFixture::V3;
    T const nan = std::numeric_limits<T>::quiet_NaN();
    struct Case {
        V3 direction;
        V3 inverse;
        // Entry i is 1 when component i is negative, and entry i + 3 holds the opposite. For (2,
        // -4, 0) the first half is 0, 1, 0 and the second half 1, 0, 1.
        int sign[6];
    };
    // A zero component, negative zero included, counts as not negative and has the largest finite
    // value as its inverse, not infinity. The finite value matters because zero times infinity is
    // NaN, while zero times kMax is still zero.
    Case const cases[] = {
        {V3(2, -4, 0), V3(0.5, -0.25, TestFixture::kMax), {0, 1, 0, 1, 0, 1}},
        {V3(-0.0, 1, -1), V3(TestFixture::kMax, 1, -1), {0, 0, 1, 1, 1, 0}},
    };
    for (auto const& c : cases) {
        auto r = TestFixture::ray(V3(0, 0, 0), c.direction);
        EXPECT_EQ(r.inverseDirection, c.inverse) << c.direction.toString();
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(r.sign[i], c.sign[i]) << c.direction.toString() << " entry " << i;
        }
    }
    // A NaN component sets neither of its entries.
    auto r = TestFixture::ray(V3(0, 0, 0), V3(nan, 1, 1));
    EXPECT_EQ(r.sign[0], 0);
    EXPECT_EQ(r.sign[3], 0);
}

TYPED_TEST(RayPairs, TextAndEquality) {
    using Ray = typename TestFixture::Ray;
    using V3 = typename TestFixture::V3;
    Ray const r(V3(0, 0, 10), V3(0, 0, -1));
    EXPECT_EQ(r.toString(), "((0, 0, 10),(0, 0, -1))");
    std::ostringstream os;
    os << r;
    EXPECT_EQ(os.str(), r.toString());
    // Equality allows a small tolerance: a shift of 5e-8 still counts as equal, while a difference
    // of 0.001 does not. In float, 10 + 5e-8 rounds to 10 anyway, so the tolerance itself is
    // exercised only by wider types.
    EXPECT_EQ(r, Ray(V3(0, 0, 10 + 5e-8), V3(0, 0, -1)));
    EXPECT_NE(r, Ray(V3(0, 0, 10), V3(0, 0, -1.001)));
    // Nearly equal rays have to hash alike here, as hashed containers require of keys that compare
    // equal.
    EXPECT_EQ(r.getHashCode(), Ray(V3(0, 0, 10), V3(0, 0, -1.00000001)).getHashCode());
}

TYPED_TEST(RayPairs, RayAgainstPlane) {
    using T = typename TestFixture::T;
    using V3 = typename TestFixture::V3;
    using Ray = typename TestFixture::Ray;
    using Plane = typename TestFixture::Plane;
    using X = typename TestFixture::X;
    struct Case {
        V3 origin;
        V3 direction;
        Plane plane;
        bool hit;
        // Signed, so a plane behind the origin is still a hit with a negative distance. A parallel
        // ray must write 0.
        T distance;
    };
    // In the last case the normal (1, 1, 1) gives 3 + 4 + 1 = 8 for the origin and 1 + 1 = 2 for
    // the direction, hence -8 / 2 = -4. The length of the normal cancels out, so it makes no
    // difference whether the plane normalizes it.
    Case const cases[] = {
        {V3(0, 0, 10), V3(0, 0, -1), Plane::ZUpPlane(), true, 10},
        {V3(0, 0, 10), V3(1, 0, 0), Plane::ZUpPlane(), false, 0},    // parallel
        {V3(0, 0, 10), V3(0, 0, 1), Plane::ZUpPlane(), true, -10},   // behind the origin
        {V3(0, 0, 10), V3(0, 0, -4), Plane::ZUpPlane(), true, 2.5},  // in multiples of the direction
        // A plane from a point and a normal contains its point for rays.
        {V3(0, 0, 10), V3(0, 0, -1), Plane(V3(0, 0, 5), V3(0, 0, 1)), true, 5},
        {V3(3, 4, 1), V3(1, 1, 0), Plane(V3(0, 0, 0), V3(1, 1, 1)), true, -4},
    };
    for (auto const& c : cases) {
        T t = 99;
        EXPECT_EQ(X::Intersect(&t, Ray(c.origin, c.direction), c.plane), c.hit) << c.direction.toString();
        EXPECT_NEAR(t, c.distance, kLoose<T>) << c.direction.toString();
    }

    Ray const down(V3(0, 0, 10), V3(0, 0, -1));
    T t = 99;
    // This overload adds a closed range of accepted distances. The plane is met at 10, so the
    // range from 10 to 10 still accepts it.
    EXPECT_TRUE(X::Intersect(&t, down, Plane::ZUpPlane(), 0, 20));
    EXPECT_TRUE(X::Intersect(&t, down, Plane::ZUpPlane(), 10, 10));  // bounds included
    EXPECT_FALSE(X::Intersect(&t, down, Plane::ZUpPlane(), 11, 20));
    EXPECT_EQ(t, 10);  // written although out of range
    // The 0 reported for a parallel ray lies within -100 to 100, so the false result has to come
    // from the parallel case and not from the range check.
    EXPECT_FALSE(X::Intersect(&t, Ray(V3(0, 0, 10), V3(1, 0, 0)), Plane::ZUpPlane(), -100, 100));
    EXPECT_EQ(t, 0);
}

TYPED_TEST(RayPairs, RayAgainstSphere) {
    using T = typename TestFixture::T;
    using V3 = typename TestFixture::V3;
    using Ray = typename TestFixture::Ray;
    using Sphere = typename TestFixture::Sphere;
    using X = typename TestFixture::X;
    struct Case {
        char const* what;
        V3 direction;
        Sphere sphere;
        bool hit;
        T distance;
    };
    // With the sphere behind, the ray's line meets it at -4 and -6 and 4 is reported, so a
    // positive distance does not prove that the sphere lies ahead. With the origin inside, the
    // roots are -1.5 and 2.5 and the exit is reported. The grazing ray passes exactly one radius
    // from the centre, where both roots are 5.
    Case const cases[] = {
        {"ahead", V3(0, 0, 1), Sphere(V3(0, 0, 5), 1), true, 4},
        // Both roots negative: the absolute value of the farther one.
        {"wholly behind", V3(0, 0, 1), Sphere(V3(0, 0, -5), 1), true, 4},
        {"origin inside: the exit", V3(0, 0, 1), Sphere(V3(0, 0, 0.5), 2), true, 2.5},
        {"scaled direction", V3(0, 0, 2), Sphere(V3(0, 0, 5), 1), true, 2},
        {"grazing", V3(0, 0, 1), Sphere(V3(1, 0, 5), 1), true, 5},
        {"miss", V3(0, 0, 1), Sphere(V3(3, 0, 5), 1), false, 0},
    };
    for (auto const& c : cases) {
        Ray const r(V3(0, 0, 0), c.direction);
        T t = 99;
        EXPECT_EQ(X::Intersect(&t, r, c.sphere), c.hit) << c.what;
        EXPECT_NEAR(t, c.distance, kLoose<T>) << c.what;
        // The overload without a distance must give the same answer, including the hit on a sphere
        // behind the origin.
        EXPECT_EQ(X::Intersect(r, c.sphere), c.hit) << c.what;
    }
}

TYPED_TEST(RayPairs, RayAgainstBoxFaces) {
    using T = typename TestFixture::T;
    using V3 = typename TestFixture::V3;
    using Ray = typename TestFixture::Ray;
    using Box = typename TestFixture::Box;
    using X = typename TestFixture::X;
    Box const unit(0, 0, 0, 1, 1, 1);
    struct Case {
        char const* what;
        V3 origin;
        V3 direction;
        Box box;
        bool hit;
        T distance;
    };
    // An origin inside the box or on the face it enters by gives 0. The slanted ray reaches y = 0
    // after 2 steps at x = 0.25 + 2 * 0.25 = 0.75, which is within the face. In the case that
    // meets the x face outside, x = 0 comes at 0.5 with y = 1.5, so that face has to be rejected;
    // y = 1 follows at 1 with x = 0.5 and is the real entry.
    Case const cases[] = {
        {"origin inside", V3(0.5, 0.5, 0.5), V3(1, 0, 0), unit, true, 0},
        {"on the min x face, heading in", V3(0, 0.5, 0.5), V3(1, 0, 0), unit, true, 0},
        {"below the min x face", V3(-5, 0.5, 0.5), V3(1, 0, 0), unit, true, 5},
        {"beyond the max x face", V3(5, 0.5, 0.5), V3(-1, 0, 0), unit, true, 4},
        {"beyond the max z face", V3(0.5, 0.5, 3), V3(0, 0, -0.5), unit, true, 4},
        {"below the min y face, slanted", V3(0.25, -2, 0.5), V3(0.25, 1, 0), unit, true, 2},
        {"pointing away", V3(-5, 0.5, 0.5), V3(-1, 0, 0), unit, false, 0},
        {"passing beside", V3(-5, 2, 0.5), V3(1, 0, 0), unit, false, 0},
        {"through an edge", V3(-1, -1, 0.5), V3(1, 1, 0), unit, true, 1},
        {"x face met outside the box, then the y face", V3(-0.5, 2, 0.5), V3(1, -1, 0), unit, true, 1},
        {"the empty box", V3(-5, 0.5, 0.5), V3(1, 0, 0), Box(), false, 0},
        {"the box that holds everything", V3(-5, 0.5, 0.5), V3(-1, 0, 0), Box::Largest(), true, 0},
    };
    for (auto const& c : cases) {
        T t = 99;
        // These rays are built without updateRayProperties; this overload takes no range. A miss
        // must overwrite the 99 with 0, unlike in the ranged overload.
        EXPECT_EQ(X::Intersect(&t, Ray(c.origin, c.direction), c.box), c.hit) << c.what;
        EXPECT_NEAR(t, c.distance, kLoose<T>) << c.what;
    }
}

TYPED_TEST(RayPairs, RangedBoxTestReportsTheEntryDistance) {
    using T = typename TestFixture::T;
    using V3 = typename TestFixture::V3;
    using Box = typename TestFixture::Box;
    using X = typename TestFixture::X;
    Box const unit(0, 0, 0, 1, 1, 1);
    // Each array holds an origin followed by a direction. The intervals are the distances at which
    // the line enters and leaves the box: from x = -5, the faces at 0 and 1 are met at 5 and 6.
    V3 const along[2] = {V3(-5, 0.5, 0.5), V3(1, 0, 0)};  // slab interval [5, 6]
    V3 const back[2] = {V3(5, 0.5, 0.5), V3(-1, 0, 0)};   // [4, 5]
    V3 const inside[2] = {V3(0.5, 0.25, 0.5), V3(0, 1, 0)};
    V3 const slanted[2] = {V3(-1, -1, -1), V3(1, 1, 1)};  // [1, 2]
    V3 const beside[2] = {V3(-5, 2, 0.5), V3(1, 0, 0)};
    struct Case {
        char const* what;
        V3 const* ray;
        T t0;
        T t1;
        bool hit;
        T distance;  // when hit
    };
    // A hit needs the closed range from t0 to t1 to overlap the box interval, and the result is
    // the larger of t0 and the entry. For the interval [5, 6], a start of 5.5 gives 5.5, a start
    // of 6 still hits at 6, and an end of 4.9 falls short. From inside, the y interval is [-0.25,
    // 0.75], so the start of the range, 0, is reported.
    Case const cases[] = {
        {"range ends at the entry", along, 0, 5, true, 5},
        {"range ends before the box", along, 0, 4.9, false, 0},
        {"range starts past the box", along, 6.1, 10, false, 0},
        {"range starts at the exit", along, 6, 10, true, 6},
        {"range starts inside the box", along, 5.5, 10, true, 5.5},
        {"unbounded far", along, 0, TestFixture::kMax, true, 5},
        {"negative direction", back, 0, TestFixture::kMax, true, 4},
        {"origin inside", inside, 0, TestFixture::kMax, true, 0},
        {"diagonal", slanted, 0, TestFixture::kMax, true, 1},
        {"box behind the origin", along, 7, TestFixture::kMax, false, 0},
        {"miss", beside, 0, TestFixture::kMax, false, 0},
    };
    for (auto const& c : cases) {
        // No range in the table starts below 0, so -7 cannot be a genuine result and shows that a
        // miss left the variable alone.
        T t = -7;
        EXPECT_EQ(X::Intersect(&t, TestFixture::ray(c.ray[0], c.ray[1]), unit, c.t0, c.t1), c.hit) << c.what;
        EXPECT_NEAR(t, c.hit ? c.distance : T(-7), kLoose<T>) << c.what << (c.hit ? "" : " (left untouched)");
    }
    // A zero direction component leaves the slab of an origin on its lower
    // boundary open instead of NaN.
    T t = -7;
    // The origin has y = 0, exactly on the lower y face, and the direction has no y part. With
    // kMax as the inverse, the y distances are 0 * kMax = 0 and 1 * kMax, which leaves the x
    // interval [5, 6] to decide the entry.
    EXPECT_TRUE(X::Intersect(&t, TestFixture::ray(V3(-5, 0, 0.5), V3(1, 0, 0)), unit, 0, TestFixture::kMax));
    EXPECT_NEAR(t, 5, kLoose<T>);
}

// The face test and the slab test are two algorithms for one question: for
// origins outside the box they must agree on hit and distance.
TYPED_TEST(RayPairs, RangedAndFaceTestsAgree) {
    using T = typename TestFixture::T;
    using V3 = typename TestFixture::V3;
    using Box = typename TestFixture::Box;
    using X = typename TestFixture::X;
    // The fixed seed makes a failure repeatable with the same build and standard library.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> u(-10, 10);
    int hits = 0;
    int misses = 0;
    for (int i = 0; i < 4000; ++i) {
        V3 const c(T(u(rng)), T(u(rng)), T(u(rng)));
        // Half extents lie between 0.1 and about 5.1, so a box never collapses to a flat or
        // inverted one.
        V3 const h(T(std::abs(u(rng)) / 2 + 0.1), T(std::abs(u(rng)) / 2 + 0.1),
                   T(std::abs(u(rng)) / 2 + 0.1));
        Box const box(c - h, c + h);
        // Aimed near the box so that about half the rays hit.
        V3 const origin = V3(T(u(rng)), T(u(rng)), T(u(rng))) * T(2);
        // Each factor runs from about -1.67 to 1.67 half extents, so targets fall both inside the
        // box and beyond its faces.
        V3 const target = c + h * V3(T(u(rng) / 6), T(u(rng) / 6), T(u(rng) / 6));
        // The positive scale between 0.1 and about 10.1 varies the direction's length without
        // turning the ray round. Both algorithms must therefore measure in multiples of the same
        // unnormalized direction.
        auto const r = TestFixture::ray(origin, (target - origin) * T(std::abs(u(rng)) + 0.1));
        T faceT = 0;
        T slabT = 0;
        bool const face = X::Intersect(&faceT, r, box);
        // Starting the range at 0 rules out boxes wholly behind the origin, as the face test does.
        // The far end reads the shared static limit, which must still hold its large default for
        // the two tests to be comparable.
        bool const slab = X::Intersect(&slabT, r, box, 0, X::ClippingFar);
        ASSERT_EQ(face, slab) << box.toString() << " " << r.toString();
        if (face) {
            // The tolerance grows with the distance because rounding error does: at a distance of
            // 9 it is ten times that at 0.
            EXPECT_NEAR(faceT, slabT, 1e3 * kLoose<T> * (1 + std::abs(faceT)))
                << box.toString() << " " << r.toString();
            ++hits;
        } else {
            ++misses;
        }
    }
    // Without these counts, a generator that produced only hits or only misses would let the
    // comparison pass while testing very little.
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 100);
}

TYPED_TEST(RayPairs, RayAgainstOrientedBox) {
    using T = typename TestFixture::T;
    using V3 = typename TestFixture::V3;
    using Ray = typename TestFixture::Ray;
    using OBox = typename TestFixture::OBox;
    using Q = typename TestFixture::Q;
    using X = typename TestFixture::X;
    // A quarter turn about z: local x runs along world y.
    T const s = T(std::sqrt(0.5));
    Q const quarter(0, 0, s, s);
    Matrix3T<T, T> const turn = quarter.toMatrix3();
    struct Case {
        char const* what;
        OBox box;
        V3 origin;
        V3 direction;
        bool hit;
        T distance;
    };
    // The arguments are the centre within the frame, the frame's world position, its rotation and
    // the half extents. Unrotated, the near face is at y = -1, which is 9 from y = -10; turned,
    // the half extent of 2 lies along y and gives 8. A local centre of (1, 0, 0) turns into world
    // (0, 1, 0), so the box spans y from -1 to 3 and the distance is 9 again. Turned, x covers
    // only 9 to 11, so the ray at 11.5 misses.
    Case const cases[] = {
        {"unrotated", OBox(V3(0, 0, 0), V3(10, 0, 0), Matrix3T<T, T>::Identity(), V3(2, 1, 1)),
         V3(10, -10, 0), V3(0, 1, 0), true, 9},
        {"turned: the long side faces the ray", OBox(V3(0, 0, 0), V3(10, 0, 0), turn, V3(2, 1, 1)),
         V3(10, -10, 0), V3(0, 1, 0), true, 8},
        {"turned, centre off its frame origin", OBox(V3(1, 0, 0), V3(10, 0, 0), turn, V3(2, 1, 1)),
         V3(10, -10, 0), V3(0, 1, 0), true, 9},
        {"turned: would hit only unturned", OBox(V3(0, 0, 0), V3(10, 0, 0), turn, V3(2, 1, 1)),
         V3(11.5, -10, 0), V3(0, 1, 0), false, 0},
        {"origin inside", OBox(V3(0, 0, 0), V3(10, 0, 0), turn, V3(2, 1, 1)), V3(10, 1.5, 0), V3(1, 0, 0),
         true, 0},
    };
    for (auto const& c : cases) {
        T t = 99;
        EXPECT_EQ(X::Intersect(&t, Ray(c.origin, c.direction), c.box), c.hit) << c.what;
        EXPECT_NEAR(t, c.distance, 4 * kLoose<T>) << c.what;
    }
}

// A unit right triangle in one coordinate plane, counter-clockwise seen
// from the positive side of the remaining axis, and a ray that meets it at
// (0.25, 0.25) of its legs from `height` along that axis.
template <class T>
struct AxisTriangle {
    using V3 = Vector3T<T, T>;
    int axis;  // the axis the normal runs along: 0 x, 1 y, 2 z

    // Maps the legs u and v and the height w to world axes by cyclic shifts, which keep the
    // handedness. Merely swapping two axes would mirror the triangle, turn its normal round and so
    // exchange front and back in the table below.
    V3 place(T u, T v, T w) const {
        switch (axis) {
            case 0:
                return V3(w, u, v);
            case 1:
                return V3(v, w, u);
            default:
                return V3(u, v, w);
        }
    }
    V3 a() const { return place(0, 0, 0); }
    V3 b() const { return place(1, 0, 0); }
    V3 c() const { return place(0, 1, 0); }
};

TYPED_TEST(RayPairs, FlaggedTriangleTest) {
    using T = typename TestFixture::T;
    using Ray = typename TestFixture::Ray;
    using Triangle = typename TestFixture::Triangle;
    using X = typename TestFixture::X;
    // Every axis exercises a different projection plane.
    for (int axis = 0; axis < 3; ++axis) {
        AxisTriangle<T> const tri{axis};
        Ray const fromFront(tri.place(0.25, 0.25, 5), tri.place(0, 0, -1));
        Ray const fromBack(tri.place(0.25, 0.25, -5), tri.place(0, 0, 1));
        // The legs bound the triangle by u + v <= 1. Here the sum is 1.5, just outside, while the
        // next ray has exactly 1 and lands on the hypotenuse, which counts as a hit.
        Ray const outside(tri.place(0.75, 0.75, 5), tri.place(0, 0, -1));
        Ray const onEdge(tri.place(0.5, 0.5, 5), tri.place(0, 0, -1));
        Ray const behind(tri.place(0.25, 0.25, -5), tri.place(0, 0, -1));
        // This ray runs within the triangle's own plane and crosses the triangle there, yet it has
        // to be reported as a miss.
        Ray const parallel(tri.place(-1, 0.25, 0), tri.place(1, 0, 0));
        struct Case {
            char const* what;
            Ray ray;
            // Allows hits that arrive from behind, against the normal's side; positiveSide does
            // the same for the front. With both false nothing can be hit.
            bool negativeSide;
            bool positiveSide;
            bool hit;
            T distance;
        };
        Case const cases[] = {
            {"front, no side allowed", fromFront, false, false, false, 0},
            {"front, front allowed", fromFront, false, true, true, 5},
            {"front, back allowed", fromFront, true, false, false, 0},
            {"back, back allowed", fromBack, true, false, true, 5},
            {"back, front allowed", fromBack, false, true, false, 0},
            {"outside the triangle", outside, true, true, false, 0},
            {"on the hypotenuse", onEdge, true, true, true, 5},
            {"behind the origin", behind, true, true, false, 0},
            {"parallel", parallel, true, true, false, 0},
        };
        for (auto const& c : cases) {
            // Every kind of miss must replace the 99 with 0: a side not allowed, a point outside,
            // a triangle behind the origin and a parallel ray.
            T t = 99;
            EXPECT_EQ(X::Intersect(&t, c.ray, tri.a(), tri.b(), tri.c(), c.negativeSide, c.positiveSide),
                      c.hit)
                << c.what << " axis " << axis;
            EXPECT_NEAR(t, c.distance, kLoose<T>) << c.what << " axis " << axis;
            // Reversed winding swaps which side is the front.
            T r = 99;
            // Exchanging two vertices turns the normal round, so exchanging the flags as well must
            // leave the hit unchanged.
            EXPECT_EQ(X::Intersect(&r, c.ray, tri.a(), tri.c(), tri.b(), c.positiveSide, c.negativeSide),
                      c.hit)
                << c.what << " reversed, axis " << axis;
            T w = 99;
            EXPECT_EQ(
                X::Intersect(&w, c.ray, Triangle(tri.a(), tri.b(), tri.c()), c.negativeSide, c.positiveSide),
                c.hit)
                << c.what << " triangle, axis " << axis;
            // The triangle overload must give exactly the same distance as the one taking three
            // vertices, so no tolerance is used.
            EXPECT_EQ(w, t) << c.what;
        }
    }
}

TYPED_TEST(RayPairs, OneSidedTriangleTest) {
    using T = typename TestFixture::T;
    using V3 = typename TestFixture::V3;
    using Ray = typename TestFixture::Ray;
    using X = typename TestFixture::X;
    V3 const a(0, 0, 0);
    V3 const b(1, 0, 0);
    V3 const c(0, 1, 0);  // counter-clockwise seen from +z
    struct Case {
        char const* what;
        V3 origin;
        V3 direction;
        bool reversed;
        bool hit;
        T distance;  // when hit
    };
    // Two rules differ from the flagged test: a triangle behind the origin is a hit with a
    // negative distance, here -5, and a miss leaves the out value alone. Callers that want only
    // what lies ahead must check the sign. The point beyond vertex b lies on the extended line of
    // edge ab, so the other edges have to reject it.
    Case const cases[] = {
        {"seen from the front", V3(0.25, 0.25, 5), V3(0, 0, -1), false, true, 5},
        {"scaled direction", V3(0.25, 0.25, 5), V3(0, 0, -2), false, true, 2.5},
        {"seen from behind", V3(0.25, 0.25, 5), V3(0, 0, -1), true, false, 0},
        {"from below, looking up", V3(0.25, 0.25, -5), V3(0, 0, 1), false, false, 0},
        {"behind the origin", V3(0.25, 0.25, -5), V3(0, 0, -1), false, true, -5},
        {"beside it", V3(0.75, 0.75, 5), V3(0, 0, -1), false, false, 0},
        {"beyond vertex b", V3(1.5, 0, 5), V3(0, 0, -1), false, false, 0},
        {"on a vertex", V3(1, 0, 5), V3(0, 0, -1), false, true, 5},
        {"parallel", V3(-1, 0.25, 0), V3(1, 0, 0), false, false, 0},
    };
    for (auto const& k : cases) {
        T t = 42;
        Ray const r(k.origin, k.direction);
        // Passing c before b reverses the winding, so the same downward ray now comes from behind
        // and is refused.
        bool const hit = k.reversed ? X::Intersect(&t, r, a, c, b) : X::Intersect(&t, r, a, b, c);
        EXPECT_EQ(hit, k.hit) << k.what;
        EXPECT_NEAR(t, k.hit ? k.distance : T(42), kLoose<T>) << k.what;  // a miss keeps out
    }
    // A degenerate triangle has no front.
    T t = 42;
    // The three points lie on one line and the ray passes through (0.5, 0, 0) between them. With
    // no area there is no normal to face the ray, so it still has to miss.
    EXPECT_FALSE(X::Intersect(&t, Ray(V3(0.5, 0, 5), V3(0, 0, -1)), a, b, V3(2, 0, 0)));
}

TYPED_TEST(RayPairs, OriginInsideFlatBox) {
    using V3 = typename TestFixture::V3;
    using Ray = typename TestFixture::Ray;
    using Box2 = typename TestFixture::Box2;
    using X = typename TestFixture::X;
    // The box spans x from 10 to 16 and y from 20 to 32. Only the x and y of the ray's origin are
    // compared, strictly, so neither z nor the direction changes the answer.
    Box2 const pick(10, 20, 16, 32);
    EXPECT_TRUE(X::Intersect(pick, Ray(V3(12, 25, 100), V3(0, 0, -1))));
    EXPECT_TRUE(X::Intersect(pick, Ray(V3(12, 25, -100), V3(1, 1, 1))));  // direction ignored
    EXPECT_FALSE(X::Intersect(pick, Ray(V3(10, 25, 0), V3(0, 0, -1))));   // the border is outside
    EXPECT_FALSE(X::Intersect(pick, Ray(V3(12, 32, 0), V3(0, 0, -1))));
    EXPECT_FALSE(X::Intersect(pick, Ray(V3(9, 25, 0), V3(0, 0, -1))));
}

TEST(IntersectionClippingFar, IsOneAssignableValuePerPrecision) {
    using X = IntersectionT<double, double>;
    using Xf = IntersectionT<float, float>;
    // The limit must stay writable, since callers change it at run time; making it const would
    // already fail to compile here.
    static_assert(!std::is_const_v<decltype(X::ClippingFar)>);
    EXPECT_EQ(X::ClippingFar, std::numeric_limits<double>::max());
    EXPECT_EQ(Xf::ClippingFar, std::numeric_limits<float>::max());

    // A picker narrows the far limit for one query and restores it.
    RayT<double, double> r(Vector3T<double, double>(-5, 0.5, 0.5), Vector3T<double, double>(1, 0, 0));
    r.updateRayProperties();
    AxisAlignedBoxT<double, double> const unit(0, 0, 0, 1, 1, 1);
    double t = 0;
    // The box is entered at 5, so a limit of 4 turns the hit into a miss. The float limit must not
    // move with it, as each instantiation has its own static.
    X::ClippingFar = 4;
    EXPECT_FALSE(X::Intersect(&t, r, unit, 0.0, X::ClippingFar));
    EXPECT_EQ(Xf::ClippingFar, std::numeric_limits<float>::max());
    // The static outlives this test, and RangedAndFaceTestsAgree passes it as its far bound, so it
    // has to be restored. The checks above use EXPECT, not ASSERT, so this line is reached even
    // when one of them fails.
    X::ClippingFar = std::numeric_limits<double>::max();
    EXPECT_TRUE(X::Intersect(&t, r, unit, 0.0, X::ClippingFar));
    EXPECT_EQ(t, 5);
}

}  // namespace
