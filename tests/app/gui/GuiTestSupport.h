/*
 * Builds what a GUI test draws with: plain images, a sprite technique for a view, and a concrete
 * GUI whose content the test supplies as a callback. Initialising the GUI runs that callback,
 * which adds root components through the GUI it is handed. Passes that the base keeps to itself
 * become callable from the test, and the anchor hook leaves its input in public fields to be
 * checked afterwards.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include "app/AppTestSupport.h"
#include "graphics/gles/GlesTestSupport.h"
#include "varmo/app/config/builder/RenderingInfoMaker.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IGraphicsCommand.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/app/api/gui/SpriteGuiBase.h"
#include "varmo/app/api/gui/component/Bitmap.h"
#include "varmo/image/Color.h"
#include "varmo/image/ImageData.h"
#include "view/RenderViewRig.h"

namespace varmo::test::gui {

using app::api::gui::GuiBase;
using app::api::gui::LayoutInfo;
using app::api::gui::component::Bitmap;
using app::api::gui::component::GuiComponentBase;
using Vector2 = app::api::gui::IGui::Vector2;

// A one-colour RGBA image.
inline std::shared_ptr<image::ImageData> solid(unsigned width, unsigned height, std::uint32_t rgba) {
    auto image = std::make_shared<image::ImageData>(width, height, image::PixelFormat::RGBA8888);
    image->fillColor(image::Color(rgba));
    return image;
}

// The view's technique: one render pass that clears to transparent black,
// then `passes` passes of the packaged "sprite" effect, as the view reader
// makes them.
inline std::shared_ptr<graphics::effect::EffectTechnique> useSpriteTechnique(varmo::view::IRenderView* view,
                                                                             content::asset::AssetManager& assets,
                                                                             int passes = 1) {
    auto technique = std::dynamic_pointer_cast<graphics::effect::EffectTechnique>(
        graphics::factory::EffectFactory::CreateEffectTechnique(view));
    // The render pass goes in first because the clear command and the sprite passes below are both
    // attached to it by index 0.
    technique->addRenderPass(std::make_shared<graphics::effect::RenderPass>());
    auto clear = graphics::factory::EffectFactory::CreateClearAllBufferCommand(view, image::Color(0u), 1.0f, 0);
    clear->setZOrder(10);
    technique->addCommand(clear, 0);
    auto const text = assets.getStringResource("svc/config/effects/sprite/effect", true);
    Json::Value effect;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
    std::string errors;
    // The null check on text comes first, so a missing resource fails the expectation instead of
    // being dereferenced. An EXPECT is used because gtest's ASSERT macros need a function
    // returning void.
    EXPECT_TRUE(text && reader->parse(text->data(), text->data() + text->size(), &effect, &errors)) << errors;
    for (int k = 0; k < passes; ++k) {
        auto pass = app::config::builder::RenderingInfoMaker::MakePass(view, effect[0], "pass",
                                                                       "svc/config/effects/", "sprite");
        // Each pass gets its own z-order, far above the clear's 10: with passes = 2 they are 5000
        // and 5001.
        pass->setZOrder(5000 + k);
        technique->addPass(pass, 0);
    }
    technique->setRenderer(view);
    view->setEffectTechnique(technique);
    return technique;
}

// A concrete GUI whose roots come from `build`, run at initialisation with
// the GUI as owner. Opens the base's passes to the tests and records the
// minimum handed to the anchor hook.
template <class Base>
class TestGuiT : public Base {
public:
    using Build = std::function<void(TestGuiT&)>;

    // The name and callback are taken by value and moved on, so the GUI owns its copy of the
    // callback. Whatever the callback captures by reference must still be alive at initialisation.
    TestGuiT(app::IAppEngine* engine, varmo::view::IRenderView* view, std::string name, Build build)
        : Base(engine, view, std::move(name)), _build(std::move(build)) {}

    // A bitmap root of that image, collisionable, appended.
    std::shared_ptr<Bitmap> addBitmap(std::string const& id, std::shared_ptr<image::ImageData> const& image,
                                      bool collisionable = true) {
        auto bitmap = std::make_shared<Bitmap>(this, id);
        bitmap->setImage(image);
        bitmap->setCollisionable(collisionable);
        this->addRootComponent(bitmap);
        return bitmap;
    }

    using Base::_getViewPositionFromOrigin;
    using Base::_mesh;
    using Base::_updateComponent;
    using Base::_updateScreenSize;

    // Holds only the latest minimum. It starts at zero, so anchorCalls is needed to tell a hook
    // that never ran from one that was handed (0, 0).
    Vector2 anchorMin{0.0f, 0.0f};
    int anchorCalls = 0;

protected:
    void _doInitialize() override {
        // An empty callback is allowed and leaves the GUI without roots; calling an empty
        // std::function would throw.
        if (_build) {
            _build(*this);
        }
    }
    void _doRelease() override {}
    void _doShow() override {}
    void _doHide() override {}
    void _updateAnchor(Vector2 const& min) override {
        anchorMin = min;
        ++anchorCalls;
    }

private:
    Build _build;
};

using TestGui = TestGuiT<app::api::gui::SpriteGuiBase>;
using TestBillboardGui = TestGuiT<app::api::gui::BillboardSpriteGuiBase>;

}  // namespace varmo::test::gui
