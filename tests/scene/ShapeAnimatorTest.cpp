/*
 * Checks how shape animators change alpha, height and height scale over time, with frame lengths
 * set by the tests so that expected values can be worked out by hand. The fixture makes an
 * animator through LayerFactory, enables it on a test view and plays frames by dispatching an
 * event to that view. Shapes come from MakeModelShape and are read back through their materials or
 * their absolute transform. The view's need-drawing flag tells whether an animator still had work
 * in the frame just played. Later tests cover cloning, disabling, destruction and the copy that a
 * layer policy keeps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "scene/ShapeTestSupport.h"
#include "support/TestRenderView.h"
#include "varmo/base/event/Event.h"
#include "varmo/graphics/material/Material.h"
#include "varmo/graphics/renderable/RenderableMeshpart.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/layer/policy/VisibleNode.h"
#include "varmo/scene/layer/policy/animation/EmptyShapeAnimator.h"
#include "varmo/scene/layer/policy/animation/FadeInShapeAnimator.h"
#include "varmo/scene/layer/policy/animation/GrowUpShapeAnimator.h"
#include "varmo/scene/layer/policy/animation/ScaleUpShapeAnimator.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/node/shape/ShapeInstance.h"

namespace varmo::scene {
namespace {

using layer::policy::animation::EmptyShapeAnimator;
using layer::policy::animation::FadeInShapeAnimator;
using layer::policy::animation::GrowUpShapeAnimator;
using layer::policy::animation::IShapeAnimator;
using layer::policy::animation::ScaleUpShapeAnimator;
using layer::policy::animation::ShapeAnimatorOption;
using ShapePtr = std::shared_ptr<node::shape::IShape>;
using Vector4f = math::algebra::Vector4T<float, float>;
using graphics::material::MaterialType;

// The first renderable's material colour.
Vector4f const& Colour(node::shape::IShape const& shape, int renderable = 0) {
    // Needs a shape with at least one mesh, and at() throws for an index past its renderables.
    // Call it again after each step instead of keeping the reference: a view of a shared tile may
    // have switched to materials of its own.
    return shape.getMeshes().front()->getRenderables().at(renderable)->getMaterial()->getParameter(
        MaterialType::DiffuseColor);
}

// Two renderables with their own materials, coloured (0.2, 0.4, 0.6, 0.9),
// and a physics model 20 m high; at (100, 200, 0) with unit scale.
ShapePtr MakeModelShape(double zScale = 1.0) {
    auto shape = factory::ShapeFactory::CreateShape();
    auto mesh = testing::MakeBoxMesh(0, 0);
    for (int i = 0; i < 2; ++i) {
        auto renderable = std::make_shared<graphics::renderable::RenderableMeshpart>();
        // One material for each renderable lets the tests see that an animator writes to both.
        // With a shared one, a write through the first would show in the second as well.
        auto material = std::make_shared<graphics::material::Material>();
        material->setParameter(MaterialType::DiffuseColor, Vector4f(0.2f, 0.4f, 0.6f, 0.9f));
        renderable->setMaterial(material);
        mesh->addRenderable(renderable);
    }
    shape->addMesh(mesh);
    shape->setPosition(node::Vector3(100, 200, 0));
    shape->setScale(node::Vector3(1, 1, zScale));
    // The tests read the absolute position and scale, which follow from the local values set
    // above, so the transform is refreshed before the shape is handed out.
    shape->updateTransform();
    return shape;
}

// The view is a fixture member while the animators are locals of the test bodies, so an animator
// is destroyed before the view it was made with.
class SceneShapeAnimatorTest : public ::testing::Test {
protected:
    std::shared_ptr<IShapeAnimator> make(int type, int duration, float start = 0.0f, float end = 1.0f) {
        auto animator = factory::LayerFactory::CreateShapeAnimator(view, ShapeAnimatorOption{type, duration, start, end});
        animator->enable();
        return animator;
    }
    // One view frame of the given length.
    void frame(std::uint32_t milliseconds = 16) {
        // The length is set before the dispatch because the listeners run inside it. The flag is
        // cleared first so that a true value afterwards was raised by this frame and is not left
        // over from the one before.
        view.setTickMilliseconds(milliseconds);
        view.clearNeedDrawing();
        view.dispatch(base::event::Event(&view, 2));
    }

    test::TestRenderView view;
};

// The alpha is elapsed time over duration: 16/300 after one frame and 288/300 after eighteen. The
// material's own alpha of 0.9 plays no part, since the fade runs between the two alphas of the
// option.
TEST_F(SceneShapeAnimatorTest, FadeInRisesByTheFrameTimeAndEndsClampedAtTheEndAlpha) {
    auto const animator = make(1, 300);
    auto const shape = MakeModelShape();
    animator->addShape(shape);
    EXPECT_FLOAT_EQ(Colour(*shape).w, 0.0f) << "the start alpha before the first update";

    frame();
    EXPECT_FLOAT_EQ(Colour(*shape).w, 16.0f / 300.0f);
    EXPECT_FLOAT_EQ(Colour(*shape, 1).w, 16.0f / 300.0f);
    EXPECT_FLOAT_EQ(Colour(*shape).x, 0.2f);
    EXPECT_FLOAT_EQ(Colour(*shape).z, 0.6f);
    for (int i = 2; i <= 18; ++i) {
        frame();
        EXPECT_TRUE(view.getNeedDrawingAtNextFrame());
    }
    EXPECT_FLOAT_EQ(Colour(*shape).w, 288.0f / 300.0f);
    frame();  // elapsed 304, clamped to 300
    EXPECT_FLOAT_EQ(Colour(*shape).w, 1.0f);
    // The frame that reaches the end still asks for a redraw, or the final alpha might not be
    // shown. The shape is dropped in that same frame, so the next one finds nothing to do.
    EXPECT_TRUE(view.getNeedDrawingAtNextFrame());
    EXPECT_TRUE(static_cast<FadeInShapeAnimator&>(*animator).getElapsed().empty());
    frame();
    EXPECT_FALSE(view.getNeedDrawingAtNextFrame()) << "nothing animates any more";
}

// A tile reaches its layer after the frame's update and before its draw:
// the fade's start must be written as it is added, or the tile shows once in
// full colour before it fades.
TEST_F(SceneShapeAnimatorTest, FadeInShapesTakeTheStartAlphaAsTheyAreAddedAndKeepTheirFadeWhenAddedAgain) {
    struct Case {
        float start;
        float end;
        float afterHalf;
    };
    // Halfway the alpha is start + (end - start) * 0.5, which for the second case gives 0.3 + 0.5
    // * 0.5 = 0.55.
    for (auto const c : {Case{0.0f, 1.0f, 0.5f}, Case{0.3f, 0.8f, 0.55f}}) {
        auto const animator = make(1, 300, c.start, c.end);
        auto const shape = MakeModelShape();
        animator->addShape(shape);
        EXPECT_FLOAT_EQ(Colour(*shape).w, c.start);
        EXPECT_FLOAT_EQ(Colour(*shape, 1).w, c.start);
        EXPECT_FLOAT_EQ(Colour(*shape).y, 0.4f) << "only the alpha changes";
        frame(150);
        EXPECT_FLOAT_EQ(Colour(*shape).w, c.afterHalf);
        // The second add must not restart the clock. If it did, the alpha would fall back to the
        // start here and the next 150 ms would only reach the halfway value.
        animator->addShape(shape);
        EXPECT_FLOAT_EQ(Colour(*shape).w, c.afterHalf) << "added again mid-fade: it goes on from there";
        frame(150);
        EXPECT_FLOAT_EQ(Colour(*shape).w, c.end);
    }
}

TEST_F(SceneShapeAnimatorTest, FadeInEndStateIsOpaqueAndRemovalKeepsTheCurrentAlpha) {
    auto const animator = make(1, 300, 0.0f, 0.5f);
    auto const ended = MakeModelShape();
    // setEndAnimation writes full opacity and not the option's end alpha: the result is 1.0
    // although this animator fades to 0.5.
    animator->setEndAnimation(ended);
    EXPECT_FLOAT_EQ(Colour(*ended).w, 1.0f);

    auto const shape = MakeModelShape();
    animator->addShape(shape);
    frame(150);
    EXPECT_FLOAT_EQ(Colour(*shape).w, 0.25f);
    // Removal stops a fade where it stands: half the way to 0.5 is 0.25, and another 150 ms
    // changes nothing. Grow-up and scale-up differ, as they put a removed shape into its final
    // state.
    animator->removeShape(shape);
    frame(150);
    EXPECT_FLOAT_EQ(Colour(*shape).w, 0.25f);
    animator->removeShape(MakeModelShape());  // not animated: nothing
}

// A layer's own view of a tile other layers share takes materials of its own
// only for an alpha the tile does not hold: most tiles are handed over
// without a fade, at the end alpha they already have, and 250 layers making
// and dropping materials for each of them left fewer hand-overs in a frame.
TEST_F(SceneShapeAnimatorTest, FadeInWritesOnAViewOfASharedTileOnlyWhatDiffers) {
    struct Case {
        char const* name;
        // The two renderables' alphas as decoded, and the one written.
        float first, second, written;
        // Whether the view must hold materials of its own after the write. One differing
        // renderable is enough: alphas 1.0 and 0.9 written as 1.0 give true.
        bool owns;
    };
    for (auto const& c : {Case{"opaque, written opaque", 1.0f, 1.0f, 1.0f, false},
                          Case{"translucent, written as it is", 0.9f, 0.9f, 0.9f, false},
                          Case{"translucent, written opaque", 0.9f, 0.9f, 1.0f, true},
                          Case{"one renderable differs", 1.0f, 0.9f, 1.0f, true},
                          Case{"opaque, a fade's start", 1.0f, 1.0f, 0.0f, true}}) {
        SCOPED_TRACE(c.name);
        auto const decoded = MakeModelShape();
        auto const& renderables = decoded->getMeshes().front()->getRenderables();
        renderables.at(0)->getMaterial()->setParameter(MaterialType::DiffuseColor, Vector4f(0.2f, 0.4f, 0.6f, c.first));
        renderables.at(1)->getMaterial()->setParameter(MaterialType::DiffuseColor, Vector4f(0.2f, 0.4f, 0.6f, c.second));
        // This local is an instance over the decoded shape and hides the fixture's member of the
        // same name. No frame is played, because WriteAlpha is static and called directly.
        auto const view = node::shape::ShapeInstance::Make(decoded);
        ASSERT_TRUE(view);

        FadeInShapeAnimator::WriteAlpha(*view, c.written);
        EXPECT_EQ(view->owns(), c.owns);
        EXPECT_FLOAT_EQ(Colour(*view).w, c.written);
        EXPECT_FLOAT_EQ(Colour(*view, 1).w, c.written);
        EXPECT_FLOAT_EQ(Colour(*decoded).w, c.first) << "the shared tile stays as decoded";
        EXPECT_FLOAT_EQ(Colour(*decoded, 1).w, c.second);
    }
}

// With a duration of 0 the progress cannot come from a plain division: elapsed time clamped to 0
// would give 0 / 0, which is not a number. The first frame must set the final state and the second
// must find nothing left to animate.
TEST_F(SceneShapeAnimatorTest, ZeroDurationEndsAtOnceInTheFinalState) {
    struct Case {
        int type;
        char const* name;
    };
    for (auto const c : {Case{1, "fade-in"}, Case{2, "grow-up"}, Case{3, "scale-up"}}) {
        auto const animator = make(c.type, 0, 0.0f, 0.75f);
        auto const shape = MakeModelShape(2.0);
        animator->addShape(shape);
        frame();
        EXPECT_TRUE(view.getNeedDrawingAtNextFrame()) << c.name;
        frame();
        EXPECT_FALSE(view.getNeedDrawingAtNextFrame()) << c.name << " still animating";
        EXPECT_DOUBLE_EQ(shape->getAbsolutePosition().z, 0.0) << c.name;
        EXPECT_DOUBLE_EQ(shape->getAbsoluteScale().z, 2.0) << c.name;
        // Only fade-in changes the colour. NaN compares unequal to everything, so this check also
        // fails if such a division ever reaches the alpha.
        if (c.type == 1) {
            EXPECT_FLOAT_EQ(Colour(*shape).w, 0.75f) << "a number, the end alpha";
        }
    }
}

// The depth below ground shrinks with the cube of the remaining time. It starts at the model
// height of 20 m, so at half time z is -20 * 0.5 * 0.5 * 0.5 = -2.5, and at 300 ms it is 0.
TEST_F(SceneShapeAnimatorTest, GrowUpRisesFromItsScaledHeightToTheGround) {
    auto const animator = make(2, 300);
    auto const shape = MakeModelShape();
    animator->addShape(shape);
    EXPECT_DOUBLE_EQ(shape->getAbsolutePosition().z, -20.0);
    EXPECT_DOUBLE_EQ(shape->getAbsolutePosition().x, 100.0);
    frame(150);
    EXPECT_DOUBLE_EQ(shape->getAbsolutePosition().z, -2.5);
    EXPECT_DOUBLE_EQ(shape->getAbsolutePosition().y, 200.0);
    frame(150);
    EXPECT_DOUBLE_EQ(shape->getAbsolutePosition().z, 0.0);
    EXPECT_TRUE(static_cast<GrowUpShapeAnimator&>(*animator).getStartHeights().empty());

    // The view's z scale counts towards the start depth, so it is set before the shape is added:
    // 20 m * 2 = 40 m below ground. Removal after 100 of 300 ms must lift the shape at once, since
    // no later frame will move it.
    view.setEffectParameter(varmo::graphics::view::ViewEffectParameterType::ViewScale, Vector4f(1, 1, 2, 1));
    auto const doubled = MakeModelShape();
    animator->addShape(doubled);
    EXPECT_DOUBLE_EQ(doubled->getAbsolutePosition().z, -40.0);
    frame(100);
    animator->removeShape(doubled);
    EXPECT_DOUBLE_EQ(doubled->getAbsolutePosition().z, 0.0) << "on the ground at once";
}

TEST_F(SceneShapeAnimatorTest, GrowUpAndScaleUpIgnoreShapesTheyCannotMeasure) {
    // One shape has no mesh at all, the other a mesh without a physics model. Neither offers a
    // height to start from, so grow-up must not take them in and no frame may ask for a redraw.
    auto const bare = factory::ShapeFactory::CreateShape();
    auto const noModel = factory::ShapeFactory::CreateShape();
    noModel->addMesh(factory::ShapeFactory::CreateMesh());
    for (int type : {2, 3}) {
        auto const animator = make(type, 300);
        animator->addShape(bare);
        if (type == 2) {
            animator->addShape(noModel);
        }
        frame();
        EXPECT_FALSE(view.getNeedDrawingAtNextFrame()) << type;
    }
    EXPECT_DOUBLE_EQ(noModel->getAbsolutePosition().z, 0.0);
}

// The scale starts at a hundredth of the shape's own and follows the same cube as grow-up. For a
// scale of 2 that is 0.02 at first and 0.02 + 1.98 * (1 - 0.125) = 1.7525 at half time.
TEST_F(SceneShapeAnimatorTest, ScaleUpGrowsTheHeightScaleBackAndRemovalRestoresIt) {
    auto const animator = make(3, 300);
    auto const shape = MakeModelShape(2.0);
    animator->addShape(shape);
    EXPECT_DOUBLE_EQ(shape->getAbsoluteScale().z, 0.02);
    frame(150);
    EXPECT_NEAR(shape->getAbsoluteScale().z, 1.7525, 1e-12);
    frame(150);
    EXPECT_DOUBLE_EQ(shape->getAbsoluteScale().z, 2.0);
    EXPECT_TRUE(static_cast<ScaleUpShapeAnimator&>(*animator).getAnimators().empty());

    auto const other = MakeModelShape(3.0);
    animator->addShape(other);
    frame(100);
    animator->removeShape(other);
    EXPECT_DOUBLE_EQ(other->getAbsoluteScale().z, 3.0);
    EXPECT_DOUBLE_EQ(other->getAbsoluteScale().x, 1.0);
}

// A clone takes over the option and the concrete type, but neither the registration with the view
// nor the shapes in progress.
TEST_F(SceneShapeAnimatorTest, AClonedAnimatorIsDisabledEmptyAndOfTheSameKind) {
    for (int type : {1, 2, 3}) {
        auto const original = make(type, 300, 0.25f, 0.75f);
        original->addShape(MakeModelShape());
        auto const copy = original->clone();
        // Binding references first gives typeid a plain operand, and it still reports the dynamic
        // type behind the base class.
        auto const& copied = *copy;
        auto const& copiedFrom = *original;
        EXPECT_EQ(typeid(copied), typeid(copiedFrom));
        EXPECT_EQ(copy->getOption().type, type);
        EXPECT_EQ(copy->getOption().duration, 300);
        EXPECT_EQ(copy->getOption().startAlpha, 0.25f);
        EXPECT_EQ(copy->getOption().endAlpha, 0.75f);
        // Once the original has left, an empty listener list proves that cloning did not register
        // the copy.
        original->disable();
        // Only the copy listens now, and it animates nothing.
        auto const listeners = view.getEventListeners(2);
        ASSERT_NE(listeners, nullptr);
        EXPECT_TRUE(listeners->empty()) << type;
        copy->enable();
        frame();
        EXPECT_FALSE(view.getNeedDrawingAtNextFrame()) << type;
    }
}

// The factory answers other types with an animator that does nothing instead of null. It also
// drops the option it was given: a duration of 300 comes back as 0.
TEST_F(SceneShapeAnimatorTest, TypesOutsideOneToThreeMakeTheEmptyAnimator) {
    for (int type : {0, 7, -1}) {
        auto const animator = factory::LayerFactory::CreateShapeAnimator(view, ShapeAnimatorOption{type, 300, 0, 1});
        ASSERT_NE(std::dynamic_pointer_cast<EmptyShapeAnimator>(animator), nullptr) << type;
        EXPECT_EQ(animator->getOption().type, 0);
        EXPECT_EQ(animator->getOption().duration, 0);
        EXPECT_EQ(animator->getOption().startAlpha, 0.0f);
        auto const shape = MakeModelShape();
        animator->enable();
        animator->addShape(shape);
        // Fade-in would write an alpha of 1 here; the empty animator must leave the material at
        // 0.9.
        animator->setEndAnimation(shape);
        frame();
        EXPECT_FLOAT_EQ(Colour(*shape).w, 0.9f);
        EXPECT_FALSE(view.getNeedDrawingAtNextFrame());
    }
}

TEST_F(SceneShapeAnimatorTest, DisabledAnimatorsLeaveTheirShapesAndDestructionLeavesTheView) {
    {
        auto const animator = make(1, 300);
        auto const shape = MakeModelShape();
        animator->addShape(shape);
        frame(150);
        animator->disable();
        // Disabling twice must be accepted, and time spent disabled does not count: 150 ms before
        // and 150 ms after enabling again make up the full 300.
        animator->disable();
        frame(150);
        EXPECT_FLOAT_EQ(Colour(*shape).w, 0.5f);
        animator->enable();
        frame(150);
        EXPECT_FLOAT_EQ(Colour(*shape).w, 1.0f);
    }
    {
        // Destroyed while enabled and with a shape in mid-animation. It has to leave the view's
        // listener list by itself, or the frame below would call into a dead object.
        auto const live = make(2, 300);
        live->addShape(MakeModelShape());
    }
    auto const listeners = view.getEventListeners(2);
    EXPECT_TRUE(listeners == nullptr || listeners->empty());
    frame();  // nobody left to call
}

TEST_F(SceneShapeAnimatorTest, APolicyKeepsItsOwnCloneOfTheRecordsAnimator) {
    layer::policy::LayerPolicyOption option;
    // Made through the factory directly and not with make(), so that the animator is not yet
    // enabled when the policy clones it.
    option.shapeAnimator = factory::LayerFactory::CreateShapeAnimator(view, ShapeAnimatorOption{1, 300, 0, 1});
    layer::policy::VisibleNode policy(option);
    auto const& own = policy.getOption().shapeAnimator;
    ASSERT_NE(own, option.shapeAnimator);
    auto const& ownAnimator = *own;
    EXPECT_EQ(typeid(ownAnimator), typeid(FadeInShapeAnimator));

    // Later use of the record's animator does not reach the policy's.
    option.shapeAnimator->enable();
    auto const shape = MakeModelShape();
    option.shapeAnimator->addShape(shape);
    EXPECT_TRUE(static_cast<FadeInShapeAnimator const&>(*own).getElapsed().empty());
    EXPECT_FALSE(static_cast<FadeInShapeAnimator const&>(*own).isEnabled());
    option.shapeAnimator = nullptr;
    EXPECT_NE(policy.getOption().shapeAnimator, nullptr);
}

}  // namespace
}  // namespace varmo::scene
