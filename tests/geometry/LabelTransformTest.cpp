/*
 * Exercises the transforms that move a label's quad around a pivot point. A transform takes its
 * values and its info (type and orientation) through setData, which also selects the matching
 * operation; apply then rewrites the vertex positions, using the camera's roll when the
 * orientation follows the map. The stored info and the selected operation are separate state, and
 * several tests pull them apart on purpose. Expected positions are worked out by hand, so a change
 * in the order of turn, scale and translation shows up as a wrong vertex.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/LogCapture.h"
#include "varmo/geometry/label/TransformBase.h"
#include "varmo/math/MathConstants.h"
#include "varmo/scene/node/camera/Camera.h"

namespace varmo::geometry::label {
namespace {

using Vector2 = TransformBase::Vector2;
using Quaternion = TransformBase::Quaternion;
using scene::node::camera::Camera;

// Builds the unit quaternion for a turn about z. Dividing by 360 instead of 180 gives the half
// angle in radians that a quaternion needs: 90 degrees becomes 45, so z and w are both about
// 0.7071.
Quaternion turnAboutViewAxis(float degrees) {
    float const half = degrees * static_cast<float>(math::PI) / 360.0f;
    return Quaternion(0.0f, 0.0f, std::sin(half), std::cos(half));
}

// A camera looking straight down with the map turned by `degrees`.
void turnMap(Camera& camera, double degrees) {
    // Half the angle again, in double as the camera's quaternion is: 170 degrees gives 85.
    double const half = degrees * math::PI / 360.0;
    camera.setOrientation(math::algebra::QuaternionT<double, double>(0.0, 0.0, std::sin(half), std::cos(half)));
    camera.updateTransform();
}

LabelQuad quadAt(Vector2 const& a, Vector2 const& b, Vector2 const& c, Vector2 const& d) {
    LabelQuad quad{};
    quad[0].position = a;
    quad[1].position = b;
    quad[2].position = c;
    quad[3].position = d;
    for (auto& v : quad) {
        // Fixed texture coordinates and color go on each vertex, so that expectQuad can tell
        // whether a transform touched more than the positions.
        v.texCoord = Vector2(0.25f, 0.75f);
        v.color = {1, 255, 255, 128};
    }
    return quad;
}

void expectQuad(LabelQuad const& quad, std::array<Vector2, 4> const& expected, const char* what) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(quad[i].position.x, expected[i].x, 1e-4f) << what << " vertex " << i;
        EXPECT_NEAR(quad[i].position.y, expected[i].y, 1e-4f) << what << " vertex " << i;
        // Only positions move.
        EXPECT_EQ(quad[i].texCoord, Vector2(0.25f, 0.75f)) << what;
        EXPECT_EQ(quad[i].color[3], 128) << what;
    }
}

TEST(LabelTransform, EveryTypeOnAUnitQuadAgainstHandComputedPositions) {
    Camera camera;
    camera.updateTransform();
    // The unit quad with its lower-left corner on the pivot (10, 20); a
    // quarter turn, scale (2, 3), translation (5, -7).
    Vector2 const c(10, 20);
    // Relative to the pivot the vertices are (0, 1), (0, 0), (1, 0) and (1, 1). For SRT the first
    // turns to (-1, 0), scales by (2, 3) to (-2, 0), moves by (5, -7) to (3, -7) and lands at (13,
    // 13). Scaling before the turn would give (-3, 0) instead of (-2, 0), so the unequal scales
    // expose a wrong order.
    LabelQuad const unit = quadAt({10, 21}, {10, 20}, {11, 20}, {11, 21});
    struct Case {
        TransformType type;
        std::array<Vector2, 4> expected;
    };
    // A quarter turn takes (x, y) to (-y, x); scale after the turn, then
    // the translation, then back to the pivot.
    Case const cases[] = {
        {TransformType::None, {Vector2{10, 21}, {10, 20}, {11, 20}, {11, 21}}},
        {TransformType::S, {Vector2{10, 23}, {10, 20}, {12, 20}, {12, 23}}},
        {TransformType::SR, {Vector2{8, 20}, {10, 20}, {10, 23}, {8, 23}}},
        {TransformType::SRT, {Vector2{13, 13}, {15, 13}, {15, 16}, {13, 16}}},
        {TransformType::ST, {Vector2{15, 16}, {15, 13}, {17, 13}, {17, 16}}},
        {TransformType::R, {Vector2{9, 20}, {10, 20}, {10, 21}, {9, 21}}},
        {TransformType::RT, {Vector2{14, 13}, {15, 13}, {15, 14}, {14, 14}}},
        {TransformType::T, {Vector2{15, 14}, {15, 13}, {16, 13}, {16, 14}}},
    };
    for (Case const& item : cases) {
        PointTransform transform(camera);
        TransformData data;
        data.info = {item.type, OrientationMethod::Screen};
        data.scale = Vector2(2, 3);
        data.translation = Vector2(5, -7);
        data.rotation = turnAboutViewAxis(90);
        transform.setData(data);
        LabelQuad quad = unit;
        transform.apply(&quad, c);
        expectQuad(quad, item.expected, "type");
    }
}

TEST(LabelTransform, EdgeCasesOfScaleTurnAndTranslation) {
    Camera camera;
    camera.updateTransform();
    PointTransform transform(camera);

    TransformData scale;
    scale.info = {TransformType::S, OrientationMethod::Screen};
    scale.scale = Vector2(2, 2);
    transform.setData(scale);
    // The four vertices coincide because a single one is read back. Its offset (10, -5) from the
    // pivot doubles to (20, -10), which gives (120, 90).
    LabelQuad quad = quadAt({110, 95}, {110, 95}, {110, 95}, {110, 95});
    transform.apply(&quad, Vector2(100, 100));
    EXPECT_EQ(quad[0].position, Vector2(120, 90));

    // The turn comes first, so the x scale does not lengthen an offset that
    // the turn moved onto the y axis.
    TransformData turn;
    turn.info = {TransformType::SR, OrientationMethod::Screen};
    turn.scale = Vector2(2, 1);
    turn.rotation = turnAboutViewAxis(90);
    transform.setData(turn);
    quad = quadAt({110, 100}, {110, 100}, {110, 100}, {110, 100});
    transform.apply(&quad, Vector2(100, 100));
    EXPECT_NEAR(quad[0].position.x, 100.0f, 1e-4f);
    // Either turning direction passes here; what counts is the length 10, which would be 20 if the
    // scale came first.
    EXPECT_NEAR(std::fabs(quad[0].position.y - 100.0f), 10.0f, 1e-4f);

    // Translation ignores the pivot.
    TransformData move;
    move.info = {TransformType::T, OrientationMethod::FollowMap};
    move.translation = Vector2(5, -3);
    transform.setData(move);
    // Two unlike pivots must give the same result: (1, 2) goes to (6, -1) with both.
    for (Vector2 const pivot : {Vector2(0, 0), Vector2(-50, 700)}) {
        quad = quadAt({1, 2}, {3, 4}, {5, 6}, {7, 8});
        transform.apply(&quad, pivot);
        expectQuad(quad, {Vector2{6, -1}, {8, 1}, {10, 3}, {12, 5}}, "translation");
    }
}

TEST(LabelTransform, FollowMapCombinesTheCameraRoll) {
    Camera camera;
    turnMap(camera, 90);
    PointTransform transform(camera);
    TransformData data;
    data.info = {TransformType::R, OrientationMethod::FollowMap};
    data.rotation = turnAboutViewAxis(90);
    transform.setData(data);
    // Map and part each a quarter turn: a half turn in all.
    LabelQuad quad = quadAt({11, 0}, {11, 0}, {11, 0}, {11, 0});
    transform.apply(&quad, Vector2(10, 0));
    // The offset (1, 0) turned by 180 degrees is (-1, 0), so x goes from 11 to 9.
    EXPECT_NEAR(quad[0].position.x, 9.0f, 1e-5f);
    EXPECT_NEAR(quad[0].position.y, 0.0f, 1e-5f);
    // On the screen the part's own rotation alone.
    data.info.orientation = OrientationMethod::Screen;
    transform.setData(data);
    quad = quadAt({11, 0}, {11, 0}, {11, 0}, {11, 0});
    transform.apply(&quad, Vector2(10, 0));
    EXPECT_NEAR(quad[0].position.x, 10.0f, 1e-5f);
    EXPECT_NEAR(quad[0].position.y, 1.0f, 1e-5f);
}

TEST(LabelTransform, UprightAddsAHalfTurnOnlyPastAQuarterTurn) {
    Camera camera;
    PointTransform transform(camera);
    TransformData data;
    data.info = {TransformType::R, OrientationMethod::FollowMapUpright};
    transform.setData(data);

    // The camera turns after setData, so the transform must follow the camera it was built on and
    // not a roll saved earlier.
    turnMap(camera, 170);
    Quaternion const upright = transform._getCameraFlipHorizontallyQuaternion();
    Quaternion const roll = transform._getCameraRollQuaternion();
    // The half turn as floats give it: the sine of 90 degrees is 1, and the cosine comes out as a
    // tiny negative number instead of zero.
    Quaternion const half(0.0f, 0.0f, 1.0f, -4.371139e-08f);
    Quaternion const expected = roll * half;
    EXPECT_FLOAT_EQ(upright.z, expected.z);
    EXPECT_FLOAT_EQ(upright.w, expected.w);
    // 170 + 180 degrees: the text reads as if turned by -10 degrees.
    LabelQuad quad = quadAt({11, 0}, {11, 0}, {11, 0}, {11, 0});
    transform.apply(&quad, Vector2(10, 0));
    float const rad = -10.0f * static_cast<float>(math::PI) / 180.0f;
    EXPECT_NEAR(quad[0].position.x, 10.0f + std::cos(rad), 1e-5f);
    EXPECT_NEAR(quad[0].position.y, std::sin(rad), 1e-5f);

    turnMap(camera, 80);
    Quaternion const kept = transform._getCameraFlipHorizontallyQuaternion();
    Quaternion const roll80 = transform._getCameraRollQuaternion();
    // Below a quarter turn the roll comes back unchanged, so the comparison is exact and not
    // within a tolerance.
    EXPECT_EQ(kept.z, roll80.z);
    EXPECT_EQ(kept.w, roll80.w);
}

TEST(LabelTransform, SelectionChangesOnlyThroughSelectOrSetData) {
    Camera camera;
    camera.updateTransform();
    PointTransform transform(camera);
    TransformData data;
    data.info = {TransformType::T, OrientationMethod::Screen};
    data.translation = Vector2(1, 1);
    transform.setData(data);

    auto applyAtOrigin = [&] {
        LabelQuad quad = quadAt({2, 2}, {2, 2}, {2, 2}, {2, 2});
        transform.apply(&quad, Vector2(0, 0));
        return quad[0].position;
    };
    // setInfo stores the info but the translation entry stays selected.
    transform.setInfo({TransformType::None, OrientationMethod::Screen});
    EXPECT_EQ(applyAtOrigin(), Vector2(3, 3));
    EXPECT_EQ(transform.getData().info.type, TransformType::None);
    // selectTransform is what puts the stored info into force, so a caller of setInfo has to
    // follow it with this for the new type to take effect.
    transform.selectTransform(transform.getData().info);
    EXPECT_EQ(applyAtOrigin(), Vector2(2, 2));

    // reset keeps info and selection, neutralises the values.
    transform.setData(data);
    transform.setScale(Vector2(4, 4));
    transform.reset();
    EXPECT_EQ(transform.getData().info.type, TransformType::T);
    EXPECT_EQ(transform.getData().translation, Vector2(0, 0));
    EXPECT_EQ(transform.getData().scale, Vector2(1, 1));
    EXPECT_EQ(applyAtOrigin(), Vector2(2, 2));
}

TEST(LabelTransform, CopyReselectsForPointsAndKeepsTheSelectionForPolylines) {
    Camera camera;
    camera.updateTransform();
    TransformData data;
    data.info = {TransformType::T, OrientationMethod::Screen};
    data.translation = Vector2(1, 1);
    data.scale = Vector2(3, 3);

    // The scale transition has selected the scale-only entry on the source.
    PointTransform pointSource(camera);
    pointSource.setData(data);
    pointSource.selectTransform({TransformType::S, OrientationMethod::Screen});
    PointTransform pointCopy(camera);
    // copyFrom derives the point copy's selection from the copied info, which says T. The source's
    // temporary scale-only choice is lost, and (2, 2) moves by (1, 1) to (3, 3).
    pointCopy.copyFrom(pointSource);

    PolylineTransform lineSource(camera);
    lineSource.setData(data);
    lineSource.selectTransform({TransformType::S, OrientationMethod::Screen});
    PolylineTransform lineCopy(camera);
    // A polyline copy takes over the source's current selection, so (2, 2) is scaled by 3 to (6,
    // 6) and the stored translation is carried along unused.
    lineCopy.copyFrom(lineSource);

    LabelQuad quad = quadAt({2, 2}, {2, 2}, {2, 2}, {2, 2});
    pointCopy.apply(&quad, Vector2(0, 0));
    EXPECT_EQ(quad[0].position, Vector2(3, 3)) << "the point copy translates, as its info says";
    quad = quadAt({2, 2}, {2, 2}, {2, 2}, {2, 2});
    lineCopy.apply(&quad, Vector2(0, 0));
    EXPECT_EQ(quad[0].position, Vector2(6, 6)) << "the polyline copy keeps the scale-only entry";
    EXPECT_EQ(lineCopy.getData().translation, Vector2(1, 1));
}

TEST(LabelTransform, InfoOutsideTheTableSelectsNoTransformWithALogLine) {
    Camera camera;
    camera.updateTransform();
    struct Case {
        std::uint32_t type;
        std::uint32_t orientation;
    };
    // One case has just the type out of range, one just the orientation, and one has both at the
    // largest 32-bit value, so checking a single field is not enough.
    for (Case const item : {Case{8, 1}, Case{3, 3}, Case{0xFFFFFFFF, 0xFFFFFFFF}}) {
        test::LogCapture log;
        PointTransform transform(camera);
        TransformData data;
        data.info = {static_cast<TransformType>(item.type), static_cast<OrientationMethod>(item.orientation)};
        // Large values make a wrongly chosen transform visible: a scale would give 18 and a
        // translation 11, whereas no transform leaves 2.
        data.translation = Vector2(9, 9);
        data.scale = Vector2(9, 9);
        transform.setData(data);
        LabelQuad quad = quadAt({2, 2}, {2, 2}, {2, 2}, {2, 2});
        transform.apply(&quad, Vector2(0, 0));
        EXPECT_EQ(quad[0].position, Vector2(2, 2));
        EXPECT_TRUE(log.contains("label transform")) << item.type << " " << item.orientation;

        PointTransform copy(camera);
        copy.copyFrom(transform);
        quad = quadAt({2, 2}, {2, 2}, {2, 2}, {2, 2});
        copy.apply(&quad, Vector2(0, 0));
        // The copy holds the same bad info and has to end up with no transform as well.
        EXPECT_EQ(quad[0].position, Vector2(2, 2));
    }
}

}  // namespace
}  // namespace varmo::geometry::label
