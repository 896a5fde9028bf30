// Map configurations over a real render view on Mesa: the lifecycle, layers
// from layer-description files, style requests, what an arriving shape or
// label style builds, font arrival, style changes and what disabling takes
// down. Content loading is scripted so that every request and completion is
// the test's to see; the style documents go through the real style reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "MapConfigTestSupport.h"
#include "app/AppTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/app/api/LayerOnOffAtTiltingManager.h"
#include "varmo/app/config/ViewFailureEvent.h"
#include "varmo/app/config/builder/LabelInfoMaker.h"
#include "varmo/app/config/builder/StyleResult.h"
#include "varmo/base/command/ICommand.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/IStyleManager.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/layer/ContentOption.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/W8qLayer.h"
#include "varmo/scene/layer/ZoneDetailLayer.h"
#include "varmo/scene/layer/ZoneLayer.h"
#include "varmo/scene/layer/policy/ILayerPolicy.h"
#include "varmo/scene/layer/policy/KeepingVisibleNode.h"
#include "varmo/scene/layer/policy/LayerPolicyOption.h"
#include "varmo/scene/node/camera/ICamera.h"

namespace varmo::test::config {
namespace {

using app::config::BaseMapConfig;
using app::config::LayerData;
using app::config::MapConfigBase;
using app::config::OverlayMapConfig;
using app::config::builder::StyleResult;
using scene::layer::ILayer;

// One tile-geometry layer through the tile reader, its content cached on
// disk only and loaded first.
constexpr const char* kVectorDescription = R"([
  {"type": "w8q", "min_level": 0, "max_level": 20, "check_frustum": true,
   "content": {"reader": "w8q_to_shape", "priority": "high", "disk_cache": true},
   "policy": {"type": "keeping_visible_node_zoom_in", "animation": {"type": "none"}}}
])";

// There is no content object here, so a label layer keeps the content type "unknown", and that is
// the name ReleaseDropsTheLayersAndTheirReaders sees removed for it.
constexpr const char* kLabelDescription = R"([{"type": "label", "min_level": 0, "max_level": 20}])";

// A policy that only counts how often its layer is reset.
class CountingPolicy : public base::object::ObjectBase<scene::layer::policy::ILayerPolicy> {
public:
    // The overrides other than reset do nothing or return a stored member, so installing this
    // policy loads no tiles and a test sees resets alone.
    void enable() override {}
    void disable() override {}
    void extractVisibleShape(scene::traverser::IShapeCollector*) override {}
    void reset() override { ++resets; }
    std::shared_ptr<content::ILazyCacheUpdator> const& getCacheUpdator() const override { return updator; }
    void setLayer(ILayer*) override {}
    scene::layer::policy::LayerPolicyOption const& getOption() const override { return option; }
    void updateTile(scene::terrain::TileKey const&, std::shared_ptr<scene::node::shape::IShape> const&) override {}

    int resets = 0;
    // The getter returns a reference, so the pointer has to live in a member; a local would
    // dangle. It stays null.
    std::shared_ptr<content::ILazyCacheUpdator> updator;
    scene::layer::policy::LayerPolicyOption option;
};

// Lets a test ask for the URL choice on its own.
class UriProbe : public BaseMapConfig {
public:
    using BaseMapConfig::BaseMapConfig;
    using BaseMapConfig::_getUri;
};

// Tests here follow one path: make builds and initialises a configuration, enable turns its style
// addresses into recorded requests, and arrive completes one of them with a style document. The
// effects are then read from the scene, the passes, the label manager and the configuration's own
// tables.
class MapConfigTest : public MapConfigFixture {
protected:
    void SetUp() override {
        MapConfigFixture::SetUp();
        // A skip or a fatal failure inside the base SetUp returns from that function alone, so it
        // has to be checked here before the view and the engine are used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // This comes before a test makes a configuration, so that reader registrations and style
        // requests land in contents from the start.
        useScriptedContent();
        writeDescription("vector", kVectorDescription);
        writeDescription("label", kLabelDescription);
    }

    geometry::IGeometryManager& geometry() const { return *rig.view->getGeometryManager(); }
    std::shared_ptr<scene::label::ILabelManager> const& labels() const {
        return geometry().getLabelManager();
    }

    // Delivers the style document to the last request of the address.
    bool arrive(MapConfigBase& config, std::string const& url, std::string const& document) {
        long const index = requestOf(url);
        // A fatal assertion needs a function that returns void, so this one is non-fatal and the
        // next line guards the index itself. A negative index converted to size_t would become a
        // huge one. The result is also false when the request has been cancelled.
        EXPECT_GE(index, 0) << url;
        return index >= 0 && contents->deliver(std::size_t(index), style(config, document));
    }
};

// ---- lifecycle ---------------------------------------------------------------

TEST_F(MapConfigTest, RepeatedLifecycleCallsAreIgnoredAndReleaseDisablesFirst) {
    app::config::ViewControlData control;
    // Built directly and not through make, because make would initialise it. The enabled flag
    // still flips, but without layers there is nothing to request.
    BaseMapConfig idle(engine.get(), rig.view.get(), control, "default");
    idle.enable();
    EXPECT_TRUE(idle.isEnable());
    EXPECT_TRUE(contents->requests.empty()) << "a configuration never initialised has nothing to ask for";
    idle.release();
    EXPECT_TRUE(idle.isEnable()) << "release is ignored before initialize";
    // Since release had no effect, disable is what turns this configuration off before it goes out
    // of scope.
    idle.disable();

    auto const config = make({layerData("roads", "vector", "vector", {{"default", "https://s.test/roads.json"}})});
    EXPECT_EQ(config->getName(), "base");
    app::config::ConfigData other;
    other.name = "other";
    other.layers.push_back(layerData("rails", "vector", "vector"));
    // A second initialize is ignored as a whole: neither the name nor the new layer is taken over.
    config->initialize(other);
    EXPECT_EQ(config->getName(), "base");
    EXPECT_EQ(scene()->getLayer("rails"), nullptr);

    config->enable();
    config->enable();
    // Two enable calls give one request; the second finds the configuration enabled and does
    // nothing.
    ASSERT_EQ(contents->requests.size(), 1u);
    config->disable();
    EXPECT_TRUE(contents->requests[0].command->isCancelled());
    EXPECT_FALSE(config->isEnable());
    config->disable();
    config->enable();
    // The repeated disable changes nothing, and enabling again asks afresh, because the first
    // request was cancelled and cannot complete any more.
    ASSERT_EQ(contents->requests.size(), 2u);

    // Released while enabled and with a request still pending: the cancelled second request shows
    // that the disabling part ran, and the missing layer that the releasing part did.
    config->release();
    EXPECT_FALSE(config->isEnable());
    EXPECT_TRUE(contents->requests[1].command->isCancelled());
    EXPECT_EQ(scene()->getLayer("roads"), nullptr);
    // A copy, not a reference, so the second release is compared with the list as it was after the
    // first.
    auto const removed = contents->removed;
    config->release();
    EXPECT_EQ(contents->removed, removed);
    EXPECT_THROW((void)config->toString(), std::logic_error);
}

TEST_F(MapConfigTest, InitializeRegistersTheStyleReaderSplitsTheLayersAndSetsTheLabelPassEntries) {
    auto const label = addPass("label");
    auto const label2 = addPass("label");
    auto const background = addPass("label_bg");
    auto const foreground = addPass("label_fg");
    std::string const labelId = labels()->getId();
    // An entry for the label manager is put in beforehand with order 5, to show that initialising
    // replaces it and does not add a second one. The unrelated entry must survive.
    label->addLayerInfo({labelId, 5});
    label->addLayerInfo({"other", 1});
    foreground->addLayerInfo({labelId + "_fg", 7});

    auto const config = make({layerData("roads", "vector", "vector", {{"default", "https://s.test/roads.json"}}),
                              layerData("names", "label", "label", {{"default", "https://s.test/names.json"}})});

    ASSERT_FALSE(contents->added.empty());
    // The style reader has to be registered before the layers' own readers, so it is the first
    // name recorded.
    EXPECT_EQ(contents->added.front(), "styleReader");
    EXPECT_EQ(config->getStyleReader()->getContentType().getName(), "styleReader");
    EXPECT_EQ(config->getShapeLayerTable().count("roads"), 1u);
    EXPECT_EQ(config->getShapeLayerTable().count("names"), 0u);
    EXPECT_EQ(config->getLabelLayerTable().count("names"), 1u);
    EXPECT_EQ(config->getShapeStyleUrlTable().count("names"), 0u);
    EXPECT_EQ(config->getLabelStyleUrlTable().count("names"), 1u);
    EXPECT_EQ(config->getStyleKeyTable().count("names"), 0u) << "label layers have no style key";
    EXPECT_EQ(config->getLabelTileUriTable().count("names"), 1u);
    EXPECT_EQ(config->getTileUriTable().count("roads"), 1u);

    // Entries read as id and order. In the first pass "other:1" stays and the label manager's 5
    // becomes 100; the second pass of the same name gets the entry too. The background and
    // foreground passes use the id with "_bg" and "_fg" added.
    EXPECT_EQ(entriesOf(label), (std::vector<std::string>{"other:1", labelId + ":100"}));
    EXPECT_EQ(entriesOf(label2), (std::vector<std::string>{labelId + ":100"}));
    EXPECT_EQ(entriesOf(background), (std::vector<std::string>{labelId + "_bg:100"}));
    EXPECT_EQ(entriesOf(foreground), (std::vector<std::string>{labelId + "_fg:100"}));
}

// ---- layer infos -----------------------------------------------------------

TEST_F(MapConfigTest, EveryDescriptionEntryMakesALayerOfTheEntryId) {
    writeDescription("twice", R"([
      {"type": "w8q", "content": {"reader": "w8q_to_shape", "priority": "high", "disk_cache": true}},
      {"type": "w8q", "suffix_name": "night", "content": {"reader": "w8q_to_shape"}}])");
    auto const config = make({layerData("roads", "vector", "twice")});

    auto const first = config->getShapeLayerTable().at("roads");
    auto const second = scene()->getLayer("roads");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second) << "the table keeps the first, the scene got both";
    EXPECT_EQ(first->getTerrain(), terrain);
    EXPECT_EQ(second->getId(), "roads");
    // The layer type is joined with the suffix of the later entry. The first entry has no suffix
    // and would give plain "vector", so the later entry overwrites the key, although the layer
    // table keeps the earlier layer.
    EXPECT_EQ(config->getStyleKeyTable().at("roads"), "vector_night");
    EXPECT_EQ(std::count(contents->added.begin(), contents->added.end(), "roads"), 2);
}

// Four descriptions separate the cases: a full content object, none at all, one naming an unknown
// reader, and one cached in memory only. The unknown reader must leave the layer exactly as if it
// had no content object, apart from the warning.
TEST_F(MapConfigTest, TheContentObjectGivesTheReaderTheContentOptionAndThePolicy) {
    writeDescription("plain", R"([{"type": "w8q", "min_level": 2, "max_level": 9}])");
    writeDescription("odd", R"([{"type": "w8q", "min_level": 2, "max_level": 9,
                                 "content": {"reader": "nonesuch", "disk_cache": true},
                                 "policy": {"type": "keeping_visible_node_zoom_in"}}])");
    writeDescription("memory", R"([{"type": "w8q", "content": {"reader": "w8q_to_shape",
                                     "priority": "low", "memory_cache": true, "disk_cache": false},
                                    "policy": {"type": "keeping_visible_node_zoom_in"}}])");
    LogCapture log;
    auto const config = make({layerData("roads", "vector", "vector"), layerData("plain", "vector", "plain"),
                              layerData("odd", "vector", "odd"), layerData("memory", "vector", "memory")});

    struct Expected {
        std::string id;
        // Whether a usable reader was found. The group, the policy and the reader registration
        // checked below all depend on it.
        bool content;
        std::string contentType;
        int priority;
        int diskCache;
        bool memoryCache;
        int minLevel;
        int maxLevel;
    };
    // "high" is 0, "low" is 2 and the default is 1; a disk cache is 0 and none is -1. The rows
    // with a usable reader report levels 3 to 17, even though the vector description says 0 to 20,
    // while the other two keep their description's 2 to 9.
    std::vector<Expected> const cases{
        {"roads", true, "roads", 0, 0, false, 3, 17},
        {"plain", false, "unknown", 1, -1, false, 2, 9},
        {"odd", false, "unknown", 1, -1, false, 2, 9},
        {"memory", true, "memory", 2, -1, true, 3, 17},
    };
    for (auto const& c : cases) {
        auto const layer = config->getShapeLayerTable().at(c.id);
        auto const& option = layer->getContentOption();
        EXPECT_EQ(option.contentType, c.contentType) << c.id;
        EXPECT_EQ(option.priority, c.priority) << c.id;
        EXPECT_EQ(option.diskCacheType, c.diskCache) << c.id;
        EXPECT_EQ(option.memoryCache, c.memoryCache) << c.id;
        EXPECT_EQ(option.group, c.content ? c.id : std::string("default")) << c.id;
        EXPECT_EQ(layer->getMinLevel(), c.minLevel) << c.id;
        EXPECT_EQ(layer->getMaxLevel(), c.maxLevel) << c.id;
        // The odd description names a policy, yet gets none, because its reader is unknown.
        EXPECT_EQ(std::dynamic_pointer_cast<scene::layer::policy::KeepingVisibleNode>(layer->getPolicy()) != nullptr,
                  c.content)
            << c.id;
        EXPECT_EQ(std::count(contents->added.begin(), contents->added.end(), c.id), c.content ? 1 : 0) << c.id;
        EXPECT_NE(layer->getContentUriFunc(), nullptr) << c.id << ": every shape layer gets the address function";
        EXPECT_EQ(scene()->getLayer(c.id), layer) << c.id;
    }
    EXPECT_TRUE(log.contains("layer odd: no reader for the key \"nonesuch\""));
    // One line for four layers: a description without a content object is no mistake and stays
    // silent.
    EXPECT_EQ(log.count("no reader for the key"), 1u);
}

TEST_F(MapConfigTest, TheTerrainLayerIsTheLastLayerOfTheTerrainEntry) {
    // Two entries make two layers of one id, which is what tells the first from the last below.
    writeDescription("terrain_vector", R"([{"type": "w8q"}, {"type": "w8q", "suffix_name": "b"}])");
    auto data = layerData("ground", "vector", "terrain_vector");
    data.terrain = true;
    auto const config = make({data});
    EXPECT_EQ(terrain->getTerrainLayer(), scene()->getLayer("ground"));
    // The layer table keeps the first layer made while the terrain and the scene end up with the
    // second, so the two must differ.
    EXPECT_NE(terrain->getTerrainLayer(), config->getShapeLayerTable().at("ground"));
}

// The group is recorded while the detail layer is being made, under the id in its relatedLayer.
// The zone must therefore stand earlier in the layer list; one that is missing is not waited for.
TEST_F(MapConfigTest, AZoneDetailRecordsOnlyWhenItsZoneCameFirst) {
    writeDescription("zone", R"([{"type": "w8q"}])");
    writeDescription("zone-detail", R"([{"type": "w8q"}])");
    auto detail = layerData("inside", "vector", "zone-detail");
    detail.relatedLayer = "zones";
    auto const early = make({detail});
    EXPECT_TRUE(early->getZoneGroupTable().empty()) << "a detail before its zone records nothing";

    auto const inOrder = make({layerData("zones", "vector", "zone"), detail});
    EXPECT_EQ(inOrder->getZoneGroupTable().size(), 1u);
    ASSERT_EQ(inOrder->getZoneGroupTable().count("zones"), 1u);
    // The group holds the very layers the scene holds.
    auto const& group = inOrder->getZoneGroupTable().at("zones");
    // The local hides the fixture's scene() for the rest of the test. In front of "::" the name
    // still means the namespace, because lookup there ignores variables.
    auto const& scene = *rig.view->getSceneManager();
    ASSERT_NE(group.zoneLayer, nullptr);
    ASSERT_NE(group.zoneDetail, nullptr);
    EXPECT_EQ(dynamic_cast<scene::layer::ZoneLayer*>(group.zoneLayer.get()),
              dynamic_cast<scene::layer::ZoneLayer*>(scene.getLayer("zones").get()));
    EXPECT_EQ(dynamic_cast<scene::layer::ZoneDetailLayer*>(group.zoneDetail.get()),
              dynamic_cast<scene::layer::ZoneDetailLayer*>(scene.getLayer("inside").get()));
    // Two failed casts are both null and would compare equal, so the cast itself has to be shown
    // to succeed.
    EXPECT_NE(dynamic_cast<scene::layer::ZoneDetailLayer*>(group.zoneDetail.get()), nullptr);
    inOrder->release();
    EXPECT_TRUE(inOrder->getZoneGroupTable().empty());
}

TEST_F(MapConfigTest, AMissingOrBrokenDescriptionMakesNoLayerAndItsStyleIsIgnored) {
    // Cut off in the middle of a value, so it does not parse. The description called "missing" is
    // simply not written.
    writeDescription("broken", "[ {\"type\": ");
    auto const config = make({layerData("ghost", "vector", "missing", {{"default", "https://s.test/ghost.json"}}),
                              layerData("broken", "vector", "broken", {{"default", "https://s.test/broken.json"}})});
    EXPECT_EQ(scene()->getLayer("ghost"), nullptr);
    EXPECT_EQ(scene()->getLayer("broken"), nullptr);
    EXPECT_TRUE(config->getShapeLayerTable().empty());

    config->enable();
    ASSERT_EQ(contents->requests.size(), 2u) << "their styles are still asked for";
    std::string const document = R"({"category_list": [{"id": "a", "type": "line"}]})";
    // True means that the request was live and the result was handed over. The configuration then
    // finds no layer under that id and drops the style: no category, no sub-layer, no draw
    // request.
    EXPECT_TRUE(arrive(*config, "https://s.test/ghost@2x-2x.json", document));
    EXPECT_TRUE(arrive(*config, "https://s.test/broken@2x-2x.json", document));
    EXPECT_TRUE(config->getCategoryInfoTable().empty());
    EXPECT_EQ(scene()->getLayer("a"), nullptr);
    EXPECT_EQ(engine->drawRequests, 0);
    // Asking for the styles of an id without a set of its own returns the default set, so equality
    // with it means that nothing was registered.
    EXPECT_EQ(geometry().getStyleManager()->getStylesSet("ghost"), geometry().getStyleManager()->getDefaultStylesSet());
}

// A layer its description does not make reaches the view's listeners as a
// failure of content the built document names, once per description, naming
// the description and why; the log alone is not where a host looks.
TEST_F(MapConfigTest, ALayerItsDescriptionDoesNotMakeIsReportedOncePerDescription) {
    writeDescription("broken", "[ {\"type\": ");
    writeDescription("scalar", "[ 7 ]");
    writeDescription("odd", R"([{"type": "w8q", "content": {"reader": "nonesuch"}}])");
    // Past the parser's nesting limit, which throws.
    writeDescription("deep", std::string(1001, '[') + std::string(1001, ']'));
    // Holds copies of the strings, so the reports do not depend on the event once the listener has
    // returned.
    struct Report {
        std::string address;
        std::string reason;
        bool content;
    };
    std::vector<Report> reports;
    auto const listener =
        base::functional::MakeDelegate<void(base::event::Event const&)>([&](base::event::Event const& event) {
            // The listener is registered for this event type alone, which is what makes the
            // unchecked downcast valid.
            auto const& failure = static_cast<app::config::ViewFailureEvent const&>(event);
            reports.push_back({failure.address, failure.reason, failure.content});
        });
    // Has to be in place before make, because the failures are raised while the configuration
    // initialises.
    rig.view->addEventListener(app::config::ViewFailureEvent::kType, listener);
    // Eight layers lead to six reports: "roads" is sound, and "odd" and "odd2" share one
    // description, which is reported once, under the first layer's name.
    auto const config =
        make({layerData("roads", "vector", "vector"), layerData("ghost", "vector", "missing"),
              layerData("broken", "vector", "broken"), layerData("scalar", "vector", "scalar"),
              layerData("odd", "vector", "odd"), layerData("odd2", "vector", "odd"),
              layerData("names", "label", "absent"), layerData("deep", "vector", "deep")});
    // The listener writes to a local captured by reference, so it must come off the view before
    // the test body ends.
    rig.view->removeEventListener(app::config::ViewFailureEvent::kType, listener);

    struct Expected {
        std::string description;
        std::string reason;
    };
    std::vector<Expected> const expected{
        {"missing", "layer ghost: no usable layer description"},
        {"broken", "layer broken: no usable layer description: not JSON (* Line 1, Column 12 Syntax error"},
        {"scalar", "layer scalar: a description entry is not an object"},
        {"odd", "layer odd: no reader for the key \"nonesuch\""},
        {"absent", "layer names: no usable layer description: no such file"},
        {"deep", "layer deep: no usable layer description: not JSON (Exceeded stackLimit"},
    };
    // Fatal, because the loop indexes reports by the length of expected. The order matters too:
    // reports come in the order of the layers.
    ASSERT_EQ(reports.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].description);
        EXPECT_EQ(reports[i].address, "svc/config/layers/" + expected[i].description);
        // Finding the text at position 0 is a prefix test; the parser's message may go on after
        // the part written here.
        EXPECT_EQ(reports[i].reason.rfind(expected[i].reason, 0), 0u) << reports[i].reason;
        EXPECT_TRUE(reports[i].content);
    }
    EXPECT_NE(scene()->getLayer("roads"), nullptr);
    EXPECT_EQ(scene()->getLayer("ghost"), nullptr);
    config->release();
}

// ---- style requests ----------------------------------------------------------

TEST_F(MapConfigTest, TheStyleUrlCarriesTheScaleSuffixBeforeItsLastDot) {
    struct Case {
        std::map<std::string, std::string> styles;
        std::string styleId;
        std::string labelScale;
        std::string url;  // empty: nothing is requested
    };
    // The address is chosen first: the entry of the style id, or else "default". Then "@2x" and
    // the label scale go in before the last dot, so "n.json" with "-3x" becomes "n@2x-3x.json". A
    // map with neither entry yields no request.
    std::vector<Case> const cases{
        {{{"default", "https://s.test/style/day.json"}}, "default", "-2x", "https://s.test/style/day@2x-2x.json"},
        {{{"default", "https://maps.test/style"}}, "default", "-2x", "https://maps@2x-2x.test/style"},
        {{{"default", "https://s.test/d.json"}, {"night", "https://s.test/n.json"}}, "night", "-3x",
         "https://s.test/n@2x-3x.json"},
        {{{"default", "https://s.test/d.json"}}, "night", "-1.5x", "https://s.test/d@2x-1.5x.json"},
        {{{"day", "https://s.test/d.json"}}, "night", "-2x", ""},
        {{}, "default", "-2x", ""},
    };
    int index = 0;
    for (auto const& c : cases) {
        // The configurations of all rows stay on the same view, so each row needs a layer id of
        // its own.
        std::string const id = "layer" + std::to_string(index++);
        app::config::ViewControlData control;
        auto config = std::make_shared<BaseMapConfig>(engine.get(), rig.view.get(), control, c.styleId);
        // Set before enable, because the address is put together when the request is made.
        config->setLabelScale(c.labelScale);
        configs.push_back(config);
        app::config::ConfigData data;
        data.layers.push_back(layerData(id, "vector", "vector", c.styles));
        config->initialize(data);
        // Taken after initialize, so the difference below is what enable alone asked for.
        std::size_t const before = contents->requests.size();
        LogCapture log;
        config->enable();
        if (c.url.empty()) {
            // Without a usable entry the address is the word "nullAddress", which has no path. It
            // is refused with a log line and never reaches the content manager.
            EXPECT_EQ(contents->requests.size(), before) << id;
            EXPECT_TRUE(log.contains("unusable style address: address has no path: nullAddress")) << id;
        } else {
            ASSERT_EQ(contents->requests.size(), before + 1) << id;
            EXPECT_EQ(contents->requests.back().option.uri.getUri(), c.url) << id;
        }
    }

    // Never initialised: the choice depends only on the style id given here and the map passed in.
    // The id's own entry wins, then "default", and otherwise "nullAddress" comes back, also for an
    // empty map.
    UriProbe probe(engine.get(), rig.view.get(), app::config::ViewControlData{}, "night");
    EXPECT_EQ(probe._getUri({{"default", "d"}, {"night", "n"}}), "n");
    EXPECT_EQ(probe._getUri({{"default", "d"}}), "d");
    EXPECT_EQ(probe._getUri({{"day", "x"}}), "nullAddress");
    EXPECT_EQ(probe._getUri({}), "nullAddress");
}

TEST_F(MapConfigTest, ShapeAndLabelStylesAreRequestedWithTheirOwnTimeOuts) {
    auto const config = make({layerData("roads", "vector", "vector", {{"default", "https://s.test/roads.json"}}),
                              layerData("names", "label", "label", {{"default", "https://s.test/names.json"}})});
    config->enable();
    ASSERT_EQ(contents->requests.size(), 2u);
    // The two kinds of style differ in the time-out alone, 10000 for shapes and 5000 for labels.
    // The priority, disk caching, absence of memory caching and style reader are the same, so one
    // loop checks both.
    for (auto const& [url, timeout] : std::map<std::string, int>{{"https://s.test/roads@2x-2x.json", 10000},
                                                                 {"https://s.test/names@2x-2x.json", 5000}}) {
        long const index = requestOf(url);
        ASSERT_GE(index, 0) << url;
        auto const& request = contents->requests[std::size_t(index)];
        EXPECT_EQ(request.option.timeout, timeout) << url;
        EXPECT_EQ(request.option.priority, 0) << url;
        EXPECT_EQ(request.option.cacheType, 1) << url;
        EXPECT_FALSE(request.option.memoryCache) << url;
        EXPECT_EQ(request.option.contentType, content::ContentType("styleReader")) << url;
        EXPECT_EQ(request.updator, nullptr) << url;
    }
    // One pending command per layer. A handled shape or label style takes its command out again,
    // which later tests check by the empty table.
    EXPECT_EQ(config->getStyleCommandTable().size(), 2u);
}

// ---- shape style arrival -----------------------------------------------------

constexpr const char* kRoadStyle = R"({
  "font_set": {"a": "Road Sans"},
  "category_list": [
    {"id": "bridge", "type": "vector-mesh", "z_order": 30},
    {"id": "poi", "type": "label", "z_order": 40, "clickable": true, "group": "L0", "competition": "upper"},
    {"id": "street", "type": "line", "z_order": 10},
    {"id": "relief", "type": "raster-mesh", "z_order": 5}]})";

// One document with four kinds of category drives everything a shape style builds: styles sets, a
// font request, sub-layers, pass entries, a label policy and the category record. The layer is
// shown and one frame requested.
TEST_F(MapConfigTest, AShapeStyleBuildsSubLayersPassEntriesAndPoliciesAndShowsTheLayer) {
    auto const vector = addPass("vector");
    auto const outline = addPass("vector_outline");
    auto const overlay = addPass("vector_overlay");
    auto const config = make({layerData("roads", "vector", "vector", {{"default", "https://s.test/roads.json"}})});
    auto const layer = scene()->getLayer("roads");
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->getEnable()) << "off until its style arrives";
    config->enable();
    ASSERT_TRUE(arrive(*config, "https://s.test/roads@2x-2x.json", kRoadStyle));

    auto const& styles = geometry().getStyleManager();
    auto const& labelStyles = geometry().getLabelStyleManager();
    EXPECT_NE(styles->getStylesSet("roads"), styles->getDefaultStylesSet());
    EXPECT_EQ(styles->getStylesSet("roads")->getName(), "roads");
    EXPECT_NE(labelStyles->getStylesSet("roads"), labelStyles->getDefaultStylesSet());
    ASSERT_EQ(fonts->loads.size(), 1u);
    EXPECT_EQ(fonts->loads[0].first, "Road Sans");
    // The table maps a font name to the ids of the callbacks waiting for it. Disabling needs these
    // ids to cancel the loads.
    EXPECT_EQ(config->getFontCallbackTable().at("Road Sans").count(fonts->loads[0].second), 1u);

    // Ordered by z_order, not by place in the document, where the bridge comes first.
    EXPECT_EQ(entriesOf(vector), (std::vector<std::string>{"relief:5", "street:10", "bridge:30"}));
    // A vector mesh gives two sub-layers: its own and one with "_outline" added, which goes to the
    // outline pass with the same order, 30.
    EXPECT_EQ(entriesOf(outline), (std::vector<std::string>{"bridge_outline:30"}));
    // A base configuration has no pass suffix, so this pass stays empty; the overlay test below
    // shows the opposite.
    EXPECT_TRUE(entriesOf(overlay).empty());
    for (auto const& [id, zOrder] : std::map<std::string, int>{
             {"bridge", 30}, {"bridge_outline", 30}, {"street", 10}, {"relief", 5}, {"poi", 0}}) {
        auto const subLayer = scene()->getLayer(id);
        ASSERT_NE(subLayer, nullptr) << id;
        // The label sub-layer has no pass entry, and the 0 listed for it is a filler; its order is
        // checked on the policy instead.
        if (id != "poi") {
            EXPECT_EQ(subLayer->getZOrder(), zOrder) << id;
        }
    }
    EXPECT_NE(std::dynamic_pointer_cast<scene::layer::RasterMeshSubLayer>(scene()->getLayer("relief")), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<scene::layer::LabelSubLayer>(scene()->getLayer("poi")), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<scene::layer::RasterMeshSubLayer>(scene()->getLayer("street")), nullptr);

    auto const& policy = labels()->getPolicy("poi");
    ASSERT_NE(policy, nullptr);
    auto const& data = policy->getPolicyData();
    EXPECT_EQ(data.competitionType, app::config::builder::LabelInfoMaker::GetPoiCompetitionType("upper"));
    EXPECT_EQ(data.competitionUnit, 0);
    // The category names no collection, for which MakePolicyData would give 1; the registered
    // policy holds 0.
    EXPECT_EQ(data.collectionType, 0);
    EXPECT_EQ(data.sorterType, 0);
    EXPECT_EQ(data.zOrder, 40);
    EXPECT_TRUE(data.clickable);
    // Comes from the group "L0". The clickable test below shows that "L1" leaves it false.
    EXPECT_TRUE(data.secondGroup);
    EXPECT_EQ(config->getLabelPolicyTable().at("poi"), policy);

    auto const& info = config->getCategoryInfoTable().at("roads");
    EXPECT_EQ(info.name, "roads");
    // This list and the pass names below run in parallel: index 1 says that "bridge_outline" sits
    // in "vector_outline". They follow the document's order, with the outline right after its
    // mesh. Labels have a list of their own, since they sit in no such pass.
    EXPECT_EQ(info.subLayerIds, (std::vector<std::string>{"bridge", "bridge_outline", "street", "relief"}));
    EXPECT_EQ(info.passNames, (std::vector<std::string>{"vector", "vector_outline", "vector", "vector"}));
    EXPECT_EQ(info.labelLayerIds, (std::vector<std::string>{"poi"}));

    EXPECT_TRUE(layer->getVisible());
    EXPECT_TRUE(layer->getEnable());
    // One redraw for the whole style, however many categories it brings.
    EXPECT_EQ(engine->drawRequests, 1);
    EXPECT_TRUE(config->getStyleCommandTable().empty());
}

TEST_F(MapConfigTest, OverlayCategoriesOtherThanMeshesAndLabelsGoToTheSuffixedPass) {
    auto const vector = addPass("vector");
    auto const overlay = addPass("vector_overlay");
    auto const config = make<OverlayMapConfig>(
        {layerData("roads", "vector", "vector", {{"default", "https://s.test/roads.json"}})}, "default", true,
        "_overlay");
    config->enable();
    ASSERT_TRUE(arrive(*config, "https://s.test/roads@2x-2x.json", kRoadStyle));
    // The mesh keeps the plain "vector" pass. The line and the raster mesh go to the pass named by
    // the layer type plus the configuration's suffix, "vector" and "_overlay".
    EXPECT_EQ(entriesOf(vector), (std::vector<std::string>{"bridge:30"}));
    EXPECT_EQ(entriesOf(overlay), (std::vector<std::string>{"relief:5", "street:10"}));
}

TEST_F(MapConfigTest, ALabelIsClickableOnlyWhenItsCategoryAndTheViewAre) {
    std::string const document = R"({"category_list": [
        {"id": "shops", "type": "label", "clickable": true, "group": "L1"},
        {"id": "hills", "type": "label", "clickable": false, "group": "L0"}]})";
    // Both view settings are needed: "shops" follows the view because its category allows clicks,
    // while "hills" stays off either way.
    for (bool const viewClickable : {true, false}) {
        auto const config = make({layerData("roads", "vector", "vector", {{"default", "https://s.test/roads.json"}})},
                                 "default", viewClickable);
        config->enable();
        ASSERT_TRUE(arrive(*config, "https://s.test/roads@2x-2x.json", document));
        auto const& shops = config->getLabelPolicyTable().at("shops")->getPolicyData();
        auto const& hills = config->getLabelPolicyTable().at("hills")->getPolicyData();
        EXPECT_EQ(shops.clickable, viewClickable);
        EXPECT_FALSE(hills.clickable);
        EXPECT_FALSE(shops.secondGroup);
        EXPECT_TRUE(hills.secondGroup);
        // The next round uses the same layer and label ids on the same view, so this configuration
        // has to be gone first. The policies are read before this point, because releasing also
        // takes them down.
        config->release();
    }
}

TEST_F(MapConfigTest, ARasterLayerGoesAfterTheEntriesItsPassesHold) {
    auto const first = addPass("raster");
    auto const second = addPass("raster");
    first->addLayerInfo({"sea", 200});
    second->addLayerInfo({"land", 50});
    // The layer type "raster" chooses this path, not the description, which is the ordinary vector
    // one.
    auto const config = make({layerData("sat", "raster", "vector", {{"default", "https://s.test/sat.json"}})});
    config->enable();
    ASSERT_TRUE(arrive(*config, "https://s.test/sat@2x-2x.json", kRoadStyle));

    // The layer is placed 10 above the highest order each pass already holds: 200 gives 210 in the
    // first and 50 gives 60 in the second. Two passes of one name are counted separately.
    EXPECT_EQ(entriesOf(first), (std::vector<std::string>{"sea:200", "sat:210"}));
    EXPECT_EQ(entriesOf(second), (std::vector<std::string>{"land:50", "sat:60"}));
    auto const layer = scene()->getLayer("sat");
    // A layer has a single order of its own, and it ends up with the second pass's 60, not with
    // 210.
    EXPECT_EQ(layer->getZOrder(), 60);
    EXPECT_TRUE(layer->getVisible());
    EXPECT_TRUE(layer->getEnable());
    EXPECT_TRUE(fonts->loads.empty()) << "a raster style brings no fonts, sets or categories";
    EXPECT_EQ(geometry().getStyleManager()->getStylesSet("sat"), geometry().getStyleManager()->getDefaultStylesSet());
    EXPECT_EQ(scene()->getLayer("bridge"), nullptr);
    EXPECT_TRUE(config->getCategoryInfoTable().empty());
    // Unlike the shape and label paths, this one leaves its command in the table and asks for no
    // redraw.
    EXPECT_EQ(config->getStyleCommandTable().count("sat"), 1u) << "kept until the next disable";
    EXPECT_EQ(engine->drawRequests, 0);
}

// A style marked for one tilt state, whole or by category, is handed to the
// view's tilt switch when it arrives, and the switch applies it at once.
TEST_F(MapConfigTest, StylesMarkedForATiltStateFeedTheViewsTiltSwitch) {
    addPass("vector");
    addPass("vector_outline");
    auto const viewManager = std::make_shared<appevent::RegistryViewManager>();
    engine->setViewManager(rig.view.get(), viewManager);
    auto const tilts = std::make_shared<app::api::LayerOnOffAtTiltingManager>(engine.get(), rig.view.get());
    // The styles reach the tilt switch through the view manager, so it must be registered and
    // enabled before the first style arrives.
    viewManager->addApiManager(tilts);
    tilts->enable();

    auto const config = make({layerData("roads", "vector", "vector", {{"default", "https://s.test/roads.json"}}),
                              layerData("towers", "vector", "vector", {{"default", "https://s.test/towers.json"}})});
    config->enable();
    ASSERT_TRUE(arrive(*config, "https://s.test/roads@2x-2x.json", R"({"category_list": [
        {"id": "bridge", "type": "vector-mesh", "visible_on_tilt": "top-view-only"},
        {"id": "poi", "type": "label", "visible_on_tilt": "tilt-only"},
        {"id": "street", "type": "line"}]})"));
    ASSERT_TRUE(arrive(*config, "https://s.test/towers@2x-2x.json", R"({"category_list": [
        {"id": "tower", "type": "line", "visible_on_tilt": "tilt-only"}]})"));

    auto const& sets = tilts->getSets();
    // "towers" is listed beside its sub-layer because its one category is marked. "roads" is not
    // listed, since its categories are marked differently and "street" not at all.
    EXPECT_EQ(sets.tiltedLayers, (std::set<std::string>{"tower", "towers"}));
    // The outline goes with its mesh, although the document marks the bridge alone.
    EXPECT_EQ(sets.untiltedLayers, (std::set<std::string>{"bridge", "bridge_outline"}));
    EXPECT_EQ(sets.tiltedLabels, (std::set<std::string>{"poi"}));
    EXPECT_TRUE(sets.untiltedLabels.empty());

    auto const shown = [this](char const* name) {
        auto const layer = scene()->getLayer(name);
        EXPECT_NE(layer, nullptr) << name;
        // The null test comes first, so a missing layer counts as not shown and is not
        // dereferenced after the failed check above.
        return layer && layer->getVisible() && layer->getEnable();
    };
    struct Step {
        double degrees;
        bool tilted;
    };
    // Returning to 0 after 40 shows that the switch also works backwards, restoring what the tilt
    // had hidden.
    for (auto const step : {Step{0, false}, Step{40, true}, Step{0, false}}) {
        SCOPED_TRACE(step.degrees);
        auto const& camera = scene()->getCamera();
        // A rotation quaternion uses half the angle, so degrees are multiplied by pi over 360 and
        // not 180: 40 degrees give about 0.349 radians, and the turn about the x axis is (0.342,
        // 0, 0, 0.940).
        double const half = step.degrees * std::numbers::pi / 360.0;
        camera->setOrientation({std::sin(half), 0.0, 0.0, std::cos(half)});
        // The new orientation takes effect with this call. The checks follow directly, without
        // running a frame, so the switch must have reacted by then.
        camera->updateTransform();
        EXPECT_EQ(shown("towers"), step.tilted) << "the whole layer is for tilted views";
        EXPECT_EQ(shown("tower"), step.tilted);
        EXPECT_EQ(shown("bridge"), !step.tilted);
        EXPECT_EQ(shown("bridge_outline"), !step.tilted);
        EXPECT_TRUE(shown("roads")) << "not marked";
        // Labels are switched through their policy, not through a layer, hence the different
        // check.
        EXPECT_EQ(labels()->getPolicy("poi")->getVisible(), step.tilted);
    }
    tilts->release();
}

// The same document as for the shape layer, but a label layer takes just the label category from
// it. No sub-layers appear, not even for "poi", and there are no pass entries and no category
// record.
TEST_F(MapConfigTest, ALabelStyleMakesPoliciesOnly) {
    auto const label = addPass("label");
    auto const config = make({layerData("names", "label", "label", {{"default", "https://s.test/names.json"}})});
    // Taken after make, because initialising already enters the label manager in this pass; the
    // arriving style must add nothing to that.
    auto const before = entriesOf(label);
    config->enable();
    ASSERT_TRUE(arrive(*config, "https://s.test/names@2x-2x.json", kRoadStyle));

    EXPECT_NE(config->getLabelPolicyTable().count("poi"), 0u);
    EXPECT_NE(labels()->getPolicy("poi"), nullptr);
    EXPECT_EQ(config->getLabelPolicyTable().size(), 1u);
    for (std::string const id : {"poi", "bridge", "bridge_outline", "street", "relief"}) {
        EXPECT_EQ(scene()->getLayer(id), nullptr) << id;
    }
    EXPECT_EQ(entriesOf(label), before);
    EXPECT_TRUE(config->getCategoryInfoTable().empty());
    auto const layer = scene()->getLayer("names");
    EXPECT_EQ(layer->getZOrder(), 100);
    EXPECT_TRUE(layer->getVisible());
    EXPECT_TRUE(layer->getEnable());
    ASSERT_EQ(fonts->loads.size(), 1u);
    EXPECT_NE(geometry().getLabelStyleManager()->getStylesSet("names"),
              geometry().getLabelStyleManager()->getDefaultStylesSet());
    EXPECT_EQ(engine->drawRequests, 1);
    EXPECT_TRUE(config->getStyleCommandTable().empty());
}

// ---- ignored completions -----------------------------------------------------

TEST_F(MapConfigTest, CompletionsAfterDisableOrForUnknownLayersChangeNothing) {
    auto const config = make({layerData("roads", "vector", "vector", {{"default", "https://s.test/roads.json"}})});
    config->enable();
    // Parsed before disabling, so that a usable style is at hand when the late completions are
    // played below.
    auto const result = style(*config, kRoadStyle);
    config->disable();
    EXPECT_FALSE(contents->deliver(0, result)) << "the request was cancelled";
    // The content manager no longer delivers to a cancelled request, so the handler is called
    // directly to show that it refuses by itself while the configuration is disabled. The other
    // two calls use an id that belongs to no layer.
    config->onLoadingCompleteShapeStyle("roads", result);
    config->onLoadingCompleteShapeStyle("nobody", result);
    config->onLoadingCompleteLabelStyle("nobody", result);
    EXPECT_FALSE(scene()->getLayer("roads")->getVisible());
    EXPECT_EQ(scene()->getLayer("bridge"), nullptr);
    EXPECT_TRUE(config->getCategoryInfoTable().empty());
    EXPECT_EQ(engine->drawRequests, 0);
}

TEST_F(MapConfigTest, AResultThatIsNoStyleLeavesTheLayerHiddenUntilTheNextEnable) {
    auto const config = make({layerData("roads", "vector", "vector", {{"default", "https://s.test/roads.json"}})});
    config->enable();
    LogCapture log;
    // An object of no style type stands for a reader that returned something else; the handler
    // must recognise this by type.
    ASSERT_TRUE(contents->deliver(0, std::make_shared<base::object::ObjectBase<base::object::IObject>>()));
    EXPECT_TRUE(log.contains("layer roads: the style request delivered no style"));
    EXPECT_FALSE(scene()->getLayer("roads")->getEnable());
    // The command goes even though the style was unusable, so nothing is left to cancel later.
    EXPECT_TRUE(config->getStyleCommandTable().empty());

    // Enabling an enabled configuration does nothing, so asking for the style again takes a
    // disable first.
    config->disable();
    config->enable();
    ASSERT_TRUE(arrive(*config, "https://s.test/roads@2x-2x.json", kRoadStyle));
    EXPECT_TRUE(scene()->getLayer("roads")->getEnable());
}

// The reader's null data (a failed download, an error page) is no style
// either: shown with its empty styles, the layer would load its tiles
// against them and keep them.
TEST_F(MapConfigTest, TheStyleReadersNullDataLeavesTheLayerHiddenUntilTheNextEnable) {
    auto const config = make({layerData("roads", "vector", "vector", {{"default", "https://s.test/roads.json"}}),
                              layerData("names", "label", "label", {{"default", "https://s.test/names.json"}})});
    config->enable();
    LogCapture log;
    // Shape and label layers have separate completion handlers, and both must refuse the null
    // data. It is a real style result in type, so the type check of the previous test would not
    // catch it.
    for (long request : {requestOf("https://s.test/roads@2x-2x.json"), requestOf("https://s.test/names@2x-2x.json")}) {
        ASSERT_GE(request, 0);
        ASSERT_TRUE(contents->deliver(std::size_t(request), config->getStyleReader()->getNullData()));
    }
    for (std::string const layer : {"roads", "names"}) {
        EXPECT_TRUE(log.contains("layer " + layer + ": no usable style; hidden until the next enable")) << layer;
        EXPECT_FALSE(scene()->getLayer(layer)->getEnable()) << layer;
    }
    EXPECT_TRUE(config->getStyleCommandTable().empty());
    EXPECT_TRUE(config->getCategoryInfoTable().empty());
    EXPECT_EQ(geometry().getStyleManager()->getStylesSet("roads"), geometry().getStyleManager()->getDefaultStylesSet());

    config->disable();
    config->enable();
    ASSERT_TRUE(arrive(*config, "https://s.test/roads@2x-2x.json", kRoadStyle));
    EXPECT_TRUE(scene()->getLayer("roads")->getEnable());
}

// ---- fonts -------------------------------------------------------------------

TEST_F(MapConfigTest, TheFirstCallbackOfAFontClearsTheCacheOnceAndResetsOnlyItsLayer) {
    std::string const document = R"({"font_set": {"a": "Map Sans"}, "category_list": []})";
    auto const config = make({layerData("roads", "vector", "vector", {{"default", "https://s.test/roads.json"}}),
                              layerData("rails", "vector", "vector", {{"default", "https://s.test/rails.json"}})});
    config->enable();
    ASSERT_TRUE(arrive(*config, "https://s.test/roads@2x-2x.json", document));
    ASSERT_TRUE(arrive(*config, "https://s.test/rails@2x-2x.json", document));
    // Each layer registers a callback of its own, even for the same font.
    ASSERT_EQ(config->getFontCallbackTable().at("Map Sans").size(), 2u);

    // Installed after the styles have arrived, so the counters see only what the font arrival
    // causes.
    auto roads = std::make_shared<CountingPolicy>();
    auto rails = std::make_shared<CountingPolicy>();
    scene()->getLayer("roads")->setLayerPolicy(roads);
    scene()->getLayer("rails")->setLayerPolicy(rails);
    // Both callbacks are run, but the first takes the font's whole entry out of the table. The
    // second then finds nothing and returns, which leaves one cache clear, one reset for "roads"
    // and none for "rails".
    EXPECT_EQ(fonts->arrive("Map Sans"), 2);
    EXPECT_EQ(contents->memoryClears, 1);
    EXPECT_EQ(roads->resets, 1);
    EXPECT_EQ(rails->resets, 0);
    EXPECT_TRUE(config->getFontCallbackTable().empty());
}

// ---- style changes -----------------------------------------------------------

TEST_F(MapConfigTest, StyleAndLabelScaleChanges) {
    // "night" is offered by the label layer and not by the shape layer, which is what makes the
    // first style change below refused.
    auto const config = make({layerData("roads", "vector", "vector", {{"default", "https://s.test/roads.json"}}),
                              layerData("names", "label", "label",
                                        {{"default", "https://s.test/names.json"},
                                         {"night", "https://s.test/night-names.json"}})});
    config->changeLabelScale("-3x");
    EXPECT_EQ(config->getLabelScale(), "-3x");
    EXPECT_TRUE(contents->requests.empty()) << "disabled: the scale is only stored";

    config->enable();
    ASSERT_EQ(contents->requests.size(), 2u);
    EXPECT_GE(requestOf("https://s.test/roads@2x-3x.json"), 0);

    config->changeStyle("night");
    EXPECT_EQ(config->getStyleId(), "default") << "only a label layer offers it";
    EXPECT_EQ(contents->requests.size(), 2u);

    // Delivered before the change, so that the cycle has built sub-layers to take down and not
    // merely requests to cancel.
    ASSERT_TRUE(arrive(*config, "https://s.test/roads@2x-3x.json", kRoadStyle));
    config->changeStyle("default");
    ASSERT_EQ(contents->requests.size(), 4u) << "the current id still runs the whole cycle";
    // Request 0 was for the roads and has completed; request 1, for the names, was still pending
    // and is cancelled by the cycle. Two new requests bring the count from 2 to 4.
    EXPECT_TRUE(contents->requests[1].command->isCancelled());
    EXPECT_EQ(scene()->getLayer("bridge"), nullptr);
    EXPECT_FALSE(scene()->getLayer("roads")->getVisible());
    EXPECT_TRUE(config->isEnable());

    config->changeLabelScale("-1.5x");
    // Enabled now, so a scale change runs the same cycle at once and adds two more requests.
    ASSERT_EQ(contents->requests.size(), 6u);
    EXPECT_GE(requestOf("https://s.test/names@2x-1.5x.json"), 0);
}

// ---- disabling ---------------------------------------------------------------

TEST_F(MapConfigTest, DisableTakesDownWhatTheStylesBuiltAndKeepsTheLayers) {
    auto const vector = addPass("vector");
    auto const outline = addPass("vector_outline");
    auto const config = make({layerData("roads", "vector", "vector", {{"default", "https://s.test/roads.json"}})});
    config->enable();
    ASSERT_TRUE(arrive(*config, "https://s.test/roads@2x-2x.json", kRoadStyle));
    // Both sets are held from before disabling. Afterwards the managers give out the default sets,
    // and the old ones could not be examined any more.
    auto const sets = geometry().getStyleManager()->getStylesSet("roads");
    auto const labelSets = geometry().getLabelStyleManager()->getStylesSet("roads");

    config->disable();
    auto const layer = scene()->getLayer("roads");
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->getVisible());
    EXPECT_FALSE(layer->getEnable());
    for (std::string const id : {"bridge", "bridge_outline", "street", "relief", "poi"}) {
        EXPECT_EQ(scene()->getLayer(id), nullptr) << id;
    }
    auto* const tiles = dynamic_cast<scene::layer::W8qLayer*>(layer.get());
    ASSERT_NE(tiles, nullptr);
    // The layer itself stays, so its own table of sub-layers has to be emptied as well; removing
    // them from the scene alone would leave them attached here.
    EXPECT_TRUE(tiles->getSubLayerTable().empty());
    EXPECT_TRUE(entriesOf(vector).empty());
    EXPECT_TRUE(entriesOf(outline).empty());
    EXPECT_EQ(labels()->getPolicy("poi"), nullptr);
    // Cancelled by font name and callback id together, as the font may be awaited by others too.
    EXPECT_EQ(fonts->cancelled.count({"Road Sans", fonts->loads.at(0).second}), 1u);
    EXPECT_EQ(geometry().getStyleManager()->getStylesSet("roads"), geometry().getStyleManager()->getDefaultStylesSet());
    EXPECT_FALSE(sets->isValid());
    EXPECT_FALSE(labelSets->isValid());
    EXPECT_TRUE(config->getCategoryInfoTable().empty());
    EXPECT_TRUE(config->getLabelPolicyTable().empty());
    EXPECT_TRUE(config->getFontCallbackTable().empty());
    // The style key is made while initialising, not by a style, so disabling keeps it for the next
    // enable.
    EXPECT_EQ(config->getStyleKeyTable().at("roads"), "vector");
}

TEST_F(MapConfigTest, DisablingALabelLayerBeforeItsStyleKeepsTheDefaultSets) {
    auto const config = make({layerData("names", "label", "label", {{"default", "https://s.test/names.json"}})});
    auto const& labelStyles = geometry().getLabelStyleManager();
    // With no style delivered, "names" has no set of its own and a lookup by its id gives this
    // shared one. Disabling must tell the two apart before it invalidates anything.
    auto const fallback = labelStyles->getDefaultStylesSet();
    ASSERT_TRUE(fallback->isValid());
    config->enable();
    config->disable();
    EXPECT_TRUE(fallback->isValid()) << "every other layer still falls back on it";
    EXPECT_FALSE(scene()->getLayer("names")->getEnable());
}

TEST_F(MapConfigTest, ReleaseDropsTheLayersAndTheirReaders) {
    auto const config = make({layerData("roads", "vector", "vector", {{"default", "https://s.test/roads.json"}}),
                              layerData("names", "label", "label", {{"default", "https://s.test/names.json"}})});
    config->enable();
    // Released while both style requests are pending and without a separate disable.
    config->release();
    EXPECT_EQ(scene()->getLayer("roads"), nullptr);
    EXPECT_EQ(scene()->getLayer("names"), nullptr);
    EXPECT_TRUE(config->getShapeLayerTable().empty());
    EXPECT_TRUE(config->getLabelLayerTable().empty());
    // "unknown" is the label layer's content type, as its description brings no reader. The style
    // reader, registered first, is removed last, after the layers.
    EXPECT_EQ(contents->removed, (std::vector<std::string>{"unknown", "roads", "styleReader"}));
    EXPECT_EQ(config->getShapeStyleUrlTable().size(), 1u) << "the URL tables stay";
}

}  // namespace
}  // namespace varmo::test::config
