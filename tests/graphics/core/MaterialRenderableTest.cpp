/*
 * Checks how materials hold colours and textures, and how renderables turn them into the bytes a
 * draw asks for. A renderable starts with a material of its own; tryGetParameter looks up one kind
 * of value in that material or in the renderable's own vectors and matrices, then writes bytes and
 * size into a caller's buffer. Other tests follow the polygon count, which is refreshed when the
 * index length or the mesh is set but not when the primitive type changes, so the order of those
 * calls matters. The rest covers what reset and setMaterial clear, and where each kind of
 * renderable gets its geometry.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "GraphicsDoubles.h"
#include "varmo/graphics/material/Material.h"
#include "varmo/graphics/renderable/RenderableCustomMesh.h"
#include "varmo/graphics/renderable/RenderableMeshpart.h"

namespace {

using namespace varmo::test::graphics;
using varmo::graphics::PrimitiveType;
using varmo::graphics::buffer::VertexSemantic;
using varmo::graphics::effect::EffectParameterType;
using varmo::graphics::material::Material;
using varmo::graphics::material::MaterialType;
using varmo::graphics::renderable::RenderableCustomMesh;
using varmo::graphics::renderable::RenderableMeshpart;
using varmo::graphics::texture::TextureLayer;

// Compares exactly, without a tolerance. That works because the values are stored and read back
// without arithmetic; a computed vector would need a near comparison instead.
void expectVector(Vector4f const& v, float x, float y, float z, float w) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.w, w);
}

// White diffuse is a real entry in the value table, which is why the table already holds one value
// while the texture table is empty.
TEST(Material, StartsWithWhiteDiffuseAndNoTexture) {
    Material const material;
    expectVector(material.getParameter(MaterialType::DiffuseColor), 1, 1, 1, 1);
    EXPECT_EQ(material.getTexture(TextureLayer::Diffuse), nullptr);
    EXPECT_TRUE(material.getTextures().empty());
    EXPECT_EQ(material.getParameterValues().size(), 1u);
}

TEST(Material, TakenLayerRefusesASecondTextureUntilRemoved) {
    Material material;
    auto const first = std::make_shared<FakeTexture>(7);
    auto const second = std::make_shared<FakeTexture>(8);
    material.addTexture(TextureLayer::Diffuse, first);
    // A try block instead of EXPECT_THROW, because the message is checked too. ADD_FAILURE reports
    // the case in which the call returns normally.
    try {
        material.addTexture(TextureLayer::Diffuse, second);
        ADD_FAILURE() << "second texture accepted";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "exist texture already");
    }
    // The refused call must leave the first texture where it was.
    EXPECT_EQ(material.getTexture(TextureLayer::Diffuse), first);

    material.removeTexture(TextureLayer::Diffuse);
    material.removeTexture(TextureLayer::Diffuse);  // absent: nothing happens
    material.addTexture(TextureLayer::Diffuse, second);
    EXPECT_EQ(material.getTexture(TextureLayer::Diffuse), second);
}

// Only the textures go. Diffuse was changed from its white default to green and is still green
// afterwards, so reset does not bring default colours back either.
TEST(Material, ResetDropsTexturesAndKeepsColours) {
    Material material;
    material.addTexture(TextureLayer::Diffuse, std::make_shared<FakeTexture>(1));
    material.addTexture(TextureLayer::Depth, std::make_shared<FakeTexture>(2));
    material.setParameter(MaterialType::AmbientColor, {0.5f, 0.25f, 0.125f, 1.0f});
    material.setParameter(MaterialType::DiffuseColor, {0.0f, 1.0f, 0.0f, 1.0f});
    material.reset();
    EXPECT_TRUE(material.getTextures().empty());
    expectVector(material.getParameter(MaterialType::AmbientColor), 0.5f, 0.25f, 0.125f, 1.0f);
    expectVector(material.getParameter(MaterialType::DiffuseColor), 0, 1, 0, 1);
}

// A draw reads colours and textures through findParameter and findTexture,
// which keep the named slots and layers apart from the tables: after any
// sequence of changes both must answer alike, also for keys outside the
// named ones.
TEST(Material, DrawLookUpsAgreeWithTheTablesAfterEveryChange) {
    auto const first = std::make_shared<FakeTexture>(7);
    auto const second = std::make_shared<FakeTexture>(8);
    // Keys on both sides of the named ranges: layers 9 and -1 lie around 0 to 6, colours 1500 and
    // 1000 around 1001 to 1003. The ones below are there to catch a lookup that subtracts the
    // first key and uses a negative result as an index.
    auto const farLayer = static_cast<TextureLayer>(9);
    auto const belowLayer = static_cast<TextureLayer>(-1);
    auto const farColour = static_cast<MaterialType>(1500);
    auto const belowColour = static_cast<MaterialType>(1000);
    std::vector<TextureLayer> const layers{TextureLayer::Screen, TextureLayer::Diffuse, TextureLayer::Diffuse4,
                                           farLayer, belowLayer};
    std::vector<MaterialType> const colours{MaterialType::DiffuseColor, MaterialType::AmbientColor,
                                            MaterialType::SpecularColor, farColour, belowColour};
    // A named change to the material; the name tells in a failure after which change the two views
    // parted.
    struct Step {
        char const* what;
        std::function<void(Material&)> change;
    };
    // The steps build on each other and run on one material, so their order counts. The refusal
    // needs the diffuse texture added before it, and "diffuse again" succeeds only because the
    // layer was emptied in the step before.
    std::vector<Step> const steps{
        {"new", [](Material&) {}},
        {"diffuse texture", [&](Material& m) { m.addTexture(TextureLayer::Diffuse, first); }},
        {"empty texture at Diffuse4", [&](Material& m) { m.addTexture(TextureLayer::Diffuse4, nullptr); }},
        {"texture at a far layer", [&](Material& m) { m.addTexture(farLayer, second); }},
        {"texture below the layers", [&](Material& m) { m.addTexture(belowLayer, first); }},
        {"refused second diffuse",
         [&](Material& m) { EXPECT_THROW(m.addTexture(TextureLayer::Diffuse, second), std::runtime_error); }},
        {"diffuse removed", [](Material& m) { m.removeTexture(TextureLayer::Diffuse); }},
        {"diffuse again", [&](Material& m) { m.addTexture(TextureLayer::Diffuse, second); }},
        {"colours", [&](Material& m) {
             // Covers a named colour that was unset, both unnamed keys, and a named colour that
             // already had a value, so adding and overwriting are both exercised.
             m.setParameter(MaterialType::SpecularColor, {0.25f, 0.5f, 0.75f, 1.0f});
             m.setParameter(farColour, {1.0f, 2.0f, 3.0f, 4.0f});
             m.setParameter(belowColour, {4.0f, 3.0f, 2.0f, 1.0f});
             m.setParameter(MaterialType::DiffuseColor, {0.0f, 1.0f, 0.0f, 0.5f});
         }},
        {"reset", [](Material& m) { m.reset(); }},
    };
    Material material;
    for (auto const& step : steps) {
        step.change(material);
        for (auto const layer : layers) {
            auto const it = material.getTextures().find(static_cast<std::int32_t>(layer));
            // A missing layer and a layer holding an empty pointer both come out as nullptr here,
            // so findTexture need not tell them apart. Diffuse4 is the layer with an empty
            // pointer.
            auto const* expected = it == material.getTextures().end() ? nullptr : it->second.get();
            EXPECT_EQ(material.findTexture(static_cast<std::int32_t>(layer)), expected)
                << step.what << ", layer " << static_cast<int>(layer);
        }
        for (auto const type : colours) {
            auto const it = material.getParameterValues().find(static_cast<std::int32_t>(type));
            auto const* found = material.findParameter(static_cast<std::int32_t>(type));
            if (it == material.getParameterValues().end()) {
                EXPECT_EQ(found, nullptr) << step.what << ", colour " << static_cast<int>(type);
                // A colour missing from the table must be missing in findParameter as well, and
                // there is then no value to compare.
                continue;
            }
            // Must be an ASSERT, since the next line dereferences the pointer. It ends the whole
            // test, including the remaining steps.
            ASSERT_NE(found, nullptr) << step.what << ", colour " << static_cast<int>(type);
            // Compares contents rather than addresses, because the lookup may point at a separate
            // copy of the value.
            expectVector(*found, it->second.x, it->second.y, it->second.z, it->second.w);
        }
    }
}

// Incomplete primitives are rounded down: 7 indices make 3 lines with one left over, and 8 make 2
// triangles. In a triangle strip each index after the first two adds a triangle, so 6 indices give
// 4.
TEST(Renderable, PolygonCountsByPrimitiveType) {
    struct Case {
        PrimitiveType type;
        unsigned length;
        std::uint32_t polygons;
    };
    std::vector<Case> const cases = {
        {PrimitiveType::Points, 6, 6},
        {PrimitiveType::Lines, 6, 3},
        {PrimitiveType::Lines, 7, 3},
        {PrimitiveType::LineStrip, 6, 10},
        {PrimitiveType::Triangles, 6, 2},
        {PrimitiveType::Triangles, 8, 2},
        {PrimitiveType::TriangleStrip, 6, 4},
        // Too few indices draw nothing; the count must not wrap below zero.
        {PrimitiveType::LineStrip, 1, 0},
        {PrimitiveType::LineStrip, 0, 0},
        {PrimitiveType::TriangleStrip, 2, 0},
        {PrimitiveType::TriangleStrip, 1, 0},
        {PrimitiveType::TriangleStrip, 0, 0},
        {PrimitiveType::TriangleStrip, 3, 1},
    };
    for (auto const& c : cases) {
        RenderableMeshpart renderable;
        // The type has to be set before the length, because setting the length is what triggers
        // the count. The other way round, the count would still be that of the initial type.
        renderable.setPrimitiveType(c.type);
        renderable.setIndexLength(c.length);
        EXPECT_EQ(renderable.getPolygonCount(), c.polygons)
            << "type " << static_cast<int>(c.type) << ", " << c.length << " indices";
        EXPECT_EQ(renderable.getIndexLength(), c.length);
    }
}

// These two types have no polygon count, and the error appears where the count is next computed,
// not where the type is set.
TEST(Renderable, PrimitiveTypesWithoutACountThrowOnRecount) {
    for (auto type : {PrimitiveType::LineLoop, PrimitiveType::TriangleFan}) {
        RenderableMeshpart renderable;
        renderable.setIndexLength(9);
        // No type has been set yet, so the initial one, triangles, applies: 9 / 3 = 3. The later
        // checks compare against this 3.
        ASSERT_EQ(renderable.getPolygonCount(), 3u);
        renderable.setPrimitiveType(type);  // takes effect only at the next recount
        EXPECT_EQ(renderable.getPolygonCount(), 3u);
        try {
            renderable.setIndexLength(12);
            ADD_FAILURE() << "no error for type " << static_cast<int>(type);
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), "not implemented.");
        }
        // The length is stored before the recount throws, so the renderable is left with the new
        // length 12 and the old count 3. Code that catches this error must not take the two as
        // matching.
        EXPECT_EQ(renderable.getIndexLength(), 12u);
        EXPECT_EQ(renderable.getPolygonCount(), 3u);

        FakeMesh mesh;
        // setMesh recounts too and throws in the same way, again after the new mesh has been
        // stored.
        EXPECT_THROW(renderable.setMesh(&mesh), std::runtime_error);
        EXPECT_EQ(renderable.getMesh(), &mesh);
    }
}

// The scratch buffer a pass hands in, pre-filled so that unwritten bytes show.
struct Scratch {
    // 64 bytes are the size of the largest value read here, a matrix of 16 floats.
    std::array<unsigned char, 64> bytes;
    // A marker that differs from the sizes expected below (4, 16 and 64), so a size that was never
    // written cannot pass for a real one.
    std::uint32_t size = 0xDEAD;

    Scratch() { bytes.fill(0xEE); }
    // True only while both the bytes and the size still hold their markers. A supplier that wrote
    // just the size would be noticed as well.
    bool untouched() const {
        for (auto b : bytes) {
            if (b != 0xEE) {
                return false;
            }
        }
        return size == 0xDEAD;
    }
    // Copies the bytes out instead of casting the pointer, since a byte array need not be aligned
    // for T. The index counts whole values: as<float>(3) reads bytes 12 to 15. T has to be
    // trivially copyable and the value must lie inside the 64 bytes.
    template <class T>
    T as(std::size_t index = 0) const {
        T value;
        std::memcpy(&value, bytes.data() + index * sizeof(T), sizeof(T));
        return value;
    }
};

// A value counts as supplied when the call returns true, with its bytes at the start of the buffer
// and its length in size. Each block uses a new Scratch, so leftovers from an earlier query cannot
// pass for an answer.
TEST(Renderable, TryGetParameterAnswersWhatTheRenderableSupplies) {
    RenderableMeshpart renderable;
    auto const& material = renderable.getMaterial();
    material->setParameter(MaterialType::AmbientColor, {0.1f, 0.2f, 0.3f, 0.4f});
    material->addTexture(TextureLayer::Diffuse, std::make_shared<FakeTexture>(42));
    material->addTexture(TextureLayer::Decal, std::make_shared<FakeTexture>(0));
    // Both are stored as four components, but the kind decides how many are handed out:
    // DistanceMax yields one float, PixelAnchor all four.
    renderable.setParameter(EffectParameterType::DistanceMax, {250.0f, 1.0f, 2.0f, 3.0f});
    renderable.setParameter(EffectParameterType::PixelAnchor, {5.0f, 6.0f, 7.0f, 8.0f});
    Matrix4f matrix;
    for (int i = 0; i < 16; ++i) {
        // Sixteen different values, each exact in a float, so a transposed or shifted matrix
        // cannot compare equal.
        matrix.m[i] = static_cast<float>(i) + 0.5f;
    }
    renderable.setMatrix(EffectParameterType::SpriteMatrix, matrix);

    {
        Scratch s;
        ASSERT_TRUE(renderable.tryGetParameter(EffectParameterType::DistanceMax, s.bytes.data(), &s.size));
        EXPECT_EQ(s.size, 4u);
        EXPECT_EQ(s.as<float>(), 250.0f);
        EXPECT_EQ(s.bytes[4], 0xEE);  // only the first component
    }
    {
        Scratch s;
        ASSERT_TRUE(renderable.tryGetParameter(EffectParameterType::AmbientColor, s.bytes.data(), &s.size));
        EXPECT_EQ(s.size, 16u);
        expectVector(s.as<Vector4f>(), 0.1f, 0.2f, 0.3f, 0.4f);
    }
    {
        // This colour was never set in the test; the answer comes from the white entry a new
        // material starts with.
        Scratch s;
        ASSERT_TRUE(renderable.tryGetParameter(EffectParameterType::DiffuseColor, s.bytes.data(), &s.size));
        expectVector(s.as<Vector4f>(), 1, 1, 1, 1);
    }
    {
        Scratch s;
        ASSERT_TRUE(renderable.tryGetParameter(EffectParameterType::PixelAnchor, s.bytes.data(), &s.size));
        EXPECT_EQ(s.size, 16u);
        expectVector(s.as<Vector4f>(), 5, 6, 7, 8);
    }
    {
        Scratch s;
        ASSERT_TRUE(renderable.tryGetParameter(EffectParameterType::SpriteMatrix, s.bytes.data(), &s.size));
        EXPECT_EQ(s.size, 64u);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(s.as<float>(i), matrix.m[i]) << i;
        }
    }
    {
        Scratch s;
        // A texture kind supplies the handle as a 32-bit number, here the 42 given to the fake
        // texture, and not the object or its address.
        ASSERT_TRUE(renderable.tryGetParameter(EffectParameterType::DiffuseTexture, s.bytes.data(), &s.size));
        EXPECT_EQ(s.size, 4u);
        EXPECT_EQ(s.as<std::uint32_t>(), 42u);
    }
    {
        // A texture without a texture object writes its handle 0 but supplies nothing.
        Scratch s;
        EXPECT_FALSE(renderable.tryGetParameter(EffectParameterType::DecalTexture, s.bytes.data(), &s.size));
        EXPECT_EQ(s.size, 4u);
        EXPECT_EQ(s.as<std::uint32_t>(), 0u);
    }
    // No value, nothing written: unset kinds of every section, reserved and
    // view kinds, samplers.
    for (auto kind : {EffectParameterType::SpecularColor, EffectParameterType::PixelRotation,
                      EffectParameterType::PixelMatrix, EffectParameterType::DepthTexture,
                      EffectParameterType::Mvp, EffectParameterType::ViewDiffuse,
                      EffectParameterType::DiffuseSampler, static_cast<EffectParameterType>(5002)}) {
        Scratch s;
        EXPECT_FALSE(renderable.tryGetParameter(kind, s.bytes.data(), &s.size)) << static_cast<int>(kind);
        EXPECT_TRUE(s.untouched()) << static_cast<int>(kind);
    }
    // 5001 is read from the vector table only: a reset renderable has none.
    renderable.reset();
    Scratch s;
    EXPECT_FALSE(renderable.tryGetParameter(EffectParameterType::DistanceMax, s.bytes.data(), &s.size));
}

// Unlike a texture with handle 0, which still writes four bytes, an empty pointer leaves buffer
// and size alone. The return value is false in both cases.
TEST(Renderable, EmptyTexturePointerInTheMaterialSuppliesNothing) {
    RenderableMeshpart renderable;
    renderable.getMaterial()->addTexture(TextureLayer::Diffuse, nullptr);
    Scratch s;
    EXPECT_FALSE(renderable.tryGetParameter(EffectParameterType::DiffuseTexture, s.bytes.data(), &s.size));
    EXPECT_TRUE(s.untouched());
}

// setMaterial resets the material it replaces without asking who else holds it. Code that shares
// one material between renderables has to add the textures again after one of them switches away.
TEST(Renderable, SetMaterialStripsTheReplacedMaterialEvenWhenShared) {
    auto const shared = std::make_shared<Material>();
    shared->addTexture(TextureLayer::Diffuse, std::make_shared<FakeTexture>(3));
    RenderableMeshpart first;
    RenderableMeshpart second;
    first.setMaterial(shared);  // first's own material is reset on the way
    second.setMaterial(shared);
    // Taking on the shared material does not strip it; only the material being given up loses its
    // textures. The texture added before both calls is therefore still there.
    ASSERT_EQ(shared->getTextures().size(), 1u);

    first.setMaterial(std::make_shared<Material>());
    EXPECT_TRUE(shared->getTextures().empty());
    // The second renderable still points to the same material, which now has no textures, although
    // nothing was called on that renderable.
    EXPECT_EQ(second.getMaterial(), shared);
}

// Reset removes the vectors set on the renderable and the textures in its material. Matrices,
// material colours and the index range survive, so a reused renderable carries them along until
// they are overwritten.
TEST(Renderable, ResetKeepsMatricesColoursAndRange) {
    RenderableMeshpart renderable;
    renderable.setIndexOffset(12);
    renderable.setIndexLength(30);
    renderable.getMaterial()->addTexture(TextureLayer::Diffuse, std::make_shared<FakeTexture>(9));
    renderable.getMaterial()->setParameter(MaterialType::SpecularColor, {1, 0, 0, 1});
    renderable.setParameter(EffectParameterType::PaletteInfo, {1, 2, 3, 4});
    renderable.setMatrix(EffectParameterType::RMatrix, Matrix4f::Identity());

    renderable.reset();

    // One buffer serves all four queries because only the return values are checked, not the
    // bytes.
    Scratch s;
    EXPECT_FALSE(renderable.tryGetParameter(EffectParameterType::PaletteInfo, s.bytes.data(), &s.size));
    EXPECT_FALSE(renderable.tryGetParameter(EffectParameterType::DiffuseTexture, s.bytes.data(), &s.size));
    EXPECT_TRUE(renderable.tryGetParameter(EffectParameterType::RMatrix, s.bytes.data(), &s.size));
    EXPECT_TRUE(renderable.tryGetParameter(EffectParameterType::SpecularColor, s.bytes.data(), &s.size));
    EXPECT_EQ(renderable.getIndexOffset(), 12u);
    EXPECT_EQ(renderable.getIndexLength(), 30u);
    // 30 indices as triangles, the type a renderable starts with, still give 10.
    EXPECT_EQ(renderable.getPolygonCount(), 10u);
}

TEST(Renderable, MeshpartDrawsFromItsMesh) {
    FakeMesh mesh;
    // The same buffer is registered for two semantics, as with vertices that interleave position
    // and texture coordinates. Both lookups must lead to it, and a semantic without an entry gives
    // nullptr.
    auto const interleaved = std::make_shared<FakeVertexBuffer>();
    mesh.vertices[VertexSemantic::Position] = interleaved;
    mesh.vertices[VertexSemantic::Uv] = interleaved;
    mesh.indices = std::make_shared<FakeIndexBuffer>(36);
    mesh.modelTransform.m[12] = 4.5;

    RenderableMeshpart renderable;
    ASSERT_NE(renderable.getMaterial(), nullptr);
    renderable.setPrimitiveType(PrimitiveType::Lines);
    // As lines, 10 indices count as 5. Switching to points leaves that 5 in place until setMesh
    // recounts and makes it 10.
    renderable.setIndexLength(10);
    renderable.setPrimitiveType(PrimitiveType::Points);
    renderable.setMesh(&mesh);
    EXPECT_EQ(renderable.getPolygonCount(), 10u);  // recounted for the new type

    EXPECT_EQ(renderable.getMesh(), &mesh);
    EXPECT_EQ(renderable.getVertexBuffer(VertexSemantic::Position), interleaved);
    EXPECT_EQ(renderable.getVertexBuffer(VertexSemantic::Uv), interleaved);
    EXPECT_EQ(renderable.getVertexBuffer(VertexSemantic::Normal), nullptr);
    EXPECT_EQ(renderable.getIndexBuffer(), mesh.indices);
    // Compares addresses: the renderable refers to the mesh's transform and keeps no copy, so a
    // mesh that moves later is drawn at its new place. The mesh must therefore outlive its use by
    // the renderable.
    EXPECT_EQ(&renderable.getModelTransform(), &mesh.modelTransform);
}

// No range is set here: the constructor starts at offset 0 and takes the length from the index
// buffer, so 6 indices give 2 triangles.
TEST(Renderable, CustomMeshCoversItsWholeIndexBuffer) {
    auto const transform = std::make_shared<Matrix4d>(Matrix4d::Identity());
    auto const vertices = std::make_shared<FakeVertexBuffer>();
    auto const indices = std::make_shared<FakeIndexBuffer>(6);
    RenderableCustomMesh quad(transform, vertices, indices);

    EXPECT_EQ(quad.getIndexOffset(), 0u);
    EXPECT_EQ(quad.getIndexLength(), 6u);
    EXPECT_EQ(quad.getPolygonCount(), 2u);
    EXPECT_EQ(quad.getPrimitiveType(), PrimitiveType::Triangles);
    // The semantic makes no difference to this kind of renderable, which has a single vertex
    // buffer and returns it for each of the 16 values tried.
    for (int s = 0; s < 16; ++s) {
        EXPECT_EQ(quad.getVertexBuffer(static_cast<VertexSemantic>(s)), vertices);
    }
    EXPECT_EQ(quad.getIndexBuffer(), indices);
    ASSERT_NE(quad.getMaterial(), nullptr);
    expectVector(quad.getMaterial()->getParameter(MaterialType::DiffuseColor), 1, 1, 1, 1);

    FakeMesh mesh;
    // Setting a mesh has no effect on a custom mesh, whose geometry comes from its constructor;
    // getMesh goes on returning nullptr.
    quad.setMesh(&mesh);
    EXPECT_EQ(quad.getMesh(), nullptr);

    // The creator moves the quad through the shared transform.
    transform->m[13] = -20.0;
    EXPECT_EQ(quad.getModelTransform().m[13], -20.0);
}

}  // namespace
