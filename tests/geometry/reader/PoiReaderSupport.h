#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "content/ReaderRig.h"
#include "graphics/gles/GlesTestSupport.h"
#include "scene/TileFixture.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "varmo/app/EngineFontHost.h"
#include "varmo/geometry/GeometryManager.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/geometry/factory/LabelStyleFactory.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/geometry/reader/JsonTypeReaderToLabelsShape.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/LabelStyleData.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/label/Labels.h"
#include "varmo/scene/node/shape/LabelsContainerShape.h"

namespace varmo::test::poi {

inline constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The label style set the requests name, and its one category.
inline constexpr char kSet[] = "pois";
inline constexpr char kCategory[] = "shop";
// At level 15 of the fixture's world a pixel is 2 metres; the device's
// display ratio is 1.5.
inline constexpr int kLevel = 15;
// The address every document is read as.
inline constexpr char kAddress[] = "https://poi.test/15/0/0.json";

// Style ids of the fixture's category.
enum StyleId : unsigned {
    kText = 1,        // three text formats (sizes 10, 14, 40), an icon, badges
    kIconOnly = 2,    // no text formats, upright
    kOffset = 3,      // a pixel offset of (10, 0)
    kShortTable = 4,  // styled up to level 24 only
};

inline std::shared_ptr<image::ImageData> filledImage(unsigned size, std::uint32_t rgba) {
    auto image = std::make_shared<image::ImageData>(size, size, image::PixelFormat::RGBA8888);
    image->fillColor(image::Color(rgba));
    return image;
}

// A view over the fixture's quadtree world (levels up to 24) with a real
// OpenGL ES device on Mesa, a real geometry manager whose fonts are DejaVu
// Sans, a label style set "pois" and the real content manager of a
// ReaderRig with the given number of processing workers.
class PoiWorld {
public:
    static scene::terrain::TerrainOption WorldOption() {
        auto option = scene::testing::TileFixture::WorldOption();
        option.maxLevel = 24;
        return option;
    }

    explicit PoiWorld(int workers = 1) : tiles(WorldOption()), rig(workers) {}
    ~PoiWorld() {
        if (reader) {
            reader->release();
        }
        if (geometry) {
            geometry->release();
            tiles.view.setGeometryManager(nullptr);
        }
        if (fonts) {
            fonts->release();
        }
        tiles.view.setGraphicsDevice(nullptr);
        if (device) {
            device->release();
        }
    }
    PoiWorld(PoiWorld const&) = delete;
    PoiWorld& operator=(PoiWorld const&) = delete;

    // False, with the reason, without OpenGL ES.
    bool start(std::string& why) {
        host = gles::tryMakeHost(why);
        if (!host) {
            return false;
        }
        info.deviceType = 0;
        info.shaderPrefix = "precision highp float;";
        info.densityRatio = 1.5f;
        device = std::make_shared<graphics::device::GraphicsDevice>(
            info, std::make_shared<content::asset::AssetManager>());
        device->setViewSize({800, 600});
        device->initialize();
        tiles.view.setGraphicsDevice(device.get());

        std::filesystem::create_directories(assets.file("svc/fonts"));
        std::filesystem::copy_file(kDejaVuSans, assets.file("svc/fonts/NotoSans-Regular.ttf"));
        engine = std::make_unique<TestEngine>(assets.path(), cache.path());
        fonts = std::make_shared<geometry::font::FontManager>(
            app::EngineFontHost(*engine), "http://127.0.0.1:9", geometry::font::FontCacheOption{});
        fonts->initialize();
        geometry = geometry::factory::CreateGeometryManager(&tiles.view, fonts);
        tiles.view.setGeometryManager(geometry);
        geometry->initialize();
        addStyleSet();

        reader = std::make_shared<geometry::reader::JsonTypeReaderToLabelsShape>(&tiles.view);
        reader->setContentManager(rig.manager.get());
        return true;
    }

    static geometry::style::LabelStyleData textStyle() {
        geometry::style::LabelStyleData data;
        for (unsigned size : {10u, 14u, 40u}) {
            geometry::font::TextFormat format;
            format.size = size;
            data.text.formats.push_back(format);
        }
        data.text.layouts = {geometry::style::LayoutType::Bottom};
        data.icon.image = filledImage(8, 0xff0000ffu);
        geometry::style::BadgeStyleData withImage;
        withImage.image = filledImage(6, 0x00ff00ffu);
        withImage.offset = {3.0f, -4.0f};
        withImage.zOrder = 2;
        withImage.textFormats = data.text.formats;
        geometry::style::BadgeStyleData textOnly;
        textOnly.textFormats = data.text.formats;
        textOnly.zOrder = 1;
        data.icon.badges = {{"new", withImage}, {"count", textOnly}, {"bare", {}}};
        return data;
    }

    void addStyleSet() {
        auto set = geometry::factory::LabelStyleFactory::CreateStylesSet();
        set->setName(kSet);
        set->initialize();
        auto styles = geometry::factory::LabelStyleFactory::CreateStyles(kCategory);
        styles->addStyle(kText, geometry::factory::LabelStyleFactory::CreateStyle(textStyle()));
        geometry::style::LabelStyleData iconOnly;
        iconOnly.icon.image = filledImage(8, 0x0000ffffu);
        iconOnly.orientation = 2;
        styles->addStyle(kIconOnly, geometry::factory::LabelStyleFactory::CreateStyle(iconOnly));
        auto offset = textStyle();
        offset.offset = {10.0f, 0.0f};
        styles->addStyle(kOffset, geometry::factory::LabelStyleFactory::CreateStyle(offset));
        styles->addStyle(kShortTable,
                         geometry::factory::LabelStyleFactory::CreatePerLevelStyle({{0, textStyle()}}));
        set->addStyles(styles);
        geometry->getLabelStyleManager()->addStylesSet(set);
        labelSet = set;
    }

    // Hands the document to the reader as a request of the level would, and
    // runs frames until it answers. `insideRead` tells whether it answered
    // before read returned.
    std::shared_ptr<base::object::IObject> read(
        std::string const& document, int level = kLevel, bool* insideRead = nullptr,
        std::shared_ptr<base::command::ICommand> const& command = nullptr) {
        auto option = std::make_shared<content::LoadingOption>();
        option->uri = base::io::Uri(kAddress);
        option->tileKey = {level, 0, 0};
        option->group = kSet;
        reader->setOption(option);
        auto delivery = std::make_shared<ReaderRig::Delivery>();
        bool returned = false;
        bool early = false;
        auto callback = std::make_shared<content::reader::ITypeReader::Callback>(
            [delivery, &returned, &early](std::shared_ptr<base::object::IObject> result) {
                early = !returned;
                ++delivery->calls;
                delivery->result = std::move(result);
            });
        reader->read(bytesOf(document), command, callback);
        returned = true;
        rig.framesUntil([&] { return delivery->calls > 0; });
        if (insideRead != nullptr) {
            *insideRead = early;
        }
        EXPECT_EQ(delivery->calls, 1);
        return delivery->result;
    }

    // The labels of a document's container; null (with a failure) when the
    // answer is not a container with labels.
    std::shared_ptr<scene::label::Labels> labelsOf(std::string const& document, int level = kLevel) {
        auto const result = read(document, level);
        auto const container = std::dynamic_pointer_cast<scene::node::shape::LabelsContainerShape>(result);
        if (!container || !container->getLabels()) {
            ADD_FAILURE() << "no labels container";
            return nullptr;
        }
        return container->getLabels();
    }

    scene::testing::TileFixture tiles;
    ReaderRig rig;
    std::unique_ptr<platform::egl::EglHost> host;
    graphics::device::GraphicsDeviceInfo info;
    std::shared_ptr<graphics::device::GraphicsDevice> device;
    ScopedTempDir assets{"varmo-poi-assets"};
    ScopedTempDir cache{"varmo-poi-cache"};
    std::unique_ptr<TestEngine> engine;
    std::shared_ptr<geometry::font::FontManager> fonts;
    std::shared_ptr<geometry::IGeometryManager> geometry;
    std::shared_ptr<geometry::style::ILabelStylesSet> labelSet;
    std::shared_ptr<geometry::reader::JsonTypeReaderToLabelsShape> reader;
};

// One document of one block of the fixture's category with the given labels
// (JSON objects) in one "point" group.
inline std::string pointDocument(std::vector<std::string> const& labels, std::string const& idType = "Cafe") {
    std::string list;
    for (auto const& label : labels) {
        list += (list.empty() ? "" : ",") + label;
    }
    return std::string(R"([{"category": ")") + kCategory + R"(", "groups": [{"idType": ")" + idType +
           R"(", "labelType": "point", "labels": [)" + list + "]}]}]";
}

}  // namespace varmo::test::poi
