/*
 * Checks the bytes and sizes EffectParameterResolver writes for each kind of shader parameter, and
 * the log lines it leaves when there is no value. Tests first shape a fake view and mesh, then
 * call beginView, then setRenderable where model values are needed, and then ask for values.
 * Expected matrices are multiplied out here in double and narrowed once at the end, so both
 * precision and operand order are under test. Because log lines are reported once per process, the
 * logging tests keep static state to survive repeated runs.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "GraphicsDoubles.h"
#include "support/LogCapture.h"
#include "varmo/graphics/effect/EffectParameterResolver.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/RenderableMeshpart.h"
#include "varmo/graphics/texture/TextureLayer.h"

namespace {

using namespace varmo::test::graphics;
using varmo::graphics::effect::EffectParameterResolver;
using varmo::graphics::effect::EffectParameterType;
using varmo::graphics::renderable::RenderableMeshpart;
using varmo::graphics::view::ViewEffectParameterType;
using varmo::test::LogCapture;

// Element (row, column) of a matrix stored column by column.
double& at(Matrix4d& m, int row, int column) {
    // Column 3 holds the translation: at(m, 0, 3) is m[12], at(m, 2, 3) is m[14]. Tests use both
    // notations.
    return m.m[4 * column + row];
}

// Returns a times b for column vectors, so b acts first: product(projection, view) applies the
// view and then the projection. The sums stay in double, which leaves a single rounding for
// expectMatrix.
Matrix4d product(Matrix4d const& a, Matrix4d const& b) {
    Matrix4d r;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a.m[4 * k + row] * b.m[4 * column + k];
            }
            r.m[4 * column + row] = sum;
        }
    }
    return r;
}

// A perspective projection of the usual form, and a view rotation without
// translation: enough structure that a wrong operand order shows.
Matrix4d projection() {
    Matrix4d p = Matrix4d::Identity();
    at(p, 0, 0) = 1.5;
    at(p, 1, 1) = 2.5;
    at(p, 2, 2) = -1.002;
    at(p, 2, 3) = -2.002;
    at(p, 3, 2) = -1.0;
    at(p, 3, 3) = 0.0;
    return p;
}

Matrix4d viewRotation() {
    double const c = std::cos(0.3);
    double const s = std::sin(0.3);
    Matrix4d v = Matrix4d::Identity();
    at(v, 1, 1) = c;
    at(v, 1, 2) = -s;
    at(v, 2, 1) = s;
    at(v, 2, 2) = c;
    return v;
}

// Receives the raw output of one lookup. The buffer has the resolver's scratch size, so the
// largest value it writes must fit there. The size starts at 0, which lets a test see that a
// failed lookup reported no bytes.
struct Value {
    std::array<unsigned char, EffectParameterResolver::kScratchSize> bytes{};
    std::uint32_t size = 0;

    // Reads the i-th four-byte float by copying, since the byte array has no float alignment. The
    // index is not compared with size, so a test should check the size first where it matters.
    float f(int i) const {
        float v;
        std::memcpy(&v, bytes.data() + 4 * i, 4);
        return v;
    }
};

// Supplies a view far from the origin and a renderable whose mesh has an identity transform. With
// the reference centre at (14,000,000, 4,000,000, 0), that untouched mesh has a relative
// translation of (-14,000,000, -4,000,000, 0). A test that changes the view does so before its
// beginView call.
class ParameterValues : public ::testing::Test {
protected:
    ParameterValues() {
        view.lens().projection = projection();
        view.referenceViewMatrix = viewRotation();
        view.referenceCenter = {14'000'000.0, 4'000'000.0, 0.0};
        // The tests alter the mesh after this call and expect to see the change, so the mesh has
        // to outlive its use by the renderable. Declaring mesh before renderable ensures this, as
        // members are destroyed in reverse order.
        renderable.setMesh(&mesh);
    }

    // A failed lookup is recorded without ending the test; the returned value then carries
    // whatever the resolver left in it, so later mismatches may be consequences of the first.
    Value reserved(EffectParameterType kind) {
        Value v;
        EXPECT_TRUE(resolver.getReservedParameterValue(kind, v.bytes.data(), &v.size))
            << static_cast<int>(kind);
        return v;
    }

    // Compares exactly, without a tolerance: the expected element is narrowed from double once,
    // and a resolver that rounded earlier would differ in the last bits. The size assertion only
    // leaves this helper, so the calling test runs on after a wrong size.
    void expectMatrix(Value const& value, Matrix4d const& expected) {
        ASSERT_EQ(value.size, 64u);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(value.f(i), static_cast<float>(expected.m[i])) << "element " << i;
        }
    }

    FakeRenderView view;
    FakeMesh mesh;
    RenderableMeshpart renderable;
    EffectParameterResolver resolver;
};

// Between 2^23 and 2^24 floats are 1 apart, so 14,000,000.25 would narrow to 14,000,000 and the
// difference would be 0 instead of 0.25. Near 4,000,000 the spacing is 0.25 and the half metre
// would survive, so it is the x value that exposes an early narrowing.
TEST_F(ParameterValues, TranslationIsMadeRelativeInDoubleBeforeNarrowing) {
    // Map coordinates of this size have no quarter metres left in float.
    mesh.modelTransform.m[12] = 14'000'000.25;
    mesh.modelTransform.m[13] = 4'000'000.5;
    mesh.modelTransform.m[14] = 10.0;
    resolver.beginView(view);
    resolver.setRenderable(renderable);

    Value const t = reserved(EffectParameterType::Translation);
    EXPECT_EQ(t.size, 16u);
    EXPECT_EQ(t.f(0), 0.25f);
    EXPECT_EQ(t.f(1), 0.5f);
    EXPECT_EQ(t.f(2), 10.0f);
    EXPECT_EQ(t.f(3), 1.0f);

    // Only x and y are replaced, because the reference centre has z = 0 and the 10.0 in m[14] is
    // already relative.
    Matrix4d relative = mesh.modelTransform;
    relative.m[12] = 0.25;
    relative.m[13] = 0.5;
    expectMatrix(reserved(EffectParameterType::M), relative);
    // PureM keeps the absolute position, so here the quarter metre is expected to be lost in the
    // narrowing.
    expectMatrix(reserved(EffectParameterType::PureM), mesh.modelTransform);
    expectMatrix(reserved(EffectParameterType::Mv), product(viewRotation(), relative));
    expectMatrix(reserved(EffectParameterType::Mvp),
                 product(projection(), product(viewRotation(), relative)));

    Value const c = reserved(EffectParameterType::RefCenter);
    // Both coordinates are whole numbers below 2^24, which float holds exactly.
    EXPECT_EQ(c.f(0), 14'000'000.0f);
    EXPECT_EQ(c.f(1), 4'000'000.0f);
    EXPECT_EQ(c.f(3), 1.0f);
}

TEST_F(ParameterValues, EachRenderableGetsItsOwnModelValues) {
    // One beginView serves both renderables. A product cached for the first and not dropped by the
    // second setRenderable would therefore show up as a wrong matrix.
    resolver.beginView(view);
    RenderableMeshpart other;
    FakeMesh otherMesh;
    otherMesh.modelTransform.m[12] = 14'000'100.0;
    other.setMesh(&otherMesh);

    resolver.setRenderable(renderable);
    Value const first = reserved(EffectParameterType::Mvp);
    resolver.setRenderable(other);
    Value const second = reserved(EffectParameterType::Mvp);
    Matrix4d relative = otherMesh.modelTransform;
    // 14,000,100 - 14,000,000 = 100 in x. The other mesh has y = 0, which gives 0 - 4,000,000 in
    // y.
    relative.m[12] = 100.0;
    relative.m[13] = -4'000'000.0;
    expectMatrix(second, product(projection(), product(viewRotation(), relative)));
    EXPECT_NE(std::memcmp(first.bytes.data(), second.bytes.data(), 64), 0);
}

TEST_F(ParameterValues, ScaleIsTheRawDiagonal) {
    // A rotation about z by 90 degrees with scale 2: the axis lengths are 2,
    // the diagonal is not.
    at(mesh.modelTransform, 0, 0) = 0.0;
    // The diagonal reads (0, 0, 2), whereas the column lengths would give (2, 2, 2). The expected
    // zeros tell the two rules apart.
    at(mesh.modelTransform, 0, 1) = -2.0;
    at(mesh.modelTransform, 1, 0) = 2.0;
    at(mesh.modelTransform, 1, 1) = 0.0;
    at(mesh.modelTransform, 2, 2) = 2.0;
    resolver.beginView(view);
    resolver.setRenderable(renderable);
    Value const s = reserved(EffectParameterType::Scale);
    EXPECT_EQ(s.f(0), 0.0f);
    EXPECT_EQ(s.f(1), 0.0f);
    EXPECT_EQ(s.f(2), 2.0f);
    EXPECT_EQ(s.f(3), 1.0f);
}

TEST_F(ParameterValues, ViewDependentValues) {
    // The origin (10, 20) is nonzero so that mixing up position and size would show; only 750 and
    // 1334 may appear in the value.
    view.viewport.setRectangle({10, 20, 750, 1334});
    resolver.beginView(view);

    Value v;
    ASSERT_TRUE(
        resolver.getViewDependentParameterValue(EffectParameterType::Viewport, v.bytes.data(), &v.size));
    EXPECT_EQ(v.size, 16u);
    EXPECT_EQ(v.f(0), 1.0f / 750.0f);
    EXPECT_EQ(v.f(1), 1.0f / 1334.0f);
    EXPECT_EQ(v.f(2), 750.0f);
    EXPECT_EQ(v.f(3), 1334.0f);

    ASSERT_TRUE(resolver.getViewDependentParameterValue(EffectParameterType::TexelIncrement, v.bytes.data(),
                                                        &v.size));
    // Until a texel size is set, the increment comes from the viewport size.
    EXPECT_EQ(v.f(0), 1.0f / 750.0f);
    EXPECT_EQ(v.f(1), 1.0f / 1334.0f);
    EXPECT_EQ(v.f(2), 0.0f);
    // From here 512 by 256 replaces the viewport size, giving increments of 1/512 and 1/256.
    resolver.setTexelSize(512, 256);
    ASSERT_TRUE(resolver.getViewDependentParameterValue(EffectParameterType::TexelIncrement, v.bytes.data(),
                                                        &v.size));
    EXPECT_EQ(v.f(0), 1.0f / 512.0f);
    EXPECT_EQ(v.f(1), 1.0f / 256.0f);

    ASSERT_TRUE(resolver.getViewDependentParameterValue(EffectParameterType::P, v.bytes.data(), &v.size));
    expectMatrix(v, projection());
    ASSERT_TRUE(resolver.getViewDependentParameterValue(EffectParameterType::V, v.bytes.data(), &v.size));
    expectMatrix(v, viewRotation());
    ASSERT_TRUE(resolver.getViewDependentParameterValue(EffectParameterType::Vp, v.bytes.data(), &v.size));
    expectMatrix(v, product(projection(), viewRotation()));

    // The inverses undo the narrowed matrices.
    for (auto [kind, matrix] : {std::pair{EffectParameterType::InvP, projection()},
                                std::pair{EffectParameterType::InvV, viewRotation()}}) {
        ASSERT_TRUE(resolver.getViewDependentParameterValue(kind, v.bytes.data(), &v.size));
        Matrix4d inverse;
        // The inverse comes back as floats and is widened again, so its product with the double
        // matrix equals the identity only approximately.
        for (int i = 0; i < 16; ++i) {
            inverse.m[i] = v.f(i);
        }
        Matrix4d const identity = product(matrix, inverse);
        for (int i = 0; i < 16; ++i) {
            // i % 5 == 0 picks elements 0, 5, 10 and 15, the diagonal of a 4 by 4 matrix.
            EXPECT_NEAR(identity.m[i], i % 5 == 0 ? 1.0 : 0.0, 1e-5) << static_cast<int>(kind) << " " << i;
        }
    }

    // Reserved lookups fall through to the same values.
    Value through = reserved(EffectParameterType::Viewport);
    EXPECT_EQ(through.f(2), 750.0f);

    // Not view-dependent: no value without a renderable's rule.
    EXPECT_FALSE(resolver.getViewDependentParameterValue(EffectParameterType::Mvp, v.bytes.data(), &v.size));
}

// With fov 0.8 and aspect ratio 0.5 the product is 0.4. The flag only decides which of the first
// two components gets it: (0.4, 0.8) when useFovY is true, (0.8, 0.4) when it is false. Near and
// far distance follow unchanged.
TEST_F(ParameterValues, CameraLenseMultipliesTheFieldOfViewInBothBranches) {
    auto& lens = view.lens();
    lens.fov = 0.8;
    lens.aspectRatio = 0.5;
    lens.nearDistance = 1.0;
    lens.farDistance = 1000.0;
    struct Case {
        bool useFovY;
        float expected[4];
    };
    for (auto const& c :
         {Case{true, {0.4f, 0.8f, 1.0f, 1000.0f}}, Case{false, {0.8f, 0.4f, 1.0f, 1000.0f}}}) {
        lens.useFovY = c.useFovY;
        // Starting the view again after each change of the flag keeps the result independent of
        // when the resolver reads the lens.
        resolver.beginView(view);
        Value v;
        ASSERT_TRUE(resolver.getViewDependentParameterValue(EffectParameterType::CameraLense, v.bytes.data(),
                                                            &v.size));
        EXPECT_EQ(v.size, 16u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(v.f(i), c.expected[i]) << "useFovY " << c.useFovY << " component " << i;
        }
    }
}

TEST_F(ParameterValues, DecalReferenceHasAValueOnlyWhenSet) {
    view.referenceCenter = {0.0, 0.0, 30.0};
    resolver.beginView(view);
    Value v;
    EXPECT_FALSE(resolver.getReservedParameterValue(EffectParameterType::DecalRefZAndClipScale,
                                                    v.bytes.data(), &v.size));
    // The height is stored relative to the reference centre: 42.5 - 30.0 = 12.5. The call has to
    // follow beginView, which clears the reference.
    resolver.setDecalReference(42.5, EffectParameterResolver::kDecalClipScale);
    v = reserved(EffectParameterType::DecalRefZAndClipScale);
    EXPECT_EQ(v.f(0), 12.5f);
    EXPECT_EQ(v.f(1), 0.625f);
    EXPECT_EQ(v.f(2), 0.0f);
    // A new frame starts without it.
    resolver.beginView(view);
    EXPECT_FALSE(resolver.getReservedParameterValue(EffectParameterType::DecalRefZAndClipScale,
                                                    v.bytes.data(), &v.size));
}

TEST_F(ParameterValues, ResolveTakesViewVectorsFromTheViewAndTheRestFromTheRenderable) {
    // The fake view looks kinds up in this map and throws for a missing one, so the entry has to
    // exist before ViewInfo is resolved.
    view.effectParameters[ViewEffectParameterType::ViewInfo] = {3.0f, 2.0f, 1.0f, 1.0f};
    renderable.getMaterial()->addTexture(varmo::graphics::texture::TextureLayer::Diffuse,
                                         std::make_shared<FakeTexture>(17));
    resolver.beginView(view);
    resolver.setRenderable(renderable);

    Value v;
    ASSERT_TRUE(
        resolver.resolve(EffectParameterType::ViewInfo, "u_view_info", "pass", v.bytes.data(), &v.size));
    EXPECT_EQ(v.size, 16u);
    EXPECT_EQ(v.f(0), 3.0f);
    ASSERT_TRUE(resolver.resolve(EffectParameterType::DiffuseTexture, "u_diffuse_texture", "pass",
                                 v.bytes.data(), &v.size));
    EXPECT_EQ(v.size, 4u);
    // A texture value is the four-byte integer handle, not a float, so it is copied out as an
    // integer instead of going through f().
    std::uint32_t handle;
    std::memcpy(&handle, v.bytes.data(), 4);
    EXPECT_EQ(handle, 17u);
    ASSERT_TRUE(resolver.resolve(EffectParameterType::DiffuseColor, "u_diffuse_color", "pass", v.bytes.data(),
                                 &v.size));
    // No diffuse colour was set here, so the fourth component of 1 comes from the renderable's
    // default.
    EXPECT_EQ(v.f(3), 1.0f);
    ASSERT_TRUE(resolver.resolve(EffectParameterType::Mvp, "u_mvp", "pass", v.bytes.data(), &v.size));
    EXPECT_EQ(v.size, 64u);
}

// Four failing lookups give two lines: three in a row for the pass "building" share one, and the
// pass "roads" gets its own. The renderable has no diffuse texture, which is what makes each
// lookup fail.
TEST_F(ParameterValues, MissingRenderableValueIsLoggedOncePerViewParameterAndPass) {
    // The once-list lives for the process: a repeated run needs a fresh view.
    static int run = 0;
    view.name = "resolve-view-" + std::to_string(run++);
    resolver.beginView(view);
    resolver.setRenderable(renderable);

    LogCapture log;
    Value v;
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(resolver.resolve(EffectParameterType::DiffuseTexture, "u_diffuse_texture", "building",
                                      v.bytes.data(), &v.size));
    }
    EXPECT_FALSE(resolver.resolve(EffectParameterType::DiffuseTexture, "u_diffuse_texture", "roads",
                                  v.bytes.data(), &v.size));
    EXPECT_EQ(v.size, 0u);
    auto const lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "[E][Z4rCore] " + view.name +
                                 " view, invalid renderable param: u_diffuse_texture    pass: building");
    EXPECT_EQ(lines[1].text, "[E][Z4rCore] " + view.name +
                                 " view, invalid renderable param: u_diffuse_texture    pass: roads");
}

// Five lookups share one line, because the text names neither kind, parameter nor pass.
// LightDirection appears twice, 19 is no named kind, and the decal kind fails since no reference
// was set after beginView.
TEST_F(ParameterValues, ReservedKindsWithoutARuleAreLoggedOnceForTheProcess) {
    // The only test that reports this fixed text, so only its first run in a
    // process sees the line.
    static bool reportedBefore = false;
    resolver.beginView(view);
    resolver.setRenderable(renderable);

    LogCapture log;
    Value v;
    for (auto kind : {EffectParameterType::LightDirection, EffectParameterType::ExtrudeWeight,
                      EffectParameterType::DecalRefZAndClipScale, static_cast<EffectParameterType>(19),
                      EffectParameterType::LightDirection}) {
        EXPECT_FALSE(resolver.resolve(kind, "name", "pass", v.bytes.data(), &v.size))
            << static_cast<int>(kind);
    }
    EXPECT_EQ(v.size, 0u);
    EXPECT_EQ(log.count("[E][Z4rCore] reserved param value is empty"), reportedBefore ? 0u : 1u);
    // The total is checked as well as the count, so an extra line with different text also fails.
    EXPECT_EQ(log.lines().size(), reportedBefore ? 0u : 1u);
    reportedBefore = true;
}

TEST_F(ParameterValues, ViewWithoutALensLeavesProjectionKindsWithoutValue) {
    // The interfaces offer no way to remove a lens, hence the casts down to the fakes. After this,
    // view.lens() would dereference a null pointer and must not be called in this test.
    static_cast<FakeCamera&>(*static_cast<FakeSceneManager&>(*view.sceneManager).camera).lens.reset();
    resolver.beginView(view);
    resolver.setRenderable(renderable);
    Value v;
    for (auto kind : {EffectParameterType::Mvp, EffectParameterType::P, EffectParameterType::Vp,
                      EffectParameterType::InvP, EffectParameterType::CameraLense}) {
        EXPECT_FALSE(resolver.getReservedParameterValue(kind, v.bytes.data(), &v.size))
            << static_cast<int>(kind);
    }
    // Model-view and view matrices need no projection, so they still have values without a lens.
    EXPECT_TRUE(resolver.getReservedParameterValue(EffectParameterType::Mv, v.bytes.data(), &v.size));
    EXPECT_TRUE(resolver.getReservedParameterValue(EffectParameterType::V, v.bytes.data(), &v.size));
}

// 16,777,217 is 2^24 + 1 and lies midway between the floats 16,777,216 and 16,777,218; the tie
// goes to the even one. Floats just above 1 are about 1.2e-7 apart, so the added 1e-12 vanishes.
// The conversion is static and needs no view or renderable.
TEST(ParameterValuesNarrowing, RoundsEachElementToTheNearestFloat) {
    Matrix4d m = Matrix4d::Identity();
    m.m[3] = 0.1;
    m.m[7] = 16'777'217.0;  // halfway between two floats: ties to even
    m.m[12] = 1.0 + 1e-12;
    auto const f = EffectParameterResolver::convertDoubleMatrixToFloatMatrix(m);
    EXPECT_EQ(f.m[3], 0.1f);
    EXPECT_EQ(f.m[7], 16'777'216.0f);
    EXPECT_EQ(f.m[12], 1.0f);
    EXPECT_EQ(f.m[0], 1.0f);
}

}  // namespace
