/*
 * Takes labels through a LabelManager on a graphics device, from building them to the pixels they
 * leave. A test puts labels into a fixed layer under a policy name; extractScene then has the
 * manager fetch them into the policies, place them and write their quads. What came of it is read
 * from the policy's deployer, from the foreground vertex data and from an offscreen drawing of the
 * label page. Changes to the layer or the camera show only after the next extraction, so each
 * check follows a frame. The last test gets its label from tile bytes it writes and imports, not
 * from a builder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "fixtures/W8q.h"
#include "geometry/label/GeometryFixture.h"
#include "graphics/gles/GlesTestSupport.h"
#include "scene/TileFixture.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/builder/PointLabelBuilder.h"
#include "varmo/geometry/builder/PolylineLabelBuilder.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/factory/LabelStyleFactory.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/LabelManager.h"
#include "varmo/geometry/label/LabelShapeDataComponent.h"
#include "varmo/geometry/label/PointLabelData.h"
#include "varmo/geometry/label/PolylineLabel.h"
#include "varmo/geometry/label/PolylineLabelData.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/geometry/label/policy/deployment/ILabelDeployer.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/IStyleManager.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/device/RenderTargetDescriptor.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/MathConstants.h"
#include "varmo/physics/chunk/PolylineLabelChunk.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/physics/label/policy/PolicyData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/ILabelLayer.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/label/Labels.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/traverser/IShapeCollector.h"

namespace varmo::test::label {
namespace {

using geometry::label::LabelQuad;
using physics::label::ILabel;
using Vector2f = math::algebra::Vector2T<float, float>;
using Vector2d = math::algebra::Vector2T<double, double>;
using Vector3d = math::algebra::Vector3T<double, double>;
using ScreenBox = physics::bound::ScreenBox;

// Hands its labels to the named policies every frame.
class FixedLabelLayer : public scene::label::ILabelLayer {
public:
    void extractVisibleLables(
        std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>* policies) override {
        for (auto const& [name, label] : labels) {
            // The lookup uses at, so a label under a name without a policy throws
            // std::out_of_range and is not silently dropped. SetUp adds the two names the tests
            // use.
            policies->at(name)->addLabel(label);
        }
    }
    void updateTerrainHeight(scene::terrain::TileKey const&) override {}
    // A list of pairs and not a map, so several labels can go to one policy, and they are handed
    // over in this order.
    std::vector<std::pair<std::string, std::shared_ptr<ILabel>>> labels;
};

// A road name and a point icon in two policies on a real device: roads
// place first and list themselves, points avoid what is listed.
class PolylineLabelManagerIntegration : public GeometryFixture {
protected:
    void SetUp() override {
        GeometryFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        start();
        turn(0.0);
        manager = std::dynamic_pointer_cast<geometry::label::LabelManager>(geometry->getLabelManager());
        // Stops SetUp before policies and the layer are added if the manager is of another type;
        // TearDown then finds a null manager.
        ASSERT_NE(manager, nullptr);
        // The policy with the higher zOrder places first, roads at 20 before points at 10, so a
        // point meets road names that are already listed.
        roads = addPolicy("roads", 20, 1);
        points = addPolicy("points", 10, 2);
        manager->addLabelLayer("fixed", layer);
    }
    void TearDown() override {
        // TearDown runs even after SetUp was skipped or failed, and manager may still be null
        // then. The layer is taken out before the base fixture is torn down.
        if (manager) {
            manager->removeLabelLayer("fixed");
        }
        GeometryFixture::TearDown();
    }
    // The angle is absolute: position and orientation are both set anew, so repeated calls do not
    // add up.
    void turn(double degrees) {
        auto& camera = *view_.getSceneManager()->getCamera();
        // Half the angle in radians, degrees * pi / 180 / 2, as a quaternion needs. For 180
        // degrees it is pi / 2, which gives (0, 0, 1, 0) up to rounding, a half turn about the z
        // axis.
        double const half = degrees * math::PI / 360.0;
        camera.setPosition(Vector3d(0, 0, 1000));
        camera.setOrientation(math::algebra::QuaternionT<double, double>(0, 0, std::sin(half), std::cos(half)));
        camera.updateTransform();
    }
    std::shared_ptr<geometry::label::policy::LabelPolicy> addPolicy(std::string name, int zOrder, unsigned type) {
        physics::label::policy::PolicyData data;
        data.name = std::move(name);
        data.zOrder = zOrder;
        data.competitionType = type;
        auto policy = std::dynamic_pointer_cast<geometry::label::policy::LabelPolicy>(
            geometry::factory::LabelFactory::CreatePolicy(&view_, data));
        manager->addPolicy(policy);
        return policy;
    }
    // A diagonal road of `pixels` screen pixels through the map origin.
    std::shared_ptr<geometry::label::PolylineLabel> road(double pixels) {
        // The line runs from -half to half on both axes and so is 2 * sqrt(2) * half long. For 400
        // pixels at one map unit per pixel, half is 400 / 2.828, about 141.4.
        double const half = pixels * view_.getDistancePerPixel() / (2.0 * std::sqrt(2.0));
        geometry::label::PolylineLabelData data;
        data.data.name = "Harbour Road";
        data.text = "Harbour Road";
        data.line = {{-half, -half, 0, 0}, {half, half, 0, 0}};
        return geometry::builder::PolylineLabelBuilder::BuildLabel(view_, data, styleWith({20}));
    }
    // Projects the origin and the point (1, 1) to learn the offset and the pixels per map unit on
    // each axis, then solves for the map position. With the origin at x 400 and 2 pixels per unit,
    // screen x 500 gives (500 - 400) / 2 = 50. This needs the screen axes to run along the map
    // axes, as they do at 0 and 180 degrees but not at 45.
    std::shared_ptr<geometry::label::IPointLabel> point(Vector2f const& screen) {
        // Back from the screen to the map: the camera looks straight down.
        Vector3d const o = view_.project(Vector3d(0, 0, 0));
        Vector3d const u = view_.project(Vector3d(1, 1, 0));
        geometry::label::PointLabelData data;
        data.position = {(screen.x - o.x) / (u.x - o.x), (screen.y - o.y) / (u.y - o.y), 0.0, 0.0};
        geometry::style::LabelStyleData style;
        style.icon.image = std::make_shared<image::ImageData>(8u, 8u, image::PixelFormat::RGBA8888);
        style.icon.image->fillColor(image::Color(0x0000FFFFu));
        return geometry::builder::PointLabelBuilder::BuildLabel(view_, data, style);
    }
    // The collected table is dropped, because the tests look at what the extraction leaves behind
    // in the policies and in the vertex data.
    void frame() {
        geometry::IGeometryManager::CollectorTable table;
        geometry->extractScene(&table);
    }
    // Labels are matched by address in the deployer's list, so this tells about one label object
    // and not about another with the same text.
    static bool placed(geometry::label::policy::LabelPolicy const& policy, ILabel const* label) {
        auto const& icons = policy.getDeployer()->getIconRenderableLabels();
        return std::find(icons.begin(), icons.end(), label) != icons.end();
    }
    std::vector<LabelQuad> writtenQuads() const {
        // The cast is not checked at run time: the first foreground component must really be a
        // LabelShapeDataComponent.
        auto const& component = static_cast<geometry::label::LabelShapeDataComponent const&>(
            *manager->getForeground().components.components[0]);
        std::vector<LabelQuad> quads(static_cast<std::size_t>(component.getQuadCount()));
        // The quads are copied out, so a later frame that rewrites the vertex data does not change
        // what a test already holds.
        std::memcpy(quads.data(), component.getVertexData()->getBegin(), quads.size() * sizeof(LabelQuad));
        return quads;
    }

    // Draws the foreground label page the way the label pass does, screen
    // pixels to clip space, into an 800 x 600 target; returns the alpha of
    // every pixel, row 0 at the top of the screen.
    std::vector<std::uint8_t> drawLabels() {
        using namespace graphics;
        auto const& component = static_cast<geometry::label::LabelShapeDataComponent const&>(
            *manager->getForeground().components.components[0]);
        auto* context = dynamic_cast<device::RenderingContextGLES2*>(device_->getRenderingContext().get());
        EXPECT_NE(context, nullptr);
        auto colour = device_->createTexture2D(800, 600, image::PixelFormat::RGBA8888, SamplerFilterType::Nearest,
                                               SamplerFilterType::Nearest, SamplerWrapType::ClampToEdge,
                                               SamplerWrapType::ClampToEdge, false, true, false);
        device::RenderTargetDescriptor d;
        d.colorAttachment = device::kTextureAttachment;
        auto target = device_->createRenderTarget2D(colour, d);
        context->bindRenderTarget(target);
        glViewport(0, 0, 800, 600);
        // Clearing to alpha 0 means that any alpha read back was put there by the labels.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // Positions are screen pixels with y pointing down, hence x / 400 - 1 and 1 - y / 300:
        // pixel (0, 0) goes to clip (-1, 1) and pixel (400, 300) to (0, 0). The z and w of each
        // position carry the texture coordinates.
        unsigned const program = gles::linkProgram(
            *context,
            "attribute vec4 a_position; varying vec2 v_uv;"
            "void main() { v_uv = a_position.zw;"
            "  gl_Position = vec4(a_position.x / 400.0 - 1.0, 1.0 - a_position.y / 300.0, 0.0, 1.0); }",
            "precision mediump float; varying vec2 v_uv; uniform sampler2D s_diffuse;"
            "void main() { gl_FragColor = texture2D(s_diffuse, v_uv); }");
        context->bindProgram(program);
        auto const& mesh = *component.getShape()->getMeshes().front();
        auto const& vertices = mesh.getVertices(buffer::VertexSemantic::Position);
        // The shader reads nothing but the position, so only that attribute is enabled.
        for (auto const& attribute : vertices->getVertexComponent()->getVertexAttributes()) {
            if (attribute.semantic == buffer::VertexSemantic::Position) {
                context->enableVertexAttribute(attribute, vertices);
            }
        }
        context->bindBufferObject(BufferObjectType::ElementArrayBuffer,
                                  *static_cast<unsigned*>(mesh.getIndices()->getBuffer()));
        auto const& renderable = mesh.getRenderables().front();
        // The texture goes to unit 0, where s_diffuse looks without being set, since sampler
        // uniforms start at 0 after linking.
        context->bindTexture(TextureTargetType::Target2D, 0,
                             renderable->getMaterial()->getTexture(texture::TextureLayer::Diffuse)->getHandle());
        context->draw(renderable);
        std::vector<unsigned char> pixels(800 * 600 * 4);
        // The pixels must be read while the offscreen target is still bound, before the default
        // one is put back.
        glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        context->bindDefaultRenderTarget();
        context->deleteProgram(program);
        target->release();
        std::vector<std::uint8_t> alpha(800 * 600);
        for (int y = 0; y < 600; ++y) {
            for (int x = 0; x < 800; ++x) {
                // GL hands out rows from the bottom up, so screen row y is read from row 599 - y
                // and the top row from row 599. The + 3 keeps only alpha.
                alpha[static_cast<std::size_t>(y) * 800 + x] = pixels[(static_cast<std::size_t>(599 - y) * 800 + x) * 4 + 3];
            }
        }
        return alpha;
    }

    std::shared_ptr<geometry::label::LabelManager> manager;
    std::shared_ptr<geometry::label::policy::LabelPolicy> roads;
    std::shared_ptr<geometry::label::policy::LabelPolicy> points;
    std::shared_ptr<FixedLabelLayer> layer = std::make_shared<FixedLabelLayer>();
};

TEST_F(PolylineLabelManagerIntegration, RoadNameIsPlacedAndDrawnAlongItsLineUprightFromEitherSide) {
    auto const name = road(400.0);
    layer->labels = {{"roads", name}};
    // One label goes through both turns, so the second pass also shows that its direction is
    // worked out again for the new view.
    for (double degrees : {0.0, 180.0}) {
        SCOPED_TRACE(degrees);
        turn(degrees);
        frame();
        ASSERT_TRUE(placed(*roads, name.get()));
        auto const& icon = name->getPolylineIcon();
        ASSERT_TRUE(icon.fits());
        EXPECT_FALSE(icon.isVertical());
        // After a half turn the line runs the other way across the screen, and the flip of -1
        // keeps the text readable.
        EXPECT_EQ(icon.getTextureFlip().x, degrees == 0.0 ? 1.0f : -1.0f);

        auto const quads = writtenQuads();
        // One quad for each of the 7 + 1 + 4 = 12 characters, the space included.
        ASSERT_EQ(quads.size(), 12u);
        Vector3d const a = view_.project(Vector3d(icon.getLine().front().point.x, icon.getLine().front().point.y, 0));
        Vector3d const b = view_.project(Vector3d(icon.getLine().back().point.x, icon.getLine().back().point.y, 0));
        // The line's direction as a unit vector in screen pixels, so the products below come out
        // as distances in pixels.
        Vector2d const along = Vector2d(b.x - a.x, b.y - a.y).normalizedCopy();
        std::vector<std::pair<double, float>> byScreenX;
        for (auto const& quad : quads) {
            // Each glyph sits on the line...
            double const cx = (quad[0].position.x + quad[2].position.x) * 0.5;
            double const cy = (quad[0].position.y + quad[2].position.y) * 0.5;
            // The cross product of the offset from a with the unit vector is the distance from the
            // line. With a direction of (0.6, 0.8) and an offset of (5, 0) it is 5 * 0.8 - 0 * 0.6
            // = 4.
            double const off = std::abs((cx - a.x) * along.y - (cy - a.y) * along.x);
            EXPECT_LT(off, 1.0);
            // ...upright: texel left is screen left, texel top screen top...
            EXPECT_EQ(quad[0].texCoord.x < quad[2].texCoord.x, quad[0].position.x < quad[2].position.x);
            EXPECT_EQ(quad[0].texCoord.y < quad[1].texCoord.y, quad[0].position.y < quad[1].position.y);
            // Pairs the glyph's place on screen with its place in the texture. Once the pairs are
            // sorted by the first, the second must rise too, or the text would read backwards.
            byScreenX.emplace_back(cx, (quad[0].texCoord.x + quad[2].texCoord.x) * 0.5f);
        }
        // ...and the text reads left to right: the atlas order is the
        // screen order.
        std::sort(byScreenX.begin(), byScreenX.end());
        for (std::size_t i = 1; i < byScreenX.size(); ++i) {
            EXPECT_LT(byScreenX[i - 1].second, byScreenX[i].second);
        }
        // The glyph atlas went into the label page.
        auto const& component = static_cast<geometry::label::LabelShapeDataComponent const&>(
            *manager->getForeground().components.components[0]);
        auto const& page = *component.getPageImage(0);
        int painted = 0;
        // Scans the top left corner of the page, as large as the icon's atlas, so it relies on the
        // page's first entry lying there.
        for (unsigned y = 0; y < icon.getImage()->getHeight(); ++y) {
            for (unsigned x = 0; x < icon.getImage()->getWidth(); ++x) {
                painted += page.getConstBuffer()[y * page.getLineByteLength() + x * 4 + 3] != 0 ? 1 : 0;
            }
        }
        EXPECT_GT(painted, 50);

        // Drawn: the painted pixels on screen hug the line and spread along it.
        geometry::IGeometryManager::CollectorTable table;
        geometry->extractScene(&table);  // uploads the page and the vertices
        auto const alpha = drawLabels();
        int near = 0;
        int far = 0;
        double lo = 1e9;
        double hi = -1e9;
        for (int y = 0; y < 600; ++y) {
            for (int x = 0; x < 800; ++x) {
                // Pixels below half alpha are left out, so faint glyph edges do not widen the
                // measured spread.
                if (alpha[static_cast<std::size_t>(y) * 800 + x] < 128) {
                    continue;
                }
                // Adding 0.5 takes the middle of the pixel, as a and the direction are not whole
                // pixels.
                double const off = std::abs((x + 0.5 - a.x) * along.y - (y + 0.5 - a.y) * along.x);
                (off < 16.0 ? near : far) += 1;
                // The dot product is the distance from a along the line; lo and hi keep its two
                // ends.
                double const t = (x + 0.5 - a.x) * along.x + (y + 0.5 - a.y) * along.y;
                lo = std::min(lo, t);
                hi = std::max(hi, t);
            }
        }
        EXPECT_GT(near, 200);
        // No painted pixel may lie 16 or more pixels off the line, which also catches anything
        // drawn elsewhere on the target.
        EXPECT_EQ(far, 0);
        // Glyphs piled up on one spot would pass both counts above; the spread along the line
        // catches them.
        EXPECT_GT(hi - lo, 80.0);
    }
}

TEST_F(PolylineLabelManagerIntegration, PointIsKeptOffTheGlyphsButNotOffTheRoadsBox) {
    auto const name = road(400.0);
    layer->labels = {{"roads", name}};
    // This first frame only places the road, so that its boxes are known before the two icons are
    // put against them.
    frame();
    ASSERT_TRUE(placed(*roads, name.get()));
    auto& chunk = name->getPolylineIcon().getPolylineChunk();
    // Both the overall box and the glyph boxes are copies, so the second frame cannot change them.
    auto const overall = chunk.getPolylineCompetitionBound().getPolylineBound().box;
    auto const glyphs = chunk.getPolylineCompetitionBound().getPolylineBound().boxes;
    ASSERT_EQ(glyphs.size(), 12u);

    // One icon on the fourth glyph, one in the corner of the road's box that
    // the diagonal leaves free.
    Vector2f const onGlyph = glyphs[3].getCenter();
    Vector2f const inCorner(overall.min.x + 8.0f, overall.min.y + 8.0f);
    // Half of the 8 pixel icon lies on each side of its center, which is 8 pixels in, so it covers
    // 4 to 12 pixels from the top and left edges.
    ScreenBox const cornerIcon(inCorner - Vector2f(4, 4), inCorner + Vector2f(4, 4));
    // These checks keep the test meaningful: the icon overlaps the road's overall box but none of
    // its glyphs. Competing against the overall box alone would block it.
    ASSERT_TRUE(overall.intersect(cornerIcon));
    for (auto const& glyph : glyphs) {
        ASSERT_FALSE(glyph.intersect(cornerIcon));
    }
    auto const blocked = point(onGlyph);
    auto const free = point(inCorner);
    layer->labels = {{"roads", name}, {"points", blocked}, {"points", free}};
    frame();
    EXPECT_TRUE(placed(*roads, name.get()));
    EXPECT_FALSE(placed(*points, blocked.get()));
    EXPECT_TRUE(placed(*points, free.get()));
    // The road's 12 glyphs and one quad for the free icon; the blocked icon writes none.
    EXPECT_EQ(writtenQuads().size(), 13u);
}

TEST_F(PolylineLabelManagerIntegration, RoadLongerThanItsLineIsNotDrawn) {
    // 60 pixels are too few for these twelve glyphs. The name is then left out as a whole and not
    // cut short, so no quad is written.
    auto const name = road(60.0);
    layer->labels = {{"roads", name}};
    frame();
    EXPECT_FALSE(name->getPolylineIcon().fits());
    EXPECT_TRUE(writtenQuads().empty());
}

using TileLabelIntegration = PolylineLabelManagerIntegration;

// A tile's label chunk, imported as a worker would, placed by a policy and
// drawn from the label page: its text shows at its anchor.
TEST_F(TileLabelIntegration, LabelChunkShowsItsTextAtTheAnchor) {
    auto option = scene::testing::TileFixture::WorldOption();
    auto const lense = view_.getSceneManager()->getCamera()->getLense();
    // The camera is later set at height 1000, which lies well within the range from 1 to 1e9.
    lense->setNear(1.0);
    lense->setFar(1e9);
    auto const ground = std::make_shared<scene::testing::TileTestTerrain>(&view_, option, false, nullptr);
    view_.getSceneManager()->setTerrain(ground);
    ground->initialize();

    // This name ties the pieces together: both style sets carry it and the importer is given it.
    // In the same way "poi" joins the label styles to the chunk, and id 1 joins the style to the
    // record.
    std::string const name = "road";
    auto set = geometry::factory::StyleFactory::CreateStylesSet();
    set->setName(name);
    set->initialize();
    geometry->getStyleManager()->addStylesSet(set);
    auto labelSet = geometry::factory::LabelStyleFactory::CreateStylesSet();
    labelSet->setName(name);
    labelSet->initialize();
    auto styles = geometry::factory::LabelStyleFactory::CreateStyles("poi");
    styles->addStyle(1, geometry::factory::LabelStyleFactory::CreateStyle(styleWith({24})));
    labelSet->addStyles(styles);
    geometry->getLabelStyleManager()->addStylesSet(labelSet);

    fixtures::LabelChunk chunk;
    chunk.name = "poi";
    fixtures::LabelRecord record;
    record.styleId = 1;
    record.score = 1;
    record.lines = {{0, "Harbour"}};
    record.points = {{12, -34, 0, 0}};
    chunk.labels = {record};
    auto const file = fixtures::W8qWriter(fixtures::TileKind::Vector, fixtures::CoordinateType::Int16).add(chunk).bytes();
    auto importer = geometry::factory::SerializationFactory::CreateW8qImporter(view_, {5, 3, 4}, name);
    // The bytes are copied into a buffer of their own, since those in file belong to the vector.
    auto* copy = new unsigned char[file.size()];
    std::copy(file.begin(), file.end(), copy);
    importer->import(std::make_shared<base::container::ByteArray>(copy, static_cast<unsigned>(file.size())), nullptr);
    auto const data =
        std::dynamic_pointer_cast<geometry::serialization::w8q::TileShapeDataBase>(importer->getShapeData());
    ASSERT_NE(data, nullptr);
    auto const& labels = data->getLabels().at("poi")->labels;
    ASSERT_EQ(labels.size(), 1u);
    auto const anchor = labels[0]->getPosition();

    auto& camera = *view_.getSceneManager()->getCamera();
    // The camera stands straight above the anchor, so the text is drawn around the middle of the
    // target and not cut off at an edge.
    camera.setPosition(Vector3d(anchor.x, anchor.y, 1000));
    camera.setOrientation(math::algebra::QuaternionT<double, double>::Identity());
    camera.updateTransform();
    layer->labels = {{"points", labels[0]}};
    frame();
    ASSERT_TRUE(placed(*points, labels[0].get()));
    auto const alpha = drawLabels();
    // The bounds start inverted, so maxX stays at -1 if nothing is painted, and the assertion
    // after the loop stops the test before any center is worked out from them.
    int minX = 800, minY = 600, maxX = -1, maxY = -1;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            if (alpha[static_cast<std::size_t>(y) * 800 + x] >= 128) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    ASSERT_GE(maxX, 0) << "nothing drawn";
    Vector3d const screen = view_.project(Vector3d(anchor.x, anchor.y, 0));
    // The bounds are inclusive, so the middle is (min + max + 1) / 2: columns 370 to 429 give 400.
    EXPECT_NEAR((minX + maxX + 1) * 0.5, screen.x, 4.0);
    // The tolerance is wider than for x because "Harbour" has tall letters but none that reach
    // below the baseline, so its paint need not be centered in the height of the text.
    EXPECT_NEAR((minY + maxY + 1) * 0.5, screen.y, 8.0);
    // A width past 60 pixels calls for a run of letters and not just one glyph at the anchor.
    EXPECT_GT(maxX - minX, 60);
    // The scene manager lets go of the terrain before it is released, so it is not left holding a
    // released one.
    view_.getSceneManager()->setTerrain(nullptr);
    ground->release();
}

}  // namespace
}  // namespace varmo::test::label
