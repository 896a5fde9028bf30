#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "math/MathTypes.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/primitive/FrustumT.h"
#include "varmo/math/primitive/PlaneT.h"
#include "varmo/math/primitive/SphereT.h"

namespace {

using namespace varmo::math;
using namespace varmo::math::algebra;
using namespace varmo::math::primitive;
using varmo::math::test::kLoose;

template <class P>
class VolumePairs : public ::testing::Test {
public:
    using T = typename P::T;
    using V3 = Vector3T<T, T>;
    using Plane = PlaneT<T, T>;
    using Sphere = SphereT<T, T>;
    using Box = AxisAlignedBoxT<T, T>;
    using Frustum = FrustumT<T, T>;
    using M4 = Matrix4T<T, T>;
};
TYPED_TEST_SUITE(VolumePairs, varmo::math::test::RealPairs, varmo::math::test::PairNames);

TYPED_TEST(VolumePairs, FrustumOfTheIdentityIsTheClipCube) {
    using Plane = typename TestFixture::Plane;
    using V3 = typename TestFixture::V3;
    typename TestFixture::Frustum f;
    f.makeFrustumPlane(TestFixture::M4::Identity());
    // top, bottom, left, right, near, far; unit normals towards the origin.
    Plane const want[6] = {
        Plane(V3(0, -1, 0), 1), Plane(V3(0, 1, 0), 1), Plane(V3(1, 0, 0), 1),
        Plane(V3(-1, 0, 0), 1), Plane(V3(0, 0, 1), 1), Plane(V3(0, 0, -1), 1),
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(f.planes[i], want[i]) << i << ": " << f.planes[i].toString();
    }
    typename TestFixture::Frustum copy = f;
    EXPECT_EQ(copy, f);
    copy.planes[5].distance = 2;
    EXPECT_NE(copy, f);
    EXPECT_EQ(typename TestFixture::Frustum().planes[3], Plane());
}

TYPED_TEST(VolumePairs, FrustumOfACameraHoldsWhatProjectsInside) {
    using T = typename TestFixture::T;
    using M4 = typename TestFixture::M4;
    using V3 = typename TestFixture::V3;
    M4 projection;
    M4::BuildPerspectiveProjection(&projection, T(PI / 2), T(1), T(1), T(100));
    // A camera at (0, 0, 10) looking down -z: the view matrix is the
    // inverse of its transform.
    M4 view;
    M4::BuildInverseTransform(&view, V3(0, 0, 10), QuaternionT<T, T>::Identity(), V3(1, 1, 1));
    typename TestFixture::Frustum f;
    f.makeFrustumPlane(projection * view);
    auto inside = [&f](V3 const& p) {
        for (auto const& plane : f.planes) {
            if (plane.getDistance(p) < 0) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(inside(V3(0, 0, 0)));
    EXPECT_TRUE(inside(V3(4, -4, 0)));    // within the 90 degree cone
    EXPECT_FALSE(inside(V3(12, 0, 0)));   // right of it
    EXPECT_FALSE(inside(V3(0, 0, 9.5)));  // nearer than the near plane
    EXPECT_FALSE(inside(V3(0, 0, -95)));  // beyond the far plane
    EXPECT_FALSE(inside(V3(0, 0, 20)));   // behind the camera
    for (auto const& plane : f.planes) {
        EXPECT_NEAR(plane.normal.length(), T(1), kLoose<T>);
    }
    // The near plane passes through z = 9, the far plane through z = -90.
    EXPECT_NEAR(f.planes[4].getDistance(V3(3, 1, 9)), T(0), 8 * kLoose<T>);
    EXPECT_NEAR(f.planes[5].getDistance(V3(-3, 1, -90)), T(0), 1e-3);
}

TYPED_TEST(VolumePairs, CheckSide) {
    using T = typename TestFixture::T;
    using Plane = typename TestFixture::Plane;
    using Box = typename TestFixture::Box;
    using V3 = typename TestFixture::V3;
    Plane const ground = Plane::ZUpPlane();
    EXPECT_EQ(ground.checkSide(V3(5, 5, 0)), PlaneSide::None);
    EXPECT_EQ(ground.checkSide(V3(0, 0, 1)), PlaneSide::Positive);
    EXPECT_EQ(ground.checkSide(V3(0, 0, -1)), PlaneSide::Negative);

    struct Sphere {
        V3 centre;
        T radius;
        PlaneSide side;
    } const spheres[] = {
        {V3(0, 0, 2), 1, PlaneSide::Positive}, {V3(0, 0, 1), 1, PlaneSide::Both},  // touches from above
        {V3(0, 0, -1), 1, PlaneSide::Both},                                        // touches from below
        {V3(0, 0, 0.5), 1, PlaneSide::Both},   {V3(9, 9, -2), 1, PlaneSide::Negative},
    };
    for (auto const& s : spheres) {
        EXPECT_EQ(ground.checkSide(s.centre, s.radius), s.side) << s.centre.toString();
    }

    // The plane x = 1 seen from the origin side: s(p) = 1 - x.
    Plane const wall(V3(-1, 0, 0), 1);
    struct BoxCase {
        Box box;
        PlaneSide side;
    } const boxes[] = {
        {Box(-1, -1, -1, 0.5, 1, 1), PlaneSide::Positive},
        {Box(0, 0, 0, 1, 1, 1), PlaneSide::Both},  // touches the wall
        {Box(0.5, 0, 0, 1.5, 1, 1), PlaneSide::Both},
        {Box(1.25, 0, 0, 3, 1, 1), PlaneSide::Negative},
        {Box(), PlaneSide::None},
        {Box::Largest(), PlaneSide::Both},
    };
    for (auto const& b : boxes) {
        EXPECT_EQ(wall.checkSide(b.box), b.side) << b.box.toString();
    }
    EXPECT_EQ(ground.checkSide(Box()), PlaneSide::None);
    EXPECT_EQ(ground.checkSide(Box::Largest()), PlaneSide::Both);
    // A tilted plane measures the half size along its normal.
    T const r = T(Root_2) / 2;
    Plane const tilted(V3(r, r, 0), -2);
    EXPECT_EQ(tilted.checkSide(V3(3, 3, 0), V3(1, 1, 1)), PlaneSide::Positive);
    EXPECT_EQ(tilted.checkSide(V3(1.5, 1.5, 0), V3(1, 1, 1)), PlaneSide::Both);
    EXPECT_EQ(tilted.checkSide(V3(-1, 0, 0), V3(1, 1, 1)), PlaneSide::Negative);
}

TYPED_TEST(VolumePairs, PlaneThroughAPoint) {
    using T = typename TestFixture::T;
    using Plane = typename TestFixture::Plane;
    using V3 = typename TestFixture::V3;
    Plane const p(V3(0, 0, 5), V3(0, 0, 1));
    EXPECT_EQ(p.distance, T(5));
    EXPECT_EQ(p.normal, V3(0, 0, 1));
    // The point satisfies normal . p = distance, the reading of the ray
    // tests ...
    EXPECT_EQ(p.normal.dot(V3(0, 0, 5)), p.distance);
    // ... while the side tests read normal . p + distance and find the plane
    // at z = -5.
    EXPECT_EQ(p.getDistance(V3(0, 0, 5)), T(10));
    EXPECT_EQ(p.checkSide(V3(3, 4, -5)), PlaneSide::None);
    EXPECT_EQ(p.checkSide(V3(0, 0, 0)), PlaneSide::Positive);
    // The normal is not normalised.
    Plane const q(V3(1, 0, 0), V3(2, 0, 0));
    EXPECT_EQ(q.distance, T(2));
    EXPECT_EQ(q.getDistance(V3(1, 0, 0)), T(4));
}

TYPED_TEST(VolumePairs, EqualityAndText) {
    using T = typename TestFixture::T;
    using Plane = typename TestFixture::Plane;
    using Sphere = typename TestFixture::Sphere;
    using V3 = typename TestFixture::V3;
    // Normals within 1e-7, distances and radii exact.
    EXPECT_TRUE(Plane(V3(0, 0, 1), 1) == Plane(V3(T(1e-7), 0, 1), 1));
    EXPECT_FALSE(Plane(V3(0, 0, 1), 0) == Plane(V3(0, 0, 1), T(1e-12)));
    EXPECT_TRUE(Plane(V3(0, 0, 1), 0) != Plane(V3(0, 0, 1), T(1e-12)));
    EXPECT_TRUE(Sphere(V3(1, 1, 1), 1) == Sphere(V3(1, 1, 1 + T(1e-7)), 1));
    EXPECT_FALSE(Sphere(V3(0, 0, 0), 1) == Sphere(V3(0, 0, 0), T(1) + T(1e-6)));
    EXPECT_TRUE(Sphere(V3(0, 0, 0), 1) != Sphere(V3(0, 0, T(2e-7)), 1));

    EXPECT_EQ(Sphere(V3(0, 0, 0), 1).toString(), "((0, 0, 0),1)");
    EXPECT_EQ(Plane::ZUpPlane().toString(), "((0, 0, 1),0)");
    std::ostringstream os;
    os << Plane(V3(0, -1, 0), T(2.5)) << Sphere();
    EXPECT_EQ(os.str(), "((0, -1, 0),2.5)((0, 0, 0),0)");
}

TEST(Volumes, ExactComparisonsInDouble) {
    using Plane = PlaneT<double, double>;
    using Sphere = SphereT<double, double>;
    EXPECT_FALSE(Plane(Vector3T<double, double>(0, 0, 1), 0) ==
                 Plane(Vector3T<double, double>(0, 0, 1), 1e-12));
    EXPECT_FALSE(Sphere(Vector3T<double, double>(), 1) == Sphere(Vector3T<double, double>(), 1 + 1e-12));
}

TYPED_TEST(VolumePairs, Constants) {
    using T = typename TestFixture::T;
    using Sphere = typename TestFixture::Sphere;
    using V3 = typename TestFixture::V3;
    EXPECT_EQ(Sphere::Largest(), Sphere(V3(0, 0, 0), std::numeric_limits<T>::max()));
    EXPECT_EQ(Sphere::Smallest(), Sphere(V3(0, 0, 0), -std::numeric_limits<T>::max()));
    EXPECT_EQ(Sphere(), Sphere(V3(0, 0, 0), 0));
    EXPECT_EQ(TestFixture::Plane::ZUpPlane(), typename TestFixture::Plane(V3(0, 0, 1), 0));
    EXPECT_EQ(typename TestFixture::Plane().normal, V3(0, 0, 0));
}

// clang 14 does not evaluate a static member of an explicitly instantiated
// template inside a constant expression of another translation unit, though
// the member is constant-initialised all the same.
#if !defined(__clang__)
static_assert(SphereT<float, float>::Smallest().radius == -std::numeric_limits<float>::max());
static_assert(PlaneT<double, double>::ZUpPlane().normal.z == 1.0);
#endif

}  // namespace
