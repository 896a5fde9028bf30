// Text a host hands in through the public API, as the engine takes it on a
// map view built by the controller, frames on the test clock: a text that
// is not UTF-8 still makes its POI or information window, each malformed
// sequence shown as U+FFFD and named once; and an information window's text
// of a mebibyte is laid out only as far as a screen can show it, with one
// warning naming the cut.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/LabelBridgeFixture.h"
#include "bridge/SolidHostImage.h"
#include "support/LogCapture.h"
#include "support/Prose.h"
#include "varmo/api/gui/GuiComponents.h"
#include "varmo/api/gui/GuiLayers.h"
#include "varmo/api/gui/GuiManager.h"
#include "varmo/api/gui/InfoWindow.h"
#include "varmo/api/label/LabelLayer.h"
#include "varmo/api/label/LabelManager.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/MapGuiManager.h"
#include "varmo/app/api/gui/GuiLayers.h"
#include "varmo/app/api/gui/InfoWindow.h"
#include "varmo/app/api/gui/component/IGuiComponent.h"
#include "varmo/geometry/font/TextFormat.h"

namespace varmo::test {
namespace {

using namespace label_bridge_test;
namespace gui = app::api::gui;

std::string const kReplacement = "\xEF\xBF\xBD";

class HostTextTest : public LabelBridgeTest {
protected:
    void populate() override {
        map = harness.map();
        ASSERT_NE(map, nullptr);
        guis = app::api::MapGuiManager::Get(engine.get(), view.get());
        ASSERT_NE(guis, nullptr);
    }

    // A window whose body carries one text of these parts, added at the
    // site's centre; answers the engine's window once it is built and
    // enabled, or has failed (null when neither happens).
    std::shared_ptr<gui::InfoWindow> addWindow(std::string const& name, std::vector<std::string> parts) {
        auto const window = sdk::InfoWindow::create(name);
        auto const label = sdk::GuiText::create("text");
        for (auto& part : parts) {
            label->addText(std::move(part), textStyle(28));
        }
        auto const body = sdk::GuiImage::create("body");
        body->setImage(solidHostImage(8, 8, 0xF0F0F0FFu));
        body->setImageSize({320, 80});
        body->setChild(label);
        window->setBody(body);
        window->setPosition(centre());
        map->getGuiManager()->infoWindowLayer()->addInfoWindow(window);
        auto const& layer = dynamic_cast<gui::InfoWindowLayer&>(*guis->getInfoWindowLayer());
        std::shared_ptr<gui::InfoWindow> built;
        harness.pumpUntil([&] {
            auto const found = layer.getInfoWindows().find("iw_" + name);
            built = found != layer.getInfoWindows().end() ? found->second : nullptr;
            return built && (built->isInitializeFailed() || built->isEnable());
        });
        return built;
    }

    std::shared_ptr<sdk::VarmoMap> map;
    std::shared_ptr<app::api::MapGuiManager> guis;
};

// What a window of a mebibyte costs is what one of a page costs: its text is
// cut to a page of characters where the host hands it in (said once for
// each call that cut), a line to the widest text image and the lines to the
// image's height, so both texts come out the same size, within the image a
// driver must take. One part is one line of text; several parts are a text
// box, with line breaks in one case.
TEST_F(HostTextTest, AWindowTextOfAMebibyteIsLaidOutOnlyAsFarAsAScreenCanShowIt) {
    struct Case {
        char const* what;
        std::size_t parts;
        std::size_t lineBreakEvery;  // characters; 0 for none
    };
    std::size_t const page = 4096;
    std::size_t const mebibyte = std::size_t{1} << 20;
    int windows = 0;
    for (auto const& c : {Case{"one part", 1, 0}, Case{"two parts", 2, 0}, Case{"two parts of short lines", 2, 40}}) {
        SCOPED_TRACE(c.what);
        auto const textOf = [&c](std::size_t bytes) {
            std::string text = prose(bytes);
            for (std::size_t at = c.lineBreakEvery; c.lineBreakEvery != 0 && at < text.size(); at += c.lineBreakEvery) {
                text[at] = '\n';
            }
            std::vector<std::string> parts;
            for (std::size_t i = 0; i < c.parts; ++i) {
                parts.push_back(text.substr(i * bytes / c.parts, bytes / c.parts));
            }
            return parts;
        };
        LogCapture log;
        auto const short_ = addWindow("page-" + std::to_string(++windows), textOf(page));
        ASSERT_NE(short_, nullptr);
        ASSERT_FALSE(short_->isInitializeFailed());
        EXPECT_EQ(log.count("after its first 4096 characters"), 0u) << "a page is shown as it is";
        auto const long_ = addWindow("mebibyte-" + std::to_string(++windows), textOf(mebibyte));
        ASSERT_NE(long_, nullptr);
        ASSERT_FALSE(long_->isInitializeFailed());
        // The first part keeps the page, the others are left empty.
        EXPECT_EQ(log.count("after its first 4096 characters"), c.parts);
        EXPECT_EQ(log.count("addText: GuiText \"text\": " + std::to_string(mebibyte / c.parts - page) +
                            " bytes of text cut, after its first 4096 characters"),
                  1u);

        auto const shortText = short_->findComponent("text");
        auto const longText = long_->findComponent("text");
        ASSERT_NE(shortText, nullptr);
        ASSERT_NE(longText, nullptr);
        EXPECT_EQ(longText->getViewSize().x, shortText->getViewSize().x);
        EXPECT_EQ(longText->getViewSize().y, shortText->getViewSize().y);
        EXPECT_GT(longText->getViewSize().x, 0.0f);
        EXPECT_LE(longText->getViewSize().x, static_cast<float>(geometry::font::kMaxTextImageSide));
        EXPECT_LE(longText->getViewSize().y, static_cast<float>(geometry::font::kMaxTextImageSide));
        harness.pumpFrames(2);
        EXPECT_EQ(log.count("after its first 4096 characters"), c.parts) << "said once, not every frame";
    }
}

// A text that is not UTF-8 made neither its POI nor its window ("fail to
// initialize" and no reason). Each malformed sequence is now shown as
// U+FFFD and the host hears once which object and where.
TEST_F(HostTextTest, TextThatIsNotUtf8MakesItsPoiAndItsWindowWithEachBadSequenceReplaced) {
    LogCapture log;
    std::string const bad = "Caf\xC3 \xFF\xFE ok";
    std::string const shown = "Caf" + kReplacement + " " + kReplacement + kReplacement + " ok";

    auto const manager = map->getLabelManager();
    manager->addPoiStyle(sdk::PoiStyle::create(
        "text", {sdk::PerLevelPoiStyle::createWithTextStyle(textPart({sdk::PoiTextLineStyle::create(textStyle(20))}),
                                                            0.0f, 0)}));
    auto const layer = manager->addLabelLayer(sdk::LabelLayerOptions::create(
        "layer", sdk::CompetitionType::None, sdk::CompetitionUnit::IconAndText, sdk::OrderingType::Rank, 10));
    ASSERT_NE(layer, nullptr);
    auto const options = sdk::PoiOptions::create("text");
    options->addText(sdk::PoiText::create(bad, 0));
    bool added = false;
    auto const made = layer->addPoi(options, centre(), [&](auto const&) { added = true; });
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(harness.pumpUntil([&] { return added && initialised(poi("layer", made->itemID())); }));
    auto const engineTexts = poi("layer", made->itemID())->getLabelData().texts.lines;
    ASSERT_EQ(engineTexts.size(), 1u);
    EXPECT_EQ(engineTexts[0].text, shown);
    EXPECT_EQ(log.count("POI \"" + made->itemID() +
                        "\": text line 0 is not UTF-8: 3 malformed sequences replaced by U+FFFD (the first at byte 3)"),
              1u);

    auto const window = addWindow("note", {bad});
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isInitializeFailed());
    EXPECT_TRUE(window->isEnable());
    auto const text = window->findComponent("text");
    ASSERT_NE(text, nullptr);
    EXPECT_GT(text->getViewSize().x, 0.0f);
    EXPECT_EQ(log.count("GUI text \"text\": part 0 is not UTF-8: 3 malformed sequences replaced by U+FFFD (the first "
                        "at byte 3)"),
              1u);
    EXPECT_EQ(log.count("fail to initialize"), 0u);
}

}  // namespace
}  // namespace varmo::test
