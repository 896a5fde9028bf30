/*
 * Gives tests a rendering technique built from the packaged description files, on a real device.
 * ConfigEffectFixture points the asset manager at the test assets and installs an AssetView that
 * hands that manager to code asking the view for it. buildTechnique then reads a technique file
 * and the effect files it names through the manager, and turns their entries into commands and
 * passes. The fixture's SetUp must have run first, because both the view and the asset root come
 * from it.
 */
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/gles/EffectTestSupport.h"
#include "varmo/app/config/builder/RenderingInfoMaker.h"
#include "varmo/common/StringUtils.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "DataPaths.h"

namespace varmo::test::config {

// Parses a description written in a test; a broken one fails the test.
inline Json::Value json(std::string const& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    // EXPECT rather than ASSERT, since a function that returns a value cannot use a fatal
    // assertion. After a failed parse the caller still gets whatever the value holds.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors << text;
    return value;
}

// Walks a technique description the way the technique reader does: render
// passes in order, commands and effect entries through the builder, z-orders
// counted up from 10 (or an effect's higher start). The files come from
// `assets`. `panorama`: the way the panorama readers do it instead, clear
// depth and stencil from the top level and every operation into render pass 0.
inline std::shared_ptr<::varmo::graphics::effect::EffectTechnique> buildTechnique(
    ::varmo::view::IRenderView* view, ::varmo::content::asset::AssetManager& assets, std::string const& name,
    bool panorama = false) {
    using ::varmo::app::config::builder::RenderingInfoMaker;
    using namespace ::varmo::graphics::effect;
    constexpr const char* kEffects = "svc/config/effects/";
    auto asset = [&](std::string const& path) { return json(*assets.getStringResource(path, true)); };
    auto technique = std::dynamic_pointer_cast<EffectTechnique>(
        ::varmo::graphics::factory::EffectFactory::CreateEffectTechnique(view));
    Json::Value const root = asset("svc/config/techniques/" + name);
    // The render pass that operations are added to; it stays 0 for a panorama, however many
    // entries there are.
    std::uint32_t index = 0;
    for (auto const& entry : root["render_pass"]) {
        auto renderPass = std::make_shared<RenderPass>();
        renderPass->setRenderTargetIndex(entry["render_target"].asUInt());
        varmo::graphics::view::ClearBufferElements clear;
        clear.color =
            ::varmo::image::Color(::varmo::common::StringUtils::ToHexaUInt(entry["clear_color"].asString()));
        clear.colorVector = clear.color.getNRGBAColor();
        // Only depth and stencil change their source; the colour is read from the render pass
        // entry either way.
        Json::Value const& clears = panorama ? root : entry;
        clear.depth = clears["clear_depth"].asFloat();
        clear.stencil = clears["clear_stencil"].asFloat();
        renderPass->setClearBufferElements(clear);
        // The render pass is added before its operations, which refer to it by index.
        technique->addRenderPass(renderPass);

        // Counting starts again for each entry. A command followed by an effect with z_order 100
        // gets 10, and the effect's elements get 100, 101 and so on.
        std::int32_t z = 10;
        auto add = [&](std::shared_ptr<IGraphicsCommand> const& operation, bool isPass) {
            // An entry the builder makes nothing of is dropped and uses up no z-order.
            if (!operation) {
                return;
            }
            if (isPass) {
                // The static cast is unchecked; it holds because isPass is true only for what
                // MakePass returned.
                technique->addPass(std::static_pointer_cast<IEffectPass>(operation), index);
            } else {
                technique->addCommand(operation, index);
            }
            operation->setZOrder(z++);
        };
        for (auto const& operation : entry["operations"]) {
            std::string const type = operation["type"].asString();
            if (type == "command") {
                add(RenderingInfoMaker::MakeGraphicsCommand(view, operation, 0, 0), false);
            } else if (type == "effect") {
                // The count never goes back: at 101, an effect with z_order 50 or with none
                // continues at 101.
                z = std::max(z, operation["z_order"].asInt());
                // The parsed file is a temporary that the range loop keeps alive until its last
                // element.
                for (auto const& element : asset(kEffects + operation["effect"].asString() + "/effect")) {
                    std::string const kind = element["type"].asString();
                    if (kind == "command") {
                        add(RenderingInfoMaker::MakeGraphicsCommand(view, element, 0, 0), false);
                    } else {
                        // Any element type other than "command" goes to the pass builder as the
                        // kind of pass.
                        add(RenderingInfoMaker::MakePass(view, element, kind, kEffects,
                                                         operation["name"].asString()),
                            true);
                    }
                }
            }
        }
        if (!panorama) {
            ++index;
        }
    }
    technique->setRenderer(view);
    return technique;
}

// The effect harness's view with the packaged files of tests/assets.
class AssetView : public gles::EffectView {
public:
    using EffectView::EffectView;
    std::shared_ptr<content::asset::AssetManager> getAssetManager() const override { return assets; }

    // Must be set before the view is used, as the getter returns it unchanged and it starts out
    // null.
    std::shared_ptr<content::asset::AssetManager> assets;
};

// A real OpenGL ES device on Mesa whose view reads tests/assets.
class ConfigEffectFixture : public gles::EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        // When the base SetUp ends early it returns only from itself, so this one checks for the
        // host before touching the device or the assets.
        if (!host_) {
            return;
        }
        assets_->setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
        assets_->setRootPath(VARMO_TEST_ASSETS);
        auto view = std::make_unique<AssetView>("main", device_.get(),
                                                gles::EffectView::Rectangle(0, 0, kWidth, kHeight));
        // Set before the move, which leaves the local pointer empty.
        view->assets = assets_;
        view_ = std::move(view);
    }
};

}  // namespace varmo::test::config
