/*
 * Gives label tests a real OpenGL ES device on an EGL host, together with a render view that draws
 * through it. The host is taken first and dropped last, so the device lives entirely within it. A
 * derived fixture runs its own setup after this one and its own teardown before it.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "graphics/gles/GlesTestSupport.h"
#include "support/TestRenderView.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/gles/GraphicsDevice.h"

namespace varmo::test::label {

// A test render view of 800 x 600 drawing through a real OpenGL ES device.
class LabelGlesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        VARMO_REQUIRE_HOST(host);
        host_ = std::move(host);
        info_.deviceType = 0;
        info_.shaderPrefix = "precision highp float;";
        device_ = std::make_shared<graphics::device::GraphicsDevice>(
            info_, std::make_shared<content::asset::AssetManager>());
        device_->setViewSize({800, 600});
        device_->initialize();
        view_.setGraphicsDevice(device_.get());
        view_.setViewport({0, 0, 800, 600});
    }
    void TearDown() override {
        // gtest runs TearDown even after a skipped or failed SetUp, so the device may never have
        // been made.
        if (device_) {
            device_->release();
            device_.reset();
        }
        host_.reset();
    }

    std::unique_ptr<platform::egl::EglHost> host_;
    graphics::device::GraphicsDeviceInfo info_;
    std::shared_ptr<graphics::device::GraphicsDevice> device_;
    TestRenderView view_;
};

}  // namespace varmo::test::label
