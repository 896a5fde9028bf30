#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "graphics/gles/EffectTestSupport.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/asset/FileAssetAccessor.h"

namespace varmo::test::config {

// Parses a description written in a test; a broken one fails the test.
inline Json::Value json(std::string const& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors << text;
    return value;
}

// The effect harness's view with the packaged files of tests/assets.
class AssetView : public gles::EffectView {
public:
    using EffectView::EffectView;
    std::shared_ptr<content::asset::AssetManager> getAssetManager() const override { return assets; }

    std::shared_ptr<content::asset::AssetManager> assets;
};

// A real OpenGL ES device on Mesa whose view reads tests/assets.
class ConfigEffectFixture : public gles::EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        if (!host_) {
            return;
        }
        assets_->setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
        assets_->setRootPath(VARMO_TEST_ASSETS);
        auto view = std::make_unique<AssetView>("main", device_.get(),
                                                gles::EffectView::Rectangle(0, 0, kWidth, kHeight));
        view->assets = assets_;
        view_ = std::move(view);
    }
};

}  // namespace varmo::test::config
