// A pass that keeps its image, drawing on Mesa: over a coloured map, the
// frames that lay the kept image read back as the frames a pass that keeps
// nothing draws, and whatever changes what the pass would draw (a moved,
// recoloured, rewritten, added, removed or retextured renderable, a resized
// view) shows in the very next frame.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/gles/ScreenPasses.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/ImageData.h"

namespace {

using namespace varmo::graphics;
using varmo::graphics::factory::EffectFactory;
using varmo::image::ImageData;
using varmo::test::gles::EffectFixture;
using varmo::test::gles::EffectView;
using varmo::test::gles::Rgba;

// The largest difference of any channel of any pixel.
int largestDifference(ImageData const& a, ImageData const& b) {
    int largest = 0;
    for (int y = 0; y < static_cast<int>(a.getHeight()); ++y) {
        for (int x = 0; x < static_cast<int>(a.getWidth()); ++x) {
            Rgba const p = varmo::test::gles::pixelAt(a, x, y);
            Rgba const q = varmo::test::gles::pixelAt(b, x, y);
            for (int c = 0; c < 4; ++c) {
                largest = std::max(largest, std::abs(p[c] - q[c]));
            }
        }
    }
    return largest;
}

class KeptImagePassTest : public EffectFixture {
protected:
    struct Frame {
        std::shared_ptr<effect::EffectTechnique> technique;
        std::shared_ptr<effect::ScreenPass> labels;
        std::shared_ptr<effect::ScreenPass> pictures;
    };

    void SetUp() override {
        EffectFixture::SetUp();
        if (!device_) {
            return;
        }
        // The map: a clear colour and two opaque blocks.
        view_->addRenderable("map", quad(-1.0f, -1.0f, 0.0f, 1.0f, {40, 120, 200, 255}));
        view_->addRenderable("map", quad(0.0f, -1.0f, 1.0f, 0.2f, {230, 200, 60, 255}));
        // Labels, half-transparent and overlapping each other and both blocks.
        red = quad(-0.6f, -0.5f, 0.4f, 0.5f, {255, 0, 0, 128});
        green = quad(-0.2f, -0.8f, 0.7f, 0.1f, {0, 255, 0, 77});
        view_->addRenderable("labels", red);
        view_->addRenderable("labels", green);
        // Transparent quads over the whole view, as many as real labels
        // would need for keeping an image of so small a view to pay.
        std::vector<std::uint16_t> indices;
        for (std::uint64_t i = 0; i * 6 * effect::ScreenPass::kPixelsPerIndex < kWidth * kHeight; ++i) {
            indices.insert(indices.end(), {0, 1, 2, 0, 2, 3});
        }
        filler = mesh(buffer::VertexComponentPreset::GetP(), {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}, indices,
                      varmo::test::graphics::Matrix4d::Identity());
        filler->getMaterial()->setParameter(material::MaterialType::DiffuseColor, {1.0f, 1.0f, 1.0f, 0.0f});
        view_->addRenderable("labels", filler);
        // A textured quad in a pass of its own, its texture changed in place.
        picture = device_->createTexture2D(2, 2, varmo::image::PixelFormat::RGBA8888, SamplerFilterType::Nearest,
                                           SamplerFilterType::Nearest, SamplerWrapType::ClampToEdge,
                                           SamplerWrapType::ClampToEdge, false, true, false);
        picture->upload(texels({200, 30, 30, 160}));
        auto textured = mesh(buffer::VertexComponentPreset::GetPT(),
                             {0.3f, 0.3f, 0.0f, 0.0f, 0.0f, 0.9f, 0.3f, 0.0f, 1.0f, 0.0f,
                              0.9f, 0.9f, 0.0f, 1.0f, 1.0f, 0.3f, 0.9f, 0.0f, 0.0f, 1.0f},
                             {0, 1, 2, 0, 2, 3}, varmo::test::graphics::Matrix4d::Identity());
        textured->getMaterial()->addTexture(texture::TextureLayer::Screen, picture);
        view_->addRenderable("pictures", textured);
        clear = device_->createTexture2D(2, 2, varmo::image::PixelFormat::RGBA8888, SamplerFilterType::Nearest,
                                         SamplerFilterType::Nearest, SamplerWrapType::ClampToEdge,
                                         SamplerWrapType::ClampToEdge, false, true, false);
        clear->upload(texels({0, 0, 0, 0}));
        auto texturedFiller = mesh(buffer::VertexComponentPreset::GetPT(),
                                   {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 1, 1, 0, 1, 1, -1, 1, 0, 0, 1}, indices,
                                   varmo::test::graphics::Matrix4d::Identity());
        texturedFiller->getMaterial()->addTexture(texture::TextureLayer::Screen, clear);
        view_->addRenderable("pictures", texturedFiller);
        kept = make(true);
        direct = make(false);
    }

    void TearDown() override {
        for (auto* frame : {&kept, &direct}) {
            if (frame->technique) {
                frame->technique->release();
            }
        }
        red.reset();
        green.reset();
        filler.reset();
        clear.reset();
        picture.reset();
        EffectFixture::TearDown();
    }

    static std::shared_ptr<ImageData> texels(Rgba color) {
        auto image = std::make_shared<ImageData>(2u, 2u, varmo::image::PixelFormat::RGBA8888);
        for (unsigned i = 0; i < 4; ++i) {
            for (int c = 0; c < 4; ++c) {
                image->getBuffer()[i * 4 + static_cast<unsigned>(c)] = static_cast<unsigned char>(color[c]);
            }
        }
        return image;
    }

    std::shared_ptr<effect::ScreenPass> overlay(std::string const& program, std::string const& layer,
                                                std::int32_t zOrder, bool keep) {
        auto pass = std::dynamic_pointer_cast<effect::ScreenPass>(
            EffectFactory::CreateEffectPass(view_.get(), layer, program, program));
        pass->addLayerInfo({layer, 0});
        pass->setCulling(CullFaceType::CullNone);
        pass->setDepthTest({CompareMode::Always, false});
        // The label passes' blending.
        pass->setBlendState({BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha, BlendFactor::One,
                             BlendFactor::OneMinusSourceAlpha, BlendMode::Add, BlendMode::Add});
        pass->setZOrder(zOrder);
        pass->setKeepsImage(keep);
        return pass;
    }

    Frame make(bool keep) {
        Frame frame;
        frame.technique = std::dynamic_pointer_cast<effect::EffectTechnique>(
            EffectFactory::CreateEffectTechnique(view_.get()));
        auto renderPass = std::make_shared<effect::RenderPass>();
        renderPass->setRenderTargetIndex(0);
        frame.technique->addRenderPass(renderPass);
        frame.technique->setRenderer(view_.get());
        auto clear = EffectFactory::CreateClearAllBufferCommand(view_.get(), varmo::image::Color(0x808080FFu),
                                                                1.0f, 0);
        clear->setZOrder(-5);
        frame.technique->addCommand(clear, 0);
        auto map = EffectFactory::CreateEffectPass(view_.get(), "map", "flat", "flat");
        map->addLayerInfo({"map", 0});
        map->setCulling(CullFaceType::CullNone);
        map->setDepthTest({CompareMode::Always, false});
        map->setZOrder(1);
        frame.technique->addPass(map, 0);
        frame.labels = overlay("flat", "labels", 2, keep);
        frame.technique->addPass(frame.labels, 0);
        frame.pictures = overlay("copy", "pictures", 3, keep);
        frame.technique->addPass(frame.pictures, 0);
        return frame;
    }

    std::shared_ptr<ImageData> render(Frame const& frame, std::string const& label) {
        frame.technique->render(false);
        return readFrame(label);
    }

    // Renders a frame of each and holds them to each other: within one step
    // of rounding, since laying a kept image rounds twice where drawing
    // directly rounds once.
    ::testing::AssertionResult keptMatchesDirect(std::string const& label) {
        auto const keptFrame = render(kept, label + "-kept");
        auto const directFrame = render(direct, label + "-direct");
        int const difference = largestDifference(*keptFrame, *directFrame);
        if (difference > 1) {
            return ::testing::AssertionFailure() << label << ": kept and direct frames differ by " << difference;
        }
        return ::testing::AssertionSuccess();
    }

    // Frames until both overlay passes lay their kept images.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(keptMatchesDirect("settle" + std::to_string(i)));
        }
        ASSERT_TRUE(kept.labels->laidKeptImage());
        ASSERT_TRUE(kept.pictures->laidKeptImage());
    }

    std::shared_ptr<renderable::RenderableCustomMesh> red;
    std::shared_ptr<renderable::RenderableCustomMesh> green;
    std::shared_ptr<renderable::RenderableCustomMesh> filler;
    std::shared_ptr<texture::ITexture> picture;
    std::shared_ptr<texture::ITexture> clear;
    Frame kept;
    Frame direct;
};

TEST_F(KeptImagePassTest, LaysTheImageFromTheSecondFrameAlikeAndReadsBackAsDrawnDirectly) {
    ASSERT_TRUE(keptMatchesDirect("first"));
    EXPECT_FALSE(kept.labels->laidKeptImage()) << "nothing to compare the first frame with";
    ASSERT_TRUE(keptMatchesDirect("second"));
    EXPECT_TRUE(kept.labels->laidKeptImage()) << "the second frame alike draws into the image and lays it";
    ASSERT_TRUE(keptMatchesDirect("third"));
    EXPECT_TRUE(kept.labels->laidKeptImage());
    EXPECT_FALSE(direct.labels->laidKeptImage());

    // A half-transparent label pixel over each map colour, and both labels
    // over each other: the pixels the premultiplied image must get right.
    auto const frame = render(kept, "probe");
    EXPECT_TRUE(pixelIs(*frame, px(-0.4f), py(0.3f), {148, 60, 100, 255}));   // red over blue
    EXPECT_TRUE(pixelIs(*frame, px(0.2f), py(0.3f), {192, 64, 64, 255}));     // red over grey
    EXPECT_TRUE(pixelIs(*frame, px(0.2f), py(0.15f), {242, 100, 30, 255}));   // red over yellow
    EXPECT_TRUE(pixelIs(*frame, px(-0.1f), py(-0.2f), {103, 119, 70, 255}));  // green over red over blue
}

TEST_F(KeptImagePassTest, WhatChangesShowsInTheNextFrame) {
    struct Change {
        char const* name;
        std::function<void()> apply;
        bool labels;
    };
    std::vector<Change> const changes{
        // The transform is the shape's, shared with its renderable.
        {"moved", [this] { const_cast<varmo::test::graphics::Matrix4d&>(red->getModelTransform()).m[12] += 0.25; },
         true},
        {"recoloured",
         [this] {
             red->getMaterial()->setParameter(material::MaterialType::DiffuseColor, {0.0f, 0.0f, 1.0f, 0.5f});
         },
         true},
        {"rewritten",
         [this] {
             // The same buffer, new corners: a label whose quad was written again.
             float const corners[12] = {0, 0, 0, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0};
             auto const& vertices = green->getVertexBuffer(buffer::VertexSemantic::Position);
             auto bytes = std::make_shared<varmo::base::container::ByteArray>(vertices->getByteLength());
             bytes->writeBuffer(corners, sizeof(corners));
             vertices->upload(bytes, 0, 4);
         },
         true},
        {"added", [this] { view_->addRenderable("labels", quad(0.5f, 0.5f, 0.9f, 0.9f, {255, 255, 255, 200})); },
         true},
        {"removed",
         [this] {
             view_->collectors["labels"]->reset();
             view_->addRenderable("labels", red);
             view_->addRenderable("labels", filler);
         },
         true},
        {"retextured", [this] { picture->uploadPartially(texels({20, 20, 220, 90}), 0, 0); }, false},
    };
    for (auto const& change : changes) {
        SCOPED_TRACE(change.name);
        settle();
        auto const before = render(kept, std::string(change.name) + "-before");
        change.apply();
        ASSERT_TRUE(keptMatchesDirect(change.name));
        auto const& pass = change.labels ? kept.labels : kept.pictures;
        EXPECT_FALSE(pass->laidKeptImage()) << "the changed frame draws directly";
        EXPECT_GT(largestDifference(*before, *render(direct, std::string(change.name) + "-after")), 16)
            << "the change shows in the picture";
    }
}

TEST_F(KeptImagePassTest, TheImageFollowsTheViewport) {
    settle();
    // A smaller view away from the target's corner, then the whole target again.
    for (auto const& rectangle : {EffectView::Rectangle(6, 10, 40, 30), EffectView::Rectangle(0, 0, kWidth, kHeight)}) {
        SCOPED_TRACE(rectangle.width);
        view_->viewport.setRectangle(rectangle);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(keptMatchesDirect("view" + std::to_string(rectangle.width) + "-" + std::to_string(i)));
            EXPECT_EQ(kept.labels->laidKeptImage(), i > 0);
        }
    }
}

TEST_F(KeptImagePassTest, APassThatWritesDepthOrDrawsLittleDrawsEveryFrame) {
    struct Case {
        char const* name;
        std::function<void()> apply;
    };
    std::vector<Case> const cases{
        // Writing depth leaves the target's depth as drawing does: no image can.
        {"writes depth",
         [this] {
             for (auto* frame : {&kept, &direct}) {
                 frame->labels->setDepthTest({CompareMode::Always, true});
             }
         }},
        // Two quads cost less than laying a viewport.
        {"draws little",
         [this] {
             view_->collectors["labels"]->reset();
             view_->addRenderable("labels", red);
             view_->addRenderable("labels", green);
         }},
    };
    for (auto const& one : cases) {
        SCOPED_TRACE(one.name);
        settle();
        one.apply();
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(keptMatchesDirect(std::string(one.name) + std::to_string(i)));
            EXPECT_FALSE(kept.labels->laidKeptImage());
        }
        kept = make(true);
        direct = make(false);
    }
}

}  // namespace
