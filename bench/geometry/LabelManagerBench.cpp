// The label manager's frame and the label pages' uploads:
// - BM_ExtractShape2k3Policies: `extractShape` over 2,000 point labels (8 x 8
//   icons shared by 16 images, one DejaVu text line each, made by the
//   point-label builder) in three policies (z-order 3000; 2500 in the second
//   group; 100), settled after their fade-in, CPU time per frame. The device
//   holds buffers and textures without uploading them, so the figure is the
//   manager's own work: collection, sorting, placement, packing, page
//   drawing and quad writing.
// - BM_ExtractShapePan/N: the same labels (N of them), the camera moved
//   sideways every frame by a few pixels, back and forth, as a pan does:
//   every frame collects, sorts, places and writes the labels again. Its
//   floor is the still frame of the same world in the same run
//   (still_ms), which keeps the last placement.
// - BM_PageClearAndUpload / BM_BareTexSubImage: per page in use, the page's
//   clear and whole-page upload through the engine's texture on llvmpipe,
//   beside a bare glTexSubImage2D of a 1024 x 1024 RGBA image; each with a
//   glFinish. The first benchmark reports the pages in use per frame.

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/core/GraphicsDoubles.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "support/TestRenderView.h"
#include "varmo/app/EngineFontHost.h"
#include "varmo/common/Log.h"
#include "varmo/common/SystemLog.h"
#include "varmo/geometry/GeometryManager.h"
#include "varmo/geometry/builder/PointLabelBuilder.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/LabelManager.h"
#include "varmo/geometry/label/PointLabelData.h"
#include "varmo/geometry/style/LabelStyleData.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/ILabelLayer.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"

namespace {

using namespace varmo;
using physics::label::ILabel;

constexpr int kLabels = 2000;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class QuietLog final : public common::SystemLog {
public:
    bool isEnabled(common::LogLevel) const override { return false; }
    void write(common::LogLevel, std::string const&, std::string const&) override {}
};

// Buffers and textures that keep their sizes and take uploads without
// copying them anywhere.
class HeldTexture : public base::object::ObjectBase<graphics::texture::ITexture> {
public:
    HeldTexture(unsigned width, unsigned height) : width_(width), height_(height) {}
    void upload(std::shared_ptr<image::ImageData const> const&) override { ++uploads; }
    void uploadPartially(std::shared_ptr<image::ImageData const> const&, unsigned, unsigned) override { ++uploads; }
    std::uint32_t getHandle() const override { return 1; }
    std::uint32_t getWidth() const override { return width_; }
    std::uint32_t getHeight() const override { return height_; }
    void setUseMipmap(bool) override {}
    bool getUseMipmap() const override { return false; }
    image::PixelFormat getPixelFormat() const override { return image::PixelFormat::RGBA8888; }
    int uploads = 0;

private:
    unsigned width_;
    unsigned height_;
};

class HeldVertexBuffer : public base::object::ObjectBase<graphics::buffer::IVertexBuffer> {
public:
    HeldVertexBuffer(std::shared_ptr<graphics::buffer::VertexComponent const> component, unsigned count)
        : component_(std::move(component)), count_(count) {}
    void upload(std::shared_ptr<base::container::ByteArray>, unsigned, unsigned) override {}
    void makeSync() override {}
    std::shared_ptr<graphics::buffer::VertexComponent const> const& getVertexComponent() const override {
        return component_;
    }
    void setVertexComponent(std::shared_ptr<graphics::buffer::VertexComponent const> const& c) override {
        component_ = c;
    }
    std::uint32_t getByteLength() const override {
        return count_ * static_cast<std::uint32_t>(component_->getVertexSize());
    }
    std::uint32_t getCount() const override { return count_; }
    graphics::BufferUsageType getUsageType() const override { return graphics::BufferUsageType::StaticDraw; }
    void* getBuffer() const override { return nullptr; }

private:
    std::shared_ptr<graphics::buffer::VertexComponent const> component_;
    unsigned count_;
};

class HeldIndexBuffer : public base::object::ObjectBase<graphics::buffer::IIndexBuffer> {
public:
    HeldIndexBuffer(graphics::DataType type, unsigned count) : type_(type), count_(count) {}
    void upload(std::shared_ptr<base::container::ByteArray>, unsigned, unsigned) override {}
    void makeSync() override {}
    void* getBuffer() const override { return nullptr; }
    graphics::DataType getDataType() const override { return type_; }
    std::uint32_t getElementSize() const override { return type_ == graphics::DataType::UInt8 ? 1 : 2; }
    std::uint32_t getCount() const override { return count_; }
    std::uint32_t getByteLength() const override { return count_ * getElementSize(); }

private:
    graphics::DataType type_;
    unsigned count_;
};

class HeldDevice : public test::graphics::FakeGraphicsDevice {
public:
    std::shared_ptr<graphics::buffer::IVertexBuffer> createVertexBuffer(
        std::shared_ptr<graphics::buffer::VertexComponent const> component, graphics::BufferUsageType,
        unsigned count, bool) override {
        return std::make_shared<HeldVertexBuffer>(std::move(component), count);
    }
    std::shared_ptr<graphics::buffer::IIndexBuffer> createIndexBuffer(graphics::DataType type,
                                                                      graphics::BufferUsageType, unsigned count,
                                                                      bool) override {
        return std::make_shared<HeldIndexBuffer>(type, count);
    }
    std::shared_ptr<ITexture> createTexture2D(int width, int height, image::PixelFormat, graphics::SamplerFilterType,
                                              graphics::SamplerFilterType, graphics::SamplerWrapType,
                                              graphics::SamplerWrapType, bool, bool, bool) override {
        auto texture = std::make_shared<HeldTexture>(unsigned(width), unsigned(height));
        textures.push_back(texture);
        return texture;
    }
    std::vector<std::shared_ptr<HeldTexture>> textures;
};

class FixedLabelLayer : public scene::label::ILabelLayer {
public:
    void extractVisibleLables(
        std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>* table) override {
        for (auto& [name, labels] : byPolicy) {
            auto const found = table->find(name);
            if (found != table->end()) {
                found->second->addLabels(labels.begin(), labels.end());
            }
        }
    }
    void updateTerrainHeight(scene::terrain::TileKey const&) override {}
    std::map<std::string, std::vector<std::shared_ptr<ILabel>>> byPolicy;
};

struct LabelWorld {
    test::ScopedTempDir assets{"varmo-label-bench-assets"};
    test::ScopedTempDir cache{"varmo-label-bench-cache"};
    HeldDevice device;
    test::TestRenderView view;
    std::unique_ptr<test::TestEngine> engine;
    std::shared_ptr<geometry::font::FontManager> fonts;
    std::shared_ptr<geometry::GeometryManager> geometry;
    std::shared_ptr<geometry::label::LabelManager> manager;
    std::shared_ptr<FixedLabelLayer> layer = std::make_shared<FixedLabelLayer>();
    std::string error;

    explicit LabelWorld(int labels = kLabels) {
        common::setUseDebugConsole(false);
        common::SystemLog::install(std::make_shared<QuietLog>());
        device.setViewSize({unsigned(kWidth), unsigned(kHeight)});
        view.setGraphicsDevice(&device);
        auto const& camera = view.getSceneManager()->getCamera();
        camera->getLense()->setNear(1.0);
        camera->getLense()->setFar(1e6);
        camera->setPosition({0.0, 0.0, 1000.0});
        camera->updateTransform();
        view.setViewport({0, 0, kWidth, kHeight});
        view.setEffectParameter(varmo::graphics::view::ViewEffectParameterType::DimmedColor,
                                {1.0f, 1.0f, 1.0f, 1.0f});
        view.setTickMilliseconds(16);

        std::error_code failed;
        std::filesystem::create_directories(assets.file("svc/fonts"));
        std::filesystem::copy_file(kDejaVuSans, assets.file("svc/fonts/NotoSans-Regular.ttf"), failed);
        if (failed) {
            error = "no DejaVu Sans: " + failed.message();
            return;
        }
        engine = std::make_unique<test::TestEngine>(assets.path(), cache.path());
        fonts = std::make_shared<geometry::font::FontManager>(
            app::EngineFontHost(*engine), "http://127.0.0.1:9", geometry::font::FontCacheOption{});
        fonts->initialize();
        geometry = geometry::factory::CreateGeometryManager(&view, fonts);
        view.setGeometryManager(geometry);
        geometry->initialize();
        manager = std::dynamic_pointer_cast<geometry::label::LabelManager>(geometry->getLabelManager());

        struct PolicySpec {
            const char* name;
            int zOrder;
            bool secondGroup;
        } const policies[] = {{"a", 3000, false}, {"b", 2500, true}, {"c", 100, false}};
        for (auto const& p : policies) {
            physics::label::policy::PolicyData data;
            data.name = p.name;
            data.zOrder = p.zOrder;
            data.secondGroup = p.secondGroup;
            data.competitionType = 1;
            manager->addPolicy(geometry::factory::LabelFactory::CreatePolicy(&view, data));
        }

        std::vector<geometry::style::LabelStyleData> styles(16);
        for (std::size_t i = 0; i < styles.size(); ++i) {
            styles[i].icon.image = std::make_shared<image::ImageData>(8u, 8u, image::PixelFormat::RGBA8888);
            styles[i].icon.image->fillColor(image::Color(0x204080FFu + static_cast<unsigned>(i) * 0x10000000u));
            styles[i].text.formats.resize(1);
            styles[i].text.formats[0].size = 11;
            styles[i].text.layouts = {geometry::style::LayoutType::Bottom, geometry::style::LayoutType::Right};
        }
        std::mt19937 random(3);
        std::uniform_real_distribution<double> x(0.0, kWidth);
        std::uniform_real_distribution<double> y(0.0, kHeight);
        for (int i = 0; i < labels; ++i) {
            view::IRenderView::Ray ray;
            view.unproject(&ray, {x(random), y(random)});
            auto const ground = ray.origin + ray.direction * (-ray.origin.z / ray.direction.z);
            geometry::label::PointLabelData data;
            data.position = {ground.x, ground.y, 0.0, 0.0};
            data.textLines = {{"Place " + std::to_string(i), 0}};
            data.data.id = std::to_string(i);
            data.data.score = i;
            layer->byPolicy[policies[i % 3].name].push_back(geometry::builder::PointLabelBuilder::BuildLabel(
                view, data, styles[static_cast<std::size_t>(i) % styles.size()]));
        }
        manager->addLabelLayer("bench", layer);
    }

    ~LabelWorld() {
        if (geometry) {
            geometry->release();
            view.setGeometryManager(nullptr);
        }
        if (fonts) {
            fonts->release();
        }
    }

    int frame() {
        geometry::IGeometryManager::CollectorTable table;
        manager->extractShape(table);
        int pages = 0;
        for (auto const* output : {&manager->getForeground(), &manager->getBackground()}) {
            pages += output->collector->getRenderableCount();
        }
        return pages;
    }

    // The quads the policies hold after the last frame.
    int quads() const {
        int count = 0;
        for (auto const& [name, policy] : manager->getPolicyTable()) {
            count += policy->getLength();
        }
        return count;
    }
};

void BM_ExtractShape2k3Policies(benchmark::State& state) {
    LabelWorld world;
    if (!world.error.empty()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    // Let the entrance fades settle.
    int pages = 0;
    for (int i = 0; i < 120; ++i) {
        pages = world.frame();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.frame());
    }
    state.counters["labels"] = kLabels;
    state.counters["quads"] = world.quads();
    state.counters["pages_per_frame"] = pages;
}

// A sideways step of the camera, in world units, that moves the ground a few
// pixels on this view; five steps one way, five back.
double panOffset(int frame) {
    constexpr double kStep = 0.5;
    int const phase = frame % 10;
    return kStep * (phase < 5 ? phase : 10 - phase);
}

void BM_ExtractShapePan(benchmark::State& state) {
    int const labels = static_cast<int>(state.range(0));
    LabelWorld world(labels);
    if (!world.error.empty()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto const& camera = world.view.getSceneManager()->getCamera();
    auto const moveTo = [&camera](double x) {
        camera->setPosition({x, 0.0, 1000.0});
        camera->updateTransform();
    };
    for (int i = 0; i < 120; ++i) {
        world.frame();
    }
    // The floor: still frames of the same world.
    constexpr int kStillFrames = 50;
    auto const stillBegan = std::chrono::steady_clock::now();
    for (int i = 0; i < kStillFrames; ++i) {
        benchmark::DoNotOptimize(world.frame());
    }
    double const stillMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stillBegan).count() /
        kStillFrames;
    auto const placedBefore = world.manager->getPlacementCount();
    int frame = 0;
    for (auto _ : state) {
        moveTo(panOffset(++frame));
        benchmark::DoNotOptimize(world.frame());
    }
    state.counters["labels"] = labels;
    state.counters["quads"] = world.quads();
    state.counters["still_ms"] = stillMs;
    state.counters["placed_share"] =
        frame > 0 ? static_cast<double>(world.manager->getPlacementCount() - placedBefore) / frame : 0.0;
}

// A real device on the process's display with a page texture made as the
// label pages make theirs, and a bare texture of the same size.
struct UploadWorld {
    std::unique_ptr<platform::egl::EglHost> host;
    std::shared_ptr<graphics::device::GraphicsDevice> device;
    std::shared_ptr<graphics::texture::ITexture> page;
    std::shared_ptr<image::ImageData> pageImage;
    GLuint bare = 0;
    std::string error;

    UploadWorld() {
        ::setenv("LP_NUM_THREADS", "2", 0);
        common::setUseDebugConsole(false);
        common::SystemLog::install(std::make_shared<QuietLog>());
        try {
            host = std::make_unique<platform::egl::EglHost>();
        } catch (std::exception const& e) {
            error = e.what();
            return;
        }
        graphics::device::GraphicsDeviceInfo info;
        info.deviceType = 0;
        info.shaderPrefix = "precision highp float;\n";
        device = std::make_shared<graphics::device::GraphicsDevice>(info, nullptr);
        device->setViewSize({1024u, 1024u});
        device->initialize();
        page = device->createTexture2D(1024, 1024, image::PixelFormat::RGBA8888, graphics::SamplerFilterType::Linear,
                                       graphics::SamplerFilterType::Linear, graphics::SamplerWrapType::ClampToEdge,
                                       graphics::SamplerWrapType::ClampToEdge, false, false, true);
        pageImage = std::make_shared<image::ImageData>(1024u, 1024u, image::PixelFormat::RGBA8888);
        glGenTextures(1, &bare);
        glBindTexture(GL_TEXTURE_2D, bare);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1024, 1024, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        restoreBinding();
    }
    // The device's context remembers what it bound last.
    void restoreBinding() const { glBindTexture(GL_TEXTURE_2D, page->getHandle()); }
    ~UploadWorld() {
        if (bare != 0) {
            glDeleteTextures(1, &bare);
        }
        page.reset();
        if (device) {
            device->release();
        }
    }
    static UploadWorld& Get() {
        static UploadWorld world;
        return world;
    }
};

void BM_PageClearAndUpload(benchmark::State& state) {
    auto& world = UploadWorld::Get();
    if (!world.device) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    for (auto _ : state) {
        std::memset(world.pageImage->getBuffer(), 0,
                    std::size_t(world.pageImage->getLineByteLength()) * world.pageImage->getHeight());
        world.page->upload(world.pageImage);
        glFinish();
    }
}

void BM_BareTexSubImage(benchmark::State& state) {
    auto& world = UploadWorld::Get();
    if (!world.device) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    glBindTexture(GL_TEXTURE_2D, world.bare);
    for (auto _ : state) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1024, 1024, GL_RGBA, GL_UNSIGNED_BYTE,
                        world.pageImage->getConstBuffer());
        glFinish();
    }
    world.restoreBinding();
}

BENCHMARK(BM_ExtractShape2k3Policies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractShapePan)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageClearAndUpload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareTexSubImage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
