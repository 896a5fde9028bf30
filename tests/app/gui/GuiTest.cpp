// The GUI base, the component base and plain bitmaps: packing into one
// texture, placement from the view's edges, sizes, lifecycle, the screen
// size and the two kinds of panel, on a real OpenGL ES device on Mesa where
// textures and buffers are needed.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

// Before the render view rig, whose namespace hides varmo::view inside
// varmo::test.
#include "support/TestEngine.h"
#include "support/TestRenderView.h"

#include "app/AppTestSupport.h"
#include "app/gui/GuiTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/app/AppObjectKey.h"
#include "varmo/app/api/TouchInteractionManager.h"
#include "varmo/app/api/gui/SpriteLayer.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexSemantic.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/packer/PackExecutor.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/terrain/FlatTerrain.h"
#include "DataPaths.h"

namespace varmo::test::gui {
namespace {

using graphics::effect::EffectParameterType;
using Rectangle = base::toolkit::RectangleT<int>;
using Size = base::toolkit::SizeT<unsigned int>;
using Vector4f = math::algebra::Vector4T<float, float>;
using H = LayoutInfo::Horizontal;
using V = LayoutInfo::Vertical;

// A GUI on a real device at display scale `scale`.
class GuiRigTest : public ::testing::Test {
protected:
    // The size, density and asset root must be set before the rig starts. A fatal failure or skip
    // inside a helper returns only from that helper, so `started` is set last and each test checks
    // it before touching the device.
    void start(float scale = 1.0f, int width = 200, int height = 200) {
        rig.width = width;
        rig.height = height;
        rig.densityRatio = scale;
        rig.assetRoot = VARMO_ASSET_ROOT;
        VARMO_APP_START_RIG(rig);
        rig.view->setViewport(Rectangle(0, 0, width, height));
        started = true;
    }
    // The GUI is handed back uninitialised and with no layer, so a test can decide when its
    // components are packed. The list keeps it alive until TearDown.
    std::shared_ptr<TestGui> makeGui(TestGui::Build build, std::string const& name = "gui") {
        auto gui = std::make_shared<TestGui>(nullptr, rig.view.get(), name, std::move(build));
        guis.push_back(gui);
        return gui;
    }
    // Runs before the fixture's members are destroyed, so the view and device still exist during
    // release. A test that has already released its GUI gets a second call here.
    void TearDown() override {
        for (auto const& gui : guis) {
            gui->release();
        }
    }

    view::RenderViewRig rig;
    bool started = false;
    // Declared after the rig so that the GUIs are destroyed first.
    std::vector<std::shared_ptr<GuiBase>> guis;
};

// Packed size, where the image lands, and what an update keeps.
TEST_F(GuiRigTest, PackingKeepsTheBitmapAndTextureWhileThePackedSizeHolds) {
    start();
    if (!started) {
        return;
    }
    struct Case {
        unsigned width;
        unsigned height;
        Size packed;
    };
    // The image sits one pixel in from each side and the packed sides come out as powers of two.
    // 40 + 2 = 42 gives 64, 100 + 2 = 102 gives 128, and 30 + 2 = 32 fits 32 exactly, so a wider
    // border would change the second case.
    for (Case const c : {Case{40, 40, {64u, 64u}}, Case{100, 30, {128u, 32u}}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        std::shared_ptr<Bitmap> bitmap;
        auto gui = makeGui([&](TestGui& g) { bitmap = g.addBitmap("image", solid(c.width, c.height, 0xFF0000FFu)); });
        gui->initialize();
        auto const bitmapBefore = gui->getPackedBitmap();
        auto const textureBefore = gui->getTexture();
        ASSERT_TRUE(bitmapBefore);
        ASSERT_TRUE(textureBefore);
        EXPECT_EQ(bitmapBefore->getSize(), c.packed);
        EXPECT_EQ(textureBefore->getWidth(), c.packed.width);
        EXPECT_EQ(textureBefore->getHeight(), c.packed.height);
        EXPECT_EQ(bitmap->getPackedRect(), Rectangle(1, 1, int(c.width), int(c.height)));
        EXPECT_EQ(gles::pixelAt(*bitmapBefore, 1, 1), gles::rgba(255, 0, 0, 255));
        // The corner belongs to the border and shows the clear value, transparent white.
        EXPECT_EQ(gles::pixelAt(*bitmapBefore, 0, 0), gles::rgba(255, 255, 255, 0));

        // Same size, other content: both kept, the new pixels drawn into them.
        bitmap->setImage(solid(c.width, c.height, 0x0000FFFFu));
        gui->invalidate();
        EXPECT_EQ(gui->getPackedBitmap(), bitmapBefore);
        EXPECT_EQ(gui->getTexture(), textureBefore);
        EXPECT_EQ(gles::pixelAt(*bitmapBefore, 1, 1), gles::rgba(0, 0, 255, 255));

        // A size that changes the packed size: both replaced.
        bitmap->setImage(solid(c.width * 2, c.height * 2, 0x00FF00FFu));
        // Doubling is enough to leave the old size in both cases: 80 pixels no longer fit a side
        // of 64, nor 200 a side of 128.
        gui->invalidate();
        EXPECT_NE(gui->getPackedBitmap(), bitmapBefore);
        EXPECT_NE(gui->getTexture(), textureBefore);
        EXPECT_EQ(gui->getTexture()->getWidth(), gui->getPackedBitmap()->getWidth());
    }
}

// The mesh's storage follows the largest number of roots seen so far, while its chunk and
// renderable counts follow the present number. Code that walks the mesh must use the counts, as
// the vectors may hold unused entries at the end.
TEST_F(GuiRigTest, QuadCountOnlyGrowsAndRenderablesNeverShrink) {
    start();
    if (!started) {
        return;
    }
    std::vector<std::shared_ptr<Bitmap>> roots;
    auto gui = makeGui([&](TestGui& g) {
        for (int i = 0; i < 3; ++i) {
            roots.push_back(g.addBitmap("b" + std::to_string(i), solid(10, 10, 0xFF0000FFu)));
        }
    });
    gui->initialize();
    auto* mesh = gui->_mesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(gui->getAllocatedQuadCount(), 3u);
    ASSERT_EQ(mesh->getChunks().size(), 3u);
    // Kept to show that growing appends chunks and leaves the existing ones in place.
    auto const firstChunk = mesh->getChunks()[0];

    for (int i = 3; i < 5; ++i) {
        roots.push_back(gui->addBitmap("b" + std::to_string(i), solid(10, 10, 0xFF0000FFu)));
    }
    gui->invalidate();
    EXPECT_EQ(gui->getAllocatedQuadCount(), 5u);
    ASSERT_EQ(mesh->getChunks().size(), 5u);
    EXPECT_EQ(mesh->getChunks()[0], firstChunk);
    // Each quad has 4 vertices and 6 indices, so five quads need 20 and 30.
    EXPECT_EQ(mesh->getVertices(graphics::buffer::VertexSemantic::Position)->getCount(), 20u);
    EXPECT_EQ(mesh->getIndices()->getCount(), 30u);
    EXPECT_EQ(mesh->getRenderables().size(), 5u);
    // Taken after growing to five, so that the check below proves that removing roots does not
    // reallocate the buffer.
    auto const vertices = mesh->getVertices(graphics::buffer::VertexSemantic::Position);

    // The last two roots go, so the first three keep their places. The third quad still starts at
    // index 2 x 6 = 12 with 6 indices.
    gui->removeRootComponent(roots[4]);
    gui->removeRootComponent(roots[3]);
    gui->invalidate();
    EXPECT_EQ(gui->getAllocatedQuadCount(), 5u);
    EXPECT_EQ(mesh->getChunks().size(), 5u);
    EXPECT_EQ(mesh->getVertices(graphics::buffer::VertexSemantic::Position), vertices);
    EXPECT_EQ(mesh->getRenderables().size(), 5u);
    EXPECT_EQ(mesh->getRenderableCount(), 3);
    EXPECT_EQ(mesh->getChunkCount(), 3);
    // The renderables of removed roots draw nothing.
    EXPECT_EQ(mesh->getRenderables()[3]->getIndexLength(), 0u);
    // Zero length is what keeps a leftover renderable from drawing the stale quad still in the
    // buffers.
    EXPECT_EQ(mesh->getRenderables()[4]->getIndexLength(), 0u);
    EXPECT_EQ(mesh->getRenderables()[2]->getIndexOffset(), 12u);
    EXPECT_EQ(mesh->getRenderables()[2]->getIndexLength(), 6u);
}

// One rectangle per component: a hidden child keeps its own, so the roots
// after it find theirs.
TEST_F(GuiRigTest, AHiddenSubtreeKeepsItsPackedRectangles) {
    start();
    if (!started) {
        return;
    }
    std::shared_ptr<Bitmap> first;
    std::shared_ptr<Bitmap> hidden;
    std::shared_ptr<Bitmap> second;
    auto gui = makeGui([&](TestGui& g) {
        first = g.addBitmap("first", solid(40, 40, 0xFF0000FFu));
        // Made directly and not through addBitmap(), which would make it a root of its own. It is
        // hidden before it becomes a child, so it has never been visible in a layout.
        hidden = std::make_shared<Bitmap>(&g, "hidden");
        hidden->setImage(solid(30, 30, 0x00FF00FFu));
        hidden->setVisible(false);
        first->setChild(hidden);
        second = g.addBitmap("second", solid(20, 20, 0x0000FFFFu));
    });
    gui->initialize();
    // Pack order: the hidden child, its parent, the second root.
    auto const& rects = gui->getPackExecutor().getRects();
    ASSERT_EQ(rects.size(), 3u);
    // If the hidden child were skipped while drawing, this root would take rects[0] and the second
    // root rects[1].
    EXPECT_EQ(first->getPackedRect(), rects[1]);
    EXPECT_EQ(second->getPackedRect(), rects[2]);
    auto const& packed = *gui->getPackedBitmap();
    // Pixels are read at the middle of each rectangle, 20 into a side of 40 and 10 into one of 20,
    // well away from the borders.
    EXPECT_EQ(gles::pixelAt(packed, rects[1].x + 20, rects[1].y + 20), gles::rgba(255, 0, 0, 255));
    EXPECT_EQ(gles::pixelAt(packed, rects[2].x + 10, rects[2].y + 10), gles::rgba(0, 0, 255, 255));
    // The hidden child's room is left as it was cleared.
    EXPECT_EQ(gles::pixelAt(packed, rects[0].x + 15, rects[0].y + 15), gles::rgba(255, 255, 255, 0));
}

// The placement table on one axis: the GUI's edge, the root's origin and the
// pixel where the root's origin point lands, on a virtual viewport
// (-20, -10, 300, 400) for a root of (50, 30) pixels at position (7, 5).
struct PlacementCase {
    // Each number is used for both axes at once: 0 is left and top, 1 the centre and 2 right and
    // bottom.
    int gui;
    int component;
    float x;
    float y;
};

class PlacementTableTest : public ::testing::TestWithParam<PlacementCase> {};

// The calculation needs only a viewport, so this test does without a device and never initialises
// the GUI. The negative viewport corner catches code that forgets to add the view's own offset.
TEST_P(PlacementTableTest, RootEdgeLandsThePositionAwayFromTheSameViewEdge) {
    auto const c = GetParam();
    TestRenderView view;
    view.setViewport(Rectangle(-20, -10, 300, 400));
    ASSERT_EQ(view.getVirtualViewport().getRectangle(), Rectangle(-20, -10, 300, 400));
    TestGui gui(nullptr, &view, "table", nullptr);
    gui.setViewPositionOrigin({V(c.gui), H(c.gui)});
    Vector2 const p = gui._getViewPositionFromOrigin({7.0f, 5.0f}, {V(c.component), H(c.component)}, {50.0f, 30.0f});
    EXPECT_FLOAT_EQ(p.x, c.x);
    EXPECT_FLOAT_EQ(p.y, c.y);
}

// In x, the left edge gives -20 + 7 = -13, the centre 130 + 7 = 137 and the right edge 280 - 7 =
// 273, where the position is taken away from the edge. The root's size of 50 then shifts the
// point: at the left edge it adds 0, 25 or 50, at the centre -25, 0 or 25, and at the right edge
// -50, -25 or 0. The y values follow the same way from -10, 190 and 390 with a height of 30.
INSTANTIATE_TEST_SUITE_P(
    GuiOriginByComponentOrigin, PlacementTableTest,
    ::testing::Values(PlacementCase{0, 0, -13.0f, -5.0f}, PlacementCase{0, 1, 12.0f, 10.0f},
                      PlacementCase{0, 2, 37.0f, 25.0f}, PlacementCase{1, 0, 112.0f, 180.0f},
                      PlacementCase{1, 1, 137.0f, 195.0f}, PlacementCase{1, 2, 162.0f, 210.0f},
                      PlacementCase{2, 0, 223.0f, 355.0f}, PlacementCase{2, 1, 248.0f, 370.0f},
                      PlacementCase{2, 2, 273.0f, 385.0f}));

// The position is multiplied by the display scale and the size is not: x = 750 - 10 x 2 - 100 =
// 630 and y = 1334 - 20 x 2 - 40 = 1254.
TEST_F(GuiRigTest, BottomRightPlacementAtDisplayScaleTwo) {
    start(2.0f, 750, 1334);
    if (!started) {
        return;
    }
    auto gui = makeGui(nullptr);
    gui->setViewPositionOrigin({V::Bottom, H::Right});
    Vector2 const p = gui->_getViewPositionFromOrigin({10.0f, 20.0f}, {V::Top, H::Left}, {100.0f, 40.0f});
    EXPECT_FLOAT_EQ(p.x, 630.0f);
    EXPECT_FLOAT_EQ(p.y, 1254.0f);
}

// A bitmap drawn without a GUI pass: packed and laid out by hand.
Vector2 laidOut(GuiComponentBase& component) {
    image::packer::OrderedPackExecutor<image::packer::FlexiblePacker> packer(64, 64, 100);
    component.packBitmapResource(&packer);
    packer.execute();
    component.drawBitmapResource(nullptr, packer.getRects(), 0);
    return component.getSize();
}

TEST(GuiComponentTest, SizesFollowPaddingMaximumAndDpScale) {
    TestRenderView view;
    TestGui gui(nullptr, &view, "sizes", nullptr);

    Bitmap padded(&gui, "padded");
    padded.setImage(solid(10, 10, 0xFF0000FFu));
    // The first two values add to the width and the last two to the height: 10 + 2 + 3 = 15 and 10
    // + 4 + 5 = 19.
    padded.setPadding({2.0f, 3.0f, 4.0f, 5.0f});
    laidOut(padded);
    EXPECT_EQ(padded.getFullSize(), Vector2(15.0f, 19.0f));

    struct Case {
        unsigned width;
        unsigned height;
        Vector2 size;
    };
    // The stored maximum is 50 x 2 = 100 on each side, yet the laid out size is capped at 50. Each
    // axis is limited by itself, so 200 x 80 becomes 50 x 50 and loses its proportions, while 40 x
    // 30 is under the limit and stays as it is, not divided by the scale.
    for (Case const c : {Case{200, 80, {50.0f, 50.0f}}, Case{40, 30, {40.0f, 30.0f}}}) {
        Bitmap leaf(&gui, "leaf");
        leaf.setDpScale(2.0);
        leaf.setMaxSize({50u, 50u});
        EXPECT_EQ(leaf.getMaxSize(), Size(100u, 100u));
        leaf.setImage(solid(c.width, c.height, 0xFF0000FFu));
        EXPECT_EQ(laidOut(leaf), c.size) << c.width << " x " << c.height;
    }
}

TEST(GuiComponentTest, ABitmapDrawsItsPlaceholderOrItsFixedSize) {
    TestRenderView view;
    TestGui gui(nullptr, &view, "bitmaps", nullptr);

    Bitmap empty(&gui, "empty");
    // Read before any packing: a bitmap has its transparent 2 x 2 placeholder from construction,
    // so it can be packed and measured without a null check on the image.
    EXPECT_EQ(empty.getContentSize(), Vector2(2.0f, 2.0f));
    ASSERT_TRUE(empty.getImage());
    EXPECT_EQ(empty.getImage()->getSize(), Size(2u, 2u));
    EXPECT_EQ(gles::pixelAt(*empty.getImage(), 1, 1)[3], 0);
    EXPECT_EQ(laidOut(empty), Vector2(2.0f, 2.0f));

    Bitmap fixed(&gui, "fixed");
    fixed.setUsingFixedSize(true);
    fixed.setFixedSize(Size(30u, 20u));
    // Much larger than the fixed size on both axes, so a size taken from the image would show at
    // once.
    auto const image = solid(200, 80, 0xFF0000FFu);
    fixed.setImage(image);
    EXPECT_EQ(fixed.getContentSize(), Vector2(30.0f, 20.0f));
    EXPECT_EQ(laidOut(fixed), Vector2(30.0f, 20.0f));
    // A null image keeps the one set.
    fixed.setImage(nullptr);
    EXPECT_EQ(fixed.getImage(), image);
}

// Neither lookup returns the object it starts from: a component searches its descendants, and the
// GUI searches below its roots. The roots themselves are reached through getRootComponent().
TEST(GuiComponentTest, FindComponentSearchesOnlyBelow) {
    TestRenderView view;
    TestGui gui(nullptr, &view, "find", nullptr);
    auto root = gui.addBitmap("root", solid(4, 4, 0xFF0000FFu));
    EXPECT_EQ(root->findComponent("root"), nullptr);
    EXPECT_EQ(gui.findComponent("root"), nullptr);
    EXPECT_EQ(gui.getRootComponent("root"), root);

    // Built from the root down, so every component collects into the root.
    auto child = std::make_shared<Bitmap>(&gui, "child");
    // Shares the root's id on purpose: the search from the root must find this one, which proves
    // that the root itself is left out.
    auto grandchild = std::make_shared<Bitmap>(&gui, "root");
    root->setChild(child);
    child->setChild(grandchild);
    EXPECT_EQ(root->findComponent("root"), grandchild);
    EXPECT_EQ(gui.findComponent("child"), child);
    // getRoot() gives the top of the tree and not the direct parent, which here is the child.
    EXPECT_EQ(grandchild->getRoot(), root.get());
    EXPECT_EQ(child->getEvent().getGuiId(), "find");
    EXPECT_EQ(child->getEvent().getGuiComponentId(), "child");
    EXPECT_EQ(child->getEvent().sender, child.get());
}

// An event record with no GUI answers with an empty id. Once a GUI is set, the id is the name that
// GUI was constructed with.
TEST(GuiComponentTest, GuiIdOfAnEventIsTheOwnerGuisName) {
    app::event::GuiApplicationEvent record;
    EXPECT_EQ(record.getGuiId(), "");
    TestRenderView view;
    TestGui compass(nullptr, &view, "compass", nullptr);
    record.setGui(&compass);
    record.setGuiComponentId("needle");
    EXPECT_EQ(record.getGuiId(), "compass");
    EXPECT_EQ(record.getGuiComponentId(), "needle");
}

TEST(GuiComponentTest, GeneratedIdsAndLayerKeysNeverRepeat) {
    // Checks the prefix and returns the number after it. The counters are shared by the whole
    // process, so the tests compare two ids with each other and expect no fixed value.
    auto const number = [](std::string const& id, std::string const& prefix) {
        EXPECT_EQ(id.rfind(prefix, 0), 0u) << id;
        return std::stoi(id.substr(prefix.size()));
    };
    // Generated in a statement of its own, because the order in which a call's arguments are
    // evaluated is not fixed and the older id has to come first.
    auto const component = GuiComponentBase::GenerateAutoId();
    EXPECT_EQ(number(GuiComponentBase::GenerateAutoId(), "guiComponent:"), number(component, "guiComponent:") + 1);
    auto const gui = GuiBase::GenerateAutoId();
    EXPECT_EQ(number(GuiBase::GenerateAutoId(), "gui:"), number(gui, "gui:") + 1);

    TestRenderView view;
    TestGui a(nullptr, &view, "a", nullptr);
    TestGui b(nullptr, &view, "b", nullptr);
    EXPECT_EQ(std::get<0>(a.getLayerKey()), 0);
    EXPECT_EQ(std::get<1>(a.getLayerKey()), 0);
    EXPECT_EQ(std::get<2>(b.getLayerKey()), std::get<2>(a.getLayerKey()) + 1);
    // The static counter holds the last key handed out. This line and the one above hold only as
    // long as nothing takes a key between the two constructors and the checks.
    EXPECT_EQ(std::get<2>(b.getLayerKey()), app::AppObjectKey::_Key);
}

// Follows one GUI through hide and show without a layer, then with one, then through release. The
// listener counts show whether a call that should do nothing really left the view alone.
TEST_F(GuiRigTest, LifecycleChangesNothingWithoutALayerOrBeforeShowing) {
    start();
    if (!started) {
        return;
    }
    auto layer = app::api::MakeSpriteLayer(nullptr, rig.view.get(), "gui_layer", {});
    auto gui = makeGui([](TestGui& g) { g.addBitmap("image", solid(40, 40, 0xFF0000FFu)); });
    gui->initialize();
    // The view listens to its own viewport changes too.
    auto const listeners = [&](unsigned type) { return rig.view->getEventListeners(type)->size(); };
    // The view's own listeners are the baseline, and the checks below count relative to them.
    auto const viewOwn = listeners(6);
    auto const viewOwnVirtual = listeners(7);
    gui->hide();
    EXPECT_FALSE(gui->isShow());
    gui->show();
    EXPECT_FALSE(gui->isShow());
    EXPECT_EQ(listeners(6), viewOwn);

    gui->setLayer(layer.get());
    // Hiding a GUI that has not been shown must not remove a listener, or the count would fall
    // below the view's own.
    gui->hide();
    EXPECT_EQ(listeners(6), viewOwn);
    gui->show();
    EXPECT_TRUE(gui->isShow());
    // Showing adds one listener of each type and hiding takes both away again. A missed removal
    // would leave the view calling a GUI that may be gone.
    EXPECT_EQ(listeners(6), viewOwn + 1);
    EXPECT_EQ(listeners(7), viewOwnVirtual + 1);
    gui->hide();
    EXPECT_FALSE(gui->isShow());
    EXPECT_EQ(listeners(6), viewOwn);
    EXPECT_EQ(listeners(7), viewOwnVirtual);

    // The view position waits for updateViewTransform.
    auto* renderable = gui->getRenderable(0);
    ASSERT_NE(renderable, nullptr);
    // The first two numbers are the translation and the last two the scale, so this is the
    // identity until an update pushes the stored position.
    EXPECT_EQ(renderable->getParameter(EffectParameterType::PixelTranslationScale), Vector4f(0, 0, 1, 1));
    gui->setViewPosition({25.0f, 30.0f});
    EXPECT_EQ(renderable->getParameter(EffectParameterType::PixelTranslationScale), Vector4f(0, 0, 1, 1));
    gui->updateViewTransform();
    EXPECT_EQ(renderable->getParameter(EffectParameterType::PixelTranslationScale), Vector4f(25, 30, 1, 1));

    // Release keeps the packed bitmap, texture and vertex data.
    auto const bitmap = gui->getPackedBitmap();
    auto const texture = gui->getTexture();
    auto const vertices = gui->getVertexData();
    gui->release();
    EXPECT_FALSE(gui->isInitialized());
    // The shape and the roots go with release(), so neither may be used afterwards, while the
    // packed results stay readable.
    EXPECT_EQ(gui->getPanelShape(), nullptr);
    EXPECT_TRUE(gui->getRootComponents().empty());
    EXPECT_EQ(gui->getPackedBitmap(), bitmap);
    EXPECT_EQ(gui->getVertexData(), vertices);
    EXPECT_TRUE(bitmap && texture && vertices);
}

// A renderable made after initialisation must get the same parameters as the first ones, or its
// shader would read unset values.
TEST_F(GuiRigTest, EveryRenderableCarriesItsPixelTransformFromTheFirstUpdate) {
    start();
    if (!started) {
        return;
    }
    // No root at all: renderables made later still come with them.
    auto gui = makeGui([](TestGui& g) { g.addBitmap("image", solid(8, 8, 0xFF0000FFu)); });
    gui->initialize();
    gui->addBitmap("late", solid(8, 8, 0xFF0000FFu));
    gui->_updateComponent();
    // Renderables follow the order of the roots, so index 1 belongs to the bitmap added late.
    auto* late = gui->getRenderable(1);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->getParameter(EffectParameterType::PixelTranslationScale), Vector4f(0, 0, 1, 1));
    EXPECT_EQ(late->getParameter(EffectParameterType::PixelAnchor), Vector4f(0, 0, 1, 1));
    // (0, 0, 0, 1) is the identity quaternion. All zeros would be no rotation at all.
    EXPECT_EQ(late->getParameter(EffectParameterType::PixelRotation), Vector4f(0, 0, 0, 1));
}

// Adding a root without an update leaves two roots and one renderable. The size cannot be matched
// up then, so it is logged and set to zero, and the earlier 40 x 40 is not kept.
TEST_F(GuiRigTest, ScreenSizeNeedsOneRenderablePerRoot) {
    start();
    if (!started) {
        return;
    }
    auto gui = makeGui([](TestGui& g) { g.addBitmap("image", solid(40, 40, 0xFF0000FFu)); });
    gui->initialize();
    EXPECT_EQ(gui->getViewSize(), Size(40u, 40u));
    gui->addBitmap("late", solid(8, 8, 0xFF0000FFu));
    LogCapture log;
    gui->_updateScreenSize();
    EXPECT_TRUE(log.contains("cannot calculate gui screen size. [Gui component count != renderable count]"));
    EXPECT_EQ(gui->getViewSize(), Size(0u, 0u));
}

TEST_F(GuiRigTest, ScreenSizeFollowsScaleAndTurnsAboutTheComponentsOrigin) {
    start();
    if (!started) {
        return;
    }
    auto gui = makeGui([](TestGui& g) { g.addBitmap("image", solid(100, 30, 0xFF0000FFu)); });
    gui->initialize();
    gui->setViewPosition({50.0f, 60.0f});
    struct Case {
        Vector2 scale;
        float degrees;
        Size size;
        Vector2 min;
    };
    // The sprite rule p + 2((p x u + w p) x u) turns by the conjugate: the
    // quaternion of +90 degrees about z takes (x, y) to (y, -x), so the box
    // (0, 0) - (100, 30) lies in (0, -100) - (30, 0) before the unturned
    // translation (50, 60).
    for (Case const c : {Case{{1, 1}, 0, {100u, 30u}, {50, 60}}, Case{{2, 1}, 0, {200u, 30u}, {50, 60}},
                         Case{{1, 1}, 90, {30u, 100u}, {50, -40}}}) {
        // A unit quaternion holds the sine and cosine of half the angle: for 90 degrees both z and
        // w are about 0.7071.
        float const half = c.degrees * 0.5f * static_cast<float>(math::DegToRad);
        // Scale and orientation are both set in every case, so the scale of 2 from the second case
        // does not carry over into the turned one.
        gui->setViewScale(c.scale);
        gui->setViewOrientation({0.0f, 0.0f, std::sin(half), std::cos(half)});
        // The transform is pushed to the renderables first, because the size is then recomputed
        // with it. In the turned case the box's corner (0, -100) plus (50, 60) gives the minimum
        // (50, -40).
        gui->updateViewTransform();
        gui->invalidate();
        EXPECT_EQ(gui->getViewSize(), c.size) << c.degrees;
        EXPECT_NEAR(gui->anchorMin.x, c.min.x, 1e-3) << c.degrees;
        EXPECT_NEAR(gui->anchorMin.y, c.min.y, 1e-3) << c.degrees;
    }
}

TEST_F(GuiRigTest, ScreenSpriteSpaceIsTheViewport) {
    start(1.0f, 200, 200);
    if (!started) {
        return;
    }
    // Changed before the GUI exists, and to values unlike the starting 200 x 200, so a size
    // remembered from the start would fail the check.
    rig.view->setViewport(Rectangle(0, 0, 1170, 2532));
    auto gui = makeGui([](TestGui& g) {
        g.addBitmap("a", solid(8, 8, 0xFF0000FFu));
        g.addBitmap("b", solid(8, 8, 0xFF0000FFu));
    });
    gui->initialize();
    auto* mesh = gui->_mesh();
    ASSERT_EQ(mesh->getRenderables().size(), 2u);
    for (auto const& renderable : mesh->getRenderables()) {
        EXPECT_EQ(renderable->getParameter(EffectParameterType::SpriteSpace), Vector4f(1170, 2532, 0, 1));
        float matrix[16] = {};
        std::uint32_t size = sizeof(matrix);
        ASSERT_TRUE(renderable->tryGetParameter(EffectParameterType::SpriteMatrix, matrix, &size));
        // Indices 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix, so this expects the
        // identity.
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(matrix[k], (k % 5 == 0) ? 1.0f : 0.0f) << k;
        }
    }
}

// The sprite layer helpers on a view whose technique has two "sprite"
// passes, with and without a touch-interaction manager.
TEST_F(GuiRigTest, SpriteLayersEnterThePassesAndTheInteractionManager) {
    start();
    if (!started) {
        return;
    }
    auto technique = useSpriteTechnique(rig.view.get(), *rig.assets, 2);

    TestEngine engine(rig.dir.path(), rig.dir.path());
    // The engine has no manager for this view yet, and the layer must still be created and found
    // in the scene.
    auto lonely = app::api::MakeSpriteLayer(&engine, rig.view.get(), "lonely", {});
    EXPECT_EQ(rig.view->getSceneManager()->getLayer("lonely"), lonely);

    auto registry = std::make_shared<appevent::RegistryViewManager>();
    engine.setViewManager(rig.view.get(), registry);
    auto touch = std::make_shared<app::api::TouchInteractionManager>(&engine, rig.view.get());
    // The manager has to be registered before the next layer is made. The list then holds just
    // \"windows\"; the layer made earlier is not added afterwards.
    registry->addApiManager(touch);
    auto layer = app::api::MakeBillboardSpriteLayer(&engine, rig.view.get(), "windows");
    EXPECT_EQ(touch->getInteractionLayers(), (std::vector<std::string>{"windows"}));

    auto terrain = std::make_shared<scene::terrain::FlatTerrain>(
        std::make_shared<physics::bound::AxisAlignedBoundingBox>(), *rig.view);
    // The terrain must be set on the scene before the layer is enabled, since enabling is what
    // passes it on to the layer.
    rig.view->getSceneManager()->setTerrain(terrain);
    app::api::EnableSpriteLayer(rig.view.get(), layer.get());
    EXPECT_EQ(layer->getTerrain(), terrain);
    // Both passes of the technique must list the layer once, and disabling must take it out of
    // both.
    for (auto const& pass : technique->getPasses("sprite")) {
        ASSERT_EQ(pass->getLayerInfos().size(), 1u);
        EXPECT_EQ(pass->getLayerInfos()[0].layerName, "windows");
    }
    app::api::DisableSpriteLayer(rig.view.get(), layer.get());
    for (auto const& pass : technique->getPasses("sprite")) {
        EXPECT_TRUE(pass->getLayerInfos().empty());
    }
    // Disabling undoes the entries in the passes but leaves the terrain on the layer.
    EXPECT_EQ(layer->getTerrain(), terrain);
    // The manager was built with a raw pointer to the local engine. Emptying the registry and
    // detaching it from the engine drops these links while the engine is still alive.
    registry->managers.clear();
    engine.setViewManager(rig.view.get(), nullptr);
}

}  // namespace
}  // namespace varmo::test::gui
